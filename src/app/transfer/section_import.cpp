/*
 * Checks the path, then hands the import to a spinner dialog that can cancel it. importSection()
 * adds only the picking and ends in importPath(), which splits the path and wraps it with the
 * page's save into a task. The outcome is told by two callbacks, and importPath() does not wait
 * for them, so they and the task capture what they need by value.
 */
#include "app/transfer/section_import.h"

#include "app/kit/dialogs/alert_util.h"
#include "app/kit/navigator.h"
#include "app/kit/dialogs/spinner_dialog.h"
#include "l10n/app_localizations.h"
#include "base/async.h"
#include "platform/file_picking.h"

#include <QCoreApplication>
#include <QFileInfo>

QCoro::Task<> SectionImport::importSection(BookPtr book, ImportUtil::SaveSection save, Navigator *navigator)
{
    const QList<PickedFile> picked = co_await FilePicking::pickFile(QStringLiteral("importSection"));
    // Nothing picked becomes an empty path, which importPath() answers with its message.
    const QString path = picked.isEmpty() ? QString() : picked.first().path;
    co_await importPath(std::move(book), path, std::move(save), navigator);
}

QCoro::Task<> SectionImport::importPath(BookPtr book, QString path, ImportUtil::SaveSection save, Navigator *navigator)
{
    // The comparison is case-sensitive, so a.FVZ is turned down too.
    if (path.isEmpty() || !(path.endsWith(QLatin1String(".fvs")) || path.endsWith(QLatin1String(".fvz")))) {
        co_await AlertUtil::show(QCoreApplication::translate("SectionImport", "Please pick a FVZ or FVS file"),
                                 std::nullopt, navigator);
        co_return;
    }
    const QFileInfo info(path);
    // For /books/a.fvz the folder is /books/, slash included, and the name a.fvz.
    const QString folder = info.absolutePath() + QLatin1Char('/');
    const QString name = info.fileName();
    auto onError = [navigator](std::optional<QString>) {
        fireAndForget(AlertUtil::show(QCoreApplication::translate("SectionImport",
                                                                  "Failed to import File"), std::nullopt, navigator));
    };
    // A false result shows the same text as an error.
    auto onSuccess = [navigator](bool done) {
        if (done)
            fireAndForget(AlertUtil::show(QCoreApplication::translate("SectionImport", "Import Complete"),
                                          QCoreApplication::translate("SectionImport", "Success"), navigator));
        else
            fireAndForget(AlertUtil::show(QCoreApplication::translate("SectionImport",
                                                                      "Failed to import File"), std::nullopt, navigator));
    };
    // The captures live in the lambda object, not in the coroutine's frame, so that object has to
    // stay alive until the task has ended.
    auto task = [book, folder, name, save](std::shared_ptr<CancelToken> token) -> QCoro::Task<bool> {
        // Cancelled before the save, the import stops and removes what it
        // copied; once saved, the section stays.
        ImportUtil::SaveSection guarded = [token, save](SectionsPtr section) -> QCoro::Task<> {
            // Checked once, just before the save; a cancel that comes during the save is not seen
            // here.
            if (token->isCancelled())
                throw std::runtime_error("Cancelled");
            co_await save(std::move(section));
        };
        co_return co_await ImportUtil::importFVXSection(book, folder, name, guarded);
    };
    showSpinnerDialogWithCancel<bool>(navigator, onError, onSuccess, task, QCoreApplication::translate("SectionImport",
                                                                                                       "Import File"));
}
