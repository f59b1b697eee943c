#include "app/kit/thumbnails/web_page_pictures.h"

#include "base/async.h"
#include "base/log.h"
#include "base/workers/worker_task.h"
#include "books/book_folder_tree.h"
#include "books/sections.h"
#include "platform/web_engine_start.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSaveFile>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

// Between looks at a loaded page for its first painted frame, and how many
// looks a page that paints one colour only gets before it is taken as it is.
constexpr int kSettleMs = 300;
constexpr int kPlainLooks = 6;

bool isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A page that may go nowhere but the web: no file, data or script
// addresses, no windows of its own, no device or screen it may ask for.
class PicturePage : public QWebEnginePage {
public:
    PicturePage(QWebEngineProfile *profile, QObject *parent) : QWebEnginePage(profile, parent)
    {
        connect(this, &QWebEnginePage::featurePermissionRequested, this,
                [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                    setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                });
        setAudioMuted(true);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override { return isWebLink(url); }
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

// True when every pixel has the first one's colour (no frame painted yet,
// or a page of one colour).
bool isPlain(const QImage &image)
{
    if (image.isNull())
        return true;
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            if (line[x] != first)
                return false;
    }
    return true;
}

// Writes the picture in place of any other page picture of the folder (the
// one of an earlier link); true when it is there.
bool store(const QImage &picture, const QString &path)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !picture.save(&file, "PNG") || !file.commit())
        return false;
    const QDir folder(target.absolutePath());
    for (const QString &name : folder.entryList(QDir::Files))
        if (name != target.fileName() && BookFolderTree::isWebPagePictureName(name))
            QFile::remove(folder.filePath(name));
    return true;
}

QCoro::Task<> storeAndTell(QImage picture, QString path, QPointer<WebPagePictures> self,
                           std::function<void(bool)> done)
{
    auto work = [picture = std::move(picture), path] { return store(picture, path); };
    const bool stored = co_await onWorker<bool>(std::move(work));
    if (self)
        done(stored);
}

} // namespace

QPointer<WebPagePictures> WebPagePictures::one;

WebPagePictures &WebPagePictures::instance()
{
    if (!one)
        one = new WebPagePictures(QCoreApplication::instance());
    return *one;
}

WebPagePictures::WebPagePictures(QObject *parent) : QObject(parent)
{
    limit_.setSingleShot(true);
    connect(&limit_, &QTimer::timeout, this, [this] {
        if (current_ && !current_->retried) {
            Job again = *current_;
            again.retried = true;
            queue_.push_back(std::move(again));
            limit_.stop();
            settle_.stop();
            current_.reset();
            dropView();
            startNext();
            return;
        }
        Log::writeLogLine(QStringLiteral("The picture of a web section's page was not made: the page took too long."));
        finish(QImage());
    });
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &WebPagePictures::tryGrab);
    // The engine goes away with the application: no page outlives it.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &WebPagePictures::shutDown);
}

void WebPagePictures::shutDown()
{
    if (!one)
        return;
    one->queue_.clear();
    one->limit_.stop();
    one->settle_.stop();
    one->current_.reset();
    one->dropView(true);
}

WebPagePictures::~WebPagePictures() { dropView(true); }

std::optional<QString> WebPagePictures::picturePath(const Sections &section)
{
    if (!section.webUrl || !section.bookId || !section.id)
        return std::nullopt;
    const QString link = section.webUrl->trimmed();
    if (!isWebLink(QUrl(link, QUrl::StrictMode)))
        return std::nullopt;
    const std::optional<QString> folder = BookFolderTree::sectionFolder(*section.bookId, *section.id);
    if (!folder)
        return std::nullopt;
    return QDir(*folder).filePath(BookFolderTree::webPagePictureName(link));
}

