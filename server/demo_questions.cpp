/*
 * Seeds one demo user's question library, and one exam book built from it, in the question store
 * below a given home folder. fill() points FOLVANEX_HOME at that folder, prepares the question
 * folders, lets library() build the questions, stores them and hands the stored list to
 * studioBook(). The store's calls are coroutines, so finish() turns each into a blocking call.
 * Picture files go to disk while the questions are still being built, so the folders have to be
 * ready before that. The environment variable is put back on success and on error alike.
 */
#include "server/demo_questions.h"

#include "server/demo_media.h"

#include "questions/question.h"
#include "questions/database_provider.h"
#include "questions/question_dirs.h"
#include "questions/question_book_database.h"
#include "questions/question_database.h"
#include "questions/question_book.h"
#include "base/format_util.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// Runs a task to its end on a nested event loop (the seeding happens before
// the server's own loop runs); rethrows its error.
template <typename T>
T finish(QCoro::Task<T> task)
{
    // An optional of void cannot exist, so a void task uses a plain bool here. For the rest,
    // optional spares T a default constructor.
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    bool done = false;
    QEventLoop loop;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object; a temporary one would be gone after the first suspension.
    auto drive = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                value = true;
            } else {
                value.emplace(co_await std::move(task));
            }
        } catch (...) {
            // Parked instead of let through, so that done is still set and the loop still quits.
            // It is thrown again below, on the caller's side.
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = drive();
    // A QCoro task starts at once and may end without suspending. Its quit() then came before
    // exec() and has no effect on it, so entering the loop would wait out the 60 seconds.
    if (!done) {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (error)
        std::rethrow_exception(error);
    // done is still false when the timer, not the task, ended the loop.
    if (!done)
        throw std::runtime_error("the demo questions were not written in time");
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// Gives each answer an id of its own; the callers fill in just the fields their question type
// uses.
Answer answer()
{
    Answer a;
    a.id = UuidUtil::newV4UuidString();
    return a;
}

Answer choice(const QString &value, bool correct)
{
    Answer a = answer();
    a.value = value;
    a.correct = correct;
    return a;
}

// Sets the id right away, because library() needs it to find the picture folder before the
// question is stored.
Question make(const QString &type, const QString &description, const QString &userId)
{
    Question q;
    q.questionId = UuidUtil::newV4UuidString();
    q.type = type;
    q.description = description;
    q.userId = userId;
    return q;
}

// A picture in the question's folder under a new name; the name.
QString picture(const QString &folder, const QByteArray &png)
{
    // A fresh UUID keeps pictures in one folder from overwriting each other; the callers keep the
    // readable name in originalFileName.
    const QString name = UuidUtil::newV4UuidString() + QStringLiteral(".png");
    QDir().mkpath(folder);
    QFile file(QDir(folder).filePath(name));
    // A short write counts as a failure too. The throw ends up in the catch of fill().
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        throw std::runtime_error("cannot write a demo question picture");
    return name;
}

// Builds nine questions, each of a different type. As a side effect picture() writes the files of
// the Point and SelPic questions.
std::vector<Question> library(const QString &userId)
{
    std::vector<Question> out;

    Question fill = make(QStringLiteral("FillBlank"),
                         QStringLiteral("Water boils at ((1)) degrees Celsius and freezes at ((2)) degrees."), userId);
    Answer boil = answer();
    boil.values = QStringList{QStringLiteral("100")};
    Answer freeze = answer();
    freeze.values = QStringList{QStringLiteral("0")};
    // The answers follow the numbered gaps: 100 belongs to ((1)) and 0 to ((2)). Swapped, water
    // would boil at 0.
    fill.answers = std::vector<Answer>{boil, freeze};
    out.push_back(fill);

    Question order = make(QStringLiteral("Order"), QStringLiteral("Put the steps of the fire drill in order."), userId);
    // No field holds a position, so the place in this vector is the right sequence.
    std::vector<Answer> steps;
    for (const QString &step : {QStringLiteral("Stop work"), QStringLiteral("Leave by the nearest exit"),
                                QStringLiteral("Gather at the meeting point"), QStringLiteral("Report to the warden")}) {
        Answer a = answer();
        a.value = step;
        steps.push_back(a);
    }
    order.answers = steps;
    out.push_back(order);

    Question point = make(QStringLiteral("Point"), QStringLiteral("Tap the river crossing on the town map."), userId);
    point.imageFileName = picture(QuestionDirs::questionDirPath(userId, *point.questionId),
                                  DemoMedia::townMap(800, 600, {{QStringLiteral("Station"), QPointF(0.25, 0.3)},
                                                                {QStringLiteral("Bridge"), QPointF(0.55, 0.55)},
                                                                {QStringLiteral("Market"), QPointF(0.8, 0.75)}}));
    point.originalFileName = QStringLiteral("Town map.png");
    Answer pin = answer();
    // Repeats the Bridge spot given to townMap(): 0.55 of 800 by 600 is pixel 440, 330. If one
    // moves, the other must follow.
    pin.x = 0.55;
    pin.y = 0.55;
    pin.title = QStringLiteral("Bridge");
    pin.tips = QStringLiteral("Where the street meets the river");
    pin.correct = true;
    point.answers = std::vector<Answer>{pin};
    out.push_back(point);

    Question connect = make(QStringLiteral("Connect"), QStringLiteral("Connect each tool to the job it is made for."),
                            userId);
    // Left and right of one answer belong together, so each row is a finished pair.
    std::vector<Answer> pairs;
    for (const auto &[left, right] : {std::pair{QStringLiteral("Hammer"), QStringLiteral("Nails")},
                                      std::pair{QStringLiteral("Screwdriver"), QStringLiteral("Screws")},
                                      std::pair{QStringLiteral("Saw"), QStringLiteral("Planks")}}) {
        Answer a = answer();
        a.left = left;
        a.right = right;
        pairs.push_back(a);
    }
    connect.answers = pairs;
    out.push_back(connect);

    Question selPic = make(QStringLiteral("SelPic"), QStringLiteral("Which picture shows the sea?"), userId);
    const QString selPicFolder = QuestionDirs::questionDirPath(userId, *selPic.questionId);
    std::vector<Answer> pictures;
    for (const auto &[caption, colour, right] : {std::tuple{QStringLiteral("Sea"), QColor(0x1f, 0x6f, 0xb5), true},
                                                 std::tuple{QStringLiteral("Forest"), QColor(0x2e, 0x7d, 0x32), false},
                                                 std::tuple{QStringLiteral("Desert"), QColor(0xc8, 0x9b, 0x3c), false}}) {
        Answer a = choice(caption, right);
        a.imageFileName = picture(selPicFolder, DemoMedia::picture(480, 360, colour, caption));
        a.originalFileName = caption + QStringLiteral(".png");
        pictures.push_back(a);
    }
    selPic.answers = pictures;
    out.push_back(selPic);

    Question select = make(QStringLiteral("Select"),
                           QStringLiteral("Which of these must be worn in the workshop at all times?"), userId);
    // Two of the four are correct, so one pick alone is not the full answer.
    select.answers = std::vector<Answer>{choice(QStringLiteral("Safety glasses"), true),
                                         choice(QStringLiteral("A tie"), false),
                                         choice(QStringLiteral("Safety shoes"), true),
                                         choice(QStringLiteral("A watch"), false)};
    out.push_back(select);

    Question freeText = make(QStringLiteral("FreeText"),
                             QStringLiteral("What would make the training more useful for you?"), userId);
    freeText.setAnswerRequired(true);
    out.push_back(freeText);

    Question scale = make(QStringLiteral("Scale"),
                          QStringLiteral("How likely are you to recommend the course to a colleague?"), userId);
    scale.setAnswerRequired(true);
    out.push_back(scale);

    Question selective = make(QStringLiteral("Selective"), QStringLiteral("Which session did you attend?"), userId);
    selective.setSubtype(QStringLiteral("Radio"));
    selective.setAnswerRequired(false);
    // A survey question has no right answer, so all three choices carry false.
    selective.answers = std::vector<Answer>{choice(QStringLiteral("Morning"), false),
                                            choice(QStringLiteral("Afternoon"), false),
                                            choice(QStringLiteral("Evening"), false)};
    out.push_back(selective);
    return out;
}

// A question book of the studio built from the first questions of the
// library, each with its copy of the question's files, ready to publish.
QCoro::Task<> studioBook(QString userId, std::vector<Question> questions)
{
    // Both parameters are taken by value, so the coroutine frame owns them across the co_await
    // below.
    QuestionBook book(QStringLiteral("Workshop Induction"), QStringLiteral("Exam"), 20, QStringLiteral("DefaultCover2"));
    book.userId = userId;
    book.owner = userId;
    std::vector<Question> copies;
    for (const Question &q : questions) {
        // The limit counts the questions taken, not those seen: one that is no exam type is passed
        // over without using up a place. At 2 points each, five questions give 10.
        if (!q.isTypeExam() || copies.size() >= 5)
            continue;
        copies.push_back(q);
        book.scores.insert(*q.questionId, 2);
    }
    book.questions = copies;
    const QString folder = QuestionDirs::questionBookDirPath(userId, *book.id);
    // The book gets its own copies, made before it is stored, so the stored book does not refer to
    // files still to be copied.
    for (const Question &q : copies)
        q.copyFiles(QuestionDirs::questionDirPath(userId, *q.questionId),
                    QuestionDirs::bookQuestionDirPath(folder, *q.questionId));
    QuestionBookDatabase database(userId);
    co_await database.insertQuestionBook(book);
}

} // namespace

// The same text as the user name of the first account in DemoSeed::fill(); the two have to change
// together.
QString DemoQuestions::owner() { return QStringLiteral("ann@demo.folvanex.test"); }

int DemoQuestions::fill(const QString &clientHome, const QString &userId)
{
    // The program's folders are found through FOLVANEX_HOME: pointed at the
    // demo program's home for this step only.
    const QByteArray previous = qgetenv("FOLVANEX_HOME");
    // The variable belongs to the whole process, so nothing else may look up the program's folders
    // until it is restored below.
    qputenv("FOLVANEX_HOME", QDir(clientHome).absolutePath().toUtf8());
    int written = 0;
    std::exception_ptr error;
    // The question folders of the demo program's home, for this step only.
    const QuestionDirs dirs;
    try {
        // Comes first because library() is evaluated as an argument, and writes its pictures,
        // before insertQuestions() starts.
        finish(QuestionDirs::init());
        QuestionDatabase database(userId);
        const std::vector<Question> stored = finish(database.insertQuestions(library(userId)));
        written = int(stored.size());
        finish(studioBook(userId, stored));
    } catch (...) {
        // Held back so that the steps below run on both paths before the caller sees the error.
        error = std::current_exception();
    }
    // The database object ended with the try block, so this function no longer holds it when the
    // connections are closed.
    DatabaseProvider::closeAllForTesting();
    qputenv("FOLVANEX_HOME", previous);
    if (error)
        std::rethrow_exception(error);
    return written;
}
