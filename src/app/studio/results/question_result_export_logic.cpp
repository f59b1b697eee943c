/*
 * Turns a date range and a book into one download request, and its result into the text the user
 * sees. downloadResult() keeps a fixed order: folder, overlay, request texts, server call, overlay
 * off, toast. The folder chooser, the server call and the toasts are function members filled in
 * the constructor, so they can be swapped without changing that order.
 */
#include "app/studio/results/question_result_export_logic.h"

#include "app/kit/dialogs/busy_overlay.h"
#include "app/kit/dialogs/toast.h"
#include "library/published_book_service.h"
#include "net/api_service.h"
#include "l10n/app_localizations.h"
#include "platform/file_picking.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <QCoreApplication>
#include <QDir>
#include <QTime>

// Both dates start as today, so an untouched range covers one whole day, from 00:00:00.000 to
// 23:59:59.999999.
QuestionResultExportLogic::QuestionResultExportLogic(QString bookId_, QString bookName_)
    : bookId(std::move(bookId_)), bookName(std::move(bookName_)), startDate(QDate::currentDate()),
      endDate(QDate::currentDate())
{
    chooseFolder = []() -> QCoro::Task<std::optional<QString>> { co_return co_await FilePicking::getDirectoryPath(); };
    download = [](QString from, QString to, QString id, QString name, QString folder,
                  bool csv) -> QCoro::Task<std::pair<bool, QString>> {
        co_return co_await PublishedBookService::downloadResults(from, to, id, name, folder, csv);
    };
    showError = [](QString text, int durationMs) { emit LoadingManager::instance()->errorToast(text, durationMs); };
    showSuccess = [](QString text, int durationMs) {
        // With no toast overlay installed the message is dropped, but the outcome is still Saved.
        if (ToastOverlay *toasts = BusyOverlay::installedToasts())
            toasts->showSuccess(text, durationMs);
    };
}

QString QuestionResultExportLogic::fromText() const
{
    return FormatUtil::toLocalIso8601String(QDateTime(startDate, QTime(0, 0, 0, 0)));
}

QString QuestionResultExportLogic::toText() const
{
    // A date-time holds milliseconds only: the last three digits of the
    // microseconds go in after them.
    const QString text = FormatUtil::toLocalIso8601String(QDateTime(endDate, QTime(23, 59, 59, 999)));
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        return text;
    // The cut falls after the point and three digits. In 2024-03-05T23:59:59.999+09:00 the point
    // is at 19, so "999" goes in at 23 and gives 23:59:59.999999+09:00.
    return text.left(point + 4) + QStringLiteral("999") + text.mid(point + 4);
}

QString QuestionResultExportLogic::fileName(const QString &extension) const
{
    return ApiService::resultFileName(bookName, extension);
}

QString QuestionResultExportLogic::savedText(QString path)
{
    // In this platform's own form: a Windows path reads with backslashes, a
    // Linux one keeps its slashes.
    path = QDir::toNativeSeparators(path);
    return QCoreApplication::translate("QuestionResultExportLogic", "Saved to %s").replace(QStringLiteral("%s"), path);
}

QCoro::Task<QuestionResultExportLogic::Outcome> QuestionResultExportLogic::downloadResult(bool csv, QString extension)
{
    auto choose = chooseFolder;
    const std::optional<QString> folder = co_await choose();
    // Leaves before the overlay is shown, so there is nothing to dismiss, and the last message
    // stays as it was.
    if (!folder)
        co_return Outcome::Cancelled;
    LoadingManager::show();
    // Read after the folder is chosen, so the dates as they stand at that moment are sent.
    const QString from = fromText();
    const QString to = toText();
    const QString name = fileName(extension);
    auto fetch = download;
    std::pair<bool, QString> result;
    bool failed = false;
    // The handler only notes the failure, so that the one dismiss() below runs on both paths and
    // before any toast.
    try {
        result = co_await fetch(from, to, bookId, name, *folder, csv);
    } catch (...) {
        failed = true;
    }
    // The toast takes the overlay's place.
    LoadingManager::dismiss();
    if (failed) {
        _message = QCoreApplication::translate("QuestionResultExportLogic", "Failed to download");
        showError(_message, 3000);
        co_return Outcome::Failed;
    }
    // A success without a path also counts as Refused: (true, "") shows "Failed to download",
    // while (false, reason) shows the reason.
    if (!result.first || result.second.isEmpty()) {
        _message = result.second.isEmpty() ? QCoreApplication::translate("QuestionResultExportLogic",
                                                                         "Failed to download") : result.second;
        showError(_message, 3000);
        co_return Outcome::Refused;
    }
    _message = savedText(result.second);
    showSuccess(_message, 5000);
    co_return Outcome::Saved;
}
