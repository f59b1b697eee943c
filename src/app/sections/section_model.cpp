#include "app/sections/section_model.h"

#include "app/sections/section_host.h"
#include "app/sections/section_logic.h"

SectionModel::SectionModel(QObject *parent)
    : SectionPageState(parent), logic_(std::make_unique<SectionLogic>(*this))
{
    SectionHost::get().sectionModel = this;
}

SectionModel::~SectionModel()
{
    if (alive)
        dispose();
}

void SectionModel::dispose()
{
    disposeBase();
    auto &host = SectionHost::get();
    if (host.sectionModel == this)
        host.sectionModel = nullptr;
}
