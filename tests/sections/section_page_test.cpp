// The section page and its tiles offscreen: what the tiles derive from their
// section, what the page shows in its modes, keyboard use and drops.

#include "sections/section_env.h"

#include "app/sections/section_list_model.h"
#include "archives/import_util.h"
#include "books/map_view.h"
#include "app/sections/section_page.h"
#include "app/sections/section_copy_dialog.h"
#include "app/sections/items/item_list_model.h"
#include "app/sections/items/item_page.h"
#include "support/temp_home.h"

#include <QPushButton>
#include "app/sections/section_tile_delegate.h"
#include "app/kit/edit_bottom_page.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/thumbnails/web_page_pictures.h"

#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QTimer>
#include <QScrollBar>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>
#include <QToolButton>

namespace {
void removeLocal(const File &file)
{
    QFile::remove(*BookFolderTree::filePath(*file.attachmentPath, *file.originalFileName));
}
} // namespace

TEST(SectionTile, RatiosCloudAndDrop)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Tiles", 10);
    SectionsPtr s = env.addSection(book, "Four files", 10);
    std::vector<AttachmentsPtr> items;
    for (int i = 0; i < 4; ++i)
        items.push_back(env.addFile(book, s, QStringLiteral("f%1.pdf").arg(i), "%PDF", 10, 0, i == 0));
    removeLocal(*items[2]->file);
    removeLocal(*items[3]->file);
    env.addHeadline(book, s, "gone", 10, -1);
    env.addHeadline(book, s, "kept", 10);

    SectionTileState state;
    state.update(*s, true, true);
    EXPECT_DOUBLE_EQ(state.downloadRatio, 0.5);
    EXPECT_DOUBLE_EQ(state.uploadRatio, 0.25);
    EXPECT_FALSE(state.showCloud);
    EXPECT_TRUE(state.canDrop);
    ASSERT_EQ(state.headlines.size(), 1u); // the deleted headline is left out
    EXPECT_EQ(state.headlines[0]->headlineTitle, "kept");

    // A book fetched on demand: the cloud mark instead of a download ring.
    state.update(*s, false, true);
    EXPECT_TRUE(state.showCloud);
    EXPECT_DOUBLE_EQ(state.downloadRatio, 1);
    EXPECT_DOUBLE_EQ(state.uploadRatio, 0.25);

    // Read only, or a web section: no drops.
    state.update(*s, true, false);
    EXPECT_FALSE(state.canDrop);
    s->webUrl = QStringLiteral("https://example.org/");
    state.update(*s, true, true);
    EXPECT_FALSE(state.canDrop);
}

