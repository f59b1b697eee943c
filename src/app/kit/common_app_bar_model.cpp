/*
 * Supplies the localised mode titles of the bar and changes the model's mode and selection. Only a
 * selection change redraws, by way of the model's refresh() to the registered bar; the mode
 * setters leave that to the page.
 */
#include "app/kit/common_app_bar_model.h"

#include "l10n/app_localizations.h"

#include <QCoreApplication>

// The book case leaves the switch, so its title is also the fallback for any other value.
QString CommonAppBarState::getReorderTitle(TitleState editTitle)
{
    switch (editTitle) {
    case TitleState::section:
        return QCoreApplication::translate("CommonAppBarModel", "Reorder Sections");
    case TitleState::item:
        return QCoreApplication::translate("CommonAppBarModel", "Reorder Items");
    case TitleState::book:
        break;
    }
    return QCoreApplication::translate("CommonAppBarModel", "Reorder Books");
}

QString CommonAppBarState::getEditTitle(TitleState editTitle, int selectedCount)
{
    const AppLocalizations &l10n = L10n::get();
    switch (editTitle) {
    case TitleState::section:
        return l10n.section_select(selectedCount);
    case TitleState::item:
        return l10n.item_select(selectedCount);
    case TitleState::book:
        break;
    }
    return l10n.book_select(selectedCount);
}

void CommonAppBarLogic::setNormal()
{
    model.mode = EditState::normal;
}

void CommonAppBarLogic::setEdit()
{
    model.mode = EditState::edit;
}

void CommonAppBarLogic::setReorder()
{
    model.mode = EditState::reorder;
}

void CommonAppBarLogic::setSelect(int selectedCount, int total)
{
    model.selectedCount = selectedCount;
    // With an empty list 0 equals 0, so allSelected becomes true there too.
    model.allSelected = selectedCount == total;
    model.refresh();
}

void CommonAppBarModel::refresh()
{
    if (state)
        state->refresh();
}
