/*
 * Holds the share dialog's edits and turns them into the records to save. start() launches two
 * independent loads; apply() splits the fetched record into book, accessCode and sharingDuration,
 * the panes' methods edit these, and save() checks them and writes them back into book. Setters
 * emit changed() after updating the state, so a listener reads the new values. Coroutines hold a
 * copy of _alive and check it after a wait before they touch the dialog.
 */
#include "sharing/share_dialog_state.h"

#include "sharing/share_model.h"
#include "sharing/sharing_period.h"
#include "base/async.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QCoreApplication>

#include <algorithm>
#include <set>

namespace {

template <typename T>
bool contains(const std::vector<T> &list, const T &entry)
{
    return std::find(list.begin(), list.end(), entry) != list.end();
}

// The id alone decides, so entries that differ in title or settings still count as one book.
bool sameBook(const SharingBook &a, const SharingBook &b) { return a.uuid == b.uuid; }

} // namespace

// The English text and the context "ShareDialog" together are the key for the translation;
// changing either one loses the translated text.
QString ShareDialogState::selfShareText() { return QCoreApplication::translate("ShareDialog", "Books are not allowed to share to yourself!"); }
QString ShareDialogState::noCodeText() { return QCoreApplication::translate("ShareDialog", "Please generate an Access Code!"); }
QString ShareDialogState::emptyPeriodText()
{
    return QCoreApplication::translate("ShareDialog", "The sharing period must end after it begins.");
}
QString ShareDialogState::noScopeText() { return QCoreApplication::translate("ShareDialog", "Please select workgroup!"); }
QString ShareDialogState::fetchFailedText()
{
    return QCoreApplication::translate("ShareDialog", "The book's sharing could not be read, so it cannot be changed now. Please close this dialog and try again.");
}
QString ShareDialogState::fetchPendingText() { return QCoreApplication::translate("ShareDialog", "The book's sharing is still being read. Please wait a moment."); }

// _pane is chosen from the member _uuid, since the argument of that name has been moved from by
// then. This relies on _uuid being declared before _pane.
ShareDialogState::ShareDialogState(ShareModel &model, std::optional<QString> uuid, std::optional<QString> title,
                                   QObject *parent)
    : QObject(parent), _model(model), _uuid(std::move(uuid)), _title(std::move(title)),
      _pane(_uuid ? Pane::Settings : Pane::BookList)
{
    if (_uuid) {
        const auto &shared = _model.sharedBooks;
        const auto it = std::find_if(shared.begin(), shared.end(), [&](const SharingBook &b) { return b.uuid == _uuid; });
        // A book already listed as shared is shown with its full entry; for another one an entry
        // is made from the id and title alone.
        if (it != shared.end()) {
            targetBooks.push_back(*it);
        } else {
            SharingBook entry;
            entry.uuid = _uuid;
            entry.title = _title;
            targetBooks.push_back(entry);
        }
    }
}

ShareDialogState::~ShareDialogState() { *_alive = false; }

void ShareDialogState::start()
{
    fireAndForget(loadGroups());
    if (_uuid) {
        // Pending is set before the coroutine starts: a load that finishes without waiting sets
        // its own result, which a later assignment would overwrite.
        _fetch = Fetch::Pending;
        fireAndForget(loadSharing());
    }
}

QCoro::Task<> ShareDialogState::loadGroups()
{
    const std::shared_ptr<bool> alive = _alive;
    if (!_model.ports().getGroups)
        co_return;
    const std::optional<std::vector<SharedGroups>> groups = co_await _model.ports().getGroups();
    if (!*alive)
        co_return;
    // No value means the request failed; an empty list is a valid answer and passes on to the
    // insert below.
    if (!groups) {
        // Without them the dialog offers no group and no workgroup scope:
        // the user is told why rather than left to think there are none.
        LoadingManager::showErrorSync(
            QCoreApplication::translate("ShareDialog", "The groups to share with could not be loaded."));
        co_return;
    }
    // Each insert adds to the list; offeredGroups() later drops repeated ids.
    candidateGroups.insert(candidateGroups.end(), groups->begin(), groups->end());
    emit changed();
}

