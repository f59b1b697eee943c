/*
 * Takes a book of questions from the start of a run to its result. Construction only sets up the
 * book, the score lookup and empty shared collections; initQuestions must then make the answer
 * states, and restore comes after it, since it fills states that already exist. advance moves the
 * index and sets the end time, and getQuestionBookResult turns the states into a record shared by
 * all copies. ExecResults keeps a list for the order and a hash of positions for lookup by id,
 * which must stay in step.
 */
#include "runner/exec_question_model.h"

#include "questions/question_type.h"
#include "base/log.h"
#include "base/path_safety.h"
#include "runner/answer_states/question_exec_result.h"
#include "runner/random_pick.h"
#include "runner/answer_states/saved_value_error.h"

#include <QImageReader>

// ---------------------------------------------------------------- results

QuestionResultPtr ExecResults::find(const QString &questionId) const
{
    const auto it = _positions.constFind(questionId);
    return it == _positions.constEnd() ? nullptr : _entries[*it].second;
}

// A known id keeps its place in the order and only its state is replaced. Questions without an id
// share one key, so the last one's state stands for all of them.
void ExecResults::put(const QString &questionId, QuestionResultPtr state)
{
    const auto it = _positions.constFind(questionId);
    if (it != _positions.constEnd()) {
        _entries[*it].second = std::move(state);
        return;
    }
    _positions.insert(questionId, _entries.size());
    _entries.emplace_back(questionId, std::move(state));
}

void ExecResults::clear()
{
    // Both go together: a position left in the hash would point past the end of the emptied list.
    _entries.clear();
    _positions.clear();
}

// ---------------------------------------------------------------- model

namespace exec_model {
std::shared_ptr<QHash<QString, qint64>> scoreHash(const QuestionScores &scores)
{
    auto hash = std::make_shared<QHash<QString, qint64>>();
    hash->reserve(scores.size());
    for (const auto &[id, points] : scores)
        hash->insert(id, points);
    return hash;
}
} // namespace exec_model

ExecQuestionModel::ExecQuestionModel(PublishedQuestionBookPtr book, RandomPick random) : _random(std::move(random))
{
    publishedQuestionBook = std::move(book);
    bookId = publishedQuestionBook->id.value_or(QString());
    isPublished = true;
    isExam = publishedQuestionBook->isExam();
    questions = std::make_shared<const std::vector<Question>>(
        publishedQuestionBook->questionRecords().value_or(std::vector<Question>{}));
    startTime = QDateTime::currentDateTime();
    results = std::make_shared<ExecResults>();
    pinQuestionImageSizeMap = std::make_shared<QHash<QString, QSizeF>>();
    _scores = exec_model::scoreHash(publishedQuestionBook->scores);
    _questionBookResult = std::make_shared<std::optional<QuestionBookResult>>();
}

// Only questionBook is set here, so isPublished stays false and revisionId gives -1, which a pause
// record must match to be restored.
ExecQuestionModel ExecQuestionModel::preview(QuestionBookPtr book, RandomPick random)
{
    ExecQuestionModel model;
    model._random = std::move(random);
    model.questionBook = std::move(book);
    model.bookId = model.questionBook->id.value_or(QString());
    model.isExam = model.questionBook->type == QStringLiteral("Exam");
    model.questions = std::make_shared<const std::vector<Question>>(
        model.questionBook->questions.value_or(std::vector<Question>{}));
    model.startTime = QDateTime::currentDateTime();
    model.results = std::make_shared<ExecResults>();
    model.pinQuestionImageSizeMap = std::make_shared<QHash<QString, QSizeF>>();
    model._scores = exec_model::scoreHash(model.questionBook->scores);
    model._questionBookResult = std::make_shared<std::optional<QuestionBookResult>>();
    return model;
}

// The shared collections are made even here, because lookups such as getScore use them without a
// null check. Index -1 makes currentQuestion return null.
ExecQuestionModel ExecQuestionModel::mock()
{
    ExecQuestionModel model;
    model.questions = std::make_shared<const std::vector<Question>>();
    model.results = std::make_shared<ExecResults>();
    model.pinQuestionImageSizeMap = std::make_shared<QHash<QString, QSizeF>>();
    model._scores = std::make_shared<QHash<QString, qint64>>();
    model._questionBookResult = std::make_shared<std::optional<QuestionBookResult>>();
    model.currentIndex = -1;
    return model;
}