TEST(SectionPage, ShowsTilesEmptyBookAndKeyboardSelection)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Page", 10);
    for (int i = 0; i < 3; ++i)
        env.addSection(book, QStringLiteral("S%1").arg(i), 10 + i);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    EXPECT_EQ(page.listView()->model()->rowCount(), 3);
    EXPECT_FALSE(page.showsEmptyBook());
    EXPECT_EQ(page.listView()->visualRect(page.listModel()->index(0)).width(), 360);

    // Edit mode, then Enter on the focused tile toggles its selection.
    model.logic().edit();
    QApplication::processEvents();
    EXPECT_TRUE(page.editBar()->isVisible());
    EXPECT_FALSE(page.addButton()->isVisible());
    page.listView()->setFocus();
    page.listView()->setCurrentIndex(page.listModel()->index(1));
    QTest::keyClick(page.listView(), Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(model.selection.size(), 1u);
    EXPECT_EQ(model.selection[0]->title, "S1");
    QTest::keyClick(page.listView(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(model.selection.empty());
    model.logic().save();

    // List view: rows of the page's width.
    model.logic().changeView();
    QApplication::processEvents();
    EXPECT_EQ(page.listView()->viewMode(), QListView::ListMode);
    model.logic().changeView();

    // Only sections deleted locally: an empty grid, not the empty-book view.
    for (auto &s : *book->sections)
        s->status = -1;
    model.refresh();
    QApplication::processEvents();
    EXPECT_FALSE(page.showsEmptyBook());
    EXPECT_EQ(page.listView()->model()->rowCount(), 0);
    book->sections->clear();
    model.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(page.showsEmptyBook());
}

TEST(SectionPage, DropOnThePageMakesOneSectionTitledAfterTheFirstFile)
{
    SectionEnv env;
    BookPtr book = env.publish(env.bookWithSections("Drops", 1));
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(800, 600);
    const QString a = env.outsideFile("x/Minutes 2026.pdf", "%PDF-a");
    const QString b = env.outsideFile("x/photo.png", "png");
    const QString c = env.outsideFile("x/unknown.zzqx", "zz");
    runTask(page.dropOnPage({c, a, b}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return env.local(*book->id)->sections->size() == 2; }));
    const SectionsPtr made = env.local(*book->id)->sections->front();
    EXPECT_EQ(made->title, "Minutes 2026");
    EXPECT_EQ(made->attachments.size(), 2u);
    // Nothing of a known kind: no section.
    runTask(page.dropOnPage({c}));
    env.settle();
    EXPECT_EQ(env.local(*book->id)->sections->size(), 2u);
    env.expectBothSidesAgree();
}

// Autoplay and the map view player do not exist yet: their icons are in the
// title bar where they belong, and say so when tapped.
// The wheel moves a long list of sections wherever over the list it turns,
// and a section added (at the top) while the list is scrolled down comes
// into view.
TEST(SectionPage, TheWheelScrollsTheListAndAnAddedSectionComesIntoView)
{
    SectionEnv env;
    BookPtr made = env.makeBook("Long", 10);
    for (int i = 0; i < 40; ++i)
        env.addSection(made, QStringLiteral("S%1").arg(i), 10 + i);
    BookPtr book = env.publish(made);
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(850, 700);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    QApplication::processEvents();
    QListView *list = page.listView();
    QScrollBar *bar = list->verticalScrollBar();
    ASSERT_EQ(list->model()->rowCount(), 40);
    ASSERT_GT(bar->maximum(), 0);
    // Delivered as the window delivers a wheel: to the widget under the
    // pointer, passed up while nobody takes it.
    const auto turn = [&](QPoint at, int angle) {
        QWidget *target = page.childAt(at);
        ASSERT_TRUE(target);
        const QPointF local = target->mapFrom(&page, QPointF(at));
        QWheelEvent wheel(local, page.mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&wheel);
        QApplication::sendEvent(target, &wheel);
        QApplication::processEvents();
    };
    // In the grid and in the list alike.
    for (int view = 0; view < 2; ++view) {
        if (view == 1) {
            model.logic().changeView();
            QApplication::processEvents();
            ASSERT_EQ(list->viewMode(), QListView::ListMode);
        }
        const QRect shown(list->viewport()->mapTo(&page, QPoint(0, 0)), list->viewport()->size());
        for (const QPoint at : {shown.center(), shown.bottomRight() - QPoint(40, 40), shown.topLeft() + QPoint(40, 40)}) {
            bar->setValue(0);
            for (int i = 0; i < 3; ++i)
                turn(at, -120);
            EXPECT_GT(bar->value(), 0) << view << " at " << at.x() << "," << at.y();
            const int down = bar->value();
            turn(at, 120);
            EXPECT_LT(bar->value(), down) << view << " at " << at.x() << "," << at.y();
        }
    }
    model.logic().changeView();
    QApplication::processEvents();

    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QString file = env.outsideFile("x/Agenda.pdf", "%PDF-agenda");
    runTask(page.dropOnPage({file}));
    env.settle();
    ASSERT_TRUE(waitUntil([&] { return list->model()->rowCount() == 41; }));
    QApplication::processEvents();
    int added = -1;
    for (int row = 0; row < page.listModel()->rowCount(); ++row)
        if (const SectionsPtr section = page.listModel()->sectionAt(row); section && section->title == "Agenda")
            added = row;
    ASSERT_GE(added, 0);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(page.listModel()->index(added))))
        << "row " << added << " at " << list->visualRect(page.listModel()->index(added)).y();
}

