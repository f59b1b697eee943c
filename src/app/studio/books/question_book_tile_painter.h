#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

// Draws a question book's tile: the cover filling a rounded card, the type
// label and the title strip along its bottom, and the published and
// selection marks. The grid's delegate and the header dialog's preview draw
// the same tile.
class QuestionBookTilePainter {
public:
    enum class PublishedMark { None, Unchanged, Changed };
    enum class SelectionMark { None, Selected, Unselected };

    struct Content {
        // The decoded cover at the card's size; a plain card while null.
        QImage cover;
        // "EXAMINATION" / "QUESTIONNAIRE"; none drawn when empty.
        QString typeLabel;
        QString title;
        // The time and question line; none drawn when empty.
        QString detailLine;
        double titleFontSize = 22;
        PublishedMark published = PublishedMark::None;
        SelectionMark selection = SelectionMark::None;
        // In the edit view an unselected book is veiled.
        bool veiled = false;
        bool focused = false;
    };

    static void paint(QPainter &painter, const QRectF &card, const Content &content);
    // The title strip's height for a card of that width.
    static double stripHeight(double width) { return width * 32.0 / 183.0; }
};
