/*
 * Carries a question from its stored form into the editor and back. prepare splits a stored
 * question into the fields and lists the screens change, and prepareAsync adds the Point picture,
 * decoded on a worker. Picked files are first copied into the temporary folder, and the draft
 * takes them over only once the copy, and for a Point picture its decoding, has succeeded. refusal
 * tells whether the draft may be saved, and build turns it back into a question.
 * QuestionEditorSave calls build, then places the files and fills in the names of new ones.
 */
#include "studio/editors/question_editor_draft.h"

#include "base/format_util.h"
#include "base/stack_trace.h"
#include "base/workers/worker_task.h"
#include "questions/question_dirs.h"
#include "questions/question_errors.h"
#include "questions/question_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Copies a picked file into the temporary folder as <new id><its
// extension>, on a worker; the name of the copy.
QCoro::Task<QString> draftCopyToTemp(QString sourcePath, QString pickedName, QString id)
{
    // The copy is named by the id and keeps only the extension of the picked name, so two picked
    // files with the same name do not collide.
    const QString temp = QuestionDirs::questionTempDir().path();
    const QString name = id + QuestionFiles::extensionOf(pickedName);
    const QString target = QuestionFiles::pathInside(temp, name, "picked file");
    auto work = [sourcePath, target] {
        if (!QFileInfo(sourcePath).isFile())
            throw AppError(QStringLiteral("The file \"%1\" cannot be read.").arg(sourcePath));
        // QFile::copy refuses to overwrite, so a file already under this name has to go first.
        QFile::remove(target);
        if (!QFile::copy(sourcePath, target))
            throw AppError(QStringLiteral("The file \"%1\" cannot be copied.").arg(sourcePath));
    };
    co_await onWorker<void>(std::move(work));
    co_return name;
}

} // namespace

QuestionEditorDraft QuestionEditorDraft::prepare(QuestionType type, std::optional<Question> question)
{
    if (type == QuestionType::None)
        throw UnimplementedError(QStringLiteral("Not impl ") + HandleEnum::qualifiedName(type) + QStringLiteral(" editor."));
    QuestionEditorDraft draft;
    draft.type = type;
    draft.editing = std::move(question);
    // Both pointers look into draft.editing, since the parameter has been moved from by now. They
    // serve only within this function.
    const Question *stored = draft.editing ? &*draft.editing : nullptr;
    const std::vector<Answer> *answers = stored && stored->answers ? &*stored->answers : nullptr;
    if (stored) {
        draft.description = stored->description.value_or(QString());
        draft.answerRequired = stored->answerRequired();
        draft.subtype = stored->subtype();
        const std::optional<QString> media = stored->contentFilePath();
        // Needs a stored name and a path that could be made from it; otherwise the media stay
        // empty on the screen. The save still keeps the stored names then, because changed is
        // false and it copies them from editing.
        if (QuestionFiles::names(stored->contentFileName) && media) {
            draft.media.path = *media;
            draft.media.sourcePath = *media;
            // A stored file without its picked name shows its own name.
            draft.media.originalContentFileName =
                stored->originalContentFileName.value_or(*stored->contentFileName);
        }
    } else {
        draft.subtype = QStringLiteral("Radio");
    }
    // Fills the one list that the type's editor works on; the others stay at their defaults. For a
    // new question answers is null, which stands for no stored candidates.
    switch (type) {
    case QuestionType::Select:
    case QuestionType::Selective:
    case QuestionType::Order:
        draft.textRows = TextAnswerList::fromAnswers(answers);
        break;
    case QuestionType::Connect:
        draft.pairs = ConnectQuestionAnswerList::fromAnswers(answers);
        break;
    case QuestionType::FillBlank:
        draft.blanks = FillBlankQuestionAnswerList::fromAnswers(answers);
        break;
    case QuestionType::Point:
        draft.pins = PointQuestionAnswerList::fromAnswers(answers);
        break;
    case QuestionType::SelPic:
        draft.pictures = SelectPicQuestionAnswerList::fromAnswers(answers);
        break;
    default:
        break;
    }
    return draft;
}

QCoro::Task<QuestionEditorDraft> QuestionEditorDraft::prepareAsync(QuestionType type, std::optional<Question> question)
{
    QuestionEditorDraft draft = prepare(type, std::move(question));
    // Only a stored Point question that names a picture needs the worker; anything else is
    // returned without waiting.
    if (type != QuestionType::Point || !draft.editing || !QuestionFiles::names(draft.editing->imageFileName))
        co_return draft;
    const std::optional<QString> path = draft.editing->imageFilePath();
    if (!path)
        throw UnsafePathError(QStringLiteral("Refused: the picture \"%1\" is no safe name").arg(*draft.editing->imageFileName));
    const QString file = *path;
    auto work = [file] { return readPicture(file); };
    PointPicture picture = co_await onWorker<PointPicture>(std::move(work));
    // readPicture knows only the path, so the stored names are added here. isNewImage stays false,
    // which lets build carry the stored picture over.
    picture.imageFileName = *draft.editing->imageFileName;
    picture.originalFileName = draft.editing->originalFileName.value_or(QString());
    draft.picture = std::move(picture);
    co_return draft;
}

