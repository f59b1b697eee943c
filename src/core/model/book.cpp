/*
 * Carries a book between a new record in memory, the server's JSON and a database row, and answers
 * for its cover on disk. The JSON holds the whole tree, with sections and map view nested in it,
 * while the row holds only the book's own columns. Parsing goes through readJson, which throws,
 * and fromJson, which turns that into null and an error text. The title and description getters
 * fill in an unset field, whereas the converters read the fields directly and so see whether it
 * was set.
 */
#include "model/book.h"

#include "bean/user_bean.h"
#include "model/record_context.h"
#include "model/record_json.h"
#include "model/record_times.h"
#include "util/format_util.h"
#include "db/book_folder_tree.h"

#include <QFileInfo>

// Creation and reorder times are the present moment whatever the arguments say; only the update
// time can be given, for instance to keep an older one.
BookPtr Book::create(const Args &args)
{
    const QString now = RecordTimes::now();
    const auto user = RecordContext::signedInUser();
    auto b = std::make_shared<Book>();
    b->createTime = now;
    b->reorderUpdateTime = now;
    b->updateTime = args.updateTime.value_or(now);
    b->_title = args.title;
    b->bookDescription = args.subtitle;
    b->id = args.id ? args.id : std::optional<QString>(FormatUtil::getUUID());
    b->userId = args.userId;
    // Whoever the book is made for is also its owner. Both readers, by contrast, take the two ids
    // from separate keys.
    b->ownerId = args.userId;
    b->defaultCover = args.defaultCover;
    b->accessCode = args.accessCode;
    b->manualOrder = args.manualOrder;
    // Starts as an empty list and not as unset, so toJson writes a "sections" array even for a
    // book that has none yet.
    b->sections = args.sections.value_or(std::vector<SectionsPtr>());
    if (user) {
        b->creatorFirstName = user->firstName;
        b->creatorLastName = user->lastName;
    }
    return b;
}

// Despite being const, the first call on an unset title stores the default in the field. From then
// on toString, toJson and toDBJson see a title that is set.
QString Book::title() const
{
    if (!_title)
        _title = QString(QLatin1String(""));
    return *_title;
}

// Fills and keeps the field on first use, just as title() does.
QString Book::description() const
{
    if (!bookDescription)
        bookDescription = QString(QLatin1String(""));
    return *bookDescription;
}

// The path is worked out from the id at each call and not stored. A book without an id, or one for
// which no path is found, gives a null string.
QString Book::cover() const
{
    if (!id)
        return QString();
    return BookFolderTree::coverPath(*id).value_or(QString());
}

