/*
 * Holds the map view's data: a config with one exit area and a list of items, each with an area
 * that has a shape, a colour and a location. Reading runs from the config down through the items
 * and areas; missing ids and a missing item list throw, while many other gaps get defaults. The
 * exit flag follows from an area's place in the map, so constructors, readers and writers set it
 * anew. copy keeps the ids, whereas duplicate makes a new map view for another book and copies the
 * picture on disk. The links from items to sections are not stored and have to be set again with
 * setSections.
 */
#include "books/map_view_config_model.h"

#include "books/book_folder_tree.h"
#include "base/records/record_json.h"
#include "base/records/record_times.h"
#include "books/sections.h"
#include "base/format_util.h"

#include <QDir>
#include <algorithm>
#include <stdexcept>
#include <QFile>
#include <QFileInfo>

namespace {
// A real number that JSON writes with a fraction part.
Json real(double v) { return Json(static_cast<double>(v)); }

QString textOrEmpty(const Json &json, const char *key) { return RecordJson::optText(json, key).value_or(QString()); }

// The text `key` of a `what` object, which a record cannot do without.
QString requiredText(const Json &json, const char *what, const char *key)
{
    // Only a missing value is refused; a text that is present but empty passes.
    const auto value = RecordJson::optText(json, key);
    if (!value)
        throw RecordReadError(QLatin1String(what) + QStringLiteral(": \"") + QLatin1String(key)
                              + QStringLiteral("\" is required"));
    return *value;
}

// An area written with its exit flag set as its place in the map demands;
// the corner the writing works out is kept in `area` as well.
Json areaJson(const AreaItem &area, bool isExitArea)
{
    // The flag is set on a copy, so the caller's area keeps its own.
    AreaItem written = area;
    written.isExitArea = isExitArea;
    Json out = written.toJson();
    // toJson worked out the corner on the copy, so it has to be carried back by hand.
    area.location.x = written.location.x;
    area.location.y = written.location.y;
    return out;
}
} // namespace

// ---- ItemLocation ----

ItemLocation ItemLocation::duplicate() const
{
    // The corner is not handed on, since toJson derives it from the centre and the size.
    return ItemLocation(Args{.centerX = centerX, .centerY = centerY, .height = height, .width = width});
}

Json ItemLocation::toJson() const
{
    // The centre is what counts; the corner is overwritten at each write. With centerX 50 and
    // width 20, x becomes 40. Until then x and y may lag behind a moved centre.
    x = centerX - width / 2;
    y = centerY - height / 2;
    Json out = Json::object();
    out["x"] = real(x);
    out["y"] = real(y);
    // Height and width must be written as real numbers: fromJson refuses the whole location when
    // it finds an integer there.
    out["height"] = real(height);
    out["width"] = real(width);
    return out;
}

std::optional<ItemLocation> ItemLocation::fromJson(const Json &json)
{
    // Gives none instead of throwing, so that a bad location doesn't fail the area around it.
    if (!json.is_object())
        return std::nullopt;
    // A missing or null number is 0 in either mode. Strict accepts only a number with a fraction
    // part, so "width": 20 gives none while 20.0 is read. Otherwise "x": 20 is read as 20.0, and a
    // value that is no number, such as "x": "20", counts as 0.
    const auto realOrZero = [&json](const char *key, bool strict) -> std::optional<double> {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null())
            return 0.0;
        if (it->is_number_float())
            return it->get<double>();
        if (!strict && it->is_number())
            return it->get<double>();
        if (strict)
            return std::nullopt;
        return 0.0;
    };
    const auto height = realOrZero("height", true);
    const auto width = realOrZero("width", true);
    if (!height || !width)
        return std::nullopt;
    ItemLocation l;
    l.x = *realOrZero("x", false);
    l.y = *realOrZero("y", false);
    l.height = *height;
    l.width = *width;
    // The reverse of toJson: x 40 and width 20 give the centre 50.
    l.centerX = l.x + l.width / 2;
    l.centerY = l.y + l.height / 2;
    return l;
}

