// The question-result endpoints of the local server: results saved by the
// program after a run of a published question book, the latest summaries of
// the results of the books a user published, and the export of one book's
// results as CSV or XLSX. Only the owner of a published book sees its
// results; anyone who may read the book may save a result for it.

#include "server/json_text.h"
#include "base/path_safety.h"
#include "server/folvanex_server.h"
#include "server/xlsx_sheet.h"

#include "base/format_util.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <map>

namespace {

// Keeps question-book results in the in-memory list _results, mirrors changes to _store when there
// is one, and turns them into summaries and tables for the book's owner. A save route checks
// permission and limits, drops the user's earlier result for the same book and appends the new
// one. Readers walk the whole list each time, looking up the book in _repo and unpacking the score
// from the base64 record inside each result. The exports share resultRows, which produces plain
// text cells, and differ only in how those cells are written out. Refusals go back as an envelope
// with a code and null data.
FolvanexServer::Reply refusal(int code, const QString &message) { return FolvanexServer::Reply::envelope(code, message, nullptr); }

// The saved result's own record (the base64 "result"): score and answers.
Json decodedResult(const Json &saved)
{
    // Anything that does not decode to a JSON object becomes an empty object, so callers can look
    // up keys without checking. Such a result still appears in the exports, with score 0.
    const QByteArray text = QByteArray::fromBase64(jsonText(saved, "result").toLatin1());
    Json json = JsonText::tryParse(text).value_or(Json());
    return json.is_object() ? json : Json::object();
}

// A missing key, a string or a fractional number all count as 0: "7" and 7.5 give 0, 7 gives 7.
qint64 integerOf(const Json &json, const char *key)
{
    const auto it = json.find(key);
    return it != json.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// "id" or "id:revision": the id part.
QString bookIdPart(const QString &bookId) { return bookId.section(QLatin1Char(':'), 0, 0); }

// ISO text is tried first, the server's own format second. The result may be invalid; resultRows
// takes an invalid from or to as no limit on that side.
QDateTime timeOf(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        t = FormatUtil::parseServerTime(text);
    return t;
}

// The apostrophe goes in before the quoting, so it ends up inside the quotes. For example -5
// parses as a number and stays as it is, =A1 becomes '=A1, and -a,"b" becomes "'-a,""b""".
QString csvField(QString text)
{
    // A cell a spreadsheet would take for a formula (typed by whoever
    // answered) is kept as text; a plain number stays a number.
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    bool number = false;
    text.toDouble(&number);
    if (!text.isEmpty() && formulaStarts.contains(text.front()) && !number)
        text.prepend(QLatin1Char('\''));
    if (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))) {
        // Inner quotes are doubled before the outer pair is added; the other way round the
        // enclosing quotes would be doubled too.
        text.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + text + QLatin1Char('"');
    }
    return text;
}

