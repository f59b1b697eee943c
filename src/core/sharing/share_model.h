#pragma once

#include "net/records/sharing_book.h"
#include "sharing/avatar_cache.h"
#include "sharing/sharing_ports.h"

#include <QObject>
#include <QStringList>

#include <vector>

// The sharing page's model, made anew each time the page opens: the
// owner's shared and not-shared books, and the avatars of the shared users
// (each user's picture asked for once per model).
class ShareModel : public QObject {
    Q_OBJECT
public:
    explicit ShareModel(SharingPorts ports, QObject *parent = nullptr);

    const SharingPorts &ports() const { return _ports; }
    AvatarCache &avatars() { return _avatars; }

    // The signed-in user's own books with sharing (isShare) and without.
    std::vector<SharingBook> sharedBooks;
    std::vector<SharingBook> notSharedBooks;
    // What the last listing could not read, by name: shown, not listed.
    QStringList skippedRecords;

    // Tells the page's views the lists changed.
    void notify() { emit changed(); }

signals:
    void changed();

private:
    SharingPorts _ports;
    AvatarCache _avatars;
};
