#pragma once

#include "db/db_batch.h"
#include "db/db_config_entry.h"
#include "db/sqlite_database.h"
#include "bean/user_bean.h"
#include "model/ordered_text_map.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>
#include <optional>

// The pending or finished open of books.db; operations wait on it.
class SqliteOpenState : public QObject {
    Q_OBJECT
public:
    bool done = false;
    std::exception_ptr error;
    std::unique_ptr<SqliteDatabase> db;
signals:
    void finished();
};

// The book store: the one owner of the connection to books.db (accounts,
// settings, the server item index, the operation log, every book with its
// sections and items). Every operation waits for the open and then runs on
// the connection in call order on the UI thread.
class SQLIteService {
public:
    using ConfigMap = QMap<QString, std::optional<QString>>;
    using SettingsMap = OrderedTextMap<QString>;

    // Sets up the SQLite library; called once at start-up before any
    // database is opened.
    static void initializeDBFFI();
    // The one instance; the first call starts opening books.db in the
    // application-support folder (which must be known by then).
    static SQLIteService &getInstance();
    // Closes the connection and forgets the instance, so the next
    // getInstance opens the file again (tests).
    static void resetInstanceForTests();

    // The prefix of the secure-storage keys of stored passwords.
    const QString keyPrefix = QStringLiteral("FOLVANEXSECURESTORAGE");
    bool initialised() const { return _initialised; }

    // Starts opening "books.db" at schema version 7.
    void initializeDB();
    // Waits for the open; its failure is every operation's failure.
    QCoro::Task<SqliteDatabase *> database();
    // A new batch on the open database, committed by the caller.
    QCoro::Task<DbBatch> getBatch();
    // The current user id: the signed-in user's, or "null".
    QString _getUserId() const;

    // ---- Config rows and settings ----
    QCoro::Task<> insertConfig(DBConfigEntry entry);
    QCoro::Task<> updateConfig(DBConfigEntry entry);
    QCoro::Task<> deleteConfig(DBConfigEntry entry);
    QCoro::Task<std::optional<DBConfigEntry>> getConfig(QString id);
    QCoro::Task<ConfigMap> getConfigs(QStringList ids);
    QCoro::Task<SettingsMap> getSetting();

    QCoro::Task<QString> getCoordinatorUserId();
    QCoro::Task<> setCoordinatorUserId(QString id);
    QCoro::Task<> deleteCoordinatorUserId();
    QCoro::Task<QString> getCoordinatorUrl();
    QCoro::Task<> setCoordinatorUrl(QString url);
    QCoro::Task<> deleteCoordinatorUrl();
    QCoro::Task<qint64> getCoordinatorLastAPICall();
    QCoro::Task<> setCoordinatorLastAPICall(qint64 millis);
    QCoro::Task<> deleteCoordinatorLastAPICall();
    QCoro::Task<qint64> getUserBookClick();
    QCoro::Task<qint64> getUserSectionClick();
    QCoro::Task<> incrementUserBookClick();
    QCoro::Task<> incrementUserSectionClick();
    QCoro::Task<> resetUserBookClick();
    QCoro::Task<> resetUserSectionClick();
    QCoro::Task<> setSearchHistory(QStringList entries);
    QCoro::Task<QString> getDeviceId();
    // The login cookie lives in secure storage, never in a row.
    QCoro::Task<QString> getCoordinatorAccessToken();
    QCoro::Task<> setCoordinatorAccessToken(QString cookie);
    QCoro::Task<> deleteCoordinatorAccessToken();

    // ---- Users, stored passwords and last fetch ----
    QCoro::Task<> insertUser(UserBean user);
    // Fails when there is no row for the id.
    QCoro::Task<UserBean> getUser(QString userId);
    QCoro::Task<QList<UserBean>> getUsers();
    QCoro::Task<std::optional<UserBean>> getUserByEmail(QString userName);
    QCoro::Task<> deleteUser(QString userId);
    QCoro::Task<> setUrl(QString url);
    QCoro::Task<> setLastAPICall();
    QCoro::Task<> setLastFetch();
    QCoro::Task<std::optional<QString>> getLastFetch();
    QCoro::Task<> setPassword(QString password, QString userId);
    QCoro::Task<QString> getPassword(QString userId);
    // The secure-storage key of an account's password.
    QString passwordKey(const QString &userId) const { return keyPrefix + QLatin1Char('-') + userId; }

private:
    SQLIteService();
    QCoro::Task<> _open(QString path);
    QCoro::Task<> _upgrade(SqliteDatabase &db, int oldVersion);
    // Moves passwords still stored in the Encryption table into secure
    // storage; stops silently at the first error.
    QCoro::Task<> _movePasswords(SqliteDatabase &db);

    QCoro::Task<QString> _getTextConfig(QString id);
    QCoro::Task<qint64> _getIntConfig(QString id);
    QCoro::Task<> _writeConfig(QString id, QString value);
    QCoro::Task<> _incrementConfig(QString id);
    // After a secret left a row: fold the write-ahead log into the file and
    // empty it, so no copy of the old page stays behind.
    static void _wipeFreedContent(SqliteDatabase &db);

    bool _initialised = false;
    std::unique_ptr<SqliteOpenState> _state;
};
