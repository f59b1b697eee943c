#pragma once

// One signed-in user, a fresh books.db and folder tree, and the loopback
// test server with the synchronisation repository: the ground of every
// synchronisation scenario. Books are built on either side, a run is made,
// and both sides are compared.

#include "support/run_task.h"
#include "server/sync_repository.h"
#include "support/local_books.h"
#include "support/signed_in_client.h"
#include "support/temp_home.h"
#include "support/transfer_idle.h"
#include "server/folvanex_server.h"

#include "account/user_bean.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "net/api_service.h"
#include "net/download_layer.h"
#include "net/http_service.h"
#include "net/transfer_queue.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "sync/queue_manager.h"
#include "sync/synchronization_service.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/workers/md5_queue_manager.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <set>

#include <gtest/gtest.h>

class SyncEnv {
public:
    TempHome home;
    // The test's own core; who is signed in is set on it.
    TestCore core;
    FolvanexServer server;
    SyncRepository repo;
    QString userId;
    QString otherId;
    QByteArray cookie;

    SyncEnv()
    {
        if (!server.start())
            throw std::runtime_error("test server did not start");
        repo.install(server);
        userId = server.addUser(QStringLiteral("ann@example.com"), QStringLiteral("pw"), QStringLiteral("Ann"),
                                QStringLiteral("Lee"));
        otherId = server.addUser(QStringLiteral("bob@example.com"), QStringLiteral("pw"), QStringLiteral("Bob"),
                                 QStringLiteral("Ray"));
        cookie = server.issueCookie(userId);
        signInClient(core, userId, cookie, server.baseUrl());
        sync().chunkPause = std::chrono::milliseconds(0);
        sync().officeRetryDelay = std::chrono::milliseconds(20);
    }

    ~SyncEnv()
    {
        settle();
        DbBatch::setCommitHookForTests({});
    }

    SynchronizationService &sync() { return SynchronizationService::getInstance(); }

    // ---- times ----
    static QString t(int seconds)
    {
        static const QDateTime base = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
        return FormatUtil::getTimeFormat(base.addSecs(seconds));
    }

    // ---- building books ----
    BookPtr makeBook(const QString &title, int time, const QString &owner = {})
    {
        Book::Args args;
        args.title = title;
        args.updateTime = t(time);
        args.userId = userId;
        BookPtr book = Book::create(args);
        book->ownerId = owner.isEmpty() ? userId : owner;
        book->createTime = t(time);
        book->reorderUpdateTime = t(time);
        book->sections = std::vector<SectionsPtr>{};
        return book;
    }
    SectionsPtr addSection(const BookPtr &book, const QString &title, int time, int status = 0)
    {
        Sections::Args args;
        args.bookId = book->id;
        args.title = title;
        args.createTime = t(time);
        args.updateTime = t(time);
        args.manualOrder = int(book->sections->size());
        SectionsPtr section = Sections::create(args);
        section->reorderUpdateTime = t(time);
        section->status = status;
        book->sections->push_back(section);
        return section;
    }
    // A file item whose content is written into the folder tree.
    AttachmentsPtr addFile(const BookPtr &book, const SectionsPtr &section, const QString &name,
                           const QByteArray &content, int time, int status = 0, bool uploaded = false)
    {
        const QString id = FormatUtil::getUUID();
        const QString path = *BookFolderTree::attachmentPath(*book->id, *section->id, id);
        File::Args fileArgs;
        fileArgs.id = id;
        fileArgs.attachmentPath = path;
        fileArgs.originalFileName = name;
        fileArgs.bookId = book->id;
        fileArgs.sectionId = section->id;
        fileArgs.title = name;
        fileArgs.fileUpdateTime = t(time);
        fileArgs.isUploaded = uploaded;
        AttachmentsPtr item = appendItem(book, section, id, File::create(fileArgs), nullptr, time, status);
        const QString local = *BookFolderTree::filePath(path, name);
        QDir().mkpath(QFileInfo(local).absolutePath());
        QFile f(local);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw std::runtime_error("cannot write item file");
        return item;
    }
    // An item at the end of the section, holding a file or a headline.
    AttachmentsPtr appendItem(const BookPtr &book, const SectionsPtr &section, const QString &id, FilePtr file,
                              HeadlinePtr headline, int time, int status)
    {
        Attachments::Args args;
        args.id = id;
        args.bookId = book->id;
        args.sectionId = section->id;
        args.file = std::move(file);
        args.headline = std::move(headline);
        args.createTime = t(time);
        args.updateTime = t(time);
        args.manualOrder = int(section->attachments.size());
        AttachmentsPtr item = Attachments::create(args);
        item->status = status;
        section->attachments.push_back(item);
        return item;
    }
    AttachmentsPtr addHeadline(const BookPtr &book, const SectionsPtr &section, const QString &title, int time,
                               int status = 0)
    {
        const QString id = FormatUtil::getUUID();
        Headline::Args headlineArgs;
        headlineArgs.id = id;
        headlineArgs.bookId = book->id;
        headlineArgs.sectionId = section->id;
        headlineArgs.headlineTitle = title;
        return appendItem(book, section, id, nullptr, Headline::create(headlineArgs), time, status);
    }

    // ---- the local side ----
    void storeLocal(const BookPtr &book) { storeBookLocally(book); }
    BookPtr local(const QString &id) { return runTask(SQLIteService::getInstance().getBookBean(id)); }
    std::vector<BookPtr> localBooks() { return runTask(SQLIteService::getInstance().getBookBeans()); }
    void execLocal(const QString &sql, const QVariantList &args = {})
    {
        DbBatch batch = runTask(SQLIteService::getInstance().getBatch());
        batch.execute(sql, args);
        runTask(batch.commit());
    }
    // One value read from books.db (null when no row).
    QVariant queryLocal(const QString &sql, const QVariantList &args = {})
    {
        SqliteDatabase *db = runTask(SQLIteService::getInstance().database());
        return db->queryValue(sql, args).value_or(QVariant());
    }

