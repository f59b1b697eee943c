/*
 * Both checks come from inherited helpers; entryForEveryAnswer is asked only once anySelected
 * holds.
 */
#include "runner/answer_states/point_question_exec_result.h"

bool PointQuestionExecResult::correct() const { return exactlyTheCorrectOnes(); }
bool PointQuestionExecResult::filledInAnswer() const { return anySelected() && entryForEveryAnswer(); }
