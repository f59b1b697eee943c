#include "app/shell/main_window.h"

#include "app/kit/navigator.h"
#include "app/kit/busy_overlay.h"
#include "app/shell/main_page.h"

#include <QEvent>

MainWindow::MainWindow(GlobalModel *model, QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Folvane X"));
    setMinimumSize(850, 1000);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _navigator = new Navigator(this);
    setCentralWidget(_navigator);
    BusyOverlay::install(_navigator);
    _navigator->registerRoute(Navigator::homeRoute(), [this, model] {
        _mainPage = new MainPage(model, _navigator);
        return _mainPage.data();
    });
    _navigator->pushNamed(Navigator::homeRoute());
}

MainPage *MainWindow::mainPage() const { return _mainPage.data(); }

bool MainWindow::event(QEvent *event)
{
    const bool handled = QMainWindow::event(event);
    if (event->type() == QEvent::UpdateRequest && !_painted && isVisible()) {
        _painted = true;
        emit firstPaint();
    }
    return handled;
}
