/*
 * Holds the map view being shown or edited and the state its screens share. The model functions
 * find, replace, reorder and delete areas inside one shared MapViewConfig, which must be set
 * before they touch its items. MapViewState publishes copies of that model through setModel(),
 * keeps one decoded background picture until setValues() changes the background, and counts the
 * taps that reveal the exit area and then open its dialog.
 */
#include "app/mapview/map_view_state.h"

#include "books/sections.h"

#include <QImageReader>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

MapViewConfigModel MapViewConfigModel::withConfig(BookPtr book, std::shared_ptr<MapViewConfig> config,
                                                  SectionOpener logic)
{
    MapViewConfigModel model;
    model.book = std::move(book);
    model.mapViewConfig = std::move(config);
    model.logic = std::move(logic);
    // With either pointer missing the model is returned without resolving sections, and isSet() is
    // then false.
    if (model.book && model.mapViewConfig) {
        model.mapViewConfig->bookId = model.book->id.value_or(QString());
        model.mapViewConfig->setSections(model.book->sections);
    }
    return model;
}

MapViewConfigModel MapViewConfigModel::copy() const
{
    // The new model shares the MapViewConfig, so an edit through one shows in the other.
    // withConfig() knows nothing of the two selection fields, which are carried over by hand; a
    // field added to the class needs the same.
    MapViewConfigModel made = withConfig(book, mapViewConfig, logic);
    made.isExitAreaSelected = isExitAreaSelected;
    made.resizableItemId = resizableItemId;
    return made;
}

void MapViewConfigModel::deleteItem(const MapViewItem &item)
{
    auto &items = mapViewConfig->items;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const MapViewItem &i) { return i.id == item.id; }),
                items.end());
}

void MapViewConfigModel::setItem(const MapViewItem &item)
{
    for (auto &i : mapViewConfig->items)
        if (i.id == item.id) {
            i = item;
            return;
        }
}

SectionsPtr MapViewConfigModel::findNoneSelectedSingleOrFirstSections() const
{
    if (!book || !book->sections || book->sections->empty())
        return nullptr;
    for (const SectionsPtr &section : *book->sections) {
        if (!section)
            continue;
        // A section without an id is compared as an empty string, so it counts as used once some
        // area has an empty sectionId.
        const QString id = section->id.value_or(QString());
        const bool used = std::any_of(mapViewConfig->items.begin(), mapViewConfig->items.end(),
                                      [&](const MapViewItem &i) { return i.sectionId == id; });
        if (!used)
            return section;
    }
    return book->sections->front();
}

void MapViewConfigModel::setResisableItemId(const QString &id)
{
    resizableItemId = id;
    // An empty id only clears the selection; the drawing order stays as it is.
    if (id.isEmpty())
        return;
    auto &items = mapViewConfig->items;
    auto it = std::find_if(items.begin(), items.end(), [&](const MapViewItem &i) { return i.id == id; });
    if (it == items.end())
        return;
    // Taken out before erase() closes the gap: selecting A in A, B, C gives B, C, A. Iterators and
    // references into the list from before must not be used afterwards.
    MapViewItem moved = std::move(*it);
    items.erase(it);
    items.push_back(std::move(moved));
}

SectionsPtr MapViewConfigModel::sectionById(const QString &id) const
{
    if (!book || !book->sections)
        return nullptr;
    // A section without an id never matches, not even an empty `id`.
    for (const SectionsPtr &section : *book->sections)
        if (section && section->id == id)
            return section;
    return nullptr;
}

// ---------------------------------------------------------------- state

