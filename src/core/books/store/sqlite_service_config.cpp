// The Config table: the settings store and the named keys built on it.
#include "books/store/sqlite_service.h"
#include "base/search_text.h"

#include "base/format_util.h"
#include "platform/device_info.h"

namespace {
// These strings are the ids of rows in Config, so changing one makes values already stored under
// the old id unreachable.
const QString kUserId = QStringLiteral("coordinatorUserIdKey");
const QString kUrl = QStringLiteral("coordinatorUrlKey");
const QString kLastApiCall = QStringLiteral("coordinatorLastAPICallKey");
const QString kBookClick = QStringLiteral("userBookClick");
const QString kSectionClick = QStringLiteral("userSectionClick");
const QString kSearchHistory = QStringLiteral("userSearchHistory");
const QString kDeviceId = QStringLiteral("deviceID");
// A fixed name-based UUID that some installations stored as their device id;
// it identifies nothing, so it counts as no id.
const QString kSharedDeviceId = QStringLiteral("e129f27c-5103-5c5c-844b-cdf0a15e160d");

// Strict parse: "12" gives 12, while an absent value, an empty string, "1.5" or a number too big
// for qint64 leaves ok false and throws. The id is passed in only to name the key in the error.
qint64 parseDecimal(const QString &id, const std::optional<QString> &value)
{
    bool ok = false;
    const qint64 n = value ? value->toLongLong(&ok, 10) : 0;
    if (!ok)
        throw AppError(QStringLiteral("Config value of \"%1\" is not a decimal integer").arg(id));
    return n;
}
} // namespace

QCoro::Task<> SQLIteService::insertConfig(DBConfigEntry entry)
{
    SqliteDatabase *db = co_await _openDatabase();
    // The write takes effect through tx.commit(), which is reached only if execute() did not
    // throw.
    SqliteTransaction tx(*db);
    const DbRow row = entry.toDBJson();
    // The SQL text and the arguments both come from the same row, which keeps placeholders and
    // values in step. Replace lets a second insert with an existing id overwrite the row, and
    // _writeConfig relies on that.
    db->execute(DbBatch::insertSql(QStringLiteral("Config"), row, ConflictAlgorithm::Replace), row.values());
    tx.commit();
}

QCoro::Task<> SQLIteService::updateConfig(DBConfigEntry entry)
{
    SqliteDatabase *db = co_await _openDatabase();
    SqliteTransaction tx(*db);
    const DbRow row = entry.toDBJson();
    QVariantList args = row.values();
    // The id goes last because its placeholder, in the WHERE clause, follows those of the SET
    // list.
    args << (entry.id ? QVariant(*entry.id) : QVariant());
    db->execute(DbBatch::updateSql(QStringLiteral("Config"), row, QStringLiteral("id = ?")), args);
    tx.commit();
}

QCoro::Task<> SQLIteService::deleteConfig(DBConfigEntry entry)
{
    SqliteDatabase *db = co_await _openDatabase();
    SqliteTransaction tx(*db);
    // Only the id selects the row, so callers may pass an entry whose value is std::nullopt.
    db->execute(QStringLiteral("DELETE FROM Config WHERE id = ?"), {entry.id ? QVariant(*entry.id) : QVariant()});
    tx.commit();
}

QCoro::Task<std::optional<DBConfigEntry>> SQLIteService::getConfig(QString id)
{
    SqliteDatabase *db = co_await _openDatabase();
    const auto row = db->queryFirst(QStringLiteral("SELECT id, value FROM Config WHERE id = ?"), {id});
    if (!row)
        co_return std::nullopt;
    co_return DBConfigEntry::fromDBJson(*row);
}

QCoro::Task<SQLIteService::ConfigMap> SQLIteService::getConfigs(QStringList ids)
{
    SqliteDatabase *db = co_await _openDatabase();
    ConfigMap out;
    // An empty id list has nothing to look up, so no IN clause is built for it.
    if (ids.isEmpty())
        co_return out;
    const SqliteDatabase::InList list = SqliteDatabase::inList(ids);
    const QList<DbRow> rows =
        db->query(QStringLiteral("SELECT id, value FROM Config WHERE id IN (%1)").arg(list.sql), list.params);
    // Ids without a row are simply absent from the result, so it can be smaller than the list
    // asked for. getSetting counts on this to notice missing settings.
    for (const DbRow &row : rows) {
        const DBConfigEntry entry = DBConfigEntry::fromDBJson(row);
        if (entry.id)
            out.insert(*entry.id, entry.value);
    }
    co_return out;
}

QCoro::Task<SQLIteService::SettingsMap> SQLIteService::getSetting()
{
    SettingsMap settings{
        {QStringLiteral("userDirection"), QStringLiteral("Horizontal")},
        {QStringLiteral("userMode"), QStringLiteral("Multiple")},
        {QStringLiteral("creatorName"), QStringLiteral("false")},
        {QStringLiteral("compress"), QStringLiteral("false")},
        {QStringLiteral("quality"), QStringLiteral("high")},
        {QStringLiteral("autoDownload"), QStringLiteral("false")},
    };
    // The map of defaults also supplies the ids to look up, so a setting added to it is read,
    // checked and written with no other change here.
    const ConfigMap stored = co_await getConfigs(settings.keys());
    // Only ids from the defaults were requested and map keys are unique, so equal sizes mean every
    // setting has a row. With five of the six stored, 5 != 6 and the stored five are ignored.
    if (stored.size() == settings.size()) {
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            // A row that exists without a value counts towards the size check but is an error
            // here; it does not fall back to the default.
            if (!it.value())
                throw AppError(QStringLiteral("Setting \"%1\" has no value").arg(it.key()));
            settings.insert(it.key(), *it.value());
        }
        co_return settings;
    }
    // Some are missing: all six go back to their defaults.
    for (const auto &entry : settings)
        co_await insertConfig(DBConfigEntry(entry.first, entry.second));
    // The stored values were never merged on this path, so settings still holds the pure defaults
    // just written.
    co_return settings;
}

