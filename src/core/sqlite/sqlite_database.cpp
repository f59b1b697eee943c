/*
 * Wraps SQLite connections, prepared statements and transactions, turning each failing result code
 * it checks into a SqliteError. A connection hands out statements from a cache keyed by their SQL
 * text; a statement is bound, stepped and read, and goes back to the cache when it is released.
 * Values reach a statement one by one, as a list, or from a compact byte form that rows are
 * encoded into beforehand. Once a result code shows the file to be corrupt, the connection refuses
 * writes, and every later write reports the damage. Transactions nest through savepoints and roll
 * back unless they are committed.
 */
#include "sqlite/sqlite_database.h"

#include "sqlite/store_alerts.h"
#include "base/json.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif
#include <cstring>
#include <QStringEncoder>
#include <QVarLengthArray>

namespace {
// Whether this process may write `path`, judged with the rights it runs
// with (not the user who started it).
bool mayWrite(const QString &path)
{
#ifdef Q_OS_UNIX
    return ::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), W_OK, AT_EACCESS) == 0;
#else
    return QFileInfo(path).isWritable();
#endif
}

// With a handle the message is the connection's own, which belongs to its latest call, so it has
// to be read before another call replaces it. Without one only the general text for the code is
// left.
QString lastError(sqlite3 *db, int rc)
{
    if (db)
        return QString::fromUtf8(sqlite3_errmsg(db));
    return QString::fromUtf8(sqlite3_errstr(rc));
}
} // namespace

SqliteError::SqliteError(const QString &message, int code)
    : AppError(message)
    , _code(code)
{
}

// ---------------------------------------------------------------------------
// SqliteStatement

SqliteStatement::SqliteStatement(SqliteDatabase *db, sqlite3_stmt *stmt, bool cached)
    : _db(db)
    , _stmt(stmt)
    , _cached(cached)
{
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : _db(other._db)
    , _stmt(other._stmt)
    , _cached(other._cached)
    , _rowTemplate(std::move(other._rowTemplate))
    , _templateColumns(std::move(other._templateColumns))
    , _reuseTexts(other._reuseTexts)
    , _lastTexts(std::move(other._lastTexts))
    , _rowNumber(other._rowNumber)
    , _current(std::move(other._current))
    , _boundTexts(std::move(other._boundTexts))
{
    // Only one object may own the statement: with a null pointer here, the other's release()
    // returns at once instead of giving the statement back a second time.
    other._stmt = nullptr;
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    // Assigning to itself must do nothing, as release() would give up the very statement that is
    // to be kept. For any other source the old statement goes first, or it would stay marked as in
    // use.
    if (this != &other) {
        release();
        _db = other._db;
        _stmt = other._stmt;
        _cached = other._cached;
        _rowTemplate = std::move(other._rowTemplate);
        _templateColumns = std::move(other._templateColumns);
        _reuseTexts = other._reuseTexts;
        _lastTexts = std::move(other._lastTexts);
        _rowNumber = other._rowNumber;
        _current = std::move(other._current);
        _boundTexts = std::move(other._boundTexts);
        other._stmt = nullptr;
    }
    return *this;
}

SqliteStatement::~SqliteStatement() { release(); }

// A cached statement stays compiled and only becomes free for the next prepare() of its text; a
// private one is finalized. The reset ends its read of the database, and clearing the bindings
// drops pointers to texts that were bound without a copy. The database must still exist here, as
// its set of statements in use is changed.
void SqliteStatement::release() noexcept
{
    if (!_stmt)
        return;
    if (_cached) {
        sqlite3_reset(_stmt);
        sqlite3_clear_bindings(_stmt);
        _db->_inUse.remove(_stmt);
    } else {
        sqlite3_finalize(_stmt);
    }
    _stmt = nullptr;
}

// For calls that answer SQLITE_OK on success, such as the bind functions. The results of a step,
// SQLITE_ROW and SQLITE_DONE, would count as failures here.
void SqliteStatement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw _db->failure(rc);
}

namespace {
// How a value is bound: the one conversion of bind() and encodeRow().
enum class BoundKind : char { Null, Integer, Real, Text, Blob, OtherText };

// The null test comes first, so a null value binds as NULL whatever its type. A type not listed,
// such as a date, is stored as the text its toString() gives.
BoundKind boundKind(const QVariant &value)
{
    if (value.isNull())
        return BoundKind::Null;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return BoundKind::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return BoundKind::Real;
    case QMetaType::QByteArray:
        return BoundKind::Blob;
    case QMetaType::QString:
        return BoundKind::Text;
    default:
        return BoundKind::OtherText;
    }
}

