/*
 * Turns a question's media file into a widget and places it either in a small framed box or on a
 * black full page. Both containers get their view from getQuestionContentFile, which chooses by
 * attachment type and gives null when there is nothing to show. An image becomes a CoverPicture,
 * which asks the shared cache for its pixels while painting; the cache's signals later make it
 * fetch again or repaint. The containers only emit signals for enlarging and closing, so the owner
 * has to act on them.
 */
#include "app/runner/question_content_file.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "questions/question.h"
#include "runner/exec_question_model.h"
#include "base/file_util.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

CoverPicture::CoverPicture(QString path, BookCoverCache &pictures, QWidget *parent)
    : QWidget(parent), _path(std::move(path)), _pictures(&pictures)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A file replaced under the same name is decoded anew.
    if (!_path.startsWith(QLatin1Char(':')))
        _version = QString::number(QFileInfo(_path).lastModified().toMSecsSinceEpoch());
    // The signal names only the path, so it also arrives for the same file decoded at another
    // size; ready() filters out what is no longer needed, and fetch() asks for the present size.
    connect(&pictures, &BookCoverCache::coverReady, this, [this](const QString &path) {
        if (path == _path && !ready())
            fetch();
    });
    // Only a repaint is needed here, because paintEvent() reads the refusal text itself.
    connect(&pictures, &BookCoverCache::coverTooLarge, this, [this](const QString &path) {
        if (path == _path)
            update();
    });
}

QString CoverPicture::refusal() const
{
    // The cache is held by a QPointer, which turns null if the cache is destroyed before this
    // widget.
    if (!_pictures)
        return QString();
    const std::optional<QSize> size = _pictures->tooLarge(_path, _version);
    return size ? QuestionContentView::tooLargeText(*size) : QString();
}

void CoverPicture::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Asked for at the next paint, when the layout has settled on a size.
    update();
}

bool CoverPicture::ready() const
{
    // Compared in device pixels: a 300 × 200 box at a ratio of 1.5 needs a 450 × 300 image. A
    // resize or a move to a screen with another ratio therefore makes the picture not ready,
    // though the old image is kept.
    return !_image.isNull() && _image.size() == (QSizeF(size()) * devicePixelRatioF()).toSize();
}

void CoverPicture::fetch()
{
    if (!_pictures || width() <= 0 || height() <= 0 || ready())
        return;
    const QSize shown = (QSizeF(size()) * devicePixelRatioF()).toSize();
    QImage image = _pictures->cover(_path, _version, shown);
    // With nothing to show yet, the previous image stays for paintEvent() to stretch, and no
    // repaint is scheduled, so painting does not loop.
    if (image.isNull())
        return;
    image.setDevicePixelRatio(devicePixelRatioF());
    _image = std::move(image);
    // When called from paintEvent() this schedules one more paint; that one finds ready() true and
    // stops in the check at the top.
    update();
}

void CoverPicture::paintEvent(QPaintEvent *)
{
    fetch();
    if (_image.isNull()) {
        // Looked up only while there is no image at all, so an earlier decoded size stays on show
        // instead of the text.
        const QString refused = refusal();
        if (!refused.isEmpty()) {
            QPainter painter(this);
            QuestionContentView::paintRefusal(painter, rect(), refused, palette().color(QPalette::WindowText));
        }
        return;
    }
    QPainter painter(this);
    // Decoded at this size and cropped to cover it; until a new size is
    // decoded the last one is stretched over the box.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect(), _image);
}

QWidget *QuestionContentView::getQuestionContentFile(const QString &path, bool thumbnail,
                                                     const MediaWidgetPorts &media, BookCoverCache &pictures,
                                                     QWidget *parent)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return nullptr;
    // Judged by the file name, not the contents; a name without a known type gives an empty kind
    // and ends at the "Unsupport" label.
    const QString kind = FileUtil::getAttachmentType(QFileInfo(path).fileName()).value_or(QString());
    if (kind == QLatin1String("Image")) {
        // Only the header is read here; the picture is decoded on a worker
        // at the size it is shown at.
        QImageReader header(path);
        if (!header.canRead() || !header.size().isValid() || header.size().isEmpty())
            return nullptr;
        return new CoverPicture(path, pictures, parent);
    }
    if (kind == QLatin1String("Audio") || kind == QLatin1String("Video")) {
        // The port may be unset or may return null; in both cases the file name is shown in place
        // of a player.
        if (media.make) {
            QWidget *page = media.make(path, thumbnail, parent);
            if (page)
                return page;
        }
        auto *name = new QLabel(QFileInfo(path).fileName(), parent);
        name->setAlignment(Qt::AlignCenter);
        return name;
    }
    auto *unsupported = new QLabel(tr("Unsupport ") + path, parent);
    unsupported->setWordWrap(true);
    unsupported->setAlignment(Qt::AlignCenter);
    return unsupported;
}