TEST(SectionPage, AutoplayAndMapViewIconsSayTheyAreNotAvailableYet)
{
    SectionEnv env;
    BookPtr stored = env.makeBook("Icons", 10);
    env.addSection(stored, "S0", 10);
    env.storeLocal(stored);
    // The book as the book list loads it: its map view read from the
    // MapView.json in its folder.
    ASSERT_TRUE(MapViewService::saveSync(*stored, MapViewConfig()));
    const BookPtr book = env.local(*stored->id);
    ASSERT_TRUE(book->mapView);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    QStringList toasts;
    QObject scope;
    QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &scope,
                     [&](const QString &text) { toasts << text; });
    // The autoplay dialog, the map view editor and its player as the shell
    // hands them over: each only counts.
    int autoplays = 0;
    int editors = 0;
    int players = 0;
    env.host().sectionDialogs.autoplay = [&autoplays](BookPtr) -> QCoro::Task<> {
        ++autoplays;
        co_return;
    };
    env.host().sectionDialogs.mapViewEditor = [&editors](BookPtr, SectionPorts::SectionOpener)
        -> QCoro::Task<std::optional<QStringList>> {
        ++editors;
        co_return std::nullopt;
    };
    env.host().sectionDialogs.mapViewPlayer = [&players](BookPtr, SectionPorts::SectionOpener) -> QCoro::Task<> {
        ++players;
        co_return;
    };
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    EXPECT_TRUE(page.autoplayButton()->isVisible());
    // Offered from the start, before the editor was ever opened.
    EXPECT_TRUE(page.mapViewButton()->isVisible());
    page.autoplayButton()->click();
    EXPECT_EQ(autoplays, 1);

    // A map view removed (by the editor or a synchronisation) is no longer
    // offered; one that comes back is.
    book->mapView.reset();
    model.refresh();
    QApplication::processEvents();
    EXPECT_FALSE(page.mapViewButton()->isVisible());
    book->mapView = MapViewConfig();

    // The edit bar's "Mapping View" opens the editor, and the book's map
    // view is offered in the title bar of a wide page, opening the player.
    model.logic().edit();
    runTask(page.onAction(6));
    EXPECT_EQ(editors, 1);
    EXPECT_TRUE(model.hasMapView);
    EXPECT_TRUE(page.mapViewButton()->isVisible());
    page.mapViewButton()->click();
    EXPECT_EQ(players, 1);
    EXPECT_TRUE(toasts.isEmpty());
    page.resize(500, 700);
    QApplication::processEvents();
    EXPECT_FALSE(page.mapViewButton()->isVisible());
    EXPECT_TRUE(page.autoplayButton()->isVisible());

    // A book the user may only read: autoplay still, the map view icon not.
    page.resize(1000, 700);
    book->permission = 1;
    model.refresh();
    QApplication::processEvents();
    EXPECT_TRUE(page.autoplayButton()->isVisible());
    EXPECT_FALSE(page.mapViewButton()->isVisible());
}

