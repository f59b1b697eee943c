/*
 * Supplies the SQL text and name lists for the books database; nothing here runs a statement, so
 * callers must run them in the listed order. A new file starts from createTables and
 * createIndexes, while an older one is brought up by the added-column lists and the rekeying of
 * Item. Parked tables, server pictures, the cleanup trigger and the tab tables have statements of
 * their own. A column added to a table has to appear both in createTables and in an upgrade step,
 * or new and upgraded files will differ.
 */
#include "books/store/books_schema.h"

#include "base/path_safety.h"

namespace BooksSchema {

namespace {
// An account's index of a book is its own: two accounts of this computer
// that hold the same book keep a row each.
QString itemTable(const QString &name)
{
    // The same text makes Item in a new file and ItemByAccount during the rekeying, so both end
    // with the same columns and key.
    return QStringLiteral("CREATE TABLE %1 (uuid TEXT, createTime TEXT, updateTime TEXT, deviceId TEXT, "
                          "ownerId TEXT, userId TEXT, deleted INTEGER, baseRevision INTEGER, "
                          "PRIMARY KEY (uuid, userId))")
        .arg(name);
}
} // namespace

const QStringList &createTables()
{
    // Deleting a Book row cascades to its sections, attachments, files and headlines, but SQLite
    // does this only on connections where foreign keys are switched on. Item has no foreign key,
    // so its rows outlive the book. The columns of the later upgrade steps are already included,
    // and running those steps on a new file would fail on duplicate columns.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE Config (id TEXT PRIMARY KEY, value TEXT)"),
        QStringLiteral("CREATE TABLE Encryption (id TEXT PRIMARY KEY, value TEXT)"),
        QStringLiteral("CREATE TABLE Log (id INTEGER PRIMARY KEY AUTOINCREMENT, operation TEXT, operationTime TEXT, "
                       "targetId TEXT, targetName TEXT, platform TEXT)"),
        QStringLiteral("CREATE TABLE User (userId TEXT PRIMARY KEY, userName TEXT, firstName TEXT, lastName TEXT, "
                       "accessToken TEXT, url TEXT, lastFetch TEXT, lastAPICall TEXT, password TEXT, "
                       "profileImage TEXT, ignoreTabs TEXT)"),
        itemTable(QStringLiteral("Item")),
        QStringLiteral("CREATE TABLE Book (id TEXT PRIMARY KEY, createTime TEXT, userId TEXT, ownerId TEXT, "
                       "updateTime TEXT, reorderUpdateTime TEXT, teTime TEXT, title TEXT, bookDescription TEXT, "
                       "accessCode TEXT, isCanSync INTEGER, isCanExport INTEGER, defaultCover TEXT, "
                       "creatorFirstName TEXT, creatorLastName TEXT, coverUpdateTime TEXT, manualOrder INTEGER, "
                       "permission INTEGER, newBook INTEGER, download INTEGER DEFAULT 1)"),
        QStringLiteral("CREATE TABLE Section (id TEXT PRIMARY KEY, title TEXT, bookId TEXT, bookTitle TEXT, "
                       "sectionDescription TEXT, manualOrder INTEGER, status INTEGER, createTime TEXT, "
                       "updateTime TEXT, reorderUpdateTime TEXT, creatorFirstName TEXT, creatorLastName TEXT, "
                       "bookMarkText TEXT, bookMarkColor TEXT, url TEXT, "
                       "FOREIGN KEY(bookId) REFERENCES Book(id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE TABLE Attachment (id TEXT PRIMARY KEY, sectionTitle TEXT, bookId TEXT, "
                       "sectionId TEXT, manualOrder INTEGER, creatorFirstName TEXT, creatorLastName TEXT, "
                       "createTime TEXT, updateTime TEXT, status INTEGER, "
                       "FOREIGN KEY(bookId) REFERENCES Book(id) ON DELETE CASCADE, "
                       "FOREIGN KEY(sectionId) REFERENCES Section(id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE TABLE File (id TEXT PRIMARY KEY, originalFileName TEXT, previewTitle TEXT, "
                       "fileSize TEXT, isUploaded INTEGER, attachmentPath TEXT, fileUpdateTime TEXT, title TEXT, "
                       "attachmentType TEXT, md5 TEXT, bookId TEXT, sectionId TEXT, "
                       "FOREIGN KEY(bookId) REFERENCES Book(id) ON DELETE CASCADE, "
                       "FOREIGN KEY(sectionId) REFERENCES Section(id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE TABLE Headline (id TEXT PRIMARY KEY, headlineTitle TEXT, headlineDescription TEXT, "
                       "headlineColor TEXT, bookId TEXT, sectionId TEXT, "
                       "FOREIGN KEY(bookId) REFERENCES Book(id) ON DELETE CASCADE, "
                       "FOREIGN KEY(sectionId) REFERENCES Section(id) ON DELETE CASCADE)"),
    };
    return statements;
}

