/*
 * Holds one user's sync jobs and passes changes on to the tool. Changing an interval or an entry
 * alters the job in memory and emits changed() first, then saves a copy of the whole job; addJob
 * and deleteJob touch the list only after the tool has agreed. Jobs are found by id again after a
 * wait, because pointers into _settings do not outlive a change of the list. bookOf decides which
 * books a job may use, and failures are reported through fail().
 */
#include "aggregation/aggregation_settings_model.h"

#include "account/record_context.h"
#include "account/user_bean.h"
#include "books/sections.h"
#include "net/api_service.h"

#include <QCoreApplication>
#include <QPointer>

AggregationSettingsModel::AggregationSettingsModel(std::shared_ptr<AggregationToolService> tool,
                                                   std::vector<BookPtr> books, QString userId, QObject *parent)
    : QObject(parent), _tool(std::move(tool)), _books(std::move(books)), _userId(std::move(userId))
{
    // Books that are null or have no id stay in _books but cannot be found by bookOf. If two share
    // an id, the later one wins.
    _byId.reserve(qsizetype(_books.size()));
    for (const BookPtr &book : _books)
        if (book && book->id)
            _byId.insert(*book->id, book);
}

const std::vector<int> &AggregationSettingsModel::intervals()
{
    static const std::vector<int> minutes{5, 10, 30, 60, 1440};
    return minutes;
}

BookPtr AggregationSettingsModel::bookOf(const QString &bookId) const { return _byId.value(bookId); }

QString AggregationSettingsModel::bookName(const QString &bookId) const
{
    const BookPtr book = bookOf(bookId);
    if (!book)
        return bookId;
    return book->title();
}

QString AggregationSettingsModel::sectionName(const QString &bookId, const QString &sectionId) const
{
    const BookPtr book = bookOf(bookId);
    if (!book || !book->sections)
        return sectionId;
    // A section found without a title gives the empty text; only an unknown section falls back to
    // its id.
    for (const SectionsPtr &s : *book->sections)
        if (s->id == sectionId)
            return s->title.value_or(QString());
    return sectionId;
}

const SyncConfig *AggregationSettingsModel::job(qint64 id) const
{
    for (const SyncConfig &c : _settings)
        if (c.id == id)
            return &c;
    return nullptr;
}

// The pointer leads into _settings and holds only until that vector grows, shrinks or is replaced.
// Callers therefore copy the job before a co_await instead of keeping the pointer across it.
SyncConfig *AggregationSettingsModel::find(qint64 id)
{
    for (SyncConfig &c : _settings)
        if (c.id == id)
            return &c;
    return nullptr;
}

// A job that is no longer in the list is dropped without a signal, so a late answer does not bring
// back a job deleted during the wait.
void AggregationSettingsModel::replace(const SyncConfig &job)
{
    if (!job.id)
        return;
    if (SyncConfig *old = find(*job.id)) {
        *old = job;
        emit changed();
    }
}

// The text stays in _lastFailure until a later reload succeeds; other successful operations do not
// clear it.
void AggregationSettingsModel::fail(const QString &message)
{
    _lastFailure = message;
    emit failed(message);
}

QCoro::Task<> AggregationSettingsModel::init()
{
    _settings.clear();
    co_await reload();
}

QCoro::Task<bool> AggregationSettingsModel::reload()
{
    QPointer<AggregationSettingsModel> self(this);
    ToolResult<std::vector<SyncConfig>> jobs = co_await _tool->getConfigs(_userId);
    if (!self)
        co_return false;
    if (!jobs) {
        fail(jobs.failure);
        co_return false;
    }
    _settings = std::move(*jobs.value);
    _lastFailure.clear();
    emit changed();
    co_return true;
}

QCoro::Task<SyncConfig> AggregationSettingsModel::newJob()
{
    SyncConfig job;
    // Five minutes is the first of the intervals offered.
    job.syncInterval = 5;
    job.userid = _userId;
    if (const std::optional<UserBean> user = RecordContext::signedInUser()) {
        job.userFirstName = user->firstName.value_or(QString());
        job.userLastName = user->lastName.value_or(QString());
    }
    job.username = job.userFirstName + QLatin1Char(' ') + job.userLastName;
    // Nothing after this wait touches the model, so no QPointer check is needed here.
    job.serverUrl = co_await ApiService::getServerUrl();
    co_return job;
}

QCoro::Task<bool> AggregationSettingsModel::addJob(SyncConfig job)
{
    QPointer<AggregationSettingsModel> self(this);
    // Checked before the tool is asked, so a job of another user or for a book outside the list is
    // neither stored nor signed in.
    if (job.userid != _userId || !bookOf(job.targetBookUUID)) {
        fail(QCoreApplication::translate("AggregationSettingsModel", "Choose one of your own editable books."));
        co_return false;
    }
    ToolResult<SyncConfig> stored = co_await _tool->saveConfig(job);
    if (!self)
        co_return false;
    if (!stored) {
        fail(stored.failure);
        co_return false;
    }
    // Sign-in gets the tool's answer rather than the argument, so it carries what the tool filled
    // in on saving, such as the id that newJob leaves unset.
    ToolResult<SyncConfig> signedIn = co_await _tool->signIn(*stored.value);
    if (!self)
        co_return false;
    if (!signedIn) {
        fail(signedIn.failure);
        co_return false;
    }
    // A reload during the two waits may already have brought the job in; replacing it then avoids
    // showing it twice. replace() emits changed() itself.
    if (signedIn.value->id && find(*signedIn.value->id)) {
        replace(*signedIn.value);
    } else {
        _settings.push_back(*signedIn.value);
        emit changed();
    }
    co_return true;
}

