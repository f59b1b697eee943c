#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;
class QUrl;
class QWebEngineView;

// A button of the viewer's app bar: one of the 28-pixel drawings under
// :/icons/viewer/ (the name without ".svg") on a flat button.
QToolButton *viewerBarButton(QWidget *parent, const QString &name, const QString &icon, const QString &tip);

// The app-bar controls of a web link page of the file viewer: open in the
// browser, home (the item's own address), back, forward, reload.
//
// The viewer makes one set per web item when it opens and keeps it for its
// whole life; the web page binds its view with bind() every time it is
// built. The last four buttons do nothing while no view is bound (or after
// the bound view is gone).
class NavigationControls : public QWidget {
    Q_OBJECT
public:
    explicit NavigationControls(QString url, QWidget *parent = nullptr);

    const QString &url() const { return _url; }
    void bind(QWebEngineView *view);
    QWebEngineView *controller() const;

    // The actions of the five buttons.
    void openInBrowser();
    void home();
    void back();
    void forward();
    void reload();

    // How an address leaves the program: the system's web browser unless
    // replaced (tests watch it).
    std::function<void(const QUrl &)> openExternal;

private:
    QString _url;
    QPointer<QWebEngineView> _controller;
};

// The app-bar controls of a PDF page: the thumbnail strip, full screen,
// previous and next page. An Office document shown through the online
// preview gets a set too that nothing binds, so its buttons do nothing.
class QLabel;

class PdfNavigationControls : public QWidget {
    Q_OBJECT
public:
    // What the PDF page hands over when it binds itself.
    struct Binding {
        std::function<void()> previousPage;
        std::function<void()> nextPage;
        // No value toggles the strip; a value shows (true) or hides it.
        std::function<void(std::optional<bool>)> toggleThumbnails;
        // The viewer's full-screen toggle, as the page was given it.
        std::function<void()> invertFullScreen;
        // Shows a page (1-based, kept within the document).
        std::function<void(int)> jumpToPage = {};
    };

    explicit PdfNavigationControls(QWidget *parent = nullptr);

    // Binds the controls to a page for as long as that page lives: once the
    // page is destroyed the buttons do nothing until a page binds again.
    void bind(QObject *page, Binding binding);
    bool isBound() const { return !_page.isNull(); }

    // The actions of the four buttons.
    void toggleThumbnails();
    // Hides the thumbnail strip, then toggles full screen.
    void fullScreen();
    void previousPage();
    void nextPage();
    void firstPage();
    void lastPage();

    // The page of the document on screen and the number of pages, as the
    // bound page reports them: shown beside the buttons as "Page 3 / 12"
    // (the viewer's title tells the item's place among the items, not this).
    void showPage(int pageNumber, int pageCount);
    // 1-based; 0 while no document is open.
    int pageNumber() const { return _page ? _pageNumber : 0; }
    int pageCount() const { return _page ? _pageCount : 0; }
    QString pageText() const;

private:
    QPointer<QObject> _page;
    Binding _binding;
    QLabel *_pageLabel;
    int _pageNumber = 0;
    int _pageCount = 0;
};
