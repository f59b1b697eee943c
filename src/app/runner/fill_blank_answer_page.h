#pragma once

#include "app/runner/abstract_exec_question_page.h"
#include "runner/exec_answer_rules.h"

#include <vector>

class FillBlankText;
class QLineEdit;
class QTimer;

// Fill-blank: the description as text with one field in place of each
// blank, the lines between two fields wrapped in one block. Every change of
// a field is the blank's answer, an emptied field too, so an erased answer
// no longer counts.
class ExecFillBlankQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecFillBlankQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);

    const std::vector<FillBlankPart> &parts() const { return _parts; }
    // The fields, in the description's order; Tab goes through them so.
    const std::vector<QLineEdit *> &fields() const { return _fields; }
    // The blocks of text between the fields, in order.
    const std::vector<FillBlankText *> &texts() const { return _texts; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // One short step of laying out the text blocks, while the loop is idle.
    void layOutStep();

    std::vector<FillBlankPart> _parts;
    std::vector<QLineEdit *> _fields;
    std::vector<FillBlankText *> _texts;
    QTimer *_layoutSteps = nullptr;
};