QString ExecQuestionModel::baseDirPath() const
{
    if (publishedQuestionBook)
        return publishedQuestionBook->baseDirPath();
    if (questionBook)
        return questionBook->baseDirPath();
    return QString();
}

// There is no co_await inside, so the work is done in one go before the task finishes, and the
// result is always true.
QCoro::Task<bool> ExecQuestionModel::initQuestions()
{
    initQuestionsNow();
    co_return true;
}

void ExecQuestionModel::initQuestionsNow()
{
    // The collections are emptied in place, not replaced, so that copies of the model sharing them
    // see the new states.
    results->clear();
    pinQuestionImageSizeMap->clear();
    const QString folder = baseDirPath();
    for (const Question &question : *questions) {
        // A question for which no state is made gets no entry of its own, and the result record
        // passes over a question whose lookup gives null.
        QuestionResultPtr state = QuestionResult::create(question, _random);
        if (!state)
            continue;
        results->put(question.questionId.value_or(QString()), state);
        if (state->kind() != QuestionType::Point || folder.isEmpty())
            continue;
        // Only names that stay inside the question's folder: a single safe
        // component each (reading a header needs no more than that).
        const QString id = question.questionId.value_or(QString());
        const QString name = question.imageFileName.value_or(QString());
        if (!PathSafety::isSafeName(id) || !PathSafety::isSafeName(name))
            continue;
        const std::optional<QString> picture = folder + QLatin1Char('/') + id + QLatin1Char('/') + name;
        // The header holds the size (as stored, like every picture size of
        // the program); the picture itself is never decoded. A missing file
        // has none.
        QImageReader reader(*picture);
        const QSize size = reader.size();
        if (!size.isValid())
            continue;
        pinQuestionImageSizeMap->insert(*question.questionId, QSizeF(size));
    }
}

const Question *ExecQuestionModel::currentQuestion() const
{
    // A run over an empty book starts at index 0, so the upper bound matters as much as the -1 of
    // a finished run.
    if (currentIndex < 0 || currentIndex >= questionCount())
        return nullptr;
    return &(*questions)[size_t(currentIndex)];
}

QuestionResultPtr ExecQuestionModel::currentResult() const
{
    const Question *question = currentQuestion();
    return question ? resultFor(*question) : nullptr;
}

QuestionResultPtr ExecQuestionModel::resultFor(const Question &question) const
{
    return results->find(question.questionId.value_or(QString()));
}

qint64 ExecQuestionModel::getScore(const QString &questionId) const { return _scores->value(questionId, 0); }

qint64 ExecQuestionModel::currentQuestionScore() const
{
    const Question *question = currentQuestion();
    return question ? getScore(question->questionId.value_or(QString())) : 0;
}

QString ExecQuestionModel::bookTitle() const
{
    if (publishedQuestionBook)
        return publishedQuestionBook->title();
    if (questionBook) {
        // An own book without a title gets an empty one stored in it, which everyone who holds the
        // same book sees.
        if (!questionBook->title)
            questionBook->title = QString();
        return *questionBook->title;
    }
    return QString();
}

bool ExecQuestionModel::showResult() const
{
    if (publishedQuestionBook)
        return publishedQuestionBook->showResult();
    return questionBook && questionBook->showResult();
}

bool ExecQuestionModel::limitToOneResponse() const
{
    if (publishedQuestionBook)
        return publishedQuestionBook->limitToOneResponse();
    return questionBook && questionBook->limitToOneResponse();
}

qint64 ExecQuestionModel::totalScore() const
{
    if (!isExam)
        return 0;
    qint64 total = 0;
    // Reads the live states, so the total follows each change to an answer. A skipped question
    // earns nothing even when its state is right.
    for (const auto &[questionId, state] : results->entries())
        if (state && !state->skip && state->correct())
            total += getScore(questionId);
    return total;
}

