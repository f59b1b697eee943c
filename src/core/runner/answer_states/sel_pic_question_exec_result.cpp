/*
 * Both checks come from inherited helpers; a selection is needed before the entries are checked.
 */
#include "runner/answer_states/sel_pic_question_exec_result.h"

bool SelPicQuestionExecResult::correct() const { return exactlyTheCorrectOnes(); }
bool SelPicQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
