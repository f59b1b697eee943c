#pragma once

#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

// The state of the search page: the history, the text whose results are
// shown, the three result groups and the counters of the file checks.
class SearchPageModel : public QObject {
    Q_OBJECT
public:
    // A group shows this many results until it is expanded.
    static constexpr int collapsedCount = 6;
    // Narrower windows lay the tiles out in one column.
    static constexpr int narrowWidth = 800;
    static constexpr int tileHeight = 120;

    explicit SearchPageModel(QStringList history, QObject *parent = nullptr)
        : QObject(parent), history(std::move(history))
    {
    }

    // Empty shows the Recent view.
    QString searchText;
    QString fieldText;
    QStringList history;
    bool searchingBooks = false;
    bool searchingSections = false;
    // File checks under way (plus one while they are being started).
    int pendingScans = 0;
    int filesLeft = 0;
    // The file checks of the shown search have all answered.
    bool fileSearchDone = false;
    bool showAllBooks = false;
    bool showAllSections = false;
    bool showAllFiles = false;
    bool narrow = false;
    std::vector<BookPtr> books;
    std::vector<SectionsPtr> sections;
    std::vector<FilePtr> files;
    // File id -> the page (from 0) of a PDF result's first match, where the
    // viewer opens it.
    QHash<QString, int> pdfPages;
    // Each search gets the next number; answers of older ones are dropped.
    quint64 generation = 0;

    // How many results of a group are shown.
    static int shownCount(std::size_t total, bool showAll)
    {
        return showAll || total <= std::size_t(collapsedCount) ? int(total) : collapsedCount;
    }

    void notify() { emit changed(); }

signals:
    void changed();
};
