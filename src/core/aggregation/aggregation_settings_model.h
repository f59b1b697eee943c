#pragma once

#include "books/book.h"
#include "net/aggregation/aggregation_tool_service.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

// The settings page's state and its operations on the tool: the user's jobs
// in the tool's order (jobs added here at the end) and the user's writable
// books (the only source of book and section names, and the only books a
// job may gather into).
//
// Every answer of the tool is put back into the job with the same id, never
// at a position taken earlier: the list may have changed meanwhile (a
// delete, a reload). A failure leaves the list as it is and is told through
// failed() with a text of ours.
class AggregationSettingsModel : public QObject {
    Q_OBJECT
public:
    AggregationSettingsModel(std::shared_ptr<AggregationToolService> tool, std::vector<BookPtr> books,
                             QString userId, QObject *parent = nullptr);

    const std::vector<SyncConfig> &settings() const { return _settings; }
    const std::vector<BookPtr> &books() const { return _books; }
    const QString &userId() const { return _userId; }
    AggregationToolService &tool() const { return *_tool; }
    std::shared_ptr<AggregationToolService> toolPtr() const { return _tool; }
    QString lastFailure() const { return _lastFailure; }

    // A book of the writable list, or none.
    BookPtr bookOf(const QString &bookId) const;
    // The book's title ("" when it has none), or the id itself when the
    // book is not in the list.
    QString bookName(const QString &bookId) const;
    // The section's title, or the id itself.
    QString sectionName(const QString &bookId, const QString &sectionId) const;
    // The job with this id, or none.
    const SyncConfig *job(qint64 id) const;

    // The user's jobs from the tool; the list stays empty on failure.
    QCoro::Task<> init();
    // Replaces the list with the tool's; a failure keeps it.
    QCoro::Task<bool> reload();
    // A new job of the signed-in user, with no book yet.
    QCoro::Task<SyncConfig> newJob();
    // Stores the job with its chosen book, signs the tool in for it and
    // appends what the tool answers. Refused when the book is not one of the
    // writable books.
    QCoro::Task<bool> addJob(SyncConfig job);
    QCoro::Task<> changeInterval(qint64 jobId, int minutes);
    // Stores the job, signs the tool in for it, then asks for a run.
    QCoro::Task<> runNow(qint64 jobId);
    QCoro::Task<bool> deleteJob(qint64 jobId);
    // A new folder entry of the job, or none when its book is not writable.
    std::optional<SyncConfigEntry> newEntry(qint64 jobId) const;
    // Appends the entry (when given) and stores the job.
    QCoro::Task<> addEntry(qint64 jobId, std::optional<SyncConfigEntry> entry);
    QCoro::Task<> editEntry(SyncConfigEntry edited);
    QCoro::Task<> deleteEntry(SyncConfigEntry entry);

    // The five intervals offered, in minutes.
    static const std::vector<int> &intervals();

signals:
    void changed();
    void failed(const QString &message);

private:
    SyncConfig *find(qint64 id);
    // Puts the tool's copy of a job where the job with its id is.
    void replace(const SyncConfig &job);
    void fail(const QString &message);
    // Stores a copy of a job with the tool and takes the tool's answer in
    // its place, or shows why it was not stored.
    QCoro::Task<> storeAndTake(SyncConfig job);

    std::shared_ptr<AggregationToolService> _tool;
    std::vector<BookPtr> _books;
    QHash<QString, BookPtr> _byId;
    QString _userId;
    std::vector<SyncConfig> _settings;
    QString _lastFailure;
};
