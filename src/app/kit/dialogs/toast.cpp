/*
 * Draws one short message at a time in a dark bubble near the bottom of the parent widget, with a
 * red cross for errors and a green tick for success. The three show methods meet in showToast,
 * which either presents the message at once or queues it behind an error still on screen. When the
 * timer runs out, dismiss presents the next queued message or hides the overlay. Painting reads
 * only the current kind and text and gets its geometry from bubbleRect.
 */
#include "app/kit/dialogs/toast.h"

#include "base/loading_manager.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int padX = 16;
constexpr int padY = 10;
constexpr int markSize = 18;
constexpr int gap = 8;
constexpr int bottomMargin = 48;
} // namespace

ToastOverlay::ToastOverlay(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &ToastOverlay::dismiss);
    hide();
}

void ToastOverlay::showError(const QString &message, int durationMs)
{
    // The longer time wins: a caller asking for 1000 ms when the reading time is 4000 ms gets
    // 4000. A queued error stores this raised value, so it is not recomputed later.
    showToast(Kind::Error, message, qMax(durationMs, LoadingManager::errorDurationMs(message)));
}

void ToastOverlay::showPlain(const QString &text, int durationMs)
{
    showToast(Kind::Plain, text, durationMs);
}

void ToastOverlay::showSuccess(const QString &text, int durationMs)
{
    showToast(Kind::Success, text, durationMs);
}

void ToastOverlay::showToast(Kind kind, const QString &text, int durationMs)
{
    // isShowing also needs the widget to be visible, so an error under a hidden parent holds
    // nothing back.
    if (isShowing() && _kind == Kind::Error) {
        // The error on screen is read to its end; the same text again only
        // keeps it there.
        if (kind == Kind::Error && text == _text) {
            // The time left is never shortened: with 3000 ms remaining, a repeat asking for 2000
            // keeps 3000, one asking for 5000 restarts at 5000.
            _timer.start(qMax(_timer.remainingTime(), durationMs));
            return;
        }
        // With three waiting, a fourth pushes out the oldest.
        if (_waiting.size() >= maxWaiting)
            _waiting.removeFirst();
        _waiting.append({kind, text, durationMs});
        return;
    }
    present(kind, text, durationMs);
}

void ToastOverlay::dismiss()
{
    _timer.stop();
    if (!_waiting.isEmpty()) {
        const Waiting next = _waiting.takeFirst();
        present(next.kind, next.text, next.durationMs);
        return;
    }
    // An empty text is what isShowing and paintEvent take as no toast.
    _text.clear();
    hide();
}

void ToastOverlay::present(Kind kind, const QString &text, int durationMs)
{
    _kind = kind;
    _text = text;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    show();
    raise();
    // A toast that replaces a visible one changes neither visibility nor geometry, so the repaint
    // has to be requested.
    update();
    _timer.start(qMax(0, durationMs));
}

QRect ToastOverlay::bubbleRect() const
{
    const QFontMetrics fm(font());
    // For an error in a 400 px wide parent the text may take 400 - 32 - 48 - 26 = 294 px, so the
    // bubble is at most 352 wide with 24 px free on each side.
    const int maxText = qMax(80, width() - 2 * padX - 48 - (_kind != Kind::Plain ? markSize + gap : 0));
    const QRect textBox = fm.boundingRect(QRect(0, 0, maxText, 10000), Qt::TextWordWrap, _text);
    const int w = textBox.width() + 2 * padX + (_kind != Kind::Plain ? markSize + gap : 0);
    const int h = qMax(textBox.height(), _kind != Kind::Plain ? markSize : 0) + 2 * padY;
    return QRect((width() - w) / 2, height() - bottomMargin - h, w, h);
}

void ToastOverlay::paintEvent(QPaintEvent *)
{
    if (_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect bubble = bubbleRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x32, 0x32, 0x32, 0xE6));
    painter.drawRoundedRect(bubble, 6, 6);

    QRect textRect = bubble.adjusted(padX, padY, -padX, -padY);
    if (_kind == Kind::Error) {
        // The error mark: a red disc with a white cross.
        const QRectF mark(textRect.left(), bubble.center().y() - markSize / 2.0, markSize, markSize);
        painter.setBrush(QColor(0xE5, 0x39, 0x35));
        painter.drawEllipse(mark);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        const qreal d = markSize * 0.28;
        const QPointF c = mark.center();
        painter.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        painter.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
        // Skips the same 26 px that bubbleRect added for the mark, which leaves the text the width
        // it was measured with.
        textRect.setLeft(textRect.left() + markSize + gap);
    } else if (_kind == Kind::Success) {
        // The success mark: a green disc with a white tick.
        const QRectF mark(textRect.left(), bubble.center().y() - markSize / 2.0, markSize, markSize);
        painter.setBrush(QColor(0x34, 0xC7, 0x59));
        painter.drawEllipse(mark);
        painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = mark.center();
        const qreal d = markSize * 0.25;
        painter.drawPolyline(QPolygonF{c + QPointF(-d, 0), c + QPointF(-d * 0.3, d * 0.7), c + QPointF(d, -d * 0.6)});
        textRect.setLeft(textRect.left() + markSize + gap);
    }
    painter.setPen(Qt::white);
    painter.drawText(textRect, Qt::AlignVCenter | Qt::TextWordWrap, _text);
}
