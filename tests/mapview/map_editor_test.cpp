// The map editor offscreen: its working copy (Cancel discards everything),
// the step marks and buttons following the exit code, the area dialog and
// the section chooser, the preview left by the exit code, Clear, the
// background chooser, and dragging areas with their handles.

#include "kit/ui_fixture.h"

#include "app/mapview/area_dialogs.h"
#include "app/mapview/exit_code_dialog.h"
#include "app/mapview/exit_code_widget.h"
#include "app/mapview/map_canvas.h"
#include "app/mapview/map_config_page.h"
#include "app/mapview/map_view_logic.h"
#include "app/kit/dialogs/common_alert_dialog.h"
#include "books/book_folder_tree.h"
#include "books/sections.h"
#include "support/temp_home.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <memory>

namespace {
// Fixture for the editor tests. Each test fills the book's map with giveMapView, adjusts it if
// needed, then calls openEditor, because the editor works on its own copy from then on. Actions
// that stop at a dialog go through begin, so the test can answer the dialog while the action is
// suspended. The tests read the copy through working() and compare it with book->mapView, which
// may change only through a save.
class MapEditor : public UiTest {
protected:
    TempHome tempHome;
    BookPtr book;
    QList<SectionsPtr> opened;
    // The outer optional stays empty while the page is open. The inner one is empty after Cancel
    // and holds a list after a save, so a test must wait for the outer before reading the inner.
    std::shared_ptr<std::optional<std::optional<QStringList>>> result;

    void SetUp() override
    {
        UiTest::SetUp();
        // The state and its clock are set up before any page opens, since the page and the helpers
        // below reach the state through MapViewState::get().
        mapState = std::make_unique<MapViewState>();
        mapState->clock = std::make_shared<ManualDebounceClock>();
        Book::Args args;
        args.title = QStringLiteral("Campus");
        book = Book::create(args);
        // The order matters to the tests: giveMapView links the area to index 0, and the section
        // chooser test picks index 2.
        for (const char *title : {"Library", "Gym", "Lab"}) {
            Sections::Args s;
            s.bookId = book->id;
            s.title = QString::fromLatin1(title);
            book->sections->push_back(Sections::create(s));
        }
    }
    void TearDown() override
    {
        // The state goes before the base fixture is taken down, the reverse of the order in SetUp.
        mapState.reset();
        UiTest::TearDown();
    }
    std::unique_ptr<MapViewState> mapState;
    static MapViewState &state() { return MapViewState::get(); }
    // Reads the state's model, so it needs an open editor: the config is dereferenced without a
    // check. Copy out an id or a location before an action that changes the model, as the tests
    // do, rather than keep a reference into it.
    const MapViewConfig &working() const { return *state().mapViewConfigModel.value().mapViewConfig; }