TEST(SectionCopyDialog, OffersTheCurrentAndEditableBooksAndReturnsTheChoiceInOrder)
{
    TempHome home;
    auto book = [](const char *title, int permission) {
        Book::Args args;
        args.title = QString::fromUtf8(title);
        BookPtr b = Book::create(args);
        b->permission = permission;
        return b;
    };
    BookPtr readOnly = book("Read only", 1);
    BookPtr current = book("Current", 1); // listed whatever its permission
    BookPtr other = book("Other", 3);
    const std::vector<BookPtr> loaded{readOnly, current, other};
    EXPECT_EQ(SectionCopyDialog::offeredBooks(*current->id, loaded), (std::vector<BookPtr>{current, other}));
    EXPECT_EQ(SectionCopyDialog::offeredBooks(*current->id, {readOnly, current}), (std::vector<BookPtr>{current}));

    SectionCopyDialog dialog(*current->id, loaded);
    EXPECT_FALSE(dialog.copyButton()->isEnabled());
    dialog.toggle(1); // Other
    dialog.toggle(0); // Current
    EXPECT_EQ(dialog.selectedBooks(), (std::vector<BookPtr>{other, current}));
    dialog.toggle(1);
    dialog.toggle(0);
    EXPECT_FALSE(dialog.copyButton()->isEnabled());
    dialog.listView()->setCurrentIndex(dialog.listView()->model()->index(1, 0));
    QTest::keyClick(dialog.listView(), Qt::Key_Space);
    EXPECT_EQ(dialog.selectedBooks(), (std::vector<BookPtr>{other}));
    dialog.copyButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// A finished download updates the section tile from that one file and
// redraws that row alone; the item page open on the section redraws that
// file's tile instead of rebuilding.
TEST(SectionPage, AFinishedDownloadUpdatesItsTileFromThatFileAlone)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Transfers", 10);
    SectionsPtr s = env.addSection(book, "Three", 10);
    std::vector<AttachmentsPtr> items;
    for (int i = 0; i < 3; ++i)
        items.push_back(env.addFile(book, s, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), 10));
    env.addSection(book, "Other", 11);
    book = env.publish(book);
    for (const SectionsPtr &loaded : *book->sections)
        if (loaded->title == QStringLiteral("Three"))
            s = loaded;
    removeLocal(*s->attachments[1]->file);
    removeLocal(*s->attachments[2]->file);

    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    auto state = [&] { return page.listModel()->tileState(*s->id); };
    ASSERT_TRUE(state());
    EXPECT_NEAR(state()->downloadRatio, 1.0 / 3, 1e-9);

    env.host().ownSectionId = s->id;
    ItemModel items_(env.sections);
    ItemPage itemPage(&items_);
    itemPage.resize(800, 600);
    itemPage.show();
    QApplication::processEvents();

    QSignalSpy sectionResets(page.listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy sectionRows(page.listModel(), &QAbstractItemModel::dataChanged);
    QSignalSpy itemResets(itemPage.listModel(), &QAbstractItemModel::modelReset);
    QSignalSpy itemRows(itemPage.listModel(), &QAbstractItemModel::dataChanged);
    const FilePtr fetched = s->attachments[1]->file;
    SynchronizationService::getInstance().downloadFile(fetched, CurrentUser::id());
    ASSERT_TRUE(waitUntil([&] { return state()->downloadRatio > 0.5; }));
    EXPECT_NEAR(state()->downloadRatio, 2.0 / 3, 1e-9);
    EXPECT_TRUE(QFileInfo(*BookFolderTree::filePath(*fetched->attachmentPath, *fetched->originalFileName)).isFile());
    EXPECT_EQ(sectionResets.count(), 0);
    int row = -1;
    for (int r = 0; r < page.listModel()->rowCount(); ++r)
        if (page.listModel()->sectionAt(r)->id == s->id)
            row = r;
    ASSERT_GE(sectionRows.count(), 1);
    for (const auto &args : sectionRows)
        EXPECT_EQ(args[0].toModelIndex().row(), row);
    ASSERT_TRUE(waitUntil([&] { return itemRows.count() > 0; }));
    EXPECT_EQ(itemResets.count(), 0);
    for (const auto &args : itemRows)
        EXPECT_EQ(itemPage.listModel()->children()[size_t(args[0].toModelIndex().row())].item->id, fetched->id);
}

