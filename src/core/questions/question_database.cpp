#include "questions/question_database.h"

#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "base/format_util.h"
#include "base/workers/worker_task.h"

#include <QStringList>
#include <QThreadPool>

#include <algorithm>
#include <memory>

namespace {

const QString table = QStringLiteral("QUESTION");

QString updateOrFail(const DbRow &values, const QString &where)
{
    QString sql = DbBatch::updateSql(table, values, where);
    sql.replace(0, 7, QStringLiteral("UPDATE OR FAIL "));
    return sql;
}

} // namespace

QuestionDatabase::QuestionDatabase(std::optional<QString> actingUserId) : DatabaseProvider(std::move(actingUserId)) {}

QString QuestionDatabase::databaseFileName() const { return QStringLiteral("QUESTION.db"); }

void QuestionDatabase::createDatabase(SqliteDatabase &db, int)
{
    db.execScript(QStringLiteral("CREATE TABLE IF NOT EXISTS QUESTION ("
                                 "id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                 "questionId TEXT, "
                                 "type TEXT, "
                                 "description TEXT, "
                                 "answers TEXT, "
                                 "additionalValues TEXT, "
                                 "imageFileName TEXT, "
                                 "originalFileName TEXT, "
                                 "imageUpdateTime TEXT, "
                                 "contentFileName TEXT, "
                                 "originalContentFileName TEXT, "
                                 "contentUpdateTime TEXT, "
                                 "userId TEXT, "
                                 "createTime TEXT, "
                                 "updateTime TEXT)"));
}

namespace {

bool ownedByAnother(SqliteDatabase &db, const QString &questionId, const QString &userId)
{
    return db
        .queryValue(QStringLiteral("SELECT 1 FROM QUESTION WHERE questionId = ? AND userId IS NOT ? LIMIT 1"),
                    {questionId, userId})
        .has_value();
}

} // namespace

void QuestionDatabase::refuseForeignQuestionIds(SqliteDatabase &db, const std::vector<Question> &questions) const
{
    QStringList ids;
    for (const Question &q : questions)
        if (q.questionId)
            ids << *q.questionId;
    if (ids.isEmpty())
        return;
    // A few ids: looked up by value; many: one pass over the table (it has
    // no index on questionId).
    if (ids.size() > 500) {
        const QSet<QString> wanted(ids.begin(), ids.end());
        SqliteStatement statement = db.prepare(QStringLiteral("SELECT questionId FROM QUESTION WHERE userId IS NOT ?"));
        statement.bind(1, actingUserId());
        while (statement.step())
            if (const QString id = statement.value(0).toString(); wanted.contains(id))
                throw ForeignRowError(QStringLiteral("Refused: the question id \"%1\" belongs to another account").arg(id));
        return;
    }
    QVariantList args{actingUserId()};
    QStringList marks;
    for (const QString &id : std::as_const(ids)) {
        args << id;
        marks << QStringLiteral("?");
    }
    const std::optional<QVariant> foreign = db.queryValue(
        QStringLiteral("SELECT questionId FROM QUESTION WHERE userId IS NOT ? AND questionId IN (%1) LIMIT 1")
            .arg(marks.join(QLatin1Char(','))),
        args);
    if (foreign)
        throw ForeignRowError(
            QStringLiteral("Refused: the question id \"%1\" belongs to another account").arg(foreign->toString()));
}

QCoro::Task<Question> QuestionDatabase::insertQuestion(Question question, bool updateDate)
{
    std::vector<Question> one;
    one.push_back(std::move(question));
    std::vector<Question> stored = co_await insertQuestions(std::move(one), updateDate);
    co_return std::move(stored.front());
}

QCoro::Task<std::vector<Question>> QuestionDatabase::insertQuestions(std::vector<Question> questions, bool updateDate)
{
    SqliteDatabase &db = databaseNow();
    const QString now = FormatUtil::getTimeFormat();
    SqliteTransaction transaction(db);
    for (Question &q : questions)
        q.userId = ownerFor(q.userId, "question");
    refuseForeignQuestionIds(db, questions);
    for (Question &q : questions) {
        if (updateDate) {
            q.createTime = now;
            q.updateTime = now;
        }
        const DbRow row = q.toMapForInsertToDB();
        db.execute(DbBatch::insertSql(table, row, ConflictAlgorithm::Replace), row.values());
        q.id = db.lastInsertRowId();
    }
    transaction.commit();
    co_return questions;
}

