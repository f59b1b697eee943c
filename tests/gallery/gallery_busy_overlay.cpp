/*
 * Puts the loading overlay over an open dialog, then shows an error toast and an argument-free
 * toast, each shot by shootHost under its own image name.
 */
#include "app/kit/dialogs/input_dialog.h"
#include "gallery_fixture.h"

using BusyOverlayGallery = GalleryTest;

TEST_F(BusyOverlayGallery, OverlayWithStatusOverADialog)
{
    shootHost(QStringLiteral("busy-overlay"), [](Navigator *nav) {
        // Opened first so that the overlay has a dialog to cover; nothing answers it, so its task
        // is not awaited.
        fireAndForget(InputDialog::ask(sampleText("Add Access Code", "アクセスコードの追加"), QString(), nav));
        LoadingManager::show(sampleText("Downloading books…", "ブックをダウンロード中…"));
    });
}

TEST_F(BusyOverlayGallery, ErrorToast)
{
    shootHost(QStringLiteral("toast-error"), [](Navigator *) {
        LoadingManager::showErrorSync(sampleText("Could not reach the server", "サーバーに接続できません"));
    });
}

TEST_F(BusyOverlayGallery, PlainToast)
{
    shootHost(QStringLiteral("toast-plain"), [](Navigator *) { LoadingManager::toast(); });
}
