/*
 * Turns the result records held in the state scope into rows of ready text, and starts the reload
 * and the download dialog. commonRow() fills what both kinds of result share, and each rowOf()
 * adds its own figures. No rows are kept here: every call builds them from the holders as they are
 * at that moment.
 */
#include "app/studio/results/question_results_tab_logic.h"

#include "app/kit/thumbnails/default_cover.h"
#include "app/session/state_scope.h"
#include "app/studio/results/question_reslut_export_dialog.h"
#include "app/studio/home/questions_home_logic.h"
#include "base/loading_manager.h"

namespace {

const QString absent = QStringLiteral("-");

QuestionResultsTabLogic::Row commonRow(const QuestionResultSummary &result)
{
    QuestionResultsTabLogic::Row row;
    // A missing id becomes an empty text and not the dash, since it is passed on to the download
    // rather than shown. A revision that is present but empty does get the dash; an empty book
    // name stays empty.
    row.bookId = result.bookId.value_or(QString());
    row.bookName = result.questionBookName.value_or(absent);
    row.revision = result.revision && !result.revision->isEmpty() ? *result.revision : absent;
    // Needs both the image entry and its bytes. Otherwise coverBytes stays empty, which makes the
    // list box draw defaultCover.
    if (result.bookCoverImage && !result.bookCoverImage->isEmpty() && result.coverBytes)
        row.coverBytes = *result.coverBytes;
    // Without the server's picture the row shows the built-in cover the
    // book's tile and start page show, chosen by the same rule.
    row.defaultCover = defaultCoverResource(builtInCoverName(result.defaultCover));
    return row;
}

} // namespace

QuestionResultsTabLogic::QuestionResultsTabLogic(QuestionsHomeLogic &home) : _home(home)
{
    openDownload = [](QString bookId, QString bookName) -> QCoro::Task<> {
        co_await QuestionReslutExportDialog::open(std::move(bookId), std::move(bookName));
    };
}

QuestionResultsTabLogic::Row QuestionResultsTabLogic::rowOf(const ExamResult &result)
{
    Row row = commonRow(result);
    // A count of 0 reads "0"; only a missing one reads "-".
    row.count = result.examineeNumber ? QString::number(*result.examineeNumber) : absent;
    row.average = result.averagePoint.value_or(absent);
    return row;
}

QuestionResultsTabLogic::Row QuestionResultsTabLogic::rowOf(const QuestionnaireResult &result)
{
    // The average stays empty, as the questionnaire columns do not show it.
    Row row = commonRow(result);
    row.count = result.questionnaireNumber ? QString::number(*result.questionnaireNumber) : absent;
    return row;
}

std::vector<QuestionResultsTabLogic::Row> QuestionResultsTabLogic::examRows() const
{
    std::vector<Row> rows;
    // Rows keep the holder's order. Entries are dereferenced without a test, so the holder must
    // not contain a null one.
    for (const ExamResultList::Entry &entry : _home.scope().examResultList().state())
        rows.push_back(rowOf(*entry));
    return rows;
}

std::vector<QuestionResultsTabLogic::Row> QuestionResultsTabLogic::questionnaireRows() const
{
    std::vector<Row> rows;
    for (const QuestionnaireResultList::Entry &entry : _home.scope().questionnaireResultList().state())
        rows.push_back(rowOf(*entry));
    return rows;
}

QString QuestionResultsTabLogic::examError() const { return _home.scope().examResultList().lastError(); }

QString QuestionResultsTabLogic::questionnaireError() const
{
    return _home.scope().questionnaireResultList().lastError();
}

void QuestionResultsTabLogic::refresh()
{
    // The requests show the overlay themselves while they run; this covers
    // the moment they are started.
    LoadingManager::show();
    // The exception stops here so that dismiss() is reached on both paths; otherwise the overlay
    // would stay up.
    try {
        _home.scope().questionModel().reloadQuestionResults(_home.scope());
    } catch (...) {
        // Nothing was asked for: the lists stay as they were.
    }
    LoadingManager::dismiss();
}

QCoro::Task<> QuestionResultsTabLogic::download(QString bookId, QString bookName)
{
    // The local copy keeps the function object alive while the dialog is open, even if this object
    // goes first; no member is used after the wait.
    auto open = openDownload;
    co_await open(std::move(bookId), std::move(bookName));
}
