/*
 * Turns each title bar enum value into fixed, untranslated text of the form type, dot, value.
 */
#include "app/kit/edit_state.h"

QString toString(EditState state)
{
    switch (state) {
    case EditState::normal:
        return QStringLiteral("EditState.normal");
    case EditState::edit:
        return QStringLiteral("EditState.edit");
    case EditState::reorder:
        return QStringLiteral("EditState.reorder");
    }
    // Reached only by a value outside the enumerators, such as a cast integer; the result is then
    // a null string.
    return {};
}

QString toString(TitleState state)
{
    switch (state) {
    case TitleState::book:
        return QStringLiteral("TitleState.book");
    case TitleState::section:
        return QStringLiteral("TitleState.section");
    case TitleState::item:
        return QStringLiteral("TitleState.item");
    }
    return {};
}
