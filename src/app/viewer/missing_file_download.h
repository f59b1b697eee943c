#pragma once

#include "books/file.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class CancelToken;

// Fetches a file the viewer was opened on but that is neither in the book
// folder nor in the viewing cache, into the cache. An Office document is
// fetched together with its PDF rendition, which is what the viewer then
// shows and what the progress follows; when the server has no rendition, the
// document alone is enough (the viewer shows it through the online preview).
//
// A download goes to a temporary name beside its target and is renamed to
// the target only when the whole body has arrived, so the viewer never takes
// a partial file for the file. It is done when the download layer reports
// success (also when the server sends no size); a failure (no address, a
// refused or dropped transfer) is reported and can be retried. Destroying
// the object cancels the download and removes its partial file.
class MissingFileDownload : public QObject {
    Q_OBJECT
public:
    enum class Phase { Waiting, Downloading, Done, Failed };

    explicit MissingFileDownload(FilePtr file, QObject *parent = nullptr);
    ~MissingFileDownload() override;

    // Starts (again, after a failure).
    void start();

    Phase phase() const { return _phase; }
    // 0 to 1 while the size is known; none before the transfer starts and
    // while the server sends no size.
    std::optional<double> progress() const { return _progress; }
    qint64 received() const { return _received; }
    // The cache file the progress follows (the rendition of an Office file).
    std::optional<QString> shownTarget() const;

    static const QString partialSuffix;

signals:
    void changed();
    // The file is in the cache (an Office document's rendition too, when
    // the server has one).
    void completed();

private:
    QCoro::Task<> run();
    // Downloads `name` of the file to its cache path; true when it is there.
    QCoro::Task<bool> fetch(QString name, QPointer<CancelToken> token, bool withProgress);
    void setPhase(Phase phase);

    FilePtr _file;
    Phase _phase = Phase::Waiting;
    std::optional<double> _progress;
    qint64 _received = 0;
    QPointer<CancelToken> _token;
    int _run = 0;
};
