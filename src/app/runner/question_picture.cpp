/*
 * Finds a picture file by name in a question's folder under the run's book folder, with the
 * default cover's resource as the built-in alternative.
 */
#include "app/runner/question_picture.h"

#include "app/kit/thumbnails/default_cover.h"
#include "questions/question.h"
#include "questions/question_files.h"
#include "runner/exec_question_model.h"
#include "questions/question_errors.h"

#include <QFileInfo>

namespace QuestionPicture {

QString existing(const ExecQuestionModel &model, const Question &question, const std::optional<QString> &name)
{
    const QString base = model.baseDirPath();
    if (base.isEmpty() || !question.questionId || !QuestionFiles::names(name))
        return QString();
    try {
        // Checked in two steps, first the id against the book folder, then the name against the
        // question's folder, so a name cannot reach into a neighbouring question.
        const QString folder = QuestionFiles::pathInside(base, *question.questionId, "question folder");
        const QString path = QuestionFiles::pathInside(folder, *name, "picture");
        return QFileInfo(path).isFile() ? path : QString();
    } catch (const UnsafePathError &) {
        // A name that would leave the folder is no picture of the question.
        return QString();
    }
}

QString builtIn() { return defaultCoverResource(std::nullopt); }

} // namespace QuestionPicture