QCoro::Task<int> QuestionDatabase::updateQuestion(Question question)
{
    SqliteDatabase &db = databaseNow();
    question.userId = ownerFor(question.userId, "question");
    question.updateTime = FormatUtil::getTimeFormat();
    if (!question.id)
        co_return 0;
    const DbRow row = question.toMapForDB();
    QVariantList args = row.values();
    args << *question.id << actingUserId();
    co_return db.execute(updateOrFail(row, QStringLiteral("id = ? AND userId = ?")), args);
}

QCoro::Task<int> QuestionDatabase::updateQuestionByQuestionIdFromImport(Question question)
{
    question.userId = ownerFor(question.userId, "question");
    if (!question.questionId)
        co_return 0;
    DbRow row = question.toMapForDB();
    row.remove(QStringLiteral("id"));
    QVariantList args = row.values();
    args << *question.questionId << actingUserId();
    const QString sql = updateOrFail(row, QStringLiteral("questionId = ? AND userId = ?"));
    // Committed on a worker: an import writes this row just after copying
    // the question's files, and the commit's sync of the log then waits
    // for the disk to take those bytes.
    auto changed = std::make_shared<int>(0);
    auto write = [sql, args, changed](SqliteDatabase &db) { *changed = db.execute(sql, args); };
    co_await writeOnWorker(std::move(write));
    co_return *changed;
}

QCoro::Task<int> QuestionDatabase::deleteQuestion(qint64 id)
{
    SqliteDatabase &db = databaseNow();
    co_return db.execute(QStringLiteral("DELETE FROM QUESTION WHERE id = ? AND userId = ?"), {id, actingUserId()});
}

namespace {

std::vector<Question> readQuestions(const QString &path, const QString &userId)
{
    // A connection of its own: the owner's connection stays on the UI
    // thread. In WAL mode this reader sees every change committed before
    // the read began, which covers every write made before the read was
    // asked for (writes commit before they return), and never blocks them.
    const std::unique_ptr<SqliteDatabase> db = SqliteDatabase::openForReading(path);
    SqliteStatement statement = db->prepare(QStringLiteral("SELECT * FROM QUESTION WHERE userId = ? ORDER BY id"));
    statement.bindAll({userId});
    std::vector<Question> out;
    while (statement.step())
        out.push_back(Question::fromDBJson(statement.row()));
    return out;
}

} // namespace

QCoro::Task<std::vector<Question>> QuestionDatabase::getQuestions(QString userId)
{
    // Opened here first, so that a new file gets its table before anyone
    // reads it; the worker itself never creates anything.
    const QString path = databaseNow().path();
    // Reads of the whole library, one at a time and in the order they were
    // asked for, off the event loop: decoding thousands of rows and their
    // answers held the window still for a quarter of a second.
    auto read = [path, userId] { return readQuestions(path, userId); };
    co_return co_await onWorker<std::vector<Question>>(std::move(read), WorkerPool::QuestionRead);
}

void QuestionDatabase::waitForReadsForTesting() { WorkerPools::pool(WorkerPool::QuestionRead).waitForDone(); }

QCoro::Task<std::optional<Question>> QuestionDatabase::getQuestionByQuestionId(QString userId, QString questionId)
{
    SqliteDatabase &db = databaseNow();
    const auto row = db.queryFirst(
        QStringLiteral("SELECT * FROM QUESTION WHERE userId = ? AND questionId = ? ORDER BY id LIMIT 1"),
        {userId, questionId});
    if (!row)
        co_return std::nullopt;
    co_return Question::fromDBJson(*row);
}

QCoro::Task<bool> QuestionDatabase::isForeignQuestionId(QString questionId)
{
    co_return ownedByAnother(databaseNow(), questionId, actingUserId());
}

namespace {

// Runs `each` over the ids in chunks of at most 500 bound values.
template <typename Each>
void inChunks(const QStringList &ids, Each each)
{
    constexpr qsizetype chunk = 500;
    for (qsizetype start = 0; start < ids.size(); start += chunk) {
        const QStringList part = ids.mid(start, chunk);
        QStringList marks;
        marks.reserve(part.size());
        for (qsizetype i = 0; i < part.size(); ++i)
            marks << QStringLiteral("?");
        QVariantList args;
        for (const QString &id : part)
            args << id;
        each(marks.join(QLatin1Char(',')), args);
    }
}

} // namespace

