#pragma once

#include "app/viewer/autoplay/auto_play_ports.h"
#include "books/auto_play_list.h"
#include "account/storage_play_list.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <vector>

// The state and rules of the "Auto Play" dialog: the playable entries of a
// book, which of them are chosen, repeat and image durations, the stored
// play lists restored and saved, and the start of a run.
class AutoplayDialogState : public QObject {
    Q_OBJECT
public:
    // A run started here reaches the window through `host`.
    AutoplayDialogState(BookPtr book, AutoPlayPorts host, QObject *parent = nullptr);

    BookPtr book;
    AutoPlayListPtr playlist;
    QStringList playableTypes{QStringLiteral("Video"), QStringLiteral("Image")};
    std::vector<AutoPlayObjectPtr> offeredItems;
    StoragePlayListMap storagePlaylists;
    bool useSameDuration = true;
    int generalDuration = 5;
    bool allSelected = true;

    // Whether a web link is a link to the video site.
    static bool isVideoSiteLink(const std::optional<QString> &url);

    void loadAttachements();
    void setPlaylist();
    QCoro::Task<> loadFromDisk();
    QCoro::Task<> loadFromServer();
    void setStoragePlaylist(const StoragePlayListMap &map);

    // The common duration: typed text, the stepper (+1 or -1).
    void handleDurationTextInput(const QString &text);
    void stepGeneralDuration(int delta);
    void setUseSameDuration(bool on);
    void setRepeat(bool on);
    void setSelected(int index, bool selected);
    // An image entry's own duration.
    void setEntryDurationText(int index, const QString &text);
    void stepEntryDuration(int index, int delta);
    void handleSelection();

    // This book's stored form of the dialog's choices.
    StoragePlayList buildStoragePlayList() const;
    // Play: saves (locally, then on the server with a fresh copy of its
    // map) and starts the run when anything is selected.
    QCoro::Task<> savePlaylist();
    bool startAutoPlay(QWidget *context);

    // "Section/File title" of an entry.
    static QString _getEntryName(const AutoPlayObject &entry);
    // A typed duration as whole seconds (at least one); none for any other
    // text.
    static std::optional<int> parseDuration(const QString &text);

    // Starts a run of this state's list (AutoPlayUtil by default; tests
    // watch it).
    std::function<void(AutoPlayListPtr, QWidget *)> starter;

signals:
    void changed();

private:
    void applyDurationToAll(int seconds);
};
