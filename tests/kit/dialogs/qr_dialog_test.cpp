#include "app/kit/dialogs/qr_dialog.h"
#include "kit/ui_fixture.h"
#include "platform/share_sheet.h"
#include "app/kit/dialogs/toast.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "base/loading_manager.h"

#include <QClipboard>
#include <QCoroTimer>
#include <QMimeData>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QUrl>
#include <QUrlQuery>

#include <ZXing/ReadBarcode.h>

#include <stdexcept>

namespace {

template <typename T>
std::shared_ptr<testing_support::TaskState<T>> running(QCoro::Task<T> task)
{
    auto state = std::make_shared<testing_support::TaskState<T>>();
    testing_support::drive<T>(std::move(task), state);
    return state;
}

// What a phone's scanner reads from the picture: the decoded text, or ""
// when no code is found.
QString scan(const QImage &picture)
{
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    const ZXing::Result result =
        ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    if (!result.isValid())
        return {};
    return QString::fromStdWString(result.text());
}

QrContent accessCodeCard(const QString &code)
{
    QrContent content;
    content.text = QrCode::accessCodeLink(QStringLiteral("http://127.0.0.1:8123"), code);
    content.title = QStringLiteral("Book Access Code QR Code");
    content.icon = QStringLiteral(":/icons/qr_code.svg");
    content.fileName = QStringLiteral("Safety: manual?");
    content.front = qrTitlePart(QStringLiteral("Safety manual"));
    content.back = accessCodeBack(QStringLiteral("Infinite"), code);
    return content;
}

// Every text of `root` shows all of its lines: its label is as high as its
// text needs at its width and lies wholly inside `root`.
void expectWholeLines(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(root))
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const int need = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), std::min(need, label->maximumHeight()));
        const QRect inRoot(label->mapTo(root, QPoint(0, 0)), label->size());
        EXPECT_TRUE(root->rect().contains(inRoot)) << inRoot.y() << "+" << inRoot.height();
    }
}

// A share sheet that keeps what it was handed.
class RecordingShareSheet : public ShareSheet {
public:
    QList<QStringList> shared;
    QCoro::Task<QString> shareFiles(QStringList paths) override
    {
        shared << paths;
        co_return QString();
    }
};

} // namespace

using QrDialogs = UiTest;

// A long title wraps to two lines and the Japanese scan hint is two lines:
// the code gives up room, no text loses its last line, on the saved card or
// on screen.
TEST_F(QrDialogs, EveryLineOfTheCardAndTheDialogShowsWholeInBothLanguages)
{
    for (const char *language : {"en", "ja"}) {
        SCOPED_TRACE(language);
        L10n::load(QLocale(QString::fromLatin1(language)));
        QrContent content = accessCodeCard(QStringLiteral("AB12CD-EF34GH-IJ56KL"));
        content.front = qrTitlePart(QStringLiteral("Safety manual for the north warehouse, second edition 2026"));
        content.back = accessCodeBack(QrCode::periodText(QDateTime(QDate(2026, 3, 1), QTime(9, 0)),
                                                         QDateTime(QDate(2026, 3, 31), QTime(9, 0))),
                                      QStringLiteral("AB12CD-EF34GH-IJ56KL"));

        const std::unique_ptr<QWidget> card = qrCardWidget(content);
        ASSERT_TRUE(card);
        QImage picture(card->size(), QImage::Format_ARGB32_Premultiplied);
        card->render(&picture);
        QWidget *panel = card->findChild<QWidget *>(QStringLiteral("cardPanel"));
        ASSERT_TRUE(panel);
        expectWholeLines(panel);
        // The code that gave up room still reads.
        const std::optional<QByteArray> png = renderQrCard(content);
        ASSERT_TRUE(png);
        EXPECT_EQ(scan(QImage::fromData(*png)), content.text);

        auto *dialog = new QRDialog(content);
        auto done = running(nav->showDialog(dialog, dialog->routeOptions()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QWidget *body = dialog->downloadButton()->parentWidget();
        expectWholeLines(body);
        EXPECT_EQ(scan(dialog->code()), content.text);
        // Nothing under the download label is pushed out of the frame.
        EXPECT_LE(dialog->downloadButton()->geometry().bottom(), body->height());
        dialog->closeButton()->click();
        ASSERT_TRUE(waitUntil([&] { return done->done; }));
    }
    L10n::load(QLocale(QStringLiteral("en")));
}

// Without a share function of its own the dialog hands the picture to the
// installed share sheet; with none installed it says sharing is missing.
TEST_F(QrDialogs, ShareHandsTheCardToTheInstalledShareSheet)
{
    QrContent content = accessCodeCard(QStringLiteral("AB12CD"));
    content.fileName = QStringLiteral("a/b:c");
    {
        RecordingShareSheet sheet;
        auto *dialog = new QRDialog(content);
        auto task = running(dialog->share());
        ASSERT_TRUE(waitUntil([&] { return task->done; }));
        ASSERT_EQ(sheet.shared.size(), 1);
        ASSERT_EQ(sheet.shared.front().size(), 1);
        const QString path = sheet.shared.front().front();
        // The name lost what a file name cannot hold; the file is the card.
        EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("abc.png"));
        EXPECT_EQ(QFileInfo(path).dir().dirName(), QStringLiteral("cache"));
        EXPECT_EQ(scan(QImage(path)), content.text);
        EXPECT_TRUE(dialog->shareReady());
        delete dialog;
    }
    // No sheet lives: nothing is shared, the user is told so and the button
    // stays usable.
    QSignalSpy errors(LoadingManager::instance(), &LoadingManager::errorToast);
    auto *dialog = new QRDialog(content);
    auto task = running(dialog->share());
    ASSERT_TRUE(waitUntil([&] { return task->done; }));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).toString(), QStringLiteral("Sharing is not available."));
    EXPECT_TRUE(dialog->shareReady());
    delete dialog;
}

