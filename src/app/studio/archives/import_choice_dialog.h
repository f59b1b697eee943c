#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/studio/archives/import_choice_logic.h"

#include <QCoroTask>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class ImportChoiceModel;

// The screen of the dialogs that settle an archive import: Cancel, the
// title and Done on top, the count lines, one row per conflict (or book)
// with its segmented choice, and the buttons that set every row. A click on
// a segment, or Left and Right on the current row, changes a choice. While
// Done runs nothing closes the dialog; it closes itself when its logic has
// finished.
class ImportChoiceDialog : public BaseDialog {
    Q_OBJECT
public:
    explicit ImportChoiceDialog(std::shared_ptr<ImportChoiceLogic> logic, QWidget *parent = nullptr);

    // Shows the dialog and completes once it has closed and no Done of it
    // is still using the import's folder.
    static QCoro::Task<> show(ImportChoiceDialog *dialog, Navigator *navigator);

    ImportChoiceLogic &logic() { return *_logic; }
    std::shared_ptr<ImportChoiceLogic> logicPtr() const { return _logic; }
    QListView *listView() const { return _list; }
    QList<QLabel *> lineLabels() const { return _lines; }
    QList<QPushButton *> bulkButtons() const { return _bulk; }
    QPushButton *doneButton() const { return _doneButton; }
    QPushButton *cancelButton() const { return _cancelButton; }

    void done(int result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<ImportChoiceLogic> _logic;
    QListView *_list = nullptr;
    ImportChoiceModel *_model = nullptr;
    QList<QLabel *> _lines;
    QList<QPushButton *> _bulk;
    QPushButton *_doneButton = nullptr;
    QPushButton *_cancelButton = nullptr;
};
