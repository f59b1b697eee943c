// The reader of old book archives (".fvz"): an overview, book, chapter and
// section XML files, and the attached files in "attachments".

#include "archives/import_util.h"

#include "archives/archive_work.h"
#include "base/formats/html_entities.h"
#include "archives/xml_node.h"

#include "account/user_bean.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "account/current_user.h"
#include "sqlite/db_batch.h"
#include "books/store/sqlite_service.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "account/record_context.h"
#include "books/sections.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <QCoroFuture>
#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

using namespace archive_work;

namespace {

// A file reference of a section, waiting for the overview's attachment of
// that path.
struct SectionAttachementInfo {
    QString path;
    QString sectionId;
    QString sectionTitle;
    QString bookId;
    QString fileId;
    QString altText;
    int manualOrder = 0;
};

struct BookCoverInfo {
    QString bookId;
    QString coverPath;
    bool served = false;
};

std::runtime_error failure(const QString &text) { return std::runtime_error(text.toStdString()); }

QString text(const std::optional<QString> &value) { return value.value_or(QString()); }

// ---- what a worker reads of the archive
//
// The XML files are read and parsed, and the HTML of every section walked,
// on a worker: an archive of thousands of sections would otherwise hold the
// event loop for seconds. The worker makes no records (their constructors
// read the signed-in user, which belongs to the event loop): it hands over
// plain values, from which the records are made.

// One item of a section in order: a run of text (a headline) or a file
// reference.
struct OldPiece {
    bool isText = false;
    QString text;
    QString path;
    QString altText;
};

struct OldSection {
    std::optional<QString> title;
    std::optional<QString> bookMarkText;
    std::vector<OldPiece> pieces;
};

struct OldBook {
    std::optional<QString> accessCode;
    QString title;
    std::optional<QString> description;
    QString color;
    std::optional<QString> cover;
    std::vector<OldSection> sections;
};

// An "attachment" of the overview with a path, and the attached file it
// names: its place in "attachments" and size, or why it cannot be used
// (which fails the import only when a section refers to it).
struct OldAttachment {
    QString path;
    QString name;
    QString source;
    qint64 size = 0;
    QString error;
    // The file as a cover picture: a regular file inside "attachments".
    std::optional<QString> coverSource;
};

struct OldArchive {
    std::vector<OldBook> books;
    std::vector<OldAttachment> attachments;
};

// One section's walk: the collected text and the pieces so far.
struct SectionWalk {
    OldSection &section;
    QString collected;

