#include "studio/editors/question_editor_save.h"

#include "base/file_util.h"
#include "base/format_util.h"
#include "base/stack_trace.h"
#include "base/workers/worker_task.h"
#include "questions/question_database.h"
#include "questions/question_dirs.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <filesystem>
#include <system_error>

namespace {

struct SavedFileCopy {
    QString source;
    QString target;
    // The source is the editor's own copy in the temporary folder: it is
    // moved into place rather than copied (and moved back if the save
    // fails), so a save of large pictures costs a rename, not a second copy
    // of every byte followed by a deletion.
    bool own = false;
    // Set by the worker when the move took place.
    bool moved = false;
};

// The names of the files a question keeps in its folder.
QSet<QString> saveNamedFiles(const Question &question)
{
    QSet<QString> names;
    for (const std::optional<QString> &name : {question.contentFileName, question.imageFileName})
        if (QuestionFiles::names(name))
            names.insert(*name);
    if (question.answers)
        for (const Answer &answer : *question.answers)
            if (QuestionFiles::names(answer.imageFileName))
                names.insert(*answer.imageFileName);
    return names;
}

// A new stored name for a file: a new id and the file's extension.
QString saveNewName(const QString &path)
{
    return UuidUtil::newV4UuidString() + QuestionFiles::extensionOf(path);
}

// Puts the sources back as they were before the save began: moved files go
// back to the temporary folder (the next try needs them), copies go.
void saveUndoAll(const std::vector<SavedFileCopy> &copies)
{
    for (const SavedFileCopy &copy : copies) {
        if (copy.moved) {
            std::error_code error;
            std::filesystem::rename(QFile::encodeName(copy.target).toStdString(),
                                    QFile::encodeName(copy.source).toStdString(), error);
            if (!error)
                continue;
        }
        QFile::remove(copy.target);
    }
}

bool saveInTemp(const QString &source, const QString &temp)
{
    return QFileInfo(source).absolutePath() == QFileInfo(temp).absoluteFilePath();
}

// Moves the file when the save owns it and the rename works (same file
// system), otherwise copies it. False when neither did.
bool savePlace(SavedFileCopy &copy)
{
    if (copy.own) {
        std::error_code error;
        std::filesystem::rename(QFile::encodeName(copy.source).toStdString(),
                                QFile::encodeName(copy.target).toStdString(), error);
        if (!error) {
            copy.moved = true;
            return true;
        }
    }
    // QFile::copy lets the kernel copy the bytes (copy_file_range), which
    // large pictures need.
    return QFile::copy(copy.source, copy.target);
}

} // namespace

// Free coroutines: what they need lives in their own frames, not in a
// closure that may go first.
static QCoro::Task<Question> insertRow(QString userId, Question question)
{
    QuestionDatabase database(userId);
    Question stored = co_await database.insertQuestion(std::move(question));
    co_return stored;
}

static QCoro::Task<int> updateRow(QString userId, Question question)
{
    QuestionDatabase database(userId);
    const int rows = co_await database.updateQuestion(std::move(question));
    co_return rows;
}

QuestionRowStore QuestionRowStore::database(const QString &userId)
{
    QuestionRowStore store;
    store.insert = [userId](Question question) { return insertRow(userId, std::move(question)); };
    store.update = [userId](Question question) { return updateRow(userId, std::move(question)); };
    return store;
}

