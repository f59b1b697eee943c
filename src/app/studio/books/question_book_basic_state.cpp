/*
 * Keeps the values being edited apart from the book until they are saved. The constructor fills
 * them from the book, the cover methods change chosenCover and pickedPicture, and the preview
 * methods read those two with chosenCover first. coverMenuUsed links the menu to save(): while it
 * is false, a picture counts as the one the book already has and no file is copied. save() checks
 * the input, fills a copy of the record, settles the cover files and only then moves the copy into
 * the shared book object; problems on the way leave it as exceptions.
 */
#include "app/studio/books/question_book_basic_state.h"

#include "app/studio/books/question_book_labels.h"
#include "l10n/app_localizations.h"
#include "base/file_util.h"
#include "platform/file_picking.h"
#include "base/format_util.h"
#include "base/stack_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Built during static initialisation, so static initialisers in other source files cannot rely on
// the list being filled yet.
const QStringList QuestionBookBasicState::defaultCovers = [] {
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("DefaultCover%1").arg(i);
    return names;
}();

QuestionBookBasicState::QuestionBookBasicState(QuestionBookPtr book_, std::optional<QString> type_)
    : book(book_ ? std::move(book_) : std::make_shared<QuestionBook>())
{
    // The book's own type wins; the argument only serves a book that has none.
    type = book->type ? book->type : type_;
    // An absent title or time is stored as empty text and 0 at once.
    if (!book->title)
        book->title = QString();
    title = *book->title;
    timeText = QString::number(book->timeValue());
    chosenCover = book->defaultCover;
    // The book's own picture starts out as the picked one, so pickedPicture alone does not tell
    // that the user picked something.
    if (!book->defaultCover && book->hasCover())
        pickedPicture = book->cover();
    coverUpdateTime = book->coverUpdateTime;
    showResult = book->showResult();
    limitToOneResponse = book->limitToOneResponse();
    creating = book->creatorFirstName().isEmpty();
    pickPicture = []() -> QCoro::Task<std::optional<QString>> {
        const auto picked = co_await FilePicking::pickFile(QStringLiteral("image"));
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return picked.front().path;
    };
}

std::optional<UpdateFileImage> QuestionBookBasicState::previewFile() const
{
    // Without a file the caller falls back to previewDefaultCover(), which also covers the case of
    // neither a cover nor a picture.
    if (chosenCover || !pickedPicture)
        return std::nullopt;
    return UpdateFileImage{*pickedPicture, coverUpdateTime};
}

QString QuestionBookBasicState::previewDefaultCover() const
{
    return chosenCover.value_or(QStringLiteral("DefaultCover2"));
}

QString QuestionBookBasicState::previewTitle() const { return title.isEmpty() ? QCoreApplication::translate("QuestionBookBasicState",
                                                                                                            "Title") : title; }

int QuestionBookBasicState::questionCount() const { return book->questions ? int(book->questions->size()) : 0; }

QString QuestionBookBasicState::previewLine() const
{
    return QuestionBookLabels::detailLine(timeText.isEmpty() ? QStringLiteral("0") : timeText, questionCount());
}

QString QuestionBookBasicState::typeBadge() const
{
    if (!type)
        return QString();
    return QuestionBookLabels::typeLabel(*type);
}

QCoro::Task<> QuestionBookBasicState::pickAlbum()
{
    coverMenuUsed = true;
    // A local copy keeps the callable alive while the coroutine is suspended, even if the member
    // is replaced meanwhile.
    const auto pick = pickPicture;
    const std::optional<QString> path = co_await pick();
    if (path) {
        // Path and time change together and only after a real pick, so a cancelled one keeps the
        // old pair.
        pickedPicture = *path;
        coverUpdateTime = FormatUtil::getTimeFormat();
    }
    chosenCover.reset();
}

void QuestionBookBasicState::openCoverPane()
{
    coverMenuUsed = true;
    markedCover = chosenCover;
}

// Relies on openCoverPane() having set the mark first: Done without a click then puts back the
// same choice, including none at all.
void QuestionBookBasicState::takeMarkedCover() { chosenCover = markedCover; }

QString QuestionBookBasicState::digitsOnly(const QString &text)
{
    QString digits;
    // The range test admits ASCII digits only, where QChar::isDigit() would let digits of other
    // scripts through. "12a34" gives "1234", and "1234567890" is cut to "123456789"; the largest
    // result, 999999999, still fits an int.
    for (const QChar c : text)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
    return digits.left(maxTimeDigits);
}

