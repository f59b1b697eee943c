#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class Navigator;
class SpinnerRing;
class ToastOverlay;

// The one busy overlay: a clear mask over the whole navigator host (pages and
// dialog layers alike) with a ring and an optional status text in a light
// box. While it is shown it takes every mouse and keyboard event meant for
// the window, shortcuts included; it cannot be dismissed by the user.
// LoadingManager (core) decides when it shows; install() wires it up.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(Navigator *navigator);
    ~BusyOverlay() override;

    // Adds the busy overlay and the toasts to the navigator and makes them
    // the widget side of LoadingManager; also installs the screen renderer.
    // Returns the overlay (it belongs to the navigator).
    static BusyOverlay *install(Navigator *navigator);
    // The overlay and toasts install() made last (null when none).
    static BusyOverlay *installed();
    static ToastOverlay *installedToasts();

    void showBusy(const QString &status);
    void hideBusy();
    bool isBusy() const { return _busy; }
    QString status() const { return _status; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeRing();
    QRect boxRect() const;

    bool _busy = false;
    QString _status;
    SpinnerRing *_ring;
    QPointer<QWidget> _focusBefore;
};