QCoro::Task<Question> QuestionEditorSave::save(const QuestionEditorDraft &draft, QString userId,
                                               QuestionRowStore store)
{
    Question question = draft.build(userId);
    // Refuses an id or a user that would leave the questions' folder.
    const QString folder = QuestionDirs::questionDirPath(userId, *question.questionId);
    const QString temp = QuestionDirs::questionTempDir().path();
    const QString now = FormatUtil::getTimeFormat();
    std::vector<SavedFileCopy> copies;

    // The media.
    const EditorMediaModel &media = draft.media;
    if (!media.changed) {
        if (draft.editing) {
            question.contentFileName = draft.editing->contentFileName;
            question.originalContentFileName = draft.editing->originalContentFileName;
            question.contentUpdateTime = draft.editing->contentUpdateTime;
        }
    } else if (!media.path.isEmpty() && QFileInfo(media.path).isFile()) {
        const QString name = saveNewName(media.path);
        copies.push_back({media.path, QuestionFiles::pathInside(folder, name, "media file")});
        question.contentFileName = name;
        question.originalContentFileName = media.originalContentFileName;
        question.contentUpdateTime = now;
    }

    // The pictures picked for the candidates; a row whose copy has gone
    // from the temporary folder is left out.
    if (draft.type == QuestionType::SelPic && question.answers) {
        std::vector<Answer> answers;
        for (Answer answer : *question.answers) {
            const SelectPicQuestionAnswer *row = nullptr;
            for (const SelectPicQuestionAnswer &candidate : draft.pictures.rows)
                if (candidate.id == answer.id)
                    row = &candidate;
            if (row && !row->tempImagePath.isEmpty()) {
                const QString source = QuestionFiles::pathInside(temp, row->tempImagePath, "picture");
                if (!QFileInfo(source).isFile())
                    continue;
                const QString name = saveNewName(row->tempImagePath);
                copies.push_back({source, QuestionFiles::pathInside(folder, name, "picture")});
                answer.imageFileName = name;
                answer.imageUpdateTime = now;
            }
            answers.push_back(std::move(answer));
        }
        question.answers = std::move(answers);
    }

    // The Point picture picked since the editor opened.
    if (draft.type == QuestionType::Point && draft.picture.isNewImage) {
        const QString source =
            QuestionFiles::pathInside(temp, QFileInfo(draft.picture.imagePath).fileName(), "picture");
        if (QFileInfo(source).isFile()) {
            const QString name = saveNewName(source);
            copies.push_back({source, QuestionFiles::pathInside(folder, name, "picture")});
            question.imageFileName = name;
            question.originalFileName = draft.picture.originalFileName;
            question.imageUpdateTime = now;
        } else if (draft.editing) {
            question.imageFileName = draft.editing->imageFileName;
            question.originalFileName = draft.editing->originalFileName;
            question.imageUpdateTime = draft.editing->imageUpdateTime;
        }
    }

    for (SavedFileCopy &copy : copies)
        copy.own = saveInTemp(copy.source, temp);

    // 1. Copy: off the event loop, all or none.
    auto copyWork = [copies, folder]() mutable {
        QDir().mkpath(folder);
        std::vector<SavedFileCopy> made;
        try {
            for (SavedFileCopy &copy : copies) {
                if (QFileInfo(copy.source).isSymLink())
                    throw UnsafePathError(QStringLiteral("Refused: \"%1\" is a symbolic link").arg(copy.source));
                // The target is a new name.
                QFile::remove(copy.target);
                made.push_back(copy);
                if (!savePlace(made.back()))
                    throw AppError(QStringLiteral("The file \"%1\" cannot be copied.").arg(copy.source));
            }
        } catch (...) {
            saveUndoAll(made);
            throw;
        }
        return made;
    };
    copies = co_await onWorker<std::vector<SavedFileCopy>>(std::move(copyWork));

    // 2. Store the row; on failure the copies go and the old row and its
    // files are as they were.
    Question stored;
    std::exception_ptr failure;
    try {
        if (draft.editing) {
            const int rows = co_await store.update(question);
            if (rows == 0)
                throw AppError(QStringLiteral("The question is no longer in the library."));
            stored = question;
        } else {
            stored = co_await store.insert(question);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        saveUndoAll(copies);
        std::rethrow_exception(failure);
    }

    // 3. Delete what the stored row no longer names, and the picked copies.
    if (draft.editing) {
        const QSet<QString> keep = saveNamedFiles(stored);
        for (const QString &name : saveNamedFiles(*draft.editing)) {
            if (keep.contains(name))
                continue;
            try {
                QFile::remove(QuestionFiles::pathInside(folder, name, "old file"));
            } catch (const UnsafePathError &) {
                // A name that would leave the folder is never followed.
            }
        }
    }
    for (const SavedFileCopy &copy : copies)
        if (copy.own && !copy.moved)
            QFile::remove(copy.source);
    co_return stored;
}
