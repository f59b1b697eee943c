/*
 * Holds what the information dialog shows and edits. Texts are computed on demand from the record
 * `data`, and the setters change that record and emit changed() so the view can redraw. The
 * wrapped object keeps its old switches until applyFlags() copies them over, so dropping the state
 * without that call discards the edits. The consistency check runs as a coroutine: checkNow()
 * starts it, checkSections() fills corruptedFiles and sets the row's state, and uploadFiles()
 * hands those findings to the repair step.
 */
#include "app/booklist/info_dialog_state.h"

#include "net/api_service.h"
#include "net/records/server_model.h"
#include "l10n/app_localizations.h"
#include "books/book.h"
#include "sync/synchronization_service.h"
#include "account/current_user.h"
#include "account/person_name.h"
#include "base/async.h"
#include "base/error_capture.h"

#include <QPointer>

// The record is read from this->object because the parameter has already been moved from. This
// relies on `object` being declared before `data` in the class, since members are initialised in
// declaration order.
InfoDialogState::InfoDialogState(InfoObject object, QObject *parent)
    : QObject(parent), object(std::move(object)), data(InfoData::setData(this->object))
{
}

// An id the record lacks leaves its value empty, and with no server model the link starts at the
// path. A file item with ids b1, s2 and a3 gives the base followed by
// "/app-section?bookId=b1&sectionId=s2&attachmentId=a3".
QString InfoDialogState::universalLink() const
{
    const ServerModel *server = ApiService::serverModel();
    const QString base = server ? server->url() : QString();
    const QString bookId = data.bookId.value_or(QString());
    switch (data.type) {
    case DataType::book:
    case DataType::questionBook:
        return base + QStringLiteral("/app-book?id=") + bookId;
    case DataType::section:
        return base + QStringLiteral("/app-section?bookId=") + bookId + QStringLiteral("&sectionId=")
            + data.sectionId.value_or(QString());
    case DataType::file:
        return base + QStringLiteral("/app-section?bookId=") + bookId + QStringLiteral("&sectionId=")
            + data.sectionId.value_or(QString()) + QStringLiteral("&attachmentId=")
            + data.attachmentId.value_or(QString());
    }
    return {};
}

QString InfoDialogState::dataType() const
{
    switch (data.type) {
    case DataType::book:
        return tr("Book");
    case DataType::section:
        return tr("SECTION");
    case DataType::file:
        return QString();
    case DataType::questionBook:
        return tr("QuestionBook");
    }
    return {};
}

QString InfoDialogState::heading() const
{
    return dataType() + QLatin1Char(' ') + tr("Information");
}

QString InfoDialogState::sizeLabel() const
{
    return dataType() + QLatin1Char(' ') + tr("Size");
}

std::optional<QString> InfoDialogState::countLabel() const
{
    if (!data.length)
        return std::nullopt;
    QString noun;
    switch (data.type) {
    case DataType::book:
        noun = tr("section");
        break;
    case DataType::questionBook:
        noun = tr("question");
        break;
    default:
        noun = tr("file");
        break;
    }
    return tr("Number of %1:").arg(noun);
}

std::optional<QString> InfoDialogState::countValue() const
{
    if (!data.length)
        return std::nullopt;
    QString noun;
    switch (data.type) {
    case DataType::book:
        noun = tr("sections");
        break;
    case DataType::questionBook:
        // The number goes to tr() as well, so that a translation can pick its plural form. Text
        // that is not a number counts as 0 there, while the row still shows it unchanged.
        noun = tr("question(s)", nullptr, data.length->toInt());
        break;
    default:
        noun = tr("files");
        break;
    }
    return *data.length + QLatin1Char(' ') + noun;
}

QString InfoDialogState::creatorName() const
{
    const QString first = data.creatorFirstName.value_or(QString()).trimmed();
    const QString last = data.creatorLastName.value_or(QString()).trimmed();
    const bool english = L10n::get().localeName == QLatin1String("en");
    return PersonName::joined(first, last, english);
}

QString InfoDialogState::exportText() const
{
    return data.isCanExport ? tr("Allow export") : tr("Prohibit to export");
}

