#pragma once

#include "questions/question.h"
#include "studio/editors/question_editor_draft.h"

#include <QCoroTask>
#include <QString>

#include <functional>

// Where a save stores the question's row: the question database of the
// acting user, or what a test puts in its place.
struct QuestionRowStore {
    std::function<QCoro::Task<Question>(Question)> insert;
    // Rows changed.
    std::function<QCoro::Task<int>(Question)> update;

    static QuestionRowStore database(const QString &userId);
};

// Stores an editor's question with its files, in the order that loses
// nothing: the new files are copied into the question's folder under new
// names, then the row is stored, and only then are the files it no longer
// names deleted. When the copy or the store fails, the copies made are
// removed and the old row and its files stay as they were; the picked files
// stay in the temporary folder so that the user can save again.
class QuestionEditorSave {
public:
    // The stored question (with its row id). Throws what refused it: an
    // unsafe id or name (UnsafePathError), a copy or the store failing.
    static QCoro::Task<Question> save(const QuestionEditorDraft &draft, QString userId, QuestionRowStore store);
};
