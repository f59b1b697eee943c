#pragma once

#include "studio/exam_result_list.h"
#include "questions/published_question_book.h"
#include "questions/question_book.h"
#include "studio/question_book_list.h"
#include "studio/question_list.h"
#include "studio/question_model.h"
#include "studio/question_state_access.h"
#include "questions/question_type.h"
#include "studio/questionnaire_result_list.h"
#include "runner/exec_question_model.h"
#include "app/session/state_holder.h"

#include <QObject>
#include <QString>

// The root scope of the named state holders, placed above the whole window
// at start-up. Its holders are never discarded while the scope lives.
class StateScope : public QObject, public QuestionStateAccess {
    Q_OBJECT
public:
    explicit StateScope(QObject *parent = nullptr)
        : QObject(parent)
        , resumeWithSavedDataProvider([] { return true; }, QString(), this)
        , currentPublishedQuestionBookProvider([] { return PublishedQuestionBookPtr(); },
                                               QStringLiteral("PublishedQuestionBook"), this)
        , questionListProvider([this] { return new QuestionList({}, this); }, QString(), this)
        , questionBookListProvider([this] { return new QuestionBookList({}, this); }, QString(), this)
        , examReslutListProvider([this] { return new ExamResultList({}, this); }, QString(), this)
        , questionnaireResultListProvider([this] { return new QuestionnaireResultList({}, this); }, QString(),
                                          this)
        , questionModelStateProvider([this] { return new QuestionModel(this); }, QString(), this)
        , questionsViewStateProvider([] { return QuestionsViewState::view; }, QString(), this)
        , currentQuestionBookProvider([] { return QuestionBookPtr(); }, QStringLiteral("QuestionBook"), this)
        , currentExecQuestionModel([] { return ExecQuestionModelPtr(); }, QStringLiteral("exec_question_model"), this)
        , _questionListFilter([] { return QString(); }, QString(), this)
        , _questionBooksListFilter([] { return QString(); }, QString(), this)
    {
    }

    // Resume a published question book from its saved answers.
    StateHolder<bool> resumeWithSavedDataProvider;
    // The published question book being started.
    StateHolder<PublishedQuestionBookPtr> currentPublishedQuestionBookProvider;

    // ---- the question studio, kept for the whole run ----
    // The lists: each is made with an empty list on first use and starts
    // its first reload then; the scope owns them.
    StateHolder<QuestionList *> questionListProvider;
    StateHolder<QuestionBookList *> questionBookListProvider;
    StateHolder<ExamResultList *> examReslutListProvider;
    StateHolder<QuestionnaireResultList *> questionnaireResultListProvider;
    // The studio model, made on first use.
    StateHolder<QuestionModel *> questionModelStateProvider;
    // Which of the studio's views is shown; view at start.
    StateHolder<QuestionsViewState> questionsViewStateProvider;
    // The question book being worked on in the studio; none at start.
    StateHolder<QuestionBookPtr> currentQuestionBookProvider;
    // The run of a question book in progress, replaced by a copy after every
    // step; none before the first run.
    StateHolder<ExecQuestionModelPtr> currentExecQuestionModel;
    // The studio's search texts (questions, books).
    StateHolder<QString> _questionListFilter;
    StateHolder<QString> _questionBooksListFilter;

    // ---- QuestionStateAccess ----
    QuestionList &questionList() override { return *questionListProvider.value(); }
    QuestionBookList &questionBookList() override { return *questionBookListProvider.value(); }
    ExamResultList &examResultList() override { return *examReslutListProvider.value(); }
    QuestionnaireResultList &questionnaireResultList() override { return *questionnaireResultListProvider.value(); }
    QuestionModel &questionModel() { return *questionModelStateProvider.value(); }
};
