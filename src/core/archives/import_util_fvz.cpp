// The reader of old book archives (".fvz"): an overview, book, chapter and
// section XML files, and the attached files in "attachments".

#include "archives/import_util.h"

#include "archives/archive_work.h"
#include "archives/html_entities.h"
#include "archives/xml_node.h"

#include "account/user_bean.h"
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

#include <QCoroFuture>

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

// One section's reading: the collected text and the next item position.
struct SectionReading {
    SectionsPtr section;
    std::vector<SectionAttachementInfo> &pending;
    QString bookId;
    QString collected;
    int position = 0;

    void addReference(const QString &path, const QString &altText)
    {
        if (!section->title)
            throw failure(QStringLiteral("A section without a title refers to a file"));
        SectionAttachementInfo info;
        info.path = path;
        info.sectionId = text(section->id);
        info.sectionTitle = *section->title;
        info.bookId = bookId;
        info.fileId = FormatUtil::getUUID();
        info.altText = altText;
        info.manualOrder = position++;
        pending.push_back(info);
    }
    void flush();
};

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

void SectionReading::flush()
{
    qsizetype start = 0;
    while (start < collected.size() && collected.at(start).isSpace())
        ++start;
    if (start == collected.size())
        return;
    HeadlinePtr headline = getHeadlineFromText(collected, bookId, text(section->id));
    Attachments::Args args;
    args.id = headline->id;
    args.bookId = bookId;
    args.sectionId = section->id;
    args.sectionTitle = section->title;
    args.headline = headline;
    args.manualOrder = position++;
    section->attachments.push_back(Attachments::create(args));
    collected.clear();
}

void processXmlElement(SectionReading &reading, const XmlNode &element)
{
    for (const XmlNode &child : element.children) {
        if (child.kind == XmlNode::Kind::Text || child.kind == XmlNode::Kind::CData) {
            reading.collected += decodeHtmlEntities(child.text);
            continue;
        }
        if (child.kind != XmlNode::Kind::Element)
            continue;
        if (child.name == QLatin1String("image") || child.name == QLatin1String("movie")) {
            reading.flush();
            const std::optional<QString> name = child.attribute(QStringLiteral("name"));
            if (!name)
                throw failure(QStringLiteral("An ") + child.name + QStringLiteral(" of a section has no name"));
            reading.addReference(*name, child.attribute(QStringLiteral("alt")).value_or(QString()));
        } else if (child.name == QLatin1String("attachment")) {
            reading.flush();
            if (const std::optional<QString> name = child.attribute(QStringLiteral("name")))
                reading.addReference(*name, QString());
        } else {
            processXmlElement(reading, child);
        }
    }
}

BookPtr getBookFromXmlDocument(const XmlNode &document, const QString &userId)
{
    Book::Args args;
    args.id = FormatUtil::getUUID();
    args.userId = userId;
    args.manualOrder = 0;
    args.accessCode = document.firstValue(QStringLiteral("keycode"));
    args.title = document.firstValue(QStringLiteral("name"), QString()).value().remove(QStringLiteral("<br>"));
    args.subtitle = document.firstValue(QStringLiteral("description"));
    args.defaultCover = QStringLiteral("DefaultCover") + document.firstValue(QStringLiteral("color"), QStringLiteral("1")).value();
    BookPtr book = Book::create(args);
    book->ownerId = userId;
    book->mapView.reset();
    return book;
}

