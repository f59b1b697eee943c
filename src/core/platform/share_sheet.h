#pragma once

#include "base/live_instance.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

// The system's share function: files handed on to whatever the user wants
// to send them with. Linux desktops have no such sheet, so the program's
// start-up installs DesktopShareSheet; a test installs its own. While none
// lives (a program without a screen) sharing is not available.
class ShareSheet : public LiveInstance<ShareSheet> {
public:
    virtual ~ShareSheet() = default;
    // Completes once the files are handed on, with what was done in words
    // for the user ("" when nothing needs saying); throws
    // std::runtime_error with a text for the user when they could not be.
    virtual QCoro::Task<QString> shareFiles(QStringList paths) = 0;

protected:
    ShareSheet() = default;
};

// Sharing on a Linux desktop: the files go onto the clipboard (as files, so
// a file manager, mail or chat window pastes them, and the first picture as
// an image, so an editor or a chat box pastes the picture itself), and the
// folder that holds them opens in the file manager, where they can be
// dragged anywhere. A folder that cannot be shown (no file manager) takes
// nothing from the share: the files are on the clipboard all the same, and
// the answer says where they were saved instead.
class DesktopShareSheet : public ShareSheet {
public:
    // Opens a folder in the file manager; false when it could not.
    using OpenFolder = std::function<bool(const QUrl &)>;
    // openFolder: the desktop's (QDesktopServices) when empty.
    explicit DesktopShareSheet(OpenFolder openFolder = {});
    QCoro::Task<QString> shareFiles(QStringList paths) override;

private:
    OpenFolder _openFolder;
};
