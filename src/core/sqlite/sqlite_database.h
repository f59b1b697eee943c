#pragma once

#include "base/records/db_row.h"
#include "base/stack_trace.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class SqliteDatabase;

// A failed SQLite call: the library's message and its result code.
class SqliteError : public AppError {
public:
    SqliteError(const QString &message, int code);
    int code() const { return _code; }

private:
    int _code;
};

// One prepared statement. Values are always bound as parameters (1-based
// positions); a statement taken from the connection's cache is reset and its
// bindings cleared when this handle goes away, so it can be used again.
class SqliteStatement {
public:
    SqliteStatement(SqliteDatabase *db, sqlite3_stmt *stmt, bool cached);
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    ~SqliteStatement();

    // Null QVariant -> NULL, bool -> 1/0, integers -> INTEGER, floating
    // point -> REAL, QByteArray -> BLOB, anything else -> its text.
    void bind(int index, const QVariant &value);
    void bindAll(const QVariantList &values);
    // Values written by encodeRow: bound straight from that buffer, which
    // must stay as it is until the next bind, reset or release.
    void bindEncoded(const char *data, int count);
    // The same for `count` of the statement's parameters from number
    // `first` on (one row of a statement that inserts several).
    void bindEncodedAt(const char *data, int count, int first);

    // A row's values as one flat record (a kind byte, then the value: eight
    // bytes for a number, a length and the bytes for a text or blob), each
    // converted as bind() converts it. encodedSizeBound() is at least what
    // encodeRow() writes; encodeRow() returns the end of what it wrote.
    static qsizetype encodedSizeBound(const DbRow &row);
    static char *encodeRow(const DbRow &row, char *out);
    // The same one value at a time. A text takes at most
    // encodedTextBound() bytes, a NULL or an integer kEncodedNumberSize.
    static constexpr qsizetype kEncodedNumberSize = 1 + 8;
    static qsizetype encodedTextBound(const QString &text) { return 1 + 8 + text.size() * 3; }
    static char *encodeNull(char *out);
    static char *encodeInteger(qint64 value, char *out);
    static char *encodeText(const QString &text, char *out);
    // Runs to the next row: true when a row is ready, false when done.
    bool step();
    // Steps until done; the number of rows changed.
    int run();
    void reset();

    int columnCount() const;
    QString columnName(int column) const;
    // INTEGER -> qint64, REAL -> double, TEXT -> QString, BLOB -> QByteArray,
    // NULL -> a null QVariant.
    QVariant value(int column) const;
    bool isNull(int column) const;
    DbRow row() const;
    // A row of some of the result's columns: `names` holds the column names
    // (values ignored), `columns` the result column of each.
    DbRow row(const DbRow &names, const std::vector<int> &columns) const;
    // The same into an existing row of those names, reusing its storage.
    void fillRow(DbRow &row, const std::vector<int> &columns) const;
    // The index of a result column by name, -1 when there is none.
    int columnIndex(const QString &name) const;
    // The result column of each name, -1 for a name the result lacks; a
    // name the result has twice gives its last column, as row() keeps the
    // last value.
    std::vector<int> columnIndexes(const QStringList &names) const;

    // Reading the current row straight, without a QVariant in between (long
    // reads that build records column by column):
    // the column's SQLite type (SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT,
    // SQLITE_BLOB or SQLITE_NULL; NULL for a column of -1),
    int columnType(int column) const;
    // the text of a TEXT column, shared with the row before when repeated
    // (setReuseRepeatedTexts),
    QString columnText(int column) const;
    // the value of an INTEGER column.
    qint64 columnInt64(int column) const;
    // Texts equal to the same column's text in the row before share one
    // string instead of being decoded again (long reads of repetitive
    // columns: ids of the parent, names, times).
    void setReuseRepeatedTexts(bool reuse) { _reuseTexts = reuse; }

private:
    void check(int rc) const;
    void bindText(int index, const QString &text);
    void release() noexcept;
    SqliteDatabase *_db;
    sqlite3_stmt *_stmt;
    bool _cached;
    // The column names of the result, made once per use and copied into
    // every row (names are shared, not built again per row).
    mutable std::optional<DbRow> _rowTemplate;
    // The result column of each template entry.
    mutable std::vector<int> _templateColumns;
    bool _reuseTexts = false;
    // The last text seen per column, raw and decoded, the row it was last
    // read in, and how often reusing it paid off; a column whose texts keep
    // changing is not compared with its row before, but still lends its
    // text to other columns of the same row holding the same one.
    struct LastText {
        QByteArray raw;
        QString text;
        qint64 row = -1;
        int hits = 0;
        int misses = 0;
    };
    mutable std::vector<LastText> _lastTexts;
    // Counts the rows stepped to, for LastText::row.
    qint64 _rowNumber = 0;
    // The values of the current row read so far, so a column read twice
    // (by two row maps cut from one result row) is decoded once.
    mutable std::vector<std::optional<QVariant>> _current;
    // The UTF-8 form of the texts bound by bindAll, which SQLite reads in
    // place until the bindings are cleared.
    QByteArray _boundTexts;
    QVariant readValue(int column) const;
};