    // Gives the book a map with a complete six-digit code and one area. Call it before openEditor.
    void giveMapView()
    {
        MapViewConfig map;
        map.defaultImage = 4;
        map.exitCode = "123456";
        // Location values are fractions of the picture: centre 0.5 and size 0.2 make the area
        // reach from 0.4 to 0.6 both ways, so a tap on the picture's middle hits it. Only the
        // section's id is given, not the section itself.
        map.items.push_back(MapViewItem(
            AreaItem(false, ItemLocation(ItemLocation::Args{.centerX = 0.5, .centerY = 0.5, .height = 0.2, .width = 0.2}),
                     "ff3477f5"),
            *(*book->sections)[0]->id));
        book->mapView = map;
    }
    MapViewConfigPage *openEditor()
    {
        // The callback stands for the section page: it records which section was opened and
        // returns at once. The page's task keeps running after this statement and fills result
        // when it ends.
        result = start(MapViewConfigPage::open(book, [this](SectionsPtr s) -> QCoro::Task<> {
            opened << s;
            co_return;
        }));
        // Lets the started task put the page on the navigator, so that topRoute below finds it.
        QApplication::processEvents();
        auto *page = qobject_cast<MapViewConfigPage *>(nav->topRoute().widget);
        // ASSERT_NE cannot be used in a function that returns a value, so after a failure here the
        // caller still gets the null page.
        EXPECT_NE(page, nullptr);
        return page;
    }
    // A page action started as the user's tap starts it; the flag is set
    // once it has finished.
    std::shared_ptr<std::optional<bool>> begin(QCoro::Task<> action)
    {
        // start reports completion by storing the task's value, and a Task<> has none, so whenDone
        // supplies a true. Waiting for the action here instead would block on a dialog that only
        // the test can answer.
        auto finished = start(whenDone(std::move(action)));
        QApplication::processEvents();
        return finished;
    }
    // The action is taken by value, so it is moved into the coroutine's frame and lives as long as
    // the wrapper that awaits it.
    static QCoro::Task<bool> whenDone(QCoro::Task<> action)
    {
        co_await std::move(action);
        co_return true;
    }
    // The box given is only where typing starts. Each digit goes to whatever widget has the focus
    // by then, because the entry moves the focus on: "12345" begun in box 0 fills boxes 0 to 4.
    void typeInto(QWidget *box, const QString &digits)
    {
        box->setFocus();
        QApplication::processEvents();
        for (QChar c : digits) {
            QTest::keyClicks(QApplication::focusWidget(), QString(c));
            // The focus change must be handled before the next digit looks up the focus widget.
            QApplication::processEvents();
        }
    }
};
} // namespace

TEST_F(MapEditor, CancelDiscardsEveryChange)
{
    giveMapView();
    // The whole map is kept as JSON, so the comparison after Cancel covers each stored field and
    // not just the ones edited here.
    const Json before = book->mapView->toJson();
    MapViewConfigPage *page = openEditor();
    page->addArea();
    page->deleteArea(working().items.front().id);
    MapViewLogic::setExitCode("999");
    runTask(MapViewLogic::useDefaultBackground(7));
    page->cancelButton()->click();
    // The click only starts the closing of the page; its result arrives through the event loop.
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    // The page has ended, but without a list: the sign of a cancel.
    EXPECT_FALSE(result->value().has_value());
    EXPECT_EQ(book->mapView->toJson(), before);
    // Nothing reached the book folder.
    EXPECT_FALSE(QDir(*BookFolderTree::bookFolder(*book->id)).exists());
}

TEST_F(MapEditor, TheStepsPreviewAndDoneFollowTheExitCode)
{
    giveMapView();
    // Emptied before the editor opens, so that the working copy starts without a code.
    book->mapView->exitCode.clear();
    book->mapView->mapViewFileName = "stored.png"; // a stored picture's name
    MapViewConfigPage *page = openEditor();
    EXPECT_FALSE(page->stepDone(1));
    EXPECT_TRUE(page->stepDone(2));
    QLineEdit *first = page->exitCodeEntry()->box(0);
    // Five of six digits: the code is already in the working copy, yet step 1, Preview and Done
    // must all stay off until the sixth.
    typeInto(first, "12345");
    EXPECT_EQ(working().exitCode, "12345");
    EXPECT_FALSE(page->stepDone(1));
    EXPECT_FALSE(page->previewButton()->isEnabled());
    EXPECT_FALSE(page->doneButton()->isEnabled());
    typeInto(page->exitCodeEntry()->box(5), "6");
    EXPECT_TRUE(page->stepDone(1));
    EXPECT_TRUE(page->previewButton()->isEnabled());
    EXPECT_TRUE(page->doneButton()->isEnabled());

    // After a built-in choice the picture has no name: no preview.
    runTask(MapViewLogic::useDefaultBackground(2));
    EXPECT_FALSE(page->previewButton()->isEnabled());
    // Done needs no picture name, so it stays enabled where Preview does not.
    EXPECT_TRUE(page->doneButton()->isEnabled());
}

