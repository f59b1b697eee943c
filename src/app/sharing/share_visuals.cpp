/*
 * Paints and builds the small pieces that the sharing screens have in common: a divider, a round
 * avatar, a group icon and the row that shows one book. The two paint functions work on the
 * caller's painter and restore its state at the end. The book row takes its texts and cover from a
 * ShareBookRow, puts the texts in labels and paints the cover itself. Its folder size comes later
 * from a coroutine, which checks a flag shared with the row before it touches the label.
 */
#include "app/sharing/share_visuals.h"

#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/kit/thumbnails/default_cover.h"
#include "sharing/avatar_cache.h"
#include "sharing/share_book_row.h"
#include "base/async.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

QFrame *shareDivider(int indent)
{
    auto *line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #E5E5EA; margin-left: %1px;").arg(indent));
    return line;
}

namespace {

// The folder and the flag are taken by value, so the coroutine keeps them through the wait even if
// the row is gone. The label is a bare pointer, valid only while the flag is true.
QCoro::Task<> fillSize(QString folder, QLabel *label, std::shared_ptr<bool> alive)
{
    const QString text = co_await ShareBookRow::folderSize(folder);
    if (*alive)
        label->setText(text);
}

} // namespace

void paintAvatar(QPainter &painter, const QRectF &rect, const SharedAvatar &avatar)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(rect);
    painter.setClipPath(circle);
    if (!avatar.picture().isNull()) {
        const QImage &picture = avatar.picture();
        // The picture fills the rectangle and keeps its proportions: 200 by 100 in a 40 by 40
        // rectangle becomes 80 by 40. It is centred below, so the circle cuts the surplus evenly
        // on both sides.
        const QSizeF shown = QSizeF(picture.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(rect.center() - QPointF(shown.width() / 2, shown.height() / 2), shown), picture);
    } else {
        // The four built-in pictures, by the same rule everywhere.
        static const QColor colours[] = {QColor(0x0078FF), QColor(0x00BB44), QColor(0xFF9000), QColor(0xAF52DE)};
        const QString asset = avatar.builtIn();
        // The digit is the fifth character from the end: a name ending in "3.png" gives (3 - 1) &
        // 3 = 2. The mask keeps the index within 0 to 3 even for a character that is no digit,
        // where digitValue() is -1. Shorter names take the first colour.
        const int index = asset.size() > 5 ? (asset.at(asset.size() - 5).digitValue() - 1) & 3 : 0;
        painter.fillRect(rect, colours[index]);
        QFont font = painter.font();
        font.setPixelSize(int(rect.height() * 0.45));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(rect, Qt::AlignCenter, avatar.initial());
    }
    painter.restore();
}

void paintGroupIcon(QPainter &painter, const QRectF &rect, bool greyed)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = greyed ? QColor(0xB0, 0xB0, 0xB0) : QColor(0x00, 0x7A, 0xFF);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour.lighter(185));
    painter.drawEllipse(rect);
    painter.setBrush(colour);
    const qreal w = rect.width();
    // Two heads and shoulders.
    painter.drawEllipse(QPointF(rect.left() + w * 0.38, rect.top() + w * 0.38), w * 0.12, w * 0.12);
    painter.drawEllipse(QPointF(rect.left() + w * 0.64, rect.top() + w * 0.40), w * 0.10, w * 0.10);
    // Angles count in sixteenths of a degree, so this is the upper half of an ellipse. Every
    // measure comes from the width, which expects a square: at width 100 the shoulders span 18 to
    // 58, centred under the head at 38.
    painter.drawPie(QRectF(rect.left() + w * 0.18, rect.top() + w * 0.54, w * 0.40, w * 0.36), 0, 180 * 16);
    painter.drawPie(QRectF(rect.left() + w * 0.48, rect.top() + w * 0.55, w * 0.32, w * 0.30), 0, 180 * 16);
    painter.restore();
}

ShareBookInfoRow::ShareBookInfoRow(const SharingBook &book, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("shareBookInfoRow"));
    setMinimumHeight(60);
    const ShareBookRow row = ShareBookRow::of(book);
    const QSize coverSize(52, 39);
    _cover = BookCoverCache::decode(row.coverPath.value_or(defaultCoverResource(row.defaultCover)), coverSize);
    if (_cover.isNull())
        _cover = BookCoverCache::decode(defaultCoverResource(std::nullopt), coverSize);

    auto *line = new QHBoxLayout(this);
    // The left margin is the place of the cover that paintEvent() draws: 20 to the edge, 52 for
    // the cover, 12 before the texts. Change it together with the box there.
    line->setContentsMargins(20 + 52 + 12, 8, 20, 8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    _title = new QLabel;
    _title->setTextFormat(Qt::PlainText);
    _title->setText(fontMetrics().elidedText(row.title, Qt::ElideRight, 260));
    _title->setStyleSheet(QStringLiteral("font-size: 17px;"));
    _export = new QLabel(row.exportAllowed ? tr("Allow export") : tr("Prohibit to export"));
    _export->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 13px;"));
    texts->addWidget(_title);
    texts->addWidget(_export);
    line->addLayout(texts, 1);
    _size = new QLabel(tr("calculating..."));
    _size->setObjectName(QStringLiteral("folderSize"));
    _size->setStyleSheet(QStringLiteral("color: #8E8E93; font-size: 15px;"));
    line->addWidget(_size);
    fireAndForget(fillSize(row.folder, _size, _alive));
}

// Runs before QWidget deletes the child labels, so a size that arrives later finds the flag false
// and leaves the label alone.
ShareBookInfoRow::~ShareBookInfoRow() { *_alive = false; }

QString ShareBookInfoRow::sizeText() const { return _size->text(); }
QString ShareBookInfoRow::exportText() const { return _export->text(); }

void ShareBookInfoRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(20, (height() - 39) / 2.0, 52, 39);
    QPainterPath rounded;
    rounded.addRoundedRect(box, 2, 2);
    painter.setClipPath(rounded);
    painter.drawImage(box, _cover);
    // Without this the clip would cut off the outer half of the outline.
    painter.setClipping(false);
    painter.setPen(QPen(QColor(0, 0, 0, 40), 0.5));
    painter.drawPath(rounded);
}
