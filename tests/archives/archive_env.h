#pragma once

// A signed-in user with books in books.db and the folder tree, and the
// means to build archives and to see that an import left nothing behind.

#include "sync/sync_env.h"
#include "support/fixtures.h"
#include "archives/zip_bytes.h"

#include "books/map_view.h"
#include "archives/import_util.h"
#include "base/format_util.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QBuffer>
#include <QImage>

#include <map>

// Readable failures.
inline void PrintTo(const QString &text, std::ostream *os) { *os << '"' << text.toStdString() << '"'; }

class ArchiveEnv : public SyncEnv {
public:
    QString out;

    ArchiveEnv()
    {
        out = home.path() + QStringLiteral("/out");
        QDir().mkpath(out);
        tempBaseline() = QDir(FileUtil::tempPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    static QByteArray png(int w, int h, QColor colour = Qt::red) { return fixtures::png(w, h, colour); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        writeBytes(path, bytes);
    }
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A book of every item kind: files of each type (an Office file with
    // its PDF rendition), a headline with a colour, a web section with a
    // bookmark, an empty section, a section deleted locally, its own cover
    // and a map view with a picture and two areas (one of a section the
    // book does not have).
    BookPtr richBook(const QString &title = QStringLiteral("Trip"))
    {
        BookPtr book = makeBook(title, 10);
        book->bookDescription = QStringLiteral("All kinds");
        SectionsPtr files = addSection(book, QStringLiteral("Files"), 11);
        addFile(book, files, QStringLiteral("a.pdf"), QByteArray("%PDF-1.4 a"), 11);
        addFile(book, files, QStringLiteral("p.png"), png(8, 6), 11);
        addHeadline(book, files, QStringLiteral("Part two"), 11)->headline->headlineColor = QStringLiteral("red");
        files->attachments.back()->headline->headlineDescription = QStringLiteral("second half");
        addFile(book, files, QStringLiteral("t.txt"), QByteArray("plain text\n"), 11);
        addFile(book, files, QStringLiteral("s.wav"), QByteArray("RIFF....WAVE"), 11);
        addFile(book, files, QStringLiteral("v.mp4"), QByteArray(3000, 'v'), 11);
        AttachmentsPtr word = addFile(book, files, QStringLiteral("d.docx"), QByteArray("PK word"), 11);
        word->file->attachmentType = QStringLiteral("Word");
        write(*BookFolderTree::pdfRenditionPath(*word->file->attachmentPath, QStringLiteral("d.docx")),
              QByteArray("%PDF rendition"));
        SectionsPtr web = addSection(book, QStringLiteral("Web"), 12);
        web->webUrl = QStringLiteral("https://example.com/page");
        web->bookMarkText = QStringLiteral("Read me");
        web->bookMarkColor = QStringLiteral("blue");
        addSection(book, QStringLiteral("Empty"), 13);
        SectionsPtr gone = addSection(book, QStringLiteral("Gone"), 14, -1);
        addFile(book, gone, QStringLiteral("old.pdf"), QByteArray("%PDF old"), 14);

        write(book->cover(), png(20, 30, Qt::blue));
        book->coverUpdateTime = t(15);
        MapViewConfig::Args args;
        args.bookId = book->id;
        args.contentFileName = UuidUtil::newV4UuidString() + QStringLiteral(".png");
        MapViewConfig map(args);
        map.items.push_back(MapViewItem(AreaItem(false, ItemLocation()), *files->id));
        map.items.push_back(MapViewItem(AreaItem(false, ItemLocation()), QStringLiteral("NOT-IN-THIS-BOOK")));
        write(*BookFolderTree::mapViewPicturePath(*book->id, map.mapViewFileName), png(40, 30, Qt::green));
        book->mapView = map;
        MapViewService::saveSync(*book, map);
        storeLocal(book);
        return book;
    }

    // Everything the program keeps: every row of books.db and every file
    // below the application-support folder (but the log and the database
    // files), with its content's digest.
    std::map<QString, QString> snapshot()
    {
        std::map<QString, QString> state;
        SqliteDatabase *db = runTask(SQLIteService::getInstance().database());
        for (const QString &table : {QStringLiteral("Book"), QStringLiteral("Section"), QStringLiteral("Attachment"),
                                    QStringLiteral("File"), QStringLiteral("Headline")}) {
            const auto rows = db->query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY id"));
            int n = 0;
            for (const DbRow &row : rows) {
                QStringList values;
                for (const auto &[key, value] : row)
                    values << key + QLatin1Char('=') + value.toString();
                state[table + QString::number(n++)] = values.join(QLatin1Char('|'));
            }
        }
        QDirIterator it(FileUtil::appSupportPath, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(FileUtil::appSupportPath).relativeFilePath(path);
            if (relative.startsWith(QLatin1String("log")) || relative.startsWith(QLatin1String("books.db")))
                continue;
            state[relative] = QFileInfo(path).isDir()
                ? QStringLiteral("<dir>")
                : QString::fromLatin1(QCryptographicHash::hash(read(path), QCryptographicHash::Md5).toHex());
        }
        return state;
    }
    // What the temporary folder holds beside what the program keeps there
    // from the start (an import leaves nothing).
    static QStringList tempEntries()
    {
        QStringList entries = QDir(FileUtil::tempPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        for (const QString &kept : tempBaseline())
            entries.removeAll(kept);
        return entries;
    }
    static QStringList &tempBaseline()
    {
        static QStringList baseline;
        return baseline;
    }
};
