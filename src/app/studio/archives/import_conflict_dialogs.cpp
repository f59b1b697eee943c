/*
 * Ties four import-choice dialogs to the logic each one runs on. Every constructor wraps its
 * record and ports in a shared logic object and passes it to the common base dialog, which is
 * otherwise used unchanged. Every open() goes through one template that picks the navigator,
 * builds the dialog and waits for ImportChoiceDialog::show(). The record is moved along this path,
 * so the logic ends up with the copy that the choices are written into.
 */
#include "app/studio/archives/import_conflict_dialogs.h"

#include "app/kit/navigator.h"

namespace {

// The parameters are taken by value because this is a coroutine: they live in its frame.
// References would dangle, since each open() returns the task at once and its own parameters end
// there.
template <typename Dialog, typename Data>
QCoro::Task<> openDialog(Data data, Navigator *navigator, ImportChoicePorts hooks)
{
    Navigator *nav = navigator ? navigator : Navigator::instance();
    // Made without a parent and handed to show(); nothing here touches the dialog after the wait.
    auto *dialog = new Dialog(std::move(data), std::move(hooks));
    co_await ImportChoiceDialog::show(dialog, nav);
}

} // namespace

QuestionImportDialog::QuestionImportDialog(ImportQuestionsFromQBZResult data, ImportChoicePorts hooks,
                                           QWidget *parent)
    : ImportChoiceDialog(std::make_shared<QuestionConflictsLogic>(std::move(data), std::move(hooks)), parent)
{
    setObjectName(QStringLiteral("questionImportDialog"));
}

QCoro::Task<> QuestionImportDialog::open(ImportQuestionsFromQBZResult data, Navigator *navigator,
                                         ImportChoicePorts hooks)
{
    // Passes the helper's task on without awaiting it. Only the dialog type is named; the record's
    // type is deduced from the argument.
    return openDialog<QuestionImportDialog>(std::move(data), navigator, std::move(hooks));
}

QuestionBookImportDialog::QuestionBookImportDialog(ImportQuestionBookFromFQZResult data, ImportChoicePorts hooks,
                                                   QWidget *parent)
    : ImportChoiceDialog(std::make_shared<BookConflictsLogic>(std::move(data), std::move(hooks)), parent)
{
    setObjectName(QStringLiteral("questionBookImportDialog"));
}

QCoro::Task<> QuestionBookImportDialog::open(ImportQuestionBookFromFQZResult data, Navigator *navigator,
                                             ImportChoicePorts hooks)
{
    return openDialog<QuestionBookImportDialog>(std::move(data), navigator, std::move(hooks));
}

// Its logic answers false to cancelRemovesFolder(), so after a Cancel the unzip folder is still
// there and the opener has to remove it.
QuestionImportDialogForImportQuestionBookFromDialogResult::QuestionImportDialogForImportQuestionBookFromDialogResult(
    ImportQuestionBookFromDialogResult data, ImportChoicePorts hooks, QWidget *parent)
    : ImportChoiceDialog(std::make_shared<RemainingConflictsLogic>(std::move(data), std::move(hooks)), parent)
{
    setObjectName(QStringLiteral("remainingQuestionImportDialog"));
}

QCoro::Task<> QuestionImportDialogForImportQuestionBookFromDialogResult::open(ImportQuestionBookFromDialogResult data,
                                                                              Navigator *navigator,
                                                                              ImportChoicePorts hooks)
{
    return openDialog<QuestionImportDialogForImportQuestionBookFromDialogResult>(std::move(data), navigator,
                                                                                 std::move(hooks));
}

// Its logic brings its own choices and bulk choices, with segments 80 wide instead of the default
// 60.
QuestionsImportByBookDialog::QuestionsImportByBookDialog(ImportQuestionFromFQZResult data, ImportChoicePorts hooks,
                                                         QWidget *parent)
    : ImportChoiceDialog(std::make_shared<ImportByBookLogic>(std::move(data), std::move(hooks)), parent)
{
    setObjectName(QStringLiteral("questionsImportByBookDialog"));
}

QCoro::Task<> QuestionsImportByBookDialog::open(ImportQuestionFromFQZResult data, Navigator *navigator,
                                                ImportChoicePorts hooks)
{
    return openDialog<QuestionsImportByBookDialog>(std::move(data), navigator, std::move(hooks));
}
