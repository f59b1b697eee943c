/*
 * Replaces a book's folder by building a sibling folder and renaming the two. The calls go
 * build(), swap(), then commit() once the caller has stored the book, or restore() after a
 * failure. The staging and set-aside paths are the state that tells the later steps what to rename
 * or remove. Removal runs in the background and is not waited for.
 */
#include "app/studio/books/question_book_folder_stage.h"

#include "questions/question_errors.h"
#include "questions/question_files.h"
#include "base/async.h"
#include "base/file_copy_job.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QCoroFuture>
#include <QDir>
#include <QFileInfo>

namespace {

// A regular file (never one reached through a link).
bool isPlainFile(const QString &path)
{
    // The file test follows links, so a link to a regular file would pass without the second
    // condition.
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

} // namespace

QuestionBookFolderStage::QuestionBookFolderStage(QString bookFolder) : _bookFolder(std::move(bookFolder)) {}

QuestionBookFolderStage::~QuestionBookFolderStage()
{
    // Covers a caller that built but went no further; after a swap the staging path no longer
    // names a leftover.
    if (!_done && !_swapped)
        dropStaging();
}

QStringList QuestionBookFolderStage::namedFiles(const Question &question)
{
    QStringList names;
    const auto add = [&names](const std::optional<QString> &name) {
        // A name used twice, such as one picture for two answers, is listed once and so copied
        // once.
        if (QuestionFiles::names(name) && !names.contains(*name))
            names << *name;
    };
    add(question.imageFileName);
    add(question.contentFileName);
    if (question.answers)
        for (const Answer &answer : *question.answers)
            add(answer.imageFileName);
    return names;
}

QCoro::Task<> QuestionBookFolderStage::build(std::vector<Question> questions)
{
    if (_bookFolder.isEmpty())
        throw UnsafePathError(QStringLiteral("Refused: the question book has no folder of its own"));
    // Staging lies beside the book's folder, so putting it in place is a rename within one parent
    // folder and not a copy. The UUID keeps it apart from leftovers of other runs.
    const QString staging =
        _bookFolder + QStringLiteral(".staging-") + FormatUtil::getUUID();

    // Everything is checked and listed before anything is written.
    FileCopies copies;
    QStringList folders{staging};
    if (QFileInfo(_bookFolder).isDir() && !QFileInfo(_bookFolder).isSymLink()) {
        // The listing can include links to files, so each name is tested again. Subfolders are
        // left out here; question folders are rebuilt below from the given questions only.
        const QStringList loose = QDir(_bookFolder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : loose) {
            const QString path = _bookFolder + QLatin1Char('/') + name;
            if (isPlainFile(path))
                copies.push_back({path, staging + QLatin1Char('/') + name});
        }
    }
    for (const Question &question : questions) {
        const QString id = question.questionId.value_or(QString());
        // The id becomes a folder name, so it is checked before any path is made from it.
        if (!PathSafety::isUuid(id))
            throw UnsafePathError(QStringLiteral("Refused: the question id \"%1\" is no UUID").arg(id));
        const QString library = question.baseDirPath();
        const QString earlier = QuestionFiles::pathInside(_bookFolder, id, "question folder");
        const QString target = QuestionFiles::pathInside(staging, id, "question folder");
        // Only a question with at least one file found gets a folder.
        bool any = false;
        for (const QString &name : namedFiles(question)) {
            const QString destination = QuestionFiles::pathInside(target, name, "question file");
            const QString fromEarlier = QuestionFiles::pathInside(earlier, name, "question file");
            QString source;
            if (!library.isEmpty() && isPlainFile(QuestionFiles::pathInside(library, name, "question file")))
                source = QuestionFiles::pathInside(library, name, "question file");
            else if (isPlainFile(fromEarlier))
                source = fromEarlier;
            // A file found in neither place is skipped; it does not make the build fail.
            if (source.isEmpty())
                continue;
            copies.push_back({source, destination});
            any = true;
        }
        if (any && !folders.contains(target))
            folders << target;
    }
    // Nothing to keep and no folder yet: nothing to build.
    if (copies.empty() && !QFileInfo::exists(_bookFolder))
        co_return;

    // Set only now, so a refusal above leaves nothing to remove. If the book already has a folder
    // but nothing is to be copied, an empty one is still built, and the swap then clears out the
    // files of questions no longer in the book.
    _staging = staging;
    for (const QString &folder : folders)
        if (!QDir().mkpath(folder)) {
            dropStaging();
            throw AppError(QStringLiteral("Cannot create the folder ") + folder);
        }
    const FileCopyJob::Result copied = co_await FileCopyJob::run(std::move(copies));
    if (!copied.ok) {
        dropStaging();
        throw AppError(QStringLiteral("The question files could not be copied: ") + copied.error);
    }
    _built = true;
}

void QuestionBookFolderStage::swap()
{
    // build() may end without building anything; the swap is then a no-op and not an error.
    if (!_built)
        return;
    // For a folder B, B becomes B.replaced-<uuid> and then B.staging-<uuid> becomes B. The old
    // folder has to move first to free the name.
    if (QFileInfo::exists(_bookFolder)) {
        const QString aside = _bookFolder + QStringLiteral(".replaced-") + FormatUtil::getUUID();
        if (!QDir().rename(_bookFolder, aside)) {
            dropStaging();
            throw AppError(QStringLiteral("Cannot replace the folder ") + _bookFolder);
        }
        // Recorded only after the rename worked, because the undo steps take a non-empty path to
        // mean that an old folder is waiting there.
        _aside = aside;
    }
    if (!QDir().rename(_staging, _bookFolder)) {
        // The old folder returns to its place before the error is thrown, so the caller finds the
        // book as it was.
        if (!_aside.isEmpty())
            QDir().rename(_aside, _bookFolder);
        _aside.clear();
        dropStaging();
        throw AppError(QStringLiteral("Cannot put the question folders in place: ") + _bookFolder);
    }
    _swapped = true;
}

void QuestionBookFolderStage::restore()
{
    // Renaming the new folder back frees the book's path for the old one and lets the removal
    // below find it under its staging name.
    if (_swapped) {
        // The new folder goes back to its staging name, the old one back in
        // place.
        if (QDir().rename(_bookFolder, _staging) && !_aside.isEmpty())
            QDir().rename(_aside, _bookFolder);
        _swapped = false;
        _aside.clear();
    }
    // Reached without a swap too, so a folder that was built but not put in place is removed as
    // well.
    dropStaging();
    _done = true;
}

void QuestionBookFolderStage::commit()
{
    // A book that had no folder before has nothing set aside, and nothing is deleted.
    if (!_aside.isEmpty())
        fireAndForget(FileUtil::deleteDirectoryOnWorker(_aside));
    _aside.clear();
    _done = true;
}

void QuestionBookFolderStage::dropStaging()
{
    if (!_staging.isEmpty() && QFileInfo::exists(_staging))
        fireAndForget(FileUtil::deleteDirectoryOnWorker(_staging));
    // Clearing the path makes a second call, for instance from the destructor, do nothing;
    // clearing the flag keeps swap() from using a folder that is being deleted.
    _staging.clear();
    _built = false;
}
