#include "archives/questions_import_util.h"

#include "account/user_bean.h"
#include "sqlite/db_batch.h"
#include "sqlite/sqlite_database.h"
#include "questions/question_type.h"
#include "account/record_context.h"
#include "questions/question_database.h"
#include "archives/archive_work.h"
#include "archives/xml_node.h"
#include "base/log.h"
#include "base/format_util.h"
#include "base/path_safety.h"

#include <QDir>
#include <QFileInfo>
#include "base/workers/worker_pools.h"

#include <algorithm>
#include <cmath>

namespace {

using Refused = QuestionsImportUtil::QuestionRefused;

Refused refused(const QString &text) { return Refused(text.toStdString()); }

// The "answer" elements of a question file.
std::vector<const XmlNode *> answersOf(const XmlNode &document) { return document.findAll(QStringLiteral("answer")); }

QString first(const XmlNode &node, const QString &name) { return node.firstValue(name, QString()).value(); }

ImportedOldBookAnswer newAnswer()
{
    ImportedOldBookAnswer answer;
    answer.id = UuidUtil::newV4UuidString();
    return answer;
}

// A finite number; "1e309", "nan" and "inf" are none.
std::optional<double> finiteNumber(const QString &text)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString fillBlankMarkers(QString text, int answers)
{
    const QString bare = QStringLiteral("[blank]");
    for (int i = 1; i <= answers; ++i) {
        const QString numbered = QStringLiteral("[blank %1]").arg(i);
        const QString marker = QStringLiteral("((%1))").arg(i);
        if (text.contains(numbered)) {
            text.replace(numbered, marker);
        } else if (const qsizetype at = text.indexOf(bare); at >= 0) {
            text.replace(at, bare.size(), marker);
        } else {
            break;
        }
    }
    return text;
}

// A reference of one archive file to another: a relative path that never
// climbs, so that what it names stays below the archive's folder.
bool isPlainReference(const QString &reference)
{
    if (reference.isEmpty() || reference.startsWith(QLatin1Char('/')) || reference.startsWith(QLatin1Char('\\')))
        return false;
    // Either separator counts. (A regular expression built per reference
    // was most of the import's reading time: it is compiled anew each call.)
    QString path = reference;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return !path.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

// The folder part of a path relative to the archive's folder, with its
// separator ("" for a file at the top).
QString folderOf(const QString &relative)
{
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : relative.left(slash + 1);
}

// The pictures a question names become files of its own folder: each must
// be one plain file name ("" names none).
void checkPictureNames(const ImportedOldBookQuestion &question)
{
    if (question.image && !question.image->isEmpty() && !PathSafety::isSafeName(*question.image))
        throw refused(QStringLiteral("its picture is named by a path: ") + *question.image);
    for (const ImportedOldBookAnswer &answer : question.answers)
        if (answer.imageFileName && !answer.imageFileName->isEmpty() && !PathSafety::isSafeName(*answer.imageFileName))
            throw refused(QStringLiteral("an answer's picture is named by a path: ") + *answer.imageFileName);
}

class ArchiveWalk {
public:
    explicit ArchiveWalk(QString root) : _root(std::move(root)) {}

    // The question files the overview leads to, in document order; the
    // references refused on the way are added to `refused`.
    QStringList run(QStringList &refused)
    {
        const XmlNode overview = archive_work::readXmlFile(archive_work::fileInside(_root, QStringLiteral("overview.xml")));
        for (const XmlNode *bookReference : overview.findAll(QStringLiteral("folvane_ref"))) {
            const QString bookPath = bookReference->innerText().trimmed();
            if (!accept(bookPath, QStringLiteral("book")))
                continue;
            readBook(bookPath);
        }
        refused += _refused;
        return _questions;
    }

private:
    bool accept(const QString &reference, const QString &what)
    {
        if (isPlainReference(reference))
            return true;
        _refused << QStringLiteral("A %1 reference that leaves its folder: %2").arg(what, reference);
        return false;
    }

    XmlNode read(const QString &relative) { return archive_work::readXmlFile(archive_work::fileInside(_root, relative)); }

    void readBook(const QString &bookPath)
    {
        const XmlNode book = read(bookPath);
        for (const XmlNode *chapterReference : book.findAll(QStringLiteral("chapter_ref"))) {
            const QString text = chapterReference->innerText().trimmed();
            // A chapter file's name takes the place of the book file's last
            // twelve characters ("book0001.xml").
            if (bookPath.size() < 12) {
                _refused << QStringLiteral("A book file name too short for its chapters: ") + bookPath;
                return;
            }
            const QString chapterPath = bookPath.left(bookPath.size() - 12) + text;
            if (!accept(text, QStringLiteral("chapter")))
                continue;
            readChapter(chapterPath);
        }
    }

    void readChapter(const QString &chapterPath)
    {
        const XmlNode chapter = read(chapterPath);
        for (const XmlNode *sectionReference : chapter.findAll(QStringLiteral("section_ref"))) {
            const QString text = sectionReference->innerText().trimmed();
            if (!accept(text, QStringLiteral("section")))
                continue;
            readSection(folderOf(chapterPath) + text);
        }
    }

    void readSection(const QString &sectionPath)
    {
        const XmlNode section = read(sectionPath);
        for (const XmlNode *questionReference : section.findAll(QStringLiteral("question_ref"))) {
            const QString text = questionReference->innerText().trimmed();
            if (accept(text, QStringLiteral("question")))
                _questions << folderOf(sectionPath) + text;
        }
    }

    QString _root;
    QStringList _questions;
    QStringList _refused;
};

// One question file read: the question, or why it is left out. Throws when
// the file is missing or its XML cannot be read.
struct QuestionFileReading {
    std::optional<ImportedOldBookQuestion> question;
    QString refused;
};

QuestionFileReading readQuestionFile(const QString &root, const QString &path)
{
    const XmlNode document = archive_work::readXmlFile(archive_work::fileInside(root, path));
    try {
        ImportedOldBookQuestion question = QuestionsImportUtil::getQuestionFromXmlDoc(document);
        checkPictureNames(question);
        return {std::move(question), QString()};
    } catch (const Refused &e) {
        return {std::nullopt, path + QStringLiteral(": ") + QString::fromUtf8(e.what())};
    }
}

} // namespace

QString QuestionsImportUtil::getFirstValueOrDefaultFromXMLDocument(const XmlNode &document, const QString &name)
{
    return first(document, name);
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getSelectAnswersFromXmlDoc(const XmlNode &document)
{
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : answersOf(document)) {
        ImportedOldBookAnswer answer = newAnswer();
        answer.value = first(*element, QStringLiteral("value"));
        answer.correct = first(*element, QStringLiteral("correct")) == QLatin1String("1");
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getSelPicAnswersFromXmlDoc(const XmlNode &document)
{
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : answersOf(document)) {
        ImportedOldBookAnswer answer = newAnswer();
        const QString image = first(*element, QStringLiteral("image"));
        answer.imageFileName = image;
        answer.originalFileName = image;
        answer.correct = first(*element, QStringLiteral("correct")) == QLatin1String("1");
        answer.value = first(*element, QStringLiteral("value"));
        answer.imageUpdateTime = FormatUtil::getTimeFormat();
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getConnectAnswersFromXmlDoc(const XmlNode &document)
{
    const std::vector<const XmlNode *> elements = answersOf(document);
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : elements) {
        ImportedOldBookAnswer answer = newAnswer();
        answer.left = first(*element, QStringLiteral("left"));
        answers.push_back(std::move(answer));
    }
    // Each answer's right-hand text goes to the answer its order names
    // (counted from 1); a later one naming the same place wins.
    for (const XmlNode *element : elements) {
        const QString order = first(*element, QStringLiteral("order"));
        bool ok = false;
        const int place = order.trimmed().toInt(&ok);
        if (!ok || place < 1 || place > int(answers.size()))
            throw refused(QStringLiteral("a pair's order is not one of 1 to %1: %2").arg(answers.size()).arg(order));
        answers[size_t(place - 1)].right = first(*element, QStringLiteral("right"));
    }
    return answers;
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getPointAnswersFromXmlDoc(const XmlNode &document)
{
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : answersOf(document)) {
        ImportedOldBookAnswer answer = newAnswer();
        const QString coordinate = first(*element, QStringLiteral("coordinate"));
        const QStringList parts = coordinate.split(QLatin1Char(','));
        const std::optional<double> x = parts.size() >= 2 ? finiteNumber(parts.at(0)) : std::nullopt;
        const std::optional<double> y = parts.size() >= 2 ? finiteNumber(parts.at(1)) : std::nullopt;
        if (!x || !y)
            throw refused(QStringLiteral("a pin's coordinate is not two numbers: ") + coordinate);
        answer.x = x;
        answer.y = y;
        answer.correct = first(*element, QStringLiteral("correct")) == QLatin1String("1");
        QString title = first(*element, QStringLiteral("title"));
        const QString tips = first(*element, QStringLiteral("tips"));
        if (!tips.isEmpty())
            title += QStringLiteral(" : ") + tips;
        answer.title = title;
        answers.push_back(std::move(answer));
    }
    return answers;
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getOrderAnswersFromXmlDoc(const XmlNode &document)
{
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : answersOf(document)) {
        ImportedOldBookAnswer answer = newAnswer();
        answer.value = first(*element, QStringLiteral("value"));
        answer.order = first(*element, QStringLiteral("order"));
        answers.push_back(std::move(answer));
    }
    // The order keys compare as texts ("10" before "2"), as the archives
    // were written to be read.
    std::stable_sort(answers.begin(), answers.end(), [](const ImportedOldBookAnswer &a, const ImportedOldBookAnswer &b) {
        return *a.order < *b.order;
    });
    return answers;
}

std::vector<ImportedOldBookAnswer> QuestionsImportUtil::getFillBlankAnswersFromXmlDoc(const XmlNode &document)
{
    std::vector<ImportedOldBookAnswer> answers;
    for (const XmlNode *element : answersOf(document)) {
        ImportedOldBookAnswer answer = newAnswer();
        QStringList values;
        for (const XmlNode *value : element->findAll(QStringLiteral("value")))
            values << value->innerText();
        answer.values = values;
        answers.push_back(std::move(answer));
    }
    return answers;
}

ImportedOldBookQuestion QuestionsImportUtil::getQuestionFromXmlDoc(const XmlNode &document)
{
    QString typeName = first(document, QStringLiteral("type"));
    if (typeName == QLatin1String("TextArea"))
        typeName = QStringLiteral("FreeText");
    QString text = first(document, QStringLiteral("description"));
    text.remove(QStringLiteral("&nbsp;"));
    text.remove(QStringLiteral("<p>"));
    text.replace(QStringLiteral("</p>"), QStringLiteral("\n"));
    const std::optional<QuestionType> type = HandleEnum::tryFromStringEnum(typeName);
    if (!type)
        throw refused(QStringLiteral("No such question type: ") + typeName);

    ImportedOldBookQuestion question;
    question.questionId = UuidUtil::newV4UuidString();
    question.type = typeName;
    switch (*type) {
    case QuestionType::FillBlank:
        question.answers = getFillBlankAnswersFromXmlDoc(document);
        text = fillBlankMarkers(text, int(question.answers.size()));
        break;
    case QuestionType::Order:
        question.answers = getOrderAnswersFromXmlDoc(document);
        break;
    case QuestionType::Point:
        question.image = first(document, QStringLiteral("image"));
        question.answers = getPointAnswersFromXmlDoc(document);
        break;
    case QuestionType::Connect:
        question.answers = getConnectAnswersFromXmlDoc(document);
        break;
    case QuestionType::SelPic:
        question.answers = getSelPicAnswersFromXmlDoc(document);
        break;
    case QuestionType::Select:
        question.answers = getSelectAnswersFromXmlDoc(document);
        break;
    case QuestionType::FreeText:
        text.remove(QStringLiteral("[blank]"));
        break;
    case QuestionType::None:
    case QuestionType::Scale:
    case QuestionType::Selective:
        throw refused(QStringLiteral("Not impl ") + typeName + QStringLiteral(" Question import."));
    }
    question.description = text;
    return question;
}

QString QuestionsImportUtil::oldArchiveRoot(const QString &work, const QString &fileName)
{
    const qsizetype end = fileName.lastIndexOf(QStringLiteral(".fvz"));
    if (end < 0)
        throw std::runtime_error(("Not an old book archive: " + fileName).toStdString());
    QString name = fileName.left(end);
    // The archive's own folder carries its name; an archive renamed with
    // full-width letters still finds the folder written with their plain
    // forms. A name that is no single folder name (".." included) names no
    // folder here.
    if (!PathSafety::isSafeName(name) || !QFileInfo::exists(work + QLatin1Char('/') + name + QStringLiteral("/overview.xml")))
        name = name.normalized(QString::NormalizationForm_KC);
    if (!PathSafety::isSafeName(name))
        throw std::runtime_error(("The archive's name names no folder: " + fileName).toStdString());
    return work + QLatin1Char('/') + name;
}

QuestionsImportUtil::OldArchiveReading QuestionsImportUtil::readOldArchive(const QString &root)
{
    OldArchiveReading reading;
    for (const QString &path : ArchiveWalk(root).run(reading.refused)) {
        QuestionFileReading file = readQuestionFile(root, path);
        if (file.question)
            reading.questions.push_back(std::move(*file.question));
        else
            reading.refused << file.refused;
    }
    return reading;
}

namespace {

// What the worker hands back: the questions ready to store, with the
// folders it made for their pictures.
struct PreparedQuestions {
    std::vector<Question> questions;
    // Their QUESTION rows, made on the worker too.
    std::vector<DbRow> rows;
    QStringList refused;
    QStringList madeFolders;
};

// One question file read and converted, by one of the workers.
struct ConvertedQuestion {
    std::optional<Question> question;
    QString refused;
    QStringList madeFolders;
    std::exception_ptr error;
};

PreparedQuestions prepareImport(const QString &work, const QString &fileName, const QString &userId)
{
    const QString root = QuestionsImportUtil::oldArchiveRoot(work, fileName);
    const QString attachments = root + QStringLiteral("/attachments");
    PreparedQuestions prepared;
    const QStringList paths = ArchiveWalk(root).run(prepared.refused);
    // The files are independent of each other: they are read, and their
    // pictures measured and copied, on every worker at once.
    auto convert = [&root, &attachments, &userId](const QString &path) {
        ConvertedQuestion converted;
        try {
            QuestionFileReading file = readQuestionFile(root, path);
            if (file.question)
                converted.question = file.question->toQuestionSync(attachments, userId, converted.madeFolders);
            else
                converted.refused = file.refused;
        } catch (...) {
            converted.error = std::current_exception();
        }
        return converted;
    };
    std::vector<ConvertedQuestion> results(size_t(paths.size()));
    WorkerPools::forEach(results.size(), [&](std::size_t i) { results[i] = convert(paths[qsizetype(i)]); });
    std::exception_ptr error;
    prepared.questions.reserve(size_t(results.size()));
    for (const ConvertedQuestion &converted : results) {
        prepared.madeFolders += converted.madeFolders;
        if (converted.error && !error)
            error = converted.error;
        else if (converted.question)
            prepared.questions.push_back(*converted.question);
        else if (!converted.refused.isEmpty())
            prepared.refused << converted.refused;
    }
    if (error) {
        // Nothing of a failed import stays: its questions' folders are new.
        for (const QString &folder : std::as_const(prepared.madeFolders))
            QDir(folder).removeRecursively();
        std::rethrow_exception(error);
    }
    prepared.rows.reserve(prepared.questions.size());
    for (const Question &question : prepared.questions)
        prepared.rows.push_back(question.toMapForInsertToDB());
    return prepared;
}

} // namespace

QCoro::Task<int> QuestionsImportUtil::importQuestionsFromFVZ(QString dir, QString fileName)
{
    if (!fileName.contains(QStringLiteral(".fvz")))
        throw std::runtime_error(("Not an old book archive: " + fileName).toStdString());
    const std::optional<UserBean> user = RecordContext::signedInUser();
    if (!user || !user->userId || user->userId->isEmpty())
        throw AppError(QStringLiteral("Nobody is signed in"));
    const QString userId = *user->userId;

    // A private work folder of its own, whatever the archive is called: the
    // archive's name only chooses the folder to read inside it.
    archive_work::ImportScratch scratch;
    int count = 0;
    std::exception_ptr failure;
    std::optional<QCoro::Task<>> dropped;
    try {
        const QString work = scratch.createWorkFolder();
        const QString archivePath = dir + fileName;
        const ImportUtil::Progress noProgress;
        co_await archive_work::unpack(archivePath, work, noProgress, 0, 100, true);
        auto prepare = [work, fileName, userId] { return prepareImport(work, fileName, userId); };
        PreparedQuestions prepared = co_await archive_work::onWorker<PreparedQuestions>(std::move(prepare));
        // Every file the import needs is read or copied: the unpacked
        // archive (a file per question) is removed while the rows are
        // stored.
        dropped.emplace(scratch.dropWorkFolder());
        for (const QString &folder : std::as_const(prepared.madeFolders))
            scratch.made(folder);
        for (const QString &line : std::as_const(prepared.refused)) {
            const QString leftOut = QStringLiteral("Question import of ") + fileName + QStringLiteral(" left out: ") + line;
            Log::info(leftOut);
            Log::writeLogLine(leftOut);
        }
        // The questions and their folders belong to the user who started
        // the import; another user signed in meanwhile gets none of them.
        if (RecordContext::signedInUserId() != userId)
            throw AppError(QStringLiteral("The signed-in user changed during the import"));
        count = int(prepared.questions.size());
        if (count > 0) {
            // One transaction; the ids are new, yet one another account
            // owns is still refused.
            QuestionDatabase store(userId);
            co_await store.insertImported(prepared.questions, prepared.rows);
        }
        scratch.keep();
    } catch (...) {
        failure = std::current_exception();
    }
    if (dropped) {
        co_await std::move(*dropped);
    }
    co_await scratch.finish();
    if (failure)
        std::rethrow_exception(failure);
    co_return count;
}