MapViewState::MapViewState(QObject *parent)
    : QObject(parent)
    , mapViewConfigModel([] { return MapViewConfigModel(); }, QStringLiteral("mapViewConfigModel"), this)
    , previewImage([] { return PreviewImageModel(); }, QStringLiteral("previewImageModel"), this)
    , mapViewFrom([] { return MapViewFrom::Default; }, QStringLiteral("mapViewFrom"), this)
    , mapViewBookIdList([] { return QStringList(); }, QStringLiteral("mapViewBookIdList"), this)
    , mapViewImageTapCounter([] { return 0; }, QStringLiteral("mapViewImageTapCounter"), this)
    , exitAreaTapCounter([] { return 0; }, QStringLiteral("tapCounter"), this)
    , selectColorMode([] { return SelectColorMode::list; }, QStringLiteral("selectColorState"), this)
    , pageState([] { return MapViewConfigPageState::normal; }, QStringLiteral("pageState"), this)
    , currentMapItem([] { return std::optional<MapViewItem>(); }, QStringLiteral("currentMapItem"), this)
    , clock(DebounceClock::system())
{
}

MapViewState &MapViewState::get()
{
    MapViewState *state = live();
    if (!state)
        throw std::logic_error("MapViewState: none lives; the main window or a test makes it");
    return *state;
}

void MapViewState::setModel(const MapViewConfigModel &model)
{
    // The copy is finished before set() runs, so republish() can pass in the very value the holder
    // has.
    mapViewConfigModel.set(model.copy());
}

void MapViewState::setValues(const QString &name, const QString &path, bool isNewImage, double height, double width)
{
    // Before the boxes hear of the change and ask for the picture.
    _decoded.reset();
    // The parameters come as height, width while the struct lists width first; both are doubles,
    // so a swap would still compile.
    previewImage.set(PreviewImageModel{name, path, isNewImage, width, height});
}

QImage MapViewState::decodedPicture(const QString &source)
{
    // There is one slot, so another source replaces the picture held. A source that cannot be read
    // is remembered as a null picture and is not tried again at each drawing.
    if (_decoded && _decoded->source == source)
        return _decoded->picture;
    QImage picture;
    if (!source.isEmpty()) {
        QImageReader reader(source);
        reader.setAutoTransform(true);
        // Asked before decoding, so that a 6000 x 4000 photo is read at 3000 x 2000. The bound is
        // the same for both sides, so a turn made by setAutoTransform() stays within it.
        const QSize size = reader.size();
        if (size.isValid() && std::max(size.width(), size.height()) > maxPictureSide)
            reader.setScaledSize(size.scaled(maxPictureSide, maxPictureSide, Qt::KeepAspectRatio));
        picture = reader.read();
    }
    _decoded = Decoded{source, picture};
    return picture;
}

void MapViewState::addBookId(const QString &bookId)
{
    QStringList ids = mapViewBookIdList.value();
    ids << bookId;
    mapViewBookIdList.set(ids);
}

void MapViewState::removeBookId(const QString &bookId)
{
    QStringList ids = mapViewBookIdList.value();
    // addBookId() does not look for duplicates, so every copy of the id goes at once.
    ids.removeAll(bookId);
    mapViewBookIdList.set(ids);
}

bool MapViewState::containsBookId(const QString &bookId)
{
    return mapViewBookIdList.value().contains(bookId);
}

void MapViewState::backgroundTap()
{
    const int count = mapViewImageTapCounter.value() + 1;
    mapViewImageTapCounter.set(count);
    if (count < 3)
        return;
    // The callback can come after the state is gone, when the QPointer is null. With taps at 0, 1
    // and 2 seconds the reset comes at 5; a fourth tap at 4 adds another at 7.
    QPointer<MapViewState> self(this);
    clock->schedule(3000, [self] {
        if (self)
            self->mapViewImageTapCounter.set(0);
    });
}

bool MapViewState::exitAreaTap()
{
    const int count = exitAreaTapCounter.value();
    // The stored count goes 0, 1, 2; the tap that finds 2 is the third.
    if (count >= 2) {
        exitAreaTapCounter.set(0);
        return true;
    }
    exitAreaTapCounter.set(count + 1);
    return false;
}
