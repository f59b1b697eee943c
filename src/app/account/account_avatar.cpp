/*
 * Paints an account as a circle. set() decodes the picture and picks the fallback colour ahead of
 * time; paintEvent() then draws the picture, else the icon, else the initials. Both setters end in
 * update(), so a change shows at the next paint.
 */
#include "app/account/account_avatar.h"

#include "media/common_util.h"

#include <QIcon>
#include <QPainter>
#include <QPainterPath>

AccountAvatar::AccountAvatar(int size, QWidget *parent) : QWidget(parent) { setFixedSize(size, size); }

void AccountAvatar::set(const QString &userName, const QString &initials, const QString &profileImage)
{
    // Data that does not decode leaves a null image, which paints like no picture.
    _picture = profileImage.isEmpty() ? QImage() : QImage::fromData(QByteArray::fromBase64(profileImage.toLatin1()));
    _initials = initials;
    // The same four defaults, by the same rule as the default avatar pictures.
    static const QColor colours[] = {QColor(0x0078FF), QColor(0x00BB44), QColor(0xFF9000), QColor(0xAF52DE)};
    const QString asset = CommonUtil::getUserAvatar(userName);
    // The fifth character from the end is read as a digit: '3' gives index 2, the orange. The mask
    // keeps the index within 0 to 3.
    const int index = asset.isEmpty() ? 0 : (asset.at(asset.size() - 5).digitValue() - 1) & 3;
    _colour = colours[index];
    update();
}

void AccountAvatar::setEmptyIcon(const QString &resource, QSize size)
{
    _emptyIcon = resource;
    _emptyIconSize = size;
    update();
}

void AccountAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(rect());
    painter.setClipPath(circle);
    if (!_picture.isNull()) {
        painter.drawImage(rect(), _picture);
        return;
    }
    painter.fillRect(rect(), _colour);
    if (!_emptyIcon.isEmpty()) {
        QRect where(QPoint(0, 0), _emptyIconSize);
        where.moveCenter(rect().center());
        QIcon(_emptyIcon).paint(&painter, where);
        return;
    }
    QFont font = painter.font();
    // Two fifths of the height: a 40 pixel avatar gets 16 pixel text.
    font.setPixelSize(height() * 2 / 5);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, _initials);
}