TEST_F(MapEditor, ThePreviewIsLeftByTheExitCodeBackToTheEditor)
{
    giveMapView();
    book->mapView->defaultImage = 0;
    book->mapView->mapViewFileName = "stored.png";
    MapViewConfigPage *page = openEditor();
    page->previewButton()->click();
    QApplication::processEvents();
    ASSERT_EQ(state().pageState.value(), MapViewConfigPageState::preview);
    MapCanvas *canvas = page->canvas();
    EXPECT_EQ(canvas->mode(), MapCanvas::Mode::preview);
    // An area opens its section through the section page's logic.
    const QRectF box = canvas->pictureBox();
    // The point is measured from the picture's own corner, not the canvas's; toWidget adds the
    // placement of the picture in the widget. Half the width and height is the centre of the only
    // area.
    QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toWidget(QPointF(box.width() / 2, box.height() / 2)).toPoint());
    ASSERT_EQ(opened.size(), 1);
    // The point (20, 20) lies in the exit area at the picture's top left. After three taps there
    // the code dialog must be on top.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toWidget(QPointF(20, 20)).toPoint());
    ASSERT_NE(top<ExitCodeDialog>(), nullptr);
    // No box is focused by the test, so the dialog has to take the focus itself. The digits match
    // the code from giveMapView, and the sixth one ends the preview without a button.
    for (QChar c : QStringLiteral("123456")) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        QApplication::processEvents();
    }
    ASSERT_TRUE(waitUntil([&] { return state().pageState.value() == MapViewConfigPageState::normal; }));
    EXPECT_EQ(nav->topRoute().widget, page); // the editor stays open
    // Only the preview has ended; the page's own task is still running.
    EXPECT_FALSE(result->has_value());
}

TEST_F(MapEditor, TheAreaDialogSavesOrDiscards)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    const QString id = working().items.front().id;
    // The action is now suspended inside the dialog, and edit gets its value only after Cancel or
    // Save.
    auto edit = begin(page->editArea(id));
    auto *dialog = top<MappingViewItemDialog>();
    ASSERT_NE(dialog, nullptr);
    SelectColorWidget *body = dialog->body();
    // "ff3477f5" is a preset: it is marked; switching to a circle keeps it.
    EXPECT_EQ(body->checkedSwatch(), 10);
    body->circleRow()->click();
    body->swatch(4)->click();
    EXPECT_EQ(body->checkedSwatch(), 4);
    // The dialog changes currentMapItem and not the entry in the list. That is why Cancel leaves
    // the list with the old colour and the rectangle.
    EXPECT_EQ(state().currentMapItem.value()->areaItem.color, "fffcfcfc");
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return edit->has_value(); }));
    EXPECT_EQ(working().items.front().areaItem.color, "ff3477f5");
    EXPECT_EQ(working().items.front().areaItem.shape, MapViewItemShape::Rectangle);

    // The tab chosen last is kept; Save takes the change over.
    edit = begin(page->editArea(id));
    dialog = top<MappingViewItemDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->body()->customTab()->click();
    EXPECT_EQ(state().selectColorMode.value(), SelectColorMode::wheel);
    // The circle has to be chosen again, as the first choice was discarded with Cancel.
    dialog->body()->circleRow()->click();
    dialog->saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return edit->has_value(); }));
    EXPECT_EQ(working().items.front().areaItem.shape, MapViewItemShape::Circle);
    // Save must replace the item in place: same id, same link. The section here is the book's own
    // object, found from the id that giveMapView stored.
    EXPECT_EQ(working().items.front().id, id);
    EXPECT_EQ(working().items.front().sections, (*book->sections)[0]);
}

TEST_F(MapEditor, TheDefaultColourMarksNoPreset)
{
    giveMapView();
    book->mapView->items.front().areaItem.color = AreaItem::defaultColor();
    MapViewConfigPage *page = openEditor();
    auto edit = begin(page->editArea(working().items.front().id));
    auto *dialog = top<MappingViewItemDialog>();
    ASSERT_NE(dialog, nullptr);
    // With a colour that matches no preset, checkedSwatch gives -1.
    EXPECT_EQ(dialog->body()->checkedSwatch(), -1);
    // Answers the dialog so that the suspended action finishes before the fixture is taken down.
    dialog->cancelButton()->click();
    ASSERT_TRUE(waitUntil([&] { return edit->has_value(); }));
}