void WebPagePictures::paint(QPainter &painter, const QRectF &box, const QPixmap &picture)
{
    if (picture.isNull() || box.isEmpty())
        return;
    const QSizeF size = picture.size();
    const double scale = std::max(box.width() / size.width(), box.height() / size.height());
    const QSizeF shown(box.width() / scale, box.height() / scale);
    // As a narrow window shows a page: its top left.
    const QRectF source(0, 0, shown.width(), shown.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(box, picture, source);
    painter.restore();
}

void WebPagePictures::request(const Sections &section)
{
    const std::optional<QString> path = picturePath(section);
    if (!path || wanted_.contains(*path) || QFileInfo(*path).isFile())
        return;
    const auto failed = failedAt_.constFind(*path);
    if (failed != failedAt_.constEnd() && QDateTime::currentMSecsSinceEpoch() - *failed < kRetryMs)
        return;
    if (!WebEngineStart::canStart()) {
        failedAt_.insert(*path, QDateTime::currentMSecsSinceEpoch());
        return;
    }
    wanted_.insert(*path);
    queue_.push_back(Job{section.webUrl->trimmed(), *path});
    if (!current_)
        startNext();
}

void WebPagePictures::startNext()
{
    if (current_ || queue_.empty())
        return;
    current_ = queue_.front();
    queue_.pop_front();
    grabs_ = 0;
    // A profile of its own, kept in memory: the pages leave no cookies or
    // storage behind and see none of the pages the user opened.
    profile_ = new QWebEngineProfile(this);
    page_ = new PicturePage(profile_, this);
    QWebEngineSettings *settings = page_->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
    view_ = new QWebEngineView;
    view_->setAttribute(Qt::WA_DontShowOnScreen);
    view_->setPage(page_);
    view_->resize(kPageWidth, kPageHeight);
    view_->show();
    connect(page_, &QWebEnginePage::loadFinished, this, &WebPagePictures::loaded);
    connect(page_, &QWebEnginePage::renderProcessTerminated, this, [this] { finish(QImage()); });
    limit_.start(current_->retried ? 2 * timeLimitMs_ : timeLimitMs_);
    page_->load(QUrl(current_->url, QUrl::StrictMode));
}

void WebPagePictures::loaded(bool ok)
{
    if (!current_ || settle_.isActive())
        return;
    if (!ok) {
        finish(QImage());
        return;
    }
    settle_.start();
}

void WebPagePictures::tryGrab()
{
    if (!current_ || !view_)
        return;
    // The engine paints a loaded page a moment later: a grab of one colour
    // is looked at again, and taken as it is after a few looks.
    const QImage frame = view_->grab().toImage();
    if (isPlain(frame) && ++grabs_ < kPlainLooks) {
        settle_.start();
        return;
    }
    finish(frame);
}

void WebPagePictures::finish(const QImage &frame)
{
    if (!current_)
        return;
    limit_.stop();
    settle_.stop();
    const Job job = *current_;
    current_.reset();
    dropView();
    auto done = [this, path = job.path](bool stored) {
        wanted_.remove(path);
        if (stored) {
            failedAt_.remove(path);
            emit made(path);
        } else
            failedAt_.insert(path, QDateTime::currentMSecsSinceEpoch());
        startNext();
    };
    if (frame.isNull()) {
        done(false);
        return;
    }
    QImage picture = frame.scaledToWidth(kPictureWidth, Qt::SmoothTransformation);
    fireAndForget(storeAndTell(std::move(picture), job.path, QPointer<WebPagePictures>(this), std::move(done)));
}

void WebPagePictures::dropView(bool now)
{
    // Not deleted in the middle of the engine's own signal: later, the view
    // before its page and the page before its profile.
    QPointer<QWebEngineView> view(view_);
    QPointer<QWebEnginePage> page(page_);
    QPointer<QWebEngineProfile> profile(profile_);
    view_ = nullptr;
    page_ = nullptr;
    profile_ = nullptr;
    if (page)
        page->disconnect(this);
    auto drop = [view, page, profile] {
        delete view.data();
        delete page.data();
        delete profile.data();
    };
    if (now)
        drop();
    else
        QTimer::singleShot(0, this, drop);
}
