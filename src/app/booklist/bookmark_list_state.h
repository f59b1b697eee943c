#pragma once

#include "base/records/record_ptr.h"

#include <QCoroTask>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// The bookmarked sections of the signed-in user's books and what the user
// may do with them. A bookmark can be removed only in a book the user may
// edit; until the books' permissions have been read, and for a book they do
// not name, nothing counts as editable. Removals are written to the store and
// the books concerned go through the synchronisation's upload run.
class BookmarkListState : public QObject {
    Q_OBJECT
public:
    explicit BookmarkListState(QObject *parent = nullptr);

    std::vector<SectionsPtr> bookmarkSections;
    // None until read.
    std::optional<QMap<QString, int>> bookPermissions;

    // Starts both reads (sections, permissions); neither is awaited.
    void load();
    QCoro::Task<> loadSections();
    QCoro::Task<> loadPermissions();

    bool canEdit(const Sections &section) const;
    // Takes the entry off the list at once, then writes and uploads.
    QCoro::Task<> remove(SectionsPtr section);
    // Takes every entry the user may edit off the list (the others keep
    // their places), then writes and uploads. Answers how many went.
    QCoro::Task<int> removeAll();

    // Where changed books go; by default the account actions' upload of
    // changed books.
    std::function<QCoro::Task<>(std::vector<BookPtr>)> updateBooks;

signals:
    void changed();

private:
    QCoro::Task<> write(std::vector<SectionsPtr> sections);
};
