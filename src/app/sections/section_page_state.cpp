#include "app/sections/section_page_state.h"

#include "app/sections/section_host.h"
#include "books/book.h"
#include "books/sections.h"
#include "sync/synchronization_service.h"

bool SectionController::isEdit() const { return model->isEdit(); }
bool SectionController::isSelect() const { return model->isSelected(section); }
bool SectionController::isGrid() const { return model->host().settings().sectionGridView; }
bool SectionController::hasPermission() const { return (model->book()->permission & 2) != 0; }
bool SectionController::downloaded() const { return model->downloaded(); }
SectionLogic &SectionController::modelLogic() const { return model->logic(); }
void SectionController::setDropOnSectionItem(bool value) { model->dropOnSectionItem = value; }

SectionPageState::SectionPageState(std::shared_ptr<SectionHost> host, QObject *parent)
    : SectionPageModelBase(std::move(host), parent), sectionSize(this->host().settings().sectionSize),
      finished_([this](const QString &sectionId, const QString &fileId) {
          if (alive)
              emit fileTransferred(sectionId, fileId);
      })
{
    // A finished transfer of a section's file redraws its tile, from that
    // file alone: downloading a section of thousands of files must not look
    // at all of them again after each one, nor paint the tile for each.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::fileTransferred, this,
            [this](const QString &sectionId, const QString &fileId) {
                if (alive)
                    finished_.add(sectionId, fileId);
            });
}

SectionPageState::~SectionPageState() = default;

std::vector<SectionsPtr> &SectionPageState::sections()
{
    BookPtr current = book();
    if (!current->sections)
        current->sections = std::vector<SectionsPtr>{};
    return *current->sections;
}

bool SectionPageState::downloaded()
{
    return book()->download;
}

bool SectionPageState::isAllSelect()
{
    return sections().size() == selection.size();
}
