/*
 * Prepares the map view state for the player and the editor, and holds the rules and edits that
 * the editor applies to it. Both preparations give the state a copy of the book's config through
 * setModel, then hand over the picture's name, path and pixel size through setValues. Edits such
 * as setExitCode and addArea take the model back from the state, change its config in place and
 * call republish. Kiosk mode, saving and preview share one six-digit test, so they agree on which
 * exit codes count.
 */
#include "app/mapview/map_view_logic.h"

#include "app/mapview/map_geometry.h"
#include "books/book_folder_tree.h"
#include "base/file_util.h"
#include "base/log.h"
#include "base/format_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>

namespace MapViewLogic {

// The list is built on the first call and kept. Its empty first entry shifts the names so that
// defaultImage is the index itself: 3 gives Mapview_BG3.png.
const QStringList &defaultBackgrounds()
{
    static const QStringList names = [] {
        QStringList made{QString()};
        for (int i = 1; i <= 9; ++i)
            made << QStringLiteral("Mapview_BG%1.png").arg(i);
        return made;
    }();
    return names;
}

QString backgroundAsset(int defaultImage)
{
    // Keeps at() below within the list's ten entries. A defaultImage of 0 stands for the user's
    // own picture, so it has no resource either.
    if (defaultImage < 1 || defaultImage > 9)
        return QString();
    return QStringLiteral(":/backgrounds/") + defaultBackgrounds().at(defaultImage);
}

std::optional<QSizeF> pictureSize(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        // Some formats only tell their size once decoded.
        const QImage image = reader.read();
        if (image.isNull())
            return std::nullopt;
        size = image.size();
    }
    // One side of 0 is enough to reject the picture: 0 x 50 counts as no size.
    if (size.isEmpty())
        return std::nullopt;
    return QSizeF(size);
}

std::optional<QString> storedPicturePath(const Book &book, const MapViewConfig &config)
{
    return BookFolderTree::mapViewPicturePath(book.id.value_or(QString()), config.mapViewFileName);
}

namespace {
MapViewState &state() { return MapViewState::get(); }

// Resource paths go through the same pictureSize as files on disk, because QFileInfo and
// QImageReader both read ":/" names.
std::optional<QSizeF> assetSize(int defaultImage)
{
    const QString asset = backgroundAsset(defaultImage);
    if (asset.isEmpty())
        return std::nullopt;
    return pictureSize(asset);
}
} // namespace

// Nothing is awaited here, so the state is already filled when the task is handed back.
QCoro::Task<bool> initPlayer(BookPtr book, SectionOpener logic, MapViewFrom from)
{
    co_return initPlayerNow(std::move(book), std::move(logic), from);
}

bool initPlayerNow(BookPtr book, SectionOpener logic, MapViewFrom from)
{
    // Leaves before the state is touched, so a book without a map view keeps the earlier model in
    // place.
    if (!book || !book->mapView)
        return false;
    auto config = std::make_shared<MapViewConfig>(book->mapView->copy());
    const MapViewConfigModel model = MapViewConfigModel::withConfig(book, config, std::move(logic));
    state().mapViewFrom.set(from);
    state().setModel(model);

    std::optional<QSizeF> size;
    const std::optional<QString> stored = storedPicturePath(*book, *config);
    // Below 1 the map uses its own stored picture, which needs a usable path. From 1 upwards only
    // the built-in resource is measured, and a missing stored path does not matter.
    if (config->defaultImage < 1) {
        if (!stored)
            return false;
        size = pictureSize(*stored);
    } else {
        size = assetSize(config->defaultImage);
    }
    if (!size)
        return false;
    // Height goes before width, the reverse of QSizeF's constructor. The flag is false for a
    // picture already stored and true where a background was just chosen.
    state().setValues(config->mapViewFileName, stored.value_or(QString()), false, size->height(), size->width());
    return true;
}

