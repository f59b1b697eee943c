/*
 * Shows the about dialog: version, device ID, third-party thanks and links to the legal pages.
 * Taps on the logo, here or on the licence page, go through tapLogo to _logic, which decides when
 * the hidden log panel appears; redrawPanel then brings the widgets in line with that state.
 * Downloading hides the panel again, asks for a folder and reports the result in a toast. The
 * device ID lookup and the download are coroutines that may still be waiting when the dialog is
 * gone, so they hold guarded pointers.
 */
#include "app/account/about_info_dialog.h"
#include "app/account/licence_page.h"

#include "app/kit/dialogs/toast.h"
#include "app/session/global_config.h"
#include "app/session/server_addresses.h"
#include "app/kit/controls/action_button.h"
#include "l10n/app_localizations.h"
#include "app/account/sign_in_model.h"
#include "base/async.h"
#include "media/common_util.h"
#include "platform/file_picking.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>


// Builds the whole column before handing it to setContent. The device ID lookup is started last
// because it writes to the label created on the way.
AboutInfoDialog::AboutInfoDialog(Navigator *navigator, QWidget *parent)
    : BaseDialog(540, 620, QColor(Qt::white), true, parent), _navigator(navigator ? navigator : Navigator::instance())
{
    setObjectName(QStringLiteral("aboutDialog"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(0);
    auto *header = new QWidget;
    header->setFixedHeight(51);
    auto *headerRow = new QHBoxLayout(header);
    auto *title = new QLabel(tr("About"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("font-size: 17px; font-weight: 500; color: black;"));
    auto *done = new QPushButton(tr("Done"));
    done->setObjectName(QStringLiteral("doneButton"));
    done->setFlat(true);
    done->setFixedWidth(80);
    done->setStyleSheet(QStringLiteral("color: black; font-size: 17px;"));
    // The local button `done` hides QDialog::done, so the call has to be written with `this->`.
    connect(done, &QPushButton::clicked, this, [this] { this->done(QDialog::Accepted); });
    // As wide as the Done button on the other side, which keeps the title centred in the header.
    headerRow->addSpacing(80);
    headerRow->addWidget(title, 1);
    headerRow->addWidget(done);
    column->addWidget(header);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #D1D1D6;"));
    column->addWidget(line);
    column->addSpacing(29);

    _logo = new QToolButton;
    _logo->setObjectName(QStringLiteral("logo"));
    _logo->setIcon(QIcon(QStringLiteral(":/logo/logo.svg")));
    _logo->setIconSize(QSize(208, 104));
    _logo->setAutoRaise(true);
    _logo->setFocusPolicy(Qt::NoFocus);
    _logo->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    connect(_logo, &QToolButton::clicked, this, [this] { tapLogo(); });
    column->addWidget(_logo, 0, Qt::AlignHCenter);

    _logPanel = new QWidget;
    _logPanel->setObjectName(QStringLiteral("logPanel"));
    auto *panelRow = new QHBoxLayout(_logPanel);
    panelRow->setContentsMargins(10, 10, 10, 10);
    _logList = new QListWidget;
    _logList->setFixedHeight(48);
    _logList->setStyleSheet(QStringLiteral("font-size: 9px;"));
    auto *download = new QPushButton(tr("Download"));
    download->setObjectName(QStringLiteral("downloadLogs"));
    download->setFlat(true);
    // A click handler can't wait for the folder choice, so the coroutine is started and left to
    // finish by itself.
    connect(download, &QPushButton::clicked, this, [this] { fireAndForget(downloadLogs()); });
    panelRow->addWidget(_logList, 1);
    panelRow->addWidget(download);
    // Stays hidden until enough taps on the logo make redrawPanel show it.
    _logPanel->hide();
    column->addWidget(_logPanel);

    QString version;
    QString build;
    // The dialog can also open without a global config; version and build then reach versionText
    // as empty strings.
    if (GlobalConfig::exists()) {
        const PackageInfo info = GlobalConfig::getInitilazedInstance().appInfo.packageInfo();
        version = info.version;
        build = info.buildNumber;
    }
    column->addSpacing(35);
    auto *versionLabel = new QLabel(SignInModel::versionText(version, build));
    versionLabel->setObjectName(QStringLiteral("version"));
    versionLabel->setAlignment(Qt::AlignCenter);
    versionLabel->setStyleSheet(QStringLiteral("color: rgba(0,0,0,207); font-size: 13px;"));
    column->addWidget(versionLabel);
    column->addSpacing(14);
    auto *deviceRow = new QHBoxLayout;
    _device = new QLabel;
    _device->setObjectName(QStringLiteral("deviceId"));
    _device->setStyleSheet(QStringLiteral("color: rgba(60,60,67,153); font-size: 12px;"));
    // The button gets a function instead of a string because the ID is not known yet when this row
    // is built.
    auto *copy = copyButton(QStringLiteral("copyDeviceId"), [this] { return _deviceId; });
    deviceRow->addStretch();
    deviceRow->addWidget(_device);
    deviceRow->addWidget(copy);
    deviceRow->addStretch();
    column->addLayout(deviceRow);

    auto *licences = new QWidget;
    auto *licenceColumn = new QVBoxLayout(licences);
    licenceColumn->setContentsMargins(20, 20, 20, 20);
    auto *heading = new QLabel(tr("Third Party Software"));
    heading->setStyleSheet(QStringLiteral("color: black; font-size: 15px;"));
    auto *thanks = new QLabel(tr("Folvane X relies upon the following libraries, built by talented individuals and companies. Quenlor and the "
        "Folvane team give a big thanks to everyone who helped in the creation of these great libraries:"));
    thanks->setWordWrap(true);
    thanks->setStyleSheet(QStringLiteral("color: black; font-size: 14px;"));
    auto *show = new QPushButton(tr("Show Third party licenses"));
    show->setObjectName(QStringLiteral("licensesButton"));
    show->setFlat(true);
    connect(show, &QPushButton::clicked, this, [this, versionText = versionLabel->text()] {
        if (!_navigator)
            return;
        // The licence page's logo counts towards the same run of taps.
        QPointer<AboutInfoDialog> self(this);
        // The page's callback may run when this dialog is already gone, so it goes through the
        // guarded pointer and then does nothing.
        auto *page = new LicencePage(versionText, [self] {
            if (self)
                self->tapLogo();
        });
        _navigator->openDialog(page, page->routeOptions());
    });
    // Packed at the top of the room the block takes: the heading, 5, the
    // thanks, 5 and 15, the button, 5; what is left stays below.
    heading->setObjectName(QStringLiteral("licencesHeading"));
    thanks->setObjectName(QStringLiteral("licencesThanks"));
    licenceColumn->setSpacing(0);
    licenceColumn->addWidget(heading);
    licenceColumn->addSpacing(5);
    licenceColumn->addWidget(thanks);
    licenceColumn->addSpacing(5 + 15);
    licenceColumn->addWidget(show, 0, Qt::AlignHCenter);
    licenceColumn->addSpacing(5);
    licenceColumn->addStretch(1);
    column->addWidget(licences, 1);

    auto *links = new QHBoxLayout;
    const QString privacyText = tr("Privacy Policy");
    const QString termsText = tr("Terms of Service");
    QFont linkFont = font();
    linkFont.setPixelSize(13);
    linkFont.setWeight(QFont::Medium);
    const QFontMetrics metrics(linkFont);
    // Both links share one width, at least 180 and more if a translation needs it: texts of 150
    // and 210 pixels make both buttons 210 wide. The measurement holds because the buttons are
    // given the same font.
    const int width = std::max({180, metrics.horizontalAdvance(privacyText), metrics.horizontalAdvance(termsText)});
    // Capturing by reference is fine for this helper, which is called just within the constructor.
    // The click handler inside it runs later and so takes its own copy of the page.
    auto link = [&](const QString &text, const QString &page, const QString &name) {
        auto *button = new QPushButton(text);
        button->setObjectName(name);
        button->setFlat(true);
        button->setFont(linkFont);
        button->setFixedWidth(width);
        // The server address is looked up at the click, so the link follows the address in force
        // then and not the one from when the dialog was built.
        connect(button, &QPushButton::clicked, this,
                [page] { QDesktopServices::openUrl(QUrl(ServerAddresses::current().webPage(page))); });
        return button;
    };
    links->addStretch();
    links->addWidget(link(privacyText, QStringLiteral("/privacy"), QStringLiteral("privacyLink")));
    links->addWidget(link(termsText, QStringLiteral("/terms-of-service"), QStringLiteral("termsLink")));
    links->addStretch();
    column->addLayout(links);
    setContent(content);

    _device->setText(tr("Device ID") + QStringLiteral(": ") + _deviceId);
    // The dialog is passed as a parameter, not captured: parameters are kept in the coroutine's
    // own frame, while captures would vanish with this temporary lambda at the first wait.
    fireAndForget([](QPointer<AboutInfoDialog> dialog) -> QCoro::Task<> {
        const QString id = co_await CommonUtil::getDeviceID();
        // The dialog may have been closed during the wait. An empty ID leaves the label as it is.
        if (!dialog || id.isEmpty())
            co_return;
        dialog->_deviceId = id;
        dialog->_device->setText(tr("Device ID") + QStringLiteral(": ") + id);
    }(QPointer<AboutInfoDialog>(this)));
}

// The fallback is repeated from the constructor because the navigator is also used here to open
// the dialog; both then work with the same one.
AboutInfoDialog *AboutInfoDialog::open(Navigator *navigator)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    auto *dialog = new AboutInfoDialog(nav);
    nav->openDialog(dialog, dialog->routeOptions());
    return dialog;
}

void AboutInfoDialog::tapLogo()
{
    // Read before the tap is counted, since tapLogo can change it. The panel is redrawn only when
    // this tap turned it on, so further taps do not reload the list.
    const bool wasShown = _logic.logPanelShown;
    if (_logic.tapLogo(QDateTime::currentMSecsSinceEpoch()) && !wasShown)
        redrawPanel();
}

// Makes the widgets match _logic.logPanelShown, so change the flag first and call this afterwards.
// The list is cleared each time: entries are not doubled, they are fetched anew on showing, and a
// hidden panel holds none.
void AboutInfoDialog::redrawPanel()
{
    _logList->clear();
    if (_logic.logPanelShown)
        _logList->addItems(AboutLogic::logEntries());
    _logPanel->setVisible(_logic.logPanelShown);
}

QCoro::Task<> AboutInfoDialog::downloadLogs()
{
    QPointer<AboutInfoDialog> self(this);
    // Copied before the wait, because the dialog may be gone after it and _navigator with it. Past
    // the co_await, keep to locals and static calls.
    QPointer<Navigator> nav = _navigator;
    // The panel goes away before the folder is chosen and stays away even if the choice is
    // cancelled; tapping the logo has to bring it back.
    _logic.logPanelShown = false;
    redrawPanel();
    const std::optional<QString> folder = co_await FilePicking::getDirectoryPath();
    // No folder chosen: nothing is written and no message is shown.
    if (!folder || folder->isEmpty())
        co_return;
    // Saving comes before the navigator is checked, so the log is written even if there is no
    // longer a place to show the toast.
    const auto saved = AboutLogic::exportLogs(*folder, QDateTime::currentMSecsSinceEpoch());
    if (!nav)
        co_return;
    // The overlay is looked up among the navigator's children and may be missing; the outcome then
    // goes unreported.
    ToastOverlay *toast = nav->findChild<ToastOverlay *>();
    if (!saved) {
        if (toast)
            toast->showError(tr("The log could not be saved."), 1500);
        co_return;
    }
    if (toast)
        toast->showPlain(QStringLiteral("Saved in to: ") + *saved);
}
