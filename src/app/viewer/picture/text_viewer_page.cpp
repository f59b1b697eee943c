#include "app/viewer/picture/text_viewer_page.h"

#include "app/kit/controls/spinner_ring.h"
#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QAbstractTextDocumentLayout>
#include <QEasingCurve>
#include <QFile>
#include <QGestureEvent>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct TextRead {
    QString text;
    QString error;
};

// Whether the bytes end inside a multi-byte UTF-8 sequence.
bool endsMidSequence(const QByteArray &tail)
{
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        const uchar c = uchar(tail.at(i));
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look for its lead
        const qsizetype need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return tail.size() - i < need;
    }
    return false;
}

// Reads the whole file as UTF-8, a bounded piece at a time (a sequence cut
// at a piece's end is completed by the next).
TextRead readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {{}, file.errorString()};
    if (file.size() > TextViewerPage::maxFileSize)
        return {{}, QStringLiteral("the file is larger than %1 MiB").arg(TextViewerPage::maxFileSize >> 20)};
    QStringDecoder decoder(QStringDecoder::Utf8);
    QByteArray tail;
    QString text;
    text.reserve(qsizetype(file.size()));
    while (!file.atEnd()) {
        const QByteArray piece = file.read(TextViewerPage::readChunk);
        if (piece.isEmpty() && file.error() != QFileDevice::NoError)
            return {{}, file.errorString()};
        text += decoder.decode(piece);
        tail = piece.right(4);
        if (decoder.hasError())
            return {{}, QStringLiteral("the file is not valid UTF-8 text")};
    }
    // A sequence left open at the end is invalid too (the decoder would
    // only wait for more).
    if (endsMidSequence(tail))
        return {{}, QStringLiteral("the file is not valid UTF-8 text")};
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return {text, {}};
}

// Characters handed to the view per turn of the event loop.
constexpr qsizetype feedChunk = 256 * 1024;

} // namespace

// The text view, drawn at a scale about the top-left corner of what is in
// view: the frames of a zoom in progress, drawn from the layout the text
// already has. The page lays the text out anew only when the zoom settles
// (for a text of millions of lines that is the one costly step), and then
// draws it at scale 1 again.
//
// A text too long to be laid out again is rewrapped instead: only the blocks
// in view are laid out, as they come into view, at the width the page has
// at the scale drawn, so that a zoomed line still ends inside the page. The
// scroll bar keeps counting the lines of the text's own layout; the block at
// its top is entered as far, in proportion, as that layout is scrolled into
// it, so that scrolling reaches the end of a long line too.
class ScaledTextView : public QPlainTextEdit {
public:
    explicit ScaledTextView(QWidget *parent) : QPlainTextEdit(parent) {}

    double scale() const { return _scale; }
    void setScale(double scale)
    {
        if (scale == _scale)
            return;
        _scale = scale;
        viewport()->update();
    }

    void setRewrap(bool rewrap)
    {
        if (rewrap == _rewrap)
            return;
        _rewrap = rewrap;
        viewport()->update();
    }
    // Whether the blocks in view are drawn from layouts of their own.
    bool rewraps() const { return _rewrap && _scale != 1.0; }

