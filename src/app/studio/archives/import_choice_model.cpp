/*
 * Feeds a list view with the rows of an import-choice dialog, building each answer from the logic
 * when asked instead of storing copies. Only the row count is cached; refresh(), run on the
 * logic's changed signal, brings it up to date and makes the views reset or repaint. The logic is
 * held through a QPointer, so once it is destroyed data() gives empty values.
 */
#include "app/studio/archives/import_choice_model.h"

#include "app/studio/archives/import_choice_logic.h"

ImportChoiceModel::ImportChoiceModel(ImportChoiceLogic &logic, QObject *parent)
    : QAbstractListModel(parent), _logic(&logic), _rows(logic.rowCount())
{
    connect(&logic, &ImportChoiceLogic::changed, this, &ImportChoiceModel::refresh);
}

int ImportChoiceModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : _rows; }

QVariant ImportChoiceModel::data(const QModelIndex &index, int role) const
{
    // The cached count can differ from the logic's until refresh() has run, so the row must lie
    // within both before row() is asked.
    if (!_logic || index.row() < 0 || index.row() >= _rows || index.row() >= _logic->rowCount())
        return {};
    const ImportChoiceLogic::Row row = _logic->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.title;
    case Qt::AccessibleTextRole: {
        QString text = row.title;
        const QString age = ImportChoiceLogic::ageText(row.compareResult);
        if (!age.isEmpty())
            text += QStringLiteral(" (") + age + QLatin1Char(')');
        for (const ImportChoiceLogic::Choice &choice : _logic->choices())
            if (choice.state == row.state)
                text += QStringLiteral(": ") + choice.label;
        return text;
    }
    case TypeRole:
        return row.type;
    case AgeRole:
        return ImportChoiceLogic::ageText(row.compareResult);
    case StateRole:
        return int(row.state);
    case SegmentRole: {
        const std::vector<ImportChoiceLogic::Choice> choices = _logic->choices();
        for (int i = 0; i < int(choices.size()); ++i)
            if (choices[size_t(i)].state == row.state)
                return i;
        // The row's state is none of the offered choices; paintSegments() then highlights no
        // segment.
        return -1;
    }
    default:
        return {};
    }
}

void ImportChoiceModel::refresh()
{
    const int rows = _logic ? _logic->rowCount() : 0;
    if (rows != _rows) {
        // The count may change only between these two calls, or views would hold indexes to rows
        // that are gone.
        beginResetModel();
        _rows = rows;
        endResetModel();
        return;
    }
    if (_rows > 0)
        emit dataChanged(index(0), index(_rows - 1));
}
