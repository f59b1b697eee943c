/*
 * The rules behind the section dialog, kept apart from its widgets. The constructor turns a
 * section's attachments into rows; adding, removing and renaming then work on those rows, and
 * changed() tells the view to redraw. save() picks one of three paths by kind() and the all-in-one
 * switch: check a link, fill one section, or build a section per picked file. The file copies are
 * awaited, and the dialog can be destroyed during a wait, so members are used again only after a
 * QPointer shows that the object still exists.
 */
#include "app/sections/section_dialog_state.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/sections/section_logic.h"
#include "library/section_service.h"
#include "app/sections/items/web_link_check.h"
#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "media/common_util.h"
#include "base/file_util.h"
#include "platform/file_picking.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QFileInfo>
#include <QPointer>

namespace {
// Counted from the recorded tap; a tap exactly 500 ms later already passes.
constexpr qint64 tapGuardMs = 500;

// The default for the alert member, which the constructor sets and another function can replace.
QCoro::Task<> showAlert(QString message, std::optional<QString> title)
{
    co_await AlertUtil::show(std::move(message), std::move(title));
}

// A missing item, file or type yields an empty string and so answers false. The comparison is
// case-sensitive.
bool isPictureOrVideo(const AttachmentsPtr &item)
{
    const QString type = item && item->file ? item->file->attachmentType.value_or(QString()) : QString();
    return type == QLatin1String("Image") || type == QLatin1String("Video");
}

// Clears the flag when the save ends, however it ends.
struct SavingScope {
    // The flag is a member of the state object, so its address is valid only while that object
    // lives; this pointer is tested before the write.
    QPointer<SectionDialogState> state;
    bool *flag;
    ~SavingScope()
    {
        if (state)
            *flag = false;
    }
};
} // namespace

// Attachments without a file get no row and stay in the section as they are. Each row keeps the
// attachment itself, through which saveOne() later writes title and status, but has its own copy
// of the title, so typing a new one leaves the record's title alone until Done. Items with a
// negative status start as removed and are therefore hidden.
SectionDialogState::SectionDialogState(SectionsPtr section_, QObject *parent)
    : QObject(parent), section(std::move(section_)), alert(showAlert)
{
    title = section->title.value_or(QString());
    description = section->sectionDescription.value_or(QString());
    for (const AttachmentsPtr &item : section->attachments) {
        if (!item->file)
            continue;
        FileListObject row;
        row.attachment = item;
        row.title = item->file->title;
        row.fileName = item->file->originalFileName;
        row.state = item->status < 0 ? FileListObject::removed : FileListObject::kept;
        files.push_back(row);
    }
    if (section->webUrl)
        url = *section->webUrl;
}

// The presence of a link decides first, so a web section is Kind::web with or without an id. The
// answer is worked out afresh on each call and changes once saveOne() gives a new section its id.
SectionDialogState::Kind SectionDialogState::kind() const
{
    if (section->webUrl)
        return Kind::web;
    return section->id ? Kind::existingFiles : Kind::newFiles;
}

QString SectionDialogState::heading() const
{
    if (section->id)
        return section->title.value_or(QString());
    if (kind() == Kind::web)
        return tr(" New Web Section");
    return tr(" New Section");
}

// The numbers are positions in files, not in the visible list, so they can be passed to
// removeRow() and startRename(). States 0, -1, 1 give {0, 2}.
std::vector<int> SectionDialogState::shownRows() const
{
    std::vector<int> out;
    for (int i = 0; i < int(files.size()); ++i)
        if (files[size_t(i)].state >= 0)
            out.push_back(i);
    return out;
}

// With a first tap at 0 ms, that tap is recorded and passes; one at 300 ms is ignored and does not
// lengthen the window; one at 600 ms passes and clears the record, so the tap after it is recorded
// anew. Cancel, Done and Add share this one record.
bool SectionDialogState::checkClick()
{
    const QDateTime now = clock();
    if (!lastClick) {
        lastClick = now;
        return false;
    }
    if (lastClick->addMSecs(tapGuardMs) > now)
        return true;
    lastClick.reset();
    return false;
}

void SectionDialogState::setAllInOne(bool on)
{
    allInOne = on;
    emit changed();
}

QCoro::Task<> SectionDialogState::addFile()
{
    if (checkClick())
        co_return;
    QPointer<SectionDialogState> self(this);
    const QList<PickedFile> picked = co_await FilePicking::pickFile(std::nullopt, true);
    if (!self)
        co_return;
    // The picker may have been open far longer than the guard window, so the record is renewed
    // here: a tap that lands just after it closes is ignored.
    lastClick = clock();
    addPicked(picked);
}