TEST_F(MapEditor, TheSectionChooserLinksTheArea)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    const QString id = working().items.front().id;
    auto choose = begin(page->chooseSection(id));
    auto *dialog = top<SectionsSelectDialog>();
    ASSERT_NE(dialog, nullptr);
    // One row for each section of the book, in the book's order, so row 2 is "Lab".
    ASSERT_EQ(dialog->rows().size(), 3u);
    dialog->rows()[2]->click();
    // The tap on a row is enough to finish the action; there is no separate Save.
    ASSERT_TRUE(waitUntil([&] { return choose->has_value(); }));
    // The id and the section object must change together, or the area would name one section and
    // hold another.
    EXPECT_EQ(working().items.front().sectionId, *(*book->sections)[2]->id);
    EXPECT_EQ(working().items.front().sections, (*book->sections)[2]);
    EXPECT_EQ(page->areaRowCount(), 1);
}

TEST_F(MapEditor, ClearAskesFirstAndStartsAnew)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    auto clearing = begin(page->clear());
    auto *ask = top<CommonAlertDialog>();
    ASSERT_NE(ask, nullptr);
    ask->reject(); // Cancel
    ASSERT_TRUE(waitUntil([&] { return clearing->has_value(); }));
    // Refusing the question leaves the area in place.
    EXPECT_EQ(working().items.size(), 1u);

    clearing = begin(page->clear());
    ask = top<CommonAlertDialog>();
    ASSERT_NE(ask, nullptr);
    ask->accept();
    ASSERT_TRUE(waitUntil([&] { return clearing->has_value(); }));
    EXPECT_TRUE(working().items.empty());
    EXPECT_TRUE(working().exitCode.isEmpty());
    // The boxes show the cleared code, not the old digits.
    EXPECT_EQ(page->exitCodeEntry()->code(), QString());
    // An empty box holds a single space, so that Backspace in it still counts as an edit and can
    // move the focus back. code() leaves these spaces out, which is why it is empty above.
    for (int i = 0; i < ExitCodeWidget::boxCount; ++i)
        EXPECT_EQ(page->exitCodeEntry()->box(i)->text(), QStringLiteral(" ")) << i;
    // Clearing makes a new map with an id of its own rather than emptying the old one.
    EXPECT_NE(working().id, book->mapView->id);
    EXPECT_EQ(page->areaRowCount(), 0);
    // With nothing left in the working copy, Done means removing the book's map view.
    EXPECT_EQ(MapViewLogic::doneState(working(), state().previewImage.value()), MapViewLogic::DoneState::remove);
}

TEST_F(MapEditor, TheBackgroundChooser)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    page->openBackgroundChooser();
    QApplication::processEvents();
    // The pages of the stack are in the order of the enum, so the state's number is the page's
    // index.
    EXPECT_EQ(page->states()->currentIndex(), int(MapViewConfigPageState::background));
    // The chooser starts from the number in the working copy, 4 from giveMapView.
    EXPECT_EQ(page->pendingDefaultImage(), 4);
    runTask(page->backgroundDone()); // Done without a tap keeps the number, as new
    EXPECT_EQ(working().defaultImage, 4);
    EXPECT_TRUE(state().previewImage.value().isNewImage);
    EXPECT_EQ(state().pageState.value(), MapViewConfigPageState::normal);
    page->openBackgroundChooser();
    // The tap sets only the pending number; backgroundDone then carries it into the working copy.
    static_cast<QToolButton *>(page->backgroundTile(8))->click();
    EXPECT_EQ(page->pendingDefaultImage(), 8);
    runTask(page->backgroundDone());
    EXPECT_EQ(working().defaultImage, 8);
}

