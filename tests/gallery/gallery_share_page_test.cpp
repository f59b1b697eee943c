/*
 * Takes gallery shots of the sharing screens: the list of shared books, the quick share, access
 * code and QR dialogs, and the scanner. Sample records and ports with fixed answers stand in for
 * the account and its shared books. The list page is built by one helper that waits for the load,
 * the row layout and the covers before it returns, so both list shots start from a finished page.
 * Dialogs are started as coroutines and left open for the shot. The saved QR card needs no window:
 * it is rendered to PNG bytes and written to the gallery's folder.
 */
#include "gallery/gallery_fixture.h"

#include "app/kit/dialogs/qr_dialog.h"
#include "app/sharing/access_code_dialog.h"
#include "app/sharing/qr_scanner.h"
#include "app/sharing/quick_share_dialog.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/sharing/share_item.h"
#include "app/sharing/share_page.h"
#include "base/async.h"
#include "support/run_task.h"

#include <QTest>

namespace {

SharingBook galleryRecord(const QString &uuid, const QString &title, const QStringList &users,
                          const QString &code = {})
{
    SharingBook book;
    book.uuid = uuid;
    book.owner = QStringLiteral("ann@example.com");
    book.title = title;
    book.description = sampleText("Shared with the team", "チームと共有");
    for (const QString &name : users) {
        SharingUsers user;
        user.userName = name;
        book.sharedUsers.push_back(user);
    }
    // An empty code leaves accessCode unset, which is not the same as setting it to an empty text.
    if (!code.isEmpty())
        book.accessCode = code;
    return book;
}

SharingPorts galleryPorts()
{
    SharingPorts ports;
    // The same name as the owner in galleryRecord(), so the sample books belong to the signed-in
    // user. Change both together.
    ports.signedInUserName = [] { return std::optional<QString>(QStringLiteral("ann@example.com")); };
    return ports;
}

using GallerySharePage = GalleryTest;

// Shows three records that differ in how they are shared: A with four users and a group, B with an
// access code and no users, C with a single user. It runs events while it waits, and the returned
// page belongs to the navigator's route.
SharePage *gallerySharePage(Navigator *nav)
{
    SharePagePorts ports;
    // Captures nothing, as a coroutine lambda's captures would have to outlive every suspension.
    // The records are built inside it instead.
    ports.listSharing = []() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
        SharingBook team = galleryRecord(QStringLiteral("A"), sampleText("Safety manual 2026", "安全マニュアル 2026"),
                                         {QStringLiteral("bob@example.com"), QStringLiteral("cy@example.com"),
                                          QStringLiteral("dee@example.com"), QStringLiteral("eve.long-name@example.com")});
        SharedGroups group;
        group.groupId = QStringLiteral("W1");
        group.groupName = sampleText("Sales team", "営業チーム");
        team.sharedGroups.push_back(group);
        co_return std::vector<SharingBook>{
            team,
            galleryRecord(QStringLiteral("B"), sampleText("Product catalogue", "製品カタログ"), {},
                          QStringLiteral("AB12-CD34-EF56")),
            galleryRecord(QStringLiteral("C"), sampleText("Training: first week", "研修：最初の一週間"),
                          {QStringLiteral("dee@example.com")})};
    };
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> { co_return {}; };
    auto *page = new SharePage(std::make_unique<ShareModel>(galleryPorts()), ports);
    nav->push(page);
    // The page is new, so its first finished load brings the count to exactly 1.
    EXPECT_TRUE(testing_support::waitUntil([page] { return page->loads() == 1; }));
    // The rows are laid out, and their covers decoded, in later turns.
    EXPECT_TRUE(testing_support::waitUntil([page] {
        // A height for the last row shows that the layout has reached the end of the list. It is
        // tested along with the covers because pending() can also be 0 before any row has asked
        // for one.
        const QModelIndex last = page->list()->model()->index(page->list()->model()->rowCount() - 1, 0);
        return page->list()->visualRect(last).height() > 0 && page->list()->items()->covers().pending() == 0;
    }));
    // Painting may ask for more covers, so they are waited for once more. The short wait after
    // that lets the event loop hand over the results and repaint.
    page->list()->viewport()->repaint();
    page->list()->items()->covers().waitForDone();
    QTest::qWait(20);
    return page;
}

} // namespace