QCoro::Task<> ShareDialogState::loadSharing()
{
    const std::shared_ptr<bool> alive = _alive;
    SharingFetch fetched;
    if (_model.ports().getSharingBook)
        fetched = co_await _model.ports().getSharingBook(*_uuid);
    if (!*alive)
        co_return;
    // After a failure the edited fields stay untouched, and save() refuses as long as the state is
    // Failed.
    if (fetched.failed) {
        _fetch = Fetch::Failed;
        emit changed();
        co_return;
    }
    _fetch = Fetch::Loaded;
    apply(fetched.book);
    emit changed();
}

void ShareDialogState::apply(const std::optional<SharingBook> &fetched)
{
    // No record means nothing is shared yet, so editing starts from an empty one. The assignment
    // replaces the whole book, members included.
    book = fetched.value_or(SharingBook());
    accessCode.enabled = book.enableAccessCode.value_or(false);
    accessCode.permission = Permission(book.accessCodePermission.value_or(Permission::view));
    accessCode.code = book.accessCode;
    accessCode.sharableTo = book.accessCodeSharableTo;
    sharingDuration.enabled = book.enableSharingDuration.value_or(false);
    // The dates of a switched-off period are not taken over. Server times are turned into local
    // time for editing.
    if (sharingDuration.enabled) {
        if (book.sharingBeginsAt)
            sharingDuration.from = FormatUtil::parseServerTime(*book.sharingBeginsAt).toLocalTime();
        if (book.sharingEndsAt)
            sharingDuration.to = FormatUtil::parseServerTime(*book.sharingEndsAt).toLocalTime();
    }
    // This must follow the assignments above, because it reads enabled and clears what a
    // switched-off code may have brought along.
    normalizeAccessCode();
}

void ShareDialogState::normalizeAccessCode()
{
    // An enabled code is left alone, so callers must set enabled before calling this.
    if (accessCode.enabled)
        return;
    accessCode.code.reset();
    accessCode.permission = Permission();
    // "none" is the value that sharableLabel() shows as "Select Workgroup" and that save() refuses
    // for an enabled code.
    accessCode.sharableTo = QStringLiteral("none");
}

// ---------------------------------------------------------------- book list

bool ShareDialogState::isSelected(const SharingBook &entry) const
{
    return std::any_of(selectedBooks.begin(), selectedBooks.end(), [&](const SharingBook &b) { return sameBook(b, entry); });
}

void ShareDialogState::toggleBook(const SharingBook &entry)
{
    // Ticking appends, so order follows the last tick: with A and B ticked, unticking A and
    // ticking it again gives B, A.
    const auto it = std::find_if(selectedBooks.begin(), selectedBooks.end(),
                                 [&](const SharingBook &b) { return sameBook(b, entry); });
    if (it != selectedBooks.end())
        selectedBooks.erase(it);
    else
        selectedBooks.push_back(entry);
    emit changed();
}

bool ShareDialogState::next()
{
    if (selectedBooks.empty())
        return false;
    // targetBooks is a copy for display; save() reads selectedBooks.
    targetBooks = selectedBooks;
    _pane = Pane::Settings;
    emit changed();
    return true;
}

void ShareDialogState::backToBookList()
{
    // A dialog opened for one book has no list to return to.
    if (!multiBook())
        return;
    _pane = Pane::BookList;
    emit changed();
}

// ---------------------------------------------------------------- settings

void ShareDialogState::removeUser(const SharingUsers &user)
{
    // Erases each entry equal to the given one; with no match the list stays as it is, yet
    // changed() is still emitted.
    std::erase(book.sharedUsers, user);
    emit changed();
}

void ShareDialogState::removeGroup(const SharedGroups &group)
{
    std::erase(book.sharedGroups, group);
    emit changed();
}

void ShareDialogState::setAccessCodeEnabled(bool on)
{
    if (on) {
        // Code and members exclude each other, so switching the code on empties both member lists.
        // Switching it off again does not bring them back.
        book.sharedGroups.clear();
        book.sharedUsers.clear();
    } else {
        accessCode.code.reset();
    }
    accessCode.enabled = on;
    // Runs after enabled is assigned: switching on makes it do nothing, switching off resets
    // permission and scope too.
    normalizeAccessCode();
    emit changed();
}

void ShareDialogState::setAccessCode(const std::optional<QString> &code)
{
    accessCode.code = code;
    emit changed();
}

void ShareDialogState::setSharableTo(const QString &value)
{
    accessCode.sharableTo = value;
    emit changed();
}