std::optional<QString> QuestionBookBasicState::check() const
{
    // Blanks pass: only an empty title is refused.
    if (title.isEmpty())
        return QCoreApplication::translate("QuestionBookBasicState", "Title") + QCoreApplication::translate("QuestionBookBasicState", " can not be empty!");
    return std::nullopt;
}

QString QuestionBookBasicState::coverNameFor(const QString &pickedPath)
{
    // The fresh id also keeps the new file name apart from the old cover's, so both can lie in the
    // folder while save() swaps them.
    return UuidUtil::newV4UuidString()
           + (pickedPath.endsWith(QLatin1String(".png")) ? QStringLiteral(".png") : QStringLiteral(".jpg"));
}

QCoro::Task<> QuestionBookBasicState::save()
{
    if (const auto problem = check())
        throw AppError(*problem);
    // Everything goes into a copy first: the record changes only once the
    // cover file is where the record says.
    QuestionBook next = *book;
    next.title = title;
    if (!timeText.isEmpty()) {
        // toInt() fails on other characters and on values beyond int. Text that went through
        // digitsOnly() and is not empty always converts, but timeText is a public field and can be
        // set without it.
        bool ok = false;
        const int minutes = timeText.toInt(&ok);
        if (!ok)
            throw AppError(QStringLiteral("The time is not a number of minutes: ") + timeText);
        next.time = minutes;
    }
    // Assigned even when empty, which clears an earlier built-in cover from the record once a
    // picture is used.
    next.defaultCover = chosenCover;
    if (coverUpdateTime)
        next.coverUpdateTime = coverUpdateTime;
    // One reading of the clock serves both fields, so a new book gets equal creation and update
    // times.
    const QString now = FormatUtil::getTimeFormat();
    if (!next.createTime)
        next.createTime = now;
    next.updateTime = now;
    if (!next.id)
        next.id = FormatUtil::getUUID();
    if (!next.type)
        next.type = type;
    next.additionalValues["showResult"] = showResult;
    next.additionalValues["limitToOneResponse"] = limitToOneResponse;

    // Asked of the unchanged record, because the copy already carries the new cover choice.
    const QString oldCover = book->cover();
    const bool hadCover = !oldCover.isEmpty() && QFileInfo(oldCover).isFile();
    if (chosenCover) {
        if (hadCover && !QFile::remove(oldCover))
            throw AppError(QStringLiteral("The old cover could not be removed: ") + oldCover);
    } else if (!pickedPicture) {
        next.additionalValues["coverFileName"] = nullptr;
    } else if (coverMenuUsed) {
        const QString folder = next.baseDirPath();
        if (folder.isEmpty())
            throw AppError(QStringLiteral("The question book has no folder to keep its cover in"));
        const QString name = coverNameFor(*pickedPicture);
        const QString target = folder + QLatin1Char('/') + name;
        // The temporary file lies in the same folder as the target, so the rename stays within one
        // directory and the final name never shows a half-written picture.
        const QString part = folder + QStringLiteral("/.") + name + QStringLiteral(".part");
        // The picked file may be the old cover itself: it is copied before
        // anything is removed, and the copy takes its final name before the
        // old one goes, so the book never lacks its picture.
        QString copied;
        try {
            copied = co_await FileUtil::saveFile(part, *pickedPicture);
        } catch (...) {
            // The handler removes whatever was written so far and passes the error on. C++ forbids
            // co_await inside a handler, so the clean-up here has to be synchronous.
            QFile::remove(part);
            throw;
        }
        if (copied.isEmpty())
            throw AppError(QStringLiteral("The picture could not be read: ") + *pickedPicture);
        // QFile::rename() does not overwrite an existing file; it returns false, and the temporary
        // copy is removed again.
        if (!QFile::rename(part, target)) {
            QFile::remove(part);
            throw AppError(QStringLiteral("The cover could not be written: ") + target);
        }
        // The paths are compared in absolute form so that two spellings of one file do not lead to
        // deleting the cover just written.
        if (hadCover && QFileInfo(oldCover).absoluteFilePath() != QFileInfo(target).absoluteFilePath()
            && !QFile::remove(oldCover)) {
            // Undoes the rename: the old cover is still there and the record still names it, so
            // the new file would be left without an owner.
            QFile::remove(target);
            throw AppError(QStringLiteral("The old cover could not be removed: ") + oldCover);
        }
        next.additionalValues["coverFileName"] = toStd(name);
        next.setFileExtention(name);
    }
    *book = std::move(next);
}
