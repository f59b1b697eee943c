#include "shell/shell_fixture.h"

#include "app/kit/navigator.h"
#include "app/sharing/access_code_dialog.h"
#include "app/sharing/qr_scanner.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "support/fake_picker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>

#include <deque>

namespace {

class AccessCodes : public ShellTest {
protected:
    std::unique_ptr<Navigator> navigator;
    std::deque<std::optional<QString>> typed; // next answers of the input dialog
    int asked = 0;
    QStringList errors;
    QObject errorContext;

    void SetUp() override
    {
        ShellTest::SetUp();
        navigator = std::make_unique<Navigator>();
        navigator->resize(900, 700);
        navigator->show();
        QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, &errorContext,
                         [this](const QString &m, int) { errors << m; });
    }
    void TearDown() override
    {
        navigator.reset();
        ShellTest::TearDown();
    }
    AccessCodeDialog *makeDialog()
    {
        return new AccessCodeDialog(&config().getGlobal(), [this]() -> QCoro::Task<std::optional<QString>> {
            ++asked;
            std::optional<QString> answer;
            if (!typed.empty()) {
                answer = typed.front();
                typed.pop_front();
            }
            co_return answer;
        });
    }
    QStringList shownCodes(AccessCodeDialog *dialog) const
    {
        QStringList shown;
        for (QLabel *label : dialog->findChildren<QLabel *>(QStringLiteral("codeText")))
            shown << label->text();
        return shown;
    }
    // Codes an owner was issued: the only ones the server lets an account hold.
    void issue(const QStringList &codes)
    {
        server.addUser(QStringLiteral("owner@example.com"), QStringLiteral("pw"));
        server.editUser(QStringLiteral("owner@example.com"),
                        [&](FolvanexServer::User &user) { user.issuedCodes << codes; });
    }
    Json lastSent() const { return server.lastRequest(QStringLiteral("/api/modifyUser"))->json()["accessCodes"]; }
    int sends() const { return server.requestCount(QStringLiteral("/api/modifyUser")); }
};

} // namespace

TEST_F(AccessCodes, EveryChangeSendsTheWholeListAndCloseRefreshesOnlyAfterAChange)
{
    start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    issue({QStringLiteral("AB12"), QStringLiteral(" CD34")});
    AccessCodeDialog *dialog = makeDialog();
    auto shown = std::make_shared<testing_support::TaskState<int>>();
    testing_support::drive<int>(navigator->showDialog(dialog, dialog->tapOutsideCloses()), shown);
    QSignalSpy refreshed(&config().getGlobal(), &GlobalModel::changed);

    // Cancel in the input dialog changes and sends nothing.
    typed = {std::nullopt};
    runTask(dialog->addCode());
    EXPECT_EQ(sends(), 0);
    EXPECT_FALSE(dialog->changed());

    // Codes are kept as typed, in the order added; one already there is not
    // added twice but the list is still sent.
    typed = {QStringLiteral("AB12"), QStringLiteral(" CD34"), QStringLiteral("AB12")};
    for (int i = 0; i < 3; ++i)
        runTask(dialog->addCode());
    EXPECT_EQ(sends(), 3);
    EXPECT_EQ(lastSent(), Json::array({"AB12", " CD34"}));
    EXPECT_EQ(shownCodes(dialog), (QStringList{"AB12", " CD34"}));
    EXPECT_EQ(config().user()->accessCodes, (QStringList{"AB12", " CD34"}));
    EXPECT_TRUE(dialog->changed());

    // Removing goes through the row's button, down to an empty list that is
    // still sent as a list.
    ASSERT_NE(dialog->deleteButton(QStringLiteral("AB12")), nullptr);
    dialog->deleteButton(QStringLiteral("AB12"))->click();
    ASSERT_TRUE(waitUntil([&] { return sends() == 4; }));
    ASSERT_TRUE(waitUntil([&] { return shownCodes(dialog) == QStringList{" CD34"}; }));
    ASSERT_TRUE(waitUntil([&] { return !dialog->busy(); }));
    runTask(dialog->removeCode(QStringLiteral(" CD34")));
    EXPECT_EQ(lastSent(), Json::array());
    EXPECT_TRUE(config().user()->accessCodes->isEmpty());

    const int before = refreshed.count();
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    EXPECT_EQ(refreshed.count(), before + 1);
}

