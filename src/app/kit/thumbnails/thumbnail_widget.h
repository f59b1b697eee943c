#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

// The preview picture of one file: its stored thumbnail, the picture file
// itself for pictures, or the placeholder of its type until a thumbnail
// exists. Thumbnails are asked of ThumbnailUtil; every picture is decoded on
// a worker thread at the size it is shown and kept in the core's bounded cache
// (ThumbnailUtil::decodedPictures), so
// painting only draws what is ready.
class ThumbnailWidget : public QWidget {
    Q_OBJECT
public:
    // path: the file; md5: its content digest when known (names its
    // thumbnail, so an existing one is shown without asking).
    explicit ThumbnailWidget(QString path, std::optional<QString> md5 = std::nullopt, QWidget *parent = nullptr);
    ~ThumbnailWidget() override;

    const QString &path() const { return _path; }
    // The thumbnail file to show, once known.
    const std::optional<QString> &thumbnailPath() const { return _thumbnailPath; }
    // Whether ThumbnailUtil was asked.
    bool askedForThumbnail() const { return _asked; }
    // What is drawn now: the decoded thumbnail or picture, or none while
    // the placeholder is shown.
    bool showsPicture() const { return !_picture.isNull(); }
    const QImage &picture() const { return _picture; }

    // The placeholder asset of an attachment type (":/images/sections/...")
    // and its picture, decoded once at most 600 x 600; a null picture for a
    // type without one.
    static QString placeholderAsset(const QString &type);
    static QImage placeholder(const QString &type);

    QSize sizeHint() const override { return QSize(160, 120); }

signals:
    // A picture was decoded and is drawn from now on.
    void pictureChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> requestThumbnail();
    void decode();
    QCoro::Task<> decodeAt(QString file, QSize size, quint64 generation);
    // The file whose picture is shown: the picture itself for "Image",
    // otherwise the thumbnail, when present.
    std::optional<QString> pictureFile() const;
    QSize displayPixels() const;

    QString _path;
    QString _type;
    std::optional<QString> _thumbnailPath;
    bool _asked = false;
    QImage _placeholder;
    QImage _picture;
    QSize _decodedFor;
    quint64 _generation = 0;
    bool _decodePending = false;
};
