/*
 * Keeps JSON values as text in an INI file through QSettings. getInstance() has to run first: it
 * opens the settings once, and the other members that use them throw until then.
 */
#include "base/sp_util.h"

#include "base/file_util.h"
#include "base/stack_trace.h"

#include <QFileInfo>
#include <QDir>
#include <QSettings>

SPUtil::SPUtil() = default;
// Defined here, where QSettings is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
SPUtil::~SPUtil() = default;

QString SPUtil::storePath() { return FileUtil::appSupportPath + QStringLiteral("/preferences.ini"); }

QCoro::Task<SPUtil *> SPUtil::getInstance()
{
    SPUtil *self = requireLive("SPUtil");
    if (!self->_settings) {
        // With an empty folder, storePath() would give "/preferences.ini" in the file system root.
        if (FileUtil::appSupportPath.isEmpty())
            throw AppError(QStringLiteral("SPUtil: the application folders are not set up yet"));
        const QString path = storePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw AppError(QStringLiteral("SPUtil: cannot create the folder of ") + path);
        // Held in a local until the status check passes, so a failure leaves _settings null and
        // the next call opens it again.
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (settings->status() != QSettings::NoError)
            throw AppError(QStringLiteral("SPUtil: cannot read the preferences file ") + path);
        self->_settings = std::move(settings);
    }
    co_return self;
}

void SPUtil::_checkInitialized() const
{
    if (!_settings)
        throw AppError(QString::fromUtf8(notInitializedMessage));
}

QCoro::Task<bool> SPUtil::setObject(QString key, Json value)
{
    _checkInitialized();
    QSettings &settings = *_settings;
    settings.setValue(key, QString::fromStdString(value.dump()));
    // Writes the change out now, so that the status returned below covers this write.
    settings.sync();
    co_return settings.status() == QSettings::NoError;
}

std::optional<Json> SPUtil::getObject(const QString &key)
{
    _checkInitialized();
    QSettings &settings = *_settings;
    if (!settings.contains(key))
        return std::nullopt;
    const QString text = settings.value(key).toString();
    const std::optional<Json> value = JsonText::tryParse(text.toUtf8());
    // Valid JSON is not enough: a stored [1,2] parses but still throws.
    if (!value || !value->is_object())
        throw AppError(QStringLiteral("SPUtil: the stored value of \"%1\" is not a JSON object").arg(key));
    return *value;
}

void SPUtil::delete_(const QString &key)
{
    _checkInitialized();
    _settings->remove(key);
}
