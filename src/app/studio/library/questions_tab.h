#pragma once

#include "app/studio/library/questions_tab_logic.h"

#include <QWidget>

class QPushButton;
class QToolButton;
class QuestionListModel;
class QuestionListView;
class QuestionsHomeLogic;
class StudioAppBar;
class StudioBottomBar;
class StudioSearchBar;
class StudioTabRow;

// The questions tab of the studio: the question list (view state view) and
// its edit variant (edit_view), where questions are marked and then edited,
// duplicated or deleted. It draws what the root scope's holders say and
// hands every tap to its logic.
class QuestionsTab : public QWidget {
    Q_OBJECT
public:
    explicit QuestionsTab(QuestionsHomeLogic &home, QWidget *parent = nullptr);

    QuestionsTabLogic &logic() { return _logic; }
    // Draws the current state: the view or the edit view, the select-all
    // label and the buttons' colours.
    void refresh();

    // ---- parts (tests and the gallery) ----
    QuestionListView *listView() const { return _list; }
    QuestionListModel *listModel() const { return _model; }
    StudioSearchBar *searchBar() const { return _search; }
    StudioAppBar *appBar() const { return _bar; }
    StudioAppBar *editAppBar() const { return _editBar; }
    StudioBottomBar *bottomBar() const { return _bottom; }
    StudioTabRow *tabRow() const { return _tabs; }
    QToolButton *exportButton() const { return _export; }
    QToolButton *importButton() const { return _import; }
    QToolButton *newButton() const { return _new; }
    QToolButton *editButton() const { return _edit; }
    QPushButton *selectAllButton() const { return _selectAll; }
    QPushButton *doneButton() const { return _done; }
    bool editing() const;

signals:
    void menuRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QuestionsHomeLogic &_home;
    QuestionsTabLogic _logic;
    StudioAppBar *_bar = nullptr;
    StudioAppBar *_editBar = nullptr;
    StudioTabRow *_tabs = nullptr;
    QWidget *_tabGap = nullptr;
    StudioSearchBar *_search = nullptr;
    QWidget *_searchGap = nullptr;
    QuestionListView *_list = nullptr;
    QuestionListModel *_model = nullptr;
    StudioBottomBar *_bottom = nullptr;
    QToolButton *_export = nullptr;
    QToolButton *_import = nullptr;
    QToolButton *_new = nullptr;
    QToolButton *_edit = nullptr;
    QPushButton *_selectAll = nullptr;
    QPushButton *_done = nullptr;
    QWidget *_endGap = nullptr;
};
