#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

class ReorderableQuestionPicker;

// The rows a dialog that ticks questions shows (add-questions, export): the
// offered questions that the filter lets through, read from the dialog's
// list when asked.
class QuestionBookDialogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { QuestionIdRole = Qt::UserRole + 1, TypeRole, SelectedRole };

    explicit QuestionBookDialogModel(ReorderableQuestionPicker &logic, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

public slots:
    void refresh();

private:
    QPointer<ReorderableQuestionPicker> _logic;
    std::vector<int> _rows;
};