    void addReference(const QString &path, const QString &altText)
    {
        if (!section.title)
            throw failure(QStringLiteral("A section without a title refers to a file"));
        OldPiece piece;
        piece.path = path;
        piece.altText = altText;
        section.pieces.push_back(std::move(piece));
    }
    // Text that is blank after its leading white space is kept for the
    // next flush (which removes that white space again).
    void flush()
    {
        qsizetype start = 0;
        while (start < collected.size() && collected.at(start).isSpace())
            ++start;
        if (start == collected.size())
            return;
        OldPiece piece;
        piece.isText = true;
        piece.text = std::move(collected);
        section.pieces.push_back(std::move(piece));
        collected.clear();
    }
};

void processXmlElement(SectionWalk &walk, const XmlNode &element)
{
    for (const XmlNode &child : element.children) {
        if (child.kind == XmlNode::Kind::Text || child.kind == XmlNode::Kind::CData) {
            walk.collected += decodeHtmlEntities(child.text);
            continue;
        }
        if (child.kind != XmlNode::Kind::Element)
            continue;
        if (child.name == QLatin1String("image") || child.name == QLatin1String("movie")) {
            walk.flush();
            const std::optional<QString> name = child.attribute(QStringLiteral("name"));
            if (!name)
                throw failure(QStringLiteral("An ") + child.name + QStringLiteral(" of a section has no name"));
            walk.addReference(*name, child.attribute(QStringLiteral("alt")).value_or(QString()));
        } else if (child.name == QLatin1String("attachment")) {
            walk.flush();
            if (const std::optional<QString> name = child.attribute(QStringLiteral("name")))
                walk.addReference(*name, QString());
        } else {
            processXmlElement(walk, child);
        }
    }
}

OldSection readSection(const XmlNode &document, const std::optional<QString> &bookMarkText)
{
    OldSection section;
    section.title = document.firstValue(QStringLiteral("name"));
    section.bookMarkText = bookMarkText;
    const XmlNode *root = document.rootElement();
    if (!root || root->name != QLatin1String("section"))
        return section;

    SectionWalk walk{section, QString()};
    std::vector<const XmlNode *> contents = document.findAll(QStringLiteral("content"));
    const std::vector<const XmlNode *> ipad = document.findAll(QStringLiteral("content_ipad"));
    contents.insert(contents.end(), ipad.begin(), ipad.end());
    for (const XmlNode *content : contents) {
        QString markup = content->innerMarkup();
        if (markup.isEmpty() || markup == QLatin1String("<![CDATA[]]>"))
            continue;
        markup.remove(QStringLiteral("<![CDATA["));
        markup.remove(QStringLiteral("]]>"));
        markup.replace(QStringLiteral("</p>"), QStringLiteral("</p>\n"));
        markup.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
        markup.replace(QStringLiteral("<br />"), QStringLiteral("\n"));
        markup.replace(QStringLiteral("<br/>"), QStringLiteral("\n"));
        markup.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
        XmlNode html;
        try {
            // The content is HTML: its named entities are not XML's.
            html = XmlNode::parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><main>")
                                  + htmlToXmlMarkup(markup) + QStringLiteral("</main>"));
        } catch (const XmlError &e) {
            throw failure(QStringLiteral("The content of section \"") + text(section.title) + QStringLiteral("\": ")
                          + QString::fromUtf8(e.what()));
        }
        if (const XmlNode *main = html.rootElement())
            processXmlElement(walk, *main);
        walk.flush();
    }
    for (const XmlNode &child : root->children)
        if (child.kind == XmlNode::Kind::Element && child.name == QLatin1String("attachment")) {
            const QString path = child.innerText();
            if (!path.isEmpty())
                walk.addReference(path, QString());
        }
    for (const QString &kind : {QStringLiteral("image"), QStringLiteral("movie")})
        for (const XmlNode &child : root->children)
            if (child.kind == XmlNode::Kind::Element && child.name == kind) {
                const std::optional<QString> name = child.attribute(QStringLiteral("name"));
                if (!name)
                    throw failure(QStringLiteral("An ") + kind + QStringLiteral(" of a section has no name"));
                walk.addReference(*name, QString());
            }
    return section;
}