void SectionDialogState::addPicked(const QList<PickedFile> &picked)
{
    for (const PickedFile &pick : picked) {
        // The name is the last component of the path itself, and the file is
        // later copied from that very path, so a folder that happens to
        // contain the name cannot mislead either.
        const QFileInfo info(pick.path);
        const QString name = info.fileName();
        // This record only serves the row until Done. The copy made by importFile() brings its own
        // record, which takes over just the title and the update time from here.
        File::Args fileArgs;
        fileArgs.id = FormatUtil::getUUID();
        fileArgs.bookId = section->bookId;
        fileArgs.sectionId = section->id;
        fileArgs.fileSize = FormatUtil::getSizeFormat(info.size());
        fileArgs.fileUpdateTime = FormatUtil::getTimeFormat();
        fileArgs.originalFileName = name;
        fileArgs.title = CommonUtil::getTitle(name);
        fileArgs.previewTitle = name;
        fileArgs.attachmentPath = info.absolutePath() + QLatin1Char('/');
        fileArgs.attachmentType = FileUtil::getAttachmentType(name);
        fileArgs.isUploaded = false;
        Attachments::Args itemArgs;
        itemArgs.bookId = section->bookId;
        itemArgs.sectionId = section->id;
        // The attachment and its file share one id.
        itemArgs.id = fileArgs.id;
        itemArgs.sectionTitle = section->title;
        itemArgs.file = File::create(fileArgs);
        FileListObject row;
        row.attachment = Attachments::create(itemArgs);
        row.title = fileArgs.title;
        row.fileName = name;
        row.state = FileListObject::added;
        row.sourcePath = pick.path;
        files.push_back(std::move(row));
    }
    if (!picked.isEmpty())
        emit changed();
}

// A kept row must stay in files so that saveOne() can mark its item and delete its folder; a
// picked row has nothing in the book yet and can simply go. Erasing shifts the later indices, so
// take shownRows() again afterwards.
void SectionDialogState::removeRow(int index)
{
    if (index < 0 || index >= int(files.size()))
        return;
    if (files[size_t(index)].state == FileListObject::kept)
        files[size_t(index)].state = FileListObject::removed;
    else
        files.erase(files.begin() + index);
    emit changed();
}

void SectionDialogState::startRename(int index)
{
    if (index < 0 || index >= int(files.size()) || files[size_t(index)].state < 0)
        return;
    renaming = index;
    renameText = files[size_t(index)].title.value_or(QString());
    mainPane = false;
    emit changed();
}

void SectionDialogState::backFromRename()
{
    // The index in renaming stays set; the next startRename() overwrites it.
    mainPane = true;
    emit changed();
}

// The title waits in the row until Done, while the update time goes straight into the file record,
// from which the save paths copy it for picked files.
void SectionDialogState::finishRename()
{
    if (renaming && *renaming < int(files.size())) {
        FileListObject &row = files[size_t(*renaming)];
        row.title = renameText;
        if (row.attachment->file)
            row.attachment->file->fileUpdateTime = FormatUtil::getTimeFormat();
    }
    mainPane = true;
    emit changed();
}

QString SectionDialogState::renamingSize()
{
    if (!renaming || *renaming >= int(files.size()))
        return QString();
    const FilePtr &file = files[size_t(*renaming)].attachment->file;
    if (!file)
        return QString();
    // Picked files got their size in addPicked(), so this serves records that came without one. A
    // folder that can't be resolved counts as size 0, and the text is stored so that it is worked
    // out once.
    if (!file->fileSize) {
        const auto folder = BookFolderTree::fileFolder(file->attachmentPath.value_or(QString()));
        file->fileSize = FormatUtil::getSizeFormat(folder ? FileUtil::getFileSize(*folder) : 0);
    }
    return *file->fileSize;
}

bool SectionDialogState::cancel()
{
    // A Done under way finishes first: the files it copies belong to it.
    if (saving_)
        return false;
    // The shared record means that a Cancel within 500 ms of a recorded Done or Add tap is ignored
    // too.
    return !checkClick();
}

QCoro::Task<std::optional<std::vector<SectionsPtr>>> SectionDialogState::save()
{
    if (saving_ || checkClick())
        co_return std::nullopt;
    // Set before the first wait, since a second Done can arrive while this one is suspended.
    saving_ = true;
    SavingScope scope{QPointer<SectionDialogState>(this), &saving_};
    if (kind() == Kind::web) {
        std::optional<std::vector<SectionsPtr>> result = co_await saveWeb();
        co_return result;
    }
    // This path has no refusal: even an empty list, when no file could be copied, closes the
    // dialog.
    if (kind() == Kind::newFiles && !allInOne) {
        std::vector<SectionsPtr> made = co_await addFileSections();
        co_return made;
    }
    std::optional<std::vector<SectionsPtr>> result = co_await saveOne();
    co_return result;
}

QCoro::Task<std::optional<std::vector<SectionsPtr>>> SectionDialogState::saveWeb()
{
    QPointer<SectionDialogState> self(this);
    WebLinkCheck::Input input{url, title, description, section->webUrl};
    const WebLinkCheck::Result result = co_await WebLinkCheck::check(std::move(input), webLink);
    if (!self)
        co_return std::nullopt;
    if (!result.accepted) {
        // The field shows the link as it was checked (with the "https://" a
        // link without a scheme was given), to be corrected there.
        if (!result.completedLink.isEmpty() && result.completedLink != url) {
            url = result.completedLink;
            emit changed();
        }
        co_await alert(result.alertMessage, result.alertTitle);
        co_return std::nullopt;
    }
    section->webUrl = result.webUrl;
    section->title = result.title;
    // Without a description in the result, the section keeps the one it had.
    if (result.description)
        section->sectionDescription = result.description;
    std::vector<SectionsPtr> one(1, section);
    co_return one;
}