// ---- AreaItem ----

QColor AreaItem::toColor() const
{
    QString text = color;
    text.remove(QLatin1Char('#'));
    // Six digits carry no alpha, so the colour is made opaque: "#00FF00" becomes "FF00FF00".
    if (text.size() == 6)
        text.prepend(QStringLiteral("FF"));
    // Eight digits are read with the alpha first, as AARRGGBB. Any other length, such as the short
    // form "#FFF", falls through to the default colour.
    if (text.size() == 8) {
        bool ok = false;
        const uint argb = text.toUInt(&ok, 16);
        // toUInt accepts a leading sign or blanks; only hex digits count.
        const bool digits = std::all_of(text.begin(), text.end(), [](QChar c) {
            const char16_t u = c.unicode();
            return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
        });
        // Both tests are needed: "0xFFC021" also has eight characters and converts, but its "x" is
        // not a hex digit.
        if (ok && digits)
            return QColor::fromRgba(argb);
    }
    return QColor::fromRgba(0xFFFFC021u);
}

AreaItem AreaItem::copy() const { return AreaItem(isExitArea, location.duplicate(), color, shape); }

Json AreaItem::toJson() const
{
    Json out = Json::object();
    out["color"] = color.toStdString();
    // Circle has to keep the number 1, as fromIntValue reads no other number as a circle.
    out["shape"] = static_cast<int>(shape);
    out["isExitArea"] = isExitArea;
    out["location"] = location.toJson();
    return out;
}

AreaItem AreaItem::readJson(const Json &json)
{
    RecordJson::requireObject(json, "area");
    // "isExitArea" is not read from the JSON; the readers of the item and the config set it once
    // the area is in place.
    AreaItem a;
    a.color = RecordJson::optText(json, "color").value_or(defaultColor());
    a.shape = MapViewItem::fromIntValue(RecordJson::optInt64(json, "shape").value_or(0));
    // A location that can't be read is replaced by a default one, and the rest of the area is
    // kept.
    if (const auto it = json.find("location"); it != json.end() && !it->is_null())
        a.location = ItemLocation::fromJson(*it).value_or(ItemLocation());
    return a;
}

// ---- MapViewItem ----

MapViewItem::MapViewItem(const AreaItem &area, const QString &sectionId, const Args &args)
    : id(args.id.value_or(UuidUtil::newV4UuidString())), sectionId(sectionId), isShowTitle(args.showTitle),
      areaItem(area), sections(args.sections)
{
    // An area taken from elsewhere, even an exit area, becomes an ordinary one inside an item.
    areaItem.isExitArea = false;
}

MapViewItem::MapViewItem(const AreaItem &area, const QString &sectionId) : MapViewItem(area, sectionId, Args()) {}

MapViewItemShape MapViewItem::fromIntValue(qint64 value)
{
    // Unknown numbers such as 2 or -1 are accepted as a rectangle, as is 0, which stands in for a
    // missing "shape".
    return value == 1 ? MapViewItemShape::Circle : MapViewItemShape::Rectangle;
}

MapViewItem MapViewItem::copy() const
{
    // Keeps the id, so the copy stands for the same item, but drops the link to the section.
    return MapViewItem(areaItem.copy(), sectionId, Args{.id = id, .sections = nullptr, .showTitle = isShowTitle});
}

Json MapViewItem::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["isShowTitle"] = isShowTitle;
    out["sectionId"] = sectionId.toStdString();
    out["shapeModel"] = areaJson(areaItem, false);
    return out;
}

