#pragma once

#include "app/session/media_widget_ports.h"

#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class BookCoverCache;
class QPainter;
class ExecQuestionModel;
class Question;

// A picture scaled to cover its box: it fills the box and is cropped where
// the proportions differ. It is decoded on a worker at the size it is shown
// at, through the cache it is given (once per size while the cache keeps
// it); until then the box stays empty. A picture too large to decode says
// so in the box, with its size.
class CoverPicture : public QWidget {
    Q_OBJECT
public:
    CoverPicture(QString path, BookCoverCache &pictures, QWidget *parent = nullptr);
    // Whether the picture at the present size is there to paint.
    bool ready() const;
    // The text shown instead of a picture refused for its size; empty
    // otherwise.
    QString refusal() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fetch();
    QString _path;
    QString _version;
    QPointer<BookCoverCache> _pictures;
    QImage _image;
};

// How a question's media file is shown.
class QuestionContentView : public QObject {
    Q_OBJECT
public:
    // A view of the file: a picture (decoded through `pictures`), the media
    // page (through the port) for audio and video, "Unsupport <path>" for
    // any other kind; null when no file is there or its picture header
    // cannot be read.
    static QWidget *getQuestionContentFile(const QString &path, bool thumbnail, const MediaWidgetPorts &media,
                                           BookCoverCache &pictures, QWidget *parent = nullptr);
    // The media file of a question in the run's book folder; empty when the
    // question names none or the name is unsafe.
    static QString contentPath(const ExecQuestionModel &model, const Question &question);
    // "This picture is too large to show: W × H pixels."
    static QString tooLargeText(QSize size);
    // Draws `text` (a refused picture's) centred in `box`, wrapped.
    static void paintRefusal(QPainter &painter, const QRect &box, const QString &text, const QColor &colour);
};

// The current question's media inside an answer page: a framed box 200
// high with an enlarge button that opens the full-page view. Nothing (an
// empty box of no height) when the question has no media or it cannot be
// shown.
class ExecQuestionContentFileWidget : public QWidget {
    Q_OBJECT
public:
    ExecQuestionContentFileWidget(const QString &path, const MediaWidgetPorts &media, BookCoverCache &pictures,
                                  QWidget *parent = nullptr);
    bool showsMedia() const { return _view != nullptr; }
    QWidget *view() const { return _view; }

signals:
    void enlargeRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *_view = nullptr;
    QWidget *_enlarge = nullptr;
};

// The same media on the whole page, with a back arrow; a tap anywhere
// closes it.
class ExpandExecQuestionContentFileWidget : public QWidget {
    Q_OBJECT
public:
    ExpandExecQuestionContentFileWidget(const QString &path, const MediaWidgetPorts &media, BookCoverCache &pictures,
                                        QWidget *parent = nullptr);

signals:
    void closeRequested();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};
