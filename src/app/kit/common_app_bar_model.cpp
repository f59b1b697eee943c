#include "app/kit/common_app_bar_model.h"

#include "l10n/app_localizations.h"

QString CommonAppBarState::getReorderTitle(TitleState editTitle)
{
    switch (editTitle) {
    case TitleState::section:
        return tr2("Reorder Sections", "セクションの並べ替え");
    case TitleState::item:
        return tr2("Reorder Items", "アイテムの並べ替え");
    case TitleState::book:
        break;
    }
    return tr2("Reorder Books", "ブックの並べ替え");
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
    model.allSelected = selectedCount == total;
    model.refresh();
}

void CommonAppBarModel::refresh()
{
    if (state)
        state->refresh();
}
