#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QStringList>

class QCheckBox;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// Edits the bookmark of one section: on or off, an optional label and one
// of five colours. Save rewrites the section's bookmark fields in place and
// answers the section (storing it is the caller's task); Cancel leaves it.
class BookmarkDialog : public BaseDialog {
    Q_OBJECT
public:
    static const QStringList colorList;

    explicit BookmarkDialog(SectionsPtr section, QWidget *parent = nullptr);

    // The section after Save, none after Cancel or any other way of closing.
    static QCoro::Task<SectionsPtr> open(SectionsPtr section, Navigator *navigator = nullptr);

    bool isBookmarked() const { return isBookmarked_; }
    void setBookmarked(bool on);
    QString color() const { return color_; }
    void chooseColor(const QString &name);
    // The colour whose circle shows the check mark; "" when none does.
    QString markedColor() const;
    QCheckBox *bookmarkSwitch() const { return switch_; }
    QPlainTextEdit *labelField() const { return label_; }
    QPushButton *saveButton() const { return save_; }
    QPushButton *cancelButton() const { return cancel_; }
    void save();

private:
    void refresh();

    SectionsPtr section_;
    bool isBookmarked_ = true;
    QString color_;
    QCheckBox *switch_ = nullptr;
    QPlainTextEdit *label_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *cancel_ = nullptr;
    std::vector<QToolButton *> circles_;
};
