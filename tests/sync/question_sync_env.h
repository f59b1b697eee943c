/*
 * Sets up a test in which one published question book, always with the same book and question id,
 * exists locally, on the server or on both. makeBook builds the book in memory. storeLocal and
 * serverPutBook then write it and its three files to one side, and the tag passed to them must be
 * the one given to makeBook, or the files will not match the names in the book. After
 * runQuestionSync, localBook, read and uploads show the outcome.
 */
#pragma once

// SyncEnv with the question folder tree, its databases and the
// question-book side of the run installed: published question books are
// built on either side, a run is made, and both sides are compared.

#include "sync_env.h"

#include "questions/published_question_book.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/published_question_book_database.h"
#include "sync/question_book_sync.h"

#include <QDir>
#include <QFile>

class QuestionSyncEnv : public SyncEnv {
public:
    QuestionSyncEnv()
    {
        // The provider outlives a single test, so databases opened under an earlier test's home
        // are closed before this one's are used.
        DatabaseProvider::closeAllForTesting();
        runTask(QuestionDirs::init());
        QuestionBookSync::install(sync());
    }
    ~QuestionSyncEnv()
    {
        // Work still under way may use the databases, so it has to end before they are closed. The
        // base destructor, which runs later, waits for transfers only.
        settleQuestions();
        DatabaseProvider::closeAllForTesting();
    }

    // A published book with one question holding a picture and an answer
    // picture, and a cover; its file names are "<tag>-q.png" and so on.
    PublishedQuestionBookPtr makeBook(const QString &owner, const QString &updateTime, const QString &tag = QStringLiteral("v1"))
    {
        Json q = Json::object();
        q["id"] = questionId.toStdString();
        q["type"] = "SelPic";
        q["score"] = 3;
        q["imageFileName"] = (tag + QStringLiteral("-q.png")).toStdString();
        q["imageUpdateTime"] = updateTime.toStdString();
        q["answers"] = Json::array({Json{{"id", "a1"},
                                         {"imageFileName", (tag + QStringLiteral("-a.png")).toStdString()},
                                         {"imageUpdateTime", updateTime.toStdString()}}});
        Json form = Json::object();
        form["id"] = bookId.toStdString();
        form["type"] = "Exam";
        form["ownerId"] = owner.toStdString();
        form["title"] = "Fire drill";
        form["createTime"] = t(0).toStdString();
        form["updateTime"] = updateTime.toStdString();
        form["coverUpdateTime"] = updateTime.toStdString();
        form["coverFileName"] = (tag + QStringLiteral("-cover.png")).toStdString();
        form["questions"] = Json::array({q});
        // Two calls with different tags give two states of the same book, not two books: "v2"
        // changes the file names to "v2-cover.png" and so on, while the ids and createTime stay.
        PublishedQuestionBookPtr book = PublishedQuestionBook::fromJson(form, userId);
        // serverPutBook dereferences this field for the item's ownerId, so it must be set.
        book->owner = owner;
        return book;
    }
    QStringList fileNames(const QString &tag) const
    {
        return {tag + QStringLiteral("-cover.png"), tag + QStringLiteral("-q.png"), tag + QStringLiteral("-a.png")};
    }
    // Local path of one of the book's files.
    QString localFile(const QString &name) const
    {
        const QString dir = QuestionDirs::publishedBookDirPath(userId, bookId);
        // "v1-cover.png" lies directly in the book's folder, "v1-q.png" and "v1-a.png" one level
        // down in the question's folder.
        return name.endsWith(QLatin1String("cover.png")) ? dir + QLatin1Char('/') + name
                                                          : dir + QLatin1Char('/') + questionId + QLatin1Char('/') + name;
    }
    // Stores the book locally with its files ("content of <name>").
    void storeLocal(const PublishedQuestionBookPtr &book, const QString &tag, std::optional<qint64> baseRevision = {})
    {
        // This changes the caller's book too, not just the stored row.
        if (baseRevision)
            book->setBaseRevision(*baseRevision);
        runTask(PublishedQuestionBookDatabase().insert(*book, true));
        for (const QString &name : fileNames(tag)) {
            const QString path = localFile(name);
            // QFile creates no folders, and the cover and the pictures need different ones.
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write("content of " + name.toUtf8());
        }
    }
    // Puts the book on the server as a repository item with its files.
    void serverPutBook(const PublishedQuestionBookPtr &book, const QString &tag, qint64 revision = 1,
                       std::map<QString, int> permissions = {})
    {
        SyncRepository::Item item;
        item.uuid = bookId;
        item.metatype = 2;
        item.metadata = book->toJson().dump();
        item.baseRevision = revision;
        item.ownerId = *book->owner;
        item.createTime = t(0);
        item.updateTime = *book->updateTime;
        // Real clock time, unlike createTime, which counts from the fixed base of t().
        item.changedAt = QDateTime::currentDateTimeUtc();
        item.permissions = std::move(permissions);
        repo.putItem(item);
        // The content differs from what storeLocal writes, so a test can tell a downloaded file
        // from one that was kept.
        for (const QString &name : fileNames(tag))
            server.putBlob(FolvanexServer::storageKey(bookId, name), "server content of " + name.toUtf8());
    }
    PublishedQuestionBookPtr localBook() { return runTask(PublishedQuestionBookDatabase().getBook(bookId, userId)); }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        // A missing file and an empty one both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void settleQuestions()
    {
        // Question work comes first, so that transfers it starts are covered by the settle() after
        // it. The wait ends after 20 seconds at the latest.
        waitUntil([] { return QuestionBookSync::getInstance().busy() == 0; }, 20000);
        settle();
    }
    void runQuestionSync()
    {
        runSync();
        settleQuestions();
    }
    // Ordinary books go up through this path as well, so any in the same test add to the count.
    int uploads() { return server.requestCount(QStringLiteral("/api/uploadRepositoryItem")); }

    const QString bookId = QStringLiteral("0a0a0a0a-1111-4222-8333-444455556666");
    const QString questionId = QStringLiteral("1b1b1b1b-1111-4222-8333-444455556666");
};
