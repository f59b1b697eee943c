#pragma once

#include "app/runner/abstract_exec_question_page.h"
#include "runner/exec_answer_rules.h"

#include <QFrame>

#include <vector>

class QLabel;
class QVBoxLayout;
class ExecOrderQuestionsPage;

// One item of an Order question: a white card with the item's text and a
// drag handle. The handle drags the card to another place; with the card
// focused, Alt+Up and Alt+Down move it, Up and Down go to the card above
// or below.
class OrderAnswerRow : public QFrame {
    Q_OBJECT
public:
    OrderAnswerRow(ExecOrderQuestionsPage *page, int index, const QString &text);
    int index() const { return _index; }
    QString text() const { return _text; }
    QLabel *handle() const { return _handle; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void elide();
    ExecOrderQuestionsPage *_page;
    int _index;
    QString _text;
    QLabel *_label = nullptr;
    QLabel *_handle = nullptr;
    bool _dragging = false;
};

// Order: the items in the user's present order (shuffled at the start of
// the run); every move is written into the answer state. Next never asks:
// every order is an answer.
class ExecOrderQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecOrderQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);

    const std::vector<OrderAnswerRow *> &rows() const { return _rows; }
    const OrderAnswerList &list() const { return _list; }

    // A drop reported as a list view reports it (the place counted with the
    // dragged row still in).
    void reorder(int oldIndex, int newIndex);
    // The keyboard's moves; the moved card keeps the focus.
    void moveUp(int index);
    void moveDown(int index);
    // The place reported for a card dropped at `y` (in the list's
    // coordinates).
    int dropPlace(int y) const;
    QWidget *listArea() const { return _area; }

protected:
    void writeAnswer() override;
    bool asksForAnswer() const override { return false; }

private:
    void rebuildRows(int focus);
    OrderAnswerList _list;
    QWidget *_area = nullptr;
    QVBoxLayout *_layout = nullptr;
    std::vector<OrderAnswerRow *> _rows;
};