QCoro::Task<std::optional<std::vector<SectionsPtr>>> SectionDialogState::saveOne()
{
    QPointer<SectionDialogState> self(this);
    // Blanks alone (ideographic spaces too) are no title.
    if (title.trimmed().isEmpty()) {
        co_await alert(tr("Title") + tr(" can not be empty!"), std::nullopt);
        co_return std::nullopt;
    }
    // Kept in locals: the copies below are awaited one by one.
    const SectionsPtr target = section;
    const std::vector<FileListObject> rows = files;
    // Done before the loop, so that importFile() receives a section that already has its id.
    if (!target->id)
        target->id = FormatUtil::getUUID();
    const QString now = FormatUtil::getTimeFormat();
    if (target->title != title) {
        target->title = title;
        target->updateTime = now;
    }
    if (target->sectionDescription != description) {
        target->sectionDescription = description;
        target->updateTime = now;
    }
    const QString bookId = target->bookId.value_or(QString());
    QStringList skipped;
    for (const FileListObject &row : rows) {
        const AttachmentsPtr &item = row.attachment;
        if (row.state == FileListObject::added) {
            AttachmentsPtr copied = co_await SectionService::importFile(bookId, target, row.sourcePath, std::nullopt);
            if (!self)
                co_return std::nullopt;
            // One failed copy doesn't stop the others; the paths are collected and reported
            // together after the loop.
            if (!copied) {
                skipped << row.sourcePath;
                continue;
            }
            copied->file->title = row.title;
            copied->file->fileUpdateTime = item->file->fileUpdateTime;
            target->attachments.push_back(copied);
            continue;
        }
        if (item->file)
            item->file->title = row.title;
        if (row.state == FileListObject::removed) {
            // The item stays in the section's attachments with this status, which is how the
            // constructor knows to hide it next time.
            item->status = -1;
            if (item->file)
                BookFolderTree::removeFileFolder(item->file->attachmentPath.value_or(QString()));
        }
    }
    SectionLogic::reportSkipped(skipped);
    target->updateTime = now;
    std::vector<SectionsPtr> one(1, target);
    co_return one;
}

QCoro::Task<std::vector<SectionsPtr>> SectionDialogState::addFileSections()
{
    QPointer<SectionDialogState> self(this);
    const QString mode = defaultTitle;
    bool placeUsed = false;
    if (mode == QLatin1String("gps"))
        for (int i : shownRows())
            placeUsed = placeUsed || isPictureOrVideo(files[size_t(i)].attachment);
    // The place is asked for only when a title will show it.
    QString locality;
    if (placeUsed) {
        const Place place = co_await CommonUtil::getCity();
        locality = place.locality;
        if (!self)
            co_return {};
    }
    LoadingManager::show();
    // Ends the loading display on each way out, including the early return when the dialog is
    // gone.
    struct Dismiss {
        ~Dismiss() { LoadingManager::dismiss(); }
    } dismiss;
    // Taken once before the copying, so that all sections of this Done get the same time title.
    const QString timeTitle = FormatUtil::getTimeTitle(QLocale(L10n::get().localeName));
    const SectionsPtr base = section;
    const QString bookId = base->bookId.value_or(QString());
    std::vector<SectionsPtr> made;
    QStringList skipped;
    const std::vector<FileListObject> rows = files;
    for (const FileListObject &row : rows) {
        // The dialog's own section only lends its book id and title here; each picked file gets a
        // fresh section, which is dropped if its copy fails.
        if (row.state != FileListObject::added)
            continue;
        Sections::Args args;
        args.bookId = base->bookId;
        args.bookTitle = base->bookTitle;
        SectionsPtr fresh = Sections::create(args);
        AttachmentsPtr copied = co_await SectionService::importFile(bookId, fresh, row.sourcePath, std::nullopt);
        if (!self)
            co_return {};
        if (!copied) {
            skipped << row.sourcePath;
            continue;
        }
        copied->file->title = row.title;
        copied->file->fileUpdateTime = row.attachment->file->fileUpdateTime;
        // The row's title is the default. Only pictures and videos can have it replaced, and a
        // mode that matches none of the three names, such as "filename", keeps it: with "Time", a
        // photo gets timeTitle while a document keeps its row title.
        fresh->title = row.title.value_or(QString());
        if (isPictureOrVideo(copied)) {
            if (mode == QLatin1String("untitled"))
                fresh->title = tr("Untitled");
            else if (mode == QLatin1String("gps"))
                fresh->title = locality;
            else if (mode == QLatin1String("Time"))
                fresh->title = timeTitle;
        }
        // Set last, because the section had no title yet when importFile() received it and the
        // mode may have just changed it.
        copied->sectionTitle = fresh->title;
        fresh->attachments = {copied};
        made.push_back(fresh);
    }
    SectionLogic::reportSkipped(skipped);
    co_return made;
}
