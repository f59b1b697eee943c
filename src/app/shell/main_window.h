#pragma once

#include <QMainWindow>
#include <QPointer>

class GlobalModel;
class MainPage;
class MapViewState;
class Navigator;

// The program's window: "Folvane X", at least 850 by 1000 where the screen
// has the room (a smaller screen's available area bounds it), no maximum.
// Its navigator holds the main page ("/") and every page and dialog opened
// over it, under the busy overlay. Escape goes back from a page pushed over
// the main page; Ctrl+Q quits.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(GlobalModel *model, QWidget *parent = nullptr);

    Navigator *navigator() const { return _navigator; }
    // The map view screens' state for as long as the window lives.
    MapViewState *mapViewState() const { return _mapViewState; }
    MainPage *mainPage() const;

    // The least (and first) size of the window on a screen whose available
    // area is `available`: 850 by 1000, each cut to what the area holds once
    // the window's frame is added.
    static QSize fittedSize(const QRect &available, const QMargins &frame);

signals:
    // The first frame has been painted (start-up measurement).
    void firstPaint();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitToScreen();

    Navigator *_navigator = nullptr;
    MapViewState *_mapViewState = nullptr;
    QPointer<MainPage> _mainPage;
    bool _painted = false;
};
