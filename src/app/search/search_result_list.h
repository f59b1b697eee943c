#pragma once

#include "books/book.h"
#include "books/file.h"
#include "books/sections.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <vector>

class TileThumbnails;

// One group of search results (books, sections or files) as a list model;
// a tile per result, painted by SearchTileDelegate.
class SearchResultList : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { Book, Section, File };
    enum Role { TitleRole = Qt::UserRole + 1, DescriptionRole };

    explicit SearchResultList(Kind kind, QObject *parent = nullptr) : QAbstractListModel(parent), _kind(kind) {}

    Kind kind() const { return _kind; }
    // The first `shown` results of these lists (only the one of this kind
    // is used).
    void setBooks(const std::vector<BookPtr> &books, int shown);
    void setSections(const std::vector<SectionsPtr> &sections, int shown);
    void setFiles(const std::vector<FilePtr> &files, int shown);

    BookPtr bookAt(int row) const;
    SectionsPtr sectionAt(int row) const;
    FilePtr fileAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // "<br>" removed, as the tiles show titles and descriptions.
    static QString plain(const std::optional<QString> &text);

private:
    template <typename T>
    void replace(std::vector<T> &mine, const std::vector<T> &theirs, int shown);

    Kind _kind;
    std::vector<BookPtr> _books;
    std::vector<SectionsPtr> _sections;
    std::vector<FilePtr> _files;
};

// Paints a result tile: the 100 x 100 picture, the title, the description
// (books and sections) and, for sections and files, the jump mark.
class SearchTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SearchTileDelegate(SearchResultList *list, QListView *view);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPixmap picture(int row, const QSize &size) const;

    SearchResultList *_list;
    TileThumbnails *_thumbnails;
};

// A grid of tiles without its own scrolling: as tall as its rows, one
// column below 800 wide, two otherwise.
class SearchResultView : public QListView {
    Q_OBJECT
public:
    explicit SearchResultView(SearchResultList *list, QWidget *parent = nullptr);
    int columns() const { return _columns; }
    // The tiles of `width` in one column (narrow) or two.
    void relayout(int width, bool narrow);

private:
    int _columns = 2;
};
