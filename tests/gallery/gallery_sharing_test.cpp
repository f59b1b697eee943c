// The share dialog in both languages: one book's members with their
// permissions and an access code, the multi-book list, the add pane and the
// sharing period.

#include "gallery_fixture.h"

#include "app/sharing/access_code_item.h"
#include "app/sharing/access_code_list_popup.h"
#include "app/sharing/share_dialog.h"
#include "app/sharing/sharing_time.h"
#include "sharing/share_dialog_state.h"
#include "sharing/share_model.h"

#include <QAbstractAnimation>
#include <QBuffer>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <algorithm>

namespace {

// Returns a small portrait as base64 PNG text, the form galleryPorts() puts into profileImage. It
// is painted in memory, so the shots need no image file beside them.
QString picture()
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(QColor(0x8D, 0x6E, 0x63));
    QPainter p(&image);
    p.setBrush(QColor(0xFF, 0xE0, 0xB2));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(48, 38), 20, 20);
    // The shoulders are centred at y 100 with a vertical radius of 30, so they span 70 to 130; the
    // image ends at row 95 and cuts them off there.
    p.drawEllipse(QPoint(48, 100), 36, 30);
    // The painter is ended by hand because it would otherwise stay active on the image until the
    // function returns, after save() has read the pixels.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QString::fromLatin1(png.toBase64());
}

SharingUsers user(const char *name, qint64 permission)
{
    SharingUsers u;
    u.enabled = true;
    u.userName = QString::fromLatin1(name);
    u.permission = permission;
    return u;
}

// The permission of 1 is what the groups offered by getGroups carry; sharedBook() passes 3 for the
// group that is already a member.
SharedGroups group(const char *id, const QString &name, qint64 permission = 1)
{
    SharedGroups g;
    g.groupId = QString::fromLatin1(id);
    g.groupName = name;
    g.isWorkgroup = true;
    g.permission = permission;
    return g;
}

// Answers the model's questions from memory, so a shot needs neither a server nor an account. Only
// the fetched book varies between callers; the other answers are the same for each shot.
SharingPorts galleryPorts(SharingFetch fetch)
{
    SharingPorts ports;
    // A fixed time keeps whatever is worked out from the clock the same from run to run.
    ports.clock = [] { return QDateTime(QDate(2026, 4, 1), QTime(9, 30)); };
    // Ann is signed in but is not among the members that sharedBook() lists.
    ports.signedInUserName = [] { return std::optional<QString>(QStringLiteral("ann@example.com")); };
    // The captured fetch lives in the lambda object, not in the coroutine's frame. It is read here
    // without a suspension; an await placed before it would make the coroutine depend on the ports
    // still being alive.
    ports.getSharingBook = [fetch](QString) -> QCoro::Task<SharingFetch> { co_return fetch; };
    ports.getGroups = []() -> QCoro::Task<std::optional<std::vector<SharedGroups>>> {
        // W1 is already a member in sharedBook(), there with permission 3; W2 and W3 are not, and
        // W2 is the one the add pane shot picks.
        co_return std::vector<SharedGroups>{group("W1", sampleText("Sales team", "営業チーム")),
                                            group("W2", sampleText("Design", "デザイン")),
                                            group("W3", sampleText("New staff", "新入社員"))};
    };
    ports.getProfileImage = [](QStringList names) -> QCoro::Task<std::vector<SharingUsers>> {
        SharingUsers u;
        // Only the first name asked for is answered. value(0) gives an empty string for an empty
        // list, where at(0) would assert.
        u.userName = names.value(0);
        // Bob alone gets a picture, so the member list shows one user with a portrait and two
        // without.
        if (u.userName == QStringLiteral("bob@example.com"))
            u.profileImage = picture();
        co_return std::vector<SharingUsers>{u};
    };
    ports.getSharingCandidates = [](QString) -> QCoro::Task<QStringList> { co_return QStringList(); };
    ports.listAccessCodes = []() -> QCoro::Task<std::vector<AccessCodeBean>> {
        // The second code has two users and the others none, so the list shows both kinds of row.
        // The first code is the one the tests set as chosen.
        std::vector<AccessCodeBean> codes(3);
        codes[0].code = QStringLiteral("K7QH2M4X");
        codes[1].code = QStringLiteral("P3RT8WZD");
        codes[1].usedBy = {QStringLiteral("bob@example.com"), QStringLiteral("carol@example.com")};
        codes[2].code = QStringLiteral("M9VB6CJN");
        co_return codes;
    };
    // Reports success but removes nothing: listAccessCodes would still answer with all three
    // codes.
    ports.removeAccessCode = [](QString) -> QCoro::Task<bool> { co_return true; };
    return ports;
}

