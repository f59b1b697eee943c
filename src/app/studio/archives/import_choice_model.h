#pragma once

#include <QAbstractListModel>
#include <QPointer>

class ImportChoiceLogic;

// The rows of an import-choice dialog, read from its logic when asked; a
// change of choices repaints them.
class ImportChoiceModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TypeRole = Qt::UserRole + 1, AgeRole, StateRole, SegmentRole };

    explicit ImportChoiceModel(ImportChoiceLogic &logic, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

public slots:
    void refresh();

private:
    QPointer<ImportChoiceLogic> _logic;
    int _rows = 0;
};
