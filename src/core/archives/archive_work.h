#pragma once

#include "base/records/record_ptr.h"
#include "archives/archive_basics.h"
#include "archives/archive_writer.h"
#include "archives/import_result.h"
#include "base/json.h"
#include "base/workers/worker_task.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <QtConcurrent/QtConcurrent>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class DbBatch;
class XmlNode;

// The steps the archive operations share: private work folders, unpacking,
// reading the archive's JSON off the event loop, naming the written archive
// and storing an imported book.
namespace archive_work {

// What one import makes outside the database: its private work folder in
// the temporary folder (owner-only, a new name every run, so an archive's
// name never decides where it is unpacked) and the new book or section
// folders. finish() removes the work folder, and the new folders unless the
// import was kept, on a worker: deleting gigabytes never holds up the event
// loop. Whatever finish() did not get to is removed when the object goes.
class ImportScratch {
public:
    ImportScratch() = default;
    ~ImportScratch();
    ImportScratch(const ImportScratch &) = delete;
    ImportScratch &operator=(const ImportScratch &) = delete;

    // Makes the work folder; throws FileSystemException.
    const QString &createWorkFolder();
    const QString &workFolder() const { return _work; }
    // A folder the import is about to create.
    void made(const QString &folder) { _made << folder; }
    // The import stands: its new folders stay.
    void keep() { _keep = true; }
    // Removes the work folder on a worker once the import has read all it
    // needs of it, so that the removal can run beside the import's last
    // steps; finish() then leaves it to this.
    QCoro::Task<> dropWorkFolder();
    QCoro::Task<> finish();

private:
    QStringList leftovers() const;
    QString _work;
    QStringList _made;
    bool _keep = false;
    bool _finished = false;
};

// The signed-in user's first and last name (the creator of imported records
// that name none).
std::pair<std::optional<QString>, std::optional<QString>> signedInNames();

// Unpacks the archive into the folder with the checked extraction; the
// progress moves from `from` to `to`. `emptyFolder`: the folder is new and
// empty (faster for many small files).
QCoro::Task<> unpack(QString archivePath, QString folder, ArchiveBasics::Progress progress, int from, int to,
                     bool emptyFolder = false);
// The first entry of the folder by name, which must be a folder (and not a
// link); throws otherwise.
QString firstFolder(const QString &folder);
// The file that `relative` names inside `root`; throws when it would lead
// outside it or is not a regular file (a link included).
QString fileInside(const QString &root, const QString &relative);
// An XML file of an old archive read whole and parsed (see XmlNode: no
// document type declarations, hence no entities of its own); throws with the
// file's name when it is too large, cannot be read or is not well-formed.
XmlNode readXmlFile(const QString &path);
// The largest XML file of an old archive that is read.
constexpr qint64 maxXmlBytes = 64LL * 1024 * 1024;

// `read()` run on a worker; what it returns, or what it throws rethrown
// here.
template <typename T, typename Read>
QCoro::Task<T> onWorker(Read read)
{
    return ::onWorker<T>(std::move(read));
}

// A JSON file of an archive read whole and parsed, on the calling thread (a
// worker). Throws when the file is missing or a link, larger than
// maxModelBytes, or not JSON (nested too deeply included).
Json readJsonFile(const QString &path);
// The JSON file of an archive read and turned into records on a worker.
// Throws when the file is missing, too large or not a record of that kind.
QCoro::Task<BookPtr> readBook(QString path, std::optional<QString> firstName, std::optional<QString> lastName);
QCoro::Task<SectionsPtr> readSection(QString path);
// The largest model file read: far beyond a book of 100,000 items.
constexpr qint64 maxModelBytes = 256LL * 1024 * 1024;

// A regular file whose picture header can be read and claims no more than
// ArchiveBasics::maxCoverPixels.
bool isUsablePicture(const QString &path);

// ArchiveWriter::addFolder on a worker, leaving out entries named in `skip`
// and the pictures of web pages kept in section folders.
QCoro::Task<> listFolder(ArchiveEntries &entries, QString folder, QString prefix, QStringList skip);
// Bytes written turned into a percentage.
ArchiveWriter::Progress byteProgress(const ArchiveBasics::Progress &progress);
// ImportUtil::archivePath: a free path in `folder` for an archive named by
// `title` and `extension`.
QString archivePath(const QString &folder, const QString &title, const QString &extension);
// Writes an archive through `write` under a hidden temporary name in the
// folder, then gives it the free name that archivePath() makes of the
// title. Throws, leaving nothing behind.
QCoro::Task<QString> writeAndName(QString folder, QString title, QString extension,
                                  std::function<QCoro::Task<>(QString)> write);

// The rows of an imported book in the order the store reads them: the
// book, then each section at its index, each item (at its index when it has
// no position) with its file (not yet uploaded) or headline.
void addBookRows(DbBatch &batch, Book &book);
// The same in two steps, for a caller that gives the event loop a turn
// between sections: the book's row, then each section's rows at its index.
void addBookRow(DbBatch &batch, Book &book);
void addSectionRows(DbBatch &batch, Sections &section, int index);

// Moves the user's published question books down by `times` places (the
// core's shiftPublishedQuestionBooks port, once per place) after
// the import's rows are stored; a failure is logged, the import stands.
QCoro::Task<> shiftQuestionBooks(QString userId, int times);

// Runs an import with its scratch, turning whatever it throws into an
// ImportErrorResult (written to the log under `context`), and clears the
// scratch away afterwards.
using ImportBody = std::function<QCoro::Task<ImportResultPtr>(ImportScratch &)>;
QCoro::Task<ImportResultPtr> runImport(ImportBody body, QString context);

} // namespace archive_work