// The redraw right after a section copy takes the presence of the copied
// files from the copy, which found them in place, instead of asking the
// disk; later redraws, and a page opened afterwards, ask the disk as before:
// a copied file deleted since shows as missing.
TEST(SectionPage, ACopysTileTakesItsFilesPresenceFromTheCopyOnlyOnce)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Copies", 10);
    SectionsPtr s = env.addSection(book, "Three", 10);
    for (int i = 0; i < 3; ++i)
        env.addFile(book, s, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), 10);
    book = env.publish(book);
    const auto copyOf = [&]() -> SectionsPtr {
        for (const SectionsPtr &section : *env.host().book()->sections)
            if (section->title == QStringLiteral("Copy OfThree"))
                return section;
        return nullptr;
    };

    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    model.selection = {book->sections->front()};
    runTask(model.logic().copy({env.host().book()}));
    const SectionsPtr copy = copyOf();
    ASSERT_TRUE(copy);
    const SectionTileState *state = page.listModel()->tileState(*copy->id);
    ASSERT_TRUE(state);
    EXPECT_DOUBLE_EQ(state->downloadRatio, 1);

    // One copied file goes: a page opened now (the same records in memory)
    // finds it missing.
    removeLocal(*copy->attachments[0]->file);
    SectionModel again(env.sections);
    SectionPage second(&again);
    second.resize(1000, 700);
    const SectionTileState *fresh = second.listModel()->tileState(*copy->id);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(copyOf(), copy);
    EXPECT_NEAR(fresh->downloadRatio, 2.0 / 3, 1e-9);
    env.settle();
}