    // Where the character at `position` is drawn while rewrapped, in the
    // viewport; an empty rectangle above the viewport when its block is not
    // in view.
    QRectF rewrappedCursorRect(int position) const
    {
        for (const Placed &placed : placedBlocks()) {
            const int at = position - placed.block.position();
            if (at < 0 || at >= placed.block.length())
                continue;
            const QTextLine line = placed.layout->lineForTextPosition(at);
            if (!line.isValid())
                break;
            const QRectF rect(line.cursorToX(at) + contentOffset().x(), placed.top + line.y(), 1, line.height());
            return QRectF(rect.topLeft() * _scale, rect.size() * _scale);
        }
        return QRectF(0, -1, 0, 0);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (_scale == 1.0) {
            QPlainTextEdit::paintEvent(event);
            return;
        }
        if (_rewrap) {
            QPainter painter(viewport());
            painter.fillRect(viewport()->rect(), palette().base());
            painter.scale(_scale, _scale);
            painter.setPen(palette().text().color());
            const QRectF clip(0, 0, viewport()->width() / _scale, viewport()->height() / _scale);
            const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
            for (const Placed &placed : placedBlocks())
                placed.layout->draw(&painter, QPointF(contentOffset().x(), placed.top),
                                    selectionsIn(placed.block, context), clip);
            return;
        }
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), palette().base());
        painter.scale(_scale, _scale);
        painter.setPen(palette().text().color());
        const double bottom = viewport()->height() / _scale;
        const double right = viewport()->width() / _scale;
        // The selection, drawn as the view draws it at its own size.
        const QAbstractTextDocumentLayout::PaintContext context = getPaintContext();
        QPointF offset = contentOffset();
        for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
            const QRectF box = blockBoundingRect(block).translated(offset);
            if (box.top() > bottom)
                break;
            if (block.isVisible() && box.bottom() >= 0)
                block.layout()->draw(&painter, offset, selectionsIn(block, context), QRectF(0, 0, right, bottom));
            offset.ry() += box.height();
        }
    }

    // The pointer selects the text drawn under it: a point of the viewport
    // is the point 1 / scale as far from its top-left corner in the text at
    // its own size.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (rewraps()) {
            if (event->button() == Qt::LeftButton) {
                setFocus(Qt::MouseFocusReason);
                select(rewrappedPositionAt(event->position()), QTextCursor::MoveAnchor);
            }
            event->accept();
            return;
        }
        QMouseEvent unscaled = atOwnSize(*event);
        QPlainTextEdit::mousePressEvent(&unscaled);
        event->setAccepted(unscaled.isAccepted());
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (rewraps()) {
            if (event->buttons() & Qt::LeftButton)
                select(rewrappedPositionAt(event->position()), QTextCursor::KeepAnchor);
            event->accept();
            return;
        }
        QMouseEvent unscaled = atOwnSize(*event);
        QPlainTextEdit::mouseMoveEvent(&unscaled);
        event->setAccepted(unscaled.isAccepted());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rewraps()) {
            event->accept();
            return;
        }
        QMouseEvent unscaled = atOwnSize(*event);
        QPlainTextEdit::mouseReleaseEvent(&unscaled);
        event->setAccepted(unscaled.isAccepted());
    }

