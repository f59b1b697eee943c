#include "base/sp_util.h"

#include "base/file_util.h"
#include "base/stack_trace.h"

#include <QFileInfo>
#include <QDir>
#include <QSettings>

namespace {
struct Store {
    std::unique_ptr<SPUtil> instance;
    std::unique_ptr<QSettings> settings;
    bool initialized = false;
};

Store &store()
{
    static Store s;
    return s;
}
} // namespace

QString SPUtil::storePath() { return FileUtil::appSupportPath + QStringLiteral("/preferences.ini"); }

QCoro::Task<SPUtil *> SPUtil::getInstance()
{
    Store &s = store();
    if (!s.initialized) {
        if (FileUtil::appSupportPath.isEmpty())
            throw AppError(QStringLiteral("SPUtil: the application folders are not set up yet"));
        const QString path = storePath();
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            throw AppError(QStringLiteral("SPUtil: cannot create the folder of ") + path);
        auto settings = std::make_unique<QSettings>(path, QSettings::IniFormat);
        if (settings->status() != QSettings::NoError)
            throw AppError(QStringLiteral("SPUtil: cannot read the preferences file ") + path);
        if (!s.instance)
            s.instance.reset(new SPUtil);
        s.settings = std::move(settings);
        s.initialized = true;
    }
    co_return s.instance.get();
}

void SPUtil::resetForTesting()
{
    Store &s = store();
    s.settings.reset();
    s.instance.reset();
    s.initialized = false;
}

void SPUtil::_checkInitialized() const
{
    if (!store().initialized)
        throw AppError(QString::fromUtf8(notInitializedMessage));
}

QCoro::Task<bool> SPUtil::setObject(QString key, Json value)
{
    _checkInitialized();
    QSettings &settings = *store().settings;
    settings.setValue(key, QString::fromStdString(value.dump()));
    settings.sync();
    co_return settings.status() == QSettings::NoError;
}

std::optional<Json> SPUtil::getObject(const QString &key)
{
    _checkInitialized();
    QSettings &settings = *store().settings;
    if (!settings.contains(key))
        return std::nullopt;
    const QString text = settings.value(key).toString();
    const std::optional<Json> value = JsonText::tryParse(text.toUtf8());
    if (!value || !value->is_object())
        throw AppError(QStringLiteral("SPUtil: the stored value of \"%1\" is not a JSON object").arg(key));
    return *value;
}

void SPUtil::delete_(const QString &key)
{
    _checkInitialized();
    store().settings->remove(key);
}
