/*
 * Holds a working copy of the signed-in user's record and turns the profile dialog's edits into a
 * saved record. The constructor fills the editable fields from that copy, the setters change the
 * fields and emit changed(), and editedRecord() merges the fields back into a fresh copy. save()
 * settles the wallpaper file first and only then sends the record, so a failed file write stops
 * the whole save.
 */
#include "app/account/profile_model.h"

#include "app/session/global_config.h"
#include "app/account/account_logic.h"
#include "app/account/sign_in_model.h"
#include "account/person_name.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "media/common_util.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/loading_manager.h"

#include <QFile>

ProfileModel::ProfileModel(QObject *parent) : QObject(parent)
{
    // With no configuration or no signed-in user the record stays default-built, and the fields
    // below start empty.
    if (GlobalConfig::exists() && GlobalConfig::getInitilazedInstance().user())
        _user = *GlobalConfig::getInitilazedInstance().user();
    firstName = _user.firstName.value_or(QString());
    lastName = _user.lastName.value_or(QString());
    profileImage = _user.profileImage;
    helpHidden = _user.excludedDefaultBooks && _user.excludedDefaultBooks->contains(QStringLiteral("help"));
    const QString stored = storedWallpaperPath();
    if (!stored.isEmpty() && QFile::exists(stored))
        wallpaperPath = stored;
}

QString ProfileModel::storedWallpaperPath() const
{
    return AccountLogic::backgroundPath(_user.userId.value_or(QString()));
}

QString ProfileModel::displayName() const
{
    const QString first = _user.firstName.value_or(QString());
    const QString last = _user.lastName.value_or(QString());
    return PersonName::full(first, last, SignInModel::firstNameFirst());
}

bool ProfileModel::choosePicture(const QString &path)
{
    const std::optional<QByteArray> png = CommonUtil::resizeImage(path);
    if (!png)
        return false;
    // Base64 is plain ASCII, so the Latin-1 conversion loses nothing.
    profileImage = QString::fromLatin1(png->toBase64());
    emit changed();
    return true;
}

void ProfileModel::clearPicture()
{
    profileImage.reset();
    emit changed();
}

void ProfileModel::setWallpaper(std::optional<QString> path)
{
    wallpaperPath = std::move(path);
    emit changed();
}

UserBean ProfileModel::editedRecord() const
{
    UserBean edited = _user;
    edited.profileImage = profileImage;
    edited.firstName = firstName;
    edited.lastName = lastName;
    // The entry is taken out before it is perhaps added again, so saving twice does not double it.
    // With "help" and "a" stored, a hidden help book gives "a", "help", and a shown one gives just
    // "a".
    QStringList excluded = edited.excludedDefaultBooks.value_or(QStringList());
    excluded.removeOne(QStringLiteral("help"));
    if (helpHidden)
        excluded << QStringLiteral("help");
    edited.excludedDefaultBooks = excluded;
    return edited;
}

QCoro::Task<bool> ProfileModel::save(AccountLogic *logic)
{
    // Three cases follow: no wallpaper removes the stored file, a path other than the stored one
    // is copied over it, and the stored path itself needs no work.
    const QString stored = storedWallpaperPath();
    if (!wallpaperPath) {
        if (!stored.isEmpty())
            FileUtil::deleteFile(stored);
        // The upload is not awaited, so the result of save() tells only about the record.
        fireAndForget(logic->uploadBackground(std::nullopt));
    } else if (*wallpaperPath != stored && !stored.isEmpty()) {
        bool written = true;
        try {
            FileUtil::saveFileSync(stored, *wallpaperPath);
        } catch (const std::exception &e) {
            Log::writeString(QStringLiteral("Wallpaper not written: ") + QString::fromUtf8(e.what()));
            written = false;
        }
        if (!written) {
            // Nothing is sent: the dialog stays open for another picture or
            // Cancel.
            LoadingManager::showErrorSync(tr("The wallpaper could not be saved."));
            co_return false;
        }
        fireAndForget(logic->uploadBackground(*wallpaperPath));
    }
    // The edited record is a local of the coroutine, so it stays alive while the request is
    // pending.
    const UserBean edited = editedRecord();
    co_return co_await logic->modifyUser(edited);
}
