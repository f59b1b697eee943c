#include "questions/question_dirs.h"

#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "base/path_safety.h"
#include "base/stack_trace.h"

#include <optional>

namespace {
struct Handles {
    std::optional<AppData> root, questions, published, publishedDb, publishedResult, questionDb, questionTemp,
        questionImport, questionExport;
};

Handles &handles()
{
    static Handles h;
    return h;
}

const AppData &read(const std::optional<AppData> &handle)
{
    if (!handle)
        throw AppError(QStringLiteral("QuestionDirs is not initialised: call QuestionDirs.init first"));
    return *handle;
}
} // namespace

QCoro::Task<> QuestionDirs::init()
{
    Handles h;
    h.root = co_await AppData::_findOrCreate2(QStringLiteral("Folvane"));
    h.questions = co_await h.root->child(QStringLiteral("questions"));
    h.published = co_await h.root->child(QStringLiteral("published"));
    h.publishedDb = co_await h.published->child(QStringLiteral("db"));
    h.publishedResult = co_await h.published->child(QStringLiteral("result"));
    h.questionDb = co_await h.questions->child(QStringLiteral("db"));
    h.questionTemp = co_await h.questions->child(QStringLiteral("temp"));
    h.questionImport = co_await h.questions->child(QStringLiteral("import"));
    h.questionExport = co_await h.questions->child(QStringLiteral("export"));
    handles() = std::move(h);
    // Records name the published folder through RecordContext, which lies
    // below this tree: hand it down. Until this tree is initialised again
    // after a reset the root is the empty text.
    RecordContext::setPublishedRootFallback([] { return isInitialised() ? publishedDir().path() : QString(); });
}

const AppData &QuestionDirs::rootDir() { return read(handles().root); }
const AppData &QuestionDirs::questionsDir() { return read(handles().questions); }
const AppData &QuestionDirs::publishedDir() { return read(handles().published); }
const AppData &QuestionDirs::publishedDbDir() { return read(handles().publishedDb); }
const AppData &QuestionDirs::publishedResultDir() { return read(handles().publishedResult); }
const AppData &QuestionDirs::questionDbDir() { return read(handles().questionDb); }
const AppData &QuestionDirs::questionTempDir() { return read(handles().questionTemp); }
const AppData &QuestionDirs::questionImportDir() { return read(handles().questionImport); }
const AppData &QuestionDirs::questionExportDir() { return read(handles().questionExport); }

void QuestionDirs::resetForTesting() { handles() = Handles{}; }

bool QuestionDirs::isInitialised() { return handles().questionExport.has_value(); }

namespace {

QString userPart(const QString &userId)
{
    if (!PathSafety::isSafeName(userId))
        throw UnsafePathError(QStringLiteral("Refused: the user id \"%1\" is not a single safe folder name").arg(userId));
    return userId;
}

QString uuidPart(const QString &id, const char *what)
{
    if (!PathSafety::isUuid(id))
        throw UnsafePathError(QStringLiteral("Refused: the %1 \"%2\" is not a UUID").arg(QLatin1String(what), id));
    return id;
}

} // namespace

QString QuestionDirs::userQuestionsPath(const QString &userId)
{
    return questionsDir().path() + QLatin1Char('/') + userPart(userId);
}

QString QuestionDirs::questionDirPath(const QString &userId, const QString &questionId)
{
    return userQuestionsPath(userId) + QLatin1Char('/') + uuidPart(questionId, "question id");
}

QString QuestionDirs::questionBookDirPath(const QString &userId, const QString &bookId)
{
    return userQuestionsPath(userId) + QLatin1Char('/') + uuidPart(bookId, "question book id") + QStringLiteral("_qbook");
}

QString QuestionDirs::bookQuestionDirPath(const QString &bookDir, const QString &questionId)
{
    if (bookDir.isEmpty())
        throw UnsafePathError(QStringLiteral("Refused: no book folder for question \"%1\"").arg(questionId));
    return QDir::cleanPath(bookDir) + QLatin1Char('/') + uuidPart(questionId, "question id");
}

QString QuestionDirs::publishedUserPath(const QString &userId)
{
    return publishedDir().path() + QLatin1Char('/') + userPart(userId);
}

QString QuestionDirs::publishedBookDirPath(const QString &userId, const QString &publishedId)
{
    return publishedUserPath(userId) + QLatin1Char('/') + uuidPart(publishedId, "published question book id");
}

QString QuestionDirs::publishedResultUserPath(const QString &userId)
{
    return publishedResultDir().path() + QLatin1Char('/') + userPart(userId);
}

QString QuestionDirs::questionDbPath() { return questionDbDir().path() + QStringLiteral("/QUESTION.db"); }
QString QuestionDirs::questionBookDbPath() { return questionDbDir().path() + QStringLiteral("/QUESTION_BOOK.db"); }
QString QuestionDirs::publishedQuestionBookDbPath()
{
    return publishedDbDir().path() + QStringLiteral("/PUBLISHED_QUESTION_BOOK.db");
}

QString QuestionDirs::fileInside(const QString &folder, const QString &name, const char *what)
{
    return QuestionFiles::pathInside(folder, name, what);
}