// The editor's three picture boxes (normal, enlarged, preview) show one
// decoded picture: decoded when the background changes, not again for each
// box nor for a change of the areas; a new picture under the same name is
// shown, not the one decoded before.
TEST_F(MapEditor, ThePictureBoxesShareOneDecodedBackground)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    // The search also finds the canvases on pages of the stack that are hidden at the moment.
    const QList<MapCanvas *> boxes = page->findChildren<MapCanvas *>();
    ASSERT_EQ(boxes.size(), 3);
    // Copies of a QImage share their cache key until one is modified, while decoding the same file
    // again gives a new key. Equal keys therefore show that the boxes hold one decoded picture.
    auto sharedKey = [&]() -> qint64 {
        const qint64 key = boxes.front()->picture().cacheKey();
        for (MapCanvas *box : boxes) {
            EXPECT_FALSE(box->picture().isNull());
            EXPECT_EQ(box->picture().cacheKey(), key);
        }
        return key;
    };
    const qint64 first = sharedKey();
    page->addArea();
    MapViewLogic::setExitCode("123");
    QApplication::processEvents();
    // Neither a new area nor a new code may cause another decoding.
    EXPECT_EQ(sharedKey(), first);
    page->openBackgroundChooser();
    static_cast<QToolButton *>(page->backgroundTile(8))->click();
    runTask(page->backgroundDone());
    const qint64 second = sharedKey();
    EXPECT_NE(second, first);

    // The user's own pictures, both named "site.png": the second is shown.
    for (const auto &[folder, colour] : {std::pair{"a", Qt::red}, std::pair{"b", Qt::blue}}) {
        const QString path = tempHome.path() + "/" + folder + "/site.png";
        QDir().mkpath(QFileInfo(path).absolutePath());
        // PNG keeps colours exactly, so the pixel read back below can be compared for equality.
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(colour);
        ASSERT_TRUE(picture.save(path));
        ASSERT_EQ(runTask(MapViewLogic::useAlbumPicture(path)), "site.png");
        QApplication::processEvents();
        // Called for its checks: all three boxes must have a picture, and the same one.
        sharedKey();
        EXPECT_EQ(boxes.front()->picture().pixelColor(5, 5), QColor(colour)) << folder;
    }
}

TEST_F(MapEditor, DraggingHandlesMovesAndResizesTheSelectedArea)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    MapCanvas *canvas = page->canvas();
    const QRectF box = canvas->pictureBox();
    const double W = box.width();
    const double H = box.height();
    // areaRect turns the stored fractions into pixels of the picture; the handles are placed from
    // this rectangle.
    const QRectF area = MapGeometry::areaRect(working().items.front().areaItem.location, W, H);
    // A tap selects it; the middle-right handle dragged 10 px right widens
    // it by 40 px about its centre.
    canvas->pressAt(canvas->toWidget(area.center()));
    canvas->release();
    // The selection is kept by id and not by index, because selecting an area changes its place in
    // the list.
    EXPECT_EQ(state().mapViewConfigModel.value().resizableItemId, working().items.front().id);
    const QPointF handle = MapGeometry::handleRect(MapGeometry::Handle::middleRight, area).center();
    canvas->pressAt(canvas->toWidget(handle));
    canvas->dragTo(canvas->toWidget(handle + QPointF(10, 0)));
    canvas->release();
    const ItemLocation after = working().items.front().areaItem.location;
    // The width is turned back into pixels to compare. In a picture 500 px wide, the area grows
    // from 100 to 140 px and its stored width from 0.2 to 0.28. The tolerance covers rounding in
    // the conversions.
    EXPECT_NEAR(after.width * W, area.width() + 40, 1e-6);
    EXPECT_DOUBLE_EQ(after.centerX, 0.5);
    // The centre handle moves it.
    const QRectF wider = MapGeometry::areaRect(after, W, H);
    const QPointF centre = MapGeometry::handleRect(MapGeometry::Handle::centre, wider).center();
    canvas->pressAt(canvas->toWidget(centre));
    // The press was on the area's exact centre, so the centre follows the pointer without an
    // offset and ends at 0.3 and 0.4.
    canvas->dragTo(canvas->toWidget(QPointF(W * 0.3, H * 0.4)));
    canvas->release();
    EXPECT_NEAR(working().items.front().areaItem.location.centerX, 0.3, 1e-9);
    EXPECT_NEAR(working().items.front().areaItem.location.centerY, 0.4, 1e-9);
    // Selecting the exit area takes the selection from the area.
    canvas->pressAt(canvas->toWidget(QPointF(50, 50)));
    canvas->release();
    // Exit area and area selection exclude each other: setting the flag must also empty the id.
    EXPECT_TRUE(state().mapViewConfigModel.value().isExitAreaSelected);
    EXPECT_TRUE(state().mapViewConfigModel.value().resizableItemId.isEmpty());
    // The book's own map view never moved.
    EXPECT_DOUBLE_EQ(book->mapView->items.front().areaItem.location.centerX, 0.5);
}

