/*
 * Wraps a styled line edit and hands its whole text to a callback whenever the text changes. The
 * callback also runs when code sets a different text through field(), so an owner that writes its
 * own state back into the field has to stop the echo itself.
 */
#include "app/studio/home/studio_search_bar.h"

#include "app/studio/home/studio_style.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QLineEdit>

StudioSearchBar::StudioSearchBar(const QString &hint, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("studioSearchBar"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 0, 15, 0);
    _field = new QLineEdit(this);
    _field->setObjectName(QStringLiteral("studioSearchField"));
    _field->setPlaceholderText(hint);
    _field->setAccessibleName(hint);
    _field->setFont(StudioStyle::font(15));
    _field->setMinimumHeight(40);
    _field->setClearButtonEnabled(false);
    _field->addAction(QIcon(QStringLiteral(":/icons/search.svg")), QLineEdit::TrailingPosition);
    // A radius of 20 is half the minimum height of 40, which makes the ends full half circles.
    _field->setStyleSheet(QStringLiteral("QLineEdit { background: #E7E8EC; border: none; border-radius: 20px;"
                                         " padding: 0 12px 0 18px; color: black; }"
                                         "QLineEdit:focus { background: #E1E6EF; }"));
    // The hint's grey is set through the palette, as the style sheet's colour is for the typed
    // text.
    QPalette palette = _field->palette();
    palette.setColor(QPalette::PlaceholderText, QColor(0x8E, 0x8E, 0x93));
    _field->setPalette(palette);
    layout->addWidget(_field);
    // textChanged, unlike textEdited, also reports changes made by setText().
    connect(_field, &QLineEdit::textChanged, this, [onChanged](const QString &text) {
        if (onChanged)
            onChanged(text);
    });
}
