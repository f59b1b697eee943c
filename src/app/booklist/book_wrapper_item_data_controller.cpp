/*
 * Answers questions about one book list entry, found by its id among the model's shown books, and
 * passes taps and the download button on to the book logic. Entry state is read afresh on each
 * call, since a controller keeps no more than the id and the model reference. The overloads that
 * take an entry hold the rules, and the versions without an argument look the entry up first and
 * hand it on. Progress is worked out from the book's own lists and a check of the disk for its
 * files.
 */
#include "app/booklist/book_wrapper_item_data_controller.h"

#include "app/booklist/book_logic.h"
#include "app/booklist/book_model.h"
#include "app/session/global_config.h"
#include "books/book_folder_tree.h"
#include "books/attachments.h"
#include "books/file.h"
#include "books/sections.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

// The map's operator[] adds an empty slot for a new id, which is then filled, so later calls with
// that id get the same object. The id is not checked here: for one that is not shown, the throw
// comes later, from book().
BookWrapperItemDataController &BookWrapperItemDataController::controllerFor(BookModel &model, const QString &id)
{
    auto &slot = model.controllers[id];
    if (!slot)
        slot = std::make_shared<BookWrapperItemDataController>(id, model);
    return *slot;
}

// A linear search where the first match wins and null entries are passed over. Callers that
// already hold the entry should use the overloads that take it.
BookWrapperPtr BookWrapperItemDataController::book() const
{
    for (const BookWrapperPtr &entry : model.books)
        if (entry && entryIdOf(*entry) == entryId)
            return entry;
    throw std::runtime_error(("Book not found: " + entryId).toStdString());
}

bool BookWrapperItemDataController::isEdit() const { return model.isEdit(); }

bool BookWrapperItemDataController::isSelect() const
{
    // Compares ids rather than pointers, so a selected wrapper still matches after the shown list
    // got a new object for the same entry.
    return std::any_of(model.selectedBooks.begin(), model.selectedBooks.end(),
                       [&](const BookWrapperPtr &entry) { return entry && entryIdOf(*entry) == entryId; });
}

namespace {
// isQuestionBook() decides which static_cast is valid, so it has to be asked before the cast. A
// wrapper without a book gives 0, which readOnly() treats as not read-only.
int permissionOf(const BookWrapper &entry)
{
    if (entry.isQuestionBook()) {
        const auto &book = static_cast<const QuestionBookWrapper &>(entry).book;
        return book ? book->permission : 0;
    }
    const auto &book = static_cast<const NormalBookWrapper &>(entry).book;
    return book ? book->permission : 0;
}
} // namespace

bool BookWrapperItemDataController::readOnly() const { return readOnly(*book()); }
bool BookWrapperItemDataController::showExam() const { return showExam(*book()); }
bool BookWrapperItemDataController::showCreator() const { return showCreator(*book()); }

bool BookWrapperItemDataController::readOnly(const BookWrapper &entry) { return permissionOf(entry) == 1; }

bool BookWrapperItemDataController::showExam(const BookWrapper &entry)
{
    if (!entry.isQuestionBook())
        return false;
    const auto &question = static_cast<const QuestionBookWrapper &>(entry).book;
    return question && question->type.has_value();
}

bool BookWrapperItemDataController::showCreator(const BookWrapper &entry) const
{
    // exists() is tested first, so the instance is not asked for before there is one.
    if (!GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().showCreator)
        return false;
    std::optional<QString> userId, owner;
    if (entry.isQuestionBook()) {
        const auto &question = static_cast<const QuestionBookWrapper &>(entry).book;
        userId = question->userId;
        owner = question->owner;
    } else {
        const auto &normal = static_cast<const NormalBookWrapper &>(entry).book;
        userId = normal->userId;
        owner = normal->ownerId;
    }
    // Both are optionals: two missing values compare equal and hide the creator, while one missing
    // and one set differ and let it show.
    if (userId == owner)
        return false;
    // An exam tile needs room for both marks: at a width of 210 the creator is hidden, at 211 it
    // shows. Other entries skip the width test.
    return !showExam(entry) || model.bookWidth > 210;
}

// Leaves 16 of the tile's width free, up to a cap: a width of 180 gives 164, and from 204 upwards
// it stays 188.
double BookWrapperItemDataController::creatorWidth() const { return std::min(model.bookWidth - 16, 188.0); }

