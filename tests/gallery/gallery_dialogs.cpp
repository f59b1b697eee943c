/*
 * Opens the notice, choice, input and spinner dialogs with realistic texts, one per test, and has
 * shootHost take the picture. The tasks of the first three would finish only on an answer that
 * never comes here, so they are started with fireAndForget. The spinner needs running work behind
 * it and gets a task that lasts until it is cancelled.
 */
#include "app/kit/dialogs/alert_util.h"
#include "app/kit/dialogs/input_dialog.h"
#include "app/kit/dialogs/spinner_dialog.h"
#include "gallery_fixture.h"

#include <QCoroTimer>

using DialogsGallery = GalleryTest;

TEST_F(DialogsGallery, AlertNotice)
{
    shootHost(QStringLiteral("alert-notice"), [](Navigator *nav) {
        fireAndForget(AlertUtil::show(
            sampleText("The book could not be uploaded. It will be sent again at the next refresh.",
                "ブックをアップロードできませんでした。次回の更新時に再送信されます。"),
            std::nullopt, nav));
    });
}

TEST_F(DialogsGallery, AlertChoice)
{
    shootHost(QStringLiteral("alert-choice"), [](Navigator *nav) {
        fireAndForget(AlertUtil::showChoiceDialog(sampleText("Delete book", "ブックの削除"),
                                                  sampleText("Delete \"Safety manual 2026\" from this computer?",
                                                      "「安全マニュアル 2026」をこのコンピューターから削除しますか？"),
                                                  std::nullopt, std::nullopt, nav));
    });
}

TEST_F(DialogsGallery, InputDialog)
{
    shootHost(QStringLiteral("input-dialog"), [](Navigator *nav) {
        fireAndForget(InputDialog::ask(sampleText("Rename", "名前の変更"),
                                       sampleText("Chapter 3 — Emergency exits", "第3章 — 非常口"), nav));
    });
}

TEST_F(DialogsGallery, SpinnerDialog)
{
    shootHost(QStringLiteral("spinner-dialog"), [](Navigator *nav) {
        // The spinner is up only while its task runs, so the task checks its token every 20 ms and
        // returns after cancellation. Awaiting the sleep hands control back to the event loop,
        // which lets the dialog paint; a blocking sleep would freeze it.
        showSpinnerDialogWithCancel<int>(
            nav, [](std::optional<QString>) {}, [](int) {},
            [](std::shared_ptr<CancelToken> token) -> QCoro::Task<int> {
                // Runs until the shot is taken and the navigator goes.
                while (!token->isCancelled())
                    co_await QCoro::sleepFor(std::chrono::milliseconds(20));
                co_return 0;
            },
            sampleText("Import File", "ファイルの読み込み"));
    });
}
