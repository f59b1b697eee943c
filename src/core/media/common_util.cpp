/*
 * Gathers independent static helpers: checks on scanned or typed text, avatar and title
 * derivation, image scaling, file digests, the current city and taking a photo. They share little
 * beyond the product domain, which the access code and invitation checks read at each call. The
 * slower ones are coroutines that hand the work to a queue, a location service or a picture
 * picker. Failure is told in different ways: some throw AppError, some return an empty optional,
 * and getCity falls back on a fixed place.
 */
#include "media/common_util.h"

#include "base/loading_manager.h"
#include "books/store/sqlite_service.h"
#include "platform/device_info.h"
#include "platform/picture_picker.h"
#include "platform/screen_renderer.h"
#include "base/workers/md5_queue_manager.h"
#include "base/stack_trace.h"

#include <QBuffer>
#include <QFile>
#include <QFontMetricsF>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

#include <QCoroFuture>

// Not const, unlike the two below, so the checks that use it build their pattern or suffix on each
// call instead of keeping a static one.
QString CommonUtil::productWebDomain = QStringLiteral("folvanex.example.com");
const QString CommonUtil::videoShortHost = QStringLiteral("youtu.be");
const QString CommonUtil::videoMainDomain = QStringLiteral("youtube.com");

// The key is optional so that "no colour set" can be looked up like a name; it gives the same
// value as black. A name not listed has no entry, so use find or handle the exception of at().
const std::map<std::optional<QString>, QColor> CommonUtil::colorMap = {
    {QStringLiteral("black"), QColor(0x00, 0x00, 0x00)},  {QStringLiteral("gray"), QColor(0x9B, 0x9B, 0x9B)},
    {QStringLiteral("red"), QColor(0xFF, 0x0E, 0x18)},    {QStringLiteral("orange"), QColor(0xFF, 0x90, 0x00)},
    {QStringLiteral("yellow"), QColor(0xFF, 0xD2, 0x00)}, {QStringLiteral("green"), QColor(0x00, 0xBB, 0x44)},
    {QStringLiteral("teal"), QColor(0x0B, 0xCA, 0xFF)},   {QStringLiteral("blue"), QColor(0x00, 0x78, 0xFF)},
    {QStringLiteral("purple"), QColor(0xAF, 0x52, 0xDE)}, {QStringLiteral("indigo"), QColor(0x58, 0x56, 0xD6)},
    {std::nullopt, QColor(0x00, 0x00, 0x00)},
};

// ---------------------------------------------------------------- checks

bool CommonUtil::checkMailAddress(const std::optional<QString> &text)
{
    if (!text)
        return false;
    // \z, not $: "$" would also accept a line break after the address.
    static const QRegularExpression pattern(QStringLiteral(R"(.*@[a-zA-Z0-9_-]+(\.[a-zA-Z0-9_-]+)+\z)"));
    return pattern.match(*text).hasMatch();
}

bool CommonUtil::checkAccessCode(const std::optional<QString> &text)
{
    if (!text)
        return false;
    // Escaped so that the dots in the domain match only dots.
    const QString domain = QRegularExpression::escape(productWebDomain);
    // Two forms are accepted, a web address on a subdomain and the app's own scheme; arg() fills
    // the domain into both. The code must be three groups of four characters with nothing after
    // them: "AB12-CD34-EF56" fits, "AB12-CD34" doesn't.
    const QRegularExpression pattern(
        QStringLiteral(R"(\A(?:https?://.+\.%1/app-accesscode\?code=|folvanex://%1/addAccessCode\?accessCode=).{4}-.{4}-.{4}\z)")
            .arg(domain));
    return pattern.match(*text).hasMatch();
}

bool CommonUtil::checkInviteQRAddress(const std::optional<QString> &text)
{
    if (!text)
        return false;
    static const QString scheme = QStringLiteral("https://");
    static const QString path = QStringLiteral("/join/workgroup");
    if (!text->startsWith(scheme))
        return false;
    const QUrl url(*text);
    const QString host = url.host();
    // The leading dot makes the match end at a label boundary, so a longer name that merely ends
    // in the same letters is refused. Lower case is needed because QUrl gives the host in lower
    // case.
    const QString suffix = QLatin1Char('.') + productWebDomain.toLower();
    if (!url.isValid() || host.size() <= suffix.size() || !host.endsWith(suffix))
        return false;
    // The host, then at once the path: no user part, no port.
    const QString expected = host + path;
    const QString rest = text->mid(scheme.size());
    // Something has to follow the path, since the bare join address names no workgroup.
    return rest.startsWith(expected, Qt::CaseInsensitive) && rest.size() > expected.size();
}

bool CommonUtil::isUriYoutubeVideo(const std::optional<QString> &address)
{
    if (!address)
        return false;
    // Text without a scheme parses as a path with an empty host, and so is no match.
    const QString host = QUrl(*address).host().toLower();
    return host == videoShortHost || host.contains(videoMainDomain);
}

// ---------------------------------------------------------------- colours, avatars, texts

QString CommonUtil::getUserAvatar(const QString &text)
{
    uint sum = 0;
    // The same text gives the same picture, with no need to store a choice. "Al" sums to 65 + 108
    // = 173, and 173 & 3 is 1, so it gets avatar 2. The result stays within 1 to 4, and empty text
    // gives 1.
    for (const QChar c : text)
        sum += c.unicode();
    return QStringLiteral("assets/backgrounds/Default_Avatar%1.png").arg((sum & 3) + 1);
}

