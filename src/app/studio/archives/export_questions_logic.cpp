/*
 * Holds the state behind the question export: which questions are offered, which are ticked and
 * whether a save is running. setInitProviderValue() fills the list, and save() takes the ticked
 * questions, asks for a folder, splits them by kind and hands them to the archive port. The saving
 * flag spans that whole path and blocks a second save and select-all.
 */
#include "app/studio/archives/export_questions_logic.h"

#include "app/studio/home/studio_busy.h"
#include "app/studio/archives/saved_in_text.h"
#include "l10n/app_localizations.h"
#include "base/loading_manager.h"
#include "base/log.h"

#include <QPointer>
#include <QSet>

ExportQuestionsLogic::ExportQuestionsLogic(ExportQuestionsPorts hooks, QObject *parent)
    : ReorderableQuestionPicker(parent), _hooks(std::move(hooks))
{
}

QString ExportQuestionsLogic::failureText()
{
    return tr("The questions could not be exported.");
}

void ExportQuestionsLogic::setInitProviderValue(const std::vector<Question> &library)
{
    clearFilter();
    std::vector<ReorderableQuestion> entries;
    QSet<QString> seen;
    // Ids a, b, a give a at position 0 and b at 1. Questions without an id count as sharing the
    // empty one, so the first of them stays.
    for (const Question &question : library) {
        const QString id = question.questionId.value_or(QString());
        if (seen.contains(id))
            continue;
        seen.insert(id);
        ReorderableQuestion entry;
        entry.q = question;
        entry.q.isSelect = false;
        entry.position = int(entries.size());
        entries.push_back(std::move(entry));
    }
    list().set(std::move(entries));
}

QString ExportQuestionsLogic::selectAllLabel() const
{
    return list().anySelected() ? tr("Unselect all") : tr("Select All");
}

void ExportQuestionsLogic::selectAllOrNone()
{
    if (_saving)
        return;
    // One ticked question is enough to make this clear all ticks, in step with the label.
    list().toggleAll(!list().anySelected());
}

std::pair<std::vector<Question>, std::vector<Question>> ExportQuestionsLogic::split(const std::vector<Question> &questions)
{
    std::pair<std::vector<Question>, std::vector<Question>> out;
    for (const Question &question : questions) {
        if (question.isTypeExam())
            out.first.push_back(question);
        else if (question.isTypeQues())
            out.second.push_back(question);
    }
    return out;
}

QCoro::Task<bool> ExportQuestionsLogic::save()
{
    if (_saving)
        co_return false;
    // The logic may be deleted during a wait, so the ports and the ticked questions are copied
    // into locals first.
    QPointer<ExportQuestionsLogic> self(this);
    ExportQuestionsPorts hooks = _hooks;
    const std::vector<Question> selected = list().selectedList();
    _saving = true;
    emit changed();
    const std::optional<QString> folder = co_await hooks.chooseFolder();
    if (!folder) {
        if (self) {
            self->_saving = false;
            emit self->changed();
        }
        co_return false;
    }
    std::pair<std::vector<Question>, std::vector<Question>> parts = split(selected);
    bool written = false;
    QString error;
    try {
        // The busy object ends with the try block, before the toast or alert appears.
        StudioBusy busy;
        written = co_await hooks.exportArchive(*folder, std::move(parts.first), std::move(parts.second));
    } catch (const std::exception &e) {
        error = QString::fromUtf8(e.what());
    }
    if (written) {
        LoadingManager::showToast(savedInText(*folder));
    } else {
        Log::writeLogLine(QStringLiteral("Question export failed: ") + error);
        const QString message = error.isEmpty() ? failureText() : failureText() + QLatin1Char('\n') + error;
        co_await hooks.showAlert(message);
    }
    // The flag must be down before true is returned, or the dialog would refuse to close.
    if (self) {
        self->_saving = false;
        self->leavePage();
    }
    co_return true;
}
