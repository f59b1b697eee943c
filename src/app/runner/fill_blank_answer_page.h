#pragma once

#include "app/runner/abstract_exec_question_page.h"
#include "app/runner/exec_answer_rules.h"

#include <vector>

class QLineEdit;

// Fill-blank: the description as lines of text with one field in place of
// each blank. Every change of a field is the blank's answer, an emptied
// field too, so an erased answer no longer counts.
class ExecFillBlankQuestionsPage : public AbstractExecQuestionPage {
    Q_OBJECT
public:
    ExecFillBlankQuestionsPage(RunLogic &logic, const ExecQuestionModel &model, QWidget *parent = nullptr);

    const std::vector<FillBlankPart> &parts() const { return _parts; }
    // The fields, in the description's order; Tab goes through them so.
    const std::vector<QLineEdit *> &fields() const { return _fields; }

private:
    std::vector<FillBlankPart> _parts;
    std::vector<QLineEdit *> _fields;
};