// SQLite's integers are signed. An unsigned 64-bit value keeps its bits, so one above the signed
// range is stored as a negative number: 2^64 - 1 becomes -1.
sqlite3_int64 boundInteger(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? 1 : 0;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return static_cast<sqlite3_int64>(value.toULongLong());
    default:
        return value.toLongLong();
    }
}

// Refers to the string inside the variant without a copy. The variant must hold exactly a QString,
// and must live as long as the reference is used.
const QString &textOf(const QVariant &value) { return *static_cast<const QString *>(value.constData()); }

// The UTF-8 form of a text written at `out`, which has room for three bytes
// per UTF-16 unit; returns the end. Texts of the book tables are mostly
// ASCII (ids, paths, times): those are copied byte by byte, the rest goes
// through the encoder from the first other character on.
char *appendUtf8(char *out, const QString &text)
{
    // For "aé" the loop copies the "a" and stops at i = 1; the encoder then writes the two bytes
    // of "é" behind it, and the end returned is out + 3. A text that is ASCII throughout never
    // sets up an encoder.
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i < size && units[i] < 0x80; ++i)
        out[i] = static_cast<char>(units[i]);
    if (i == size)
        return out + size;
    QStringEncoder encoder(QStringEncoder::Utf8);
    return encoder.appendToBuffer(out + i, QStringView(units + i, size - i));
}
} // namespace

// Parameters count from 1. Texts and blobs are copied by SQLite here (SQLITE_TRANSIENT), so the
// value may go as soon as this returns.
void SqliteStatement::bind(int index, const QVariant &value)
{
    switch (boundKind(value)) {
    case BoundKind::Null:
        check(sqlite3_bind_null(_stmt, index));
        break;
    case BoundKind::Integer:
        check(sqlite3_bind_int64(_stmt, index, boundInteger(value)));
        break;
    case BoundKind::Real:
        check(sqlite3_bind_double(_stmt, index, value.toDouble()));
        break;
    case BoundKind::Blob: {
        const QByteArray bytes = value.toByteArray();
        check(sqlite3_bind_blob64(_stmt, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                  SQLITE_TRANSIENT));
        break;
    }
    case BoundKind::Text:
        bindText(index, textOf(value));
        break;
    case BoundKind::OtherText:
        bindText(index, value.toString());
        break;
    }
}

// An upper limit for what encodeRow() writes, so that the space can be taken before encoding. Each
// value counts a kind byte and eight bytes for a number or a length, and each UTF-16 unit three
// bytes. A row of 7, "ab" and null is given 9 + 15 + 9 = 33 bytes and uses 9 + 11 + 1 = 21.
qsizetype SqliteStatement::encodedSizeBound(const DbRow &row)
{
    qsizetype size = 0;
    for (const auto &entry : row) {
        const QVariant &value = entry.second;
        size += 1 + 8;
        switch (boundKind(value)) {
        case BoundKind::Text:
            size += textOf(value).size() * 3;
            break;
        case BoundKind::Blob:
            size += value.toByteArray().size();
            break;
        case BoundKind::OtherText:
            size += value.toString().size() * 3;
            break;
        default:
            break;
        }
    }
    return size;
}

char *SqliteStatement::encodeNull(char *out)
{
    *out++ = static_cast<char>(BoundKind::Null);
    return out;
}

char *SqliteStatement::encodeInteger(qint64 value, char *out)
{
    *out++ = static_cast<char>(BoundKind::Integer);
    const sqlite3_int64 n = value;
    // Copied as bytes, since values follow each other without padding and the target is rarely
    // aligned for a 64-bit number. bindEncodedAt() reads them back the same way.
    std::memcpy(out, &n, sizeof n);
    return out + sizeof n;
}

char *SqliteStatement::encodeText(const QString &text, char *out)
{
    *out++ = static_cast<char>(BoundKind::Text);
    // The length goes before the bytes, once they are written.
    char *length = out;
    out += sizeof(qint64);
    char *end = appendUtf8(out, text);
    const qint64 size = end - out;
    std::memcpy(length, &size, sizeof size);
    return end;
}

