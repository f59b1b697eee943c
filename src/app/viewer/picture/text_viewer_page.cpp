#include "app/viewer/picture/text_viewer_page.h"

#include "app/kit/controls/spinner_ring.h"
#include "base/async.h"
#include "base/workers/worker_task.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QEasingCurve>
#include <QFile>
#include <QFontMetricsF>
#include <QGestureEvent>
#include <QHash>
#include <QKeyEvent>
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
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>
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
// it, so that scrolling reaches the end of a long line too. Zoomed in, a
// line of the text's own layout can stand for more than a view of the
// rewrapped block, so the view also keeps how far it is scrolled past that
// line (`_into`): the wheel, the arrow keys and the page keys move by
// rewrapped lines and views through a block and on into the next, and the
// scroll bar shown then counts parts of lines (`_bar`), so that a drag too
// passes no part of a long paragraph.
class ScaledTextView : public QPlainTextEdit {
public:
    explicit ScaledTextView(QWidget *parent) : QPlainTextEdit(parent)
    {
        _bar = new QScrollBar(Qt::Vertical, this);
        _bar->setObjectName(QStringLiteral("zoomedScrollBar"));
        _bar->hide();
        connect(_bar, &QScrollBar::valueChanged, this, [this](int value) {
            if (!_syncing)
                scrollToBarValue(value);
        });
        // The text's own bar moved by anything but this view's scrolling
        // (a cursor move, the Home and End keys): back to the start of its
        // line.
        connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (_scrolling)
                return;
            _into = 0;
            syncBar();
        });
        connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { syncBar(); });
    }

    // The scroll bar shown while zoomed in and rewrapped.
    QScrollBar *zoomedBar() const { return _bar; }

    double scale() const { return _scale; }
    void setScale(double scale)
    {
        if (scale == _scale)
            return;
        _scale = scale;
        _into = 0;
        showBar();
        viewport()->update();
    }

    void setRewrap(bool rewrap)
    {
        if (rewrap == _rewrap)
            return;
        _rewrap = rewrap;
        _into = 0;
        showBar();
        viewport()->update();
    }
    // Whether the blocks in view are drawn from layouts of their own.
    bool rewraps() const { return _rewrap && _scale != 1.0; }

    // Whether the text is laid out larger than its own size.
    void setZoomedLayout(bool zoomed) { _zoomedLayout = zoomed; }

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

    // Zoomed in and rewrapped, the wheel scrolls by rewrapped lines.
    void wheelEvent(QWheelEvent *event) override
    {
        if (!scrollsInto() || (event->modifiers() & Qt::ControlModifier)) {
            QPlainTextEdit::wheelEvent(event);
            return;
        }
        double by = 0;
        if (!event->pixelDelta().isNull())
            by = -event->pixelDelta().y() / _scale;
        else
            by = -event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * lineHeight();
        if (by != 0)
            scrollBy(by);
        event->accept();
    }

    // Zoomed in and rewrapped, the arrow keys scroll by a rewrapped line and
    // the page keys by a view less a line; the text cursor stays. Laid out
    // zoomed in, the page keys too scroll by a view less a line: a page of
    // the view's own lines can carry a line cut at the bottom to a line cut
    // at the top, never seen whole.
    void keyPressEvent(QKeyEvent *event) override
    {
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const bool pageKey = event->key() == Qt::Key_PageDown || event->key() == Qt::Key_PageUp;
        if (_zoomedLayout && !rewraps() && mods == Qt::NoModifier && pageKey) {
            const double line = std::max(1.0, QFontMetricsF(font()).lineSpacing());
            const int lines = std::max(1, int(viewport()->height() / line) - 1);
            QScrollBar *own = verticalScrollBar();
            own->setValue(own->value() + (event->key() == Qt::Key_PageDown ? lines : -lines));
            event->accept();
            return;
        }
        if (scrollsInto() && mods == Qt::NoModifier) {
            const double page = std::max(lineHeight(), viewport()->height() / _scale - lineHeight());
            double by = 0;
            switch (event->key()) {
            case Qt::Key_Down:
                by = lineHeight();
                break;
            case Qt::Key_Up:
                by = -lineHeight();
                break;
            case Qt::Key_PageDown:
                by = page;
                break;
            case Qt::Key_PageUp:
                by = -page;
                break;
            default:
                break;
            }
            if (by != 0) {
                scrollBy(by);
                event->accept();
                return;
            }
        }
        QPlainTextEdit::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        placeBar();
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

    // Drops the kept layouts once the width or the text changed.
    void forgetStaleLayouts() const
    {
        const double width = viewport()->width() / _scale;
        // The layouts are kept while the width and the text stay, so that
        // a paint lays out only the blocks that scrolled into view.
        if (width != _laidOutWidth || document()->characterCount() != _laidOutLength
            || document()->revision() != _laidOutRevision || _laidOut.size() > 1024) {
            _laidOut.clear();
            _laidOutWidth = width;
            _laidOutLength = document()->characterCount();
            _laidOutRevision = document()->revision();
        }
    }

    // The block laid out for the scale drawn, at the width the page has at
    // that scale.
    std::shared_ptr<QTextLayout> rewrapped(const QTextBlock &block) const
    {
        forgetStaleLayouts();
        std::shared_ptr<QTextLayout> &layout = _laidOut[block.blockNumber()];
        if (!layout) {
            const double width = viewport()->width() / _scale;
            const double margin = document()->documentMargin();
            layout = std::make_shared<QTextLayout>(block.text(), document()->defaultFont());
            layout->setTextOption(document()->defaultTextOption());
            double lineTop = 0;
            layout->beginLayout();
            for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
                line.setLineWidth(std::max(1.0, width - 2 * margin));
                line.setPosition(QPointF(margin, lineTop));
                lineTop += line.height();
            }
            layout->endLayout();
        }
        return layout;
    }

    static double heightOf(const QTextLayout &layout)
    {
        const int lines = layout.lineCount();
        return lines > 0 ? layout.lineAt(lines - 1).rect().bottom() : 0;
    }

    // The block at the top of the view while rewrapped: its lines in the
    // text's own layout, which of them is at the top, how far one such line
    // moves the rewrapped block, and where the block is drawn before `_into`.
    struct Top {
        QTextBlock block;
        std::shared_ptr<QTextLayout> layout;
        int ownLines = 0;
        int topLine = 0;
        double step = 0;
        double start = 0;
        double height = 0;
    };
    Top topOf(const QTextBlock &block) const
    {
        Top top;
        top.block = block;
        top.layout = rewrapped(block);
        top.height = heightOf(*top.layout);
        const double bottom = viewport()->height() / _scale;
        const double margin = document()->documentMargin();
        const QRectF box = blockBoundingRect(block).translated(contentOffset());
        const QTextLayout *own = block.layout();
        top.ownLines = own ? own->lineCount() : 0;
        for (int i = 1; i < top.ownLines; ++i)
            if (own->lineAt(i).y() <= own->lineAt(0).y() - box.top() + 1)
                top.topLine = i;
        // Scrolled into the block: as far through its rewrapped lines as
        // through its own, so that at its own last line the rewrapped block
        // ends a margin above the viewport's bottom.
        if (top.ownLines >= 2)
            top.step = std::max(0.0, top.height + margin - bottom) / (top.ownLines - 1);
        top.start = box.top() >= 0 || top.ownLines < 2 ? box.top() : -top.topLine * top.step;
        return top;
    }

    // The blocks in view while rewrapped, from the one at the top of the
    // text's own layout down to the viewport's bottom.
    std::vector<Placed> placedBlocks() const
    {
        std::vector<Placed> placed;
        const double bottom = viewport()->height() / _scale;
        double y = 0;
        for (QTextBlock block = firstVisibleBlock(); block.isValid() && y <= bottom; block = block.next()) {
            if (!block.isVisible())
                continue;
            if (placed.empty()) {
                const Top top = topOf(block);
                y = top.start - (scrollsInto() ? _into : 0.0);
                placed.push_back({block, top.layout, y, top.height});
                y += top.height;
                continue;
            }
            std::shared_ptr<QTextLayout> layout = rewrapped(block);
            const double height = heightOf(*layout);
            placed.push_back({block, layout, y, height});
            y += height;
        }
        return placed;
    }

    // Whether scrolling goes by rewrapped lines: rewrapped and zoomed in.
    bool scrollsInto() const { return _rewrap && _scale > 1.0; }

    // A rewrapped line's height: its ascent and descent, or its spacing
    // where the font adds leading.
    double lineHeight() const
    {
        const QFontMetricsF metrics(document()->defaultFont());
        return std::ceil(std::max(metrics.height(), metrics.lineSpacing()));
    }

    void setOwnValue(int value)
    {
        _scrolling = true;
        verticalScrollBar()->setValue(value);
        _scrolling = false;
    }

    // Scrolls the rewrapped text by `by` (in the units it is laid out in;
    // down when positive): through the block at the top by the lines of its
    // own layout and `_into`, and on into the blocks after or before it.
    void scrollBy(double by)
    {
        QScrollBar *own = verticalScrollBar();
        for (int guard = 0; guard < 100000 && by != 0; ++guard) {
            const QTextBlock block = firstVisibleBlock();
            if (!block.isValid())
                break;
            Top top = topOf(block);
            const int last = std::max(0, top.ownLines - 1);
            double target = _into + by;
            by = 0;
            if (target >= 0) {
                if (top.topLine < last && top.step > 0) {
                    const int lines = int(std::min<double>(last - top.topLine, std::floor(target / top.step)));
                    if (lines > 0) {
                        setOwnValue(own->value() + lines);
                        target -= lines * top.step;
                    }
                    if (top.topLine + lines < last) {
                        _into = target;
                        break;
                    }
                    top = topOf(firstVisibleBlock());
                }
                // At the block's last line of its own: on until its bottom
                // leaves the view's top, then into the next block.
                const double leave = top.start + top.height;
                const QTextBlock next = top.block.next();
                if (target < leave) {
                    _into = target;
                    break;
                }
                if (!next.isValid() || next.firstLineNumber() > own->maximum()) {
                    _into = std::max(0.0, std::min(target, leave - lineHeight()));
                    break;
                }
                setOwnValue(next.firstLineNumber());
                _into = 0;
                by = target - leave + topOf(firstVisibleBlock()).start;
                continue;
            }
            // Up: back through the block's own lines...
            if (top.topLine > 0 && top.step > 0) {
                const int lines = std::min(top.topLine, int(std::ceil(-target / top.step)));
                setOwnValue(own->value() - lines);
                target += lines * top.step;
                if (target >= 0) {
                    _into = target;
                    break;
                }
                top = topOf(firstVisibleBlock());
            }
            // ...and into the block before, its bottom where this block's
            // top is to come.
            const QTextBlock previous = top.block.previous();
            if (!previous.isValid()) {
                _into = 0;
                break;
            }
            const double blockTop = top.start - target;
            const double above = heightOf(*rewrapped(previous));
            const double into = above - blockTop; // how far the block before is above the view's top
            const QTextLayout *ownLayout = previous.layout();
            const int ownLines = ownLayout ? ownLayout->lineCount() : 0;
            setOwnValue(previous.firstLineNumber());
            _into = 0;
            if (into <= 0) {
                by = into;
                continue;
            }
            const Top first = topOf(firstVisibleBlock());
            int line = 0;
            if (ownLines >= 2 && first.step > 0)
                line = std::min(ownLines - 1, int(std::floor(into / first.step)));
            if (line > 0)
                setOwnValue(previous.firstLineNumber() + line);
            _into = std::max(0.0, into + topOf(firstVisibleBlock()).start);
        }
        syncBar();
        viewport()->update();
    }

    // The parts of a line of the text's own layout the shown bar counts.
    int barParts() const
    {
        const int lines = std::max(1, verticalScrollBar()->maximum() + 1);
        return std::clamp(std::numeric_limits<int>::max() / 2 / lines, 1, 16);
    }

    // The shown bar follows the text's own bar and `_into`.
    void syncBar()
    {
        if (_bar->isHidden())
            return;
        placeBar();
        QScrollBar *own = verticalScrollBar();
        const int parts = barParts();
        int part = 0;
        const QTextBlock block = firstVisibleBlock();
        if (block.isValid() && _into > 0) {
            const Top top = topOf(block);
            const double step = top.step > 0 ? top.step : std::max(1.0, top.height);
            part = std::clamp(int(_into / step * parts), 0, parts - 1);
        }
        _syncing = true;
        _bar->setRange(own->minimum() * parts, own->maximum() * parts + parts - 1);
        _bar->setSingleStep(1);
        _bar->setPageStep(std::max(1, own->pageStep() * parts));
        _bar->setValue(own->value() * parts + part);
        _syncing = false;
    }

    // A value of the shown bar: a line of the text's own layout and the
    // part of it.
    void scrollToBarValue(int value)
    {
        const int parts = barParts();
        setOwnValue(value / parts);
        _into = 0;
        const QTextBlock block = firstVisibleBlock();
        if (block.isValid() && value % parts > 0) {
            const Top top = topOf(block);
            const double step = top.step > 0 ? top.step : std::max(1.0, top.height);
            _into = double(value % parts) / parts * step;
        }
        viewport()->update();
    }

    // The text's own bar while drawn at its layout's scale; the shown bar,
    // over it, while zoomed in and rewrapped. The own bar keeps its place,
    // so the viewport keeps its width and the text is not laid out again.
    void showBar()
    {
        const bool zoomed = scrollsInto();
        if (zoomed == !_bar->isHidden())
            return;
        _bar->setVisible(zoomed);
        placeBar();
        syncBar();
    }

    void placeBar()
    {
        if (_bar->isHidden())
            return;
        // In the own bar's box, above it: the scroll area raises that box
        // over its own children as it lays them out.
        QScrollBar *own = verticalScrollBar();
        QWidget *box = own->parentWidget() ? own->parentWidget() : this;
        if (_bar->parentWidget() != box) {
            _bar->setParent(box);
            _bar->show();
        }
        _bar->setGeometry(box == this ? QRect(own->mapTo(this, QPoint(0, 0)), own->size()) : own->geometry());
        _bar->raise();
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
    bool _zoomedLayout = false;
    // Zoomed in and rewrapped: how far past the line of the text's own
    // layout at the top the view is scrolled, in the rewrapped block's units.
    double _into = 0;
    bool _scrolling = false;
    bool _syncing = false;
    QScrollBar *_bar = nullptr;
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
    _view->setZoomedLayout(_layoutScale > 1.0);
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
