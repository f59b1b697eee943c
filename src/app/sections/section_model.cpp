#include "app/sections/section_model.h"

#include "app/sections/section_logic.h"
#include "app/sections/section_host.h"
#include "books/book.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"

#include <algorithm>

bool SectionController::isEdit() const { return model->isEdit(); }
bool SectionController::isSelect() const { return model->isSelected(section); }
bool SectionController::isGrid() const { return SectionHost::get().settings().sectionGridView; }
bool SectionController::hasPermission() const { return (model->book()->permission & 2) != 0; }
bool SectionController::downloaded() const { return model->downloaded(); }
SectionLogic &SectionController::modelLogic() const { return model->logic(); }
void SectionController::setDropOnSectionItem(bool value) { model->dropOnSectionItem = value; }

SectionModel::SectionModel(QObject *parent)
    : SectionPageModelBase(parent), sectionSize(SectionHost::get().settings().sectionSize),
      logic_(std::make_unique<SectionLogic>(*this)),
      finished_([this](const QString &sectionId, const QString &fileId) {
          if (alive)
              emit fileTransferred(sectionId, fileId);
      })
{
    SectionHost::get().sectionModel = this;
    // A finished transfer of a section's file redraws its tile, from that
    // file alone: downloading a section of thousands of files must not look
    // at all of them again after each one, nor paint the tile for each.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::fileTransferred, this,
            [this](const QString &sectionId, const QString &fileId) {
                if (alive)
                    finished_.add(sectionId, fileId);
            });
}

SectionModel::~SectionModel()
{
    if (alive)
        dispose();
}

std::vector<SectionsPtr> &SectionModel::sections()
{
    BookPtr current = book();
    if (!current->sections)
        current->sections = std::vector<SectionsPtr>{};
    return *current->sections;
}

bool SectionModel::downloaded()
{
    return book()->download;
}

bool SectionModel::isAllSelect()
{
    return sections().size() == selection.size();
}

void SectionModel::dispose()
{
    disposeBase();
    auto &host = SectionHost::get();
    if (host.sectionModel == this)
        host.sectionModel = nullptr;
}