// ---- helpers of the named keys ----

QCoro::Task<QString> SQLIteService::_getTextConfig(QString id)
{
    // A missing row and a row without a value both read as an empty string, so callers cannot tell
    // them apart.
    const std::optional<DBConfigEntry> entry = co_await getConfig(id);
    if (!entry || !entry->value)
        co_return QString(QLatin1String(""));
    co_return *entry->value;
}

QCoro::Task<qint64> SQLIteService::_getIntConfig(QString id)
{
    // Only a missing row reads as 0. A row that is present but has no value, or text that is not a
    // number, throws from parseDecimal.
    const std::optional<DBConfigEntry> entry = co_await getConfig(id);
    if (!entry)
        co_return 0;
    co_return parseDecimal(id, entry->value);
}

// The row holds the new value afterwards, whether it existed or not.
QCoro::Task<> SQLIteService::_writeConfig(QString id, QString value)
{
    co_await insertConfig(DBConfigEntry(id, value));
}

QCoro::Task<> SQLIteService::_incrementConfig(QString id)
{
    // A counter with no row starts from 0, so the first increment stores "1"; a stored "41"
    // becomes "42". A value that cannot be parsed throws here, before anything is written.
    const qint64 counter = co_await _getIntConfig(id);
    co_await _writeConfig(id, QString::number(counter + 1));
}

// ---- named keys ----

QCoro::Task<QString> SQLIteService::getCoordinatorUserId() { return _getTextConfig(kUserId); }
QCoro::Task<> SQLIteService::setCoordinatorUserId(QString id) { return _writeConfig(kUserId, id); }

// The delete runs only when a non-empty id is read back; a row holding an empty string is left in
// place and still reads as empty.
QCoro::Task<> SQLIteService::deleteCoordinatorUserId()
{
    const QString userId = co_await getCoordinatorUserId();
    if (!userId.isEmpty())
        co_await deleteConfig(DBConfigEntry(kUserId, std::nullopt));
}

QCoro::Task<QString> SQLIteService::getCoordinatorUrl() { return _getTextConfig(kUrl); }
QCoro::Task<> SQLIteService::setCoordinatorUrl(QString url) { return _writeConfig(kUrl, url); }

QCoro::Task<> SQLIteService::deleteCoordinatorUrl()
{
    const QString url = co_await getCoordinatorUrl();
    if (!url.isEmpty())
        co_await deleteConfig(DBConfigEntry(kUrl, std::nullopt));
}

QCoro::Task<qint64> SQLIteService::getCoordinatorLastAPICall() { return _getIntConfig(kLastApiCall); }

QCoro::Task<> SQLIteService::setCoordinatorLastAPICall(qint64 millis)
{
    // This is a plain function handing on the task of _writeConfig, whose parameters are taken by
    // value, so the temporary string outlives this call.
    return _writeConfig(kLastApiCall, QString::number(millis));
}

QCoro::Task<> SQLIteService::deleteCoordinatorLastAPICall()
{
    const qint64 lastCall = co_await getCoordinatorLastAPICall();
    // Zero stands for both no row and a stored "0", and neither leads to a delete.
    if (lastCall != 0)
        co_await deleteConfig(DBConfigEntry(kLastApiCall, std::nullopt));
}

QCoro::Task<qint64> SQLIteService::getUserBookClick() { return _getIntConfig(kBookClick); }
QCoro::Task<qint64> SQLIteService::getUserSectionClick() { return _getIntConfig(kSectionClick); }
QCoro::Task<> SQLIteService::incrementUserBookClick() { return _incrementConfig(kBookClick); }
QCoro::Task<> SQLIteService::incrementUserSectionClick() { return _incrementConfig(kSectionClick); }
// Resetting stores "0" and keeps the row; _getIntConfig gives the same 0 as for a missing row.
QCoro::Task<> SQLIteService::resetUserBookClick() { return _writeConfig(kBookClick, QStringLiteral("0")); }
QCoro::Task<> SQLIteService::resetUserSectionClick() { return _writeConfig(kSectionClick, QStringLiteral("0")); }

QCoro::Task<> SQLIteService::setSearchHistory(QStringList entries)
{
    // Escaped, so an entry holding ";" comes back whole.
    return _writeConfig(kSearchHistory, SearchText::encodeHistory(entries));
}

QCoro::Task<QStringList> SQLIteService::getSearchHistory()
{
    // No row or no value means an empty history, and decodeHistory is not called.
    const std::optional<DBConfigEntry> entry = co_await getConfig(kSearchHistory);
    if (!entry || !entry->value)
        co_return QStringList();
    co_return SearchText::decodeHistory(*entry->value);
}

QCoro::Task<QString> SQLIteService::getDeviceId()
{
    // Any failure, in reading or in storing, ends in the catch below and yields an empty string,
    // so callers must be ready for an empty id.
    try {
        const std::optional<DBConfigEntry> entry = co_await getConfig(kDeviceId);
        // A missing, empty or shared id falls through to a newly generated one, which replaces the
        // old row.
        if (entry && entry->value && !entry->value->isEmpty() && *entry->value != kSharedDeviceId)
            co_return *entry->value;
        const QString id = UuidUtil::newV4UuidString().toLower();
        // The new id is stored before it is returned, so if the insert throws, the caller gets an
        // empty string and not an id that the next call would not find.
        co_await insertConfig(DBConfigEntry(kDeviceId, id));
        co_return id;
    } catch (...) {
        co_return QString(QLatin1String(""));
    }
}