// The one shared book of these tests. The fetch answer, the model's sharedBooks and the dialog
// title are all made from it, and its uuid is the "BOOK" the single-book dialogs are opened with,
// so these have to change together.
SharingBook sharedBook()
{
    SharingBook book;
    book.uuid = QStringLiteral("BOOK");
    book.title = sampleText("Safety manual 2026", "安全マニュアル 2026");
    book.sharedGroups = {group("W1", sampleText("Sales team", "営業チーム"), 3)};
    book.sharedUsers = {user("bob@example.com", 7), user("carol@example.com", 1), user("d@example.com", 5)};
    return book;
}

// Until what was asked has come to rest: the events it posted handled and
// every slide and highlight under the navigator (the panes' 300 ms slide
// among them) at its end. The bound is only where a stuck one fails.
void settle(Navigator *nav)
{
    // Work that is still queued may be what starts an animation; without this pass the check below
    // could find nothing running and return too early.
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([nav] {
        // The children are looked up again at each poll, so an animation started meanwhile is
        // waited for and one deleted meanwhile is not touched. With no animations at all, none_of
        // is true at once.
        const auto animations = nav->findChildren<QAbstractAnimation *>();
        return std::none_of(animations.begin(), animations.end(), [](const QAbstractAnimation *a) {
            return a->state() == QAbstractAnimation::Running;
        });
    }, 5000));
    // The wait ends as soon as nothing runs, so events posted by the last animation step are
    // handled here, before the picture is taken.
    QApplication::processEvents();
}

// One picture: `name` is passed to shootHost and also selects the failed fetch, `multi` opens the
// dialog without a particular book, and `steps` runs once the dialog has come to rest.
struct Shot {
    const char *name;
    bool multi;
    // Returning void lets the steps use ASSERT macros; a failed one leaves only the steps, and the
    // shot still goes on.
    std::function<void(ShareDialog &)> steps;
};

class SharingGallery : public GalleryTest {
protected:
    // Builds a fresh model and dialog for each shot. It settles twice: first so the steps meet a
    // fully opened dialog, then so the picture shows their result at rest.
    void shootShareDialog(const std::vector<Shot> &shots)
    {
        for (const Shot &shot : shots) {
            shootHost(QString::fromLatin1(shot.name), [&shot](Navigator *nav) {
                // The shot's name decides the fetch: this one gets {true, nullopt}, any other
                // {false, sharedBook()}. Renaming the shot in the test alone would quietly shoot a
                // successful fetch. The std::string makes this a comparison of text, not of
                // pointers.
                const bool failed = std::string(shot.name) == "share-dialog-fetch-failed";
                auto *model = new ShareModel(galleryPorts(SharingFetch{failed, failed ? std::nullopt : std::optional(sharedBook())}), nav);
                for (const auto &[en, ja] : {std::pair{"Product catalogue", "製品カタログ"},
                                             std::pair{"Training: first week", "研修：最初の一週間"},
                                             std::pair{"Recipes", "レシピ"}}) {
                    SharingBook b;
                    // The English title doubles as the id in both languages; the three only have
                    // to differ from each other and from "BOOK".
                    b.uuid = QString::fromUtf8(en);
                    b.title = sampleText(en, ja);
                    b.description = sampleText("Shared with the team", "チームと共有");
                    model->notSharedBooks.push_back(b);
                }
                model->sharedBooks = {sharedBook()};
                ShareDialogPorts hooks;
                // Returns at once, so no message box can cover the dialog or hold it up.
                hooks.alert = [](QString) -> QCoro::Task<> { co_return; };
                std::optional<QString> uuid;
                std::optional<QString> title;
                if (!shot.multi) {
                    uuid = QStringLiteral("BOOK");
                    title = sharedBook().title;
                }
                auto *dialog = new ShareDialog(*model, uuid, title, hooks);
                // The task is not awaited, as the dialog has to stay open while the steps run and
                // the picture is taken.
                fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
                settle(nav);
                shot.steps(*dialog);
                settle(nav);
                EXPECT_TRUE(QTest::qWaitFor([dialog] { return !dialog->isAnimating(); }, 3000)) << shot.name;
            });
        }
    }
};

} // namespace