MapViewItem MapViewItem::readJson(const Json &json)
{
    RecordJson::requireObject(json, "map item");
    // Throws when the id is missing, which also ends the read of the whole map view that holds the
    // item.
    const QString id = requiredText(json, "map item", "id");
    MapViewItem item;
    item.id = id;
    item.sectionId = textOrEmpty(json, "sectionId");
    // Titles are shown unless the JSON says otherwise.
    item.isShowTitle = RecordJson::optBool(json, "isShowTitle").value_or(true);
    if (const auto it = json.find("shapeModel"); it != json.end() && !it->is_null())
        item.areaItem = AreaItem::readJson(*it);
    item.areaItem.isExitArea = false;
    return item;
}

// ---- MapViewConfig ----

MapViewConfig::MapViewConfig() : MapViewConfig(Args()) {}

// Starts with no items; readJson, copy and duplicate add theirs afterwards. Without an id in the
// arguments the config gets a new one, which duplicate relies on.
MapViewConfig::MapViewConfig(const Args &args)
    : id(args.id.value_or(UuidUtil::newV4UuidString())), bookId(args.bookId.value_or(QString())),
      mapViewFileName(args.contentFileName.value_or(QString())),
      originalFileName(args.originalContentFileName.value_or(QString())),
      imageUpdateTime(args.contentUpdateTime.value_or(QString())), createTime(args.createTime.value_or(QString())),
      updateTime(args.updateTime.value_or(QString())), exitCode(args.exitCode.value_or(QString())),
      defaultImage(args.defaultImage), exitArea(args.exitArea.value_or(AreaItem(true, ItemLocation())))
{
    // Needed because the area passed in may carry the flag as false.
    exitArea.isExitArea = true;
}

Json MapViewConfig::toJson() const
{
    Json out = Json::object();
    out["id"] = id.toStdString();
    out["bookId"] = bookId.toStdString();
    out["mapViewFileName"] = mapViewFileName.toStdString();
    out["originalFileName"] = originalFileName.toStdString();
    out["imageUpdateTime"] = imageUpdateTime.toStdString();
    out["createTime"] = createTime.toStdString();
    out["updateTime"] = updateTime.toStdString();
    out["defaultImage"] = defaultImage;
    out["exitCode"] = exitCode.toStdString();
    out["exitArea"] = areaJson(exitArea, true);
    Json list = Json::array();
    for (const MapViewItem &item : items)
        list.push_back(item.toJson());
    out["items"] = std::move(list);
    return out;
}

MapViewConfig MapViewConfig::readJson(const Json &json)
{
    RecordJson::requireObject(json, "map view");
    const QString id = requiredText(json, "map view", "id");
    // Starts from the constructor's defaults, so an absent or null "exitArea" leaves the default
    // area in place.
    MapViewConfig m(Args{.id = id});
    const auto defaultImage = RecordJson::optInt(json, "defaultImage");
    m.defaultImage = defaultImage.value_or(0);
    m.bookId = textOrEmpty(json, "bookId");
    m.mapViewFileName = textOrEmpty(json, "mapViewFileName");
    m.originalFileName = textOrEmpty(json, "originalFileName");
    m.imageUpdateTime = textOrEmpty(json, "imageUpdateTime");
    m.createTime = textOrEmpty(json, "createTime");
    m.updateTime = textOrEmpty(json, "updateTime");
    m.exitCode = textOrEmpty(json, "exitCode");
    if (const auto it = json.find("exitArea"); it != json.end() && !it->is_null())
        m.exitArea = AreaItem::readJson(*it);
    m.exitArea.isExitArea = true;
    const auto items = json.find("items");
    // An empty array is fine, but a missing or null list is an error, unlike the optional keys
    // above.
    if (items == json.end() || !items->is_array())
        throw RecordReadError(QStringLiteral("map view: \"items\" must be an array"));
    for (const Json &item : *items)
        m.items.push_back(MapViewItem::readJson(item));
    return m;
}

std::optional<MapViewConfig> MapViewConfig::fromJson(const Json &json, QString *error)
{
    return RecordJson::guarded([&] { return readJson(json); }, error);
}