QCoro::Task<> initEditor(BookPtr book, SectionOpener logic)
{
    if (!book)
        co_return;
    if (!book->mapView) {
        // The new config lives only in the state. The book's own mapView stays unset until the
        // saver writes it back, so leaving the editor unsaved changes nothing in the book.
        auto config = std::make_shared<MapViewConfig>();
        config->defaultImage = randomBackground();
        state().setModel(MapViewConfigModel::withConfig(book, config, std::move(logic)));
        const QSizeF size = assetSize(config->defaultImage).value_or(QSizeF(1, 1));
        state().setValues(QString(), QString(), true, size.height(), size.width());
        co_return;
    }
    auto config = std::make_shared<MapViewConfig>(book->mapView->copy());
    const MapViewConfigModel model = MapViewConfigModel::withConfig(book, config, std::move(logic));
    const std::optional<QString> stored = storedPicturePath(*book, *config);
    // The editor opens whatever the picture: a missing or unreadable one
    // shows as an empty box of 1 x 1 until a new background is chosen.
    std::optional<QSizeF> size;
    if (config->defaultImage < 1)
        size = stored ? pictureSize(*stored) : std::nullopt;
    else
        size = assetSize(config->defaultImage);
    const QSizeF shown = size.value_or(QSizeF(1, 1));
    state().setModel(model);
    state().setValues(config->mapViewFileName, stored.value_or(QString()), false, shown.height(), shown.width());
}