private:
    // A block in view, laid out for the scale drawn; `top` in the viewport's
    // coordinates divided by the scale.
    struct Placed {
        QTextBlock block;
        std::shared_ptr<QTextLayout> layout;
        double top = 0;
        double height = 0;
    };

    // The blocks in view while rewrapped, from the one at the top of the
    // text's own layout down to the viewport's bottom.
    std::vector<Placed> placedBlocks() const
    {
        std::vector<Placed> placed;
        const double width = viewport()->width() / _scale;
        const double bottom = viewport()->height() / _scale;
        const double margin = document()->documentMargin();
        const QFont font = document()->defaultFont();
        const QTextOption option = document()->defaultTextOption();
        // The layouts are kept while the width and the text stay, so that
        // a paint lays out only the blocks that scrolled into view.
        if (width != _laidOutWidth || document()->characterCount() != _laidOutLength
            || document()->revision() != _laidOutRevision || _laidOut.size() > 1024) {
            _laidOut.clear();
            _laidOutWidth = width;
            _laidOutLength = document()->characterCount();
            _laidOutRevision = document()->revision();
        }
        double y = 0;
        for (QTextBlock block = firstVisibleBlock(); block.isValid() && y <= bottom; block = block.next()) {
            if (!block.isVisible())
                continue;
            std::shared_ptr<QTextLayout> &layout = _laidOut[block.blockNumber()];
            if (!layout) {
                layout = std::make_shared<QTextLayout>(block.text(), font);
                layout->setTextOption(option);
                double lineTop = 0;
                layout->beginLayout();
                for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                    line.setLineWidth(std::max(1.0, width - 2 * margin));
                    line.setPosition(QPointF(margin, lineTop));
                    lineTop += line.height();
                }
                layout->endLayout();
            }
            const int lines = layout->lineCount();
            const double height = lines > 0 ? layout->lineAt(lines - 1).rect().bottom() : 0;
            if (placed.empty()) {
                // Scrolled into the block: as far through its rewrapped
                // lines as through its own, so that at its own last line the
                // rewrapped block ends a margin above the viewport's bottom.
                const QRectF box = blockBoundingRect(block).translated(contentOffset());
                const QTextLayout *own = block.layout();
                const int ownLines = own ? own->lineCount() : 0;
                int topLine = 0;
                for (int i = 1; i < ownLines; ++i)
                    if (own->lineAt(i).y() <= own->lineAt(0).y() - box.top() + 1)
                        topLine = i;
                y = box.top() >= 0 || ownLines < 2
                        ? box.top()
                        : -double(topLine) / (ownLines - 1) * std::max(0.0, height + margin - bottom);
            }
            placed.push_back({block, layout, y, height});
            y += height;
        }
        return placed;
    }

    // The position of the character drawn under a point of the viewport
    // while rewrapped.
    int rewrappedPositionAt(QPointF point) const
    {
        const QPointF at(point.x() / _scale - contentOffset().x(), point.y() / _scale);
        const std::vector<Placed> placed = placedBlocks();
        if (placed.empty())
            return textCursor().position();
        for (size_t i = 0; i < placed.size(); ++i) {
            const Placed &block = placed[i];
            if (at.y() >= block.top + block.height && i + 1 < placed.size())
                continue;
            for (int n = 0; n < block.layout->lineCount(); ++n) {
                const QTextLine line = block.layout->lineAt(n);
                if (at.y() < block.top + line.y() + line.height() || n + 1 == block.layout->lineCount())
                    return block.block.position() + line.xToCursor(at.x());
            }
            return block.block.position();
        }
        return textCursor().position();
    }

    // Moves the text cursor without scrolling: what is in view was chosen
    // where it is drawn, not where the text's own layout has it.
    void select(int position, QTextCursor::MoveMode mode)
    {
        QTextCursor cursor = textCursor();
        cursor.setPosition(position, mode);
        const int top = verticalScrollBar()->value();
        setTextCursor(cursor);
        verticalScrollBar()->setValue(top);
        viewport()->update();
    }

    QMouseEvent atOwnSize(const QMouseEvent &event) const
    {
        return QMouseEvent(event.type(), event.position() / _scale, event.scenePosition(), event.globalPosition(),
                           event.button(), event.buttons(), event.modifiers(), event.pointingDevice());
    }

    // The parts of the context's selections that lie in the block, relative
    // to it.
    static QList<QTextLayout::FormatRange> selectionsIn(const QTextBlock &block,
                                                        const QAbstractTextDocumentLayout::PaintContext &context)
    {
        QList<QTextLayout::FormatRange> ranges;
        const int start = block.position();
        const int length = block.length();
        for (const QAbstractTextDocumentLayout::Selection &selection : context.selections) {
            const int from = selection.cursor.selectionStart() - start;
            const int to = selection.cursor.selectionEnd() - start;
            if (from < length && to > 0 && to > from) {
                QTextLayout::FormatRange range;
                range.start = from;
                range.length = to - from;
                range.format = selection.format;
                ranges.append(range);
            }
        }
        return ranges;
    }

    double _scale = 1.0;
    bool _rewrap = false;
    mutable QHash<int, std::shared_ptr<QTextLayout>> _laidOut;
    mutable double _laidOutWidth = 0;
    mutable int _laidOutLength = -1;
    mutable int _laidOutRevision = -1;
};

TextViewerPage::TextViewerPage(QString path, QWidget *parent) : QWidget(parent), _path(std::move(path))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new ScaledTextView(this);
    _view->setObjectName(QStringLiteral("textView"));
    _view->setReadOnly(true);
    _view->setFrameShape(QFrame::NoFrame);
    _view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    _view->setUndoRedoEnabled(false);
    _view->document()->setDocumentMargin(12);
    _view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _view->viewport()->installEventFilter(this);
    _view->viewport()->grabGesture(Qt::PinchGesture);
    QFont font = _view->font();
    font.setPointSizeF(fontSize);
    _view->setFont(font);
    _view->hide();
    layout->addWidget(_view);
    _spinner = new SpinnerRing(36, this);
    layout->addWidget(_spinner, 0, Qt::AlignCenter);
    applyScale(1.0);

    _animation.setDuration(120);
    _animation.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyScale(value.toDouble()); });
    connect(&_animation, &QVariantAnimation::finished, this, [this] { layOutAt(_scale); });
    load();
}

QString TextViewerPage::content() const { return _view->toPlainText(); }

QPlainTextEdit *TextViewerPage::view() const { return _view; }