// What one answer of a result says was answered, as a cell: the texts typed,
// the texts of the options picked, or the numbers given (a scale's value).
// A skipped question answered nothing.
QString answeredText(const Json &answer, const Json &question)
{
    if (answer.value("skip", false) == true)
        return {};
    QStringList parts;
    // Typed values win: when the answer has a values array, indexes are not looked at, even if the
    // array is empty. Values that are not strings are written as their JSON text.
    if (answer.contains("values") && answer["values"].is_array()) {
        for (const Json &value : answer["values"])
            parts << (value.is_string() ? QString::fromStdString(value.get<std::string>())
                                        : QString::fromStdString(value.dump()));
        return parts.join(QStringLiteral(", "));
    }
    if (!answer.contains("indexes") || !answer["indexes"].is_array())
        return {};
    const QString type = jsonText(answer, "questionType");
    // Only for these types is an index a position in the question's options. For other types the
    // index is itself the answer, so a 3 is shown as "3" even if the question lists options.
    const bool picks = type == QLatin1String("Select") || type == QLatin1String("SelPic")
        || type == QLatin1String("Point") || type == QLatin1String("Selective");
    // Points into question rather than copying the options, so it is good only while question
    // lives. It stays null when the question is unknown, and the numbers are then shown instead.
    const Json *options = question.is_object() && question.contains("answers") && question["answers"].is_array()
        ? &question["answers"] : nullptr;
    for (const Json &index : answer["indexes"]) {
        if (!index.is_number_integer())
            continue;
        const qint64 i = index.get<qint64>();
        QString text;
        // Indexes count from 0: with options Red and Blue, [1] gives "Blue", while [5] is out of
        // range and gives "5". An option without a value shows its title, and one with neither
        // shows its index, so no pick vanishes from the cell.
        if (picks && options && i >= 0 && i < qint64(options->size())) {
            const Json &option = (*options)[size_t(i)];
            text = jsonText(option, "value");
            if (text.isEmpty())
                text = jsonText(option, "title");
        }
        parts << (text.isEmpty() ? QString::number(i) : text);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

// Replaces a result with the same resultId instead of refusing it, as the save route does. It
// checks neither permission nor limits, and leaves other results of the same user and book in
// place.
void FolvanexServer::putResult(const Json &result)
{
    std::lock_guard lock(_mutex);
    const QString id = jsonText(result, "resultId");
    _results.removeIf([&](const Json &r) { return jsonText(r, "resultId") == id; });
    _results.append(result);
    if (_store)
        _store->putResult(id, result);
}

// Returns the list by value, so the caller can go through it after the lock is released.
QList<Json> FolvanexServer::results() const
{
    std::lock_guard lock(_mutex);
    return _results;
}

// Builds the table for both exports, heading row first; with no matching result that row is all
// there is. bookId may be "id" for every revision or "id:revision" for one. Ownership is not
// checked here: the download handler does that before calling.
QList<QList<QString>> FolvanexServer::resultRows(const QString &bookId, const QDateTime &from, const QDateTime &to,
                                             bool details) const
{
    // Columns: who, when, the score; with details one column per question:
    // an exam's points for it, a questionnaire's answer (a questionnaire
    // earns no points, so its points would say nothing).
    const SyncRepository::Item *item = _repo->item(bookIdPart(bookId));
    // An unknown book leaves this null, which gives no question columns and treats the book as not
    // an exam.
    const Json book = item ? _repo->book(item->uuid) : Json();
    const bool exam = book.is_object() && jsonText(book, "type") == QLatin1String("Exam");
    QStringList questionIds;
    QHash<QString, Json> questions;
    if (details && book.is_object() && book.contains("questions") && book["questions"].is_array())
        for (const Json &q : book["questions"]) {
            questionIds << jsonText(q, "id");
            questions.insert(jsonText(q, "id"), q);
        }
    QList<QList<QString>> rows;
    QList<QString> head{QStringLiteral("Name"), QStringLiteral("User"), QStringLiteral("Date"), QStringLiteral("Revision"),
                        QStringLiteral("Score"), QStringLiteral("Perfect score")};
    // Columns are named by position in the book as it is now, while cells are matched by question
    // id. An answer to a question no longer in the book therefore has no column.
    for (int i = 0; i < questionIds.size(); ++i)
        head << QStringLiteral("Q%1").arg(i + 1);
    rows << head;
    // The test for a colon is needed because section with -1 returns the whole text when there is
    // none: "b1" would be taken as revision "b1" and match nothing. "b1:3" gives "3".
    const QString revision = bookId.contains(QLatin1Char(':')) ? bookId.section(QLatin1Char(':'), -1) : QString();
    for (const Json &saved : _results) {
        if (bookIdPart(jsonText(saved, "bookId")) != bookIdPart(bookId))
            continue;
        if (!revision.isEmpty() && QString::number(integerOf(saved, "revisionId")) != revision)
            continue;
        const QDateTime when = timeOf(jsonText(saved, "date"));
        // Both limits are inclusive: a result dated exactly at from or to is kept.
        if ((from.isValid() && when < from) || (to.isValid() && when > to))
            continue;
        const Json result = decodedResult(saved);
        // A user id that is not in _users gives empty name cells, but the row is kept. Trimming
        // removes the space left over when the first or last name is empty.
        const User user = _users.value(jsonText(saved, "userId"));
        QList<QString> row{(user.firstName + QLatin1Char(' ') + user.lastName).trimmed(), user.userName,
                           jsonText(saved, "date"), QString::number(integerOf(saved, "revisionId")),
                           QString::number(integerOf(result, "score")), QString::number(integerOf(result, "perfectScore"))};
        // Each question adds a cell, empty when unanswered, so the row stays aligned with the
        // heading. If a result answers the same question twice, the later answer is shown.
        for (const QString &questionId : questionIds) {
            QString cell;
            if (result.contains("answers") && result["answers"].is_array())
                for (const Json &answer : result["answers"])
                    if (jsonText(answer, "questionId") == questionId)
                        cell = exam ? QString::number(integerOf(answer, "score"))
                                    : answeredText(answer, questions.value(questionId));
            row << cell;
        }
        rows << row;
    }
    return rows;
}

void FolvanexServer::registerResults()
{
    _routes.insert(QStringLiteral("/api/saveQAEXResult"), signedIn([this](const Request &request, const QString &userId) {
        const Json body = request.json();
        const QString resultId = jsonText(body, "resultId");
        const QString bookId = jsonText(body, "bookId");
        if (!body.is_object() || resultId.isEmpty() || bookId.isEmpty() || jsonText(body, "result").isEmpty())
            return refusal(400, QStringLiteral("Bad request"));
        const SyncRepository::Item *item = _repo->item(bookIdPart(bookId));
        if (!item || item->deleted || item->metatype != 2 || !(_repo->permissionOf(*item, userId) & SyncRepository::kRead))
            return refusal(403, QStringLiteral("Permission denied"));
        // Result ids are unique across all users and books, so sending the same save twice is
        // refused the second time instead of stored again.
        for (const Json &saved : std::as_const(_results))
            if (jsonText(saved, "resultId") == resultId)
                return refusal(500, QStringLiteral("result already exists"));
        // Overwriting is the default: only an explicit false turns it off. With false, a user's
        // first result for the book stands and later ones are refused.
        const bool overwritable = !body.contains("overwritable") || !body["overwritable"].is_boolean()
            || body["overwritable"].get<bool>();
        // The revision is ignored, so a result for "b1:2" replaces the same user's result for
        // "b1:1".
        const auto mine = [&](const Json &saved) {
            return jsonText(saved, "userId") == userId && bookIdPart(jsonText(saved, "bookId")) == item->uuid;
        };
        if (!overwritable && std::any_of(_results.cbegin(), _results.cend(), mine))
            return refusal(500, QStringLiteral("result already exists"));
        // Results about to be replaced are left out of the count, so a user at the limit can still
        // answer the same book again. The check comes before any removal, so a refusal leaves the
        // earlier result intact.
        if (holdsAtLeast(_results, _limits.savedResults,
                         [&](const Json &saved) { return jsonText(saved, "userId") == userId && !mine(saved); }))
            return overHolding(QStringLiteral("results"));
        // A book that may be answered again keeps the latest answer of each user.
        for (const Json &saved : std::as_const(_results))
            if (mine(saved) && _store)
                _store->removeResult(jsonText(saved, "resultId"));
        // The list is emptied only after the loop above, which needs these entries to find the ids
        // to remove from _store.
        _results.removeIf(mine);
        Json stored = body;
        // The signed-in user replaces any userId sent in the body; mine, the limit and the exports
        // all rely on this field.
        stored["userId"] = toStd(userId);
        // A missing date is filled in, since the summaries sort by it and the exports filter on
        // it.
        if (jsonText(stored, "date").isEmpty())
            stored["date"] = toStd(now());
        _results.append(stored);
        if (_store)
            _store->putResult(resultId, stored);
        return Reply::ok();
    }));

    // Makes the handler for either kind of book. The flag is captured by value because the handler
    // runs long after this function has returned.
    auto summaries = [this](bool exams) {
        return signedIn([this, exams](const Request &request, const QString &userId) {
            const Json body = request.json();
            // Without a whole number the list stops at 32 entries; zero or less gives an empty
            // list.
            const qint64 number = body.is_object() && body.contains("number") && body["number"].is_number_integer()
                ? body["number"].get<qint64>() : 32;
            const bool withCover = body.is_object() && body.value("includeBookCoverImage", false) == true;
            struct Group {
                QString bookId;
                QString latest;
                // Distinct users, whereas count is the number of results. The two can differ,
                // since putResult may leave several results of one user for a book.
                QSet<QString> users;
                // Scores are whatever the results say: summed wide, never
                // overflowing.
                long double points = 0;
                int count = 0;
            };
            std::map<QString, Group> groups; // by "id:revision"
            for (const Json &saved : std::as_const(_results)) {
                const QString id = bookIdPart(jsonText(saved, "bookId"));
                const SyncRepository::Item *item = _repo->item(id);
                if (!item || item->metatype != 2 || item->ownerId != userId)
                    continue;
                const Json book = _repo->book(id);
                const bool isExam = book.is_object() && jsonText(book, "type") == QLatin1String("Exam");
                // Any book whose type is not "Exam" is counted as a questionnaire.
                if (isExam != exams)
                    continue;
                // The revision comes from revisionId, not from a suffix in the saved bookId, so
                // each revision of a book gets its own entry, such as "b1:3".
                const QString key = id + QLatin1Char(':') + QString::number(integerOf(saved, "revisionId"));
                Group &group = groups[key];
                group.bookId = key;
                group.users.insert(jsonText(saved, "userId"));
                group.points += (long double)integerOf(decodedResult(saved), "score");
                group.count += 1;
                // Dates are compared as text, here and in the sort below, so they are not parsed
                // as resultRows does.
                group.latest = qMax(group.latest, jsonText(saved, "date"));
            }
            std::vector<const Group *> ordered;
            // The pointers stay valid because groups is not changed after this.
            for (const auto &[key, group] : groups)
                ordered.push_back(&group);
            std::sort(ordered.begin(), ordered.end(), [](const Group *a, const Group *b) { return a->latest > b->latest; });
            Json list = Json::array();
            for (const Group *group : ordered) {
                // Cut after sorting, so the newest entries remain, and before the cover is read,
                // so no file is loaded for an entry that is not sent.
                if (qint64(list.size()) >= number)
                    break;
                const QString id = bookIdPart(group->bookId);
                const Json book = _repo->book(id);
                Json entry = Json::object();
                entry["bookId"] = toStd(group->bookId);
                entry["questionBookName"] = toStd(jsonText(book, "title"));
                if (exams) {
                    entry["examineeNumber"] = qint64(group->users.size());
                    // The average is per result, not per user, and is sent as text with one
                    // decimal: scores 70, 85 and 90 give 245 / 3, "81.7".
                    entry["averagePoint"] = toStd(QString::number(double(group->points / qMax(1, group->count)), 'f', 1));
                } else {
                    entry["questionnaireNumber"] = qint64(group->users.size());
                }
                // The cover is read only from the book's own folder: the key's
                // item, decided as every route decides it, must be this book.
                QString cover;
                const QString coverName = jsonText(book, "coverFileName");
                const QString coverKey = storageKey(id, coverName);
                if (withCover && PathSafety::isSafeName(coverName) && SyncRepository::itemOfKey(coverKey) == id)
                    if (const auto bytes = readBlob(coverKey))
                        cover = QString::fromLatin1(bytes->toBase64());
                // The key is present in every entry, with an empty string when no cover was asked
                // for or none could be read.
                entry["bookCoverImage"] = toStd(cover);
                entry["defaultCover"] = book.is_object() && book.contains("defaultCover") ? book["defaultCover"] : Json(nullptr);
                list.push_back(std::move(entry));
            }
            return Reply::ok(list);
        });
    };
    _routes.insert(QStringLiteral("/api/getLastExaminationResult"), summaries(true));
    _routes.insert(QStringLiteral("/api/getLastQuestionnaireResult"), summaries(false));

    // Makes both export handlers; they share the owner check and the rows and differ only in the
    // format written.
    auto download = [this](bool csv) {
        return signedIn([this, csv](const Request &request, const QString &userId) {
            const Json body = request.json();
            const QString bookId = jsonText(body, "bookId");
            // The item is looked up by the id part alone, while resultRows gets the full bookId so
            // it can still filter by revision.
            const SyncRepository::Item *item = _repo->item(bookIdPart(bookId));
            if (!item || item->metatype != 2 || item->ownerId != userId)
                return refusal(403, QStringLiteral("Permission denied"));
            const bool details = body.value("includeDetails", false) == true;
            const QList<QList<QString>> rows =
                resultRows(bookId, timeOf(jsonText(body, "from")), timeOf(jsonText(body, "to")), details);
            Reply reply;
            if (csv) {
                reply.contentType = "text/csv";
                QString text;
                for (const QList<QString> &row : rows) {
                    QStringList cells;
                    // Every cell passes through csvField, headings included, because names and
                    // answers may hold commas, quotes or line breaks that would split a row.
                    for (const QString &cell : row)
                        cells << csvField(cell);
                    text += cells.join(QLatin1Char(',')) + QLatin1Char('\n');
                }
                reply.body = text.toUtf8();
            } else {
                reply.contentType = "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet";
                // The rows go in as they are, without the CSV quoting or the added apostrophe.
                reply.body = XlsxSheet::write(rows);
            }
            return reply;
        });
    };
    _routes.insert(QStringLiteral("/api/downloadQAResultCSV"), download(true));
    _routes.insert(QStringLiteral("/api/downloadQAResultXLSX"), download(false));
}