// One open connection to an SQLite file, closed when destroyed. Used from one
// thread at a time.
class SqliteDatabase {
public:
    // Sets the library up once per process, before its first use (every
    // open does it): SQLite keeps no count of its memory, a count taken
    // under a process-wide lock at every allocation and never read here.
    static void initializeLibrary();
    // Opens (creating when missing) the file; throws SqliteError.
    static std::unique_ptr<SqliteDatabase> open(const QString &path);
    // Opens a file that must exist, for reading only (a second connection
    // that reads on a worker while the owner's connection writes); throws
    // SqliteError, and never creates a file or folder.
    static std::unique_ptr<SqliteDatabase> openForReading(const QString &path);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase &) = delete;
    SqliteDatabase &operator=(const SqliteDatabase &) = delete;

    const QString &path() const { return _path; }
    sqlite3 *handle() const { return _db; }

    // Once SQLite reports the file damaged (corrupt, or not a database) the
    // connection writes nothing more: every change is refused with
    // damagedMessage(), the file is left exactly as it is (a copy is put
    // beside it for support) and StoreAlerts is told once.
    bool isDamaged() const { return _damaged; }
    QString damagedMessage() const;
    // The copy made when the damage was found; empty when none could be made.
    const QString &damagedCopy() const { return _damagedCopy; }
    // Another connection to the same file found it damaged: this one stops
    // writing too, without reporting the damage a second time.
    void takeDamage(const SqliteDatabase &other);
    // How long a statement waits for another connection's write lock before
    // it fails as busy.
    void setBusyTimeout(int ms);

    // The error of a failed call: notes damage, and names the file and the
    // reason when the file could not be opened, read or written.
    SqliteError failure(int rc);
    // Runs a script of one or more statements without parameters (schema
    // scripts, pragmas).
    void execScript(const QString &sql);
    // A prepared statement, kept in the connection's cache for the next use
    // of the same text.
    SqliteStatement prepare(const QString &sql);
    // Runs one statement with bound values; the number of rows changed.
    int execute(const QString &sql, const QVariantList &params = {});
    QList<DbRow> query(const QString &sql, const QVariantList &params = {});
    std::optional<DbRow> queryFirst(const QString &sql, const QVariantList &params = {});
    // The first column of the first row; none when there is no row.
    std::optional<QVariant> queryValue(const QString &sql, const QVariantList &params = {});

    qint64 lastInsertRowId() const;
    bool inTransaction() const;
    int userVersion();
    void setUserVersion(int version);
    bool tableExists(const QString &name);

    // "name" with every '"' doubled: a name that can only ever be a name.
    static QString quoteIdentifier(const QString &name);
    // "?, ?, ?" for n parameters.
    static QString placeholders(qsizetype n);

    // What goes between the parentheses of "x IN (...)" for a list of texts,
    // with its bound values: one parameter per text for short lists; past
    // that one parameter holding them all as a JSON array, since SQLite caps
    // the number of parameters of a statement.
    struct InList {
        QString sql;
        QVariantList params;
    };
    static InList inList(const QStringList &values);
    static constexpr qsizetype maxListedParameters = 999;

private:
    SqliteDatabase(sqlite3 *db, const QString &path);
    static std::unique_ptr<SqliteDatabase> openWith(const QString &path, int flags);
    void clearCache();
    void markDamaged();
    void refuseWrites();
    void refuseWriteWhenDamaged(sqlite3_stmt *stmt);
    static QString describeFileError(const QString &message, int rc, sqlite3 *db, const QString &path);
    bool _damaged = false;
    QString _damagedCopy;
    sqlite3 *_db;
    QString _path;
    QHash<QString, sqlite3_stmt *> _cache;
    // Statements whose text has a parameter per list element vary in
    // length; the cache is emptied of idle statements when it grows past
    // this many.
    static constexpr qsizetype maxCached = 256;
    // Cached statements handed out and not yet given back.
    QSet<sqlite3_stmt *> _inUse;
    friend class SqliteStatement;
};

// A transaction for the life of the object: BEGIN IMMEDIATE at the outermost
// level, a SAVEPOINT inside another transaction. Rolled back when destroyed
// without commit().
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase &db);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction &) = delete;
    SqliteTransaction &operator=(const SqliteTransaction &) = delete;
    void commit();

private:
    SqliteDatabase &_db;
    QString _savepoint;
    bool _open = true;
};
