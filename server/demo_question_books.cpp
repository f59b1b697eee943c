/*
 * Fills a server with four demo question books, their pictures and some saved results. Questions
 * are built as Json, `publish` wraps them in a book's form, and `store` writes that form to the
 * repository as text, so changes to a form have to be made before it is stored. Pictures go into
 * blob storage under the book's id and the file name that the form mentions. For each of the other
 * users, `answer` then saves one result for the safety exam and one for the feedback form, reading
 * the questions back from the form kept in memory. Last, the first of those users shares a quiz of
 * their own with the owner.
 */
#include "server/demo_question_books.h"

#include "server/demo_media.h"
#include "server/sync_repository.h"

#include "base/format_util.h"

#include <QColor>
#include <QDateTime>
#include <QPointF>

#include <tuple>
#include <utility>
#include <vector>

namespace {

QString newId() { return FormatUtil::getUUID().toLower(); }

std::string text(const QString &value) { return value.toStdString(); }

// `correct` is written even for questionnaire choices, where it is false throughout because no
// choice is the right one.
Json choice(const QString &value, bool correct)
{
    return Json{{"id", text(newId())}, {"value", text(value)}, {"correct", correct}};
}

// The shape of `answers` depends on `type`: choices with a `correct` flag, left and right pairs,
// lists of accepted values, pins, or an empty array for the kinds that offer nothing to pick.
// `answered` relies on these shapes.
Json question(const char *type, const QString &description, Json answers, int score)
{
    return Json{{"id", text(newId())},        {"type", type},   {"description", text(description)},
                {"answers", std::move(answers)}, {"score", score}};
}

// A published book as the server keeps it: a repository item of metatype 2
// and its files in the item's storage.
struct Published {
    // Open to changes until `store`; `answer` also reads its questions from here.
    Json form;
    // The same id as in the form, kept as a QString for storage keys and the repository.
    QString id;
};

// Only builds the book and sends nothing, so the caller can still set a cover or a limit on the
// form. The id is made here, which means files stored under it have to wait until this has
// returned.
Published publish(const FolvanexServer::User &owner, const QString &title, const char *type,
                  Json questions, const QString &time)
{
    Published out;
    out.id = newId();
    out.form = Json{{"id", text(out.id)},
                    {"revisionId", 1},
                    {"type", type},
                    {"metaType", 2},
                    {"originalId", text(FormatUtil::getUUID())},
                    {"ownerId", text(owner.userId)},
                    {"createTime", text(time)},
                    {"updateTime", text(time)},
                    {"title", text(title)},
                    {"time", 15},
                    {"coverUpdateTime", nullptr},
                    {"coverFileName", nullptr},
                    {"showResult", true},
                    {"limitToOneResponse", false},
                    {"creator_lastName", text(owner.lastName)},
                    {"creator_firstName", text(owner.firstName)},
                    {"defaultCover", "DefaultCover3"},
                    {"questions", std::move(questions)}};
    return out;
}

// The metatype, revision, owner and times repeat what the form says and must agree with it. Only
// `changedAt` is the real current time; the others carry the back-dated `time`.
void store(FolvanexServer &server, const FolvanexServer::User &owner, const Published &book, const QString &time)
{
    SyncRepository::Item item;
    item.uuid = book.id;
    item.metatype = 2;
    item.metadata = book.form.dump();
    item.baseRevision = 1;
    item.ownerId = owner.userId;
    item.createTime = time;
    item.updateTime = time;
    item.changedAt = QDateTime::currentDateTimeUtc();
    server.repository().putItem(item);
}

// What a demo user answered to `q`, as a result's answer holds it
// ("indexes" or "values"): the right answer when `right`, and for the
// questionnaire's kinds an answer of its own for each `variant`.
Json answered(const Json &q, bool right, int variant)
{
    const std::string type = q.value("type", "");
    const Json options = q.contains("answers") && q["answers"].is_array() ? q["answers"] : Json::array();
    Json indexes = Json::array();
    // Variant 0 picks index 4 and variant 1 picks index 3, so the users' ratings differ.
    if (type == "Scale")
        return Json{{"indexes", Json::array({4 - variant})}};
    if (type == "FreeText")
        return Json{{"values", Json::array({variant == 0 ? "More hands-on practice, please."
                                                          : "Shorter sessions in the afternoon."})}};
    // The remainder keeps the index inside the list: with three choices, variants 0 to 3 pick 0,
    // 1, 2 and 0. An empty list gives 0 and avoids a remainder by zero.
    if (type == "Selective")
        return Json{{"indexes", Json::array({options.empty() ? 0 : variant % int(options.size())})}};
    if (type == "FillBlank") {
        // There is one value per blank, in the order of the blanks. A right answer takes the first
        // accepted value; a wrong one, or a blank that has none, gets a question mark.
        Json values = Json::array();
        for (const Json &blank : options)
            values.push_back(right && blank.contains("values") && !blank["values"].empty() ? blank["values"][0]
                                                                                            : Json("?"));
        return Json{{"values", values}};
    }
    if (type == "Order" || type == "Connect") {
        // The stored order is the right one, so a right answer to four steps is 0, 1, 2, 3 and a
        // wrong one is 3, 2, 1, 0.
        for (size_t i = 0; i < options.size(); ++i)
            indexes.push_back(right ? i : options.size() - 1 - i);
        return Json{{"indexes", indexes}};
    }
    // Picks every choice whose flag equals `right`. For the safety exam's first question, with
    // choices 0 and 2 correct, a right answer is 0 and 2, and a wrong one is 1. A choice without
    // the flag counts as not correct.
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].value("correct", false) == right)
            indexes.push_back(i);
    return Json{{"indexes", indexes}};
}

