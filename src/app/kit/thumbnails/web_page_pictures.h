#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <deque>
#include <optional>

class QPainter;
class QPixmap;
class QRectF;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class Sections;

// The pictures that stand for web sections in lists, map areas and choosers:
// the section's page, loaded once in a web view that is never shown and
// grabbed into a PNG kept in the section's folder of the book folder tree. A
// web view per tile would cost a browser process's worth of memory each; a
// picture costs a file.
//
// One page is loaded at a time, in a profile kept in memory only, with no
// access to local files, no plug-ins, no sound and no windows of its own;
// only http and https links are loaded, and a page that is not loaded within
// the time limit gives no picture. The picture's name carries a digest of
// the link, so a changed link makes a new one (the old one is removed). It is
// made from the link on each machine and never sent anywhere: archives of
// books and sections leave it out.
class WebPagePictures : public QObject {
    Q_OBJECT
public:
    static constexpr int kTimeLimitMs = 15'000;
    // The size of the page as loaded, and of the kept picture.
    static constexpr int kPageWidth = 1024;
    static constexpr int kPageHeight = 768;
    static constexpr int kPictureWidth = 512;
    // A page that gave no picture is asked again after this long.
    static constexpr int kRetryMs = 10 * 60'000;

    // The one maker of the program run (made on first use, on the
    // application's thread).
    static WebPagePictures &instance();
    // Drops the page being made and every one waiting, while the web
    // engine is still whole: at the application's quit, or where a program
    // ends without an event loop's quit (the test programs).
    static void shutDown();

    // Where the picture of a web section's page is kept; none for a section
    // that is no web section, whose link is no http or https link, or whose
    // ids do not make a place in the book folder tree.
    static std::optional<QString> picturePath(const Sections &section);

    // Makes the picture of the section's page unless it is there, already on
    // its way, or failed a short while ago; `made` tells when it is there.
    void request(const Sections &section);

    // Draws a page picture over the whole box, its top left kept when its
    // shape differs from the box's.
    static void paint(QPainter &painter, const QRectF &box, const QPixmap &picture);

    // The time a page has to load on its first try (tests shorten it).
    void setTimeLimit(int ms) { timeLimitMs_ = ms; }

    // Whether a page is being loaded or waits for its turn.
    bool busy() const { return current_.has_value() || !queue_.empty(); }

signals:
    // The picture at `path` is there (made, or replaced).
    void made(const QString &path);

private:
    struct Job {
        QString url;
        QString path;
        // A page that ran out of time is loaded once more, at the end of the
        // queue, with twice the time: the first page of a run waits for the
        // web engine to start, which on a busy machine may take most of the
        // limit.
        bool retried = false;
    };

    explicit WebPagePictures(QObject *parent);
    ~WebPagePictures() override;
    static QPointer<WebPagePictures> one;
    void startNext();
    void loaded(bool ok);
    void tryGrab();
    void finish(const QImage &picture);
    // Deletes the web view, its page and profile (at once, or after the
    // engine's signal being handled).
    void dropView(bool now = false);

    std::deque<Job> queue_;
    std::optional<Job> current_;
    // Paths queued or being made.
    QSet<QString> wanted_;
    // When a path last gave no picture (ms since the epoch).
    QHash<QString, qint64> failedAt_;
    QTimer limit_;
    QTimer settle_;
    int grabs_ = 0;
    int timeLimitMs_ = kTimeLimitMs;
    QWebEngineProfile *profile_ = nullptr;
    QWebEnginePage *page_ = nullptr;
    QWebEngineView *view_ = nullptr;
};
