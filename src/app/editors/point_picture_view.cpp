/*
 * Draws the draft's picture with its pins and turns mouse presses into draft changes. Painting and
 * pressing both take their geometry from pictureRect(), so a press lands on the spot the user
 * sees, and an empty rectangle puts both into their no-picture mode. Nothing is kept here but the
 * reference to the logic: a press goes to the logic, whose changed() signal brings the new draft
 * back as a fresh layout and repaint.
 */
#include "app/editors/point_picture_view.h"

#include "app/editors/question_editor_logic.h"
#include "base/async.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

PointPictureView::PointPictureView(QuestionEditorLogic &logic, QWidget *parent) : QWidget(parent), _logic(logic)
{
    setObjectName(QStringLiteral("pointPicture"));
    setCursor(Qt::CrossCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The picked picture decides the height, so the layout has to ask again; update() alone would
    // repaint inside the old height.
    connect(&_logic, &QuestionEditorLogic::changed, this, [this] {
        updateGeometry();
        update();
    });
}

QSize PointPictureView::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

// The 50 extra pixels match the margins pictureRect() takes off, 48 above and 2 below, so change
// them together. A picture of 800x600 at width 400 gives 300 + 50 = 350; at width 1000 the scaled
// 750 is capped at its own 600, giving 650. The empty check also keeps the division from a zero
// width.
int PointPictureView::heightForWidth(int width) const
{
    const QSize size = _logic.draft().picture.size;
    if (size.isEmpty())
        return 160;
    return std::min(size.height(), int(double(width) * size.height() / size.width())) + 50;
}

QRectF PointPictureView::pictureRect() const
{
    const QSize size = _logic.draft().picture.size;
    if (size.isEmpty())
        return {};
    // Room above the picture for the pins drawn over its top edge.
    const QRectF area = QRectF(rect()).adjusted(0, 48, 0, -2);
    QSizeF shown = QSizeF(size);
    // Only shrinks: a picture smaller than the area keeps its own size, centred across and held to
    // the top.
    if (shown.width() > area.width() || shown.height() > area.height())
        shown.scale(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.left() + (area.width() - shown.width()) / 2, area.top(), shown.width(), shown.height());
}

void PointPictureView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PointPicture &picture = _logic.draft().picture;
    const QRectF target = pictureRect();
    if (target.isEmpty()) {
        // The empty frame with the placeholder picture; a tap picks one.
        painter.setPen(QPen(QColor(0xC8C8C8), 2, Qt::DashLine));
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 8, 8);
        const QSize placeholder(120, 96);
        const int textHeight = painter.fontMetrics().height();
        QRect icon(QPoint(0, 0), placeholder);
        // Centres icon, gap and text as one block: with text 16 high the icon moves up 12, so 96 +
        // 8 + 16 = 120 pixels lie evenly about the middle.
        icon.moveCenter(rect().center() - QPoint(0, textHeight / 2 + 4));
        QIcon(QStringLiteral(":/images/questions/picture_placeholder.svg")).paint(&painter, icon);
        painter.setPen(QColor(0x525452));
        painter.drawText(QRect(0, icon.bottom() + 8, width(), textHeight), Qt::AlignCenter,
                         tr("Tap to choose a picture."));
        return;
    }
    painter.drawImage(target, picture.preview);
    painter.setPen(QPen(QColor(0xD8D8D8), 1));
    painter.drawRect(target);
    for (const PointQuestionAnswer &pin : _logic.draft().pins.pins) {
        // Pins are stored as fractions of the picture, so they keep their place at each size: x
        // 0.25 on a picture shown 400 wide is 100 pixels from its left edge.
        const QPointF at(target.left() + pin.x * target.width(), target.top() + pin.y * target.height());
        const double radius = pin.correct ? 14 : 11;
        const QColor colour = pin.correct ? QColor(0x2EAE4F) : QColor(0xE5453B);
        QPainterPath path;
        // The pin's tip is the marked point and its head sits above: with radius 14 the circle's
        // centre is 36.4 pixels higher.
        path.addEllipse(QPointF(at.x(), at.y() - 2.6 * radius), radius, radius);
        QPolygonF tip;
        tip << QPointF(at.x() - radius * 0.7, at.y() - 2.2 * radius) << at << QPointF(at.x() + radius * 0.7, at.y() - 2.2 * radius);
        path.addPolygon(tip);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(path.simplified());
        painter.setPen(Qt::white);
        QFont font = painter.font();
        font.setBold(true);
        font.setPixelSize(pin.correct ? 19 : 14);
        painter.setFont(font);
        // This box runs from 3.6 to 1.6 radii above the point, so the label shares the circle's
        // centre.
        painter.drawText(QRectF(at.x() - radius, at.y() - 3.6 * radius, 2 * radius, 2 * radius), Qt::AlignCenter,
                         pin.label);
    }
}

void PointPictureView::mousePressEvent(QMouseEvent *event)
{
    const QRectF target = pictureRect();
    if (target.isEmpty()) {
        fireAndForget(_logic.pickPointPicture());
        return;
    }
    const QPointF at = event->position();
    if (!target.contains(at))
        return;
    // Handed over relative to the picture's corner, with the shown size, because the widget's own
    // coordinates include the margins around it.
    _logic.tapPicture(at.x() - target.left(), at.y() - target.top(), target.width(), target.height());
}
