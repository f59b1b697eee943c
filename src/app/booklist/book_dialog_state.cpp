/*
 * Keeps what the book dialog edits apart from the book itself until save() writes it back. A cover
 * is either a default name or a picture file; coverUpdateTime goes with the file, and a time that
 * differs from the book's marks a newly picked picture, which save() then writes out as PNG.
 */
#include "app/booklist/book_dialog_state.h"

#include "account/current_user.h"
#include "l10n/app_localizations.h"
#include "platform/file_picking.h"
#include "base/format_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSaveFile>

namespace {
QStringList makeDefaultCovers()
{
    QStringList names;
    for (int i = 1; i <= 12; ++i)
        names << QStringLiteral("DefaultCover%1").arg(i);
    return names;
}
} // namespace

const QStringList BookDialogState::defaultCovers = makeDefaultCovers();

// book is declared before editing, so editing already reads the moved-in pointer; it must be set
// before a new book is created below.
BookDialogState::BookDialogState(BookPtr given, std::function<int()> randomIndex)
    : book(std::move(given)), editing(book != nullptr)
{
    if (!book) {
        Book::Args args;
        args.userId = CurrentUser::signedInId();
        book = Book::create(args);
        const int index = randomIndex ? randomIndex() : int(QRandomGenerator::global()->bounded(12));
        defaultCover = defaultCovers.value(std::clamp(index, 0, 11));
    } else {
        // A stored update time stands for a picture of the book's own. If the book then reports no
        // cover, neither member is set and previewCover() falls back to DefaultCover2.
        if (!book->coverUpdateTime)
            defaultCover = book->defaultCover;
        else if (book->hasCover())
            coverFile = book->cover();
        coverUpdateTime = book->coverUpdateTime;
    }
    title = book->title();
    description = book->description();
    pickPicture = []() -> QCoro::Task<std::optional<QString>> {
        const auto picked = co_await FilePicking::pickFile(QStringLiteral("image"));
        if (picked.isEmpty())
            co_return std::nullopt;
        co_return picked.front().path;
    };
}

QString BookDialogState::previewCover() const
{
    if (defaultCover)
        return *defaultCover;
    if (coverFile)
        return *coverFile;
    return QStringLiteral("DefaultCover2");
}

QCoro::Task<> BookDialogState::pickAlbum()
{
    const auto pick = pickPicture;
    if (!pick)
        co_return;
    const std::optional<QString> path = co_await pick();
    if (!path)
        co_return;
    coverFile = *path;
    coverUpdateTime = FormatUtil::getTimeFormat();
    // previewCover() prefers a default cover, so one left here would hide the picked picture.
    defaultCover.reset();
}

void BookDialogState::takeTickedCover()
{
    defaultCover = selectedCover;
    coverUpdateTime.reset();
}

std::optional<QString> BookDialogState::check() const
{
    // Blanks alone (ideographic spaces too) are no title.
    if (title.trimmed().isEmpty())
        return QCoreApplication::translate("BookDialogState", "Title") + QCoreApplication::translate("BookDialogState", " can not be empty!");
    return std::nullopt;
}

bool BookDialogState::writeCoverPng(const QString &source, const QString &target)
{
    QImageReader reader(source);
    // Applies the orientation stored in the file, as with photos.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG"))
        return false;
    // Only commit() replaces the target; the early returns above leave it as it was.
    return file.commit();
}

QCoro::Task<bool> BookDialogState::save()
{
    if (check())
        co_return false;
    const QString now = FormatUtil::getTimeFormat();
    // An untouched cover has equal times and is skipped, a taken default cover has no time, and a
    // fresh pick has a new one. The picture is written before the book changes, so a failure
    // leaves the book untouched.
    if (coverUpdateTime && coverUpdateTime != book->coverUpdateTime && coverFile) {
        const QString target = book->cover();
        // A picked picture is decoded and written as PNG, whatever its
        // format; one that cannot be read keeps the dialog open.
        if (target.isEmpty() || !writeCoverPng(*coverFile, target))
            co_return false;
    }
    book->setTitle(title);
    book->bookDescription = description;
    book->defaultCover = defaultCover;
    book->coverUpdateTime = coverUpdateTime;
    // An edited book keeps its creation time and id; only what is missing is filled in.
    if (!book->createTime)
        book->createTime = now;
    book->updateTime = now;
    if (!book->id)
        book->id = FormatUtil::getUUID();
    co_return true;
}