// A second round of edit mode starts from nothing selected, and so does its
// bar: no action of the last round's selection is offered, and a tap on one
// does nothing (Info left edit mode, Delete asked for nothing to delete).
TEST(SectionPage, TheEditBarComesBackWithNothingOffered)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Rounds", 10);
    for (int i = 0; i < 2; ++i)
        env.addSection(book, QStringLiteral("S%1").arg(i), 10 + i);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();

    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    QApplication::processEvents();
    const QRect tile = page.listView()->visualRect(page.listModel()->index(0));
    QTest::mouseClick(page.listView()->viewport(), Qt::LeftButton, {}, tile.center());
    QApplication::processEvents();
    ASSERT_EQ(model.selection.size(), 1u);
    EditBottomModel *bar = page.editBar()->bottomModel();
    ASSERT_TRUE(bar->delete_ && bar->info);
    QTest::mouseClick(page.appBar()->doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_FALSE(model.isEdit());

    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(model.isEdit());
    EXPECT_TRUE(model.selection.empty());
    bar = page.editBar()->bottomModel();
    for (int code : {EditBottomModel::EditCode, EditBottomModel::CopyCode, EditBottomModel::ExportCode,
                     EditBottomModel::InfoCode, EditBottomModel::DeleteCode})
        EXPECT_FALSE(bar->flag(code)) << code;
    QTest::mouseClick(page.editBar()->button(EditBottomModel::InfoCode), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_TRUE(model.isEdit());
    QTest::mouseClick(page.editBar()->button(EditBottomModel::DeleteCode), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(book->sections->size(), 2u);
    EXPECT_TRUE(model.isEdit());
}

// The page's tools at its widths: the size row of the grid in edit mode, the
// more menu in place of reorder and view on a narrow page, the sort menu kept
// inside the window, and the empty book's picture.
TEST(SectionPage, SizeRowMoreMenuSortMenuAndEmptyPicture)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Tools", 10);
    for (int i = 0; i < 3; ++i)
        env.addSection(book, QStringLiteral("S%1").arg(i), 10 + i);
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    EXPECT_FALSE(page.sizeRow()->isVisible());

    // Edit mode: "−", slider, "+"; "+" is one step with three divisions.
    QTest::mouseClick(page.editButton(), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_TRUE(page.sizeRow()->isVisible());
    auto *plus = page.sizeRow()->findChild<QPushButton *>(QStringLiteral("sizePlus"));
    auto *minus = page.sizeRow()->findChild<QPushButton *>(QStringLiteral("sizeMinus"));
    ASSERT_TRUE(plus && minus && page.sizeRow()->findChild<QWidget *>(QStringLiteral("sizeSlider")));
    model.logic().setSectionSize(1);
    QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(model.sectionSize, 2);
    QTest::mouseClick(minus, Qt::LeftButton);
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(model.sectionSize, 0);
    QTest::mouseClick(page.appBar()->doneButton(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(page.sizeRow()->isVisible());

    // Wide: reorder and view; narrow: the more menu instead.
    EXPECT_TRUE(page.viewButton()->isVisible());
    EXPECT_FALSE(page.moreButton()->isVisible());
    page.resize(560, 700);
    QApplication::processEvents();
    EXPECT_FALSE(page.reorderButton()->isVisible());
    EXPECT_FALSE(page.viewButton()->isVisible());
    ASSERT_TRUE(page.moreButton()->isVisible());
    // A menu opened from the app bar: its entries, and its place.
    auto chooseIn = [&](QToolButton *button, const QString &entry, QRect *where) {
        QStringList seen;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu || !seen.isEmpty())
                return;
            for (QAction *a : menu->actions())
                if (!a->isSeparator())
                    seen << a->data().toString();
            *where = menu->geometry();
            for (QAction *a : menu->actions())
                if (a->data().toString() == entry)
                    menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        poll.start(10);
        QTest::mouseClick(button, Qt::LeftButton);
        return seen;
    };
    QRect where;
    const bool grid = env.host().settings().sectionGridView;
    EXPECT_EQ(chooseIn(page.moreButton(), QStringLiteral("Mode"), &where), (QStringList{"Reorder", "Mode"}));
    QApplication::processEvents();
    EXPECT_NE(env.host().settings().sectionGridView, grid);
    const QRect window(page.mapToGlobal(QPoint(0, 0)), page.size());
    EXPECT_LE(where.right(), window.right());
    const QStringList keys = chooseIn(page.sortButton(), QStringLiteral("Manually"), &where);
    EXPECT_EQ(keys.size(), 5);
    EXPECT_LE(where.right(), window.right()) << "the sort menu runs past the window's right edge";
    EXPECT_GE(where.left(), window.left());

    // An empty book: the picture above the text.
    book->sections->clear();
    model.refresh();
    QApplication::processEvents();
    ASSERT_TRUE(page.showsEmptyBook());
    EXPECT_TRUE(page.emptyPicture()->isVisible());
    EXPECT_FALSE(page.emptyPicture()->pixmap().isNull());
}

namespace {

// A web server on this machine with one page per path, each of one
// background colour; anything else is not found.
class ColourPages : public QTcpServer {
public:
    QHash<QString, QString> colours;
    // Requests by path.
    QHash<QString, int> requests;
    // Paths whose first request gets no answer at all.
    QSet<QString> silentFirst;

    ColourPages() { listen(QHostAddress::LocalHost); }
    QString link(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()) + path; }

protected:
    void incomingConnection(qintptr handle) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QList<QByteArray> request = socket->readAll().split(' ');
            const QString path = request.size() > 1 ? QString::fromLatin1(request[1]).mid(1) : QString();
            if (++requests[path] == 1 && silentFirst.contains(path))
                return;
            QByteArray body;
            QByteArray status = "404 Not Found";
            if (colours.contains(path)) {
                status = "200 OK";
                body = QStringLiteral("<html><body style='margin:0;background:%1'><h1>Page %2</h1></body></html>")
                           .arg(colours[path], path)
                           .toUtf8();
            }
            socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: "
                          + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

// The middle of the first tile's preview, below its header.
QColor tilePreviewColour(SectionPage &page)
{
    const QRect tile = page.listView()->visualRect(page.listModel()->index(0));
    return page.listView()->viewport()->grab().toImage().pixelColor(tile.center() + QPoint(0, tile.height() / 5));
}

bool nearColour(const QColor &a, const char *b)
{
    const QColor c(QString::fromLatin1(b));
    return std::abs(a.red() - c.red()) + std::abs(a.green() - c.green()) + std::abs(a.blue() - c.blue()) < 30;
}

// A book of the user's own with one web section linking to `link`.
SectionsPtr ownWebSection(SectionEnv &env, const QString &link)
{
    BookPtr book = env.makeBook("Web", 10);
    SectionsPtr web = env.addSection(book, "Web", 10);
    web->webUrl = link;
    env.storeLocal(book);
    env.host().ownBooks = {book};
    env.host().ownBookId = book->id;
    return web;
}

// The book's section page, shown at 1000 x 700.
struct ShownSectionPage {
    SectionModel model;
    SectionPage page{&model};
    explicit ShownSectionPage(SectionEnv &env) : model(env.sections)
    {
        page.resize(1000, 700);
        page.show();
        QApplication::processEvents();
    }
};

} // namespace

TEST(SectionTile, AWebSectionShowsAPictureOfItsPageMadeAgainWhenItsLinkChanges)
{
    SectionEnv env;
    ColourPages server;
    ASSERT_TRUE(server.isListening());
    server.colours.insert(QStringLiteral("green"), QStringLiteral("#12a05b"));
    server.colours.insert(QStringLiteral("pink"), QStringLiteral("#c0306a"));
    SectionsPtr web = ownWebSection(env, server.link(QStringLiteral("green")));
    ShownSectionPage shown(env);
    SectionModel &model = shown.model;
    SectionPage &page = shown.page;
    ASSERT_EQ(page.listModel()->rowCount(), 1);

    const auto previewColour = [&] { return tilePreviewColour(page); };
    const auto near = nearColour;
    // Until the picture is made, the tile shows the link's sign on its grey.
    EXPECT_FALSE(near(previewColour(), "#12a05b"));
    ASSERT_TRUE(waitUntil([&] { return near(previewColour(), "#12a05b"); }, 90000))
        << previewColour().name().toStdString();
    const std::optional<QString> first = WebPagePictures::picturePath(*web);
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFileInfo(*first).isFile());
    EXPECT_TRUE(first->startsWith(*BookFolderTree::sectionFolder(*web->bookId, *web->id)));

    // Made once: a second page over the same section takes the kept picture.
    const int requests = server.requests.value(QStringLiteral("green"));
    EXPECT_GE(requests, 1);
    {
        ShownSectionPage second(env);
        ASSERT_TRUE(waitUntil([&] { return near(tilePreviewColour(second.page), "#12a05b"); }, 30000));
    }
    EXPECT_EQ(server.requests.value(QStringLiteral("green")), requests);

    // A changed link makes a new picture, in place of the old one.
    web->webUrl = server.link(QStringLiteral("pink"));
    model.refresh();
    ASSERT_TRUE(waitUntil([&] { return near(previewColour(), "#c0306a"); }, 90000))
        << previewColour().name().toStdString();
    const std::optional<QString> second = WebPagePictures::picturePath(*web);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    EXPECT_TRUE(QFileInfo(*second).isFile());
    EXPECT_FALSE(QFileInfo(*first).exists());
}

// A page that does not answer within the time limit (as the first page of a
// run may not while the web engine starts on a busy machine) is loaded once
// more at once, not only after the long wait for pages that gave nothing.
TEST(SectionTile, AWebPageThatRanOutOfTimeIsLoadedOnceMore)
{
    SectionEnv env;
    ColourPages server;
    ASSERT_TRUE(server.isListening());
    server.colours.insert(QStringLiteral("slow"), QStringLiteral("#12a05b"));
    server.silentFirst.insert(QStringLiteral("slow"));
    // Short beside the program's, long enough that the second try (twice as
    // long) still loads the page while the other test programs load the machine.
    WebPagePictures::instance().setTimeLimit(8000);
    const auto restore = qScopeGuard([] { WebPagePictures::instance().setTimeLimit(WebPagePictures::kTimeLimitMs); });
    ownWebSection(env, server.link(QStringLiteral("slow")));
    ShownSectionPage shown(env);
    SectionPage &page = shown.page;
    ASSERT_EQ(page.listModel()->rowCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return nearColour(tilePreviewColour(page), "#12a05b"); }, 60000))
        << tilePreviewColour(page).name().toStdString();
    EXPECT_EQ(server.requests.value(QStringLiteral("slow")), 2);
}