// No state yet becomes 0, which no CheckState uses, so it reaches the default like cancelled (-1)
// and the row's text is empty.
QString InfoDialogState::checkText(std::optional<int> state)
{
    // The check is a support tool: its texts are the same in every language.
    switch (state.value_or(0)) {
    case checking:
        return QStringLiteral("Checking");
    case differences:
        return QStringLiteral("Found some several corrupted files");
    case noDifferences:
        return QStringLiteral("Section is OK");
    case repaired:
        return QStringLiteral("Some section is recovered");
    case failed:
        return QStringLiteral("Check failed: the server's file list could not be read");
    case notApplicable:
        return QStringLiteral("Only a book's files can be checked");
    default:
        return QString();
    }
}

void InfoDialogState::tap(qint64 nowMs)
{
    // The tenth tap in a row, as counted by QuickTaps, reveals the check. The flag is not reset
    // here, so later taps emit nothing.
    if (taps.tap(nowMs) > 9 && !showConsistencyCheck) {
        showConsistencyCheck = true;
        emit changed();
    }
}

bool InfoDialogState::setExport(bool value)
{
    // Permission must be known and at least 8. A refusal returns false without emitting changed(),
    // so a caller has to put its own switch back.
    if (!data.permission || *data.permission <= 7)
        return false;
    data.isCanExport = value;
    emit changed();
    return true;
}

void InfoDialogState::setSync(bool value)
{
    data.isCanSync = value;
    emit changed();
}

void InfoDialogState::applyFlags()
{
    // `object` is const, but it holds pointers, so the book behind them can still be written. A
    // question book takes the sync flag alone, and sections and file items are left untouched.
    if (const auto *book = std::get_if<BookPtr>(&object)) {
        (*book)->isCanExport = data.isCanExport;
        (*book)->isCanSync = data.isCanSync;
    } else if (const auto *question = std::get_if<PublishedQuestionBookPtr>(&object)) {
        (*question)->isCanSync = data.isCanSync;
    }
}

void InfoDialogState::setCheckState(int state)
{
    checkState = state;
    emit changed();
}

void InfoDialogState::checkNow()
{
    if (checkState == checking)
        return;
    // Set before the coroutine starts, because it runs synchronously up to its first suspension.
    // For an object that is not a book it ends at once with notApplicable, which the opposite
    // order would overwrite with checking.
    setCheckState(checking);
    fireAndForget(checkSections());
}

QCoro::Task<> InfoDialogState::checkSections()
{
    // The state object may be destroyed while the check is awaited, so `self` is tested after the
    // wait, on the error path too, before a member is touched.
    QPointer<InfoDialogState> self(this);
    corruptedFiles.clear();
    const auto *book = std::get_if<BookPtr>(&object);
    if (!book) {
        setCheckState(notApplicable);
        co_return;
    }
    InfoConsistencyCheck::Result result;
    try {
        result = co_await InfoConsistencyCheck::check(*book);
    } catch (...) {
        // Reported, and the row says the check did not finish.
        ErrorCapture::report(std::current_exception());
        if (self)
            setCheckState(failed);
        co_return;
    }
    if (!self)
        co_return;
    // Without a listing an empty `differing` proves nothing, so this must be ruled out before
    // emptiness is read as noDifferences.
    if (!result.listed) {
        setCheckState(failed);
        co_return;
    }
    corruptedFiles = std::move(result.differing);
    setCheckState(corruptedFiles.empty() ? noDifferences : differences);
}

void InfoDialogState::cancelCheck()
{
    setCheckState(cancelled);
}

void InfoDialogState::uploadFiles()
{
    // The repairs are for the account whose copy of the book was checked.
    const auto *book = std::get_if<BookPtr>(&object);
    // Objects other than books, and a null book, fall back to the current user. An unknown
    // permission is passed on as 0.
    const QString account = book && *book ? SynchronizationService::accountOf(**book) : CurrentUser::id();
    lastRepairs = InfoConsistencyCheck::fix(corruptedFiles, data.permission.value_or(0), account);
    setCheckState(repaired);
}
