#pragma once

#include "app/sections/items/item_page_state.h"

#include <memory>

class ItemLogic;

// The item page's model: its state, and the logic that works on it. The
// logic is given the state alone, so that it does not depend on the model
// that owns it.
class ItemModel : public ItemPageState {
    Q_OBJECT
public:
    explicit ItemModel(std::shared_ptr<SectionHost> host, QObject *parent = nullptr);
    ~ItemModel() override;

    ItemLogic &logic() override { return *logic_; }

    void dispose();

private:
    std::unique_ptr<ItemLogic> logic_;
};