void ShareDialogState::setPeriodEnabled(bool on)
{
    // The current time comes from the ports, the same source save() uses when an end of the period
    // is missing.
    SharingPeriod::setEnabled(sharingDuration, on, _model.ports().now());
    emit changed();
}

void ShareDialogState::openAddPane()
{
    userPermission = Permission();
    groupPermission = Permission();
    selectedGroups.clear();
    // Members are about to be added, which rules out an access code. closeAddPane() only changes
    // the pane, so leaving without adding does not restore the code.
    accessCode.enabled = false;
    accessCode.code.reset();
    normalizeAccessCode();
    _pane = Pane::Add;
    emit changed();
}

void ShareDialogState::closeAddPane()
{
    _pane = Pane::Settings;
    emit changed();
}

// ---------------------------------------------------------------- add pane

std::vector<SharedGroups> ShareDialogState::offeredGroups() const
{
    // Groups are one group by their id: a set of the ids already shared or
    // offered keeps a reply of thousands of groups from a quadratic search.
    std::set<std::optional<QString>> seen;
    // The ids already shared go in first, so that the loop below skips those groups.
    for (const SharedGroups &group : book.sharedGroups)
        seen.insert(group.groupId);
    std::vector<SharedGroups> out;
    // insert().second is true only for an id not seen before. With g1 shared and g1, g2, g2 as
    // candidates, the result is g2 once. Groups without an id count as one group.
    for (const SharedGroups &group : candidateGroups)
        if (seen.insert(group.groupId).second)
            out.push_back(group);
    return out;
}

bool ShareDialogState::isGroupSelected(const SharedGroups &group) const { return contains(selectedGroups, group); }

void ShareDialogState::toggleGroup(const SharedGroups &group)
{
    // std::erase returns how many entries it removed; zero means the group was not ticked, so it
    // is added.
    if (!std::erase(selectedGroups, group))
        selectedGroups.push_back(group);
    emit changed();
}

std::optional<QString> ShareDialogState::add(const QString &typed)
{
    const QString name = typed.trimmed();
    // The port is optional; without it, or with nobody signed in, the check for sharing with
    // oneself is skipped.
    const std::optional<QString> me = _model.ports().signedInUserName ? _model.ports().signedInUserName() : std::nullopt;
    // Compared after trimming and in lower case, so " Anna " is refused for the user "anna".
    // Returning here leaves the pane, the ticks and both member lists as they were.
    if (!name.isEmpty() && me && name.toLower() == me->toLower())
        return selfShareText();
    if (!name.isEmpty()) {
        SharingUsers user;
        user.enabled = true;
        user.userName = name;
        user.permission = userPermission.permission;
        // The old entry goes before the new one is put in front, so the user is listed once, with
        // the permission chosen now.
        std::erase(book.sharedUsers, user);
        book.sharedUsers.insert(book.sharedUsers.begin(), user);
    }
    // Each group is taken as a copy, because enabled and permission are set for the share and must
    // not alter the ticked entry.
    for (SharedGroups group : selectedGroups) {
        group.enabled = true;
        group.permission = groupPermission.permission;
        std::erase(book.sharedGroups, group);
        // Inserting at the front reverses the order: ticking g1 and then g2 lists g2 before g1.
        book.sharedGroups.insert(book.sharedGroups.begin(), group);
    }
    selectedGroups.clear();
    _pane = Pane::Settings;
    emit changed();
    return std::nullopt;
}

// ---------------------------------------------------------------- Done

