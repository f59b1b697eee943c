#pragma once

#include "app/kit/debounce_clock.h"
#include "app/session/state_holder.h"
#include "base/live_instance.h"
#include "books/book.h"
#include "books/map_view_config_model.h"

#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// How the player was reached: shown inside the book's section page after
// the book was opened, or pushed by the section page's map view button.
enum class MapViewFrom { Book, Default };
// The tab of the area dialog's colour chooser.
enum class SelectColorMode { list, wheel };
// The state of the map editor page.
enum class MapViewConfigPageState { preview, expand_image, background, normal };

// Opens a section tapped on the map (the section page's logic does it).
using SectionOpener = std::function<QCoro::Task<>(SectionsPtr)>;

// The map view being shown or edited, with its book. The player works on a
// copy of the book's map view that nothing changes; the editor on a copy
// that it changes until Done hands it to the book.
class MapViewConfigModel {
public:
    BookPtr book;
    std::shared_ptr<MapViewConfig> mapViewConfig;
    bool isExitAreaSelected = false;
    QString resizableItemId;
    // Empty when the section page did not exist yet (a book just opened).
    SectionOpener logic;

    // Sets the map view's book id and resolves each area's section from the
    // book's sections.
    static MapViewConfigModel withConfig(BookPtr book, std::shared_ptr<MapViewConfig> config,
                                         SectionOpener logic = {});
    // A new model over the same map view object; sections resolved again.
    MapViewConfigModel copy() const;
    bool isSet() const { return book && mapViewConfig; }

    // Removes every item with the item's id.
    void deleteItem(const MapViewItem &item);
    // Replaces the first item with the item's id; nothing when there is none.
    void setItem(const MapViewItem &item);
    // The first section no area uses, else the book's first; none without
    // sections.
    SectionsPtr findNoneSelectedSingleOrFirstSections() const;
    // Selects an area: it moves to the end of the list (drawn on top).
    void setResisableItemId(const QString &id);
    // The first section of the book with this id, none when it is gone.
    SectionsPtr sectionById(const QString &id) const;
};

// The background picture of the map view being shown or edited.
struct PreviewImageModel {
    QString imageName;
    QString imagePath;
    bool isNewImage = false;
    double imageWidth = 0;
    double imageHeight = 0;
};

// The named state of the map view screens. The main window owns one for the
// whole program run: tap counters, the colour tab, the editor's page state
// and the books shown as a map carry over from one opening to the next. A
// test makes its own; a new one starts from the defaults, with the event
// loop's clock.
class MapViewState : public QObject, public LiveInstance<MapViewState> {
    Q_OBJECT
public:
    explicit MapViewState(QObject *parent = nullptr);

    // The state that lives now; throws std::logic_error while none does.
    static MapViewState &get();

    StateHolder<MapViewConfigModel> mapViewConfigModel;
    StateHolder<PreviewImageModel> previewImage;
    StateHolder<MapViewFrom> mapViewFrom;
    StateHolder<QStringList> mapViewBookIdList;
    // Taps on the player's background, and on its exit area.
    StateHolder<int> mapViewImageTapCounter;
    StateHolder<int> exitAreaTapCounter;
    StateHolder<SelectColorMode> selectColorMode;
    StateHolder<MapViewConfigPageState> pageState;
    // The area the editor's dialogs work on.
    StateHolder<std::optional<MapViewItem>> currentMapItem;

    // Where the 3-second resets of the background counter come from.
    std::shared_ptr<DebounceClock> clock;

    // Stores a copy() of the model, so observers see a new value.
    void setModel(const MapViewConfigModel &model);
    // Republishes the current model.
    void republish() { setModel(mapViewConfigModel.value()); }
    void setValues(const QString &name, const QString &path, bool isNewImage, double height, double width);
    // The background picture from `source` (a file or a built-in picture)
    // as the picture boxes draw it, at most maxPictureSide on its longer
    // side. The editor shows it in three boxes: it is decoded once for all
    // of them, and again only once setValues() has changed the background
    // (a new picture may come under the same path). A null picture when it
    // cannot be read.
    QImage decodedPicture(const QString &source);
    // The largest picture kept decoded: enough for a full-screen map on a
    // large display, and a bound on memory for a huge photo.
    static constexpr int maxPictureSide = 3000;

    void addBookId(const QString &bookId);
    void removeBookId(const QString &bookId);
    bool containsBookId(const QString &bookId);

    // A tap on the player's background. From the third tap on, each tap
    // sets the counter back to 0 three seconds later (no timer is
    // cancelled), which hides the exit area again.
    void backgroundTap();
    // A tap on an area hides a revealed exit area.
    void areaTap() { mapViewImageTapCounter.set(0); }
    // A tap on the exit area; true on the third, which opens the exit code
    // dialog (the count starts again).
    bool exitAreaTap();
    bool exitAreaRevealed() { return mapViewImageTapCounter.value() >= 3; }

private:
    struct Decoded {
        QString source;
        QImage picture;
    };
    std::optional<Decoded> _decoded;
};