// One saved result of a run of `book` by `user`, ended at `ended`.
void answer(FolvanexServer &server, const Published &book, const FolvanexServer::User &user, int score, int perfect,
            const QDateTime &ended, int variant)
{
    // The same id goes into the result and into the record around it.
    const QString resultId = newId();
    Json answers = Json::array();
    for (const Json &q : book.form["questions"]) {
        // Right or wrong is decided once for the whole run: a score above zero marks each question
        // correct with its full points, and zero marks each one wrong. Questionnaires are passed a
        // score of 0, but their answers depend on `variant` alone.
        Json given{{"id", text(newId())}, {"questionId", q["id"]}, {"questionType", q["type"]},
                   {"skip", false}, {"correct", score > 0}, {"score", score > 0 ? q["score"] : Json(0)}};
        // Merges the "indexes" or "values" key into the answer beside its other fields.
        given.update(answered(q, score > 0, variant));
        answers.push_back(std::move(given));
    }
    // The book id and revision have to match the published form, whose revision is 1. The run is
    // made to last five minutes by setting its start 300 seconds before its end.
    const Json result{{"id", text(resultId)},
                      {"bookId", text(book.id)},
                      {"revisionId", 1},
                      {"userId", text(user.userId)},
                      {"startTime", text(ended.addSecs(-300).toString(Qt::ISODateWithMs))},
                      {"endTime", text(ended.toString(Qt::ISODateWithMs))},
                      {"score", score},
                      {"perfectScore", perfect},
                      {"answers", answers},
                      {"environment", Json{{"platform", "Windows"}, {"OSVer", "demo"}, {"folvaneVer", "Folvane X demo"}}}};
    // The result travels as base64 of its Json text, while the fields around it repeat the book,
    // user and date in plain form.
    server.putResult(Json{{"bookId", text(book.id)},
                          {"revisionId", 1},
                          {"date", text(ended.toUTC().toString(Qt::ISODateWithMs))},
                          {"overwritable", true},
                          {"resultId", text(resultId)},
                          {"result", QByteArray::fromStdString(result.dump()).toBase64().toStdString()},
                          {"userId", text(user.userId)}});
}

} // namespace

