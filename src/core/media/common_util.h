#pragma once

#include "platform/location_service.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <QCoroTask>

#include <array>
#include <functional>
#include <map>
#include <optional>

// Small helpers used across the screens: checks of addresses and scanned
// links, named colours, default avatars, digests, pictures and places.
class CommonUtil {
public:
    // ---- settings the link checks compare with ----
    // The product's web domain (a setting; the value here is an example).
    static QString productWebDomain;
    // The video site's short-link host and main domain.
    static const QString videoShortHost;
    static const QString videoMainDomain;

    // ---- checks ----
    static bool checkMailAddress(const std::optional<QString> &text);
    // An access-code link: https://<sub>.<domain>/app-accesscode?code=XXXX-XXXX-XXXX
    // or folvanex://<domain>/addAccessCode?accessCode=XXXX-XXXX-XXXX.
    static bool checkAccessCode(const std::optional<QString> &text);
    // A workgroup invitation link on one of the product's own hosts.
    static bool checkInviteQRAddress(const std::optional<QString> &text);
    static bool isUriYoutubeVideo(const std::optional<QString> &address);

    // ---- colours and avatars ----
    // Bookmark and headline colours by name; the absent name is black.
    static const std::map<std::optional<QString>, QColor> colorMap;
    // The default avatar asset of a user name.
    static QString getUserAvatar(const QString &text);

    // ---- texts and pictures ----
    // The size of the text laid out on one line, without width limit.
    static QSizeF getTextSize(const QString &text, const QFont &style);
    // The name without its extension (cut at the last ".", or at the
    // length of the given extension).
    static QString getTitle(const QString &name, const std::optional<QString> &extension = std::nullopt);
    // The picture decoded and resized to exactly 132 x 132, as PNG; none
    // when it cannot be decoded. Throws when the file cannot be read.
    static std::optional<QByteArray> resizeImage(const QString &path);
    // Thumbnail pictures as JPEG bytes, made on worker threads; none when
    // the file cannot be made into one (thumbnail_common_util.cpp).
    // The first page of a PDF, on white, at most 500 pixels on a side.
    static QCoro::Task<std::optional<QByteArray>> getPdf(QString path);
    // A picture reduced to at most 500 pixels on a side, upright.
    static QCoro::Task<std::optional<QByteArray>> getImageThumb(QString path);
    static std::optional<QByteArray> getImageThumbBackground(const QString &path);
    // A frame of a video, fitted inside 500 x 500.
    static QCoro::Task<std::optional<QByteArray>> getVideoThumb(QString path);
    // Renders a screen part off-screen (through the installed renderer).
    static QCoro::Task<QImage> widgetToUiImage(QObject *part);

    // ---- digests and ids ----
    // The file's digest through the shared queue of MD5QueueManager.
    static QCoro::Task<QString> getFileMD5(QString path);
    // The file's digest computed right here, outside the queue.
    static QCoro::Task<QString> getMD5(QString path);
    // The device id loaded at start.
    static QCoro::Task<QString> getDeviceID();

    // ---- place, camera, sign-in ----
    // Where the machine is; the fallback place (Japan, Tokyo) on any failure.
    static QCoro::Task<Place> getCity();
    static Place fallbackPlace();
    static QCoro::Task<GeoPosition> _determinePosition();
    // A camera photo at the quality of the "quality" setting; none when
    // cancelled or when there is no camera.
    static QCoro::Task<std::optional<QString>> takePhoto();
    // "low" 40, "high" 100, anything else 70.
    static int photoQuality(const std::optional<QString> &setting);
    // The Google sign-in tokens (ID token, access token): none in this system.
    static QCoro::Task<std::array<std::optional<QString>, 2>> googleLogin();
};