void TextViewerPage::load()
{
    fireAndForget([](QPointer<TextViewerPage> self, QString path) -> QCoro::Task<> {
        auto reading = [path] { return readText(path); };
        TextRead read = co_await onWorker<TextRead>(std::move(reading));
        if (!self)
            co_return;
        self->_spinner->hide();
        self->_view->show();
        if (!read.error.isEmpty())
            read.text = QStringLiteral("Error loading file: ") + read.error;
        self->feed(std::move(read.text), 0);
    }(this, _path));
}

void TextViewerPage::feed(QString text, qsizetype from)
{
    qsizetype end = std::min(text.size(), from + feedChunk);
    // Never split a surrogate pair between two pieces.
    if (end < text.size() && text.at(end - 1).isHighSurrogate())
        --end;
    QTextCursor cursor(_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text.mid(from, end - from));
    if (end < text.size()) {
        QTimer::singleShot(0, this, [this, text = std::move(text), end]() mutable { feed(std::move(text), end); });
        return;
    }
    _view->moveCursor(QTextCursor::Start);
    _loading = false;
    emit loaded();
}

void TextViewerPage::updateScaleFactor(double scale)
{
    scale = std::clamp(scale, minScale, maxScale);
    if (scale == _scale)
        return;
    _scale = scale;
    _animation.stop();
    if (_scaling) {
        // Laid out when the pinch ends.
        applyScale(scale);
        return;
    }
    _animation.setStartValue(_shown);
    _animation.setEndValue(scale);
    _animation.start();
}

bool TextViewerPage::isLong() const { return _view->document()->blockCount() > maxZoomLayoutLines; }

void TextViewerPage::applyScale(double scale)
{
    _shown = scale;
    const bool rewrap = isLong() && _layoutScale == 1.0;
    _view->setRewrap(rewrap);
    // Zoomed in, the text's own layout would stop scrolling once its last
    // page fits the viewport, though only a part of that page is drawn: it
    // scrolls on until the last line is at the top.
    _view->setCenterOnScroll(rewrap && scale > 1.0);
    _view->setScale(scale / _layoutScale);
}

void TextViewerPage::layOutAt(double scale)
{
    // A text of more lines keeps the layout of its own size and is drawn
    // rewrapped: laying out hundreds of thousands of lines again held the
    // window for seconds at some steps. (One that grew long while zoomed
    // goes back to its own size once.)
    if (isLong())
        scale = 1.0;
    if (scale == _layoutScale)
        return;
    _layoutScale = scale;
    // The view keeps the block at its top while the document is laid out
    // again at the new size.
    QFont font = _view->font();
    font.setPointSizeF(fontSize * scale);
    _view->setFont(font);
    applyScale(_shown);
}

QRectF TextViewerPage::drawnCursorRect(int position) const
{
    position = std::clamp(position, 0, _view->document()->characterCount() - 1);
    if (_view->rewraps())
        return _view->rewrappedCursorRect(position);
    QTextCursor cursor(_view->document());
    cursor.setPosition(position);
    const QRectF laidOut = _view->cursorRect(cursor);
    const double s = _view->scale();
    return QRectF(laidOut.topLeft() * s, laidOut.size() * s);
}

void TextViewerPage::zoomIn() { updateScaleFactor(_scale + zoomStep); }
void TextViewerPage::zoomOut() { updateScaleFactor(_scale - zoomStep); }
void TextViewerPage::resetZoom() { updateScaleFactor(1.0); }

void TextViewerPage::pinchStarted()
{
    _baseScale = _scale;
    _scaling = true;
}

void TextViewerPage::pinchUpdated(double scale)
{
    if (scale != 1.0)
        updateScaleFactor(_baseScale * scale);
}

void TextViewerPage::pinchFinished()
{
    _baseScale = _scale;
    _scaling = false;
    layOutAt(_scale);
}

bool TextViewerPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _view->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonDblClick:
            resetZoom();
            return true;
        case QEvent::Wheel:
            // The view's own Ctrl+wheel zoom would bypass the limits.
            if (static_cast<QWheelEvent *>(event)->modifiers() & Qt::ControlModifier)
                return true;
            break;
        case QEvent::Gesture:
            if (auto *pinch = static_cast<QPinchGesture *>(static_cast<QGestureEvent *>(event)->gesture(Qt::PinchGesture))) {
                if (pinch->state() == Qt::GestureStarted)
                    pinchStarted();
                else if (pinch->state() == Qt::GestureUpdated)
                    pinchUpdated(pinch->totalScaleFactor());
                else
                    pinchFinished();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
