#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <utility>
#include <vector>

class QuestionList;
class Question;

// The shown questions as rows for a view: the rows of the question list that
// the search text lets through, read from the list at the time of asking
// (nothing is copied). A change that keeps the same questions in the same
// order (a mark flipped) repaints the rows; any other change resets them.
class QuestionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { QuestionIdRole = Qt::UserRole + 1, TypeRole, SelectedRole };

    // rows: the shown rows of the list, in order.
    QuestionListModel(QuestionList &list, std::function<std::vector<int>()> rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // The question of a shown row; null when out of range.
    const Question *questionAt(int row) const;

public slots:
    // The list or the search text changed.
    void refresh();

private:
    QPointer<QuestionList> _list;
    std::function<std::vector<int>()> _rowsOf;
    std::vector<int> _rows;
    std::vector<std::pair<QString, QString>> _ids;
};
