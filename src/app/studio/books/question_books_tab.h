#pragma once

#include "app/studio/books/question_books_tab_logic.h"

#include <QWidget>

class QMenu;
class QPushButton;
class QToolButton;
class QuestionBookGridModel;
class QuestionBookGridView;
class QuestionsHomeLogic;
class StudioAppBar;
class StudioBottomBar;
class StudioTabRow;

// The question books tab of the studio: the grid of book tiles (view state
// books) and its edit variant (edit_books), where books are marked and then
// published, edited, exported or deleted. It draws what the root scope's
// holders say and hands every tap to its logic.
class QuestionBooksTab : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBooksTab(QuestionsHomeLogic &home, QWidget *parent = nullptr);

    QuestionBooksTabLogic &logic() { return _logic; }
    // Draws the current state: the view or the edit view, the tile size of
    // the studio's size state, the select-all label and the buttons' colours.
    void refresh();

    // ---- parts (tests and the gallery) ----
    QuestionBookGridView *gridView() const { return _grid; }
    QuestionBookGridModel *gridModel() const { return _model; }
    StudioAppBar *appBar() const { return _bar; }
    StudioAppBar *editAppBar() const { return _editBar; }
    StudioBottomBar *bottomBar() const { return _bottom; }
    StudioTabRow *tabRow() const { return _tabs; }
    QToolButton *editButton() const { return _edit; }
    QToolButton *addButton() const { return _add; }
    QMenu *addMenu() const { return _menu; }
    QPushButton *selectAllButton() const { return _selectAll; }
    QPushButton *doneButton() const { return _done; }
    bool editing() const { return _logic.editing(); }

signals:
    void menuRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QCoro::Task<> pullToRefresh();

    QuestionsHomeLogic &_home;
    QuestionBooksTabLogic _logic;
    StudioAppBar *_bar = nullptr;
    StudioAppBar *_editBar = nullptr;
    QWidget *_tabGap = nullptr;
    StudioTabRow *_tabs = nullptr;
    QuestionBookGridView *_grid = nullptr;
    QuestionBookGridModel *_model = nullptr;
    StudioBottomBar *_bottom = nullptr;
    QToolButton *_edit = nullptr;
    QToolButton *_add = nullptr;
    QMenu *_menu = nullptr;
    QPushButton *_selectAll = nullptr;
    QPushButton *_done = nullptr;
};