// A path alone does not prove that there is a cover, so the disk is asked at each call; a folder
// of that name does not count.
bool Book::hasCover() const
{
    const QString path = cover();
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// Joins title, description, cover path and id with colons, writing "null" for what is not there.
// The title "Maths" with no description, no cover path and the id "b1" gives "Maths:null:null:b1".
// The parts are not escaped, so a title with a colon cannot be split back.
QString Book::toString() const
{
    const auto part = [](const std::optional<QString> &v) { return v.value_or(QStringLiteral("null")); };
    const QString c = cover();
    return part(_title) + QLatin1Char(':') + part(bookDescription) + QLatin1Char(':')
        + (c.isEmpty() ? QStringLiteral("null") : c) + QLatin1Char(':') + part(id);
}

// The user id, manual order, permission, download flag and new-book value are not written, though
// the row keeps them.
Json Book::toJson() const
{
    Json out = Json::object();
    out["accessCode"] = RecordJson::text(accessCode);
    out["createTime"] = RecordJson::text(createTime);
    out["updateTime"] = RecordJson::text(updateTime);
    out["reorderUpdateTime"] = RecordJson::text(reorderUpdateTime);
    out["title"] = RecordJson::text(_title);
    out["bookDescription"] = RecordJson::text(bookDescription);
    out["id"] = RecordJson::text(id);
    out["coverUpdateTime"] = RecordJson::text(coverUpdateTime);
    out["isCanSync"] = isCanSync;
    out["isCanExport"] = isCanExport;
    out["defaultCover"] = RecordJson::text(defaultCover);
    out["creator_firstName"] = RecordJson::text(creatorFirstName);
    out["creator_lastName"] = RecordJson::text(creatorLastName);
    out["ownerId"] = RecordJson::text(ownerId);
    // Unset and empty differ: an unset list leaves the key out, an empty one is written as an
    // empty array.
    if (sections) {
        Json list = Json::array();
        // Sections deleted here (status -1) are left out, as their items
        // are: the server learns of a deletion by the book that lacks it.
        for (const SectionsPtr &s : *sections) {
            // Null entries are skipped too: a list holding a section of status 1, one of status -1
            // and a null pointer yields one entry.
            if (s && s->status != -1)
                list.push_back(s->toJson());
        }
        out["sections"] = std::move(list);
    }
    if (mapView)
        out["mapView"] = mapView->toJson();
    return out;
}

// Missing fields get defaults, but a wrong shape throws. The download flag and new-book value are
// not read and keep their initial values.
BookPtr Book::readJson(const Json &json, const std::optional<QString> &firstName,
                       const std::optional<QString> &lastName)
{
    RecordJson::requireObject(json, "book");
    auto b = std::make_shared<Book>();
    b->accessCode = RecordJson::optText(json, "accessCode");
    b->createTime = RecordJson::optText(json, "createTime").value_or(RecordTimes::epoch());
    // The fallback here differs from the creation time's and from the one fromDBJson uses for the
    // same field, which is the epoch.
    b->updateTime = RecordJson::optText(json, "updateTime").value_or(RecordTimes::year2020());
    b->reorderUpdateTime = RecordJson::optText(json, "reorderUpdateTime");
    b->_title = RecordJson::optText(json, "title");
    b->bookDescription = RecordJson::optText(json, "bookDescription");
    b->id = RecordJson::optText(json, "id");
    b->coverUpdateTime = RecordJson::optText(json, "coverUpdateTime");
    // A server that does not mention these flags allows both; only an explicit false turns one
    // off.
    b->isCanSync = RecordJson::optBool(json, "isCanSync").value_or(true);
    b->isCanExport = RecordJson::optBool(json, "isCanExport").value_or(true);
    b->defaultCover = RecordJson::anyAsText(json, "defaultCover");
    b->creatorFirstName = RecordJson::optText(json, "creator_firstName");
    if (!b->creatorFirstName)
        b->creatorFirstName = firstName;
    b->creatorLastName = RecordJson::optText(json, "creator_lastName");
    if (!b->creatorLastName)
        b->creatorLastName = lastName;
    // A missing or null list leaves the sections unset. Anything else that is not an array is
    // refused, and one unreadable section fails the whole book.
    if (const auto it = json.find("sections"); it != json.end() && !it->is_null()) {
        if (!it->is_array())
            throw RecordReadError(QStringLiteral("\"sections\": expected an array"));
        std::vector<SectionsPtr> list;
        // Sections get the caller's fallback names, not the creator just read for this book.
        for (const Json &s : *it)
            list.push_back(Sections::readJson(s, firstName, lastName));
        b->sections = std::move(list);
    }
    if (const auto it = json.find("mapView"); it != json.end() && !it->is_null())
        b->mapView = MapViewConfig::readJson(*it);
    b->userId = RecordJson::optText(json, "userId");
    b->manualOrder = RecordJson::optInt(json, "manualOrder");
    b->permission = RecordJson::optInt(json, "permission").value_or(15);
    return b;
}

BookPtr Book::fromJson(const Json &json, const std::optional<QString> &firstName,
                       const std::optional<QString> &lastName, QString *error)
{
    // The guard wraps the pointer that readJson returns, so success is tested first and the
    // pointer then taken out.
    auto b = RecordJson::guarded([&] { return readJson(json, firstName, lastName); }, error);
    return b ? *b : nullptr;
}

// Flags are stored as 1 or 0, to match the test for one in fromDBJson. Sections and the map view
// have no column here.
DbRow Book::toDBJson() const
{
    DbRow row{{QStringLiteral("userId"), RecordRow::value(userId)},
              {QStringLiteral("isCanSync"), isCanSync ? 1 : 0},
              {QStringLiteral("isCanExport"), isCanExport ? 1 : 0},
              {QStringLiteral("download"), download ? 1 : 0},
              {QStringLiteral("newBook"), newBook},
              {QStringLiteral("createTime"), RecordRow::value(createTime)},
              {QStringLiteral("updateTime"), RecordRow::value(updateTime)},
              {QStringLiteral("reorderUpdateTime"), RecordRow::value(reorderUpdateTime)},
              {QStringLiteral("title"), RecordRow::value(_title)},
              {QStringLiteral("bookDescription"), RecordRow::value(bookDescription)},
              {QStringLiteral("id"), RecordRow::value(id)},
              {QStringLiteral("coverUpdateTime"), RecordRow::value(coverUpdateTime)},
              {QStringLiteral("accessCode"), RecordRow::value(accessCode)},
              {QStringLiteral("defaultCover"), RecordRow::value(defaultCover)},
              {QStringLiteral("creatorFirstName"), RecordRow::value(creatorFirstName)},
              {QStringLiteral("creatorLastName"), RecordRow::value(creatorLastName)},
              {QStringLiteral("ownerId"), RecordRow::value(ownerId)}};
    // An unset order leaves the key out of the row entirely, unlike the columns above, which are
    // present even when their field is unset.
    if (manualOrder)
        row.insert(QStringLiteral("manualOrder"), *manualOrder);
    row.insert(QStringLiteral("permission"), permission);
    return row;
}

// Restores the book's own columns only; the map view is not filled in.
BookPtr Book::fromDBJson(const DbRow &row)
{
    auto b = std::make_shared<Book>();
    b->userId = RecordRow::text(row, QStringLiteral("userId"));
    b->isCanSync = RecordRow::isOne(row, QStringLiteral("isCanSync"));
    b->isCanExport = RecordRow::isOne(row, QStringLiteral("isCanExport"));
    b->download = RecordRow::isOne(row, QStringLiteral("download"));
    b->newBook = RecordRow::integer(row, QStringLiteral("newBook")).value_or(0);
    b->createTime = RecordRow::text(row, QStringLiteral("createTime")).value_or(RecordTimes::epoch());
    b->updateTime = RecordRow::text(row, QStringLiteral("updateTime")).value_or(RecordTimes::epoch());
    b->reorderUpdateTime = RecordRow::text(row, QStringLiteral("reorderUpdateTime"));
    b->_title = RecordRow::text(row, QStringLiteral("title"));
    // An unset description is filled in at once, while an unset title stays unset until title() is
    // called.
    b->bookDescription = RecordRow::text(row, QStringLiteral("bookDescription")).value_or(QString(QLatin1String("")));
    b->id = RecordRow::text(row, QStringLiteral("id"));
    b->coverUpdateTime = RecordRow::text(row, QStringLiteral("coverUpdateTime"));
    b->accessCode = RecordRow::text(row, QStringLiteral("accessCode"));
    b->defaultCover = RecordRow::text(row, QStringLiteral("defaultCover"));
    b->creatorFirstName = RecordRow::text(row, QStringLiteral("creatorFirstName"));
    b->creatorLastName = RecordRow::text(row, QStringLiteral("creatorLastName"));
    b->ownerId = RecordRow::text(row, QStringLiteral("ownerId"));
    b->manualOrder = RecordRow::integer(row, QStringLiteral("manualOrder"));
    b->permission = RecordRow::integer(row, QStringLiteral("permission")).value_or(15);
    // The row says nothing about sections, so the list starts empty and must be filled before
    // toJson. Otherwise the book goes out with an empty array, which the server would take as
    // every section being deleted.
    b->sections = std::vector<SectionsPtr>();
    return b;
}

BookPtr Book::create() { return create(Args()); }
