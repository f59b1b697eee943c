#pragma once

#include "app/sections/section_tile_state.h"
#include "base/records/record_ptr.h"

#include <QAbstractListModel>
#include <QPointer>

#include <map>

class SectionModel;

// The listed sections of a section page as rows of a list model, one per
// entry of the page model's shownSections, each with the tile state that
// the delegate paints. The tile state of a section survives rebuilds of the
// list (keyed by the section id), and a tile's controller redraws just its
// row.
class SectionListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SectionRole = Qt::UserRole + 1, TileStateRole, SelectedRole };

    explicit SectionListModel(SectionModel *model, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    SectionsPtr sectionAt(int row) const;
    // The state the delegate paints for the row.
    const SectionTileState *tileState(int row) const;
    SectionTileState *tileState(const QString &sectionId);
    SectionModel *pageModel() const { return model_; }

    // Takes the page model's current list (after setList), refreshes every
    // tile state and prunes controllers of sections no longer listed. The
    // first row that was not listed before, or -1 (none, or nothing was
    // listed before).
    int reload();
    // Redraws one row.
    void refreshRow(const QString &sectionId);
    // The transfer of one file of that section finished: only that file is
    // looked at again, and only its row redraws.
    void refreshFile(const QString &sectionId, const QString &fileId);

private:
    QPointer<SectionModel> model_;
    std::vector<SectionsPtr> rows_;
    std::map<QString, SectionTileState> states_;
};
