/*
 * Registers the model with its section host on construction and takes it out again on disposal,
 * unless another model has taken that slot meanwhile.
 */
#include "app/sections/items/item_model.h"

#include "app/sections/items/item_logic.h"
#include "app/sections/section_host.h"

ItemModel::ItemModel(std::shared_ptr<SectionHost> host, QObject *parent)
    : ItemPageState(std::move(host), parent), logic_(std::make_unique<ItemLogic>(*this))
{
    this->host().itemModel = this;
}

ItemModel::~ItemModel()
{
    if (alive)
        dispose();
}

void ItemModel::dispose()
{
    disposeBase();
    auto &host = this->host();
    if (host.itemModel == this)
        host.itemModel = nullptr;
}