// The desktop sheet puts the file (and the picture itself) on the clipboard;
// the folder holding it opens; a file that is gone is refused with a reason.
TEST_F(QrDialogs, TheDesktopShareSheetPutsThePictureOnTheClipboard)
{
    const QString folder = QDir::temp().filePath(QStringLiteral("qr-share-%1").arg(QCoreApplication::applicationPid()));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = QDir(folder).filePath(QStringLiteral("card.png"));
    QImage card(40, 30, QImage::Format_RGB32);
    card.fill(Qt::red);
    ASSERT_TRUE(card.save(path));

    QList<QUrl> opened;
    DesktopShareSheet sheet([&](const QUrl &folderUrl) {
        opened << folderUrl;
        return true;
    });
    auto missing = running(sheet.shareFiles({QDir(folder).filePath(QStringLiteral("gone.png"))}));
    ASSERT_TRUE(waitUntil([&] { return missing->done; }));
    EXPECT_TRUE(missing->error);

    EXPECT_TRUE(opened.isEmpty());

    auto shared = running(sheet.shareFiles({path}));
    ASSERT_TRUE(waitUntil([&] { return shared->done; }));
    EXPECT_FALSE(shared->error);
    EXPECT_EQ(shared->value.value_or(QString()), QStringLiteral("Copied to the clipboard; its folder is open."));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.front().toLocalFile(), QFileInfo(folder).absoluteFilePath());
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().front().toLocalFile(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(qvariant_cast<QImage>(data->imageData()).size(), QSize(40, 30));
    QDir(folder).removeRecursively();
}

// A desktop that cannot show the folder still got the picture: the share
// succeeded, and the toast says so with a check mark, naming where the
// picture was saved; nothing is shown as an error.
TEST_F(QrDialogs, AShareWhoseFolderCannotBeShownIsStillASuccess)
{
    DesktopShareSheet sheet([](const QUrl &) { return false; });
    ToastOverlay *toasts = BusyOverlay::installedToasts();
    ASSERT_TRUE(toasts);
    QSignalSpy errors(LoadingManager::instance(), &LoadingManager::errorToast);
    auto *dialog = new QRDialog(accessCodeCard(QStringLiteral("AB12CD")));
    auto done = running(nav->showDialog(dialog, dialog->routeOptions()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    QToolButton *button = dialog->shareButton();
    QTest::mousePress(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toasts->isShowing() && dialog->shareReady(); }));
    const QMimeData *data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    ASSERT_EQ(data->urls().size(), 1);
    const QString saved = data->urls().front().toLocalFile();
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(toasts->kind(), ToastOverlay::Kind::Success);
    EXPECT_EQ(toasts->text(), QStringLiteral("Copied to the clipboard; saved at %1.").arg(QDir::toNativeSeparators(saved)));
    EXPECT_EQ(errors.size(), 0);
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return done->done; }));
}

TEST_F(QrDialogs, ASavedCardScansBackToTheLinkWithItsCodePercentEncoded)
{
    struct Case {
        QString code;
        QString query; // as it stands in the link
    };
    const Case cases[] = {
        {QStringLiteral("AB12CD"), QStringLiteral("AB12CD")},
        // Characters that would end the code or start another parameter.
        {QStringLiteral("a&b=c#d e+f"), QStringLiteral("a%26b%3Dc%23d%20e%2Bf")},
        {QStringLiteral("コード"), QStringLiteral("%E3%82%B3%E3%83%BC%E3%83%89")},
    };
    const QString folder = QDir::temp().filePath(QStringLiteral("qr-cards-%1").arg(QCoreApplication::applicationPid()));
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        const QrContent card = accessCodeCard(c.code);
        EXPECT_EQ(card.text, QStringLiteral("http://127.0.0.1:8123/app-accesscode?code=") + c.query);

        auto *dialog = new QRDialog(card);
        const QString path = dialog->saveInto(folder);
        delete dialog;
        ASSERT_FALSE(path.isEmpty());
        // The file name lost what a file name cannot hold.
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QStringLiteral("Safety manual")));
        const QImage saved(path);
        ASSERT_EQ(saved.size(), QSize(540, 780));
        const QString scanned = scan(saved);
        EXPECT_EQ(scanned, card.text);
        // Whoever reads the link gets the code back exactly.
        EXPECT_EQ(QUrlQuery(QUrl(scanned)).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded), c.code);
    }
    QDir(folder).removeRecursively();
}

