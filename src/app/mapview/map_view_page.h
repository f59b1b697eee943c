#pragma once

#include "app/mapview/map_view_ports.h"
#include "app/mapview/map_view_state.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class KioskGuard;
class MapCanvas;
class QLabel;
class QToolButton;

// The map player: the book's map view as a page of its own, or inside the
// book's section page while the book is shown as a map. Tapping an area
// opens its section. With an exit code it is a kiosk: no way out but three
// background taps, three taps on the revealed exit area and the code.
// Without one it shows its two leave buttons. It draws from MapViewState,
// which the player's preparation (MapViewLogic::initPlayer) filled.
class MapViewPage : public QWidget {
    Q_OBJECT
public:
    explicit MapViewPage(MapViewPorts hooks, QWidget *parent = nullptr);
    ~MapViewPage() override;

    MapCanvas *canvas() const { return _canvas; }
    QToolButton *toBooksButton() const { return _toBooks; }
    QToolButton *toGridButton() const { return _toGrid; }
    // The text shown when the map view cannot be shown; null otherwise.
    QLabel *unavailableText() const { return _unavailable; }
    // The player is a kiosk (its leave buttons are hidden).
    bool isKiosk() const;
    KioskGuard *guard() const { return _guard; }

    // The leave buttons' actions.
    void toBooks();
    void toGrid();
    // The exit code dialog, then out of the player on the right code.
    QCoro::Task<> askExitCode();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void openSection(SectionsPtr section);
    // Closes the top page of the window's navigator.
    static void popPage();

    MapViewPorts _hooks;
    MapCanvas *_canvas = nullptr;
    QToolButton *_toBooks = nullptr;
    QToolButton *_toGrid = nullptr;
    KioskGuard *_guard = nullptr;
    QLabel *_unavailable = nullptr;
};
