#pragma once

#include "app/session/studio_ports.h"

#include <QWidget>

class QPushButton;
class QToolButton;
class QuestionBookPageLogic;
class QuestionBookQuestionModel;
class QuestionBookQuestionView;
class StateScope;
class StudioAppBar;

// One question book of the studio: its questions in book order with each
// exam question's points. The view mode offers adding questions, the edit
// mode and a preview run; the edit mode reorders the questions (drag a
// row's handle, or Ctrl+Up/Down) and takes their points, and stores them
// only on Done. The page draws the book of the root scope's
// currentQuestionBookProvider.
class QuestionBookPage : public QWidget {
    Q_OBJECT
public:
    explicit QuestionBookPage(StateScope &scope, const StudioPorts &ports, QWidget *parent = nullptr);
    ~QuestionBookPage() override;

    QuestionBookPageLogic &logic() { return *_logic; }

    // ---- parts (tests and the gallery) ----
    StudioAppBar *appBar() const { return _bar; }
    StudioAppBar *editAppBar() const { return _editBar; }
    QuestionBookQuestionView *listView() const { return _list; }
    QuestionBookQuestionModel *listModel() const { return _model; }
    QToolButton *backButton() const { return _back; }
    QToolButton *addButton() const { return _add; }
    QToolButton *editButton() const { return _edit; }
    QToolButton *startButton() const { return _start; }
    QPushButton *cancelButton() const { return _cancel; }
    QPushButton *doneButton() const { return _done; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();
    void close();

    QuestionBookPageLogic *_logic;
    StudioAppBar *_bar = nullptr;
    StudioAppBar *_editBar = nullptr;
    QuestionBookQuestionView *_list = nullptr;
    QuestionBookQuestionModel *_model = nullptr;
    QToolButton *_back = nullptr;
    QToolButton *_add = nullptr;
    QToolButton *_edit = nullptr;
    QToolButton *_start = nullptr;
    QPushButton *_cancel = nullptr;
    QPushButton *_done = nullptr;
};
