/*
 * Builds the sharing page's two lists and sends changes of a book's sharing to the server. A load
 * reads the server's records and the local books through the ports, indexes the books by id, joins
 * the records on a worker and only then fills the model. Sends go through updateBook one record at
 * a time and leave the lists as they are, so new contents need another load or join. Coroutines
 * that use the model after waiting hold it in a QPointer and test it first, since it can be
 * destroyed meanwhile.
 */
#include "sharing/share_page_logic.h"

#include "net/api_service.h"
#include "base/workers/worker_task.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>

// Null entries and books with a missing or empty id are left out; joinRecords relies on this when
// it looks up a record that has no id.
QHash<QString, BookWrapperPtr> SharePageLogic::byId(const std::vector<BookWrapperPtr> &local)
{
    QHash<QString, BookWrapperPtr> ids;
    ids.reserve(qsizetype(local.size()));
    for (const BookWrapperPtr &entry : local)
        if (entry)
            if (std::optional<QString> id = entry->id(); id && !id->isEmpty() && !ids.contains(*id))
                ids.insert(std::move(*id), entry);
    return ids;
}

SharePageLogic::Joined SharePageLogic::joinRecords(std::vector<SharingBook> records,
                                                   QHash<QString, BookWrapperPtr> localById,
                                                   std::optional<QString> owner)
{
    Joined out;
    // With nobody signed in no record can be the user's own, so both lists come back empty, and a
    // load still counts as successful.
    if (!owner)
        return out;
    for (SharingBook &record : records) {
        if (record.owner != owner)
            continue;
        // A record without an id is looked up under the empty string, which byId never stores, so
        // it gets a placeholder.
        const QString id = record.uuid.value_or(QString());
        if (const auto found = localById.constFind(id); found != localById.constEnd()) {
            // The record shares the local entry's wrapper, not a copy of the book.
            record.bookWrapper = found.value();
        } else {
            // A book this machine lacks: made as the constructor makes a
            // book, with the record's id, title and description.
            auto placeholder = std::make_shared<Book>();
            placeholder->id = record.uuid;
            placeholder->setTitle(record.title);
            placeholder->bookDescription = record.description;
            record.bookWrapper = std::make_shared<NormalBookWrapper>(std::move(placeholder));
        }
        // isShare() has to be asked before the move empties the record. Appending keeps the
        // incoming order within each list.
        if (record.isShare())
            out.shared.push_back(std::move(record));
        else
            out.notShared.push_back(std::move(record));
    }
    return out;
}

void SharePageLogic::join(ShareModel &model, std::vector<SharingBook> records, const std::vector<BookWrapperPtr> &local,
                          const std::optional<QString> &owner)
{
    Joined joined = joinRecords(std::move(records), byId(local), owner);
    model.sharedBooks = std::move(joined.shared);
    model.notSharedBooks = std::move(joined.notShared);
}

namespace {
QCoro::Task<std::optional<std::vector<SharingBook>>> pageNoListing() { co_return std::nullopt; }
QCoro::Task<std::vector<BookWrapperPtr>> pageNoLocalBooks() { co_return std::vector<BookWrapperPtr>(); }
} // namespace

QCoro::Task<bool> SharePageLogic::getSharingBooks()
{
    QPointer<ShareModel> model(&_model);
    // The server's list and the local books are read at the same time: the
    // load takes as long as the slower of the two, not both.
    QCoro::Task<std::optional<std::vector<SharingBook>>> listing = _ports.listSharing ? _ports.listSharing()
                                                                                     : pageNoListing();
    // A QCoro task starts running when it is called, so both reads are under way before the first
    // co_await below. Awaiting each call where it is made would run them one after the other.
    QCoro::Task<std::vector<BookWrapperPtr>> reading = _ports.localBooks ? _ports.localBooks() : pageNoLocalBooks();
    std::optional<std::vector<SharingBook>> records = co_await listing;
    std::vector<BookWrapperPtr> local = co_await reading;
    if (!model)
        co_return false;
    // The name is asked for after the waits, so the records are matched against whoever is signed
    // in now, not when the load began.
    const std::optional<QString> owner = model->ports().signedInUserName ? model->ports().signedInUserName()
                                                                         : std::nullopt;
    if (!records) {
        const QString reason = _ports.failureReason ? _ports.failureReason() : QString();
        _failure = reason.isEmpty() ? QCoreApplication::translate("SharePage", "The server did not answer as expected.")
                                    : reason;
        co_return false;
    }
    _failure.clear();
    model->skippedRecords = _ports.skippedRecords ? _ports.skippedRecords() : QStringList();
    // The ids are read here, where the books live; the matching of
    // thousands of records runs on a worker.
    QHash<QString, BookWrapperPtr> ids = byId(local);
    // The lambda owns all it works on, so the worker shares no list with this thread; it is
    // mutable because the records and ids are moved on into the join.
    auto work = [records = std::move(records), ids = std::move(ids), owner]() mutable {
        return joinRecords(std::move(records).value_or(std::vector<SharingBook>()), std::move(ids), owner);
    };
    Joined joined = co_await onWorker<Joined>(std::move(work));
    // The join was another wait, so the model is tested again before its lists are replaced.
    if (!model)
        co_return false;
    model->sharedBooks = std::move(joined.shared);
    model->notSharedBooks = std::move(joined.notShared);
    co_return true;
}

QCoro::Task<ResponseBean> SharePageLogic::updateBook(SharingBook book)
{
    // The copy lives in this coroutine's frame, so the function stays alive until the reply is in,
    // even if the model and its ports go first.
    const auto send = _model.ports().setSharing;
    if (!send)
        co_return ResponseBean::failure(QStringLiteral("Sharing is not available."));
    co_return co_await send(std::move(book));
}

QString SharePageLogic::refusalText(const ResponseBean &reply) { return ApiService::sharingRefusalText(reply); }

QCoro::Task<QStringList> SharePageLogic::updateBooks(std::vector<SharingBook> list)
{
    if (list.size() < 2)
        co_return QStringList();
    QPointer<ShareModel> model(&_model);
    SharingBook settings = list.front();
    QStringList failed;
    for (size_t i = 1; i < list.size(); ++i) {
        // Only the id changes from one send to the next: for a list of settings, A and B, the
        // settings go out twice, first under A's id, then under B's.
        settings.uuid = list[i].uuid;
        const ResponseBean reply = co_await updateBook(settings);
        // Without the model the next updateBook would reach through a dead reference, so the
        // remaining books stay unsent and only the failures so far are returned.
        if (!model)
            co_return failed;
        if (reply.code != 200)
            failed << list[i].title.value_or(list[i].uuid.value_or(QString()));
    }
    model->notify();
    co_return failed;
}

QCoro::Task<bool> SharePageLogic::stopSharing(SharingBook book)
{
    QPointer<ShareModel> model(&_model);
    SharingBook none;
    none.uuid = book.uuid;
    const ResponseBean reply = co_await updateBook(none);
    // Only the notification depends on the model; the server's answer is returned even when the
    // model is gone.
    if (model)
        model->notify();
    co_return reply.code == 200;
}