ShareDialogState::Saved ShareDialogState::save()
{
    Saved out;
    // Until the fetch has succeeded, book does not hold the server's record, so neither state may
    // produce a result. Loaded and NotNeeded go on.
    if (_fetch == Fetch::Pending) {
        out.alert = fetchPendingText();
        return out;
    }
    if (_fetch == Fetch::Failed) {
        out.alert = fetchFailedText();
        return out;
    }
    // A period that ends when (or before) it begins shares nothing at all;
    // checked before anything of the record changes.
    if (sharingDuration.enabled) {
        const QDateTime now = _model.ports().now();
        // A missing end counts as now, and one clock reading serves both. With neither set, now <=
        // now holds and the period is refused; with no start and an end tomorrow it passes.
        if (sharingDuration.to.value_or(now) <= sharingDuration.from.value_or(now)) {
            out.alert = emptyPeriodText();
            return out;
        }
    }
    book.enableAccessCode = accessCode.enabled;
    if (accessCode.enabled) {
        // An enabled code needs both a non-empty code and a chosen scope; the code is checked
        // first, so its alert comes up when both are missing.
        if (!accessCode.code || accessCode.code->isEmpty()) {
            out.alert = noCodeText();
            return out;
        }
        if (!accessCode.sharableTo || *accessCode.sharableTo == QLatin1String("none")) {
            out.alert = noScopeText();
            return out;
        }
        book.accessCodePermission = accessCode.permission.permission;
        book.accessCode = accessCode.code;
        book.accessCodeSharableTo = accessCode.sharableTo;
    } else {
        book.accessCodePermission.reset();
        book.accessCode.reset();
    }
    // The dates are written only for an enabled period, with now filling in a missing one;
    // otherwise both are cleared.
    book.enableSharingDuration = sharingDuration.enabled;
    if (sharingDuration.enabled) {
        const QDateTime now = _model.ports().now();
        book.sharingBeginsAt = FormatUtil::getTimeFormat(sharingDuration.from.value_or(now));
        book.sharingEndsAt = FormatUtil::getTimeFormat(sharingDuration.to.value_or(now));
    } else {
        book.sharingBeginsAt.reset();
        book.sharingEndsAt.reset();
    }
    // The id is set again because the fetched record may have been empty.
    if (_uuid) {
        book.uuid = _uuid;
        out.result.push_back(book);
    } else {
        // The first entry carries only the shared settings and the ticked books follow unchanged,
        // so two ticked books give three entries.
        out.result.push_back(book);
        out.result.insert(out.result.end(), selectedBooks.begin(), selectedBooks.end());
    }
    return out;
}

// ---------------------------------------------------------------- access code

QCoro::Task<> ShareDialogState::generateCode()
{
    const std::shared_ptr<bool> alive = _alive;
    if (!_model.ports().generateAccessCode)
        co_return;
    const std::optional<QString> code = co_await _model.ports().generateAccessCode();
    // Without a new code the current one stays. The flag must be tested before setAccessCode()
    // touches the dialog.
    if (!*alive || !code)
        co_return;
    setAccessCode(code);
}

std::vector<ShareDialogState::Choice> ShareDialogState::sharableChoices() const
{
    std::vector<Choice> out;
    // A group that does not say whether it is a workgroup is left out. The menu grows once
    // loadGroups() has answered; until then it offers just "all".
    for (const SharedGroups &group : candidateGroups)
        if (group.isWorkgroup.value_or(false))
            out.push_back({group.groupName.value_or(QString()), group.groupId.value_or(QString())});
    out.push_back({QCoreApplication::translate("ShareDialog", "Unlimited"), QStringLiteral("all")});
    return out;
}

QString ShareDialogState::sharableLabel() const
{
    // The two fixed values are handled before the search, since neither is a group id. A missing
    // scope reads as "none".
    const QString value = accessCode.sharableTo.value_or(QStringLiteral("none"));
    if (value == QLatin1String("none"))
        return QCoreApplication::translate("ShareDialog", "Select Workgroup");
    if (value == QLatin1String("all"))
        return QCoreApplication::translate("ShareDialog", "Unlimited");
    for (const SharedGroups &group : candidateGroups)
        if (group.groupId == value)
            return group.groupName.value_or(QString());
    // No candidate carries it (the list is still loading, or the workgroup
    // is gone).
    return QStringLiteral("none");
}

// ---------------------------------------------------------------- suggestions

QCoro::Task<QStringList> ShareDialogState::candidates(QString text) const
{
    // The trimmed text only decides whether to ask; the request gets the text as typed.
    if (text.trimmed().isEmpty() || !_model.ports().getSharingCandidates)
        co_return QStringList();
    co_return co_await _model.ports().getSharingCandidates(text);
}

qsizetype ShareDialogState::matchAt(const QString &suggestion, const QString &text)
{
    // indexOf() finds an empty string at 0, so empty text is answered with -1 to avoid a false
    // hit. "ANN" in "Joanna" gives 2.
    return text.isEmpty() ? -1 : suggestion.indexOf(text, 0, Qt::CaseInsensitive);
}
