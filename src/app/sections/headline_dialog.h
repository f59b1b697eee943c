#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Creates or edits a headline: its title, description and colour. Nothing
// is written into the given record before Done; Done with an empty title
// shows an alert and keeps the dialog open.
class HeadlineDialog : public BaseDialog {
    Q_OBJECT
public:
    static const QStringList firstColors;
    static const QStringList secondColors;

    explicit HeadlineDialog(HeadlinePtr headline, QWidget *parent = nullptr);

    // Opens the dialog over the navigator; the same record after Done, none
    // after Cancel or any other way of closing.
    static QCoro::Task<HeadlinePtr> open(HeadlinePtr headline, Navigator *navigator = nullptr);

    // Line breaks as line feeds only.
    static QString normaliseBreaks(QString text);

    QLineEdit *titleField() const { return title_; }
    QPlainTextEdit *descriptionField() const { return description_; }
    QPushButton *doneButton() const { return done_; }
    QPushButton *cancelButton() const { return cancel_; }
    QString color() const { return color_; }
    void chooseColor(const QString &name);
    int sideMargin() const { return sideMargin_; }
    // Done: stores into the record and closes, or shows the alert.
    QCoro::Task<> save();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyColor();

    HeadlinePtr headline_;
    QString color_;
    QLineEdit *title_ = nullptr;
    QPlainTextEdit *description_ = nullptr;
    QPushButton *done_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QWidget *fields_ = nullptr;
    std::vector<QToolButton *> swatches_;
    int sideMargin_ = 68;
};
