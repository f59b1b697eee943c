#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class ManagedUserGroup;

// The settings the library's screens change, kept as Config rows of books.db
// (each one's text is what the program reads back at start) or, for a
// workgroup tab's book order, in the signed-in account's tab table. Each
// store replaces what was there; one that fails throws and the row keeps its
// former value.
class LibrarySettings {
public:
    // The stored text of each key (none where no row or no value).
    using Values = QMap<QString, std::optional<QString>>;
    static QCoro::Task<Values> read(QStringList keys);
    // How a section made from a picked photo or video is titled.
    static QCoro::Task<> storeDefaultTitle(QString title);
    // The book list's chosen tab ("All" or a workgroup's name).
    static QCoro::Task<> storeTabName(QString name);
    // The book list: its tile size step, sort key and direction.
    static QCoro::Task<> storeBookSize(int step);
    static QCoro::Task<> storeSort(QString key);
    static QCoro::Task<> storeAscending(bool ascending);
    // The section pages' tile size.
    static QCoro::Task<> storeSectionSize(int size);
    // The search page's recent searches, newest first; an entry holding the
    // separator comes back whole.
    static QCoro::Task<QStringList> searchHistory();
    static QCoro::Task<> storeSearchHistory(QStringList history);
    // A workgroup tab with its books in the order the user gave them.
    static QCoro::Task<> storeTabOrder(ManagedUserGroup tab);

    // What the settings page changes.
    struct Preferences {
        QString direction;
        QString mode;
        bool creatorName = false;
        bool compress = false;
        QString quality;
        bool autoDownload = false;
        QString defaultTitle;
        // The online document preview service's address ("" for none).
        QString previewService;
    };
    // Stores them all and lets the cached copy go, so the viewer and the
    // imports read the new values.
    static QCoro::Task<> storePreferences(Preferences preferences);
};
