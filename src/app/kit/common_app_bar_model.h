#pragma once

#include "app/kit/edit_state.h"

#include <QString>

// The redraw target of a page's title bar: the bar registers itself while it
// is shown and withdraws when it goes away.
class CommonAppBarState {
public:
    virtual ~CommonAppBarState() = default;
    // Redraws the bar from its model without changing anything.
    virtual void refresh() = 0;

    // "Reorder Books", "Reorder Sections", "Reorder Items" (localised).
    static QString getReorderTitle(TitleState editTitle);
    // The selection title for n selected entries of that kind (localised).
    static QString getEditTitle(TitleState editTitle, int selectedCount);
};

class CommonAppBarModel;

// Mode and selection changes of the page logic.
class CommonAppBarLogic {
public:
    explicit CommonAppBarLogic(CommonAppBarModel &model) : model(model) {}

    // The three set the mode without redrawing; the page redraws when it
    // rebuilds.
    void setNormal();
    void setEdit();
    void setReorder();
    // Stores the count, marks all selected when it equals the total and
    // redraws the bar.
    void setSelect(int selectedCount, int total);

private:
    CommonAppBarModel &model;
};

// The title-bar state of one list page; it outlives rebuilds of the bar.
class CommonAppBarModel {
public:
    CommonAppBarModel() : logic(*this) {}
    CommonAppBarModel(const CommonAppBarModel &) = delete;
    CommonAppBarModel &operator=(const CommonAppBarModel &) = delete;

    EditState mode = EditState::normal;
    bool allSelected = false;
    int selectedCount = 0;
    // The bar to redraw, none while no bar is shown.
    CommonAppBarState *state = nullptr;
    CommonAppBarLogic logic;

    // Redraws the registered bar; without one it does nothing.
    void refresh();
};
