#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// The line a page shows under its bars when its list could not be loaded:
// why, and a "Try again" button. It stays until the page hides it (a load
// that went through), so the reason can be read at leisure; what the page
// showed before stays under it.
class LoadFailureBar : public QFrame {
    Q_OBJECT
public:
    explicit LoadFailureBar(QWidget *parent = nullptr);

    // Shows the bar with this text.
    void showFailure(const QString &text);
    // The same, or hides the bar when there is no text (nothing failed).
    void setFailure(const QString &text);
    QString text() const;
    QPushButton *retryButton() const { return _retry; }

signals:
    void retryRequested();

private:
    QLabel *_text;
    QPushButton *_retry;
};
