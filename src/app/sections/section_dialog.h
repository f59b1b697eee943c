#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "base/records/record_ptr.h"

#include <QCoroTask>

#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class SectionDialogState;
class SectionFileRows;
class TileThumbnails;

// Makes a file section (from picked files: one section per file, or all in
// one), makes a web section, or edits a section. Two panes: the main pane
// with the title, description and content, and the rename pane of one file.
// The rules live in SectionDialogState; this class draws it and forwards
// input. Nothing is written to the database: the caller saves the result.
class SectionDialog : public SwitchBaseDialog {
    Q_OBJECT
public:
    explicit SectionDialog(SectionsPtr section, QWidget *parent = nullptr);
    ~SectionDialog() override;

    // Opens the dialog over the navigator. The sections to save: one (an
    // edited section, all files in one, a web section) or one per picked
    // file; empty when cancelled or dismissed.
    static QCoro::Task<std::vector<SectionsPtr>> open(SectionsPtr section, QString defaultTitle,
                                                      Navigator *navigator = nullptr);

    SectionDialogState &state() { return *state_; }
    // What Done closed the dialog with.
    const std::vector<SectionsPtr> &result() const { return *result_; }

    QLineEdit *titleField() const { return title_; }
    QLineEdit *descriptionField() const { return description_; }
    QLineEdit *urlField() const { return url_; }
    QLineEdit *renameField() const { return rename_; }
    QCheckBox *allInOneSwitch() const { return allInOne_; }
    QPushButton *cancelButton() const { return cancel_; }
    QPushButton *doneButton() const { return done_; }
    QPushButton *addButton() const { return add_; }
    QPushButton *backButton() const { return back_; }
    QPushButton *renameDoneButton() const { return renameDone_; }
    QListView *fileList() const { return list_; }
    QLabel *headingLabel() const { return heading_; }

    // Done of the main pane (also Enter in a field).
    QCoro::Task<> save();

    // Where a file row's delete icon sits within the row.
    static QRect deleteIconRect(const QRect &row);
    static constexpr int rowHeight = 60;

public slots:
    // Cancel, Escape: back to the main pane from the rename pane; closes
    // from the main pane (unless the tap guard or a running Done holds it).
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildMainTitle();
    QWidget *buildMainContent();
    QWidget *buildRenameTitle();
    QWidget *buildRenameContent();
    void redraw();
    void drawRenamePreview();

    SectionDialogState *state_;
    std::shared_ptr<std::vector<SectionsPtr>> result_;
    TileThumbnails *thumbnails_ = nullptr;
    SectionFileRows *rows_ = nullptr;
    QLabel *heading_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *done_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *renameDone_ = nullptr;
    QWidget *switchRow_ = nullptr;
    QWidget *switchDivider_ = nullptr;
    QCheckBox *allInOne_ = nullptr;
    QWidget *titleRows_ = nullptr;
    QLineEdit *title_ = nullptr;
    QLineEdit *description_ = nullptr;
    QWidget *filesGroup_ = nullptr;
    QListView *list_ = nullptr;
    QPushButton *add_ = nullptr;
    QWidget *urlGroup_ = nullptr;
    QLineEdit *url_ = nullptr;
    QLabel *renamePreview_ = nullptr;
    QLabel *renameName_ = nullptr;
    QLabel *renameSize_ = nullptr;
    QLineEdit *rename_ = nullptr;
};
