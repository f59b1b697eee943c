/*
 * Draws each question of a book as a white card and, in edit mode, supplies the field for its
 * points. The rectangles build on one another from the right: the card gives the handle, the
 * handle gives the field. paint() and updateEditorGeometry() share them, so the text ends before
 * the place where the editor sits. Values come from the model's roles, while typed points leave
 * through onPointsTyped on each edit.
 */
#include "app/studio/books/question_book_card_delegate.h"

#include "app/kit/controls/control_icon.h"
#include "app/studio/bookpage/question_book_page_logic.h"
#include "app/studio/bookpage/question_book_question_model.h"
#include "app/studio/library/question_card_delegate.h"
#include "app/studio/home/studio_icons.h"
#include "app/studio/home/studio_style.h"
#include "questions/question_template.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int gap = 10;
// The room of the points text in view mode and of the field with " Pt".
constexpr int pointsWidth = 84;
const QString pointsUnit = QStringLiteral("Pt");

// A type without a template makes getTemplate() throw; the grey fallback keeps the exception from
// escaping out of paint().
QColor typeColour(const QString &type)
{
    try {
        return QuestionTemplate::getTemplate(type).color;
    } catch (...) {
        return QColor(0x8E, 0x8E, 0x93);
    }
}

} // namespace

QuestionBookCardDelegate::QuestionBookCardDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

QRect QuestionBookCardDelegate::cardRect(const QRect &cell)
{
    // adjusted() adds to each edge, so the right and bottom margins are negative to move those
    // edges inwards.
    return cell.adjusted(sideMargin, verticalMargin, -sideMargin, -verticalMargin);
}

QRect QuestionBookCardDelegate::handleRect(const QRect &cell)
{
    const QRect card = cardRect(cell);
    // QRect::center() rounds down for an even height, and the + 1 makes up for it. A card 60 high
    // at y = 0 has its centre at 29; a size of 24 then starts at 29 - 12 + 1 = 18 and leaves 18
    // pixels above and below.
    return {card.right() - gap - handleSize, card.center().y() - handleSize / 2 + 1, handleSize, handleSize};
}

QRect QuestionBookCardDelegate::fieldRect(const QRect &cell)
{
    const QRect handle = handleRect(cell);
    // With the handle at x = 300 the field starts at 300 - 10 - 84 = 206 and ends at column 289,
    // which leaves the gap of 10 free.
    return {handle.left() - gap - pointsWidth, cardRect(cell).center().y() - fieldHeight / 2 + 1, pointsWidth,
            fieldHeight};
}

QSize QuestionBookCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height does not depend on the question, so long text has to fit the row instead of
    // stretching it.
    return {option.rect.width(), rowHeight};
}

void QuestionBookCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const
{
    // The view draws other rows with the same painter, so the pens, fonts and hints set here are
    // undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect cell = option.rect;
    const QRect card = cardRect(cell);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 12, 12);
    painter->fillPath(shape, Qt::white);
    if ((option.state & QStyle::State_HasFocus) && option.widget && showsFocusRing(option.widget)) {
        painter->setPen(QPen(StudioStyle::active, 2));
        painter->drawPath(shape);
    }
    // Icons are requested at the device's pixel ratio to stay sharp on scaled screens.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;

    // The badge with the position.
    int x = card.left() + gap;
    const QRect badge(x, card.center().y() - badgeSize / 2 + 1, badgeSize, badgeSize);
    // The focus ring may have left its 2 pixel pen set, which would outline the circle.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0xE5, 0xE9, 0xF2));
    painter->drawEllipse(badge);
    painter->setPen(QColor(0x33, 0x33, 0x33));
    painter->setFont(StudioStyle::font(12, QFont::Medium));
    painter->drawText(badge, Qt::AlignCenter, QString::number(index.data(QuestionBookQuestionModel::PositionRole).toInt()));
    x += badgeSize + gap;

    const QString type = index.data(QuestionBookQuestionModel::TypeRole).toString();
    const QString icon = QuestionCardDelegate::iconResource(type);
    const QRect iconBox(x, card.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    if (!icon.isEmpty())
        painter->drawPixmap(iconBox, StudioIcons::tinted(icon, iconSize, typeColour(type), dpr));
    // Advances even when no icon was drawn, so the texts of all rows start at the same x.
    x += iconSize + gap;

    const bool points = index.data(QuestionBookQuestionModel::ShowsPointsRole).toBool();
    // The right limit of the text, moved left by whatever stands there. In view mode with
    // card.right() at 600 it is 590; with points the box starts at 590 - 84 = 506 and the limit
    // becomes 496.
    int right = card.right() - gap;
    if (_edit) {
        painter->drawPixmap(handleRect(cell),
                            StudioIcons::pixmap(QStringLiteral(":/images/questions/icon_drag.png"), handleSize, dpr));
        right = handleRect(cell).left() - gap;
        // The points are not painted in edit mode; only the room for the editor is left free.
        if (points)
            right = fieldRect(cell).left() - gap;
    } else if (points) {
        const QString text = QString::number(index.data(QuestionBookQuestionModel::PointsRole).toLongLong())
                             + QLatin1Char(' ') + pointsUnit;
        painter->setFont(StudioStyle::font(15, QFont::Medium));
        painter->setPen(StudioStyle::active);
        const QRect box(right - pointsWidth, card.top(), pointsWidth, card.height());
        painter->drawText(box, Qt::AlignRight | Qt::AlignVCenter, text);
        right = box.left() - gap;
    }

    // Keeps a usable width for breaking lines in a narrow row: a remainder of 15, or a negative
    // one, becomes 40, and the text may then reach past the limit.
    const int width = qMax(40, right - x);
    const QStringList shown = QuestionCardDelegate::lines(index.data(Qt::DisplayRole).toString(), width);
    painter->setFont(StudioStyle::font(QuestionCardDelegate::textPixelSize));
    painter->setPen(Qt::black);
    // Adding 0.5 before rounding makes this round up: a size of 16 gives 17.6 + 0.5 = 18.1 and so
    // 18.
    const int lineHeight = qRound(QuestionCardDelegate::textPixelSize * 1.1 + 0.5);
    // Centres the block of lines: two lines of 18 around y = 50 start at 50 - 18 = 32, the second
    // at 50.
    int y = card.center().y() - int(shown.size()) * lineHeight / 2;
    for (const QString &line : shown) {
        painter->drawText(QRect(x, y, width, lineHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, line);
        y += lineHeight;
    }
    painter->restore();
}

QWidget *QuestionBookCardDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                                const QModelIndex &index) const
{
    // Returning null tells the view that this row has no editor.
    if (!_edit || !index.data(QuestionBookQuestionModel::ShowsPointsRole).toBool())
        return nullptr;
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("pointsBox"));
    box->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto *field = new QLineEdit(box);
    // setEditorData() finds the field by this name, since the editor handed to the view is the
    // surrounding box; with another name it would return without filling anything.
    field->setObjectName(QStringLiteral("pointsField"));
    field->setFixedSize(fieldWidth, fieldHeight);
    field->setAlignment(Qt::AlignCenter);
    // Only a hint for on-screen keyboards; the filter in the textEdited handler does the actual
    // restricting.
    field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Every number of this length fits the stored points.
    field->setMaxLength(18);
    field->setFont(StudioStyle::font(15));
    field->setStyleSheet(QStringLiteral("QLineEdit { background: #F2F3F7; border: 1px solid #D0D3DA; border-radius: 6px;"
                                        " color: black; } QLineEdit:focus { border-color: #007AFF; }"));
    field->setAccessibleName(QStringLiteral("Pt"));
    auto *unit = new QLabel(QLatin1Char(' ') + pointsUnit, box);
    unit->setFont(StudioStyle::font(15, QFont::Medium));
    row->addWidget(field);
    row->addWidget(unit);
    row->addStretch(1);
    // A persistent index follows its row when rows are moved or inserted, where a plain
    // QModelIndex kept in the handler would go stale.
    const QPersistentModelIndex at(index);
    // textEdited fires for user input only, so the setText() calls here and in setEditorData() do
    // not come back as typed points.
    QObject::connect(field, &QLineEdit::textEdited, field, [this, field, at](const QString &text) {
        // Everything but digits is dropped as it is typed.
        const QString digits = QuestionBookPageLogic::digitsOnly(text);
        if (digits != text) {
            // Read before setText(), which moves the cursor to the end. Typing "a" into "12" after
            // the 1 gives "1a2" with the cursor at 2; one character is dropped, so it returns to
            // 1.
            const int cursor = field->cursorPosition() - int(text.size() - digits.size());
            field->setText(digits);
            field->setCursorPosition(qMax(0, cursor));
        }
        // The index turns invalid once its row is removed. An emptied field is reported too, as
        // empty text.
        if (at.isValid() && onPointsTyped)
            onPointsTyped(at.data(QuestionBookQuestionModel::QuestionIdRole).toString(), digits);
    });
    return box;
}

void QuestionBookCardDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *field = editor->findChild<QLineEdit *>(QStringLiteral("pointsField"));
    // A field with focus is left alone, so a model update during typing cannot replace what the
    // user is entering.
    if (!field || field->hasFocus())
        return;
    const QString text = QString::number(index.data(QuestionBookQuestionModel::PointsRole).toLongLong());
    // Setting equal text would still reset the cursor, the selection and the undo history.
    if (field->text() != text)
        field->setText(text);
}

void QuestionBookCardDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                    const QModelIndex &) const
{
    // The editor takes only the points area, not the whole cell, so the painted card stays visible
    // around it.
    editor->setGeometry(fieldRect(option.rect));
}