// Everything the import takes from the archive unpacked below `root`; throws
// on a file or element that is missing or not well-formed.
OldArchive readOldArchive(const QString &root)
{
    OldArchive archive;
    const QString attachments = root + QStringLiteral("/attachments");
    const XmlNode overview = readXmlFile(fileInside(root, QStringLiteral("overview.xml")));
    QSet<QString> referenced;
    for (const XmlNode *reference : overview.findAll(QStringLiteral("folvane_ref"))) {
        const QString bookPath = reference->innerText().trimmed();
        const XmlNode bookDocument = readXmlFile(fileInside(root, bookPath));
        OldBook book;
        book.accessCode = bookDocument.firstValue(QStringLiteral("keycode"));
        book.title = bookDocument.firstValue(QStringLiteral("name"), QString()).value().remove(QStringLiteral("<br>"));
        book.description = bookDocument.firstValue(QStringLiteral("description"));
        book.color = bookDocument.firstValue(QStringLiteral("color"), QStringLiteral("1")).value();
        book.cover = bookDocument.firstValue(QStringLiteral("cover"));
        if (book.cover)
            referenced.insert(*book.cover);
        for (const XmlNode *chapterReference : bookDocument.findAll(QStringLiteral("chapter_ref"))) {
            const QString chapterPath = bookPath.left(qMax<qsizetype>(0, bookPath.size() - 12))
                + chapterReference->innerText().trimmed();
            const XmlNode chapter = readXmlFile(fileInside(root, chapterPath));
            const QString chapterName = chapter.firstValue(QStringLiteral("name"), QString()).value();
            bool first = true;
            for (const XmlNode *sectionReference : chapter.findAll(QStringLiteral("section_ref"))) {
                const QString sectionPath = chapterPath.left(qMax<qsizetype>(0, chapterPath.size() - 11))
                    + QLatin1Char('/') + sectionReference->innerText().trimmed();
                const QString sectionFile = fileInside(root, sectionPath);
                // A section folder that holds more than its file belongs to
                // the questions of the archive, read elsewhere.
                const QStringList entries = QFileInfo(sectionFile).dir().entryList(
                    QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
                if (entries.size() != 1)
                    continue;
                OldSection section = readSection(readXmlFile(sectionFile),
                                                 first ? std::optional<QString>(chapterName) : std::nullopt);
                first = false;
                for (const OldPiece &piece : section.pieces)
                    if (!piece.isText)
                        referenced.insert(piece.path);
                book.sections.push_back(std::move(section));
            }
        }
        archive.books.push_back(std::move(book));
    }
    if (archive.books.empty())
        throw std::runtime_error("The archive holds no book");

    for (const XmlNode *element : overview.findAll(QStringLiteral("attachment"))) {
        const XmlNode *pathElement = element->findFirst(QStringLiteral("path"));
        OldAttachment attachment;
        attachment.path = pathElement ? pathElement->innerText() : QString();
        if (attachment.path.isEmpty())
            continue;
        attachment.name = element->firstValue(QStringLiteral("name"), QString()).value();
        // Only the files that something refers to are looked at.
        if (referenced.contains(attachment.path)) {
            // The name becomes the file's name in its own folder: one path
            // component, nothing that climbs.
            if (!PathSafety::isSafeName(attachment.path)) {
                attachment.error = QStringLiteral("The archive names a file by a path: ") + attachment.path;
            } else {
                try {
                    attachment.source = fileInside(attachments, attachment.path);
                    attachment.size = QFileInfo(attachment.source).size();
                } catch (const std::exception &e) {
                    attachment.error = QString::fromUtf8(e.what());
                }
            }
            const auto cover = PathSafety::resolveInside(attachments, attachment.path);
            if (cover && QFileInfo(*cover).isFile())
                attachment.coverSource = *cover;
        }
        archive.attachments.push_back(std::move(attachment));
    }
    return archive;
}

// ---- the records, made on the event loop

BookPtr makeBook(const OldBook &old, const QString &userId)
{
    Book::Args args;
    args.id = FormatUtil::getUUID();
    args.userId = userId;
    args.manualOrder = 0;
    args.accessCode = old.accessCode;
    args.title = old.title;
    args.subtitle = old.description;
    args.defaultCover = QStringLiteral("DefaultCover") + old.color;
    BookPtr book = Book::create(args);
    book->ownerId = userId;
    book->mapView.reset();
    return book;
}

HeadlinePtr getHeadlineFromText(const QString &text, const QString &bookId, const QString &sectionId)
{
    qsizetype start = 0;
    while (start < text.size() && text.at(start).isSpace())
        ++start;
    const QStringList parts = text.mid(start).split(QLatin1Char('\n'));
    Headline::Args args;
    args.bookId = bookId;
    args.sectionId = sectionId;
    args.headlineTitle = parts.first();
    QString description;
    for (qsizetype i = 1; i < parts.size(); ++i)
        description += parts.at(i) + QLatin1Char('\n');
    args.headlineDescription = description.trimmed();
    return Headline::create(args);
}

// The section with its headline items; its file references go to
// `pending`, to be matched with the overview's attachments.
SectionsPtr makeSection(const OldSection &old, std::vector<SectionAttachementInfo> &pending, const QString &bookTitle,
                        const QString &bookId, int position)
{
    Sections::Args args;
    args.bookId = bookId;
    args.bookTitle = bookTitle;
    args.bookMarkText = old.bookMarkText;
    args.title = old.title;
    args.manualOrder = position;
    SectionsPtr section = Sections::create(args);
    section->status = 0;
    int item = 0;
    for (const OldPiece &piece : old.pieces) {
        if (piece.isText) {
            HeadlinePtr headline = getHeadlineFromText(piece.text, bookId, text(section->id));
            Attachments::Args itemArgs;
            itemArgs.id = headline->id;
            itemArgs.bookId = bookId;
            itemArgs.sectionId = section->id;
            itemArgs.sectionTitle = section->title;
            itemArgs.headline = headline;
            itemArgs.manualOrder = item++;
            section->attachments.push_back(Attachments::create(itemArgs));
            continue;
        }
        SectionAttachementInfo info;
        info.path = piece.path;
        info.sectionId = text(section->id);
        info.sectionTitle = text(section->title);
        info.bookId = bookId;
        info.fileId = FormatUtil::getUUID();
        info.altText = piece.altText;
        info.manualOrder = item++;
        pending.push_back(info);
    }
    return section;
}

AttachmentsPtr getAttachementFromXmlElement(const OldAttachment &attachment, const SectionAttachementInfo &info)
{
    const QString &path = attachment.path;
    const QString &name = attachment.name;
    Attachments::Args itemArgs;
    itemArgs.id = info.fileId;
    itemArgs.bookId = info.bookId;
    itemArgs.sectionId = info.sectionId;
    itemArgs.sectionTitle = info.sectionTitle;
    itemArgs.manualOrder = info.manualOrder;
    AttachmentsPtr item = Attachments::create(itemArgs);

    File::Args args;
    args.id = info.fileId;
    args.originalFileName = path;
    args.title = name.isEmpty() ? info.sectionTitle : name;
    args.previewTitle = !info.altText.isEmpty() ? info.altText : (!name.isEmpty() ? name : info.sectionTitle);
    args.attachmentType = FileUtil::getAttachmentType(path);
    args.attachmentPath = BookFolderTree::attachmentPathText(info.bookId, info.sectionId, info.fileId);
    args.fileUpdateTime = item->updateTime;
    args.isUploaded = false;
    args.bookId = info.bookId;
    args.sectionId = info.sectionId;
    item->file = File::create(args);
    return item;
}

// Gives the event loop a turn now and then while records are made: an
// archive of thousands of sections makes tens of thousands of them.
class LoopTurns {
public:
    LoopTurns() { _since.start(); }
    bool due() const { return _since.elapsed() >= 10; }
    QCoro::Task<> take()
    {
        const std::chrono::milliseconds nextTurn(0);
        co_await QCoro::sleepFor(nextTurn);
        _since.restart();
    }

private:
    QElapsedTimer _since;
};

// The cover picture re-encoded as PNG, on a worker; false when it is not a
// picture (or claims to be a giant one).
QCoro::Task<bool> writeCover(QString source, QString target)
{
    auto work = [source, target] {
        if (!isUsablePicture(source))
            return false;
        QImageReader reader(source);
        const QImage picture = reader.read();
        if (picture.isNull())
            return false;
        QDir().mkpath(QFileInfo(target).absolutePath());
        return picture.save(target, "PNG");
    };
    co_return co_await archive_work::onWorker<bool>(std::move(work));
}

QCoro::Task<ImportResultPtr> importOld(QString archivePath, ImportUtil::Progress progress, ImportScratch &scratch)
{
    const std::optional<QString> user = CurrentUser::signedInId();
    if (!user)
        throw std::runtime_error("Nobody is signed in");
    if (progress)
        progress(0);
    const QString work = scratch.createWorkFolder();
    co_await unpack(archivePath, work, progress, 0, 40, true);
    auto read = [work] { return readOldArchive(firstFolder(work)); };
    OldArchive archive = co_await archive_work::onWorker<OldArchive>(std::move(read));

    LoopTurns turns;
    std::vector<BookPtr> books;
    std::vector<SectionAttachementInfo> pending;
    std::vector<BookCoverInfo> covers;
    QHash<QString, SectionsPtr> sectionById;
    for (const OldBook &old : archive.books) {
        BookPtr book = makeBook(old, *user);
        // The new books' folders go again when the import fails.
        scratch.made(BookFolderTree::bookFolder(text(book->id)).value_or(QString()));
        scratch.made(BookCopyFiles::folderOf(text(book->id), book->userId).value_or(QString()));
        if (old.cover)
            covers.push_back(BookCoverInfo{text(book->id), *old.cover, false});
        int running = 0;
        for (const OldSection &oldSection : old.sections) {
            SectionsPtr section = makeSection(oldSection, pending, book->title(), text(book->id), running++);
            sectionById.insert(text(section->id), section);
            book->sections->push_back(section);
            if (turns.due())
                co_await turns.take();
        }
        books.push_back(book);
    }
    // The texts read are in the records now: megabytes of them are freed
    // on a worker, not on the event loop.
    auto readBooks = std::make_shared<std::vector<OldBook>>(std::move(archive.books));
    auto release = [readBooks] { readBooks->clear(); };
    co_await archive_work::onWorker<void>(std::move(release));
    // The references of each path, in the order they were found.
    QHash<QString, std::vector<size_t>> referencesOf;
    for (size_t i = 0; i < pending.size(); ++i)
        referencesOf[pending[i].path].push_back(i);

    FileCopies copies;
    for (const OldAttachment &attachment : archive.attachments) {
        const QString &path = attachment.path;
        const std::vector<size_t> references = referencesOf.value(path);
        for (const size_t index : references) {
            const SectionAttachementInfo &info = pending[index];
            if (!attachment.error.isEmpty())
                throw failure(attachment.error);
            AttachmentsPtr item = getAttachementFromXmlElement(attachment, info);
            item->file->fileSize = FormatUtil::getSizeFormat(attachment.size);
            const auto target = BookFolderTree::filePath(text(item->file->attachmentPath), path);
            if (!target)
                throw failure(QStringLiteral("The archive names a file by a path: ") + path);
            copies.push_back(FileCopy{attachment.source, *target});
            if (const SectionsPtr section = sectionById.value(info.sectionId))
                section->attachments.push_back(item);
            if (turns.due())
                co_await turns.take();
        }
        for (BookCoverInfo &cover : covers) {
            if (cover.served || cover.coverPath != path)
                continue;
            cover.served = true;
            for (const BookPtr &book : books) {
                if (book->id != cover.bookId)
                    continue;
                // A picture that cannot be read is passed over: the book
                // keeps no cover of its own.
                const auto target = BookCopyFiles::coverPath(cover.bookId, book->userId);
                if (attachment.coverSource && target)
                    co_await writeCover(*attachment.coverSource, *target);
                book->defaultCover.reset();
                book->coverUpdateTime = FormatUtil::getTimeFormat();
            }
            break;
        }
    }
    {
        FileCopyJob::Progress report;
        if (progress)
            report = [progress](qint64 done, qint64 total) {
                progress(total > 0 ? int(40 + 55 * double(done) / double(total)) : 95);
            };
        const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(copies), report);
        if (!copied.ok)
            throw failure(copied.error);
    }

    DbBatch batch = co_await SQLIteService::getInstance().getBatch();
    for (const BookPtr &book : books) {
        batch.execute(QStringLiteral("UPDATE Book SET manualOrder = manualOrder + 1 WHERE userId = ?"), {*user});
        addBookRow(batch, *book);
        int index = 0;
        for (const SectionsPtr &section : *book->sections) {
            addSectionRows(batch, *section, index++);
            if (turns.due())
                co_await turns.take();
        }
    }
    co_await batch.commit();
    scratch.keep();
    co_await shiftQuestionBooks(*user, int(books.size()));
    if (progress)
        progress(100);
    co_return std::make_shared<ImportSuccessResult>(text(books.front()->id));
}

} // namespace

QCoro::Task<ImportResultPtr> ImportUtil::importFVZ(QString archivePath, QString fileName, Progress progress)
{
    Q_UNUSED(fileName);
    const QString context = QStringLiteral("Import of ") + archivePath;
    ImportBody body = [archivePath, progress](ImportScratch &scratch) {
        return importOld(archivePath, progress, scratch);
    };
    co_return co_await runImport(std::move(body), context);
}
