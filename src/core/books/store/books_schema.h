#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The schema of books.db: table and column names, the statements that create
// a new file, the steps that upgrade an older one.
namespace BooksSchema {

inline constexpr int version = 9;

// The ten CREATE TABLE statements in creation order.
const QStringList &createTables();
// The nine CREATE INDEX statements, the same at creation and in the upgrade.
const QStringList &createIndexes();

// The columns each upgrade step adds (ALTER TABLE statements).
const QStringList &addedInVersion2();
const QStringList &addedInVersion3();
const QStringList &addedInVersion5();

// Version 8: one Item row per book and account (the key was the book id
// alone, so one account's synchronisation took over another's row), and the
// tables where the copies of a book held by other accounts are parked.
const QStringList &rekeyItemTable();
const QStringList &createParkedTables();

// Version 9: what the server holds of each copy's pictures, by book and
// account: the cover time and the map-view picture name whose bytes the
// server is known to have. A copy whose cover or picture differs from its
// row owes the server that picture, and sends it at every run until then.
QString createServerPictures();

// The book tables whose rows make up one account's copy of a book, in the
// order their rows are restored (a row's foreign keys first), each with the
// column naming the book and the table parked copies wait in.
struct BookTable {
    QString table;
    QString bookColumn;
    QString parked;
};
const QList<BookTable> &bookTables();

// Attachment rows have no foreign key from File and Headline, so deleting an
// item's Attachment row would strand its File or Headline row. This trigger
// removes them with it, whichever statement deletes the attachment.
QString attachmentCleanupTrigger();

// The columns of a table, for checking column names given at run time.
const QSet<QString> &bookColumns();
const QSet<QString> &attachmentColumns();

// Whether a user id may become part of a table name: a UUID, or the text
// "null" that stands for nobody signed in.
bool isTableUserId(const QString &userId);
// The name of an account's workgroup-tab table, built from its user id with
// every "-" removed: prefix "TabV2" for the current form, "Tab" for the old.
// None for a user id that isTableUserId refuses.
std::optional<QString> tabTableName(const QString &prefix, const QString &userId);
// The workgroup-tab table of the current form.
QString createTabTable(const QString &quotedName);

} // namespace BooksSchema