const QStringList &createIndexes()
{
    // The bookId and sectionId indexes also serve the cascades, which would otherwise scan each
    // child table for every deleted parent. Item needs one on userId because its key begins with
    // uuid. Without IF NOT EXISTS, a second run fails.
    static const QStringList statements = {
        QStringLiteral("CREATE INDEX index_attachment_bookid ON Attachment(bookId)"),
        QStringLiteral("CREATE INDEX index_attachment_sectionid ON Attachment(sectionId)"),
        QStringLiteral("CREATE INDEX index_book_userId ON Book(userId)"),
        QStringLiteral("CREATE INDEX index_file_bookid ON File(bookId)"),
        QStringLiteral("CREATE INDEX index_file_sectionid ON File(sectionId)"),
        QStringLiteral("CREATE INDEX index_headline_bookid ON Headline(bookId)"),
        QStringLiteral("CREATE INDEX index_headline_sectionid ON Headline(sectionId)"),
        QStringLiteral("CREATE INDEX index_item_userid ON Item(userId)"),
        QStringLiteral("CREATE INDEX index_section_bookid ON Section(bookId)"),
    };
    return statements;
}

const QStringList &addedInVersion2()
{
    // Rows already present take the default: download becomes 1 and status 0, while md5 stays
    // null.
    static const QStringList statements = {
        QStringLiteral("ALTER TABLE Book ADD COLUMN download INTEGER DEFAULT 1"),
        QStringLiteral("ALTER TABLE Attachment ADD COLUMN status INTEGER DEFAULT 0"),
        QStringLiteral("ALTER TABLE File ADD COLUMN md5 TEXT"),
    };
    return statements;
}

const QStringList &addedInVersion3()
{
    static const QStringList statements = {
        QStringLiteral("ALTER TABLE Book ADD COLUMN reorderUpdateTime TEXT"),
        QStringLiteral("ALTER TABLE Section ADD COLUMN reorderUpdateTime TEXT"),
    };
    return statements;
}

const QStringList &addedInVersion5()
{
    static const QStringList statements = {
        QStringLiteral("ALTER TABLE User ADD COLUMN ignoreTabs TEXT"),
    };
    return statements;
}

const QStringList &rekeyItemTable()
{
    // SQLite cannot change a primary key in place, so the rows move to a new table that then takes
    // the old name. The copy must succeed before the DROP, or the rows are lost. Both column lists
    // are spelled out so that the old table's column order does not matter. Dropping Item also
    // drops its index, which frees the name for the last statement.
    static const QStringList statements = {
        itemTable(QStringLiteral("ItemByAccount")),
        QStringLiteral("INSERT OR REPLACE INTO ItemByAccount (uuid, createTime, updateTime, deviceId, ownerId, userId, "
                       "deleted, baseRevision) SELECT uuid, createTime, updateTime, deviceId, ownerId, userId, deleted, "
                       "baseRevision FROM Item"),
        QStringLiteral("DROP TABLE Item"),
        QStringLiteral("ALTER TABLE ItemByAccount RENAME TO Item"),
        QStringLiteral("CREATE INDEX index_item_userid ON Item(userId)"),
    };
    return statements;
}

const QList<BookTable> &bookTables()
{
    // Book is found by its own id, the others by bookId. createParkedTables loops over this list,
    // so an entry added here gets a parking table too.
    static const QList<BookTable> tables = {
        {QStringLiteral("Book"), QStringLiteral("id"), QStringLiteral("ParkedBook")},
        {QStringLiteral("Section"), QStringLiteral("bookId"), QStringLiteral("ParkedSection")},
        {QStringLiteral("Attachment"), QStringLiteral("bookId"), QStringLiteral("ParkedAttachment")},
        {QStringLiteral("File"), QStringLiteral("bookId"), QStringLiteral("ParkedFile")},
        {QStringLiteral("Headline"), QStringLiteral("bookId"), QStringLiteral("ParkedHeadline")},
    };
    return tables;
}

