/*
 * Keeps one shared avatar per user name and fills in its picture later. avatar() returns the
 * stored object at once and, on a name's first use, starts load(), which awaits the reply, decodes
 * it on a worker and hands the image to setPicture(), whose signal tells the views. The coroutine
 * can outlast the cache, so both share the _alive flag, checked after each wait.
 */
#include "sharing/avatar_cache.h"

#include "base/async.h"
#include "base/workers/worker_task.h"
#include "media/common_util.h"

#include <QBuffer>
#include <QImageReader>
#include <QPointer>

SharedAvatar::SharedAvatar(const QString &userName, QObject *parent)
    : QObject(parent), _userName(userName), _builtIn(CommonUtil::getUserAvatar(userName))
{
    // "anna" gives "A"; a name of one character or none leaves the initial empty.
    if (userName.size() >= 2)
        _initial = userName.left(1).toUpper();
}

void SharedAvatar::setPicture(QImage picture)
{
    _picture = std::move(picture);
    emit changed();
}

AvatarCache::AvatarCache(Fetch fetch, QObject *parent) : QObject(parent), _fetch(std::move(fetch)) {}

AvatarCache::~AvatarCache() { *_alive = false; }

SharedAvatar *AvatarCache::avatar(const QString &userName)
{
    if (SharedAvatar *known = _avatars.value(userName))
        return known;
    auto *made = new SharedAvatar(userName, this);
    // The entry goes in before load() starts, because load() finds its avatar again through
    // _avatars.
    _avatars.insert(userName, made);
    if (_fetch && !userName.isEmpty()) {
        ++_requests;
        fireAndForget(load(userName));
    }
    return made;
}

QCoro::Task<> AvatarCache::load(QString userName)
{
    // This copy of the pointer lives in the coroutine, so the flag can still be read after the
    // cache and its members are gone.
    const std::shared_ptr<bool> alive = _alive;
    const QStringList names{userName};
    const std::vector<SharingUsers> users = co_await _fetch(names);
    // The order matters: the flag comes first, and front() needs a list that is not empty.
    if (!*alive || users.empty() || !users.front().profileImage || users.front().profileImage->isEmpty())
        co_return;
    QByteArray base64 = users.front().profileImage->toLatin1();
    // The worker's job owns its text and calls a static method, so it touches no member of the
    // cache.
    auto work = [base64 = std::move(base64)] { return decode(base64); };
    const QImage picture = co_await onWorker<QImage>(std::move(work));
    if (!*alive || picture.isNull())
        co_return;
    if (SharedAvatar *avatar = _avatars.value(userName))
        avatar->setPicture(picture);
}

QImage AvatarCache::decode(const QByteArray &base64, int side, qint64 pixelCap)
{
    QByteArray bytes = QByteArray::fromBase64(base64);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The product is computed in 64 bits, so large sides cannot overflow an int. With the default
    // cap of 16,777,216 a 5000 x 4000 picture (20,000,000) is refused before any pixel is read.
    if (!size.isValid() || qint64(size.width()) * size.height() > pixelCap)
        return QImage();
    // Expanding makes the shorter side match: 200 x 100 becomes 128 x 64 for a side of 64.
    reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatioByExpanding));
    return reader.read();
}