// Writes the values in the row's own order, without their names: the statement they are bound to
// must list its parameters in that order. Each value is a kind byte, followed by nothing for null,
// eight bytes for a number, or an eight-byte length and the bytes for a text or blob. The caller
// provides the room, as nothing is checked here.
char *SqliteStatement::encodeRow(const DbRow &row, char *out)
{
    for (const auto &entry : row) {
        const QVariant &value = entry.second;
        switch (boundKind(value)) {
        case BoundKind::Null:
            out = encodeNull(out);
            break;
        case BoundKind::Integer:
            out = encodeInteger(boundInteger(value), out);
            break;
        case BoundKind::Real: {
            *out++ = static_cast<char>(BoundKind::Real);
            const double d = value.toDouble();
            std::memcpy(out, &d, sizeof d);
            out += sizeof d;
            break;
        }
        case BoundKind::Blob: {
            *out++ = static_cast<char>(BoundKind::Blob);
            const QByteArray bytes = value.toByteArray();
            const qint64 size = bytes.size();
            std::memcpy(out, &size, sizeof size);
            out += sizeof size;
            std::memcpy(out, bytes.constData(), size_t(size));
            out += size;
            break;
        }
        case BoundKind::Text:
            out = encodeText(textOf(value), out);
            break;
        case BoundKind::OtherText:
            // Written with the kind Text, so OtherText never appears in encoded data and the
            // reader needs no case for it.
            out = encodeText(value.toString(), out);
            break;
        }
    }
    return out;
}

void SqliteStatement::bindEncoded(const char *data, int count)
{
    // SQLite takes a parameter that was never bound as NULL without complaint, so a row with too
    // few values would be stored with gaps. Hence the counts must match exactly.
    const int expected = sqlite3_bind_parameter_count(_stmt);
    if (expected != count)
        throw SqliteError(QStringLiteral("Statement takes %1 parameters, %2 given").arg(expected).arg(count),
                          SQLITE_RANGE);
    bindEncodedAt(data, count, 1);
}

// Binds `count` encoded values from parameter `first` on, so that one statement can take several
// runs of values. With first = 3 and count = 2 the statement needs at least 3 - 1 + 2 = 4
// parameters. Texts and blobs are bound in place (SQLITE_STATIC): `data` must stay unchanged and
// where it is until the statement is reset, bound anew or released.
void SqliteStatement::bindEncodedAt(const char *data, int count, int first)
{
    if (first < 1 || first - 1 + count > sqlite3_bind_parameter_count(_stmt))
        throw SqliteError(QStringLiteral("Statement takes %1 parameters, %2 given from %3")
                              .arg(sqlite3_bind_parameter_count(_stmt))
                              .arg(count)
                              .arg(first),
                          SQLITE_RANGE);
    // Copies a fixed-size part out and moves `data` past it. The kinds must be read strictly in
    // sequence, as only the length of one value tells where the next begins.
    const auto take = [&data](void *into, size_t size) {
        std::memcpy(into, data, size);
        data += size;
    };
    for (int i = first; i < first + count; ++i) {
        const auto kind = static_cast<BoundKind>(*data++);
        switch (kind) {
        case BoundKind::Integer: {
            sqlite3_int64 n = 0;
            take(&n, sizeof n);
            check(sqlite3_bind_int64(_stmt, i, n));
            break;
        }
        case BoundKind::Real: {
            double d = 0;
            take(&d, sizeof d);
            check(sqlite3_bind_double(_stmt, i, d));
            break;
        }
        case BoundKind::Text:
        case BoundKind::Blob: {
            qint64 size = 0;
            take(&size, sizeof size);
            const int rc = kind == BoundKind::Text
                ? sqlite3_bind_text64(_stmt, i, data, static_cast<sqlite3_uint64>(size), SQLITE_STATIC, SQLITE_UTF8)
                : sqlite3_bind_blob64(_stmt, i, data, static_cast<sqlite3_uint64>(size), SQLITE_STATIC);
            check(rc);
            data += size;
            break;
        }
        default:
            check(sqlite3_bind_null(_stmt, i));
            break;
        }
    }
}

void SqliteStatement::bindText(int index, const QString &text)
{
    // Encoded on the stack for the usual short texts; SQLite takes a copy.
    QVarLengthArray<char, 512> utf8(text.size() * 3);
    const char *end = appendUtf8(utf8.data(), text);
    check(sqlite3_bind_text64(_stmt, index, utf8.constData(), static_cast<sqlite3_uint64>(end - utf8.constData()),
                              SQLITE_TRANSIENT, SQLITE_UTF8));
}