// Each test shoots a few panes in both languages: a sanitized build on a busy
// machine takes seconds per shot, and a suite's time grows with its tests.
TEST_F(SharingGallery, ShareDialogMembers)
{
    shootShareDialog({
        {"share-dialog", false, [](ShareDialog &) {}},
        {"share-dialog-access-code", false,
         [](ShareDialog &d) {
             d.state().setAccessCodeEnabled(true);
             d.state().setAccessCode(QStringLiteral("K7QH2M4X"));
             d.state().setSharableTo(QStringLiteral("all"));
         }},
        {"share-dialog-qr-block", false,
         [](ShareDialog &d) {
             d.state().setAccessCodeEnabled(true);
             d.state().setAccessCode(QStringLiteral("K7QH2M4X"));
             d.state().setSharableTo(QStringLiteral("all"));
             d.state().setPeriodEnabled(true);
             // Lets the four changes above reach the widgets before the block is asked for.
             QCoreApplication::processEvents();
             // Scrolled down to the block under the period.
             ASSERT_NE(d.qrBlock(), nullptr);
             for (QScrollArea *area : d.findChildren<QScrollArea *>())
                 if (area->isAncestorOf(d.qrBlock())) {
                     // The new block changes the height of the content. The layout is activated
                     // and events are handled first, so that maximum() is read from the updated
                     // range; the old one would stop the scroll short.
                     if (area->widget() && area->widget()->layout())
                         area->widget()->layout()->activate();
                     QCoreApplication::processEvents();
                     area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
                 }
         }},
    });
}

TEST_F(SharingGallery, ShareDialogPanes)
{
    shootShareDialog({
        {"share-dialog-period", false, [](ShareDialog &d) { d.state().setPeriodEnabled(true); }},
        {"share-dialog-add", false,
         [](ShareDialog &d) {
             d.state().openAddPane();
             // A group equal to the W2 that getGroups offers, but not yet a member of the book.
             d.state().toggleGroup(group("W2", sampleText("Design", "デザイン")));
         }},
    });
}

TEST_F(SharingGallery, ShareDialogBooksAndAFailedFetch)
{
    shootShareDialog({
        {"share-dialog-books", true,
         [](ShareDialog &d) {
             // Index 1 is "Training: first week", the second of the three books shootShareDialog()
             // pushes.
             d.state().toggleBook(d.state().model().notSharedBooks[1]);
         }},
        {"share-dialog-fetch-failed", false, [](ShareDialog &) {}},
    });
}

TEST_F(SharingGallery, AccessCodeList)
{
    // The models outlive each navigator: the open list is dismissed as the
    // navigator goes, and the dialog then still reads its model.
    std::vector<std::unique_ptr<ShareModel>> models;
    shootHost(QStringLiteral("share-dialog-access-code-list"), [&models](Navigator *nav) {
        models.push_back(std::make_unique<ShareModel>(galleryPorts(SharingFetch{false, std::optional(sharedBook())})));
        // The vector may move its unique_ptrs as it grows, but each model stays where it is, so
        // the references held by earlier dialogs remain good.
        ShareModel *model = models.back().get();
        ShareDialogPorts hooks;
        hooks.alert = [](QString) -> QCoro::Task<> { co_return; };
        auto *dialog = new ShareDialog(*model, QStringLiteral("BOOK"), sharedBook().title, hooks);
        fireAndForget(nav->showDialog(dialog, dialog->routeOptions()));
        settle(nav);
        dialog->state().setAccessCodeEnabled(true);
        dialog->state().setAccessCode(QStringLiteral("K7QH2M4X"));
        dialog->state().setSharableTo(QStringLiteral("all"));
        settle(nav);
        // Not awaited, because nobody picks a code: the list has to stay open for the picture.
        fireAndForget(dialog->accessCodeItem()->chooseCode());
        settle(nav);
        // Without this check a list that failed to open would only show up as a picture of the
        // plain dialog.
        EXPECT_NE(nav->findChild<AccessCodeListPopup *>(), nullptr);
    });
    // The dialogs go while their models still live, not in the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
