#include "server/demo_seed.h"

#include "db/book_folder_tree.h"
#include "model/attachments.h"
#include "model/book.h"
#include "model/file.h"
#include "model/headline.h"
#include "model/sections.h"
#include "server/demo_media.h"
#include "server/test_server.h"
#include "util/format_util.h"

#include <QFile>
#include <QRandomGenerator>

namespace {

QString randomText(int length, const QString &alphabet)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(int(QRandomGenerator::system()->bounded(quint32(alphabet.size()))));
    return out;
}

QString randomPassword()
{
    // No look-alike characters: the password is read off a terminal.
    return randomText(14, QStringLiteral("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789"));
}

// Builds one book in its server form and puts its files into storage.
class BookBuilder {
public:
    BookBuilder(TestServer &server, const QString &title, const QString &description, const QString &owner,
                const QString &firstName, const QString &lastName)
        : _server(server), _owner(owner), _firstName(firstName), _lastName(lastName)
    {
        Book::Args args;
        args.title = title;
        args.subtitle = description;
        args.userId = owner;
        _book = Book::create(args);
        _book->ownerId = owner;
        _book->creatorFirstName = firstName;
        _book->creatorLastName = lastName;
        _book->sections = std::vector<SectionsPtr>{};
    }

    SectionsPtr section(const QString &title, const QString &text = {})
    {
        Sections::Args args;
        args.bookId = _book->id;
        args.bookTitle = _book->title();
        args.title = title;
        args.manualOrder = int(_book->sections->size());
        SectionsPtr section = Sections::create(args);
        section->creatorFirstName = _firstName;
        section->creatorLastName = _lastName;
        if (!text.isEmpty())
            section->sectionDescription = text;
        _book->sections->push_back(section);
        return section;
    }

    SectionsPtr webSection(const QString &title, const QString &url)
    {
        SectionsPtr s = section(title);
        s->webUrl = url;
        return s;
    }

    // A file item; returns its attachment path.
    QString file(const SectionsPtr &section, const QString &name, const QString &type, const QByteArray &bytes)
    {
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
        fileArgs.isUploaded = true;
        item(section, id, File::create(fileArgs), nullptr);
        _server.putBlob(TestServer::storageKey(path, name), bytes);
        return path;
    }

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

    void cover(const QByteArray &png)
    {
        _server.putBlob(TestServer::storageKey(*_book->id, QStringLiteral("Cover.png")), png);
        _book->coverUpdateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    }

    const BookPtr &book() const { return _book; }

    QString store()
    {
        _server.repository().putBook(_owner, _book->toJson());
        return *_book->id;
    }

private:
    void item(const SectionsPtr &section, const QString &id, FilePtr file, HeadlinePtr headline)
    {
        Attachments::Args args;
        args.id = id;
        args.bookId = _book->id;
        args.sectionId = section->id;
        args.sectionTitle = section->title;
        args.file = std::move(file);
        args.headline = std::move(headline);
        args.manualOrder = int(section->attachments.size());
        section->attachments.push_back(Attachments::create(args));
    }

    TestServer &_server;
    QString _owner, _firstName, _lastName;
    BookPtr _book;
};

TestServer::User demoUser(TestServer &server, const QString &userName, const QString &password,
                          const QString &firstName, const QString &lastName)
{
    const QString id = server.addUser(userName, password, firstName, lastName);
    TestServer::User user = *server.user(id);
    user.orgId = QStringLiteral("demo-org");
    user.orgName = QStringLiteral("Folvane Demo Organisation");
    return user;
}

Json member(const TestServer::User &user, const char *role)
{
    return Json{{"userName", toStd(user.userName)},
                {"firstName", toStd(user.firstName)},
                {"lastName", toStd(user.lastName)},
                {"role", role},
                {"state", "accepted"}};
}

} // namespace

namespace DemoSeed {

QString demoPagePath() { return QStringLiteral("/demo/welcome.html"); }

QByteArray demoPage()
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Folvane X demo page</title></head>"
           "<body style=\"font-family: sans-serif; margin: 2em\"><h1>Welcome to the Folvane X demo</h1>"
           "<p>This page is served by the local development server (folvanex-server), "
           "so that a web-link section has something to show without the Internet.</p></body></html>";
}