QString QuestionContentView::tooLargeText(QSize size)
{
    return tr("This picture is too large to show: %1 × %2 pixels.").arg(size.width()).arg(size.height());
}

void QuestionContentView::paintRefusal(QPainter &painter, const QRect &box, const QString &text,
                                       const QColor &colour)
{
    painter.save();
    painter.setPen(colour);
    painter.drawText(box.adjusted(12, 8, -12, -8), Qt::AlignCenter | Qt::TextWordWrap, text);
    painter.restore();
}

QString QuestionContentView::contentPath(const ExecQuestionModel &model, const Question &question)
{
    if (!question.contentFileName || question.contentFileName->isEmpty() || !question.questionId)
        return QString();
    const QString folder = model.baseDirPath();
    if (folder.isEmpty())
        return QString();
    // The question's folder is the book folder plus the question id, so "/b" and "q1" give
    // "/b/q1"; no value from contentFilePath becomes an empty path, which getQuestionContentFile
    // answers with null.
    return question.contentFilePath(folder + QLatin1Char('/') + *question.questionId).value_or(QString());
}

ExecQuestionContentFileWidget::ExecQuestionContentFileWidget(const QString &path, const MediaWidgetPorts &media,
                                                             BookCoverCache &pictures, QWidget *parent)
    : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    // The 5 at the top and right leave room for the enlarge button: at width 400 the box ends at x
    // 395, while the button spans 376 to 400.
    outer->setContentsMargins(0, 5, 5, 0);
    _view = QuestionContentView::getQuestionContentFile(path, false, media, pictures);
    if (!_view) {
        // _enlarge stays null on this way out, which is why resizeEvent() tests it.
        setFixedHeight(0);
        return;
    }
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("mediaBox"));
    box->setStyleSheet(QStringLiteral("#mediaBox{background:white;border:1px solid rgb(216,216,216);border-radius:6px;}"));
    box->setFixedHeight(200);
    auto *inner = new QVBoxLayout(box);
    inner->setContentsMargins(1, 1, 1, 1);
    // The view was made without a parent; the layouts give it and the box their owners.
    inner->addWidget(_view);
    outer->addWidget(box);
    auto *enlarge = new QToolButton(this);
    enlarge->setObjectName(QStringLiteral("enlargeMedia"));
    enlarge->setIcon(QIcon(QStringLiteral(":/images/questions/icon_enlarge.svg")));
    enlarge->setIconSize(QSize(19, 19));
    enlarge->setAutoRaise(true);
    enlarge->setToolTip(tr("Enlarge"));
    connect(enlarge, &QToolButton::clicked, this, &ExecQuestionContentFileWidget::enlargeRequested);
    _enlarge = enlarge;
    // The button is in no layout and overlaps the box, so it must lie above it.
    enlarge->raise();
}

void ExecQuestionContentFileWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // On the box's top right corner, 5 outside it.
    if (_enlarge)
        _enlarge->setGeometry(width() - 24, 0, 24, 24);
}

ExpandExecQuestionContentFileWidget::ExpandExecQuestionContentFileWidget(const QString &path,
                                                                         const MediaWidgetPorts &media,
                                                                         BookCoverCache &pictures, QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Without a view the page stays black, with just the back button.
    if (QWidget *view = QuestionContentView::getQuestionContentFile(path, false, media, pictures))
        layout->addWidget(view);
    auto *back = new QToolButton(this);
    back->setObjectName(QStringLiteral("closeMedia"));
    back->setIcon(QIcon(QStringLiteral(":/icons/back.svg")));
    back->setStyleSheet(QStringLiteral("QToolButton{background:rgba(255,255,255,200);border-radius:14px;}"));
    back->setIconSize(QSize(24, 24));
    back->setGeometry(5, 5, 32, 32);
    back->setToolTip(tr("Back"));
    back->raise();
    connect(back, &QToolButton::clicked, this, &ExpandExecQuestionContentFileWidget::closeRequested);
}

void ExpandExecQuestionContentFileWidget::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases that the view ignores, as a CoverPicture does, arrive here from the child;
    // accepting them keeps them from going on to the parent.
    event->accept();
    emit closeRequested();
}
