#pragma once

#include "questions/question.h"
#include "questions/question_type.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QuestionsHomeLogic;
class StateScope;

// What the questions tab does: the list view's buttons (export, import, new
// question, edit), a tap on a card, and the edit view's select-all, Done,
// Editor, Duplicate and Delete. Selection counts are taken over the shown
// (filtered) list; selecting, duplicating and deleting act on the whole
// library, hidden questions included.
class QuestionsTabLogic {
public:
    explicit QuestionsTabLogic(QuestionsHomeLogic &home);

    // ---- what the tab reaches outside itself (tests replace them) ----
    // The Import button: the archive import (the studio's import port).
    std::function<QCoro::Task<>()> onImport;
    // The Export button: the export dialog over the library (the studio's
    // export port).
    std::function<QCoro::Task<>()> onExport;
    // Opens the editor for a question of a type (the studio's editor port
    // by default).
    std::function<QCoro::Task<>(QuestionType, Question)> editQuestion;
    // Opens the editor for a new question (the editor port by default).
    std::function<QCoro::Task<>()> newQuestion;
    // Asks "Are you sure you want to delete the selected item?"; true for OK.
    std::function<QCoro::Task<bool>()> confirmDelete;

    // Selected questions among the shown ones.
    int selectedCount() const;
    // Selected questions of the whole library.
    int selectedInLibrary() const;
    // The buttons of the edit view that apply to the selection.
    bool editorApplies() const { return selectedCount() == 1; }
    bool duplicateApplies() const { return selectedCount() == 1; }
    bool deleteApplies() const { return selectedCount() >= 1; }

    // ---- the list view ----
    QCoro::Task<> exportQuestions();
    QCoro::Task<> importQuestions();
    QCoro::Task<> createQuestion();
    void enterEdit();
    // A tap on a card: the editor in the list view, the mark in the edit
    // view.
    QCoro::Task<> tapCard(QString questionId);

    // ---- the edit view ----
    // "Select All" while nothing shown is selected, else "Unselect all".
    void selectAllOrNone();
    // Empties the search text, clears every mark, back to the list view.
    void done();
    // Opens the editor when exactly one question is selected (shown and in
    // the whole library); otherwise nothing.
    QCoro::Task<> editSelected();
    // Duplicates every selected question (whatever their count); started,
    // not awaited: the list shows the copies when its reload ends.
    void duplicateSelected();
    // With a shown question selected: asks, and on OK starts the deletion
    // of every selected question (not awaited). Otherwise nothing.
    QCoro::Task<> deleteSelected();

    // Opens the editor for the question: its type must name an editor. The
    // studio's temporary folder is emptied first (not awaited).
    QCoro::Task<> showEditDialog(Question question);

private:
    std::optional<Question> questionById(const QString &questionId) const;

    QuestionsHomeLogic &_home;
};
