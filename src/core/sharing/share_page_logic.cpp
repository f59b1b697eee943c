#include "sharing/share_page_logic.h"

#include "net/api_service.h"
#include "questions/config_data_manager.h"

#include <QHash>
#include <QPointer>

SharePagePorts SharePagePorts::standard()
{
    SharePagePorts ports;
    ports.listSharing = []() -> QCoro::Task<std::optional<std::vector<SharingBook>>> {
        co_return co_await ApiService::_getInstance().getSharingBooks();
    };
    ports.localBooks = []() -> QCoro::Task<std::vector<BookWrapperPtr>> {
        co_return co_await ConfigDataManager::instance().getBooks();
    };
    return ports;
}

void SharePageLogic::join(ShareModel &model, std::vector<SharingBook> records, const std::vector<BookWrapperPtr> &local,
                          const std::optional<QString> &owner)
{
    model.sharedBooks.clear();
    model.notSharedBooks.clear();
    // The first local entry of each id: one lookup per record, not a scan.
    QHash<QString, BookWrapperPtr> byId;
    byId.reserve(qsizetype(local.size()));
    for (const BookWrapperPtr &entry : local)
        if (entry)
            if (const std::optional<QString> id = entry->id(); id && !byId.contains(*id))
                byId.insert(*id, entry);
    for (SharingBook &record : records) {
        if (!owner || record.owner != owner)
            continue;
        const QString id = record.uuid.value_or(QString());
        if (const auto found = byId.constFind(id); found != byId.constEnd() && !id.isEmpty()) {
            record.bookWrapper = found.value();
        } else {
            Book::Args args;
            args.id = record.uuid;
            args.title = record.title;
            BookPtr placeholder = Book::create(args);
            placeholder->bookDescription = record.description;
            record.bookWrapper = std::make_shared<NormalBookWrapper>(placeholder);
        }
        if (record.isShare())
            model.sharedBooks.push_back(std::move(record));
        else
            model.notSharedBooks.push_back(std::move(record));
    }
}

QCoro::Task<bool> SharePageLogic::getSharingBooks()
{
    QPointer<ShareModel> model(&_model);
    const auto list = _ports.listSharing;
    const auto localBooks = _ports.localBooks;
    std::optional<std::vector<SharingBook>> records;
    if (list)
        records = co_await list();
    std::vector<BookWrapperPtr> local;
    if (localBooks)
        local = co_await localBooks();
    if (!model)
        co_return false;
    const std::optional<QString> owner = model->ports().signedInUserName ? model->ports().signedInUserName()
                                                                         : std::nullopt;
    join(*model, records ? std::move(*records) : std::vector<SharingBook>(), local, owner);
    co_return records.has_value();
}

QCoro::Task<ResponseBean> SharePageLogic::updateBook(SharingBook book)
{
    const auto send = _model.ports().setSharing;
    if (!send)
        co_return ResponseBean::failure(QStringLiteral("Sharing is not available."));
    co_return co_await send(std::move(book));
}

QCoro::Task<QStringList> SharePageLogic::updateBooks(std::vector<SharingBook> list)
{
    if (list.size() < 2)
        co_return QStringList();
    QPointer<ShareModel> model(&_model);
    SharingBook settings = list.front();
    QStringList failed;
    for (size_t i = 1; i < list.size(); ++i) {
        settings.uuid = list[i].uuid;
        const ResponseBean reply = co_await updateBook(settings);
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
    if (model)
        model->notify();
    co_return reply.code == 200;
}
