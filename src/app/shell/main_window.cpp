#include "app/shell/main_window.h"

#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "app/mapview/map_view_state.h"
#include "app/shell/main_page.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QShortcut>

#include <algorithm>

MainWindow::MainWindow(GlobalModel *model, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Folvane X")); // not translated: the product name
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    fitToScreen();
    // Quits from anywhere in the window, dialogs included.
    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    _navigator = new Navigator(this);
    setCentralWidget(_navigator);
    // Made after the navigator, so that it goes after the pages that read it
    // (a window's children go in the order they were made).
    _mapViewState = new MapViewState(this);
    BusyOverlay::install(_navigator);
    _navigator->registerRoute(Navigator::homeRoute(), [this, model] {
        _mainPage = new MainPage(model, _navigator);
        return _mainPage.data();
    });
    _navigator->pushNamed(Navigator::homeRoute());
}

MainPage *MainWindow::mainPage() const { return _mainPage.data(); }

QSize MainWindow::fittedSize(const QRect &available, const QMargins &frame)
{
    const QSize wanted(850, 1000);
    if (!available.isValid())
        return wanted;
    const int width = available.width() - frame.left() - frame.right();
    const int height = available.height() - frame.top() - frame.bottom();
    return QSize(std::max(1, std::min(wanted.width(), width)), std::max(1, std::min(wanted.height(), height)));
}

void MainWindow::fitToScreen()
{
    QScreen *screen = this->screen();
    // The frame is not known before the window is shown: the title bar and
    // borders of a usual desktop.
    const QMargins frame(4, 32, 4, 4);
    const QSize size = fittedSize(screen ? screen->availableGeometry() : QRect(), frame);
    setMinimumSize(size);
    resize(size);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape that nothing above took (an open dialog or the drawer takes it
    // first) goes back from a page pushed over the main page.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && _navigator
        && !_navigator->topRoute().isDialog && _navigator->routeCount() > 1) {
        _navigator->maybePop();
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::UpdateRequest && !_painted && isVisible()) {
        _painted = true;
        emit firstPaint();
    }
    return handled;
}