QuestionDatabase::IdOwners QuestionDatabase::ownersOf(const QStringList &questionIds)
{
    return ownersOf(databaseNow(), actingUserId(), questionIds);
}

QuestionDatabase::IdOwners QuestionDatabase::ownersOf(SqliteDatabase &db, const QString &userId,
                                                      const QStringList &questionIds)
{
    // The table has no index on questionId: one pass over it serves any
    // number of ids, where a query per few hundred ids would scan it again
    // each time.
    const QSet<QString> wanted(questionIds.begin(), questionIds.end());
    IdOwners owners;
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT questionId, userId FROM QUESTION"));
    while (statement.step()) {
        const QString id = statement.value(0).toString();
        if (!wanted.contains(id))
            continue;
        if (statement.value(1).toString() == userId)
            owners.own.insert(id);
        else
            owners.foreign.insert(id);
    }
    return owners;
}

std::map<QString, Question> QuestionDatabase::ownQuestions(const QStringList &questionIds)
{
    return ownQuestions(databaseNow(), actingUserId(), questionIds);
}

std::map<QString, Question> QuestionDatabase::ownQuestions(SqliteDatabase &db, const QString &userId,
                                                           const QStringList &questionIds)
{
    std::map<QString, Question> found;
    inChunks(questionIds, [&](const QString &marks, const QVariantList &args) {
        QVariantList all{userId};
        all += args;
        const QList<DbRow> rows = db.query(
            QStringLiteral("SELECT * FROM QUESTION WHERE userId = ? AND questionId IN (%1) ORDER BY id").arg(marks), all);
        for (const DbRow &row : rows) {
            Question q = Question::fromDBJson(row);
            const QString id = q.questionId.value_or(QString());
            found.emplace(id, std::move(q));
        }
    });
    return found;
}

void QuestionDatabase::writeImported(SqliteDatabase &db, std::vector<Question> &questions,
                                     const std::vector<DbRow> &rows) const
{
    if (rows.size() != questions.size())
        throw AppError(QStringLiteral("Refused: the imported questions and their rows do not match"));
    for (Question &q : questions)
        q.userId = ownerFor(q.userId, "question");
    refuseForeignQuestionIds(db, questions);
    for (size_t i = 0; i < questions.size(); ++i) {
        db.execute(DbBatch::insertSql(table, rows[i], ConflictAlgorithm::Replace), rows[i].values());
        questions[i].id = db.lastInsertRowId();
    }
}

QCoro::Task<> QuestionDatabase::insertImported(std::vector<Question> &questions, const std::vector<DbRow> &rows,
                                               Alongside *alongside)
{
    // Both write locks are taken here, before the loop runs again. The
    // other file's rows commit just before the questions': a failure up to
    // then stores neither, and should the questions' commit itself fail,
    // `committed` tells the caller to remove the other rows again.
    const std::unique_ptr<DatabaseWriter> writer = beginWriter();
    const std::unique_ptr<DatabaseWriter> other = alongside ? alongside->store.beginWriter() : nullptr;
    DatabaseWriter *const w = writer.get();
    DatabaseWriter *const o = other.get();
    auto run = [this, &questions, &rows, alongside, w, o] {
        try {
            writeImported(w->db(), questions, rows);
            if (o) {
                alongside->write(o->db());
                o->commit();
                alongside->committed = true;
            }
            w->commit();
        } catch (...) {
            if (o)
                o->rollback();
            w->rollback();
            throw;
        }
        return true;
    };
    if (!w->forWorker() || (o && !o->forWorker())) {
        run();
        co_return;
    }
    co_await onWorker<bool>(std::move(run));
}

QCoro::Task<> QuestionDatabase::deleteRows(std::vector<qint64> ids)
{
    const QString userId = actingUserId();
    auto remove = [ids = std::move(ids), userId](SqliteDatabase &db) {
        SqliteStatement statement = db.prepare(QStringLiteral("DELETE FROM QUESTION WHERE id = ? AND userId = ?"));
        for (const qint64 id : ids) {
            statement.reset();
            statement.bindAll({id, userId});
            statement.run();
        }
    };
    co_await writeOnWorker(std::move(remove));
}
