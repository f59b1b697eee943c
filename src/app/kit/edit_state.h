#pragma once

#include <QString>

// The mode of a list page's title bar; the page models, their tiles and the
// bottom bar read it too.
enum class EditState { normal, edit, reorder };

// The kind of list a title bar belongs to.
enum class TitleState { book, section, item };

// "EditState.normal", "EditState.edit", "EditState.reorder".
QString toString(EditState state);
// "TitleState.book", "TitleState.section", "TitleState.item".
QString toString(TitleState state);