QCoro::Task<> AggregationSettingsModel::changeInterval(qint64 jobId, int minutes)
{
    QPointer<AggregationSettingsModel> self(this);
    SyncConfig *job = find(jobId);
    if (!job)
        co_return;
    // Shown at once, before the tool has answered. If the save fails, the new interval stays in
    // the list until a reload.
    job->syncInterval = minutes;
    emit changed();
    const SyncConfig copy = *job;
    co_await storeAndTake(copy);
}

// The job is taken by value so that the coroutine owns its copy throughout the wait.
QCoro::Task<> AggregationSettingsModel::storeAndTake(SyncConfig job)
{
    QPointer<AggregationSettingsModel> self(this);
    ToolResult<SyncConfig> stored = co_await _tool->saveConfig(job);
    if (!self)
        co_return;
    if (!stored) {
        fail(stored.failure);
        co_return;
    }
    replace(*stored.value);
}

QCoro::Task<> AggregationSettingsModel::runNow(qint64 jobId)
{
    QPointer<AggregationSettingsModel> self(this);
    const SyncConfig *found = find(jobId);
    if (!found)
        co_return;
    // Copied because the list, and with it the pointer, may change during the waits below.
    SyncConfig job = *found;
    // A job gathering into a book the user cannot write gets no sign-in.
    if (!bookOf(job.targetBookUUID)) {
        fail(QCoreApplication::translate("AggregationSettingsModel",
                                         "This job's book is not one of your editable books, so it was not run."));
        co_return;
    }
    ToolResult<SyncConfig> stored = co_await _tool->saveConfig(job);
    if (!self)
        co_return;
    if (stored) {
        ToolResult<SyncConfig> signedIn = co_await _tool->signIn(*stored.value);
        if (!self)
            co_return;
        if (signedIn) {
            replace(*signedIn.value);
            job = *signedIn.value;
        } else {
            fail(signedIn.failure);
        }
    } else {
        fail(stored.failure);
    }
    // The run is requested even when saving or signing in failed, each of which has been reported
    // by then. In that case job is still the copy taken from the list; after a successful sign-in
    // it is the tool's answer.
    ToolResult<bool> run = co_await _tool->runConfig(job);
    if (!self)
        co_return;
    if (!run)
        fail(run.failure);
}

QCoro::Task<bool> AggregationSettingsModel::deleteJob(qint64 jobId)
{
    QPointer<AggregationSettingsModel> self(this);
    const SyncConfig *found = find(jobId);
    if (!found)
        co_return false;
    const SyncConfig job = *found;
    ToolResult<bool> deleted = co_await _tool->deleteConfig(job);
    if (!self)
        co_return false;
    if (!deleted) {
        fail(deleted.failure);
        co_return false;
    }
    // Erased by id, since the job may have moved during the wait. If a reload has already removed
    // it, nothing is erased.
    std::erase_if(_settings, [jobId](const SyncConfig &c) { return c.id == jobId; });
    emit changed();
    co_return true;
}

// Sets only the job's and the book's id and leaves the list alone; the entry joins the job when it
// is passed to addEntry.
std::optional<SyncConfigEntry> AggregationSettingsModel::newEntry(qint64 jobId) const
{
    const SyncConfig *found = job(jobId);
    if (!found || !bookOf(found->targetBookUUID))
        return std::nullopt;
    SyncConfigEntry entry;
    entry.syncConfigId = found->id;
    entry.targetBookUUID = found->targetBookUUID;
    return entry;
}

// Without an entry this just saves the job again. Either way the tool's answer replaces the job,
// so a new entry takes on whatever the tool filled in, including the id by which editEntry and
// deleteEntry find it.
QCoro::Task<> AggregationSettingsModel::addEntry(qint64 jobId, std::optional<SyncConfigEntry> entry)
{
    QPointer<AggregationSettingsModel> self(this);
    SyncConfig *job = find(jobId);
    if (!job)
        co_return;
    if (entry) {
        job->entries.push_back(*entry);
        emit changed();
    }
    const SyncConfig copy = *job;
    co_await storeAndTake(copy);
}

QCoro::Task<> AggregationSettingsModel::editEntry(SyncConfigEntry edited)
{
    QPointer<AggregationSettingsModel> self(this);
    // An entry without a job id, or for a book outside the list, is ignored without a failed()
    // signal.
    if (!edited.syncConfigId || !bookOf(edited.targetBookUUID))
        co_return;
    SyncConfig *job = find(*edited.syncConfigId);
    if (!job)
        co_return;
    auto it = std::find_if(job->entries.begin(), job->entries.end(),
                           [&edited](const SyncConfigEntry &e) { return e.id == edited.id; });
    if (it == job->entries.end())
        co_return;
    *it = edited;
    emit changed();
    const SyncConfig copy = *job;
    // Unlike storeAndTake, only success is checked here: the list keeps the edited entry and the
    // tool's copy is not taken over.
    ToolResult<SyncConfig> stored = co_await _tool->saveConfig(copy);
    if (self && !stored)
        fail(stored.failure);
}

// There is no book check here, so an entry can be removed even when its book is not among the
// writable ones.
QCoro::Task<> AggregationSettingsModel::deleteEntry(SyncConfigEntry entry)
{
    QPointer<AggregationSettingsModel> self(this);
    if (!entry.syncConfigId)
        co_return;
    SyncConfig *job = find(*entry.syncConfigId);
    if (!job)
        co_return;
    // Removes every entry of the job with this id. The job is saved even if none matched.
    std::erase_if(job->entries, [&entry](const SyncConfigEntry &e) { return e.id == entry.id; });
    emit changed();
    const SyncConfig copy = *job;
    ToolResult<SyncConfig> stored = co_await _tool->saveConfig(copy);
    if (self && !stored)
        fail(stored.failure);
}
