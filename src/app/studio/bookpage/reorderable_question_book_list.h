#pragma once

#include "questions/question.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

// One entry of a list of questions to tick in a studio dialog.
struct ReorderableQuestion {
    Question q;
    bool selected = false;
    // Running number given when the list is filled.
    int position = 0;
    // A book question whose id the library still holds.
    bool inLibrary = false;
    // The library's copy of a book question, found when the list is filled.
    std::optional<Question> libraryQuestion;
};

// The questions offered by the add-questions dialog. Every change replaces
// the whole list and emits changed().
class ReorderableQuestionBookList : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::vector<ReorderableQuestion> &state() const { return _state; }
    void set(std::vector<ReorderableQuestion> list);
    // Empties the list without telling anyone.
    void clear() { _state.clear(); }

    // Every entry of that question gets the tick `value`; a ticked-again
    // book question is then taken from the book's own copy.
    void toggle(const QString &questionId, bool value);
    // Every entry gets the tick `value`.
    void toggleAll(bool value);
    // Whether any entry is ticked.
    bool anySelected() const;
    // The ticked questions in list order, each a copy of the library's
    // version when there is one, else of the entry's own question, with the
    // points left at the default.
    std::vector<Question> selectedList() const;

signals:
    void changed();

private:
    std::vector<ReorderableQuestion> _state;
};