bool isValidExitCode(const QString &code)
{
    if (code.size() != 6)
        return false;
    // Compares with '0' to '9' instead of using QChar::isDigit, which also accepts digits of other
    // scripts. "012345" passes; "12345" and "12a456" do not.
    for (const QChar c : code)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

bool isKiosk(const MapViewConfig &config)
{
    return isValidExitCode(config.exitCode);
}

bool reportBadExitCode(const MapViewConfig &config)
{
    // An empty code is the normal case of a map without a kiosk, so it is not logged.
    if (config.exitCode.isEmpty() || isValidExitCode(config.exitCode))
        return false;
    // The code itself stays out of the log.
    Log::writeString(QStringLiteral("map view %1: the stored exit code is not six digits; "
                                         "the player shows its leave buttons")
                              .arg(config.id));
    return true;
}

bool exitCodeMatches(const QString &entered, const MapViewConfig &config)
{
    // Without the validity test, an empty entry would match a map that has no exit code.
    return isValidExitCode(config.exitCode) && entered == config.exitCode;
}

// Saving needs a background, a valid code and at least one area. Removing needs the image name,
// code and areas all empty; defaultImage is not asked, so a fresh map on background 4 gives
// remove. Anything between, such as the code "123" with no areas, is disabled.
DoneState doneState(const MapViewConfig &config, const PreviewImageModel &picture)
{
    const bool background = config.defaultImage >= 1 || !picture.imageName.isEmpty();
    if (background && isValidExitCode(config.exitCode) && !config.items.empty())
        return DoneState::save;
    if (picture.imageName.isEmpty() && config.exitCode.isEmpty() && config.items.empty())
        return DoneState::remove;
    return DoneState::disabled;
}

bool previewEnabled(const MapViewConfig &config, const PreviewImageModel &picture)
{
    // Stricter than doneState: a built-in background without an image name is not enough here.
    return !picture.imageName.isEmpty() && isValidExitCode(config.exitCode) && !config.items.empty();
}

void setExitCode(const QString &code)
{
    const MapViewConfigModel &model = state().mapViewConfigModel.value();
    if (!model.isSet())
        return;
    // Stored unchecked, so a half-typed "12" is kept; doneState then answers disabled until six
    // digits are there.
    model.mapViewConfig->exitCode = code;
    state().republish();
}

bool addArea(double W, double H, int colourIndex)
{
    const MapViewConfigModel &model = state().mapViewConfigModel.value();
    // W and H are divisors below, so a box without a size is turned away first.
    if (!model.isSet() || W <= 0 || H <= 0)
        return false;
    const SectionsPtr section = model.findNoneSelectedSingleOrFirstSections();
    if (!section)
        return false;
    // Pixels become fractions of the box: at 800 x 400, the 100 pixel sides are stored as width
    // 0.125 and height 0.25.
    ItemLocation location(ItemLocation::Args{.centerX = 0.5, .centerY = 0.5, .height = 100 / H, .width = 100 / W});
    const auto &colours = MapGeometry::presetColours();
    // An index out of range takes the nearest colour: -1 gives the first, 20 the last.
    const QRgb colour = colours[size_t(std::clamp(colourIndex, 0, int(colours.size()) - 1))];
    AreaItem area(false, location, MapGeometry::colourText(colour), MapViewItemShape::Rectangle);
    MapViewItem item(area, section->id.value_or(QString()),
                     MapViewItem::Args{.id = UuidUtil::newV4UuidString(), .sections = section, .showTitle = true});
    model.mapViewConfig->items.push_back(item);
    ItemLocation &exit = model.mapViewConfig->exitArea.location;
    // Only an exit area with all four values at 0 is placed, so one the user has moved or sized
    // stays. A centre at 55 with 100 pixel sides starts at 5, exactly where exitAreaRect draws an
    // unplaced one.
    if (exit.height == 0 && exit.width == 0 && exit.centerX == 0 && exit.centerY == 0)
        exit = ItemLocation(ItemLocation::Args{.centerX = 55 / W, .centerY = 55 / H, .height = 100 / H, .width = 100 / W});
    state().republish();
    return true;
}

QCoro::Task<> clear(int defaultImage)
{
    // Only the book and the section opener carry over; areas and exit code are dropped with the
    // old config.
    const MapViewConfigModel current = state().mapViewConfigModel.value();
    auto config = std::make_shared<MapViewConfig>();
    config->defaultImage = defaultImage;
    state().setModel(MapViewConfigModel::withConfig(current.book, config, current.logic));
    const QSizeF size = assetSize(defaultImage).value_or(QSizeF(1, 1));
    state().setValues(QString(), QString(), true, size.height(), size.width());
    co_return;
}

QCoro::Task<QString> useAlbumPicture(QString path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.isEmpty() || FileUtil::tempPath.isEmpty())
        co_return QString();
    QDir().mkpath(FileUtil::tempPath);
    const QString copy = QDir(FileUtil::tempPath).filePath(name);
    // When the chosen file already is the temporary copy, removing it would destroy the source, so
    // the copying is skipped.
    if (QFileInfo(copy).absoluteFilePath() != QFileInfo(path).absoluteFilePath()) {
        // QFile::copy does not overwrite, so an earlier copy of the same name has to go first.
        QFile::remove(copy);
        if (!QFile::copy(path, copy)) {
            Log::writeString(QStringLiteral("map view: cannot copy the chosen picture to the temporary folder"));
            co_return QString();
        }
    }
    const MapViewConfigModel &model = state().mapViewConfigModel.value();
    // With 0 here the saver takes the temporary copy instead of a built-in background.
    if (model.isSet())
        model.mapViewConfig->defaultImage = 0;
    const QSizeF size = pictureSize(copy).value_or(QSizeF(1, 1));
    state().setValues(copy, copy, true, size.height(), size.width());
    co_return name;
}

QCoro::Task<> useDefaultBackground(int defaultImage)
{
    const MapViewConfigModel &model = state().mapViewConfigModel.value();
    const std::optional<QSizeF> size = assetSize(defaultImage);
    if (!model.isSet() || !size) {
        // No built-in picture is marked (the background is the user's own):
        // the background stays as it was.
        state().pageState.set(MapViewConfigPageState::normal);
        co_return;
    }
    // Changed only once the picture's size is known, so a refused choice leaves the config
    // untouched.
    model.mapViewConfig->defaultImage = defaultImage;
    state().setValues(QString(), QString(), true, size->height(), size->width());
    state().republish();
    state().pageState.set(MapViewConfigPageState::normal);
}

int randomColourIndex()
{
    // The upper bound is excluded, giving 0 to 14, the indexes of the fifteen preset colours.
    return int(QRandomGenerator::global()->bounded(15));
}

int randomBackground()
{
    // Here too the upper bound is excluded: 1 to 9, never the 0 of an own picture.
    return int(QRandomGenerator::global()->bounded(1, 10));
}

} // namespace MapViewLogic
