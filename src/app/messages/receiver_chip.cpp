/*
 * Builds, measures and paints a rounded chip that holds a receiver's name, with an optional group
 * picture before it and an optional remove button after it. The label is filled in one place,
 * which either cuts the plain name to the label's width or writes it as rich text with the typed
 * part marked. The size hint of an unmarked chip is taken from the full name, so a chip that is
 * already cut still asks for its whole width. Presses leave as signals, and acting on them is up
 * to whoever connects.
 */
#include "app/messages/receiver_chip.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

namespace {
constexpr int chipHeight = 32;
// Half of chipHeight, so that the ends come out round; change the two together.
constexpr int radius = 16;
// The marked parts of a candidate: 20 against the name's 17 pixels.
constexpr int namePixels = 15;
constexpr int markedPixels = 18;
} // namespace

ReceiverChip::ReceiverChip(Kind kind, const QString &name, bool group, QWidget *parent)
    : QWidget(parent), _kind(kind), _name(name), _group(group)
{
    setObjectName(kind == Kind::chosen ? QStringLiteral("receiverChip") : QStringLiteral("candidateChip"));
    setAttribute(Qt::WA_StyledBackground, false);
    setFixedHeight(chipHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(group ? 5 : 12, 0, 12, 0);
    row->setSpacing(6);
    if (group) {
        _icon = new QLabel(this);
        _icon->setObjectName(QStringLiteral("groupPicture"));
        const QString picture = kind == Kind::chosen ? QStringLiteral(":/images/messages/group_chosen.svg")
                                                     : QStringLiteral(":/images/messages/group.svg");
        _icon->setPixmap(QIcon(picture).pixmap(QSize(24, 24), devicePixelRatioF()));
        _icon->setFixedSize(24, 24);
        row->addWidget(_icon);
    }
    _label = new QLabel(this);
    _label->setObjectName(QStringLiteral("chipName"));
    // Ignored lets the label become narrower than its text, which the cutting in showName relies
    // on.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont font = _label->font();
    font.setPixelSize(namePixels);
    _label->setFont(font);
    _label->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    row->addWidget(_label, 1);
    // A press on the name or the picture is a press on the chip: the label
    // of a marked name (rich text) would otherwise take it for itself.
    _label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (_icon)
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (kind == Kind::candidate)
        setCursor(Qt::PointingHandCursor);
    showName();
}

void ReceiverChip::addRemoveMark()
{
    // A second call would otherwise add another button with its own connection.
    if (_remove)
        return;
    _remove = new QToolButton(this);
    _remove->setObjectName(QStringLiteral("removeReceiver"));
    _remove->setIcon(QIcon(QStringLiteral(":/icons/close.svg")));
    _remove->setIconSize(QSize(18, 18));
    _remove->setAutoRaise(true);
    _remove->setCursor(Qt::PointingHandCursor);
    _remove->setToolTip(tr("Remove"));
    _remove->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(_remove, &QToolButton::clicked, this, &ReceiverChip::removeRequested);
    static_cast<QHBoxLayout *>(layout())->addWidget(_remove);
    // The size hint has just grown by 30 pixels (18 + 6 + the spacing of 6), so the parent layout
    // must ask for it again.
    updateGeometry();
}

void ReceiverChip::markPart(const QString &part)
{
    _marked = part;
    showName();
}

// For a group chip with a remove mark and an unmarked name 80 pixels wide: margins 5 + 12, picture
// 24 + 6, name 80 + 2, mark 30, which makes 159.
QSize ReceiverChip::sizeHint() const
{
    const QMargins m = layout()->contentsMargins();
    int width = m.left() + m.right();
    if (_icon)
        width += 24 + layout()->spacing();
    if (_marked.isEmpty()) {
        width += _label->fontMetrics().horizontalAdvance(_name) + 2;
    } else {
        // The marked parts are bold and larger than the label's font, so its metrics would come
        // out too small; a temporary label measures the same rich text instead.
        QLabel probe;
        probe.setFont(_label->font());
        probe.setText(_label->text());
        width += probe.sizeHint().width();
    }
    if (_remove)
        width += 18 + 6 + layout()->spacing();
    return QSize(width, chipHeight);
}

QSize ReceiverChip::minimumSizeHint() const
{
    const QMargins m = layout()->contentsMargins();
    // Each 30 is a part with its gaps (24 + 6 for the picture, 18 + 6 + 6 for the mark); the last
    // 24 keeps a little room for the name.
    return QSize(m.left() + m.right() + (_icon ? 30 : 0) + (_remove ? 30 : 0) + 24, chipHeight);
}

void ReceiverChip::showName()
{
    if (_marked.isEmpty()) {
        _label->setTextFormat(Qt::PlainText);
        _label->setText(_label->fontMetrics().elidedText(_name, Qt::ElideRight, std::max(0, _label->width())));
        _label->setToolTip(_name);
        return;
    }
    // Every case-sensitive occurrence of the typed text, bold and larger.
    QString html;
    qsizetype at = 0;
    // For "Anna" with "n" marked: "A" is added plain, then "n" marked twice, then "a" plain as the
    // rest. The search runs on the raw name and each piece is escaped on its own, so special
    // characters in a name show as text. The marked part is not empty here, so `at` moves on each
    // time and the loop ends.
    while (at < _name.size()) {
        const qsizetype found = _name.indexOf(_marked, at, Qt::CaseSensitive);
        if (found < 0) {
            html += _name.mid(at).toHtmlEscaped();
            break;
        }
        html += _name.mid(at, found - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"font-weight:bold; font-size:%1px\">%2</span>")
                    .arg(markedPixels)
                    .arg(_marked.toHtmlEscaped());
        at = found + _marked.size();
    }
    _label->setTextFormat(Qt::RichText);
    _label->setText(html);
}

void ReceiverChip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool chosen = _kind == Kind::chosen;
    painter.setPen(QPen(chosen ? QColor(0x2F7DE1) : QColor(0xC7C7CC), 1));
    painter.setBrush(chosen ? QColor(0xE8F1FD) : QColor(Qt::white));
    // The pen is 1 pixel wide and centred on the outline, so half a pixel of inset keeps the
    // border inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void ReceiverChip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the plain name depends on the width; the marked text would come out the same.
    if (_marked.isEmpty())
        showName();
}

void ReceiverChip::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Letting go outside the chip cancels the press, as on a button.
    if (_kind == Kind::candidate && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