TEST_F(MapEditor, AreaRowsFollowTheList)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    page->addArea();
    page->addArea();
    // One area from giveMapView and two added.
    EXPECT_EQ(page->areaRowCount(), 3);
    // Copied, because the item it comes from is about to be deleted.
    const QString second = working().items[1].id;
    auto *show = page->areaRow(1)->findChild<QCheckBox *>("areaShowTitle");
    ASSERT_NE(show, nullptr);
    show->click();
    EXPECT_FALSE(working().items[1].isShowTitle);
    // The row is fetched again and not reused from above: changing the title setting gives the
    // area a new row widget.
    auto *remove = page->areaRow(1)->findChild<QToolButton *>("areaDelete");
    ASSERT_NE(remove, nullptr);
    remove->click();
    QApplication::processEvents();
    EXPECT_EQ(page->areaRowCount(), 2);
    for (const MapViewItem &item : working().items)
        EXPECT_NE(item.id, second);
}

// Selecting an area puts it last in the list: its row moves to the end and
// the other rows stay the same widgets (none is made again).
TEST_F(MapEditor, SelectingAnAreaMovesItsRowAndKeepsTheOthers)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    page->addArea();
    page->addArea();
    QApplication::processEvents();
    ASSERT_EQ(page->areaRowCount(), 3);
    // Kept only to compare addresses: the test is about which widgets survive, not about what they
    // show.
    const std::vector<QWidget *> before{page->areaRow(0), page->areaRow(1), page->areaRow(2)};
    MapViewConfigModel model = state().mapViewConfigModel.value();
    // This changes a copy of the model; the editor sees it only once setModel puts it back.
    model.setResisableItemId(working().items[0].id);
    state().setModel(model);
    QApplication::processEvents();
    ASSERT_EQ(page->areaRowCount(), 3);
    // The rows A, B, C have become B, C, A with the same three widgets.
    EXPECT_EQ(page->areaRow(0), before[1]);
    EXPECT_EQ(page->areaRow(1), before[2]);
    EXPECT_EQ(page->areaRow(2), before[0]);
    // A changed area still gets a new row showing the change.
    auto *show = page->areaRow(0)->findChild<QCheckBox *>("areaShowTitle");
    ASSERT_NE(show, nullptr);
    // Noted before the click, because the click replaces the row. For the same reason the check
    // box is looked up anew afterwards instead of through show.
    const bool wasShown = show->isChecked();
    show->click();
    QApplication::processEvents();
    ASSERT_EQ(page->areaRowCount(), 3);
    EXPECT_NE(page->areaRow(0)->findChild<QCheckBox *>("areaShowTitle")->isChecked(), wasShown);
    EXPECT_EQ(page->areaRow(1), before[2]);
}

