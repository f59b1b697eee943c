#pragma once

#include "account/user_bean.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

class AccountLogic;

// The edits of the profile dialog. They are made on a copy of the signed-in
// user's record; the copy replaces the record only once the server has
// accepted it, so a refusal leaves memory, database and server agreeing.
class ProfileModel : public QObject {
    Q_OBJECT
public:
    explicit ProfileModel(QObject *parent = nullptr);

    // The record being edited (a copy), as it was when the dialog opened.
    const UserBean &user() const { return _user; }
    QString firstName;
    QString lastName;
    bool helpHidden = false;
    std::optional<QString> profileImage; // Base64 of PNG bytes
    std::optional<QString> wallpaperPath;

    // The stored wallpaper of this user ("" when there is no user id).
    QString storedWallpaperPath() const;
    // "First Last" by the language; from the record, not the fields.
    QString displayName() const;

    // A picked picture file becomes the profile picture (132 x 132 PNG);
    // false when it cannot be decoded (nothing changes then).
    bool choosePicture(const QString &path);
    void clearPicture();
    void setWallpaper(std::optional<QString> path);

    // The record "Done" sends: the copy with the edits applied.
    UserBean editedRecord() const;
    // "Done": the wallpaper, then the record through the server. True when
    // the server accepted it (the signed-in user is the edited record then).
    QCoro::Task<bool> save(AccountLogic *logic);

signals:
    void changed();

private:
    UserBean _user;
};
