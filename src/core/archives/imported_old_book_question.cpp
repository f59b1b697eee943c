/*
 * Turns questions read from an old archive into library questions, copying the pictures they name
 * out of the attachments folder. The awaitable methods only copy their input into a lambda and run
 * the matching Sync method on a worker, so the work itself is in the Sync pair. A question makes
 * its folder first, converts its answers into it, then copies its own picture and uses that
 * picture's size to rescale the answers' coordinates. The caller gets a finished record; nothing
 * is written to a database here.
 */
#include "archives/imported_old_book_question.h"

#include "account/user_bean.h"
#include "questions/question_files.h"
#include "account/record_context.h"
#include "questions/question_dirs.h"
#include "archives/archive_work.h"
#include "base/file_util.h"
#include "base/format_util.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The picture `name` of the archive when it is there: a regular file in
// the attachments folder. Throws UnsafePathError when the name is a path.
std::optional<QString> attachment(const QString &attachments, const QString &name, const char *what)
{
    const QString path = QuestionFiles::pathInside(attachments, name, what);
    const QFileInfo info(path);
    // isFile() follows links, so a link to a regular file passes the first test and is turned away
    // by the second.
    if (!info.isFile() || info.isSymLink())
        return std::nullopt;
    return path;
}

} // namespace

Answer ImportedOldBookAnswer::toAnswerSync(const QString &attachments, const QString &questionFolder) const
{
    Answer answer;
    answer.id = id;
    answer.value = value;
    answer.values = values;
    answer.title = title;
    answer.correct = correct;
    answer.left = left;
    answer.right = right;
    answer.originalFileName = originalFileName;
    answer.imageFileName = imageFileName;
    answer.imageUpdateTime = imageUpdateTime;
    answer.x = x;
    answer.y = y;
    if (QuestionFiles::names(imageFileName) && attachment(attachments, *imageFileName, "answer picture")) {
        // The file is named after the answer's own id, so two answers naming the same picture each
        // get their own file.
        const QString name = id + QuestionFiles::extensionOf(*imageFileName);
        QuestionFiles::copyInto(attachments, *imageFileName, questionFolder, name, "answer picture");
        answer.imageFileName = name;
    }
    return answer;
}

QCoro::Task<Answer> ImportedOldBookAnswer::toAnswer(QString attachments, QString questionFolder) const
{
    auto convert = [self = *this, attachments, questionFolder] { return self.toAnswerSync(attachments, questionFolder); };
    co_return co_await archive_work::onWorker<Answer>(std::move(convert));
}

Question ImportedOldBookQuestion::toQuestionSync(const QString &attachments, const QString &userId,
                                                 QStringList &madeFolders) const
{
    const QString now = FormatUtil::getTimeFormat();
    Question question;
    question.questionId = questionId;
    question.type = type;
    question.description = description;
    question.userId = userId;
    question.imageFileName = image;
    if (image)
        question.imageUpdateTime = now;
    question.createTime = now;
    question.updateTime = now;

    const QString folder = QuestionDirs::questionDirPath(userId, questionId);
    if (type == QLatin1String("Point") || type == QLatin1String("SelPic")) {
        // The answers' pictures go into this folder, so it has to exist before they are converted.
        // It is listed before mkpath runs, so the caller can also clear away one whose creation
        // failed halfway. A folder that was already there is not listed.
        if (!QFileInfo(folder).isDir()) {
            madeFolders << folder;
            if (!QDir().mkpath(folder))
                throw FileSystemException(QStringLiteral("Cannot create directory"), folder);
        }
    }
    std::vector<Answer> converted;
    converted.reserve(answers.size());
    for (const ImportedOldBookAnswer &answer : answers)
        converted.push_back(answer.toAnswerSync(attachments, folder));

    if (QuestionFiles::names(image)) {
        if (const std::optional<QString> source = attachment(attachments, *image, "picture")) {
            QSizeF size = FileUtil::getImageFileSizeSync(*source);
            // Without a usable size the divisions below could divide by zero; 1 by 1 leaves the
            // coordinates unchanged. With an 800 by 600 picture, a pin at x 200, y 150 becomes
            // 0.25, 0.25.
            if (size.width() <= 0 || size.height() <= 0)
                size = QSizeF(1, 1);
            const QString name = questionId + QuestionFiles::extensionOf(*image);
            QuestionFiles::copyInto(attachments, *image, folder, name, "picture");
            question.imageFileName = name;
            for (Answer &answer : converted) {
                if (answer.x)
                    answer.x = *answer.x / size.width();
                if (answer.y)
                    answer.y = *answer.y / size.height();
            }
        }
    }
    question.answers = std::move(converted);
    return question;
}

QCoro::Task<Question> ImportedOldBookQuestion::toQuestion(QString attachments) const
{
    // The user is looked up before the hand-over; the worker sees only the id copied into the
    // lambda.
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId)
        throw AppError(QStringLiteral("Nobody is signed in"));
    // The folders stay: this question is about to be stored.
    auto convert = [self = *this, attachments, userId = *user->userId] {
        QStringList made;
        return self.toQuestionSync(attachments, userId, made);
    };
    co_return co_await archive_work::onWorker<Question>(std::move(convert));
}