QSizeF CommonUtil::getTextSize(const QString &text, const QFont &style)
{
    const QFontMetricsF metrics(style);
    // The height is the font's line height, whatever the text, so this measures a single line.
    return QSizeF(metrics.horizontalAdvance(text), metrics.height());
}

QString CommonUtil::getTitle(const QString &name, const std::optional<QString> &extension)
{
    // The extension is passed without its dot, hence the extra 1: "report.pdf" with "pdf" cuts at
    // 10 - 3 - 1 = 6 and gives "report". Without one, the last dot decides. A negative cut means
    // no dot, or a name too short for the extension, and the name is returned whole.
    const qsizetype cut = extension ? name.size() - extension->size() - 1 : name.lastIndexOf(QLatin1Char('.'));
    if (cut < 0)
        return name;
    return name.left(cut);
}

std::optional<QByteArray> CommonUtil::resizeImage(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Cannot open file: %1 (%2)").arg(path, file.errorString()));
    QImageReader reader(&file);
    const QImage image = reader.read();
    // A file that opens but can't be decoded gives none, while one that can't be opened throws
    // above.
    if (image.isNull())
        return std::nullopt;
    // The result is exactly 132 by 132, so a picture that isn't square is stretched, not cropped.
    const QImage scaled = image.scaled(132, 132, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!scaled.save(&buffer, "PNG"))
        return std::nullopt;
    return png;
}

QCoro::Task<QImage> CommonUtil::widgetToUiImage(QObject *part)
{
    // The shared pointer is held across the await, so the renderer stays alive until the picture
    // is done even if another is installed meanwhile.
    const std::shared_ptr<ScreenRenderer> renderer = ScreenRenderer::installed();
    if (!renderer)
        throw AppError(QStringLiteral("Off-screen rendering is not available"));
    co_return co_await renderer->render(part);
}

// ---------------------------------------------------------------- digests and ids

QCoro::Task<QString> CommonUtil::getFileMD5(QString path)
{
    // The digest is computed through the queue, and the caller is suspended until its turn is
    // done.
    QFuture<QString> digest = MD5QueueManager::instance().addTask(path);
    co_return co_await digest;
}

// Unlike getFileMD5, this bypasses the queue and computes the digest in the calling thread, which
// is blocked for that time.
QCoro::Task<QString> CommonUtil::getMD5(QString path) { co_return MD5QueueManager::_computeMD5Chunk(path); }

QCoro::Task<QString> CommonUtil::getDeviceID() { co_return DeviceInfo::deviceId(); }

// ---------------------------------------------------------------- place, camera, sign-in

Place CommonUtil::fallbackPlace()
{
    Place place;
    place.country = QStringLiteral("Japan");
    place.locality = QStringLiteral("Tokyo");
    return place;
}

QCoro::Task<GeoPosition> CommonUtil::_determinePosition()
{
    // No service on this platform reads as one switched off.
    LocationService *service = LocationService::live();
    bool enabled = false;
    if (service)
        enabled = co_await service->isLocationServiceEnabled();
    // Also covers the missing service, so the pointer can be used without a check from here on.
    if (!enabled)
        throw AppError(QStringLiteral("Location services are disabled."));
    LocationPermission permission = co_await service->checkPermission();
    if (permission == LocationPermission::denied) {
        permission = co_await service->requestPermission();
        if (permission == LocationPermission::denied)
            throw AppError(QStringLiteral("Location permissions are denied"));
    }
    // Checked after the request as well as for the first answer, since the user may refuse for
    // good when asked.
    if (permission == LocationPermission::deniedForever)
        throw AppError(QStringLiteral("Location permissions are permanently denied, we cannot request permissions."));
    co_return co_await service->getCurrentPosition(std::chrono::seconds(5));
}

QCoro::Task<Place> CommonUtil::getCity()
{
    // The look-up runs under the busy overlay, which goes again whatever
    // the look-up gave.
    LoadingManager::show();
    Place place = fallbackPlace();
    try {
        const GeoPosition position = co_await _determinePosition();
        LocationService *service = LocationService::live();
        // Looked up again because the service may have changed while the position was awaited.
        if (!service)
            throw AppError(QStringLiteral("Location services are disabled."));
        const QList<Place> places = co_await service->placemarkFromCoordinates(position.latitude, position.longitude);
        if (places.isEmpty())
            throw AppError(QStringLiteral("No place found at the position"));
        place = places.first();
    } catch (const std::exception &) {
        // Switched-off services, a refused permission and an empty look-up all end here, so the
        // caller gets a place either way and control reaches dismiss().
        place = fallbackPlace();
    }
    LoadingManager::dismiss();
    co_return place;
}

int CommonUtil::photoQuality(const std::optional<QString> &setting)
{
    if (setting == QStringLiteral("low"))
        return 40;
    if (setting == QStringLiteral("high"))
        return 100;
    // Covers an unset value and any other text, so takePhoto works before a quality was ever
    // chosen.
    return 70;
}

QCoro::Task<std::optional<QString>> CommonUtil::takePhoto()
{
    const std::optional<DBConfigEntry> entry = co_await SQLIteService::getInstance().getConfig(QStringLiteral("quality"));
    std::optional<QString> setting;
    if (entry)
        setting = entry->value;
    const int quality = photoQuality(setting);
    PicturePicker *picker = PicturePicker::live();
    // Without a picker the answer is none, not an exception.
    if (!picker)
        co_return std::nullopt;
    co_return co_await picker->takePhoto(quality);
}

QCoro::Task<std::array<std::optional<QString>, 2>> CommonUtil::googleLogin()
{
    co_return std::array<std::optional<QString>, 2>{};
}
