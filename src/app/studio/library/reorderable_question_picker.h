#pragma once

#include "app/studio/bookpage/reorderable_question_book_list.h"

#include <QObject>
#include <QString>

#include <vector>

// A list of questions to tick in a studio dialog, with the dialog's search
// text: what the add-questions and the export dialogs share. Ticked rows
// stay shown whatever the search text, so a tick is never hidden.
class ReorderableQuestionPicker : public QObject {
    Q_OBJECT
public:
    explicit ReorderableQuestionPicker(QObject *parent = nullptr);

    ReorderableQuestionBookList &list() { return _list; }
    const ReorderableQuestionBookList &list() const { return _list; }
    QString filter() const { return _filter; }
    void setFilter(const QString &text);
    // The rows shown, in list order: all when the filter is empty, else the
    // ticked ones and those whose text holds the filter (case-sensitive).
    std::vector<int> filteredRows() const;
    // Flips the tick of a question (nothing while busy()).
    void toggle(const QString &questionId);
    // Empties the list without telling anyone (Save and Cancel do).
    void leavePage() { _list.clear(); }
    // While true the ticks stay as they are (a save under way).
    virtual bool busy() const { return false; }

signals:
    void changed();

protected:
    void clearFilter() { _filter.clear(); }

private:
    ReorderableQuestionBookList _list;
    QString _filter;
};
