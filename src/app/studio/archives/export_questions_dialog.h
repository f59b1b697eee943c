#pragma once

#include "app/kit/dialogs/dialog_frame.h"
#include "app/studio/archives/export_questions_logic.h"

#include <QCoroTask>

class QListView;
class QPushButton;
class StudioSearchBar;

// Picks questions of the library and writes them to a question archive:
// every question once with its tick, a search field that filters the
// unticked ones, select-all, and Save, which asks for a folder. A click,
// Space or Enter on a row flips its tick. Save closes it with 1 once the
// archive is written (or its failure reported), Cancel with 0; Escape is
// Cancel.
class ExportQuestionsDialog : public BaseDialog {
    Q_OBJECT
public:
    // logic: prepared with setInitProviderValue; the dialog takes it over.
    explicit ExportQuestionsDialog(ExportQuestionsLogic *logic, QWidget *parent = nullptr);

    // Prepares the dialog for the library and shows it over the navigator
    // (the program's one when none); true after Save.
    static QCoro::Task<bool> open(std::vector<Question> library, Navigator *navigator, ExportQuestionsPorts hooks);

    ExportQuestionsLogic &logic() { return *_logic; }
    QListView *listView() const { return _list; }
    StudioSearchBar *searchBar() const { return _search; }
    QPushButton *selectAllButton() const { return _selectAll; }
    QPushButton *saveButton() const { return _save; }
    QPushButton *cancelButton() const { return _cancel; }

    QCoro::Task<> save();
    void cancel();
    // Nothing closes the dialog while Save is under way.
    void done(int result) override;

private:
    void redraw();

    ExportQuestionsLogic *_logic;
    QListView *_list = nullptr;
    StudioSearchBar *_search = nullptr;
    QPushButton *_selectAll = nullptr;
    QPushButton *_save = nullptr;
    QPushButton *_cancel = nullptr;
};