TEST_F(AccessCodes, AListTheServerDoesNotTakeStaysHereAndTheUserIsTold)
{
    start();
    server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"));
    ASSERT_EQ(signIn(QStringLiteral("ann@example.com")), 0);
    AccessCodeDialog *dialog = makeDialog();
    auto shown = std::make_shared<testing_support::TaskState<int>>();
    testing_support::drive<int>(navigator->showDialog(dialog, dialog->tapOutsideCloses()), shown);
    QSignalSpy refreshed(&config().getGlobal(), &GlobalModel::changed);

    // An empty or blank code is refused in the dialog: not kept, not sent.
    typed = {QString(), QStringLiteral("   ")};
    runTask(dialog->addCode());
    runTask(dialog->addCode());
    EXPECT_EQ(errors, (QStringList{"Please enter the access code.", "Please enter the access code."}));
    EXPECT_EQ(sends(), 0);
    EXPECT_TRUE(shownCodes(dialog).isEmpty());
    EXPECT_FALSE(dialog->changed());

    // A server that does not answer: the code stays here and the user is
    // told.
    errors.clear();
    typed = {QStringLiteral("AB12"), QStringLiteral("CD34")};
    server.addFault(QStringLiteral("/api/modifyUser"), dropFault());
    runTask(dialog->addCode());
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(shownCodes(dialog), QStringList{"AB12"});
    EXPECT_EQ(config().user()->accessCodes, QStringList{"AB12"});
    EXPECT_TRUE(dialog->changed());

    // The next change sends the whole list kept here; taken, nothing is said
    // (the server keeps only codes it issued).
    server.clearFaults();
    issue({QStringLiteral("AB12"), QStringLiteral("CD34")});
    runTask(dialog->addCode());
    EXPECT_EQ(lastSent(), Json::array({"AB12", "CD34"}));
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(config().user()->accessCodes, (QStringList{"AB12", "CD34"}));
    EXPECT_EQ(shownCodes(dialog), (QStringList{"AB12", "CD34"}));

    // A tap beside the box closes the dialog without the refresh Close
    // gives.
    const int before = refreshed.count();
    // A press on the box itself closes nothing.
    QTest::mouseClick(dialog->child(), Qt::LeftButton, {}, QPoint(200, 300));
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown->done);
    QWidget *under = dialog->childAt(4, 4);
    ASSERT_NE(under, nullptr);
    QTest::mouseClick(under, Qt::LeftButton, {}, under->mapFrom(dialog, QPoint(4, 4)));
    ASSERT_TRUE(waitUntil([&] { return shown->done; }));
    EXPECT_EQ(*shown->value, Navigator::Dismissed);
    EXPECT_EQ(refreshed.count(), before);
}

TEST_F(AccessCodes, WithNobodySignedInNothingIsListedOrSent)
{
    start();
    std::unique_ptr<AccessCodeDialog> dialog(makeDialog());
    typed = {QStringLiteral("AB12")};
    runTask(dialog->addCode());
    runTask(dialog->removeCode(QStringLiteral("AB12")));
    EXPECT_TRUE(dialog->codes().isEmpty());
    EXPECT_EQ(sends(), 0);
}

TEST(QrScannerPage, WithoutACameraSaysSoSweepsItsLineAndClosesOnBack)
{
    Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget, Navigator::homeRoute());
    nav.show();
    auto left = std::make_shared<testing_support::TaskState<std::optional<QString>>>();
    testing_support::drive<std::optional<QString>>(QRScanner::open(&nav), left);
    auto *page = nav.findChild<QRScanner *>();
    ASSERT_NE(page, nullptr);
    // The test machine has no camera.
    ASSERT_FALSE(page->hasCamera());
    ASSERT_NE(page->noCameraLabel(), nullptr);
    EXPECT_FALSE(page->noCameraLabel()->text().isEmpty());

    // The line moves down through the middle square and starts again.
    ASSERT_TRUE(waitUntil([&] { return page->isVisible() && page->width() > 0; }));
    const int first = page->scanOffset();
    ASSERT_TRUE(waitUntil([&] { return page->scanOffset() > first + 40; }));
    const QRect line = page->scanLineRect();
    EXPECT_EQ(line.size(), QSize(400, 20));
    EXPECT_EQ(line.left(), page->width() / 2 - 200);
    EXPECT_EQ(line.top(), page->height() / 2 - 220 + page->scanOffset());
    EXPECT_LE(page->scanOffset(), 400);
    // The line is drawn on a layer over the camera view (here the words
    // that stand in for it), not under it.
    QWidget *layer = page->scanLineLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->geometry(), page->rect());
    const QObjectList children = page->children();
    EXPECT_GT(children.indexOf(layer), children.indexOf(page->noCameraLabel()));
    const QImage shot = page->grab().toImage();
    const QRect drawn = page->scanLineRect();
    const QColor bottom = shot.pixelColor(drawn.center().x(), drawn.bottom());
    EXPECT_GT(bottom.blue(), 200);
    EXPECT_LT(bottom.red(), 140);
    int last = page->scanOffset();
    bool wrapped = false;
    ASSERT_TRUE(waitUntil([&] {
        const int now = page->scanOffset();
        wrapped = wrapped || now < last;
        last = now;
        return wrapped;
    }, 4000));

    // Without a picker the album's pick reads as cancelled and the page
    // stays; back leaves it without a text.
    page->albumButton()->click();
    QCoreApplication::processEvents();
    EXPECT_FALSE(left->done);
    page->backButton()->click();
    ASSERT_TRUE(waitUntil([&] { return left->done; }));
    ASSERT_TRUE(left->value.has_value());
    EXPECT_FALSE(left->value->has_value());
}

