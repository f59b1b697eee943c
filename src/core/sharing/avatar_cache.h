#pragma once

#include "net/records/sharing_users.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// The avatar of one shared user: the built-in picture with the name's
// initial until the profile picture has arrived (for good when there is
// none), then the picture, already at avatar size.
class SharedAvatar : public QObject {
    Q_OBJECT
public:
    explicit SharedAvatar(const QString &userName, QObject *parent = nullptr);

    const QString &userName() const { return _userName; }
    // The first character in upper case; empty for a name shorter than 2.
    const QString &initial() const { return _initial; }
    // The built-in picture's asset path (the same for a name everywhere).
    const QString &builtIn() const { return _builtIn; }
    // Null until a picture has arrived and decoded.
    const QImage &picture() const { return _picture; }

    void setPicture(QImage picture);

signals:
    void changed();

private:
    QString _userName;
    QString _initial;
    QString _builtIn;
    QImage _picture;
};

// The avatars of the sharing screens, one per user name for as long as the
// cache lives (the sharing page's model): every place showing a name shares
// its avatar, and each name's picture is asked for once.
class AvatarCache : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<std::vector<SharingUsers>>(QStringList names)>;

    // The side, in pixels, pictures are decoded at.
    static constexpr int side = 64;
    // Pictures larger than this many pixels are never decoded: a hostile
    // reply must not make the program allocate gigabytes.
    static constexpr qint64 pixelCap = 4096LL * 4096LL;

    explicit AvatarCache(Fetch fetch, QObject *parent = nullptr);
    ~AvatarCache() override;

    // The avatar of the user's name, made (and its picture asked for) on
    // first use.
    SharedAvatar *avatar(const QString &userName);
    SharedAvatar *avatar(const SharingUsers &user) { return avatar(user.userName.value_or(QString())); }
    // How many pictures were asked for so far.
    int requests() const { return _requests; }

    // A Base64 picture decoded to fit side x side; null when it is not a
    // picture or larger than pixelCap. Reads only the header before that
    // check, and scales while decoding where the format allows.
    static QImage decode(const QByteArray &base64, int side = AvatarCache::side, qint64 pixelCap = AvatarCache::pixelCap);

private:
    QCoro::Task<> load(QString userName);

    Fetch _fetch;
    QHash<QString, SharedAvatar *> _avatars;
    int _requests = 0;
    // Answers arriving after the cache is gone are dropped.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