const QStringList &createParkedTables()
{
    // Made from the file's own tables, so a parked row has exactly the
    // columns of the row it was, in an older file's column order too; plus
    // the account whose copy it is.
    static const QStringList statements = [] {
        QStringList out;
        for (const BookTable &t : bookTables()) {
            // WHERE 0 copies the columns but no rows. A table made this way has no primary or
            // foreign keys, so several accounts' copies of one id can wait side by side and
            // deleting the book leaves them alone. The source tables must already have their final
            // columns: IF NOT EXISTS keeps an existing parked table as it is, without columns
            // added later.
            out << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 AS SELECT CAST(NULL AS TEXT) AS parkedFor, * FROM %2 "
                                  "WHERE 0")
                       .arg(t.parked, t.table);
            // For Section this gives index_parkedsection_account on ParkedSection(parkedFor,
            // bookId).
            out << QStringLiteral("CREATE INDEX IF NOT EXISTS index_%1_account ON %2(parkedFor, %3)")
                       .arg(t.parked.toLower(), t.parked, t.bookColumn);
        }
        return out;
    }();
    return statements;
}

QString createServerPictures()
{
    // NOT NULL is needed because SQLite otherwise accepts nulls in such a key and treats each as
    // different, which would allow duplicate rows.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ServerPictures (bookId TEXT NOT NULL, userId TEXT NOT NULL, "
                          "cover TEXT, mapViewPicture TEXT, PRIMARY KEY (bookId, userId))");
}

QString attachmentCleanupTrigger()
{
    // Relies on a File or Headline row having the same id as its attachment. Cascaded deletes fire
    // it too, but rows displaced by a REPLACE do so only with recursive triggers on.
    return QStringLiteral("CREATE TRIGGER IF NOT EXISTS attachment_delete_item AFTER DELETE ON Attachment "
                          "BEGIN "
                          "DELETE FROM File WHERE id = OLD.id; "
                          "DELETE FROM Headline WHERE id = OLD.id; "
                          "END");
}

const QSet<QString> &bookColumns()
{
    // Column names cannot be bound as statement parameters, hence a fixed list to check against.
    // It must match Book's columns in createTables, and the comparison is case-sensitive.
    static const QSet<QString> columns = {
        QStringLiteral("id"),           QStringLiteral("createTime"),      QStringLiteral("userId"),
        QStringLiteral("ownerId"),      QStringLiteral("updateTime"),      QStringLiteral("reorderUpdateTime"),
        QStringLiteral("teTime"),       QStringLiteral("title"),           QStringLiteral("bookDescription"),
        QStringLiteral("accessCode"),   QStringLiteral("isCanSync"),       QStringLiteral("isCanExport"),
        QStringLiteral("defaultCover"), QStringLiteral("creatorFirstName"), QStringLiteral("creatorLastName"),
        QStringLiteral("coverUpdateTime"), QStringLiteral("manualOrder"),  QStringLiteral("permission"),
        QStringLiteral("newBook"),      QStringLiteral("download"),
    };
    return columns;
}

const QSet<QString> &attachmentColumns()
{
    static const QSet<QString> columns = {
        QStringLiteral("id"),          QStringLiteral("sectionTitle"),     QStringLiteral("bookId"),
        QStringLiteral("sectionId"),   QStringLiteral("manualOrder"),      QStringLiteral("creatorFirstName"),
        QStringLiteral("creatorLastName"), QStringLiteral("createTime"),   QStringLiteral("updateTime"),
        QStringLiteral("status"),
    };
    return columns;
}

bool isTableUserId(const QString &userId)
{
    // The length test admits just the hyphenated form: 32 digits without hyphens or 38 characters
    // with braces are refused, as is empty text.
    return userId == QLatin1String("null") || (userId.size() == 36 && PathSafety::isUuid(userId));
}

std::optional<QString> tabTableName(const QString &prefix, const QString &userId)
{
    if (!isTableUserId(userId))
        return std::nullopt;
    // A 36-character id loses four hyphens, so "TabV2" gives a name of 5 + 32 = 37 characters;
    // "null" gives "TabV2null". The prefix is not checked.
    QString id = userId;
    id.remove(QLatin1Char('-'));
    return prefix + id;
}

QString createTabTable(const QString &quotedName)
{
    // The name is inserted as it stands, so the caller must have quoted it already.
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (workgroupId TEXT PRIMARY KEY, workgroupName TEXT, "
                          "sharedBooks TEXT, manualOrder INTEGER, groupName TEXT)")
        .arg(quotedName);
}

} // namespace BooksSchema