    // ---- accounts ----
    // Another account signs in on this machine: the signed-in user, the
    // records' user and the login cookie change together. Gives the cookie,
    // so a test can tell whose session sent a request.
    QByteArray signInAs(const QString &id)
    {
        const QByteArray cookie = server.issueCookie(id);
        const QString cookieText = QString::fromLatin1(cookie);
        HttpService::setCookieStore([cookieText]() -> QCoro::Task<QString> { co_return cookieText; },
                                    [](const QString &) {});
        UserBean user;
        user.userId = id;
        user.userName = server.user(id)->userName;
        core.user = user;
        core.userId = id;
        return cookie;
    }
    // The same with what the program does when the signed-in account
    // changes: the transfer queues emptied.
    QByteArray switchTo(const QString &id)
    {
        const QByteArray cookie = signInAs(id);
        QueueManager::instance().clearAllQueues();
        return cookie;
    }

    // Today's daily log, once every queued line is written.
    static QString logText()
    {
        Log::flushLog();
        QFile f(Log::logFilePath(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // A picture as the book's cover, in its folder.
    static void writeCover(const BookPtr &book)
    {
        const QString path = book->cover();
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(path, "PNG"));
    }

    // ---- the server side ----
    // Bob's book on both sides, shared with Ann for editing: stored here and
    // on the server with its files, synchronised, its files marked uploaded.
    void shareFromOther(const BookPtr &book)
    {
        storeLocal(book);
        serverPut(book, otherId);
        serverFiles(book);
        repo.share(*book->id, userId, SyncRepository::kRead | SyncRepository::kEdit);
        runSync();
        execLocal("UPDATE File SET isUploaded = 1 WHERE bookId = ?", {*book->id});
    }
    // Stores the book as the server's next revision, owned by `owner`.
    void serverPut(const BookPtr &book, const QString &owner = {})
    {
        repo.putBook(owner.isEmpty() ? userId : owner, book->toJson());
    }
    // Puts every file of the book into the server's storage.
    void serverFiles(const BookPtr &book)
    {
        for (const auto &section : *book->sections)
            for (const auto &item : section->attachments)
                if (item->file)
                    server.putBlob(FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName),
                                   readLocal(*item->file));
    }
    static QByteArray readLocal(const File &file)
    {
        QFile f(*BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // ---- running ----
    // Waits until the upload run and every transfer the run queued are done.
    void settle() { settleTransfers(20000, 30); }
    void runSync()
    {
        runTask(sync().synchronizeWithServer());
        settle();
    }

    // ---- comparing both sides ----
    // The server's book (its JSON) lists a section or an item of this id.
    static bool lists(const Json &book, const QString &id)
    {
        const std::string wanted = id.toStdString();
        for (const auto &s : book["sections"]) {
            if (s["id"] == wanted)
                return true;
            for (const auto &a : s["attachments"])
                if (a["id"] == wanted)
                    return true;
        }
        return false;
    }
    // The server form of a local book as the server should hold it: rows
    // deleted locally left out.
    static Json visibleForm(const BookPtr &book)
    {
        Json json = book->toJson();
        Json sections = Json::array();
        for (const auto &section : *book->sections) {
            if (section->status == -1)
                continue;
            Json s = section->toJson();
            Json items = Json::array();
            for (const auto &item : section->attachments)
                if (item->status != -1)
                    items.push_back(item->toJson());
            s["attachments"] = items;
            sections.push_back(s);
        }
        json["sections"] = sections;
        return json;
    }
    // What both sides must agree on: the owner is the item's (not the
    // document's), and a file's kind is derived from its name when missing.
    static Json comparable(Json book)
    {
        book.erase("ownerId");
        if (book.contains("bookDescription") && book["bookDescription"].is_null())
            book["bookDescription"] = ""; // the Book row reads a missing one as ""
        if (book.contains("sections") && book["sections"].is_array())
            for (auto &s : book["sections"])
                for (auto &a : s["attachments"])
                    if (a.contains("file") && a["file"].is_object())
                        a["file"].erase("attachmentType");
        return book;
    }
    // Every local book is on the server with the same content, every file of
    // it is stored with the local file's MD5, and the server holds no other
    // live book of the user.
    void expectBothSidesAgree()
    {
        std::set<QString> localIds;
        for (const BookPtr &book : localBooks()) {
            localIds.insert(*book->id);
            const Json onServer = repo.book(*book->id);
            ASSERT_FALSE(onServer.is_null()) << "not on the server: " << book->title().toStdString();
            EXPECT_EQ(comparable(visibleForm(book)).dump(), comparable(onServer).dump());
            for (const auto &section : *book->sections)
                for (const auto &item : section->attachments) {
                    if (!item->file || item->status == -1 || section->status == -1)
                        continue;
                    const auto blob = server.blob(
                        FolvanexServer::storageKey(*item->file->attachmentPath, *item->file->originalFileName));
                    ASSERT_TRUE(blob.has_value()) << "file not stored: " << item->file->originalFileName->toStdString();
                    EXPECT_EQ(*blob, readLocal(*item->file));
                    EXPECT_TRUE(item->file->isUploaded.value_or(false));
                }
        }
        for (const auto &[uuid, item] : repo.items()) {
            if (!item.deleted && repo.permissionOf(item, userId) >= 1) {
                EXPECT_TRUE(localIds.count(uuid)) << "server book missing locally: " << uuid.toStdString();
            }
        }
    }
};
