/*
 * Keeps the dialog's choices in one list of entries, offeredItems, and derives the run's list from
 * it: whatever changes a selection ends in setPlaylist, which refills playlist->items and emits
 * changed. The entries are shared pointers, so a duration edited in offeredItems is also the one
 * the run reads. loadAttachements has to come before a stored play list is applied, because the
 * stored values are matched against the entries it made. Saving reads the same entries, and
 * startAutoPlay hands the shared list to starter.
 */
#include "app/viewer/autoplay/autoplay_dialog_state.h"

#include "app/viewer/autoplay/autoplay_util.h"
#include "sync/play_list_store.h"
#include "base/async.h"
#include "media/common_util.h"

#include <QPointer>

AutoplayDialogState::AutoplayDialogState(BookPtr bookIn, AutoPlayPorts host, QObject *parent)
    : QObject(parent), book(std::move(bookIn))
{
    playlist = std::make_shared<AutoPlayList>();
    playlist->book = book;
    playlist->fullScreen = true;
    // The ports are moved into the closure, which holds them for later runs. The run's task is not
    // awaited, so starter returns without waiting for it.
    starter = [host = std::move(host)](AutoPlayListPtr list, QWidget *context) {
        fireAndForget(AutoPlayUtil::queuePlaylistForVideo(std::move(list), context, true, host));
    };
}

bool AutoplayDialogState::isVideoSiteLink(const std::optional<QString> &url)
{
    return url && CommonUtil::isUriYoutubeVideo(url);
}

void AutoplayDialogState::loadAttachements()
{
    // Cleared first, so a second call rebuilds the entries instead of appending to them; durations
    // set on single entries are lost with the old objects.
    offeredItems.clear();
    if (book && book->sections) {
        for (const SectionsPtr &section : *book->sections) {
            if (!section || section->status == -1)
                continue;
            // A section whose link is a video is one entry by itself; the continue leaves its
            // attachments out.
            if (section->webUrl && isVideoSiteLink(section->webUrl)) {
                auto entry = std::make_shared<AutoPlayObject>();
                entry->section = section;
                entry->duration = generalDuration;
                offeredItems.push_back(entry);
                continue;
            }
            for (const AttachmentsPtr &item : section->attachments) {
                // The type must match a name in playableTypes exactly, case included. Items with
                // status -1, without a file or without a type are passed over.
                if (!item || item->status == -1 || !item->file || !item->file->attachmentType
                    || !playableTypes.contains(*item->file->attachmentType))
                    continue;
                auto entry = std::make_shared<AutoPlayObject>();
                entry->file = item->file;
                entry->section = section;
                entry->isImage = *item->file->attachmentType == QStringLiteral("Image");
                entry->duration = generalDuration;
                offeredItems.push_back(entry);
            }
        }
    }
    setPlaylist();
}

void AutoplayDialogState::setPlaylist()
{
    // The chosen entries keep the order in which they are offered, and playlist holds the same
    // objects, not copies.
    playlist->items.clear();
    for (const AutoPlayObjectPtr &entry : offeredItems)
        if (entry->selected)
            playlist->items.push_back(entry);
    emit changed();
}

QCoro::Task<> AutoplayDialogState::loadFromDisk()
{
    // The state may be destroyed while the read is awaited; the pointer is then null and the
    // result is dropped.
    QPointer<AutoplayDialogState> self(this);
    std::optional<StoragePlayListMap> map;
    try {
        map = co_await PlayListStore::loadLocal();
    } catch (...) {
        co_return; // nothing stored that can be read: the defaults stay
    }
    if (self && map)
        self->setStoragePlaylist(*map);
}

QCoro::Task<> AutoplayDialogState::loadFromServer()
{
    QPointer<AutoplayDialogState> self(this);
    // Unlike in loadFromDisk, a failure is not caught here and reaches whoever awaits this task.
    const std::optional<StoragePlayListMap> map = co_await PlayListStore::loadServer();
    if (!map)
        co_return;
    if (self)
        self->setStoragePlaylist(*map);
    // Done even when the state has gone meanwhile: the map is a local of the coroutine, and no
    // member is needed.
    co_await PlayListStore::saveLocalMap(*map);
}

void AutoplayDialogState::setStoragePlaylist(const StoragePlayListMap &map)
{
    if (book && book->id) {
        if (const StoragePlayList *stored = map.find(*book->id)) {
            playlist->repeat = stored->repeatPlay;
            // A missing common duration means that each entry has its own; generalDuration then
            // keeps its present value and serves the entries that have none.
            if (!stored->sameDuration) {
                useSameDuration = false;
            } else {
                useSameDuration = true;
                generalDuration = StoragePlayList::boundSeconds(*stored->sameDuration);
            }
            for (const AutoPlayObjectPtr &entry : offeredItems) {
                const int *seconds = nullptr;
                // The section's id is looked up first, the file's id only when that finds nothing.
                if (entry->section && entry->section->id)
                    seconds = stored->items.find(*entry->section->id);
                if (!seconds && entry->file && entry->file->id)
                    seconds = stored->items.find(*entry->file->id);
                // Being in the stored list is what counts as selected. With a general duration of
                // 5 and only entry A stored, with 8, A is selected with 8 and B is deselected with
                // 5.
                entry->selected = seconds != nullptr;
                entry->duration = seconds ? StoragePlayList::boundSeconds(*seconds) : generalDuration;
            }
            setPlaylist();
        }
    }
    storagePlaylists = map;
    emit changed();
}