// The access-code block draws its code 108 square in a 140 box whatever the
// link's length, and the code on screen scans back to the link.
TEST_F(QrDialogs, TheBlockCodeIs108SquareInA140BoxAndScans)
{
    for (const QString &code : {QStringLiteral("AB12CD"), QStringLiteral("a&b=c#d e+f"), QString(60, QLatin1Char('x'))}) {
        SCOPED_TRACE(code.toStdString());
        QRBlock block(accessCodeCard(code));
        block.resize(540, 400);
        block.show();
        QApplication::processEvents();
        EXPECT_EQ(block.code().size(), QSize(108, 108));
        auto *box = block.findChild<QLabel *>(QStringLiteral("qrCode"));
        ASSERT_TRUE(box);
        EXPECT_EQ(box->size(), QSize(140, 140));
        EXPECT_EQ(scan(box->grab().toImage()), accessCodeCard(code).text);
    }
}

TEST_F(QrDialogs, ATextBeyondWhatACodeHoldsShowsAnErrorAndSavesNothing)
{
    QrContent content = accessCodeCard(QStringLiteral("X"));
    content.text = QString(5000, QLatin1Char('x'));
    EXPECT_TRUE(QrCode::encode(content.text, 4).isNull());
    EXPECT_EQ(QrCode::scaleToFit(content.text, 300), 0);
    EXPECT_FALSE(renderQrCard(content).has_value());

    auto *dialog = new QRDialog(content);
    nav->resize(900, 700);
    auto done = running(nav->showDialog(dialog, dialog->routeOptions()));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(dialog->code().isNull());
    EXPECT_TRUE(dialog->errorLabel()->isVisible());
    EXPECT_FALSE(dialog->downloadButton()->isEnabled());
    EXPECT_TRUE(dialog->saveInto(QDir::tempPath()).isEmpty());
    dialog->closeButton()->click();
    ASSERT_TRUE(waitUntil([&] { return done->done; }));

    // A text that fits shows its code and no error.
    auto *fits = new QRDialog(accessCodeCard(QStringLiteral("AB12CD")));
    EXPECT_FALSE(fits->code().isNull());
    EXPECT_EQ(scan(fits->code()), fits->content().text);
    EXPECT_TRUE(fits->errorLabel()->isHidden());
    delete fits;
}

TEST_F(QrDialogs, ShareRunsOnceAtATimeAndIsReadyAgainAfterAFailure)
{
    int calls = 0;
    bool fail = true;
    QStringList shared;
    auto *dialog = new QRDialog(accessCodeCard(QStringLiteral("AB12CD")),
                                [&](QString path) -> QCoro::Task<> {
                                    ++calls;
                                    shared << path;
                                    QTimer timer;
                                    timer.start(30);
                                    co_await timer;
                                    if (fail)
                                        throw std::runtime_error("The share sheet could not be opened");
                                });
    auto first = running(dialog->share());
    EXPECT_FALSE(dialog->shareReady());
    // A second tap while the first share runs starts nothing.
    dialog->shareButton()->click();
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_EQ(calls, 1);
    // The failure did not leave the button dead.
    EXPECT_TRUE(dialog->shareReady());
    ASSERT_EQ(shared.size(), 1);
    EXPECT_EQ(QImage(shared.front()).size(), QSize(540, 780));

    fail = false;
    auto second = running(dialog->share());
    ASSERT_TRUE(waitUntil([&] { return second->done; }));
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(dialog->shareReady());
    delete dialog;
}

TEST(QrCodePeriod, IsTheTwoLocalDatesOrInfinite)
{
    const QDateTime from(QDate(2026, 3, 1), QTime(9, 0));
    const QDateTime to(QDate(2026, 3, 31), QTime(18, 0));
    EXPECT_EQ(QrCode::periodText(from, to), QStringLiteral("2026-03-01 - 2026-03-31"));
    EXPECT_EQ(QrCode::periodText(std::nullopt, to), QStringLiteral("Infinite"));
    EXPECT_EQ(QrCode::periodText(from, std::nullopt), QStringLiteral("2026-03-01"));
}
