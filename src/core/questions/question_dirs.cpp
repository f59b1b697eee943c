/*
 * Holds the handles of the nine question folders and builds the paths below them. init opens the
 * folders one after another and stores them in the live QuestionDirs; from then on each folder
 * accessor passes its member pointer to read, which returns the handle or throws. The path
 * builders start from an accessor, or from a folder the caller gives, and append user and UUID
 * parts that are checked first. Those that start from an accessor throw AppError until init has
 * finished.
 */
#include "questions/question_dirs.h"

#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "base/path_safety.h"
#include "base/stack_trace.h"

#include <optional>

// Each handle is optional because the object exists before init has anything to put in it.
struct QuestionDirs::Handles {
    std::optional<AppData> root, questions, published, publishedDb, publishedResult, questionDb, questionTemp,
        questionImport, questionExport;
};

// Handles is allocated here, so code that reaches m_handles through a live object needs no null
// test.
QuestionDirs::QuestionDirs() : m_handles(std::make_unique<Handles>()) {}
// Defined here because destroying the unique_ptr needs the complete Handles, which the header only
// declares.
QuestionDirs::~QuestionDirs() = default;

const AppData &QuestionDirs::read(std::optional<AppData> Handles::*member)
{
    const QuestionDirs *dirs = live();
    if (!dirs)
        throw AppError(QStringLiteral("QuestionDirs is not initialised: no program holds the question folders"));
    // The member pointer picks the field, so one body serves all nine accessors. The reference
    // returned points into the live object and must not outlive it.
    const std::optional<AppData> &handle = (*dirs->m_handles).*member;
    if (!handle)
        throw AppError(QStringLiteral("QuestionDirs is not initialised: call QuestionDirs.init first"));
    return *handle;
}

QCoro::Task<> QuestionDirs::init()
{
    // Collected in a local first: when one of the awaits throws, the live object keeps the handles
    // it had and never gets half a set.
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
    // Looked up after the last await, since the live object may have changed while the coroutine
    // was suspended.
    QuestionDirs *dirs = live();
    if (!dirs)
        qFatal("QuestionDirs::init: no QuestionDirs lives (the program's CoreServices, or a test's, holds it)");
    *dirs->m_handles = std::move(h);
}

const AppData &QuestionDirs::rootDir() { return read(&Handles::root); }
const AppData &QuestionDirs::questionsDir() { return read(&Handles::questions); }
const AppData &QuestionDirs::publishedDir() { return read(&Handles::published); }
const AppData &QuestionDirs::publishedDbDir() { return read(&Handles::publishedDb); }
const AppData &QuestionDirs::publishedResultDir() { return read(&Handles::publishedResult); }
const AppData &QuestionDirs::questionDbDir() { return read(&Handles::questionDb); }
const AppData &QuestionDirs::questionTempDir() { return read(&Handles::questionTemp); }
const AppData &QuestionDirs::questionImportDir() { return read(&Handles::questionImport); }
const AppData &QuestionDirs::questionExportDir() { return read(&Handles::questionExport); }

QCoro::Task<> QuestionDirs::emptyQuestionTempDir()
{
    try {
        if (isInitialised())
            co_await questionTempDir().clear();
    } catch (...) {
        // Leftovers do no harm (see the header).
    }
}

bool QuestionDirs::isInitialised()
{
    const QuestionDirs *dirs = live();
    // One handle answers for all nine, because init moves the whole set in at once.
    return dirs && dirs->m_handles->questionExport.has_value();
}

QString QuestionDirs::publishedRoot() { return isInitialised() ? publishedDir().path() : QString(); }

namespace {

QString userPart(const QString &userId)
{
    if (!PathSafety::isSafeName(userId))
        throw UnsafePathError(QStringLiteral("Refused: the user id \"%1\" is not a single safe folder name").arg(userId));
    return userId;
}

QString uuidPart(const QString &id, const char *what)
{
    // Both values go in through one arg call, so a "%1" inside a refused id is printed as it
    // stands.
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
    // The suffix is added after the UUID check and keeps a book's folder apart from that of a
    // question with the same UUID.
    return userQuestionsPath(userId) + QLatin1Char('/') + uuidPart(bookId, "question book id") + QStringLiteral("_qbook");
}

QString QuestionDirs::bookQuestionDirPath(const QString &bookDir, const QString &questionId)
{
    // An empty folder would give "/<questionId>", a path at the root of the file system.
    if (bookDir.isEmpty())
        throw UnsafePathError(QStringLiteral("Refused: no book folder for question \"%1\"").arg(questionId));
    // cleanPath drops a trailing slash, so "a/b/" and "a/b" give the same result.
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
    // Reads no handle, so it also works before init has run.
    return QuestionFiles::pathInside(folder, name, what);
}
