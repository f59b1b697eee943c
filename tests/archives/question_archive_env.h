#pragma once

// Two accounts on one machine with real question databases and a question
// folder tree in a fresh home: questions of every type with their files,
// question books with covers, and the means to see everything the question
// store holds (rows and files of both accounts) and what an import left in
// the import folder.

#include "support/old_archive_env.h"
#include "support/question_fixtures.h"

#include "account/user_bean.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "archives/questions_import_util.h"
#include "base/file_util.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <map>
#include <memory>
#include <optional>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

class QuestionArchiveEnv : public OldArchiveEnv {
public:
    const QString alice = userId;
    const QString bob = QStringLiteral("user-2");


    static QByteArray bytesOf(const QString &name) { return QByteArray("content of ") + name.toUtf8(); }

    // Every file the question names, written into `folder`.
    static void writeFiles(const Question &q, const QString &folder)
    {
        QStringList names;
        if (QuestionFiles::names(q.imageFileName))
            names << *q.imageFileName;
        if (QuestionFiles::names(q.contentFileName))
            names << *q.contentFileName;
        if (q.answers)
            for (const Answer &a : *q.answers)
                if (QuestionFiles::names(a.imageFileName))
                    names << *a.imageFileName;
        for (const QString &name : names)
            fixtures::writeFile(folder + QLatin1Char('/') + name, bytesOf(name));
    }

    // A question of the type in the signed-in user's library, its files on
    // disk, stored with its own times.
    Question addQuestion(QuestionType type, const QString &updateTime = QStringLiteral("2026-01-03T03:04:05.678000Z"))
    {
        Question q = question_fixtures::asRead(question_fixtures::sample(type, current()));
        q.updateTime = updateTime;
        writeFiles(q, QuestionDirs::questionDirPath(current(), *q.questionId));
        return runTask(QuestionDatabase(current()).insertQuestion(q, false));
    }
    std::vector<Question> addEveryType()
    {
        std::vector<Question> all;
        for (QuestionType type : question_fixtures::nineTypes())
            all.push_back(addQuestion(type));
        return all;
    }

    // A question book of the signed-in user holding copies of the questions
    // (their files in the book's folder), points 5, 10, ...; with a cover
    // picture unless `cover` is empty.
    QuestionBook addBook(const QString &title, const std::vector<Question> &questions,
                         const QString &cover = QStringLiteral("cover.png"),
                         const QString &updateTime = QStringLiteral("2026-02-01T00:00:00.000000Z"))
    {
        QuestionBook book(title, QStringLiteral("Exam"), 30, std::nullopt, questions);
        book.userId = current();
        book.owner = current();
        book.createTime = QStringLiteral("2026-01-01T00:00:00.000000Z");
        book.updateTime = updateTime;
        const QString folder = QuestionDirs::questionBookDirPath(current(), *book.id);
        qint64 points = 5;
        for (const Question &q : questions) {
            book.scores.insert(*q.questionId, points);
            points += 5;
            writeFiles(q, QuestionDirs::bookQuestionDirPath(folder, *q.questionId));
        }
        if (!cover.isEmpty()) {
            book.additionalValues["coverFileName"] = cover.toStdString();
            fixtures::writeFile(folder + QLatin1Char('/') + cover, fixtures::png(12, 8, Qt::blue));
            book.coverUpdateTime = book.updateTime;
        }
        return runTask(QuestionBookDatabase(current()).insertQuestionBook(book, false));
    }

    std::vector<Question> questions(const QString &user) const { return runTask(QuestionDatabase(user).getQuestions(user)); }
    std::vector<QuestionBook> books(const QString &user) const
    {
        return runTask(QuestionBookDatabase(user).getQuestionBooks(user));
    }
    QuestionsById library(const QString &user) const
    {
        QuestionsById map;
        for (const Question &q : questions(user))
            map.emplace(*q.questionId, q);
        return map;
    }
    QuestionBooksById bookMap(const QString &user) const
    {
        QuestionBooksById map;
        for (const QuestionBook &b : books(user))
            map.emplace(*b.id, b);
        return map;
    }
    QString libraryFolder(const QString &user, const Question &q) const
    {
        return QuestionDirs::questionDirPath(user, *q.questionId);
    }

    // ---- the archives ----
    QString exportQuestions(const std::vector<Question> &exam, const std::vector<Question> &questionnaire) const
    {
        return runTask(QuestionsImportUtil::writeQBZ(out, exam, questionnaire));
    }
    ImportQuestionsFromQBZResult importQuestions(const QString &path) const
    {
        const QFileInfo info(path);
        return runTask(QuestionsImportUtil::importQuestionsFromQBZ(info.absolutePath() + QLatin1Char('/'), info.fileName(),
                                                                   library(current())));
    }
    ImportQuestionBookFromFQZResult importBooks(const QString &path) const
    {
        const QFileInfo info(path);
        return runTask(QuestionsImportUtil::importQuestionBooksFromFQZ(info.absolutePath() + QLatin1Char('/'),
                                                                       info.fileName(), bookMap(current()),
                                                                       library(current())));
    }
    ImportQuestionFromFQZResult listBooks(const QString &path) const
    {
        const QFileInfo info(path);
        return runTask(QuestionsImportUtil::importQuestionsFromFQZ(info.absolutePath() + QLatin1Char('/'), info.fileName(),
                                                                   bookMap(current()), library(current())));
    }

    // Everything the question store holds: every row of both tables and
    // every file below the questions folder (but the databases and the
    // import folder), with its content's digest.
    std::map<QString, QString> snapshot() const
    {
        std::map<QString, QString> state;
        for (const QString &user : {alice, bob}) {
            int n = 0;
            for (const Question &q : questions(user))
                state[user + QStringLiteral("/q") + QString::number(n++)] =
                    QString::fromStdString(q.toDBJsonObject().dump());
            n = 0;
            for (const QuestionBook &b : books(user)) {
                QStringList values;
                for (const auto &[key, value] : b.toDBJson())
                    values << key + QLatin1Char('=') + value.toString();
                state[user + QStringLiteral("/b") + QString::number(n++)] = values.join(QLatin1Char('|'));
            }
        }
        const QString root = QuestionDirs::questionsDir().path();
        QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(root).relativeFilePath(path);
            if (relative.startsWith(QLatin1String("db/")) || relative.startsWith(QLatin1String("import/")))
                continue;
            state[relative] = QFileInfo(path).isDir()
                ? QStringLiteral("<dir>")
                : QString::fromLatin1(QCryptographicHash::hash(fixtures::readFile(path), QCryptographicHash::Md5).toHex());
        }
        return state;
    }
    // What the import folder holds.
    static QStringList importLeft()
    {
        return QDir(QuestionDirs::questionImportDir().path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
};