void SqliteStatement::bindAll(const QVariantList &values)
{
    const int expected = sqlite3_bind_parameter_count(_stmt);
    if (expected != values.size())
        throw SqliteError(QStringLiteral("Statement takes %1 parameters, %2 given").arg(expected).arg(values.size()),
                          SQLITE_RANGE);
    // The texts are encoded into one buffer the statement keeps until its
    // next bindAll, reset or release, and bound without SQLite taking a copy
    // of each: a batch of a hundred thousand rows binds millions of texts.
    // The buffer is sized before the first one is bound, so it does not move
    // under the texts bound from it.
    qsizetype room = 0;
    // Three bytes per UTF-16 unit is the most UTF-8 can need: texts of 4 and 6 units ask for 30
    // bytes. The buffer only ever grows here, so a statement run again and again soon stops
    // allocating.
    for (const QVariant &value : values)
        if (value.typeId() == QMetaType::QString)
            room += static_cast<const QString *>(value.constData())->size() * 3;
    if (_boundTexts.size() < room)
        _boundTexts.resize(room);
    char *next = _boundTexts.data();
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        // Everything but texts goes through bind(), which leaves nothing in the shared buffer, so
        // `next` stays where it is.
        if (value.typeId() != QMetaType::QString || value.isNull()) {
            bind(i + 1, value);
            continue;
        }
        char *end = appendUtf8(next, *static_cast<const QString *>(value.constData()));
        check(sqlite3_bind_text64(_stmt, i + 1, next, static_cast<sqlite3_uint64>(end - next), SQLITE_STATIC,
                                  SQLITE_UTF8));
        next = end;
    }
}

// Returns true while there is a row to read and false at the end. The values read from the row
// before are dropped first, as value() would otherwise go on returning them.
bool SqliteStatement::step()
{
    _current.clear();
    // Counts on through reset(), so a text remembered from an earlier run never passes for one of
    // the current row in columnText().
    ++_rowNumber;
    const int rc = sqlite3_step(_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is made before the reset, while the connection still describes the failed step.
    // The reset then leaves the statement ready to be bound and run again.
    SqliteError error = _db->failure(rc);
    sqlite3_reset(_stmt);
    throw error;
}

// Steps to the end, passing over any rows returned. The count is SQLite's for the latest insert,
// update or delete on the connection, so after a statement of another kind it still tells of an
// earlier one.
int SqliteStatement::run()
{
    while (step()) {
    }
    return sqlite3_changes(_db->_db);
}

// Bindings are cleared as well, so the next run starts from NULL parameters and no pointer to a
// text bound in place is left behind.
void SqliteStatement::reset()
{
    _current.clear();
    sqlite3_reset(_stmt);
    sqlite3_clear_bindings(_stmt);
}

DbRow SqliteStatement::row(const DbRow &names, const std::vector<int> &columns) const
{
    DbRow out = names;
    fillRow(out, columns);
    return out;
}

// `columns` must hold one column number for each entry of the row, in the order the row is walked.
// An entry whose number is -1 (a name columnIndexes() did not find) becomes a null value.
void SqliteStatement::fillRow(DbRow &row, const std::vector<int> &columns) const
{
    size_t k = 0;
    for (auto &entry : row)
        entry.second = value(columns[k++]);
}

// The comparison is exact, including case, and the first column of that name wins; -1 means there
// is none.
int SqliteStatement::columnIndex(const QString &name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (columnName(i) == name)
            return i;
    }
    return -1;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(_stmt); }

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(_stmt, column));
}

// Each column is converted at most once per row and kept until the next step() or reset(). A slot
// without a value means "not read yet", which differs from a column read as NULL. A negative
// column gives a null value, so a missing column can be passed straight on.
QVariant SqliteStatement::value(int column) const
{
    if (column < 0)
        return QVariant();
    const auto index = static_cast<size_t>(column);
    if (_current.size() <= index)
        _current.resize(static_cast<size_t>(columnCount()) > index ? static_cast<size_t>(columnCount()) : index + 1);
    std::optional<QVariant> &slot = _current[index];
    if (!slot)
        slot = readValue(column);
    return *slot;
}

bool SqliteStatement::isNull(int column) const
{
    return column < 0 || sqlite3_column_type(_stmt, column) == SQLITE_NULL;
}

// Goes by the type of the stored value, not the declared type of the column: in SQLite one column
// may hold an integer in one row and a text in the next.
QVariant SqliteStatement::readValue(int column) const
{
    switch (sqlite3_column_type(_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qint64>(sqlite3_column_int64(_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(_stmt, column));
    case SQLITE_TEXT:
        return QVariant(columnText(column));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(_stmt, column)));
    }
    default:
        return QVariant();
    }
}

int SqliteStatement::columnType(int column) const
{
    return column < 0 ? SQLITE_NULL : sqlite3_column_type(_stmt, column);
}