// The picture of a page is made from the link on each machine: a book's
// archive leaves it out, and the imported web section makes its own when it
// is shown, from the link as it is now (here the page has changed colour
// since the picture was made where the book was exported).
TEST(SectionTile, AnImportedWebSectionMakesThePictureOfItsPageAgain)
{
    SectionEnv env;
    ColourPages server;
    ASSERT_TRUE(server.isListening());
    server.colours.insert(QStringLiteral("page"), QStringLiteral("#12a05b"));
    BookPtr book = env.makeBook("Exported", 10);
    SectionsPtr web = env.addSection(book, "Web", 10);
    web->webUrl = server.link(QStringLiteral("page"));
    env.storeLocal(book);
    const std::optional<QString> made = WebPagePictures::picturePath(*web);
    ASSERT_TRUE(made);
    QImage before(512, 384, QImage::Format_RGB32);
    before.fill(QColor(0xc0, 0x30, 0x6a));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(*made).absolutePath()));
    ASSERT_TRUE(before.save(*made, "PNG"));

    const QString out = env.home.path() + QStringLiteral("/out");
    ASSERT_TRUE(QDir().mkpath(out));
    ASSERT_TRUE(runTask(ImportUtil::exportFVXBook(book, out, QStringLiteral("Exported"))));
    const ImportResultPtr imported =
        runTask(ImportUtil::importFVXBook(out + QStringLiteral("/Exported.fvx"), QStringLiteral("Exported.fvx")));
    ASSERT_TRUE(imported->isSuccess()) << imported->message.value_or(QString()).toStdString();
    BookPtr copy = env.local(*imported->bookId);
    ASSERT_TRUE(copy && copy->sections && copy->sections->size() == 1);
    const std::optional<QString> again = WebPagePictures::picturePath(*copy->sections->front());
    ASSERT_TRUE(again);
    EXPECT_FALSE(QFileInfo::exists(*again));

    env.host().ownBooks = {copy};
    env.host().ownBookId = copy->id;
    SectionModel model(env.sections);
    SectionPage page(&model);
    page.resize(1000, 700);
    page.show();
    QApplication::processEvents();
    ASSERT_EQ(page.listModel()->rowCount(), 1);
    const auto previewColour = [&] { return tilePreviewColour(page); };
    const auto green = [](const QColor &c) { return nearColour(c, "#12a05b"); };
    ASSERT_TRUE(waitUntil([&] { return green(previewColour()); }, 90000)) << previewColour().name().toStdString();
    EXPECT_TRUE(QFileInfo(*again).isFile());
}

TEST(SectionTile, OnlyWebLinksOfAPlacedSectionHaveAPagePicture)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Links", 10);
    SectionsPtr s = env.addSection(book, "Link", 10);
    const struct {
        const char *link;
        bool picture;
    } cases[] = {
        {"http://example.org/a", true},    {"https://example.org/", true},  {" https://example.org/ ", true},
        {"file:///etc/passwd", false},     {"javascript:alert(1)", false},  {"data:text/html,<b>x</b>", false},
        {"ftp://example.org/a", false},    {"", false},                     {"example.org", false},
    };
    for (const auto &c : cases) {
        s->webUrl = QString::fromLatin1(c.link);
        EXPECT_EQ(WebPagePictures::picturePath(*s).has_value(), c.picture) << c.link;
    }
    s->webUrl.reset();
    EXPECT_FALSE(WebPagePictures::picturePath(*s));
    // Ids that make no place in the book folder tree.
    s->webUrl = QStringLiteral("https://example.org/");
    s->id = QStringLiteral("../elsewhere");
    EXPECT_FALSE(WebPagePictures::picturePath(*s));
}
