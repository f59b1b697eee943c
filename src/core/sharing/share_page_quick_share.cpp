/*
 * Works out the sharing record that results from adding one user to one book, without sending it.
 * The name is checked first, so a refused one costs no request; then the current sharing is read
 * and the user is merged into it, or a new record is made. The caller gets either the record to
 * send or the text of the refusal.
 */
#include "sharing/share_page_quick_share.h"

#include <QCoreApplication>

QCoro::Task<QuickShareOutcome> QuickShare::share(SharingPorts ports, QString uuid, QString name, Permission permission)
{
    // Trimming comes first, so a name of blanks alone counts as empty and the comparisons below
    // ignore surrounding spaces.
    name = name.trimmed();
    if (name.isEmpty())
        co_return QuickShareOutcome{std::nullopt,
                                    QCoreApplication::translate("QuickShare", "Please enter the user to share with.")};
    const std::optional<QString> self = ports.signedInUserName ? ports.signedInUserName() : std::nullopt;
    if (self && self->toLower() == name.toLower())
        co_return QuickShareOutcome{std::nullopt, QCoreApplication::translate(
                                                      "QuickShare", "Books are not allowed to share to yourself!")};

    SharingUsers user;
    user.enabled = true;
    user.userName = name;
    user.permission = permission.permission;

    SharingFetch fetched;
    if (ports.getSharingBook)
        fetched = co_await ports.getSharingBook(uuid);
    if (fetched.failed)
        co_return QuickShareOutcome{std::nullopt,
                                    QCoreApplication::translate("QuickShare",
                                                                "The book's sharing could not be read. Nothing was "
                                                                "changed; please try again.")};
    SharingBook book;
    if (!fetched.book) {
        book = SharingBook(self, {user}, uuid);
    } else {
        book = *fetched.book;
        book.enableAccessCode = false;
        bool replaced = false;
        for (SharingUsers &entry : book.sharedUsers)
            if (entry.userName && entry.userName->toLower() == name.toLower()) {
                // Only the first match takes the new entry; later ones are dropped below. With
                // users x, b, y, B and the name "b", this loop renews the second entry and the
                // erase removes the fourth, leaving x, b, y.
                if (!replaced)
                    entry = user;
                replaced = true;
            }
        // Any further entry of the same user goes: the user is held once.
        if (replaced) {
            // Captured by reference, so the flag holds even if the algorithm copies the predicate.
            bool kept = false;
            std::erase_if(book.sharedUsers, [&](const SharingUsers &entry) {
                if (!entry.userName || entry.userName->toLower() != name.toLower())
                    return false;
                if (!kept) {
                    kept = true;
                    return false;
                }
                return true;
            });
        } else {
            book.sharedUsers.push_back(user);
        }
    }
    // Set for both branches, so the record carries the id that was asked for, whatever the fetched
    // one held.
    book.uuid = uuid;
    co_return QuickShareOutcome{std::move(book), QString()};
}