// During a drag the canvas copies what lies below the dragged area; what it
// shows is what a full paint shows, also after another area changed under
// the drag.
TEST_F(MapEditor, ADragShowsWhatAFullPaintShows)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    page->addArea();
    page->addArea();
    QApplication::processEvents();
    MapCanvas *canvas = page->canvas();
    const QRectF box = canvas->pictureBox();
    const QString dragged = working().items[0].id;
    MapViewConfigModel model = state().mapViewConfigModel.value();
    model.setResisableItemId(dragged);
    state().setModel(model);
    // Looks the dragged area up by id, as selecting it moved it to the end of the list. Gives an
    // empty rectangle if the id is not there.
    const auto shownOf = [&] {
        for (const MapViewItem &item : working().items)
            if (item.id == dragged)
                return MapGeometry::areaRect(item.areaItem.location, box.width(), box.height());
        return QRectF();
    };
    // Counts the pixels whose red, green and blue differences add up to more than 12. Grey 100
    // against grey 104 gives 12 and is not counted; one step more in any channel is. The loops run
    // over the first image's size, so both must be equally large, as grabs of one canvas are.
    const auto differing = [](const QImage &a, const QImage &b) {
        int count = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QColor p(a.pixel(x, y)), q(b.pixel(x, y));
                count += qAbs(p.red() - q.red()) + qAbs(p.green() - q.green()) + qAbs(p.blue() - q.blue()) > 12;
            }
        return count;
    };
    // Presses and drags but does not release, so that the caller can grab the canvas in the middle
    // of the drag. The caller must call release() before the next drag.
    const auto dragBy = [&](QPointF step) {
        const QPointF centre = MapGeometry::handleRect(MapGeometry::Handle::centre, shownOf()).center();
        canvas->pressAt(canvas->toWidget(centre));
        canvas->dragTo(canvas->toWidget(centre + step));
    };
    dragBy(QPointF(30, 20));
    // Grabbed before the release, so it shows the drag's own way of painting; the grab after the
    // release is the full paint it is compared with.
    const QImage dragging = canvas->grab().toImage();
    canvas->release();
    EXPECT_LE(differing(dragging, canvas->grab().toImage()), 20);
    // Another area turns red while a drag goes on.
    dragBy(QPointF(-20, 10));
    const QImage beforeChange = canvas->grab().toImage();
    // Read again, because the drag has changed the model since. Writing back the earlier copy
    // would undo the move.
    model = state().mapViewConfigModel.value();
    MapViewItem other = model.mapViewConfig->items[0];
    // The dragged area was selected and so went to the end, which leaves another one at index 0.
    ASSERT_NE(other.id, dragged);
    // Alpha comes first: ff is opaque, then ff, 00, 00 for red, green and blue.
    other.areaItem.color = QStringLiteral("ffff0000");
    model.setItem(other);
    state().setModel(model);
    const QImage changed = canvas->grab().toImage();
    // The red must show while the button is still down. Without this check the last comparison
    // would not prove that the change was painted during the drag.
    EXPECT_GT(differing(changed, beforeChange), 20);
    canvas->release();
    EXPECT_LE(differing(changed, canvas->grab().toImage()), 20);
}

// While Done saves, Cancel and Clear are disabled (and Escape does nothing):
// the save ends the page with its own result.
TEST_F(MapEditor, CancelIsDisabledWhileDoneSaves)
{
    giveMapView();
    MapViewConfigPage *page = openEditor();
    // Six digits keep Done enabled, and a code other than giveMapView's lets the last check tell
    // that it was saved.
    MapViewLogic::setExitCode("654321");
    QApplication::processEvents();
    ASSERT_TRUE(page->doneButton()->isEnabled());
    ASSERT_TRUE(page->cancelButton()->isEnabled());
    // What Cancel and Clear offered while the save ran, seen as it happens.
    struct Watch : QObject {
        QStringList seen;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::EnabledChange)
                seen << watched->objectName() + (static_cast<QWidget *>(watched)->isEnabled() ? " on" : " off");
            return false;
        }
    } watch;
    page->cancelButton()->setObjectName("cancel");
    page->clearButton()->setObjectName("clear");
    // Installed before done() starts, or the first changes would be missed.
    page->cancelButton()->installEventFilter(&watch);
    page->clearButton()->installEventFilter(&watch);
    auto saving = start(whenDone(page->done()));
    // Waits for both the action and the page's own result, since the save closes the page too.
    ASSERT_TRUE(waitUntil([&] { return saving->has_value() && result->has_value(); }));
    // Only the first two changes count; what the buttons do once the save is over is left open.
    EXPECT_EQ(watch.seen.mid(0, 2), (QStringList{"cancel off", "clear off"})) << watch.seen.join(", ").toStdString();
    ASSERT_TRUE(result->value().has_value()); // saved, not cancelled
    EXPECT_EQ(book->mapView->exitCode, "654321");
}