qint64 SqliteStatement::columnInt64(int column) const
{
    return static_cast<qint64>(sqlite3_column_int64(_stmt, column));
}

QString SqliteStatement::columnText(int column) const
{
    // The text is asked for before its size: this call may convert the value to UTF-8, and the
    // size must be that of the converted form.
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(_stmt, column));
    const int size = sqlite3_column_bytes(_stmt, column);
    if (!_reuseTexts)
        return QString::fromUtf8(text, size);
    if (_lastTexts.size() <= static_cast<size_t>(column))
        _lastTexts.resize(static_cast<size_t>(column) + 1);
    LastText &last = _lastTexts[static_cast<size_t>(column)];
    const auto sameAs = [text, size](const LastText &other) {
        return other.raw.size() == size && std::memcmp(other.raw.constData(), text, static_cast<size_t>(size)) == 0;
    };
    // Comparing stops for a column whose texts seldom repeat. The first 16 misses are free; after
    // that a quarter as many hits are needed. At 20 misses, 5 hits (5 * 4 = 20) keep it going and
    // 4 do not. Once stopped it stays so, as hits are only counted after a comparison.
    const bool comparePays = last.misses <= 16 || last.hits * 4 >= last.misses;
    if (comparePays && sameAs(last)) {
        ++last.hits;
        last.row = _rowNumber;
        return last.text;
    }
    ++last.misses;
    // The raw bytes are kept even when this column is no longer compared with its own last text,
    // as later columns of the same row look for their text here.
    last.raw.resize(size);
    std::memcpy(last.raw.data(), text, static_cast<size_t>(size));
    last.row = _rowNumber;
    // The same text in another column of this row (a file's name, its
    // preview title and its title are often one text).
    for (const LastText &other : _lastTexts) {
        // The row number leaves out columns not yet read in this row, whose entries still hold a
        // text of an earlier one. A match hands on the existing QString, which shares its
        // characters, instead of decoding the bytes again.
        if (&other != &last && other.row == _rowNumber && sameAs(other)) {
            last.text = other.text;
            return last.text;
        }
    }
    last.text = QString::fromUtf8(text, size);
    return last.text;
}

// Gives the column number for each name, in the order of `names`, and -1 for a name the statement
// lacks. Where two columns share a name the last one counts, as in row().
std::vector<int> SqliteStatement::columnIndexes(const QStringList &names) const
{
    std::vector<int> out(static_cast<size_t>(names.size()), -1);
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        const qsizetype k = names.indexOf(columnName(i));
        if (k >= 0)
            out[static_cast<size_t>(k)] = i;
    }
    return out;
}

DbRow SqliteStatement::row() const
{
    // Names and column numbers are worked out on the first call and kept with the statement, so
    // further rows only fill in values.
    if (!_rowTemplate) {
        _rowTemplate.emplace();
        const int n = columnCount();
        for (int i = 0; i < n; ++i) {
            // A name that comes twice (a join without aliases) keeps its
            // first place and the last value, as inserting into a map would.
            const QString name = columnName(i);
            // Columns id, name, id give the entries id and name, with the column numbers 2 and 1.
            // The two lists must stay in step, as the values are filled in by position.
            if (_rowTemplate->insertIfAbsent(name, QVariant()))
                _templateColumns.push_back(i);
            else
                _templateColumns[static_cast<size_t>(_rowTemplate->keys().indexOf(name))] = i;
        }
    }
    DbRow out = *_rowTemplate;
    size_t k = 0;
    for (auto &entry : out)
        entry.second = value(_templateColumns[k++]);
    return out;
}

// ---------------------------------------------------------------------------
// SqliteDatabase

SqliteDatabase::SqliteDatabase(sqlite3 *db, const QString &path)
    : _db(db)
    , _path(path)
{
}

// A folder that cannot be created is not reported here: opening the file then fails, and
// describeFileError() names the missing folder. The connection has no mutex of its own, so two
// threads must not use it at the same time.
std::unique_ptr<SqliteDatabase> SqliteDatabase::open(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty())
        QDir().mkpath(folder);
    return openWith(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
}