double BookWrapperItemDataController::fontSize() const { return model.fontSize(); }
double BookWrapperItemDataController::fontHeight() const { return model.fontHeight(); }
double BookWrapperItemDataController::padding() const { return model.padding(); }
double BookWrapperItemDataController::questionHeight() const { return model.questionHeight(); }
double BookWrapperItemDataController::questionPadding() const { return model.questionPadding(); }
double BookWrapperItemDataController::questionFont() const { return model.questionFont(); }

QCoro::Task<> BookWrapperItemDataController::_click(BookPagePorts::OpenEntry open)
{
    // book() runs inside the coroutine, so its exception for an entry that has left the list
    // reaches the caller when the task is awaited.
    co_await model.logic().select(book(), std::move(open));
}

void BookWrapperItemDataController::download()
{
    const BookWrapperPtr entry = book();
    if (entry->isQuestionBook())
        return;
    BookPtr normal = static_cast<const NormalBookWrapper &>(*entry).book;
    // One button serves both directions, and the book's current `download` value picks which.
    if (!normal->download)
        model.logic().download(normal);
    else
        model.logic().deleteBooksLocal(normal);
    update();
}

void BookWrapperItemDataController::update() { emit model.tileChanged(entryId); }

// Both shares have the same divisor, the number of files that count. With 4 files, 3 of them on
// disk and 2 uploaded, the result is 0.75 and 0.5. Each call asks the file system about the files,
// so its cost grows with the book.
BookTileProgress BookWrapperItemDataController::calculateProgress(const BookWrapper &entry)
{
    int counted = 0, present = 0, uploaded = 0;
    if (!entry.isQuestionBook()) {
        const auto &book = static_cast<const NormalBookWrapper &>(entry).book;
        if (book && book->sections) {
            for (const SectionsPtr &section : *book->sections) {
                // Status -1 takes a section out of the count with all its attachments; the same
                // value below drops a single attachment.
                if (!section || section->status == -1)
                    continue;
                for (const AttachmentsPtr &item : section->attachments) {
                    if (!item || item->status == -1 || !item->file)
                        continue;
                    ++counted;
                    const File &file = *item->file;
                    const auto place = BookFolderTree::filePath(file.attachmentPath.value_or(QString()),
                                                                file.originalFileName.value_or(QString()));
                    // A file for which no path comes back stays in the divisor, so it lowers the
                    // download share instead of vanishing from it.
                    if (place && QFileInfo::exists(*place))
                        ++present;
                    if (file.isUploaded.value_or(false))
                        ++uploaded;
                }
            }
        }
    } else {
        const auto &book = static_cast<const QuestionBookWrapper &>(entry).book;
        if (book && book->questions) {
            // No folder (unknown root, unsafe id): nothing counts as present.
            const QString basePath = book->baseDirPath();
            const QDir base(basePath);
            for (const Json &question : *book->questions) {
                if (!question.is_object())
                    continue;
                const auto idIt = question.find("id");
                const QString questionId = idIt != question.end() && idIt->is_string()
                                               ? QString::fromStdString(idIt->get<std::string>())
                                               : QString();
                // An empty path would make QDir mean the current directory, so the folder stays
                // empty without a base path or a usable id. The id becomes part of a path, hence
                // the name check.
                const QString folder = basePath.isEmpty() || !PathSafety::isSafeName(questionId)
                                           ? QString()
                                           : base.filePath(questionId);
                // Question files count as uploaded as soon as they are named, so the upload share
                // of a question book is 1. If a question names a content file and one answer image
                // and just the first is on disk, the download share is 0.5.
                auto count = [&](const Json &value) {
                    if (!value.is_string() || value.get<std::string>().empty())
                        return;
                    ++counted;
                    ++uploaded;
                    const QString name = QString::fromStdString(value.get<std::string>());
                    if (!folder.isEmpty() && PathSafety::isSafeName(name) && QFileInfo::exists(QDir(folder).filePath(name)))
                        ++present;
                };
                if (question.contains("contentFileName"))
                    count(question["contentFileName"]);
                if (question.contains("imageFileName"))
                    count(question["imageFileName"]);
                if (question.contains("answers") && question["answers"].is_array())
                    for (const Json &answer : question["answers"])
                        if (answer.is_object() && answer.contains("imageFileName"))
                            count(answer["imageFileName"]);
            }
        }
    }
    // Avoids dividing by zero; the struct's defaults make a book without files complete in both
    // directions, 1 and 1.
    if (counted == 0)
        return {};
    return {double(present) / counted, double(uploaded) / counted};
}
