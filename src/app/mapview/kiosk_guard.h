#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

// Keeps the user inside a kiosk map view while it is shown: Escape, the
// back keys and mouse button, the close-page and quit shortcuts and the
// window's close request are swallowed, so only the exit code leaves it.
// Dialogs opened over the kiosk (the exit code dialog) still get their own
// keys, and a section opened from it closes as usual. Active from
// construction until release() or destruction.
class KioskGuard : public QObject {
    Q_OBJECT
public:
    // `kiosk`: the widget showing the kiosk; the guard holds only while it
    // is visible.
    explicit KioskGuard(QWidget *kiosk, QObject *parent = nullptr);
    ~KioskGuard() override;

    // Lets the kiosk go (the exit code was entered).
    void release();
    // The kiosk is shown (on top): the back keys are swallowed.
    bool active() const;
    // The kiosk is open, perhaps under a section it opened: the window
    // cannot be closed.
    bool holding() const;
    // Some kiosk is holding the window (links to other pages are ignored).
    static bool anyActive();

    // Called after the window's close request was refused: the kiosk may
    // then offer its exit code when its exit area cannot be reached.
    void setOnCloseRefused(std::function<void()> onCloseRefused) { _onCloseRefused = std::move(onCloseRefused); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool insideDialog(QObject *watched) const;

    QPointer<QWidget> _kiosk;
    bool _released = false;
    std::function<void()> _onCloseRefused;
};
