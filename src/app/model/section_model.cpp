/*
 * Keeps the state of the page that lists a book's sections, and gives each section tile a
 * controller that passes its questions on to the model. The book is looked up through SectionHost
 * on each use; when it has gone, a placeholder stands in and the page is asked once to close. A
 * finished transfer redraws just the tile of its section, while refresh redraws the whole page.
 * The model registers with the host when built and leaves it in dispose.
 */
#include "app/model/section_model.h"

#include "app/logic/section_logic.h"
#include "app/model/section_host.h"
#include "model/book.h"
#include "model/sections.h"
#include "sync/synchronization_service.h"

#include <algorithm>

bool SectionController::isEdit() const { return model->isEdit(); }
bool SectionController::isSelect() const { return model->isSelected(section); }
bool SectionController::isGrid() const { return SectionHost::get().settings().sectionGridView; }
// Goes through book(), so asking this when the book has gone also asks for the page to close.
bool SectionController::hasPermission() const { return (model->book()->permission & 2) != 0; }
bool SectionController::downloaded() const { return model->downloaded(); }
SectionLogic &SectionController::modelLogic() const { return model->logic(); }
void SectionController::setDropOnSectionItem(bool value) { model->dropOnSectionItem = value; }

SectionModel::SectionModel(QObject *parent)
    : BasePageModel(parent), sectionSize(SectionHost::get().settings().sectionSize),
      logic_(std::make_unique<SectionLogic>(*this))
{
    SectionHost::get().sectionModel = this;
    // A finished transfer of a section's file redraws its tile.
    connect(&SynchronizationService::getInstance(), &SynchronizationService::sectionTileChanged, this,
            &SectionModel::refreshTile);
}

SectionModel::~SectionModel()
{
    if (alive)
        dispose();
}

BookPtr SectionModel::unsafeBook() const
{
    return SectionHost::get().book();
}

BookPtr SectionModel::book()
{
    if (BookPtr found = unsafeBook())
        return found;
    _handleInvalidData();
    // Made once and then reused, so repeated calls without a book return the same record.
    if (!placeholder_) {
        Book::Args args;
        args.id = QString();
        args.title = QStringLiteral("Invalid Book");
        placeholder_ = Book::create(args);
        placeholder_->sections = std::vector<SectionsPtr>{};
    }
    return placeholder_;
}

// Returns the book's own list, so changes made through it change the book; a missing list is
// created empty first. The reference lives only as long as that book record, so fetch it again
// after a reload.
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
    // Every section of the book counts, with no filter: 4 selected of 4 is all. It relies on the
    // selection holding no section twice.
    return sections().size() == selection.size();
}

bool SectionModel::isSelected(const SectionsPtr &section) const
{
    return std::find(selection.begin(), selection.end(), section) != selection.end();
}

CommonAppBarModel &SectionModel::getAppBarModel()
{
    appBarModel.allSelected = isAllSelect();
    appBarModel.selectedCount = int(selection.size());
    return appBarModel;
}

// One controller is kept per id, so refreshTile reaches the same object that the tile was given.
std::shared_ptr<SectionController> SectionModel::controllerFor(const SectionsPtr &section)
{
    const QString id = section->id.value_or(QString());
    auto it = controllers.find(id);
    if (it == controllers.end())
        it = controllers.emplace(id, std::make_shared<SectionController>(section, this)).first;
    else
        it->second->section = section; // a reload brings a new record for the same id
    return it->second;
}

void SectionModel::refreshTile(const QString &sectionId)
{
    // An id with no controller has no tile to redraw and is passed over; none is created for it.
    if (auto it = controllers.find(sectionId); it != controllers.end())
        it->second->refresh();
}

void SectionModel::refresh()
{
    // A disposed model neither redraws nor asks to close.
    if (!alive)
        return;
    if (isValid())
        emit changed();
    else
        _handleInvalidData();
}

void SectionModel::_handleInvalidData()
{
    if (closeAsked_ || !alive)
        return;
    // The flag goes up before the signal, so book() called from a connected slot does not emit it
    // again.
    closeAsked_ = true;
    emit closeRequested();
}

void SectionModel::dispose()
{
    alive = false;
    // Cuts every listener off from changed, so a view on its way out is not drawn again.
    disconnect(this, &SectionModel::changed, nullptr, nullptr);
    auto &host = SectionHost::get();
    // Cleared only while it still points here, as a newer model may have taken the place.
    if (host.sectionModel == this)
        host.sectionModel = nullptr;
}