qint64 ExecQuestionModel::exectime()
{
    // Asking for the time sets the end if there is none yet, so later calls measure the same span
    // unless the end is set anew. The division drops the rest: 119999 ms is 1 minute.
    if (!endTime)
        endTime = QDateTime::currentDateTime();
    return startTime.msecsTo(*endTime) / 60000;
}

qint64 ExecQuestionModel::revisionId() const { return publishedQuestionBook ? publishedQuestionBook->revisionId : -1; }

void ExecQuestionModel::advance(const QDateTime &now)
{
    // With three questions, index 1 goes on to 2, and index 2 ends the run. The check against 0
    // keeps a finished run, at -1, from starting again at the first question.
    if (currentIndex + 1 < questionCount() && currentIndex >= 0) {
        ++currentIndex;
        return;
    }
    currentIndex = -1;
    endTime = now;
}

bool ExecQuestionModel::restore(const ResultData &data, const QDateTime &now)
{
    const bool fits = data.id == bookId && data.version == revisionId() && data.index >= 0
        && data.index < questionCount() && data.durationMs >= 0 && data.durationMs <= ResultData::maxDurationMs;
    if (!fits)
        return false;
    // Pointers into data, which outlives this call, save copying the values. For an id kept twice
    // the later value wins.
    QHash<QString, const Json *> kept;
    for (const auto &[questionId, value] : data.results)
        kept.insert(questionId, &value);
    const QSet<QString> skipped(data.skipped.cbegin(), data.skipped.cend());
    for (const auto &[questionId, state] : results->entries()) {
        if (const Json *value = kept.value(questionId, nullptr)) {
            // A value that does not fit its question (edited, or kept by
            // another version) loses that one answer: the state stays as it
            // was made, since every kind takes a kept value whole or not at
            // all, and the other answers still come back.
            try {
                state->setValueFromSaved(*value);
            } catch (const SavedValueError &error) {
                Log::warning(QStringLiteral("a paused answer of %1 does not fit its question: %2")
                                 .arg(questionId, QString::fromUtf8(error.what())));
            }
        }
        // Also reached after a refused value, so the skip comes back even when the answer itself
        // is lost.
        state->skip = skipped.contains(questionId);
    }
    // The start is moved back by the time already spent, so the pause itself does not count:
    // resumed at 10:00:00 with 90000 ms, the run starts at 9:58:30.
    startTime = now.addMSecs(-data.durationMs);
    currentIndex = data.index;
    return true;
}

ResultData ExecQuestionModel::pauseRecord(const QDateTime &now) const
{
    return ResultData::fromQuestionBook(bookId, currentIndex, results->entries(), startTime, revisionId(), now);
}

const QuestionScores &ExecQuestionModel::scoreTable() const
{
    // Static because a reference to it is returned and must outlive the call.
    static const QuestionScores none;
    if (publishedQuestionBook)
        return publishedQuestionBook->scores;
    if (questionBook)
        return questionBook->scores;
    return none;
}

const QuestionBookResult &ExecQuestionModel::getQuestionBookResult(const QString &userId,
                                                                   const UserEnvironment &environment)
{
    // Once the record exists, other arguments and later changes to the answers have no effect on
    // it.
    if (*_questionBookResult)
        return **_questionBookResult;
    if (!endTime)
        endTime = QDateTime::currentDateTime();
    QuestionBookResult record(bookId, QuestionBookResult::timeText(*endTime), revisionId(),
                              QuestionBookResult::timeText(startTime), userId, environment);
    for (const Question &question : *questions) {
        const QuestionResultPtr state = resultFor(question);
        if (!state)
            continue;
        UserAnswer answer = state->toUserAnswer();
        const QString questionId = question.questionId.value_or(QString());
        // A zero score is filled in from the table whether the answer is right or wrong, while
        // only a correct one adds to the total. A wrong answer that arrives with 0 on a question
        // worth 5 shows 5 and adds nothing.
        if (answer.score == 0 && _scores->contains(questionId))
            answer.score = _scores->value(questionId);
        if (answer.correct)
            record.score += getScore(questionId);
        record.answers.push_back(std::move(answer));
    }
    // Sums the whole table, so points for an id without an answer state count too.
    for (const auto &[questionId, points] : scoreTable())
        record.perfectScore += points;
    *_questionBookResult = std::move(record);
    return **_questionBookResult;
}
