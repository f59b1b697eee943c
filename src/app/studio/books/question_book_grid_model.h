#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <functional>
#include <vector>

class QuestionBook;
class QuestionBookList;

// The shown question books as rows for the grid: the rows of the book list
// the search lets through. What a tile shows that needs the disk (whether
// the book's own cover file is there) is found when the list changes, never
// while painting. A change that keeps the same books in the same order (a
// mark flipped) repaints the tiles; any other change resets them.
class QuestionBookGridModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        TypeRole,
        // The picture of the tile: the book's cover file, or a built-in
        // cover's resource.
        CoverPathRole,
        // Names the picture's content: a replaced cover gets a new version.
        CoverVersionRole,
        // 0 not published, 1 published and unchanged, 2 changed since.
        PublishedRole,
        SelectedRole,
        TimeRole,
        QuestionCountRole,
    };

    QuestionBookGridModel(QuestionBookList &list, std::function<std::vector<int>()> rows, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    const QuestionBook *bookAt(int row) const;

    // The tile's picture for a book: its own cover when the file is there,
    // else its built-in cover ("DefaultCover2" when it names none).
    static QString coverPathOf(const QuestionBook &book);
    // 0, 1 or 2 as PublishedRole.
    static int publishedStateOf(const QuestionBook &book);

public slots:
    void refresh();

private:
    QPointer<QuestionBookList> _list;
    std::function<std::vector<int>()> _rowsOf;
    std::vector<int> _rows;
    // Per shown row: identity and what a reset must lay out again.
    std::vector<QString> _keys;
    std::vector<QString> _covers;
};