SectionsPtr getSectionFromXmlDocument(const XmlNode &document, std::vector<SectionAttachementInfo> &pending,
                                      const QString &bookTitle, const QString &bookId,
                                      const std::optional<QString> &bookMarkText, int position)
{
    Sections::Args args;
    args.bookId = bookId;
    args.bookTitle = bookTitle;
    args.bookMarkText = bookMarkText;
    args.title = document.firstValue(QStringLiteral("name"));
    args.manualOrder = position;
    SectionsPtr section = Sections::create(args);
    section->status = 0;
    const XmlNode *root = document.rootElement();
    if (!root || root->name != QLatin1String("section"))
        return section;

    SectionReading reading{section, pending, bookId, QString(), 0};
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
            html = XmlNode::parse(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?><main>") + markup
                                  + QStringLiteral("</main>"));
        } catch (const XmlError &e) {
            throw failure(QStringLiteral("The content of section \"") + text(section->title) + QStringLiteral("\": ")
                          + QString::fromUtf8(e.what()));
        }
        if (const XmlNode *main = html.rootElement())
            processXmlElement(reading, *main);
        reading.flush();
    }
    for (const XmlNode &child : root->children)
        if (child.kind == XmlNode::Kind::Element && child.name == QLatin1String("attachment")) {
            const QString path = child.innerText();
            if (!path.isEmpty())
                reading.addReference(path, QString());
        }
    for (const QString &kind : {QStringLiteral("image"), QStringLiteral("movie")})
        for (const XmlNode &child : root->children)
            if (child.kind == XmlNode::Kind::Element && child.name == kind) {
                const std::optional<QString> name = child.attribute(QStringLiteral("name"));
                if (!name)
                    throw failure(QStringLiteral("An ") + kind + QStringLiteral(" of a section has no name"));
                reading.addReference(*name, QString());
            }
    return section;
}

AttachmentsPtr getAttachementFromXmlElement(const XmlNode &attachment, const SectionAttachementInfo &info)
{
    const QString path = attachment.firstValue(QStringLiteral("path"), QString()).value();
    const QString name = attachment.firstValue(QStringLiteral("name"), QString()).value();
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
    co_await unpack(archivePath, work, progress, 0, 40);
    const QString root = firstFolder(work);
    const QString attachments = root + QStringLiteral("/attachments");
    const XmlNode overview = readXmlFile(fileInside(root, QStringLiteral("overview.xml")));

    std::vector<BookPtr> books;
    std::vector<SectionAttachementInfo> pending;
    std::vector<BookCoverInfo> covers;
    for (const XmlNode *reference : overview.findAll(QStringLiteral("folvane_ref"))) {
        const QString bookPath = reference->innerText().trimmed();
        const XmlNode bookDocument = readXmlFile(fileInside(root, bookPath));
        BookPtr book = getBookFromXmlDocument(bookDocument, *user);
        // The new books' folders go again when the import fails.
        scratch.made(BookFolderTree::bookFolder(text(book->id)).value_or(QString()));
        if (const std::optional<QString> cover = bookDocument.firstValue(QStringLiteral("cover")))
            covers.push_back(BookCoverInfo{text(book->id), *cover, false});
        int running = 0;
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
                const XmlNode sectionDocument = readXmlFile(sectionFile);
                SectionsPtr section = getSectionFromXmlDocument(
                    sectionDocument, pending, book->title(), text(book->id),
                    first ? std::optional<QString>(chapterName) : std::nullopt, running++);
                first = false;
                book->sections->push_back(section);
            }
        }
        books.push_back(book);
    }
    if (books.empty())
        throw std::runtime_error("The archive holds no book");

    FileCopies copies;
    for (const XmlNode *attachment : overview.findAll(QStringLiteral("attachment"))) {
        const XmlNode *pathElement = attachment->findFirst(QStringLiteral("path"));
        const QString path = pathElement ? pathElement->innerText() : QString();
        if (path.isEmpty())
            continue;
        for (const SectionAttachementInfo &info : pending) {
            if (info.path != path)
                continue;
            // The name becomes the file's name in its own folder: one path
            // component, nothing that climbs.
            if (!PathSafety::isSafeName(path))
                throw failure(QStringLiteral("The archive names a file by a path: ") + path);
            const QString source = fileInside(attachments, path);
            AttachmentsPtr item = getAttachementFromXmlElement(*attachment, info);
            item->file->fileSize = FormatUtil::getSizeFormat(QFileInfo(source).size());
            const auto target = BookFolderTree::filePath(text(item->file->attachmentPath), path);
            if (!target)
                throw failure(QStringLiteral("The archive names a file by a path: ") + path);
            copies.push_back(FileCopy{source, *target});
            for (const BookPtr &book : books)
                if (book->id == info.bookId)
                    for (const SectionsPtr &section : *book->sections)
                        if (section->id == info.sectionId)
                            section->attachments.push_back(item);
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
                const auto source = PathSafety::resolveInside(attachments, path);
                const auto target = BookFolderTree::coverPath(cover.bookId);
                if (source && target && QFileInfo(*source).isFile())
                    co_await writeCover(*source, *target);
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
        addBookRows(batch, *book);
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
