/*
 * Passes the current user to the studio's lists and starts their reloads when one is pending, and
 * picks the book tile width from the window width. Nothing here awaits the reloads; each list
 * announces its new content itself.
 */
#include "studio/question_model.h"

#include "studio/exam_result_list.h"
#include "studio/question_book_list.h"
#include "studio/question_list.h"
#include "studio/question_state_access.h"
#include "studio/questionnaire_result_list.h"
#include "base/async.h"

QuestionModel::QuestionModel(QObject *parent) : BaseQuestionModel(parent) {}

void QuestionModel::reloadQuestions(QuestionStateAccess &access)
{
    if (!needReload)
        return;
    // Cleared first: the reloads below may notify at once, and a drawing
    // they cause must not start them a second time.
    needReload = false;
    const UserBean user = userInfo();
    QuestionBookList &books = access.questionBookList();
    // Must come before reload, which reads the user id as it starts; the other way round it would
    // load the previous user's books.
    books.setLoginUser(user);
    fireAndForget(books.reload());
    QuestionList &questions = access.questionList();
    questions.setLoginUser(user);
    fireAndForget(questions.reload());
    reloadQuestionResults(access);
}

void QuestionModel::reloadQuestionResults(QuestionStateAccess &access)
{
    QuestionnaireResultList &questionnaires = access.questionnaireResultList();
    fireAndForget(questionnaires.reload());
    ExamResultList &exams = access.examResultList();
    fireAndForget(exams.reload());
}

void QuestionModel::resize(const QSizeF &window)
{
    const double width = window.width();
    const double height = window.height();
    if (width == lastWidth && height == lastHeight)
        return;
    lastWidth = width;
    lastHeight = height;
    int state = 3;
    // With the default widths the limits are 316 and 414: a width of 315 gives state 1, 316 to 413
    // state 2, and 414 or more state 3. State 0 is never chosen here.
    if (width < questionBookWidths[2] + 48)
        state = 1;
    else if (width < questionBookWidths[3] + 48)
        state = 2;
    questionBookSizeState = state;
    questionBookWidth = questionBookWidths[state];
}
