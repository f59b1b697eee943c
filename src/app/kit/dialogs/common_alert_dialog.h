#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The standard alert look shared by the small dialogs: a white rounded box
// with a title, a body and a row of text buttons at the bottom right.
class AlertDialogFrame : public QDialog {
    Q_OBJECT
public:
    explicit AlertDialogFrame(const QString &title, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return _title; }
    // A flat text button added to the right end of the action row.
    QPushButton *addAction(const QString &text);

protected:
    // Enter on a focused button presses it, as Space does.
    void keyPressEvent(QKeyEvent *event) override;
    QBoxLayout *body() const { return _body; }
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *_title;
    QBoxLayout *_body;
    QHBoxLayout *_actions;
};

// A message with OK and an optional Cancel. Closed by OK the dialog finishes
// with QDialog::Accepted (true), by Cancel with QDialog::Rejected (false);
// closed any other way (Navigator::Dismissed) it has no result.
class CommonAlertDialog : public AlertDialogFrame {
    Q_OBJECT
public:
    CommonAlertDialog(const QString &title, const QString &content,
                      const std::optional<QString> &okText = std::nullopt,
                      const std::optional<QString> &cancelText = std::nullopt,
                      bool showCancel = false, QWidget *parent = nullptr);

    // The result of a finished alert: true for OK, false for Cancel, none
    // when it was dismissed.
    static std::optional<bool> resultOf(int code);

    QLabel *contentLabel() const { return _content; }
    QPushButton *okButton() const { return _ok; }
    QPushButton *cancelButton() const { return _cancel; } // null when not shown

private:
    QLabel *_content;
    QPushButton *_ok;
    QPushButton *_cancel = nullptr;
};