// Creates neither the folder nor the file: a missing database is an error here.
std::unique_ptr<SqliteDatabase> SqliteDatabase::openForReading(const QString &path)
{
    return openWith(path, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
}

// Must come before the first connection is opened, as SQLite takes this setting only until it is
// initialized. The static makes it run once, even when several threads open databases at the same
// moment. Without memory statistics SQLite need not keep a shared count at each allocation.
void SqliteDatabase::initializeLibrary()
{
    static const bool initialized = [] {
        // Refused once the library is initialised (someone else used it
        // first): it then counts, as before.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return sqlite3_initialize() == SQLITE_OK;
    }();
    (void)initialized;
}

std::unique_ptr<SqliteDatabase> SqliteDatabase::openWith(const QString &path, int flags)
{
    initializeLibrary();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags, nullptr);
    // SQLite usually returns a handle even when opening fails. It holds the error message, so it
    // is read first, and it must be closed all the same.
    if (rc != SQLITE_OK) {
        const QString message = describeFileError(lastError(db, rc), rc, db, path);
        sqlite3_close_v2(db);
        throw SqliteError(message, rc);
    }
    sqlite3_extended_result_codes(db, 1);
    return std::unique_ptr<SqliteDatabase>(new SqliteDatabase(db, path));
}

// Makes the error for a failed call; the caller throws it. A code that means corruption also stops
// all writing on this connection.
SqliteError SqliteDatabase::failure(int rc)
{
    // Extended codes carry the primary code in their low byte: 266, a failed read, gives 10, the
    // general I/O error.
    const int primary = rc & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        markDamaged();
    // After damage SQLite answers writes with "read-only", because refuseWrites() made the
    // connection so. The message tells of the damage instead, which is the real cause.
    if (_damaged && primary == SQLITE_READONLY)
        return SqliteError(damagedMessage(), rc);
    return SqliteError(describeFileError(lastError(_db, rc), rc, _db, _path), rc);
}

QString SqliteDatabase::describeFileError(const QString &message, int rc, sqlite3 *db, const QString &path)
{
    const int primary = rc & 0xff;
    if (primary != SQLITE_CANTOPEN && primary != SQLITE_READONLY && primary != SQLITE_PERM && primary != SQLITE_IOERR
        && primary != SQLITE_FULL)
        return message;
    // SQLite names neither the file nor why it could not use it.
    QString reason;
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    if (systemError != 0)
        reason = QString::fromLocal8Bit(std::strerror(systemError));
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    // A cause that can be seen in the file system replaces the system's error text, as it says
    // what to put right. The folder counts as much as the file, since SQLite creates its journal
    // or log beside the database. The bare code appears only when nothing else is known.
    if (!folder.exists())
        reason = QStringLiteral("the folder %1 does not exist").arg(folder.absoluteFilePath());
    else if (!mayWrite(folder.absoluteFilePath()))
        reason = QStringLiteral("the folder %1 is read-only").arg(folder.absoluteFilePath());
    else if (file.exists() && !mayWrite(path))
        reason = QStringLiteral("the file is read-only");
    else if (reason.isEmpty())
        reason = QStringLiteral("error code %1").arg(rc);
    // All three texts go in with one call, so a path that itself contains "%3" is not taken for a
    // place to fill.
    return QStringLiteral("%1: %2 (%3)").arg(message, QDir::toNativeSeparators(path), reason);
}

void SqliteDatabase::markDamaged()
{
    // Later errors of the same kind end here, so one connection makes one copy and one report.
    if (_damaged)
        return;
    refuseWrites();
    // A copy of the file as found, for support; the file itself is never
    // touched again, let alone recreated.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString copy = _path + QStringLiteral(".damaged-") + stamp;
    bool copied = QFile::copy(_path, copy);
    for (const char *suffix : {"-wal", "-shm"}) {
        const QString side = _path + QLatin1String(suffix);
        // The write-ahead log may hold commits that have not reached the main file, so a copy
        // without it could lack the latest changes.
        if (copied && QFileInfo::exists(side))
            copied = QFile::copy(side, copy + QLatin1String(suffix));
    }
    // The copy is named only when every file present was copied, so the message never points to an
    // incomplete one. It is set before the report, whose text mentions it.
    if (copied)
        _damagedCopy = copy;
    StoreAlerts::report(_path, _damagedCopy, damagedMessage());
}

// For a second connection to the same file: it stops writing too and names the copy already made,
// without making or reporting another.
void SqliteDatabase::takeDamage(const SqliteDatabase &other)
{
    if (_damaged || !other._damaged)
        return;
    refuseWrites();
    _damagedCopy = other._damagedCopy;
}