TEST(QrScannerPage, ReadsTheCodeOfAPictureAndLeavesItsText)
{
    // ASCII links, Japanese, and a code that is a small part of a photo.
    const QString link = QStringLiteral("http://127.0.0.1:8123/join/workgroup?id=42&name=ann");
    EXPECT_EQ(QRScanner::readCode(QrCode::encode(link, 4)), link);
    EXPECT_EQ(QRScanner::readCode(QrCode::encode(QStringLiteral("製品カタログ"), 4)), QStringLiteral("製品カタログ"));
    QImage photo(1200, 900, QImage::Format_RGB32);
    photo.fill(QColor(0xC8, 0xD2, 0xDC));
    {
        QPainter painter(&photo);
        painter.drawImage(QPoint(700, 500), QrCode::encode(link, 3));
    }
    EXPECT_EQ(QRScanner::readCode(photo), link);
    QImage blank(300, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(QRScanner::readCode(blank).has_value());
    EXPECT_FALSE(QRScanner::readCode(QImage()).has_value());
}

TEST(QrScannerPage, AlbumPicksAPictureAndClosesWithItsCode)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("qr-album-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = QStringLiteral("http://127.0.0.1:8123/app-accesscode?code=AB12CD");
    const QString withCode = QDir(folder).filePath(QStringLiteral("code.png"));
    ASSERT_TRUE(QrCode::encode(link, 5).save(withCode));
    const QString without = QDir(folder).filePath(QStringLiteral("plain.png"));
    QImage plain(200, 200, QImage::Format_RGB32);
    plain.fill(Qt::white);
    ASSERT_TRUE(plain.save(without));
    const QString broken = QDir(folder).filePath(QStringLiteral("broken.png"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    Navigator nav;
    nav.resize(900, 700);
    nav.push(new QWidget, Navigator::homeRoute());
    nav.show();
    FakePicker picker;
    auto left = std::make_shared<testing_support::TaskState<std::optional<QString>>>();
    testing_support::drive<std::optional<QString>>(QRScanner::open(&nav), left);
    auto *page = nav.findChild<QRScanner *>();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->albumButton()->isVisible(); }));
    const auto tapAlbum = [&] {
        QTest::mouseClick(page->albumButton(), Qt::LeftButton, {}, page->albumButton()->rect().center());
    };

    // Cancelled, a picture without a code, a file that is no picture: the
    // page stays for another try.
    for (const std::optional<QString> &path : {std::optional<QString>(), std::optional<QString>(without),
                                               std::optional<QString>(broken)}) {
        SCOPED_TRACE(path.value_or(QStringLiteral("cancelled")).toStdString());
        picker.answer = path ? std::optional<QList<PickedFile>>({PickedFile{QFileInfo(*path).fileName(), *path}})
                             : std::nullopt;
        const int asked = picker.asked;
        tapAlbum();
        ASSERT_TRUE(waitUntil([&] { return picker.asked == asked + 1; }));
        QCoreApplication::processEvents();
        EXPECT_FALSE(left->done);
    }

    picker.answer = QList<PickedFile>{PickedFile{QStringLiteral("code.png"), withCode}};
    tapAlbum();
    ASSERT_TRUE(waitUntil([&] { return left->done; }));
    ASSERT_TRUE(left->value.has_value());
    EXPECT_EQ(*left->value, std::optional<QString>(link));
    QDir(folder).removeRecursively();
}
