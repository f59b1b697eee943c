#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// Short messages over the navigator host: the error toast (an error mark and
// the message), the success toast (a check mark and the text) and the plain
// toast. A new toast replaces the one shown, except an error: it stays for
// its reading time (LoadingManager::errorDurationMs, however short a time
// its sender asked for), and what comes meanwhile waits for it. The toasts
// never take input: clicks go through to what lies beneath.
class ToastOverlay : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Plain, Error, Success };

    // How long a plain toast stays.
    static constexpr int plainDurationMs = 1500;

    explicit ToastOverlay(QWidget *parent = nullptr);

    void showError(const QString &message, int durationMs);
    void showPlain(const QString &text, int durationMs = plainDurationMs);
    // A finished operation (a saved file): a check mark and the text.
    void showSuccess(const QString &text, int durationMs);

    bool isShowing() const { return isVisible() && !_text.isEmpty(); }
    // How long the shown toast stays yet (0 when none is shown).
    int remainingMs() const { return isShowing() ? qMax(0, _timer.remainingTime()) : 0; }
    // Takes the shown toast away now; a waiting one follows.
    void dismiss();
    QString text() const { return _text; }
    Kind kind() const { return _kind; }
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showToast(Kind kind, const QString &text, int durationMs);
    void present(Kind kind, const QString &text, int durationMs);

    struct Waiting {
        Kind kind;
        QString text;
        int durationMs;
    };
    // Toasts that came while an error was being read, oldest first; a few at
    // most (a burst of the same failure must not keep the screen for long).
    QList<Waiting> _waiting;
    static constexpr int maxWaiting = 3;

    Kind _kind = Kind::Plain;
    QString _text;
    QTimer _timer;
};