void fill(TestServer &server, const QString &base, const QString &credentialsFile)
{
    const QString annPassword = randomPassword();
    const QString bobPassword = randomPassword();
    const QString carolPassword = randomPassword();
    const QString invitation = randomText(10, QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789"));

    TestServer::User ann = demoUser(server, QStringLiteral("ann@demo.folvanex.test"), annPassword, QStringLiteral("Ann"),
                                    QStringLiteral("Lee"));
    server.putUser(ann);
    TestServer::User bob = demoUser(server, QStringLiteral("bob@demo.folvanex.test"), bobPassword, QStringLiteral("Bob"),
                                    QStringLiteral("Ray"));
    server.putUser(bob);
    TestServer::User carol = demoUser(server, QStringLiteral("carol@demo.folvanex.test"), carolPassword,
                                      QStringLiteral("Carol"), QStringLiteral("Kim"));
    carol.pwNeedsChanged = true;
    server.putUser(carol);
    server.addInvitationCode(invitation);

    // ---- Ann's books ----
    BookBuilder guide(server, QStringLiteral("Product Guide"), QStringLiteral("Every kind of item in one book"),
                      ann.userId, ann.firstName, ann.lastName);
    guide.cover(DemoMedia::picture(600, 800, QColor(0x1f, 0x4e, 0x79), QStringLiteral("Product Guide")));
    SectionsPtr manual = guide.section(QStringLiteral("Manual (PDF)"), QStringLiteral("A PDF of several pages."));
    guide.file(manual, QStringLiteral("Manual.pdf"), QStringLiteral("PDF"),
               DemoMedia::pdf(QStringLiteral("Manual"),
                              {QStringLiteral("Getting started. This manual was drawn by the demo server."),
                               QStringLiteral("Installing. Unpack the parts and check them against the list."),
                               QStringLiteral("Daily use. Keep the device clean and dry."),
                               QStringLiteral("Troubleshooting. When the light blinks, restart the device.")}));
    manual->bookMarkText = QStringLiteral("Start here");
    manual->bookMarkColor = QStringLiteral("ffe53935");
    SectionsPtr pictures = guide.section(QStringLiteral("Pictures"));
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
    const QStringList report = {QStringLiteral("Quarterly report"),
                                QStringLiteral("Sales grew in every region."),
                                QStringLiteral("This document and its PDF rendition were written by the demo server.")};
    const QString reportPath = guide.file(office, QStringLiteral("Report.docx"), QStringLiteral("Word"),
                                          DemoMedia::docx(report));
    // The rendition lies beside the document under the same stem.
    server.putBlob(TestServer::storageKey(reportPath, BookFolderTree::pdfRenditionName(QStringLiteral("Report.docx"))),
                   DemoMedia::pdf(QStringLiteral("Report"), {report.join(QStringLiteral("\n\n"))}));
    guide.webSection(QStringLiteral("Web page"), base + demoPagePath());
    const QString guideId = guide.store();

    BookBuilder training(server, QStringLiteral("Training"), QStringLiteral("Slides for new staff"), ann.userId,
                         ann.firstName, ann.lastName);
    training.cover(DemoMedia::picture(600, 800, QColor(0xc6, 0x28, 0x28), QStringLiteral("Training")));
    SectionsPtr slides = training.section(QStringLiteral("Slides"));
    training.file(slides, QStringLiteral("Welcome.pdf"), QStringLiteral("PDF"),
                  DemoMedia::pdf(QStringLiteral("Welcome"), {QStringLiteral("Welcome to the team."),
                                                             QStringLiteral("Who is who."),
                                                             QStringLiteral("Where things are.")}));
    training.store();

    // ---- Bob's books, shared with Ann ----
    BookBuilder handbook(server, QStringLiteral("Team Handbook (read only)"), QStringLiteral("Shared by Bob"),
                         bob.userId, bob.firstName, bob.lastName);
    handbook.cover(DemoMedia::picture(600, 800, QColor(0x00, 0x69, 0x5c), QStringLiteral("Handbook")));
    SectionsPtr rules = handbook.section(QStringLiteral("House rules"));
    handbook.file(rules, QStringLiteral("Rules.pdf"), QStringLiteral("PDF"),
                  DemoMedia::pdf(QStringLiteral("House rules"), {QStringLiteral("Be kind."), QStringLiteral("Be on time.")}));
    const QString handbookId = handbook.store();
    server.repository().share(handbookId, ann.userId, SyncRepository::kRead);

    BookBuilder shared(server, QStringLiteral("Shared Notes (editable)"), QStringLiteral("Shared by Bob; Ann may edit"),
                       bob.userId, bob.firstName, bob.lastName);
    SectionsPtr ideas = shared.section(QStringLiteral("Ideas"), QStringLiteral("Add your ideas here."));
    shared.file(ideas, QStringLiteral("Ideas.txt"), QStringLiteral("Text"), QByteArrayLiteral("1. A demo server\n2. More demos\n"));
    const QString sharedId = shared.store();
    server.repository().share(sharedId, ann.userId, SyncRepository::kRead | SyncRepository::kEdit);

    // ---- a workgroup of Ann with Bob ----
    Json members = Json::array({member(bob, "editor")});
    server.putWorkgroup(Json{{"workgroupId", toStd(FormatUtil::getUUID().toLower())},
                             {"owner", member(ann, "owner")},
                             {"isPublic", false},
                             {"autoApprove", true},
                             {"members", members},
                             {"sharedBooks", Json::array({toStd(guideId)})}});

    QFile file(credentialsFile);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QString text = QStringLiteral(
                                 "Demo accounts (development server only):\n"
                                 "  verified user:          %1  password %2\n"
                                 "  second user:            %3  password %4  (shares two books with the first)\n"
                                 "  must change password:   %5  password %6\n"
                                 "  invitation code:        %7\n")
                                 .arg(ann.userName, annPassword, bob.userName, bobPassword, carol.userName, carolPassword,
                                      invitation);
        file.write(text.toUtf8());
    }
    server.markSeeded();
}

} // namespace DemoSeed
