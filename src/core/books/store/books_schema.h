#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The schema of books.db: table and column names, the statements that create
// a new file, the steps that upgrade an older one.
namespace BooksSchema {

inline constexpr int version = 7;

// The ten CREATE TABLE statements in creation order.
const QStringList &createTables();
// The nine CREATE INDEX statements, the same at creation and in the upgrade.
const QStringList &createIndexes();

// The columns each upgrade step adds (ALTER TABLE statements).
const QStringList &addedInVersion2();
const QStringList &addedInVersion3();
const QStringList &addedInVersion5();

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
