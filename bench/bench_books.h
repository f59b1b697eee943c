#pragma once

// What the search and index benches share: a private home folder, a
// signed-in user, and one book of that user whose items are written in one
// batch.

#include "bench_core.h"
#include "books/book_folder_tree.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"
#include "books/text_cache.h"
#include "support/run_task.h"
#include "base/file_util.h"
#include "platform/app_folders.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QUuid>

inline QString benchId() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// FOLVANEX_HOME in a temporary folder for the life of the bench, and the
// bench's core with "bench" signed in.
class BenchHome {
public:
    BenchHome()
    {
        qputenv("FOLVANEX_HOME", _dir.path().toUtf8());
        AppFolders::setAppDirectoryPathSync();
        core.userId = QStringLiteral("bench");
    }
    QString path() const { return _dir.path(); }

private:
    QTemporaryDir _dir;

public:
    BenchCore core;
};

// One book with one section; items and further sections go into the same
// batch until commit().
class BenchBook {
public:
    explicit BenchBook(const QString &userId = QStringLiteral("bench"))
        : _batch(runTask(SQLIteService::getInstance().getBatch()))
    {
        Book::Args bookArgs;
        bookArgs.id = benchId();
        bookArgs.userId = userId;
        book = Book::create(bookArgs);
        _batch.insertRecord(QStringLiteral("Book"), *book, ConflictAlgorithm::Replace);
        section = addSection(QStringLiteral("Items"));
    }

    SectionsPtr addSection(const QString &title)
    {
        Sections::Args args;
        args.id = benchId();
        args.bookId = book->id;
        args.title = title;
        SectionsPtr s = Sections::create(args);
        _batch.insertRecord(QStringLiteral("Section"), *s, ConflictAlgorithm::Replace);
        return s;
    }

    // A file item of the first section; returns the path its file belongs at
    // (folders made, the file not written).
    QString addFile(const QString &name, const QString &type)
    {
        File::Args args;
        args.id = benchId();
        args.bookId = book->id;
        args.sectionId = section->id;
        args.attachmentPath = BookFolderTree::attachmentPathText(*book->id, *section->id, *args.id);
        args.originalFileName = name;
        args.attachmentType = type;
        Attachments::Args item;
        item.id = args.id;
        item.bookId = book->id;
        item.sectionId = section->id;
        _batch.insert(QStringLiteral("Attachment"), Attachments::create(item)->toDBJson(), ConflictAlgorithm::Replace);
        lastFile = File::create(args);
        _batch.insert(QStringLiteral("File"), lastFile->toDBJson(), ConflictAlgorithm::Replace);
        const QString path = *BookFolderTree::filePath(*args.attachmentPath, name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        return path;
    }

    void commit() { runTask(_batch.commit()); }

    BookPtr book;
    SectionsPtr section;
    // The record of the file added last.
    FilePtr lastFile;

private:
    DbBatch _batch;
};

// A one-page PDF, small enough to be written thousands of times.
inline QByteArray benchPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(200, 100), QPageSize::Point));
        QPainter painter(&writer);
        painter.drawText(QPointF(10, 20), QStringLiteral("Bench page"));
    }
    return bytes;
}

// `count` PDFs in the book, each with a current text cache of two pages
// (as the index leaves them), the word "harbour" on the second page of
// every hundredth one. Commit the book afterwards.
inline void addIndexedPdfs(BenchBook &store, int count)
{
    const QByteArray pdf = benchPdf();
    for (int i = 0; i < count; ++i) {
        const QString name = QStringLiteral("indexed%1.pdf").arg(i);
        const QString path = store.addFile(name, QStringLiteral("PDF"));
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(pdf);
        out.close();
        // Pages are separated by a form feed.
        const QString text = QStringLiteral("document %1 page one").arg(i) + QChar(0x0C)
            + (i % 100 == 0 ? QStringLiteral("the harbour on page two") : QStringLiteral("page two"));
        TextCache::write(*TextCache::cachePath(*store.lastFile), *TextCache::stampOf(path, store.lastFile->md5),
                         TextCache::Entry{false, text});
    }
}
