#include "app/sections/items/item_model.h"

#include "app/sections/items/item_logic.h"
#include "app/sections/section_host.h"

ItemModel::ItemModel(QObject *parent) : ItemPageState(parent), logic_(std::make_unique<ItemLogic>(*this))
{
    SectionHost::get().itemModel = this;
}

ItemModel::~ItemModel()
{
    if (alive)
        dispose();
}

void ItemModel::dispose()
{
    disposeBase();
    auto &host = SectionHost::get();
    if (host.itemModel == this)
        host.itemModel = nullptr;
}
