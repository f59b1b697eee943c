#pragma once

#include "base/live_instance.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

// Counts the operations that need the busy overlay. The overlay comes up with
// the first and goes with the last; a safety timer clears it when an
// operation never reports its end. The widget side listens to the signals of
// instance(); core code only calls the static functions. The one live
// LoadingManager (CoreServices owns it) is the instance.
class LoadingManager : public QObject, public LiveInstance<LoadingManager> {
    Q_OBJECT
public:
    LoadingManager();
    ~LoadingManager() override;

    // The live manager; a program without one is not set up (fatal).
    static LoadingManager *instance();

    // One more operation needs the overlay. Only the step from 0 to 1 shows
    // it (with the status text, or the indicator alone when none is given).
    static void show(const std::optional<QString> &status = std::nullopt);
    // The overlay's status text while it is shown (a long copy's progress);
    // nothing when it is hidden.
    static void setStatus(const QString &status);
    // One operation no longer needs it; the step to 0 hides it.
    static void dismiss();
    // Restarts the safety timer: it runs from the latest show.
    static void _resetTimer();

    // The error toast (an error mark with the message), kept long enough to
    // read the message (errorDurationMs).
    static void showErrorSync(const QString &message);
    // How long an error stays on screen: a failure the user cannot read is
    // not reported. A few seconds at least, longer for a longer text.
    static int errorDurationMs(const QString &message);
    static constexpr int minimumErrorMs = 4000;
    static constexpr int maximumErrorMs = 15000;
    // The plain "Uneditable" toast.
    static void toast();
    // A plain toast with the given text.
    static void showToast(const QString &text);

    static void start();
    static void recordTime(const QString &label);

    static int count();
    static bool isShown();
    static bool safetyTimerActive();
    static int safetyTimerRemainingMs();

    // The safety timeout is 90 seconds; tests shorten it.
    static void setSafetyTimeout(std::chrono::milliseconds timeout);

signals:
    // status is empty when the indicator is shown alone.
    void overlayShown(const QString &status);
    void overlayHidden();
    void errorToast(const QString &message, int durationMs);
    void plainToast(const QString &text);

private:
    // Count to 0, overlay hidden: what the safety timer does.
    void _clear();
    void _hide();

    int _count = 0;
    bool _shown = false;
    QTimer _safetyTimer;
    std::chrono::milliseconds _timeout{90000};
    std::optional<QDateTime> _mark;
};
