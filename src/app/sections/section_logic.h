#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class SectionPageState;

// A file dropped onto the window: its path and, when the drop knows it, its
// length.
struct DroppedFile {
    QString path;
    std::optional<qint64> size;
};

// The actions of the section page: which sections are listed and in which
// order, selection and the edit bars, the page modes and the grid geometry,
// and the write operations on the current book. Every change is written to
// books.db in one batch and to the folder tree first; the book is then merged
// and handed to the synchronisation's upload run, and last read back from the
// database into the loaded books.
class SectionLogic {
public:
    explicit SectionLogic(SectionPageState &model) : model(model) {}

    SectionPageState &model;

    // ---- list handling ----
    void setList();
    void sort(const QString &key);
    void refresh();
    QCoro::Task<> select(SectionsPtr section);
    // Opens a section tapped on the map view: the viewer over a web
    // section's link or over a section's only file, otherwise the read-only
    // preview of its items. Completes when the opened page has closed.
    QCoro::Task<> mapView(SectionsPtr section);
    void setSelect();
    void selectAll();
    void edit();
    void reorder();
    // Moves a listed section (positions among the listed ones) while
    // reordering; the orders are written by reorderDone.
    void moveSection(int from, int to);
    void reorderCancel();
    void reorderDone();
    QCoro::Task<> refreshOrder();
    void changeView();
    void resize(double width);
    void setSectionSize(int index);
    void save();

    // ---- write operations ----
    QCoro::Task<> saveSection(SectionsPtr section);
    QCoro::Task<> saveSections(std::vector<SectionsPtr> sections);
    QCoro::Task<> delete_(std::vector<SectionsPtr> sections);
    // Copies the selected sections into the target books. Sections whose
    // files are not all on this machine are not copied, and a toast names
    // them. A copy that fails on disk changes nothing (no row, no record in
    // memory, no copied folder stays) and a toast says so.
    QCoro::Task<> copy(std::vector<BookPtr> targets);
    // The chosen folder, "Wrong Path" when the choice was cancelled, which
    // sections could not be written, or "" (after saying so) when there is
    // no archive writer to export with.
    QCoro::Task<QString> export_(std::vector<SectionsPtr> sections);
    // Turns the dropped files into file items at the end of the section and
    // saves it. Answers the dropped paths that were not added (not a file
    // kind the program shows, or not copied); the toast names them too.
    QCoro::Task<QStringList> dragFiles(SectionsPtr section, std::vector<DroppedFile> files);
    QCoro::Task<> updateBook(BookPtr server = nullptr);
    QCoro::Task<> updateBooks(QStringList bookIds);
    // Uploads the book after its map view was saved or removed; once the
    // server holds the book's new map view (its revision moved on), asks it
    // to delete the pictures the map view no longer uses. Before that, other
    // devices still read the old map view and need its picture.
    QCoro::Task<> updateMapView(QStringList replacedPictures);
    QCoro::Task<> syncSections();
    QCoro::Task<> sync();

    // The order key of a section for the "SectionSize" sort: the bytes of
    // every file below its folder.
    static qint64 sectionSize(const QString &bookId, const QString &sectionId);

    // Shows the toast naming files that were not added.
    static void reportSkipped(const QStringList &paths);
};