void DemoQuestionBooks::fill(FolvanexServer &server, const FolvanexServer::User &owner, const QList<FolvanexServer::User> &others)
{
    // All times derive from this one moment: books are dated three days back, and results start
    // from two days back for the exam and one day back for the feedback, so a book is older than
    // its answers.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString time = FormatUtil::getTimeFormat(now.addDays(-3));

    // The exam, with a picture question and a cover of its own.
    Json pictureAnswers = Json::array();
    // The pictures are held back here because their storage key needs the exam's id, which does
    // not exist before `publish`.
    QList<QPair<QString, QByteArray>> files;
    for (const auto &[caption, colour, right] : {std::tuple{QStringLiteral("Goggles"), QColor(0x1f, 0x6f, 0xb5), true},
                                                 std::tuple{QStringLiteral("Sandals"), QColor(0xc8, 0x9b, 0x3c), false}}) {
        Json a = choice(caption, right);
        // The same name goes into the answer and the blob's key; if they differed, the form would
        // point to a picture that is not there.
        const QString name = newId() + QStringLiteral(".png");
        a["imageFileName"] = text(name);
        a["imageUpdateTime"] = text(time);
        pictureAnswers.push_back(a);
        files.append({name, DemoMedia::picture(480, 360, colour, caption)});
    }
    Json examQuestions = Json::array(
        {question("Select", QStringLiteral("Which of these must be worn in the workshop at all times?"),
                  Json::array({choice(QStringLiteral("Safety glasses"), true), choice(QStringLiteral("A tie"), false),
                               choice(QStringLiteral("Safety shoes"), true)}),
                  5),
         question("SelPic", QStringLiteral("Which picture shows eye protection?"), pictureAnswers, 5)});
    Published exam = publish(owner, QStringLiteral("Workshop Safety Check"), "Exam", examQuestions, time);
    const QString cover = QStringLiteral("cover.png");
    // A cover of its own replaces the default one, so `defaultCover` is cleared as the two cover
    // fields are filled. This has to come before `store`, which takes the form as it is then.
    exam.form["coverFileName"] = text(cover);
    exam.form["coverUpdateTime"] = text(time);
    exam.form["defaultCover"] = nullptr;
    for (const auto &[name, bytes] : files)
        server.putBlob(FolvanexServer::storageKey(exam.id, name), bytes);
    server.putBlob(FolvanexServer::storageKey(exam.id, cover),
                   DemoMedia::picture(600, 800, QColor(0xb7, 0x1c, 0x1c), QStringLiteral("Safety Check")));
    store(server, owner, exam, time);

    Json session = question("Selective", QStringLiteral("Which session did you attend?"),
                            Json::array({choice(QStringLiteral("Morning"), false), choice(QStringLiteral("Afternoon"), false),
                                         choice(QStringLiteral("Evening"), false)}),
                            0);
    // These two fields are added to the finished question because `question` writes only the
    // fields shared by the kinds.
    session["subtype"] = "Radio";
    session["answerRequired"] = true;
    Json feedbackQuestions = Json::array(
        {question("Scale", QStringLiteral("How useful was the training?"), Json::array(), 0), session,
         question("FreeText", QStringLiteral("What would you change?"), Json::array(), 0)});
    Published feedback =
        publish(owner, QStringLiteral("Training Feedback"), "Ques", feedbackQuestions, time);
    store(server, owner, feedback, time);

    // An exam of the kinds answered by ordering, linking, typing and
    // pointing, with a town map for the pins.
    Json steps = Json::array();
    // The steps are listed in the order that counts as right.
    for (const QString &step : {QStringLiteral("Stop work"), QStringLiteral("Leave by the nearest exit"),
                                QStringLiteral("Gather at the meeting point"), QStringLiteral("Report to the warden")})
        steps.push_back(Json{{"id", text(newId())}, {"value", text(step)}});
    Json tools = Json::array();
    // Both halves of a match sit in one entry, so the pairing needs no further key.
    for (const auto &[left, right] : {std::pair{QStringLiteral("Hammer"), QStringLiteral("Nails")},
                                      std::pair{QStringLiteral("Screwdriver"), QStringLiteral("Screws")},
                                      std::pair{QStringLiteral("Saw"), QStringLiteral("Planks")}})
        tools.push_back(Json{{"id", text(newId())}, {"left", text(left)}, {"right", text(right)}});
    // The entries follow the numbered marks in the question's text: ((1)) accepts "100" and ((2))
    // accepts "0".
    Json temperatures = Json::array({Json{{"id", text(newId())}, {"values", Json::array({"100"})}},
                                     Json{{"id", text(newId())}, {"values", Json::array({"0"})}}});
    // Positions are fractions of the map. The pins and the drawn spots both come from this list,
    // so they stay in step: on the map of 800 by 600, the bridge at (0.55, 0.55) is drawn at pixel
    // (440, 330).
    const std::vector<std::tuple<QString, QPointF, bool, QString>> places{
        {QStringLiteral("Station"), QPointF(0.25, 0.3), false, QStringLiteral("Where the trains stop")},
        {QStringLiteral("Bridge"), QPointF(0.55, 0.55), true, QStringLiteral("Where the street meets the river")},
        {QStringLiteral("Market"), QPointF(0.8, 0.75), false, QStringLiteral("Stalls on Saturdays")}};
    Json pins = Json::array();
    std::vector<std::pair<QString, QPointF>> spots;
    for (const auto &[title, at, right, tips] : places) {
        pins.push_back(Json{{"id", text(newId())}, {"x", at.x()}, {"y", at.y()}, {"title", text(title)},
                            {"tips", text(tips)}, {"correct", right}});
        spots.emplace_back(title, at);
    }
    Json map = question("Point", QStringLiteral("Tap the river crossing on the town map."), pins, 5);
    const QString mapName = newId() + QStringLiteral(".png");
    map["imageFileName"] = text(mapName);
    map["originalFileName"] = "Town map.png";
    map["imageUpdateTime"] = text(time);
    Json skillsQuestions = Json::array(
        {question("Order", QStringLiteral("Put the steps of the fire drill in order."), steps, 5),
         question("Connect", QStringLiteral("Connect each tool to the job it is made for."), tools, 5),
         question("FillBlank", QStringLiteral("Water boils at ((1)) degrees Celsius and freezes at ((2)) degrees."),
                  temperatures, 5),
         map});
    Published skills = publish(owner, QStringLiteral("Workshop Skills Exam"), "Exam", skillsQuestions, time);
    server.putBlob(FolvanexServer::storageKey(skills.id, mapName), DemoMedia::townMap(800, 600, spots));
    store(server, owner, skills, time);

    // The counters give each user a different result: the first scores 10 with variant 0, the
    // second 5 with variant 1. The score also shifts the end times, so the first exam ends ten
    // hours after the base time and the second five hours after it.
    int score = 10;
    int variant = 0;
    for (const FolvanexServer::User &user : others) {
        answer(server, exam, user, score, 10, now.addDays(-2).addSecs(3600 * score), variant);
        answer(server, feedback, user, 0, 0, now.addDays(-1).addSecs(60 * score), variant);
        score -= 5;
        ++variant;
    }

    // A once-only exam the first of the others shares with the owner.
    if (!others.isEmpty()) {
        const FolvanexServer::User &sharer = others.first();
        Json quiz = Json::array({question("Select", QStringLiteral("Which day is the team meeting?"),
                                          Json::array({choice(QStringLiteral("Monday"), true),
                                                       choice(QStringLiteral("Friday"), false)}),
                                          10)});
        Published shared = publish(sharer, QStringLiteral("Team Quiz"), "Exam", quiz, time);
        // Answered once per user: a run can be paused and resumed, but not
        // started again once its result is sent.
        shared.form["limitToOneResponse"] = true;
        store(server, sharer, shared, time);
        // The quiz belongs to the sharer and the owner gets read access only. It is stored first,
        // so that the id being shared already names an item.
        server.repository().share(shared.id, owner.userId, SyncRepository::kRead);
    }
}
