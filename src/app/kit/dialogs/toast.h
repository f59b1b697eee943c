#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

// Short messages over the navigator host: the error toast (an error mark and
// the message), the success toast (a check mark and the text) and the plain
// toast. A new toast replaces the one shown. The
// toasts never take input: clicks go through to what lies beneath.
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
    QString text() const { return _text; }
    Kind kind() const { return _kind; }
    QRect bubbleRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showToast(Kind kind, const QString &text, int durationMs);

    Kind _kind = Kind::Plain;
    QString _text;
    QTimer _timer;
};