MapViewConfig MapViewConfig::copy() const
{
    MapViewConfig m(Args{.bookId = bookId,
                         .contentFileName = mapViewFileName,
                         .contentUpdateTime = imageUpdateTime,
                         .createTime = createTime,
                         .defaultImage = defaultImage,
                         .exitArea = exitArea.copy(),
                         .exitCode = exitCode,
                         .id = id,
                         .originalContentFileName = originalFileName,
                         .updateTime = updateTime});
    for (const MapViewItem &item : items)
        m.items.push_back(item.copy());
    return m;
}

std::optional<MapViewConfig> MapViewConfig::duplicate(const QString &newBookId, const QString &oldBookId,
                                                      const QHash<QString, QString> &sectionIds) const
{
    // The picture name and both book ids become paths: refuse anything that
    // could leave the book folders.
    const auto oldFolder = BookFolderTree::bookFolder(oldBookId);
    const auto newFolderPath = BookFolderTree::bookFolder(newBookId);
    // An unusable book id throws, whereas a missing picture below just gives none; callers have to
    // handle both.
    if (!oldFolder || !newFolderPath)
        throw std::runtime_error("map view: book id is not a UUID");
    const QString newFolder = *newFolderPath;
    const auto oldPicture = BookFolderTree::mapViewPicturePath(oldBookId, mapViewFileName);
    if (!oldPicture || !QFileInfo(*oldPicture).isFile())
        return std::nullopt;

    const QString now = RecordTimes::now();
    // No id is passed, so the duplicate gets its own. The picture name stays empty until the file
    // has been copied.
    MapViewConfig m(Args{.bookId = newBookId,
                         .contentUpdateTime = now,
                         .createTime = now,
                         .defaultImage = 0,
                         .exitArea = exitArea.duplicate(),
                         .exitCode = exitCode,
                         .originalContentFileName = originalFileName,
                         .updateTime = now});
    for (const MapViewItem &item : items) {
        // The hash maps old section ids to new ones, and items of sections not in it are left out.
        // With items for a, b and c and the pairs a to x and c to z, the duplicate has two items,
        // for x and z.
        const auto it = sectionIds.constFind(item.sectionId);
        if (it == sectionIds.constEnd())
            continue;
        // Without an id in the arguments the new item gets a fresh one, so it doesn't share the id
        // of its source.
        m.items.emplace_back(item.areaItem.duplicate(), it.value(), MapViewItem::Args{.showTitle = item.isShowTitle});
    }
    const QString suffix = QFileInfo(mapViewFileName).suffix();
    const QString newName = UuidUtil::newV4UuidString() + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
    // QFile::copy refuses to overwrite, hence the fresh name. A failure throws before the name is
    // set, so no record is returned that points at a picture that wasn't copied.
    if (!QDir().mkpath(newFolder) || !QFile::copy(*oldPicture, newFolder + QLatin1Char('/') + newName))
        throw std::runtime_error("map view: cannot copy the background picture");
    m.mapViewFileName = newName;
    return m;
}

void MapViewConfig::setSections(const std::optional<std::vector<SectionsPtr>> &sections)
{
    // None leaves the present links alone, while an empty list clears them all.
    if (!sections)
        return;
    for (MapViewItem &item : items) {
        // Cleared first, so an item whose section is not in the list ends up without a link
        // instead of keeping an old one.
        item.sections = nullptr;
        for (const SectionsPtr &s : *sections) {
            // Null entries and sections without an id are skipped; the first match wins.
            if (s && s->id && *s->id == item.sectionId) {
                item.sections = s;
                break;
            }
        }
    }
}

bool MapViewConfig::deleteItemBySectionId(const QString &sectionId)
{
    const auto before = items.size();
    // Several items may show the same section and all of them go: with two matches among five
    // items, three stay and the result is true. Only the list in memory changes, so the caller has
    // to save the map view.
    std::erase_if(items, [&](const MapViewItem &item) { return item.sectionId == sectionId; });
    return items.size() != before;
}
