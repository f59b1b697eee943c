/*
 * Draws one candidate as a single cut line of text and reports a click, Space, Return or Enter
 * through the same signal. It keeps no chosen state: whoever receives clicked() decides and sets
 * the icon.
 */
#include "app/runner/choice_row.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

ChoiceRow::ChoiceRow(const QString &text, QWidget *parent) : QFrame(parent), _text(text)
{
    setObjectName(QStringLiteral("choiceRow"));
    setFixedHeight(56);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("#choiceRow{background:white;border:1px solid #D8D8D8;border-radius:8px;}"
                                 "#choiceRow:focus{border:1px solid #007AFF;}"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(12);
    _icon = new QLabel;
    _icon->setFixedSize(24, 24);
    row->addWidget(_icon);
    _label = new QLabel;
    _label->setObjectName(QStringLiteral("choiceText"));
    _label->setTextFormat(Qt::PlainText);
    _label->setStyleSheet(QStringLiteral("color:black;font-size:17px;border:none;background:transparent;"));
    // With the Ignored policy the layout alone sets the label's width. Otherwise the cut text
    // would influence the width it was cut for.
    _label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(_label, 1);
    elide();
}

void ChoiceRow::setIcon(const QString &asset) { _icon->setPixmap(QIcon(asset).pixmap(24, 24)); }

QString ChoiceRow::shownText() const { return _label->text(); }

// Starts from the full _text each time, so a row that grows wider shows more again. Line breaks
// become spaces to keep one line.
void ChoiceRow::elide()
{
    const int room = qMax(40, _label->width());
    QString line = _text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    _label->setText(_label->fontMetrics().elidedText(line, Qt::ElideRight, room));
}

void ChoiceRow::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    elide();
}

// A release outside the row does not count, so a press can be called off by dragging away.
void ChoiceRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ChoiceRow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit clicked();
        return;
    }
    QFrame::keyPressEvent(event);
}