PointPicture QuestionEditorDraft::readPicture(const QString &path, const QString &shownName)
{
    const QString name = shownName.isEmpty() ? QFileInfo(path).fileName() : shownName;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Taken without decoding the pixels, and before any rotation the file asks for. A format that
    // cannot tell its size ahead of decoding gives an invalid size and is refused below.
    const QSize size = reader.size();
    if (!QFileInfo(path).isFile() || !size.isValid() || size.isEmpty())
        throw AppError(QCoreApplication::translate("QuestionEditor", "The picture \"%1\" cannot be read.").arg(name));
    // Decoded at the size it is shown at, so that a picture of many
    // megapixels costs a fraction of a full decode and proves it decodes.
    const QSize shown = size.scaled(QSize(PointPicture::previewBound, PointPicture::previewBound),
                                    Qt::KeepAspectRatio);
    // Only ever shrinks: 4000x3000 is decoded at 1600x1200, while 800x600 would grow to 1600x1200
    // and so gets the empty size, meaning its own. A very flat picture of 20000x5 scales to
    // 1600x0, which expandedTo raises to 1600x1; left at 0 it would count as empty and be decoded
    // in full.
    QImage preview = readScaled(reader, shown.width() < size.width() ? shown.expandedTo(QSize(1, 1)) : QSize());
    if (preview.isNull())
        throw AppError(QCoreApplication::translate("QuestionEditor", "The picture \"%1\" cannot be read: %2")
                           .arg(name, reader.errorString()));
    PointPicture picture;
    picture.imagePath = path;
    // read() has turned the preview already, but size is still the unturned one. The Rotate90 flag
    // is also part of the 270 degree and the mirrored quarter turns, so each of them swaps the
    // sides: 4000x3000 becomes 3000x4000, in line with its 1200x1600 preview.
    picture.size = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90) ? size.transposed() : size;
    picture.preview = std::move(preview);
    return picture;
}

QImage QuestionEditorDraft::readScaled(QImageReader &reader, QSize size)
{
    // Asked before read(), because the scaled size has to be set before decoding.
    const QImage::Format format = reader.imageFormat();
    const bool oneBit = format == QImage::Format_Mono || format == QImage::Format_MonoLSB;
    if (!oneBit) {
        if (!size.isEmpty())
            reader.setScaledSize(size);
        return reader.read();
    }
    QImage image = reader.read();
    // A null image is handed back as it is, so that the caller can report the reader's error.
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
    // Scaled while still 1-bit (a fast scale keeps the colour table), then
    // given its colours.
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation).convertToFormat(QImage::Format_ARGB32);
}

bool QuestionEditorDraft::hasRequiredSetting() const
{
    // build also goes by this: for other types answerRequired is not written into the question.
    return type == QuestionType::Scale || type == QuestionType::FreeText || type == QuestionType::Selective;
}

QCoro::Task<QString> QuestionEditorDraft::copyPicked(QString sourcePath, QString pickedName, QString id)
{
    // Static, so no draft is touched during the wait. The caller passes the returned name on
    // afterwards, for media to usePickedMedia.
    const QString name = co_await draftCopyToTemp(std::move(sourcePath), std::move(pickedName), std::move(id));
    co_return name;
}

void QuestionEditorDraft::usePickedMedia(const QString &tempName, const QString &pickedName)
{
    const QString previousSource = media.sourcePath;
    media.path = QuestionFiles::pathInside(QuestionDirs::questionTempDir().path(), tempName, "picked file");
    media.originalContentFileName = pickedName;
    // Filled only while empty, so a later pick changes path and leaves sourcePath alone.
    media.sourcePath = previousSource.isEmpty() ? media.path : previousSource;
    media.changed = true;
}

QCoro::Task<PointPicture> QuestionEditorDraft::readPickedPicture(QString sourcePath, QString pickedName)
{
    const QString name = co_await draftCopyToTemp(sourcePath, pickedName, UuidUtil::newV4UuidString());
    const QString copy = QuestionFiles::pathInside(QuestionDirs::questionTempDir().path(), name, "picked file");
    // Runs on the worker. The copy has a generated name, so errors use the picked one; on a
    // failure the copy is deleted before the exception travels on to the awaiting caller.
    auto work = [copy, pickedName] {
        try {
            return readPicture(copy, pickedName);
        } catch (...) {
            QFile::remove(copy);
            throw;
        }
    };
    PointPicture read = co_await onWorker<PointPicture>(std::move(work));
    read.originalFileName = pickedName;
    // Makes build leave out the stored picture's names and the save look for the copy in the
    // temporary folder.
    read.isNewImage = true;
    co_return read;
}

