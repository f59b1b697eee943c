/*
 * Ties the page state to its logic and enters the model in the host. Disposal clears that entry
 * only while it still names this very model.
 */
#include "app/sections/section_model.h"

#include "app/sections/section_host.h"
#include "app/sections/section_logic.h"

SectionModel::SectionModel(std::shared_ptr<SectionHost> host, QObject *parent)
    : SectionPageState(std::move(host), parent), logic_(std::make_unique<SectionLogic>(*this))
{
    this->host().sectionModel = this;
}

SectionModel::~SectionModel()
{
    if (alive)
        dispose();
}

void SectionModel::dispose()
{
    disposeBase();
    auto &host = this->host();
    if (host.sectionModel == this)
        host.sectionModel = nullptr;
}
