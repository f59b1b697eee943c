#pragma once

#include "app/kit/base_page_model.h"
#include "account/user_bean.h"
#include "questions/book_wrapper.h"

#include <QString>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class BookLogic;
class BookWrapperItemDataController;

// The id of a book list entry; the empty text for an entry without one.
QString entryIdOf(const BookWrapper &entry);

// A workgroup tab's entry for a book the tab lists that is not on this
// machine. It carries nothing but the id: no permission, not downloaded,
// never synchronised or exported, so no action can write, send or delete
// anything in its name.
class BookPlaceholderWrapper : public NormalBookWrapper {
public:
    explicit BookPlaceholderWrapper(const QString &id);
};
bool isPlaceholder(const BookWrapperPtr &entry);

// The state of the book list page: every entry of the signed-in user, the
// entries of the selected tab in display order, the selection of edit mode,
// the tile controllers and the layout figures. The settings it shows (sort,
// size step, tab) live in the global configuration and are read at each
// call. Its operations are BookLogic's; a model is made with its logic by
// makeBookModel (book_logic.h).
class BookModel : public BasePageModel {
    Q_OBJECT
public:
    ~BookModel() override;

    // Tile metrics by size step 0..3.
    static constexpr std::array<double, 4> bookWidthList{171, 210, 268, 366};
    static constexpr std::array<double, 4> fontSizeList{15, 17, 22, 22};
    static constexpr std::array<double, 4> fontHeightList{1.2, 1.1764705882352942, 1.1363636363636365,
                                                          1.1363636363636365};
    static constexpr std::array<double, 4> questionHeightList{20, 20, 22, 26};
    static constexpr std::array<double, 4> questionFontList{11, 11, 12, 12};
    static constexpr std::array<double, 4> paddingList{12, 16, 20, 20};
    static constexpr std::array<double, 4> questionPaddingList{6, 8, 10, 14};

    BookLogic &logic() { return *_logic; }

    int tabIndex = 0;
    int maxBookSize = 3;
    int columns = 3;
    double width = 0;
    double bookWidth = 0;
    double spacing = 24;
    double aspectRatio = 1;
    bool gridView = true;
    bool alive = true;
    // The stored entries have been read at least once: until then an empty
    // list only means they are still loading, not that there are none.
    bool loaded = false;

    // The tiles' controllers by entry id, made by the view as it draws them
    // (BookWrapperItemDataController::controllerFor).
    std::map<QString, std::shared_ptr<BookWrapperItemDataController>> controllers;
    // In the order selected; holds entries of `books` (the same objects).
    std::vector<BookWrapperPtr> selectedBooks;
    // The entries shown, in display order.
    std::vector<BookWrapperPtr> books;
    // Every entry of the signed-in user: books in store order, then the
    // published question books.
    std::vector<BookWrapperPtr> allBooks;
    // The placeholder of each id a tab listed, kept for the model's life so
    // that its book stays recognisable after the shown list is rebuilt.
    std::map<QString, std::shared_ptr<BookPlaceholderWrapper>> placeholders;
    BookWrapperPtr placeholderFor(const QString &id);
    bool isPlaceholderBook(const BookPtr &book) const;

    // The stored size step (0..3), clamped so a bad stored value cannot
    // index outside the tables.
    static int sizeStep();
    double fontSize() const { return fontSizeList[sizeStep()]; }
    double fontHeight() const { return fontHeightList[sizeStep()]; }
    double padding() const { return paddingList[sizeStep()]; }
    double questionFont() const { return questionFontList[sizeStep()]; }
    double questionHeight() const { return questionHeightList[sizeStep()]; }
    double questionPadding() const { return questionPaddingList[sizeStep()]; }

    bool isNormal() const { return appBarModel.mode == EditState::normal; }
    bool isEdit() const { return appBarModel.mode == EditState::edit; }
    bool isReorder() const { return appBarModel.mode == EditState::reorder; }
    bool isAllSelect() const { return books.size() == selectedBooks.size(); }
    bool isSelected(const BookWrapperPtr &entry) const;
    std::optional<UserBean> userInfo() const;

    // Brings the bar's counters up to date and hands it out.
    CommonAppBarModel &getAppBarModel();

    // Notifies the views while alive.
    void refresh();
    // Drops the shown and selected entries of that id and its controller;
    // notifies also when nothing had the id.
    void removeBook(const QString &id);
    void clearUnusedControllers();
    // Empties the list at once (another account signs in): nothing listed,
    // selected or drawn stays until the list is read again.
    void clearEntries();
    // Redraws the tile of that entry when it has a controller
    // (BookWrapperItemDataController::update).
    void redrawTile(const QString &id);
    // Opens the main window's drawer.
    void showDrawer();

    // Size step, sort key and direction: in the configuration and its rows.
    void setCurrentState(int step);
    void setSort(const QString &key);
    void setAsc(bool asc);

    void dispose();

signals:
    // Only the tile of that entry needs redrawing.
    void tileChanged(const QString &id);

private:
    friend std::unique_ptr<BookModel> makeBookModel(QObject *parent);
    explicit BookModel(QObject *parent);

    // Made with the model; held through a shared pointer, whose deleter
    // comes with it, because the logic acts on the model and so this file
    // knows it only by name.
    std::shared_ptr<BookLogic> _logic;
};