QCoro::Task<> QuestionEditorDraft::pickMedia(QString sourcePath, QString pickedName)
{
    const QString name = co_await draftCopyToTemp(sourcePath, pickedName, UuidUtil::newV4UuidString());
    usePickedMedia(name, pickedName);
}

void QuestionEditorDraft::removeMedia()
{
    media = EditorMediaModel();
    // Set after the reset, which clears it. An empty path with changed set makes the save store no
    // media and delete the old file; without the flag the stored media would be kept.
    media.changed = true;
}

QCoro::Task<> QuestionEditorDraft::addPicture(QString sourcePath, QString pickedName)
{
    // Checked before copying, so a full list costs no copy. pictures.add checks again, as rows may
    // have been added during the wait.
    if (!pictures.canAdd())
        co_return;
    // One id serves both as the row's id and as the base name of its copy.
    const QString id = UuidUtil::newV4UuidString();
    const QString name = co_await draftCopyToTemp(sourcePath, pickedName, id);
    pictures.add(id, name, pickedName);
}

QCoro::Task<> QuestionEditorDraft::pickPointPicture(QString sourcePath, QString pickedName)
{
    PointPicture read = co_await readPickedPicture(std::move(sourcePath), std::move(pickedName));
    // Reached only when the copy was made and decoded, so a failure leaves the shown picture in
    // place.
    picture = std::move(read);
}

QString QuestionEditorDraft::refusal() const
{
    if (description.isEmpty())
        return QCoreApplication::translate("QuestionEditor", "Detail is required.");
    if (type == QuestionType::FillBlank) {
        const FillBlankQuestionAnswerList::Check check = blanks.check(description);
        // One line of heading, then one line for each error: two errors give three lines.
        if (!check.errors.isEmpty())
            return (QStringList{QCoreApplication::translate("QuestionEditor", "There is following error.")} + check.errors).join(QLatin1Char('\n'));
    }
    return {};
}

Question QuestionEditorDraft::build(const QString &userId) const
{
    Question question;
    // A new question gets another id on each call. The save names the question's folder after the
    // id in this result, so one result has to serve for both row and files.
    question.questionId = editing && editing->questionId ? *editing->questionId : UuidUtil::newV4UuidString();
    question.type = HandleEnum::enumToString(type);
    question.description = description;
    question.userId = userId;
    std::vector<Answer> answers;
    switch (type) {
    case QuestionType::Select:
    case QuestionType::Selective:
        answers = textRows.toAnswerList(true);
        break;
    case QuestionType::Order:
        answers = textRows.toAnswerList(false);
        break;
    case QuestionType::Connect:
        answers = pairs.toAnswerList();
        break;
    case QuestionType::FillBlank: {
        FillBlankQuestionAnswerList::Check check = blanks.check(description);
        answers = std::move(check.answers);
        // The check supplies the text together with the answers, and it replaces the description
        // set above.
        question.description = check.description;
        break;
    }
    case QuestionType::Point:
        answers = pins.toAnswerList();
        // Keeps the stored picture when no other was picked. For a new one the names stay unset
        // until the save has chosen them.
        if (editing && !picture.isNewImage && QuestionFiles::names(picture.imageFileName)) {
            question.originalFileName = editing->originalFileName;
            question.imageFileName = editing->imageFileName;
            question.imageUpdateTime = editing->imageUpdateTime;
        }
        break;
    case QuestionType::SelPic:
        for (const SelectPicQuestionAnswer &row : pictures.rows) {
            // A row with neither a picked nor a stored picture is not saved.
            if (row.tempImagePath.isEmpty() && row.imageFileName.isEmpty())
                continue;
            Answer answer;
            // The save finds the row of an answer by this id to place its picked picture, so it
            // must be the row's own.
            answer.id = row.id;
            answer.value = row.text;
            answer.correct = row.correct;
            answer.originalFileName = row.originalFileName;
            // A picked picture gets its stored name when the save copies it.
            if (row.tempImagePath.isEmpty()) {
                answer.imageFileName = row.imageFileName;
                answer.imageUpdateTime = row.imageUpdateTime;
            }
            answers.push_back(std::move(answer));
        }
        break;
    default:
        break;
    }
    // Set for every type, as an empty list where the type has no candidates.
    question.answers = std::move(answers);
    if (hasRequiredSetting())
        question.setAnswerRequired(answerRequired);
    if (type == QuestionType::Selective)
        question.setSubtype(subtype);
    if (editing) {
        // The row id and creation time come from the stored question, so that the save changes
        // that row.
        question.id = editing->id;
        question.createTime = editing->createTime;
    }
    return question;
}
