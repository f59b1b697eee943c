/*
 * Fills an empty development server with a demo organisation, and writes a sample question archive
 * in the older format. DemoSeed::fill() creates the accounts first, because books, shares,
 * workgroups and messages all refer to their ids and names. Each book is put together in a
 * BookBuilder, which writes file contents to storage at once but keeps the book itself in memory
 * until store() hands it to the repository and returns its id. Those ids then feed the shares and
 * workgroups. The passwords are random and end up in the credentials file.
 * writeOldQuestionArchive() is independent of all this and touches just one file.
 */
#include "server/demo_seed.h"
#include "server/demo_question_books.h"

#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/map_view_config_model.h"
#include "books/sections.h"
#include "server/demo_media.h"
#include "server/old_question_archive.h"
#include "server/folvanex_server.h"
#include "base/format_util.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

// Draws each character on its own from the operating system's generator, so the text differs from
// run to run. bounded(n) gives 0 to n - 1, which fits the indexes of the alphabet; the alphabet
// must not be empty. A length of 0 gives an empty text.
QString randomText(int length, const QString &alphabet)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return out;
}

// The alphabet leaves out l, o, I, O, 0 and 1. That leaves 56 characters, which over 14 places
// gives about 81 bits.
QString randomPassword()
{
    // No look-alike characters: the password is read off a terminal.
    return randomText(14, QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"));
}

// The file id in an attachment path "<book>_book/<section>_section/<file>_file/".
QString fileIdOf(const QString &attachmentPath)
{
    // The path ends in a slash, so its last piece is empty and the file's folder is the second
    // from the end: "b1_book/s1_section/f1_file/" gives "f1_file", and chopping five characters
    // leaves "f1". A path without the closing slash would give the section's folder instead.
    QString folder = attachmentPath.section(QLatin1Char('/'), -2, -2);
    folder.chop(int(qstrlen("_file")));
    return folder;
}

// Builds one book in its server form and puts its files into storage.
class BookBuilder {
public:
    // `defaultCover`: the built-in cover ("DefaultCover1" to "DefaultCover4")
    // shown while the book has no picture of its own (cover()).
    BookBuilder(FolvanexServer &server, const QString &title, const QString &description, const QString &owner,
                const QString &firstName, const QString &lastName, const QString &defaultCover)
        : _server(server), _owner(owner), _firstName(firstName), _lastName(lastName)
    {
        Book::Args args;
        args.title = title;
        args.subtitle = description;
        args.userId = owner;
        args.defaultCover = defaultCover;
        // The book exists in memory from here on; the repository does not know it before store().
        _book = Book::create(args);
        _book->ownerId = owner;
        _book->creatorFirstName = firstName;
        _book->creatorLastName = lastName;
        // The list is set even though it is empty, because section() reads its size and appends to
        // it without asking whether it is there.
        _book->sections = std::vector<SectionsPtr>{};
    }

    // Returns the very object that the book holds. A caller can go on changing it, as fill() does
    // with the bookmark, and the change reaches the server as long as it comes before store().
    SectionsPtr section(const QString &title, const QString &text = {})
    {
        Sections::Args args;
        args.bookId = _book->id;
        args.bookTitle = _book->title();
        args.title = title;
        // Read before the new section is appended, so the numbering starts at 0 and follows the
        // order of the calls.
        args.manualOrder = int(_book->sections->size());
        SectionsPtr section = Sections::create(args);
        section->creatorFirstName = _firstName;
        section->creatorLastName = _lastName;
        // Without a text the description stays unset rather than becoming an empty string.
        if (!text.isEmpty())
            section->sectionDescription = text;
        _book->sections->push_back(section);
        return section;
    }

    // An ordinary section that has a web address in place of items; it takes its number in the
    // book like the others, and mapView() can point to it.
    SectionsPtr webSection(const QString &title, const QString &url)
    {
        SectionsPtr s = section(title);
        s->webUrl = url;
        return s;
    }

    // A file item; returns its attachment path.
    QString file(const SectionsPtr &section, const QString &name, const QString &type, const QByteArray &bytes)
    {
        // One id serves the item, its file record and its storage folder. fileIdOf() relies on
        // this when it gets the id back from the path.
        const QString id = FormatUtil::getUUID();
        const QString path = *BookFolderTree::attachmentPath(*_book->id, *section->id, id);
        File::Args fileArgs;
        fileArgs.id = id;
        fileArgs.attachmentPath = path;
        fileArgs.attachmentType = type;
        fileArgs.originalFileName = name;
        fileArgs.bookId = _book->id;
        fileArgs.sectionId = section->id;
        fileArgs.title = name;
        fileArgs.fileSize = FormatUtil::getSizeFormat(bytes.size());
        fileArgs.fileUpdateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        // True from the start, because the bytes go into storage within this same call.
        fileArgs.isUploaded = true;
        item(section, id, File::create(fileArgs), nullptr);
        // The key is made of the same path and name that the file record carries. If one of them
        // were changed alone, the record would no longer lead to the bytes.
        _server.putBlob(FolvanexServer::storageKey(path, name), bytes);
        return path;
    }

    // A headline is an item without a file and shares the numbering of the files. In the Pictures
    // section, "Front" gets 0, its picture 1, "Back" 2 and the last picture 3, so a headline has
    // to be added before the files it stands over.
    void headline(const SectionsPtr &section, const QString &title)
    {
        const QString id = FormatUtil::getUUID();
        Headline::Args args;
        args.id = id;
        args.bookId = _book->id;
        args.sectionId = section->id;
        args.headlineTitle = title;
        item(section, id, nullptr, Headline::create(args));
    }

    // The picture is stored at once, but its update time is part of the book, so the call must
    // come before store(). The key starts with the bare book id, while mapView() uses the book's
    // folder name.
    void cover(const QByteArray &png)
    {
        _server.putBlob(FolvanexServer::storageKey(*_book->id, QStringLiteral("Cover.png")), png);
        _book->coverUpdateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    }

    // A map view over a picture of its own: an area for each section at
    // the given place (fractions of the picture), and no exit code, so the
    // player offers its leave buttons.
    void mapView(const std::vector<std::pair<SectionsPtr, QPointF>> &areas, const QStringList &colours)
    {
        // The section titles become the labels on the drawn town. A section without a title gets
        // an empty label and still keeps its place.
        std::vector<std::pair<QString, QPointF>> places;
        for (const auto &[section, at] : areas)
            places.emplace_back(section->title.value_or(QString()), at);
        const QString now = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        MapViewConfig map(MapViewConfig::Args{.bookId = _book->id,
                                              .contentFileName = UuidUtil::newV4UuidString() + QStringLiteral(".png"),
                                              .contentUpdateTime = now,
                                              .createTime = now,
                                              .originalContentFileName = QStringLiteral("Town map.png"),
                                              .updateTime = now});
        for (size_t i = 0; i < areas.size(); ++i) {
            // For a place at (0.2, 0.62) the centre becomes (0.2, 0.65). With a height and width
            // of 0.16 the area then reaches from 0.12 to 0.28 across and from 0.57 to 0.73 down.
            const QPointF at = areas[i].second;
            // The area sits over the place's spot and its label.
            AreaItem area(false, ItemLocation(ItemLocation::Args{.centerX = at.x(), .centerY = at.y() + 0.03,
                                                                 .height = 0.16, .width = 0.16}),
                          colours.value(int(i), QStringLiteral("ff3477f5")),
                          i % 2 ? MapViewItemShape::Circle : MapViewItemShape::Rectangle);
            // The area is tied to its section by id, so the sections have to exist before the map
            // is made. Shapes alternate: areas 0 and 2 are rectangles, 1 and 3 circles. With fewer
            // colours than areas, the remaining ones take the default colour.
            map.items.push_back(MapViewItem(area, *areas[i].first->id));
        }
        // Drawn from the same places as the areas, so labels and areas agree. The file name is
        // read back from the map object, which keeps the stored picture and the stored map on one
        // name.
        _server.putBlob(FolvanexServer::storageKey(BookFolderTree::bookFolderName(*_book->id), map.mapViewFileName),
                        DemoMedia::townMap(1200, 800, places));
        // Replaces a map set earlier. Like the sections, it is part of the book and must be set
        // before store().
        _book->mapView = map;
    }

    const BookPtr &book() const { return _book; }

    // The last call on a builder. The book is turned into JSON here, so later changes to its
    // sections, cover time or map stay out of the repository unless it is stored again. Its files
    // are in storage by then. Sharing the book needs the returned id.
    QString store()
    {
        _server.repository().putBook(_owner, _book->toJson());
        return *_book->id;
    }

private:
    // Callers pass either a file or a headline and null for the other, and the same id that they
    // gave to that record.
    void item(const SectionsPtr &section, const QString &id, FilePtr file, HeadlinePtr headline)
    {
        Attachments::Args args;
        args.id = id;
        args.bookId = _book->id;
        args.sectionId = section->id;
        // The title is copied at this moment; renaming the section afterwards would leave the old
        // title in its items.
        args.sectionTitle = section->title;
        args.file = std::move(file);
        args.headline = std::move(headline);
        // The count before appending, so the items of each section are numbered from 0 in the
        // order they were added.
        args.manualOrder = int(section->attachments.size());
        section->attachments.push_back(Attachments::create(args));
    }

    // Held by reference, so the server has to outlive the builder.
    FolvanexServer &_server;
    QString _owner, _firstName, _lastName;
    BookPtr _book;
};

// Creates the account and returns a copy of it with the organisation filled in. The organisation
// is set on the copy alone, so the caller has to hand it to putUser(), and can set further fields
// before that.
FolvanexServer::User demoUser(FolvanexServer &server, const QString &userName, const QString &password,
                          const QString &firstName, const QString &lastName)
{
    const QString id = server.addUser(userName, password, firstName, lastName);
    FolvanexServer::User user = *server.user(id);
    user.orgId = QStringLiteral("demo-org");
    user.orgName = QStringLiteral("Folvane Demo Organisation");
    return user;
}

// One person's entry in a workgroup. The state is "accepted" unless the caller says otherwise;
// "joining" and "inviting" are used for those who are not in yet.
Json member(const FolvanexServer::User &user, const char *role, const char *state = "accepted")
{
    return Json{{"userName", toStd(user.userName)},
                {"firstName", toStd(user.firstName)},
                {"lastName", toStd(user.lastName)},
                {"role", role},
                {"state", state}};
}

// Builds the group's JSON without storing it, so a caller can still add to it before
// putWorkgroup(). The owner has an entry of its own and is not repeated among the members. Books
// are listed by id and must be stored first, since store() is what returns the id.
Json workgroup(const FolvanexServer::User &owner, Json members, const QStringList &books, bool isPublic)
{
    Json shared = Json::array();
    for (const QString &id : books)
        shared.push_back(toStd(id));
    return Json{{"workgroupId", toStd(FormatUtil::getUUID().toLower())},
                {"owner", member(owner, "owner")},
                {"isPublic", isPublic},
                {"autoApprove", false},
                {"members", std::move(members)},
                {"sharedBooks", std::move(shared)}};
}

// A receiver who is a person: groupName is null, and the id is the user name, not the user id.
Json personReceiver(const FolvanexServer::User &user)
{
    return Json{{"id", toStd(user.userName)},
                {"groupName", nullptr},
                {"userName", toStd(user.userName)},
                {"receiverFirstName", toStd(user.firstName)},
                {"receiverLastName", toStd(user.lastName)}};
}

// A message as the server keeps it, sent `minutesAgo` before the seeding.
Json demoMessage(const FolvanexServer::User &from, const QList<FolvanexServer::User> &to, const QString &title,
                 const QString &content, int minutesAgo)
{
    // Two lists are filled in step: receivers holds the entries with names, ids the bare user ids.
    // Both keep the order of the users passed in.
    Json receivers = Json::array();
    Json ids = Json::array();
    for (const FolvanexServer::User &user : to) {
        receivers.push_back(personReceiver(user));
        ids.push_back(toStd(user.userId));
    }
    // The LL makes the product 64 bits wide. Three days, passed as 4320 minutes, become -259200
    // seconds.
    const QDateTime sent = QDateTime::currentDateTimeUtc().addSecs(-60LL * minutesAgo);
    // Qt gives milliseconds at the finest, so three zeros are added to reach six decimals: a time
    // ending in 10:00:00.123 is written as 10:00:00.123000Z. The time is in UTC already, which the
    // Z requires.
    return Json{{"messageId", toStd(FormatUtil::getUUID().toLower())},
                {"title", toStd(title)},
                {"content", toStd(content)},
                {"senderId", toStd(from.userId)},
                {"senderUsername", toStd(from.userName)},
                {"senderFirstName", toStd(from.firstName)},
                {"senderLastName", toStd(from.lastName)},
                {"createdAt", toStd(sent.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000Z"))},
                {"receivers", std::move(receivers)},
                {"recipientIds", std::move(ids)},
                {"senderDeleted", false}};
}

} // namespace

namespace DemoSeed {

// Appended directly to the server's base address by the web sections, so it starts with a slash
// and the base must not end in one.
QString demoPagePath() { return QStringLiteral("/demo/welcome.html"); }

// Its style stands in the page itself and it loads nothing else, so it displays fully from this
// one response.
QByteArray demoPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Folvane X demo page</title></head>"
           "<body style=\"font-family: sans-serif; margin: 2em\"><h1>Welcome to the Folvane X demo</h1>"
           "<p>This page is served by the local development server (folvanex-server), "
           "so that a web-link section has something to show without the Internet.</p></body></html>";
}

// The order of the parts matters: accounts, then books, then shares and workgroups that need the
// book ids, then messages. The credentials come late because they include a workgroup code drawn
// on the way.
void fill(FolvanexServer &server, const QString &base, const QString &credentialsFile)
{
    const QString annPassword = randomPassword();
    const QString bobPassword = randomPassword();
    const QString carolPassword = randomPassword();
    // Ten characters out of 32, again without I, O, 0 and 1, because this code too is read and
    // typed by people.
    const QString invitation = randomText(10, QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"));

    // This is a copy. It supplies ids and names to everything below, but later changes made with
    // editUser() on the server do not show up in it.
    FolvanexServer::User ann = demoUser(server, QStringLiteral("ann@demo.folvanex.test"), annPassword, QStringLiteral("Ann"),
                                    QStringLiteral("Lee"));
    server.putUser(ann);
    FolvanexServer::User bob = demoUser(server, QStringLiteral("bob@demo.folvanex.test"), bobPassword, QStringLiteral("Bob"),
                                    QStringLiteral("Ray"));
    server.putUser(bob);
    FolvanexServer::User carol = demoUser(server, QStringLiteral("carol@demo.folvanex.test"), carolPassword,
                                      QStringLiteral("Carol"), QStringLiteral("Kim"));
    // Set before putUser(), which is what carries the flag to the server.
    carol.pwNeedsChanged = true;
    server.putUser(carol);
    server.addInvitationCode(invitation);

    // ---- Ann's books ----
    // The one book with a picture of its own as cover; the others show
    // built-in covers.
    BookBuilder guide(server, QStringLiteral("Product Guide"), QStringLiteral("Every kind of item in one book"),
                      ann.userId, ann.firstName, ann.lastName, QStringLiteral("DefaultCover1"));
    // Has to come before guide.store(), because the cover's update time travels with the book.
    guide.cover(DemoMedia::picture(600, 800, QColor(0x1f, 0x4e, 0x79), QStringLiteral("Product Guide")));
    SectionsPtr manual = guide.section(QStringLiteral("Manual (PDF)"), QStringLiteral("A PDF of several pages."));
    guide.file(manual, QStringLiteral("Manual.pdf"), QStringLiteral("PDF"),
               DemoMedia::pdf(QStringLiteral("Manual"),
                              {QStringLiteral("Getting started. This manual was drawn by the demo server."),
                               QStringLiteral("Installing. Unpack the parts and check them against the list."),
                               QStringLiteral("Daily use. Keep the device clean and dry."),
                               QStringLiteral("Troubleshooting. When the light blinks, restart the device.")}));
    // Set after the section was created and filled. That works because the builder returned the
    // section that the book holds, and the book is not stored yet.
    manual->bookMarkText = QStringLiteral("Start here");
    manual->bookMarkColor = QStringLiteral("ffe53935");
    SectionsPtr pictures = guide.section(QStringLiteral("Pictures"));
    // The headlines and pictures take turns, so each headline ends up directly above its own
    // picture.
    guide.headline(pictures, QStringLiteral("Front"));
    guide.file(pictures, QStringLiteral("Front view.png"), QStringLiteral("Image"),
               DemoMedia::picture(1200, 800, QColor(0x2e, 0x7d, 0x32), QStringLiteral("Front view")));
    guide.headline(pictures, QStringLiteral("Back"));
    guide.file(pictures, QStringLiteral("Back view.jpg"), QStringLiteral("Image"),
               DemoMedia::jpeg(1200, 800, QColor(0x6a, 0x1b, 0x9a), QStringLiteral("Back view")));
    SectionsPtr notes = guide.section(QStringLiteral("Notes"));
    guide.file(notes, QStringLiteral("Release notes.txt"), QStringLiteral("Text"),
               QByteArrayLiteral("Release notes\n\n- Books, sections and items\n- Synchronisation with the server\n"
                                 "- This text file was written by the demo server\n"));
    SectionsPtr media = guide.section(QStringLiteral("Audio and video"));
    guide.file(media, QStringLiteral("Chime.wav"), QStringLiteral("Audio"), DemoMedia::wav(1.5));
    guide.file(media, QStringLiteral("Moving bar.avi"), QStringLiteral("Video"), DemoMedia::avi(320, 240, 24, 12));
    SectionsPtr office = guide.section(QStringLiteral("Office document"));
    // One text feeds both the Word file and its PDF. For the PDF the three paragraphs are joined
    // with blank lines into a single entry, where Manual.pdf passes four.
    const QStringList report = {QStringLiteral("Quarterly report"),
                                QStringLiteral("Sales grew in every region."),
                                QStringLiteral("This document and its PDF rendition were written by the demo server.")};
    // The path is kept because the PDF goes into the same folder. It is stored with putBlob() and
    // not with file(), so it does not show up as a second item in the section.
    const QString reportPath = guide.file(office, QStringLiteral("Report.docx"), QStringLiteral("Word"),
                                          DemoMedia::docx(report));
    // The rendition lies beside the document under the same stem.
    server.putBlob(FolvanexServer::storageKey(reportPath, BookFolderTree::pdfRenditionName(QStringLiteral("Report.docx"))),
                   DemoMedia::pdf(QStringLiteral("Report"), {report.join(QStringLiteral("\n\n"))}));
    // One without rendition: shown through the document preview service
    // (the demo server's own "/gview").
    guide.file(office, QStringLiteral("Minutes.docx"), QStringLiteral("Word"),
               DemoMedia::docx({QStringLiteral("Minutes"), QStringLiteral("This document has no PDF rendition."),
                                QStringLiteral("The demo server shows it through its document preview.")}));
    guide.webSection(QStringLiteral("Web page"), base + demoPagePath());
    // The guide is complete here. Its id is used again for the workgroup and for the share that
    // has no end.
    const QString guideId = guide.store();

    BookBuilder training(server, QStringLiteral("Training"), QStringLiteral("Slides for new staff"), ann.userId,
                         ann.firstName, ann.lastName, QStringLiteral("DefaultCover2"));
    SectionsPtr slides = training.section(QStringLiteral("Slides"));
    training.file(slides, QStringLiteral("Welcome.pdf"), QStringLiteral("PDF"),
                  DemoMedia::pdf(QStringLiteral("Welcome"), {QStringLiteral("Welcome to the team."),
                                                             QStringLiteral("Who is who."),
                                                             QStringLiteral("Where things are.")}));
    // Used again below for the share that runs for a limited period.
    const QString trainingId = training.store();

    BookBuilder travel(server, QStringLiteral("Travel Journal"), QStringLiteral("Pictures, notes and a link"),
                       ann.userId, ann.firstName, ann.lastName, QStringLiteral("DefaultCover3"));
    SectionsPtr day1 = travel.section(QStringLiteral("Day 1: the harbour"),
                                      QStringLiteral("Arrived in the morning; the fish market opens at six."));
    travel.headline(day1, QStringLiteral("Morning"));
    // The three picture paths are kept, here and below, because the slide show refers to the
    // pictures by the file ids inside them.
    const QString harbour = travel.file(day1, QStringLiteral("Harbour.jpg"), QStringLiteral("Image"),
                DemoMedia::jpeg(1280, 720, QColor(0x02, 0x77, 0xbd), QStringLiteral("Harbour")));
    travel.headline(day1, QStringLiteral("Evening"));
    const QString sunset = travel.file(day1, QStringLiteral("Sunset.png"), QStringLiteral("Image"),
                DemoMedia::picture(1280, 720, QColor(0xef, 0x6c, 0x00), QStringLiteral("Sunset")));
    SectionsPtr day2 = travel.section(QStringLiteral("Day 2: the old town"));
    const QString oldTown = travel.file(day2, QStringLiteral("Old town.jpg"), QStringLiteral("Image"),
                DemoMedia::jpeg(800, 1200, QColor(0x5d, 0x40, 0x37), QStringLiteral("Old town")));
    travel.file(day2, QStringLiteral("Notes.txt"), QStringLiteral("Text"),
                QByteArrayLiteral("Day 2\n\nWalked the old town; the museum is closed on Mondays.\n"));
    SectionsPtr map = travel.section(QStringLiteral("Map and timetable"));
    travel.file(map, QStringLiteral("Timetable.pdf"), QStringLiteral("PDF"),
                DemoMedia::pdf(QStringLiteral("Timetable"),
                               {QStringLiteral("Ferry timetable. Departures at 8:00, 12:00 and 17:00."),
                                QStringLiteral("Bus timetable. Every twenty minutes from the station.")}));
    // The section has no files, but it is kept in a variable so that the map can have an area for
    // it as well.
    SectionsPtr trip = travel.webSection(QStringLiteral("Trip page"), base + demoPagePath());
    // Opened as a map of the town: each place opens its section.
    travel.mapView({{day1, QPointF(0.2, 0.62)}, {day2, QPointF(0.5, 0.3)}, {map, QPointF(0.8, 0.45)},
                    {trip, QPointF(0.78, 0.12)}},
                   {QStringLiteral("ff3477f5"), QStringLiteral("ffff3b30"), QStringLiteral("ff39cb5e"),
                    QStringLiteral("ff785aff")});
    // Comes after mapView(), since the map is stored as part of the book.
    const QString travelId = travel.store();
    // Ann's saved slide show of the journal's pictures, as the program keeps
    // it on the server: one JSON text in the user property "playlists".
    {
        // The keys are bare file ids, cut out of the attachment paths by fileIdOf(). Each picture
        // gets the same number that sameDuration holds.
        Json items = Json::object();
        for (const QString &path : {harbour, sunset, oldTown})
            items[fileIdOf(path).toStdString()] = 4;
        // Keyed by book id, so one property has room for slide shows of several books.
        Json lists = Json::object();
        lists[travelId.toStdString()] = Json{{"repeatPlay", true}, {"sameDuration", 4}, {"items", items}};
        // Changes the account on the server rather than the local copy. The lists are saved as
        // text, hence the dump().
        server.editUser(ann.userName, [&](FolvanexServer::User &user) { user.property["playlists"] = lists.dump(); });
    }

    BookBuilder recipes(server, QStringLiteral("Recipes"), QStringLiteral("Family recipes"), ann.userId,
                        ann.firstName, ann.lastName, QStringLiteral("DefaultCover4"));
    SectionsPtr soups = recipes.section(QStringLiteral("Soups"), QStringLiteral("Warm dishes for cold days."));
    recipes.file(soups, QStringLiteral("Tomato soup.txt"), QStringLiteral("Text"),
                 QByteArrayLiteral("Tomato soup\n\n1 kg tomatoes, 1 onion, salt. Simmer for 30 minutes.\n"));
    SectionsPtr cakes = recipes.section(QStringLiteral("Cakes"));
    recipes.file(cakes, QStringLiteral("Apple cake.pdf"), QStringLiteral("PDF"),
                 DemoMedia::pdf(QStringLiteral("Apple cake"), {QStringLiteral("Apple cake. Bake at 180 degrees.")}));
    // These recipes belong to no workgroup's book list. The id is needed for the access code
    // further down.
    const QString recipesId = recipes.store();

    // ---- Bob's books, shared with Ann ----
    BookBuilder handbook(server, QStringLiteral("Team Handbook (read only)"), QStringLiteral("Shared by Bob"),
                         bob.userId, bob.firstName, bob.lastName, QStringLiteral("DefaultCover4"));
    SectionsPtr rules = handbook.section(QStringLiteral("House rules"));
    handbook.file(rules, QStringLiteral("Rules.pdf"), QStringLiteral("PDF"),
                  DemoMedia::pdf(QStringLiteral("House rules"), {QStringLiteral("Be kind."), QStringLiteral("Be on time.")}));
    const QString handbookId = handbook.store();
    // The book has to be in the repository before it is shared, so this follows store(). The right
    // is given to Ann's user id, not to her user name.
    server.repository().share(handbookId, ann.userId, SyncRepository::kRead);

    BookBuilder shared(server, QStringLiteral("Shared Notes (editable)"), QStringLiteral("Shared by Bob; Ann may edit"),
                       bob.userId, bob.firstName, bob.lastName, QStringLiteral("DefaultCover1"));
    SectionsPtr ideas = shared.section(QStringLiteral("Ideas"), QStringLiteral("Add your ideas here."));
    shared.file(ideas, QStringLiteral("Ideas.txt"), QStringLiteral("Text"), QByteArrayLiteral("1. A demo server\n2. More demos\n"));
    const QString sharedId = shared.store();
    // The rights are flags: reading and editing are joined with a bitwise or, where the handbook
    // above has reading alone.
    server.repository().share(sharedId, ann.userId, SyncRepository::kRead | SyncRepository::kEdit);

    // ---- published question books of Ann's, answered by Bob and Carol,
    // and Bob's quiz shared with Ann ----
    DemoQuestionBooks::fill(server, ann, {bob, carol});

    // ---- workgroups: each gives Ann a tab on the book list ----
    // Ann's own: Bob administers it (signed in as Bob it is a card of his
    // Owned tab), Carol asked to join and waits for Ann or Bob, and an
    // address without an account is invited and has not answered.
    const QString pendingCode = randomText(6, QStringLiteral("0123456789"));
    // Written out by hand because member() needs a user, and this address has no account. It has
    // no first or last name, and carries a code that the members who accepted or asked to join do
    // not have.
    Json invited{{"userName", "dora@example.com"}, {"role", "reader"}, {"state", "inviting"},
                 {"invitationCode", toStd(pendingCode)}};
    // Kept in a variable because its workgroupId is needed twice below, for the two shared books
    // and for the access code of the recipes.
    const Json annGroup = workgroup(ann, Json::array({member(bob, "admin"), member(carol, "reader", "joining"), invited}),
                                    {guideId, trainingId}, false);
    server.putWorkgroup(annGroup);
    // Both books reach Bob through the workgroup, as the share dialog stores
    // them (the group, never its members): the guide for good, the training
    // for a period that began yesterday and ends in three months.
    const auto groupShare = [&](const QString &id, const QDateTime &from, const QDateTime &until) {
        // Points at the repository's own record, so writing to it changes the stored book. An
        // unknown id gives null, and the book is then skipped.
        SyncRepository::Item *item = server.repository().item(id);
        if (!item)
            return;
        // A default QDateTime is invalid, so passing {} for both times means a share without an
        // end. In that case the end time is not looked at.
        const bool timed = from.isValid();
        // Replaces the whole sharing record instead of adding to it, so a second call for the same
        // book drops what the first one wrote.
        item->sharing = Json{{"enableSharingDuration", timed},
                             {"sharingBeginsAt", timed ? Json(toStd(FormatUtil::getTimeFormat(from))) : Json(nullptr)},
                             {"sharingEndsAt", timed ? Json(toStd(FormatUtil::getTimeFormat(until))) : Json(nullptr)},
                             {"accessCodeSharableTo", "none"}, {"sharedUsers", Json::array()},
                             {"sharedGroups", Json::array({Json{{"enabled", true}, {"groupId", annGroup["workgroupId"]},
                                                                {"groupName", toStd(ann.userName)}, {"permission", 1},
                                                                {"isWorkgroup", true}}})}};
        // The record was changed directly through the pointer, so the repository has to be told.
        server.repository().sharingChanged(id);
    };
    // Taken from the server's clock, and read once so that both ends of the period start from the
    // same moment.
    const QDateTime seededAt = server.currentTime();
    groupShare(guideId, {}, {});
    // Begins one day back, so the share is already running when the seeding ends. The whole period
    // is 1 + 90 = 91 days.
    groupShare(trainingId, seededAt.addDays(-1), seededAt.addDays(90));
    // Ann's recipes are shared by an access code for the members of her
    // workgroup. Carol holds it but has only asked to join: she receives
    // them once Ann admits her.
    const QString recipesCode = QStringLiteral("RECIPE23");
    // The code has to read the same in three places: among the codes Ann issued, among those Carol
    // holds, and on the book itself just below.
    server.editUser(ann.userName, [&](FolvanexServer::User &user) { user.issuedCodes << recipesCode; });
    server.editUser(carol.userName, [&](FolvanexServer::User &user) { user.accessCodes << recipesCode; });
    if (SyncRepository::Item *item = server.repository().item(recipesId)) {
        item->accessCode = recipesCode;
        item->accessCodePermission = SyncRepository::kRead;
        // Here accessCodeSharableTo names the workgroup, where groupShare writes "none". Both
        // lists stay empty, so this record names no user or group that has the book outright.
        item->sharing = Json{{"enableSharingDuration", false}, {"sharingBeginsAt", nullptr}, {"sharingEndsAt", nullptr},
                             {"accessCodeSharableTo", annGroup["workgroupId"]}, {"sharedUsers", Json::array()},
                             {"sharedGroups", Json::array()}};
        server.repository().sharingChanged(recipesId);
    }
    // Bob's, which Ann joined: the two books Bob shares with her; Carol asked
    // to join and waits for Bob. Bob takes join requests by link. It has a
    // name of its own, as a group made from the add popup has.
    Json bobGroup = workgroup(bob, Json::array({member(ann, "editor"), member(carol, "reader", "joining")}),
                              {handbookId, sharedId}, true);
    // workgroup() writes no name, so it is added here. That is why this group is not const, unlike
    // Ann's.
    bobGroup["name"] = "Walk Team";
    server.putWorkgroup(bobGroup);
    // Carol's, to which Ann is invited: no tab until she accepts with the
    // code printed below.
    const QString annCode = randomText(6, QStringLiteral("0123456789"));
    // Ann has an account, so member() supplies her entry, and the code is added to it. It must be
    // the same code that goes into the credentials file, or she could not accept with the printed
    // one.
    Json annInvited = member(ann, "reader", "inviting");
    annInvited["invitationCode"] = toStd(annCode);
    server.putWorkgroup(workgroup(carol, Json::array({annInvited}), {}, false));

    // ---- a few messages between the demo users: Ann has two unread ----
    server.putMessage(demoMessage(bob, {ann}, QStringLiteral("Welcome to the team"),
                                  QStringLiteral("Hi Ann,\nthe handbook is in our workgroup. Tell me if anything is missing.\nBob"),
                                  3 * 24 * 60));
    // Sent 4320 - 30 = 4290 minutes ago, which is half an hour after the message it answers. The
    // four messages are put in from the oldest to the newest.
    server.putMessage(demoMessage(ann, {bob}, QStringLiteral("Re: Welcome to the team"),
                                  QStringLiteral("Thanks Bob, I found it. The safety guide is shared with you too."),
                                  3 * 24 * 60 - 30));
    server.putMessage(demoMessage(bob, {ann, carol}, QStringLiteral("Meeting on Friday"),
                                  QStringLiteral("Shall we go through the training book on Friday at 10:00?"), 90));
    server.putMessage(demoMessage(carol, {ann}, QStringLiteral("Invitation"),
                                  QStringLiteral("I invited you to my workgroup; accept it when you have a moment."), 20));

    QFile file(credentialsFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // Restricted to the owner before the text is written, so the passwords are not in the file
        // while others could still open it.
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // All eight values go into one arg() call, which fills the places in a single pass. A
        // value that happened to contain a percent sign and a digit would not be taken for another
        // place, as it could be with chained calls.
        const QString text = QStringLiteral(
                                 "Demo accounts (development server only):\n"
                                 "  verified user:          %1  password %2\n"
                                 "  second user:            %3  password %4  (shares two books with the first in a workgroup,\n"
                                 "                          administers the first user's workgroup)\n"
                                 "  must change password:   %5  password %6\n"
                                 "  invitation code:        %7\n"
                                 "  workgroup invitation:   %8  (the first user's, into the third user's workgroup)\n")
                                 .arg(ann.userName, annPassword, bob.userName, bobPassword, carol.userName, carolPassword,
                                      invitation, annCode);
        file.write(text.toUtf8());
    }
    // Comes last, so a step above that throws leaves the server without the mark.
    server.markSeeded();
}

// Returns the path whether the archive was written now or was there before.
QString writeOldQuestionArchive(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("Safety quiz.fvz"));
    // An existing file is left as it is. After a change to the questions below, the old file has
    // to be removed before the new content appears.
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(folder);
    using A = OldQuestionArchive::Answer;
    // Takes the field name as UTF-8. The fields of an answer form a list of pairs, not a map, so
    // one name can occur more than once; the fill-blank question below relies on that.
    auto pair = [](const char *name, const QString &text) { return QPair<QString, QString>(QString::fromUtf8(name), text); };
    OldQuestionArchive archive(QStringLiteral("Safety quiz"));
    // All values are text in this format, so "correct" is "1" or "0" rather than true or false.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Select"), QStringLiteral("<p>Which number do you call in a fire?</p>"),
        {A{pair("value", QStringLiteral("119")), pair("correct", QStringLiteral("1"))},
         A{pair("value", QStringLiteral("110")), pair("correct", QStringLiteral("0"))},
         A{pair("value", QStringLiteral("117")), pair("correct", QStringLiteral("0"))}}));
    // The answers refer to their pictures by file name alone. Each name has to match an attachment
    // added below, letter for letter.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("SelPic"), QStringLiteral("<p>Which sign marks an emergency exit?</p>"),
        {A{pair("image", QStringLiteral("exit.png")), pair("value", QStringLiteral("Exit")), pair("correct", QStringLiteral("1"))},
         A{pair("image", QStringLiteral("stop.png")), pair("value", QStringLiteral("Stop")), pair("correct", QStringLiteral("0"))},
         A{pair("image", QStringLiteral("info.png")), pair("value", QStringLiteral("Information")),
           pair("correct", QStringLiteral("0"))}}));
    archive.addAttachment(QStringLiteral("exit.png"), DemoMedia::picture(320, 240, QColor(0x2e, 0x7d, 0x32), QStringLiteral("EXIT")));
    archive.addAttachment(QStringLiteral("stop.png"), DemoMedia::picture(320, 240, QColor(0xc6, 0x28, 0x28), QStringLiteral("STOP")));
    archive.addAttachment(QStringLiteral("info.png"), DemoMedia::picture(320, 240, QColor(0x15, 0x65, 0xc0), QStringLiteral("INFO")));
    // Fractions of the picture, used to draw the map. The question after this gives the same two
    // spots in pixels.
    const std::vector<std::pair<QString, QPointF>> places{{QStringLiteral("Assembly point"), QPointF(0.25, 0.7)},
                                                          {QStringLiteral("Station"), QPointF(0.75, 0.3)}};
    // The coordinates are the fractions above times 1200 by 800: 0.25 and 0.7 give 300,560 and
    // 0.75 and 0.3 give 900,240. A change to the places or the map's size means working them out
    // again. The last argument names the map picture, which is attached next.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Point"), QStringLiteral("<p>Where do we gather after leaving the building?</p>"),
        {A{pair("coordinate", QStringLiteral("300,560")), pair("title", QStringLiteral("Assembly point")),
           pair("tips", QStringLiteral("by the river")), pair("correct", QStringLiteral("1"))},
         A{pair("coordinate", QStringLiteral("900,240")), pair("title", QStringLiteral("Station")),
           pair("correct", QStringLiteral("0"))}},
        QStringLiteral("site.png")));
    archive.addAttachment(QStringLiteral("site.png"), DemoMedia::townMap(1200, 800, places));
    // Unlike the pairs in the question library, the rows here carry an order number, and the
    // numbers run 3, 1, 2 instead of following the rows.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Connect"), QStringLiteral("<p>Match each fire to its extinguisher.</p>"),
        {A{pair("left", QStringLiteral("Paper")), pair("right", QStringLiteral("Powder")), pair("order", QStringLiteral("3"))},
         A{pair("left", QStringLiteral("Electrical")), pair("right", QStringLiteral("Water")), pair("order", QStringLiteral("1"))},
         A{pair("left", QStringLiteral("Cooking oil")), pair("right", QStringLiteral("CO2")), pair("order", QStringLiteral("2"))}}));
    // The answers are listed out of sequence on purpose, with the order field giving the right
    // one: raise the alarm, leave, report. The question library has no such field and relies on
    // the position in its list.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Order"), QStringLiteral("<p>Put the steps in order.</p>"),
        {A{pair("value", QStringLiteral("Raise the alarm")), pair("order", QStringLiteral("1"))},
         A{pair("value", QStringLiteral("Report at the assembly point")), pair("order", QStringLiteral("3"))},
         A{pair("value", QStringLiteral("Leave by the nearest exit")), pair("order", QStringLiteral("2"))}}));
    // The text has two [blank] marks and there are two answers, one for each in turn. The first
    // holds two values under the same name, "lift" and "elevator".
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("FillBlank"), QStringLiteral("<p>Never use the [blank] during a fire; take the [blank].</p>"),
        {A{pair("value", QStringLiteral("lift")), pair("value", QStringLiteral("elevator"))},
         A{pair("value", QStringLiteral("stairs"))}}));
    // A free answer, so no list of answers is passed.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("TextArea"), QStringLiteral("<p>What would you improve in our drills?</p>")));
    // Puts text outside ASCII into the archive, both in the question and in the answers.
    // fromUtf8() decodes it from the bytes of the source.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Select"), QString::fromUtf8("<p>避難訓練は年に何回ありますか？</p>"),
        {A{pair("value", QString::fromUtf8("2回")), pair("correct", QStringLiteral("1"))},
         A{pair("value", QString::fromUtf8("1回")), pair("correct", QStringLiteral("0"))}}));
    // Writes the file once all questions and attachments are in, so the pictures that the
    // questions name are part of it.
    archive.write(path);
    return path;
}

} // namespace DemoSeed