void SqliteDatabase::refuseWrites()
{
    _damaged = true;
    // From now on SQLite itself refuses every change, whatever path a write
    // takes, and closing leaves the write-ahead log as it is.
    sqlite3_exec(_db, "PRAGMA query_only = ON", nullptr, nullptr, nullptr);
    sqlite3_db_config(_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

void SqliteDatabase::setBusyTimeout(int ms) { sqlite3_busy_timeout(_db, ms); }

QString SqliteDatabase::damagedMessage() const
{
    QString text = QStringLiteral("The database file %1 is damaged. Nothing more is written to it, so that what it "
                                  "still holds is not lost")
                       .arg(QDir::toNativeSeparators(_path));
    if (!_damagedCopy.isEmpty())
        text += QStringLiteral("; a copy for support was kept at %1").arg(QDir::toNativeSeparators(_damagedCopy));
    return text + QLatin1Char('.');
}

// Needed for statements compiled before the damage was found and still in the cache. Reading
// statements pass, so what the file still holds can be read.
void SqliteDatabase::refuseWriteWhenDamaged(sqlite3_stmt *stmt)
{
    if (_damaged && !sqlite3_stmt_readonly(stmt))
        throw SqliteError(damagedMessage(), SQLITE_CORRUPT);
}

// The cached statements go first, because SQLite keeps a connection alive behind the scenes while
// one of its statements is left. No SqliteStatement may outlive this object, as its release()
// reaches back into it.
SqliteDatabase::~SqliteDatabase()
{
    clearCache();
    sqlite3_close_v2(_db);
}

// No cached statement may be in use at this point: its SqliteStatement would be left pointing to a
// finalized one.
void SqliteDatabase::clearCache()
{
    for (sqlite3_stmt *stmt : std::as_const(_cache))
        sqlite3_finalize(stmt);
    _cache.clear();
    _inUse.clear();
}

// Takes several statements in one text. Those before a failing one keep their effect unless a
// transaction around them is rolled back.
void SqliteDatabase::execScript(const QString &sql)
{
    char *error = nullptr;
    const int rc = sqlite3_exec(_db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // Taken before failure() is called, which may run a statement of its own on this
        // connection when it finds damage.
        const QString message = error ? QString::fromUtf8(error) : lastError(_db, rc);
        sqlite3_free(error);
        SqliteError failed = failure(rc);
        if (_damaged && (rc & 0xff) == SQLITE_READONLY)
            throw failed;
        throw SqliteError(describeFileError(message, rc, _db, _path), rc);
    }
}

// Returns a statement ready for binding. `sql` must be a single statement, as anything after the
// first is ignored. The same text shares one compiled statement as long as its uses do not
// overlap.
SqliteStatement SqliteDatabase::prepare(const QString &sql)
{
    auto it = _cache.constFind(sql);
    if (it != _cache.constEnd() && !_inUse.contains(it.value())) {
        refuseWriteWhenDamaged(it.value());
        _inUse.insert(it.value());
        return SqliteStatement(this, it.value(), true);
    }
    // A full cache drops every idle statement at once rather than choosing among them. Those in
    // use must stay, so the cache can pass its limit while many are held.
    if (it == _cache.constEnd() && _cache.size() >= maxCached) {
        for (auto c = _cache.begin(); c != _cache.end();) {
            if (_inUse.contains(c.value())) {
                ++c;
            } else {
                sqlite3_finalize(c.value());
                c = _cache.erase(c);
            }
        }
        // Erasing changed the map, so the end found earlier no longer counts and the test below
        // needs a new one.
        it = _cache.constEnd();
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v3(_db, text.constData(), static_cast<int>(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        throw failure(rc);
    if (_damaged && !sqlite3_stmt_readonly(stmt)) {
        // No SqliteStatement owns it yet, so it has to be finalized here before the throw.
        sqlite3_finalize(stmt);
        throw SqliteError(damagedMessage(), SQLITE_CORRUPT);
    }
    if (it == _cache.constEnd()) {
        _cache.insert(sql, stmt);
        _inUse.insert(stmt);
        return SqliteStatement(this, stmt, true);
    }
    // The cached copy is busy (a nested use of the same text): a private one.
    return SqliteStatement(this, stmt, false);
}

int SqliteDatabase::execute(const QString &sql, const QVariantList &params)
{
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    return stmt.run();
}

QList<DbRow> SqliteDatabase::query(const QString &sql, const QVariantList &params)
{
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    QList<DbRow> rows;
    while (stmt.step())
        rows.append(stmt.row());
    return rows;
}

std::optional<DbRow> SqliteDatabase::queryFirst(const QString &sql, const QVariantList &params)
{
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    if (!stmt.step())
        return std::nullopt;
    return stmt.row();
}

// An empty result means there was no row; a row whose first column is NULL gives a null QVariant
// inside the optional. tableExists() relies on the difference.
std::optional<QVariant> SqliteDatabase::queryValue(const QString &sql, const QVariantList &params)
{
    SqliteStatement stmt = prepare(sql);
    stmt.bindAll(params);
    if (!stmt.step() || stmt.columnCount() < 1)
        return std::nullopt;
    return stmt.value(0);
}

qint64 SqliteDatabase::lastInsertRowId() const { return sqlite3_last_insert_rowid(_db); }

// SQLite switches autocommit off for as long as a transaction is open, so this also notices one
// that SQLite itself has rolled back after an error.
bool SqliteDatabase::inTransaction() const { return sqlite3_get_autocommit(_db) == 0; }

int SqliteDatabase::userVersion()
{
    return static_cast<int>(queryValue(QStringLiteral("PRAGMA user_version")).value_or(QVariant(0)).toLongLong());
}

void SqliteDatabase::setUserVersion(int version)
{
    // A pragma takes no bound parameter; the value is an integer we format.
    execScript(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

bool SqliteDatabase::tableExists(const QString &name)
{
    return queryValue(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {name})
        .has_value();
}

// Doubling the inner quotes keeps the name one identifier: a"b becomes "a""b".
QString SqliteDatabase::quoteIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString SqliteDatabase::placeholders(qsizetype n)
{
    QString out;
    // Three characters for each mark and its separator: four marks need 10 of the 12 reserved.
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        if (i)
            out += QStringLiteral(", ");
        out += QLatin1Char('?');
    }
    return out;
}

// Gives the inside of an IN (...) and the parameters for it. Up to the limit each value is a
// parameter of its own. A longer list travels as one JSON text that json_each() unfolds, which
// stays clear of SQLite's limit on parameters and has the same SQL, and so the same cached
// statement, for every length.
SqliteDatabase::InList SqliteDatabase::inList(const QStringList &values)
{
    InList out;
    if (values.size() <= maxListedParameters) {
        out.sql = placeholders(values.size());
        out.params.reserve(values.size());
        for (const QString &v : values)
            out.params << v;
        return out;
    }
    Json array = Json::array();
    for (const QString &v : values)
        array.push_back(v.toStdString());
    out.sql = QStringLiteral("SELECT value FROM json_each(?)");
    out.params << QString::fromStdString(array.dump());
    return out;
}

// ---------------------------------------------------------------------------
// SqliteTransaction

SqliteTransaction::SqliteTransaction(SqliteDatabase &db)
    : _db(db)
{
    // A write transaction on a damaged file is refused with what happened,
    // rather than with SQLite's "readonly database".
    if (db.isDamaged())
        throw SqliteError(db.damagedMessage(), SQLITE_CORRUPT);
    // SQLite cannot begin a transaction inside another, so a nested one becomes a savepoint. The
    // number makes its name unique, and is atomic because connections may be used on different
    // threads.
    if (db.inTransaction()) {
        static std::atomic<quint64> counter = 0;
        _savepoint = QStringLiteral("sp_%1").arg(++counter);
        db.execScript(QStringLiteral("SAVEPOINT ") + _savepoint);
    } else {
        // IMMEDIATE takes the write lock now, so a busy database shows here and not halfway
        // through the writes.
        db.execScript(QStringLiteral("BEGIN IMMEDIATE"));
    }
}

SqliteTransaction::~SqliteTransaction()
{
    if (!_open)
        return;
    try {
        if (_savepoint.isEmpty()) {
            // After some errors, such as a full disk, SQLite has already rolled back by itself,
            // and a second ROLLBACK would fail.
            if (_db.inTransaction())
                _db.execScript(QStringLiteral("ROLLBACK"));
        } else {
            // ROLLBACK TO undoes the changes but leaves the savepoint in place; the RELEASE
            // removes it, so that the outer transaction goes on as before.
            _db.execScript(QStringLiteral("ROLLBACK TO ") + _savepoint);
            _db.execScript(QStringLiteral("RELEASE ") + _savepoint);
        }
    } catch (...) {
        // A failed rollback leaves nothing more to undo here.
    }
}

// A nested commit only merges its changes into the outer transaction: they are lost if that one is
// rolled back.
void SqliteTransaction::commit()
{
    if (!_open)
        return;
    if (_savepoint.isEmpty())
        _db.execScript(QStringLiteral("COMMIT"));
    else
        _db.execScript(QStringLiteral("RELEASE ") + _savepoint);
    // Reached only when the statement succeeded. After a failed COMMIT the transaction still
    // counts as open, and the destructor rolls it back.
    _open = false;
}
