#pragma once

#include "questions/book_wrapper.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>

class BookModel;

// The shown entries of the book list page as rows for a view. It reads the
// page model and never copies the records; the page model's changes become
// a reset, a single tile's redraw a change of its row only.
class BookListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1, IdRole };

    explicit BookListModel(BookModel &model, QObject *parent = nullptr);

    BookModel &bookModel() const { return *_model; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    BookWrapperPtr entryAt(int row) const;
    int rowOf(const QString &id) const;

public slots:
    void reload();
    void redrawTile(const QString &id);
    // Every row repaints (a cover arrived; its tile may be any of them).
    void repaintAll();

private:
    QPointer<BookModel> _model;
    QHash<QString, int> _rows;
};