TEST_F(GallerySharePage, SharingPage)
{
    shootHost(QStringLiteral("sharing-page"), [](Navigator *nav) { gallerySharePage(nav); });
    // A row dragged open: its "Del" action behind it.
    shootHost(QStringLiteral("sharing-page-del"), [](Navigator *nav) {
        SharePage *page = gallerySharePage(nav);
        QApplication::processEvents();
        // Rows count from 0, so this opens the second one.
        page->list()->openPane(1);
    });
}

TEST_F(GallerySharePage, QuickShare)
{
    shootHost(QStringLiteral("quick-share-dialog"), [](Navigator *nav) {
        // The navigator is passed as a parameter and not captured. The lambda object dies at the
        // end of this statement while the coroutine may still be suspended; parameters are copied
        // into the coroutine's frame, captures are not.
        fireAndForget([](Navigator *n) -> QCoro::Task<> {
            co_await QuickShareDialog::open(QStringLiteral("A"), galleryPorts(), {}, n);
        }(nav));
    });
}

TEST_F(GallerySharePage, AccessCodeQrDialog)
{
    shootHost(QStringLiteral("access-code-qr-dialog"), [](Navigator *nav) {
        QrContent content;
        content.text = QrCode::accessCodeLink(QStringLiteral("https://folvane.example"), QStringLiteral("AB12-CD34-EF56"));
        content.title = sampleText("Book Access Code QR Code", "ブック アクセスコード のQRコード");
        content.icon = QStringLiteral(":/icons/qr_code.svg");
        content.fileName = QStringLiteral("Product catalogue");
        content.front = qrTitlePart(sampleText("Product catalogue", "製品カタログ"));
        // Neither a start nor an end is given here; SavedQrCard below covers a period with both.
        content.back = accessCodeBack(QrCode::periodText(std::nullopt, std::nullopt), QStringLiteral("AB12-CD34-EF56"));
        fireAndForget(QRDialog::open(std::move(content), {}, nav));
    });
}

TEST_F(GallerySharePage, AccessCodes)
{
    shootHost(QStringLiteral("access-code-dialog"), [](Navigator *nav) {
        fireAndForget(AccessCodeDialog::open(nullptr, nav));
    });
}

TEST_F(GallerySharePage, Scanner)
{
    shootHost(QStringLiteral("qr-scanner"), [](Navigator *nav) { fireAndForget(QRScanner::open(nav)); });
}

// The picture a user saves or shares: a book title long enough for two
// lines, a sharing period, and the scan hint (two lines in Japanese).
TEST_F(GallerySharePage, SavedQrCard)
{
    // Runs once per language and not per width, because the card is drawn without a navigator.
    Gallery::inEachLanguage([] {
        QrContent content;
        content.text = QrCode::accessCodeLink(QStringLiteral("https://folvane.example"), QStringLiteral("AB12-CD34-EF56"));
        content.title = sampleText("Book Access Code QR Code", "ブック アクセスコード のQRコード");
        content.icon = QStringLiteral(":/icons/qr_code.svg");
        content.fileName = QStringLiteral("Product catalogue");
        content.front = qrTitlePart(sampleText("Product catalogue for the spring trade fair, second edition",
                                               "春の展示会のための製品カタログ 第二版 営業部配布用資料"));
        content.back = accessCodeBack(QrCode::periodText(QDateTime(QDate(2026, 3, 1), QTime(9, 0)),
                                                         QDateTime(QDate(2026, 3, 31), QTime(9, 0))),
                                      QStringLiteral("AB12-CD34-EF56"));
        const std::optional<QByteArray> png = renderQrCard(content);
        // Rendering can yield no picture, so this is checked before the bytes are dereferenced
        // below.
        ASSERT_TRUE(png);
        // The language is part of the name, so one language's card does not overwrite the other's.
        const QString file = Gallery::screensDir() + QStringLiteral("/qr-card-") + Gallery::language()
                             + QStringLiteral("-540.png");
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(*png);
    });
}