std::optional<int> AutoplayDialogState::parseDuration(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    // Comparing with the plain digits also refuses signs, spaces and points: "12" gives 12, while
    // "-3" and "1.5" give none.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // Digits only: a number too long for any integer is simply very long.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // A zero would show each picture for no time at all and, with repeat,
    // turn the run into a loop of opening and closing; beyond a day it is no
    // slide show.
    return StoragePlayList::boundSeconds(ok ? value : StoragePlayList::longestSeconds);
}

void AutoplayDialogState::applyDurationToAll(int seconds)
{
    // Reaches deselected entries too, and emits nothing: the callers do so once their own change
    // is complete.
    for (const AutoPlayObjectPtr &entry : offeredItems)
        entry->duration = seconds;
}

void AutoplayDialogState::handleDurationTextInput(const QString &text)
{
    if (text.isEmpty())
        return;
    // A value equal to the present one stops here, so "05" typed over 5 neither overwrites the
    // entries' own durations nor emits changed.
    const std::optional<int> value = parseDuration(text);
    if (!value || *value == generalDuration)
        return;
    generalDuration = *value;
    applyDurationToAll(generalDuration);
    emit changed();
}

void AutoplayDialogState::stepGeneralDuration(int delta)
{
    // Only the sign of delta counts: 10 takes 5 to 6, not to 15. The sum is made in 64 bits, so it
    // cannot overflow before it is bounded.
    generalDuration = StoragePlayList::boundSeconds(qint64(generalDuration) + (delta > 0 ? 1 : -1));
    applyDurationToAll(generalDuration);
    emit changed();
}

void AutoplayDialogState::setUseSameDuration(bool on)
{
    useSameDuration = on;
    // Switching on overwrites the entries' own durations; switching off leaves the common one in
    // each as its starting value.
    if (on)
        applyDurationToAll(generalDuration);
    emit changed();
}

void AutoplayDialogState::setRepeat(bool on)
{
    playlist->repeat = on;
    emit changed();
}

void AutoplayDialogState::setSelected(int index, bool selected)
{
    if (index < 0 || std::size_t(index) >= offeredItems.size())
        return;
    offeredItems[std::size_t(index)]->selected = selected;
    setPlaylist();
}

void AutoplayDialogState::setEntryDurationText(int index, const QString &text)
{
    if (index < 0 || std::size_t(index) >= offeredItems.size() || text.isEmpty())
        return;
    // Written without a changed signal, unlike a step of the same duration; text that is no number
    // leaves the old value.
    if (const std::optional<int> value = parseDuration(text))
        offeredItems[std::size_t(index)]->duration = *value;
}

void AutoplayDialogState::stepEntryDuration(int index, int delta)
{
    if (index < 0 || std::size_t(index) >= offeredItems.size())
        return;
    int &duration = offeredItems[std::size_t(index)]->duration;
    duration = StoragePlayList::boundSeconds(qint64(duration) + (delta > 0 ? 1 : -1));
    emit changed();
}

void AutoplayDialogState::handleSelection()
{
    // The flag is turned over first and then copied to the entries: from its initial true, the
    // first call deselects and the next selects again.
    allSelected = !allSelected;
    for (const AutoPlayObjectPtr &entry : offeredItems)
        entry->selected = allSelected;
    setPlaylist();
}

StoragePlayList AutoplayDialogState::buildStoragePlayList() const
{
    StoragePlayList stored;
    stored.repeatPlay = playlist->repeat;
    // Left unset otherwise, which setStoragePlaylist reads back as separate durations.
    if (useSameDuration)
        stored.sameDuration = generalDuration;
    // When two selected entries share a key, the first one's seconds stay.
    for (const AutoPlayObjectPtr &entry : offeredItems)
        if (entry->selected)
            stored.items.insertIfAbsent(entry->key(), useSameDuration ? generalDuration : entry->duration);
    return stored;
}

QCoro::Task<> AutoplayDialogState::savePlaylist()
{
    if (!book || !book->id)
        co_return;
    const QString bookId = *book->id;
    // Id and list are locals, so no member is read once the coroutine has been suspended.
    const StoragePlayList stored = buildStoragePlayList();
    storagePlaylists.insert(bookId, stored);
    // Each copy gets this book's entry written into what it holds now, so
    // other books' play lists survive whatever this dialog loaded (or did
    // not). The server's answer is not waited for.
    fireAndForget(PlayListStore::saveServer(bookId, stored));
    co_await PlayListStore::saveLocal(bookId, stored);
}

bool AutoplayDialogState::startAutoPlay(QWidget *context)
{
    if (playlist->items.empty())
        return false;
    // A new run begins with the first entry, wherever the list stood before.
    playlist->index = 0;
    if (starter)
        starter(playlist, context);
    return true;
}

QString AutoplayDialogState::_getEntryName(const AutoPlayObject &entry)
{
    // "Unit 1" and "Map" give "Unit 1/Map"; with only one title that one stands alone, and with
    // none the name is empty.
    const QString section = entry.section && entry.section->title ? *entry.section->title : QString();
    const QString file = entry.file && entry.file->title ? *entry.file->title : QString();
    if (!section.isEmpty() && !file.isEmpty())
        return section + QLatin1Char('/') + file;
    return section.isEmpty() ? file : section;
}
