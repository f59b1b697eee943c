#pragma once

#include <QDir>
#include <QString>

#include <QCoroTask>

// The handle of one folder of the question folder tree; made only by
// _findOrCreate2 and never changed.
class AppData {
public:
    const QString &path() const { return _path; }
    const QDir &directory() const { return _directory; }

    // The folder `name` in the roaming application-data folder, created
    // with its parents when absent; an existing folder is left untouched.
    static QCoro::Task<AppData> _findOrCreate2(QString name);
    // The sub-folder `name` of this folder, found or created the same way.
    QCoro::Task<AppData> child(QString name) const;
    // Deletes every entry directly inside the folder (folders with all their
    // content); the folder stays. Entries that cannot be deleted stay too.
    QCoro::Task<bool> clear() const;

private:
    explicit AppData(QString path);
    static AppData _findOrCreateAt(const QString &path);
    QString _path;
    QDir _directory;
};
