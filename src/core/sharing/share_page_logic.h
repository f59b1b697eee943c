#pragma once

#include "sharing/share_page_ports.h"
#include "net/records/response_bean.h"
#include "net/records/sharing_book.h"
#include "questions/book_wrapper.h"
#include "sharing/share_model.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// The sharing page's operations over its model.
class SharePageLogic {
public:
    SharePageLogic(ShareModel &model, SharePagePorts ports) : _model(model), _ports(std::move(ports)) {}

    // Refills the model's two lists: the signed-in user's own records (the
    // owner compared exactly) in the server's order, each joined by id to
    // its local entry, or to a placeholder book made from the record. False
    // when the server's list could not be had: the lists then keep what the
    // last load put there (a failed request says nothing about what is
    // shared), and failureText() says why. Does not notify.
    QCoro::Task<bool> getSharingBooks();
    // Why the last load failed, for the user.
    QString failureText() const { return _failure; }

    // Sends one record.
    QCoro::Task<ResponseBean> updateBook(SharingBook book);
    // Why a send was refused, in the user's words (any code, a lost reply).
    static QString refusalText(const ResponseBean &reply);

    // The settings record first, then the books that receive it: each book
    // is sent with the settings under its id, in order; a failed one does
    // not stop the rest. Returns the titles (or ids) of the books that
    // failed. Fewer than two elements: nothing is sent. Notifies once
    // something was sent.
    QCoro::Task<QStringList> updateBooks(std::vector<SharingBook> list);

    // Stops all sharing of the book (a record with only its id); true when
    // the server took it. Notifies either way.
    QCoro::Task<bool> stopSharing(SharingBook book);

    // The two lists of a load.
    struct Joined {
        std::vector<SharingBook> shared;
        std::vector<SharingBook> notShared;
    };
    // The join by itself: the owner's records, each joined to the first
    // local entry of its id (`localById`), or to a placeholder book made
    // from the record. Touches nothing but its arguments, so it runs on a
    // worker.
    static Joined joinRecords(std::vector<SharingBook> records, QHash<QString, BookWrapperPtr> localById,
                              std::optional<QString> owner);
    // The first entry of each id among `local`.
    static QHash<QString, BookWrapperPtr> byId(const std::vector<BookWrapperPtr> &local);
    // The join into the model's lists, here and now.
    static void join(ShareModel &model, std::vector<SharingBook> records, const std::vector<BookWrapperPtr> &local,
                     const std::optional<QString> &owner);

private:
    ShareModel &_model;
    SharePagePorts _ports;
    QString _failure;
};
