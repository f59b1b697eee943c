#pragma once

#include "base/records/record_ptr.h"
#include "base/json.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

enum class MapViewItemShape { Rectangle = 0, Circle = 1 };

// Place and size of an area as fractions of the shown picture. The centre
// and size are what the screens use; x and y exist for the stored form and
// are recomputed from them whenever the record is written.
class ItemLocation {
public:
    struct Args {
        double centerX = 0;
        double centerY = 0;
        double height = 0;
        double width = 0;
    };
    ItemLocation() = default;
    explicit ItemLocation(const Args &args)
        : centerX(args.centerX), centerY(args.centerY), height(args.height), width(args.width)
    {
    }

    double centerX = 0;
    double centerY = 0;
    mutable double y = 0;
    mutable double x = 0;
    double height = 0;
    double width = 0;

    bool isZero() const { return centerX == 0 && centerY == 0 && height == 0 && width == 0; }
    // Same centre and size; x and y 0 until the next write.
    ItemLocation duplicate() const;

    // "x", "y", "height", "width", always as reals (0.0, 1.0).
    Json toJson() const;
    // None when unreadable: height and width must be reals (an integer makes
    // the location unreadable); x and y accept any number, else 0.
    static std::optional<ItemLocation> fromJson(const Json &json);
};

// The shape, colour and place of a section area or of the exit area.
class AreaItem {
public:
    AreaItem() = default;
    AreaItem(bool isExitArea, const ItemLocation &location, const QString &color = defaultColor(),
             MapViewItemShape shape = MapViewItemShape::Rectangle)
        : color(color), shape(shape), location(location), isExitArea(isExitArea)
    {
    }

    static QString defaultColor() { return QStringLiteral("FFFFFFFF"); }

    // Hexadecimal ARGB text.
    QString color = defaultColor();
    MapViewItemShape shape = MapViewItemShape::Rectangle;
    ItemLocation location;
    bool isExitArea = false;

    // "#" removed; six digits are opaque, eight are AARRGGBB; anything else
    // gives the fallback 0xFFFFC021.
    QColor toColor() const;
    AreaItem copy() const;
    AreaItem duplicate() const { return copy(); }

    // "color", "shape" (index), "isExitArea", "location".
    Json toJson() const;
    // Throws RecordReadError on a wrong type (an unreadable location alone
    // reads as the zero location). "isExitArea" is set by the owner.
    static AreaItem readJson(const Json &json);
};

// One section area of a map view.
class MapViewItem {
public:
    struct Args {
        std::optional<QString> id{};
        SectionsPtr sections{};
        bool showTitle = true;
    };
    MapViewItem() = default;
    MapViewItem(const AreaItem &areaItem, const QString &sectionId);
    MapViewItem(const AreaItem &areaItem, const QString &sectionId, const Args &args);

    QString id;
    QString sectionId;
    bool isShowTitle = true;
    // Stored under "shapeModel"; its isExitArea is always false.
    AreaItem areaItem;
    // The section whose id is sectionId, resolved in memory; never stored.
    SectionsPtr sections;

    static MapViewItemShape fromIntValue(qint64 value);
    // Same id, section id, title switch and a copy of the area; no section.
    MapViewItem copy() const;

    Json toJson() const;
    static MapViewItem readJson(const Json &json);
};

// The map view of a book: background picture, section areas, exit area and
// exit code. Stored as "MapView.json" in the book folder and nested in the
// book's server form under "mapView".
class MapViewConfig {
public:
    struct Args {
        std::optional<QString> bookId{};
        std::optional<QString> contentFileName{};
        std::optional<QString> contentUpdateTime{};
        std::optional<QString> createTime{};
        int defaultImage = 0;
        std::optional<AreaItem> exitArea{};
        std::optional<QString> exitCode{};
        std::optional<QString> id{};
        std::optional<QString> originalContentFileName{};
        std::optional<QString> updateTime{};
    };
    // A new map view: a new lower-case id unless given, empty texts, a zero
    // exit area, no items.
    MapViewConfig();
    explicit MapViewConfig(const Args &args);

    QString id;
    QString bookId;
    // The background picture's name inside the book folder.
    QString mapViewFileName;
    QString originalFileName;
    QString imageUpdateTime;
    QString createTime;
    QString updateTime;
    // Empty (no kiosk) or the six digits that leave the player.
    QString exitCode;
    // 0: the picture file; 1 to 9: a built-in background.
    int defaultImage = 0;
    AreaItem exitArea;
    std::vector<MapViewItem> items;

    Json toJson() const;
    // None when unreadable ("id" or "items" missing, a wrong type outside a
    // location); the reason in *error.
    static std::optional<MapViewConfig> fromJson(const Json &json, QString *error = nullptr);
    static MapViewConfig readJson(const Json &json);

    MapViewConfig copy() const;
    // The map view of a duplicated book, or none when the old background
    // picture is missing. Items whose section was not copied are dropped;
    // the picture is copied into the new book folder under a new name.
    // Throws std::runtime_error when the picture cannot be copied or a book
    // id is not a UUID.
    std::optional<MapViewConfig> duplicate(const QString &newBookId, const QString &oldBookId,
                                           const QHash<QString, QString> &sectionIds) const;
    // Resolves each item's section from the book's sections by id.
    void setSections(const std::optional<std::vector<SectionsPtr>> &sections);
    // Removes every item of that section; true when one was removed.
    bool deleteItemBySectionId(const QString &sectionId);
};
