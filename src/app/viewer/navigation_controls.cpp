/*
 * Builds the rows of app-bar buttons for web pages and for PDF pages, and passes each press on to
 * the page bound at that moment. A page is held only through a QPointer, so a page that is
 * destroyed turns the presses meant for it into no-ops instead of calls on a dead object. The web
 * row drives its view directly, while the PDF row calls the functions handed over in its Binding.
 * The PDF row also keeps the page number and count last reported, which feed its label.
 */
#include "app/viewer/navigation_controls.h"

#include "app/kit/controls/control_icon.h"
#include "app/session/kiosk_lock.h"
#include "base/log.h"
#include "l10n/app_localizations.h"

#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QHBoxLayout>
#include <QIcon>
#include <QToolButton>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEngineView>

// The button has no text, so the tip doubles as its accessible name. The 28-pixel icon in a
// 40-pixel button leaves 6 pixels on each side, which is why barRow() needs no spacing of its own.
QToolButton *viewerBarButton(QWidget *parent, const QString &name, const QString &icon, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/viewer/") + icon + QStringLiteral(".svg"), 28,
                                 QColor(0x33, 0x33, 0x33))));
    b->setIconSize(QSize(28, 28));
    b->setFixedSize(40, 40);
    b->setToolTip(tip);
    b->setAccessibleName(tip);
    return b;
}

namespace {

QHBoxLayout *barRow(QWidget *w)
{
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

NavigationControls::NavigationControls(QString url, QWidget *parent)
    : QWidget(parent), openExternal([](const QUrl &address) { QDesktopServices::openUrl(address); }),
      _url(std::move(url))
{
    auto *row = barRow(this);
    const auto add = [&](const char *name, const char *icon, const QString &tip, void (NavigationControls::*act)()) {
        auto *b = viewerBarButton(this, QString::fromLatin1(name), QString::fromLatin1(icon), tip);
        connect(b, &QToolButton::clicked, this, act);
        row->addWidget(b);
    };
    // The kiosk check below finds this button by its object name, so the two strings must stay the
    // same and the button must be added first.
    add("openInBrowser", "icon_open_in_browser", tr("Open in browser"),
        &NavigationControls::openInBrowser);
    // A page opened from a kiosk offers no way into the system's browser.
    if (KioskLock::held())
        findChild<QToolButton *>(QStringLiteral("openInBrowser"))->hide();
    add("home", "icon_home_page", tr("Home page"), &NavigationControls::home);
    add("back", "icon_back_web", tr("Back"), &NavigationControls::back);
    add("forward", "icon_next_web", tr("Forward"), &NavigationControls::forward);
    add("reload", "icon_refresh_web", tr("Reload"), &NavigationControls::reload);
}

void NavigationControls::bind(QWebEngineView *view) { _controller = view; }

QWebEngineView *NavigationControls::controller() const { return _controller; }

void NavigationControls::openInBrowser()
{
    // Tested again at the press, because the constructor looks at the lock only once and this
    // method can also be called without the button.
    if (KioskLock::held()) {
        // The browser would take the user out of the kiosk.
        Log::writeString(QStringLiteral("open in browser was refused while a kiosk map view is shown"));
        return;
    }
    const QUrl url(_url);
    // Only web addresses leave the program; anything else could start a
    // local program through the desktop's handlers.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")))
        if (openExternal)
            openExternal(url);
}

void NavigationControls::home()
{
    // Loads the item's own address as a new navigation; it does not step back through the view's
    // history.
    if (_controller)
        _controller->load(QUrl(_url));
}

void NavigationControls::back()
{
    if (_controller)
        _controller->back();
}

void NavigationControls::forward()
{
    if (_controller)
        _controller->forward();
}

void NavigationControls::reload()
{
    if (_controller)
        _controller->reload();
}

PdfNavigationControls::PdfNavigationControls(QWidget *parent) : QWidget(parent)
{
    auto *row = barRow(this);
    _pageLabel = new QLabel(this);
    _pageLabel->setObjectName(QStringLiteral("pdfPage"));
    _pageLabel->setTextFormat(Qt::PlainText);
    _pageLabel->setContentsMargins(8, 0, 8, 0);
    _pageLabel->hide();
    row->addWidget(_pageLabel);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFixedHeight(24);
    row->addWidget(divider);
    const auto add = [&](const char *name, const char *icon, const QString &tip, void (PdfNavigationControls::*act)()) {
        auto *b = viewerBarButton(this, QString::fromLatin1(name), QString::fromLatin1(icon), tip);
        connect(b, &QToolButton::clicked, this, act);
        row->addWidget(b);
    };
    add("thumbnails", "Icon_Sidebar_PDF", tr("Page thumbnails"),
        &PdfNavigationControls::toggleThumbnails);
    add("fullScreen", "Icon_Full_Screen_PDF", tr("Full screen"), &PdfNavigationControls::fullScreen);
    add("previousPage", "Icon_Arrow_Back_Left", tr("Previous page"),
        &PdfNavigationControls::previousPage);
    add("nextPage", "Icon_Arrow_Back_Right", tr("Next page"), &PdfNavigationControls::nextPage);
}

void PdfNavigationControls::bind(QObject *page, Binding binding)
{
    // The old page's numbers are cleared at once, so the label stays hidden until the new page
    // reports through showPage(). Binding null only unbinds.
    _page = page;
    _binding = std::move(binding);
    showPage(0, 0);
    // The page goes: its place goes with it.
    if (page)
        connect(page, &QObject::destroyed, this, [this] {
            // An earlier page's connection is not cut when another page binds. If the earlier one
            // is destroyed later, _page points to the newer page and its label must stay.
            if (!_page)
                showPage(0, 0);
        });
}

void PdfNavigationControls::showPage(int pageNumber, int pageCount)
{
    // Both numbers are stored before the text is made, since pageText() reads them.
    _pageNumber = pageNumber;
    _pageCount = pageCount;
    _pageLabel->setText(pageText());
    _pageLabel->setVisible(pageCount > 0);
}

QString PdfNavigationControls::pageText() const
{
    if (_pageCount <= 0)
        return {};
    return tr("Page %1 / %2").arg(_pageNumber).arg(_pageCount);
}

void PdfNavigationControls::firstPage()
{
    if (_page && _binding.jumpToPage)
        _binding.jumpToPage(1);
}

void PdfNavigationControls::lastPage()
{
    // The count is needed here as the target itself: without a document the jump would ask for
    // page 0.
    if (_page && _binding.jumpToPage && _pageCount > 0)
        _binding.jumpToPage(_pageCount);
}

void PdfNavigationControls::toggleThumbnails()
{
    if (_page && _binding.toggleThumbnails)
        _binding.toggleThumbnails(std::nullopt);
}

void PdfNavigationControls::fullScreen()
{
    if (!_page)
        return;
    // An explicit false hides the strip or leaves it hidden; no value would open a closed one.
    if (_binding.toggleThumbnails)
        _binding.toggleThumbnails(false);
    if (_binding.invertFullScreen)
        _binding.invertFullScreen();
}

void PdfNavigationControls::previousPage()
{
    if (_page && _binding.previousPage)
        _binding.previousPage();
}

void PdfNavigationControls::nextPage()
{
    if (_page && _binding.nextPage)
        _binding.nextPage();
}
