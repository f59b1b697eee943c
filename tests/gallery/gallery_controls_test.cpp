// The screen gallery of the shared controls: each rendered offscreen with
// realistic content, in English and Japanese, narrow and wide.
#include "app/kit/base_page_model.h"
#include "app/kit/page_state_storage.h"
#include "app/kit/controls/circular_percent_indicator.h"
#include "app/kit/common_app_bar.h"
#include "app/kit/controls/control_icon.h"
#include "app/kit/controls/custom_slider.h"
#include "app/kit/edit_bottom_page.h"
#include "app/kit/controls/expansion_widget.h"
#include "app/kit/controls/fab_with_bubble_menu.h"
#include "app/kit/controls/input_ahead_widget.h"
#include "app/kit/controls/tab_list.h"
#include "app/kit/controls/tabs.h"
#include "support/app/gallery.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Builds an auto-raised button around a 24 px black icon; the 48 px fixed size leaves 12 px around
// the icon on every side. The argument is a bare file name under :/icons/controls/, extension
// included. The button has no parent, so the caller must hand it to a bar or layout that takes it.
QToolButton *iconButton(const char *icon)
{
    auto *b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(QIcon(controlIcon(QStringLiteral(":/icons/controls/") + QString::fromLatin1(icon), 24, Qt::black)));
    b->setIconSize(QSize(24, 24));
    b->setFixedSize(48, 48);
    return b;
}

// A labelled grey block that takes the place of page content next to the control being shot. The
// minimum height keeps it visible when the column squeezes it, and a stretch factor given by the
// caller lets it grow. It is returned without a parent, so it has to be added to a layout.
QWidget *pageBody(const QString &text)
{
    auto *body = new QLabel(text);
    body->setAlignment(Qt::AlignCenter);
    body->setStyleSheet(QStringLiteral("background: #f3f5f7; color: #667;"));
    body->setMinimumHeight(60);
    return body;
}

// Changes only the Window role on a copy of the widget's palette, so the other colours stay as
// they were, and the shot does not depend on the desktop theme's window colour. Children inherit
// the palette; those with their own style sheet background, such as pageBody, keep that one.
void fill(QWidget &widget, const QColor &colour)
{
    QPalette pal = widget.palette();
    pal.setColor(QPalette::Window, colour);
    widget.setPalette(pal);
    widget.setAutoFillBackground(true);
}

// Sets just the id and the owner's user name; everything else in the group and the user stays at
// its default. Add the field here if a control under test starts to show more.
ManagedUserGroup group(const QString &id, const QString &owner)
{
    ManagedUserGroup g(std::nullopt, id);
    ManagedUser user;
    user.userName = owner;
    g.owner = user;
    return g;
}

} // namespace

// Stacks five bars in one window: two in normal mode (one with tabs, one with a subtitle), two in
// edit mode with a partial and a full selection, and one in reorder mode. The mode lives in the
// model, so each bar needs a model of its own; sharing one would force the same mode on both.
TEST(GalleryControls, AppBarsInTheirThreeModes)
{
    Gallery::inEachLanguage([] {
        for (int width : {600, 1024}) {
            // The models outlive the bars, which clear their model's state
            // when they go with the window.
            CommonAppBarModel normal, edit, reorder, subtitled, all;
            // Three tabs with index 1 selected, which must agree with the three labels and the
            // index passed to Tabs below. It is declared before the window because locals are
            // destroyed in reverse order: the Tabs widget, which holds a pointer to it, goes
            // first.
            TabController controller(3, 1);
            QWidget window;
            fill(window, QColor(QStringLiteral("#dde1e6")));
            window.setObjectName(QStringLiteral("window"));
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(6);

            // Options are filled in before the bar is built and passed to its constructor. This is
            // the one bar with an explicit height, as it carries a row of tabs below the title as
            // well.
            CommonAppBar::Options withTabs;
            withTabs.preferredHeight = 104;
            withTabs.actions = {iconButton("Button_Info.svg"), iconButton("Button_Share.svg")};
            withTabs.bottom = new Tabs({sampleText("Home Workgroup", "マイワークグループ"), QStringLiteral("sato@example.com"),
                                        QStringLiteral("tanaka@example.com")},
                                       1, {}, &controller);
            column->addWidget(new CommonAppBar(&normal, iconButton("drag_handle.svg"), sampleText("My Books", "マイブック"), withTabs));

            CommonAppBar::Options sub;
            sub.editTitle = TitleState::section;
            sub.subtitle = sampleText("12 sections", "12 セクション");
            sub.actions = {iconButton("Button_Rename.svg")};
            column->addWidget(new CommonAppBar(&subtitled, iconButton("chevron_right.svg"),
                                               sampleText("Safety manual 2026", "安全マニュアル 2026"), sub));

            // The mode and the selection go into the model before the bar is built on it, so the
            // bar starts out in edit mode. The counts 2 and 7 give a partial selection; the next
            // bar uses 4 and 4 for the case where everything is selected.
            edit.logic.setEdit();
            edit.logic.setSelect(2, 7);
            column->addWidget(new CommonAppBar(&edit, nullptr, sampleText("My Books", "マイブック"), {}));

            CommonAppBar::Options items;
            items.editTitle = TitleState::item;
            all.logic.setEdit();
            all.logic.setSelect(4, 4);
            column->addWidget(new CommonAppBar(&all, nullptr, QString(), items));

            // Reorder mode is also set ahead of construction. The title argument is empty here and
            // in the item bar above, where the options name a title state instead.
            reorder.logic.setReorder();
            CommonAppBar::Options sections;
            sections.editTitle = TitleState::section;
            column->addWidget(new CommonAppBar(&reorder, nullptr, QString(), sections));
            // The stretch factor of 1 gives the page body whatever height the five bars leave of
            // the 520 px window, so the bars are not pulled apart to fill it.
            column->addWidget(pageBody(sampleText("(page)", "(ページ)")), 1);
            Gallery::shoot(window, QStringLiteral("controls-app-bars"), width, 520);
        }
    });
}

// Shows the same bar widget with its three icon sets, each under a label saying which permissions
// it depicts. The book bar gets every flag, the section bar a mixture, and the item bar is left
// untouched to show its initial state. Each bar has its own page model, so the flags of one cannot
// show up in another.
TEST(GalleryControls, EditBottomBarsOfTheThreePages)
{
    Gallery::inEachLanguage([] {
        for (int width : {599, 661, 771}) {
            QWidget window;
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(12);
            BasePageModel book, section, item;
            auto *bookBar = new EditBottomPage(&book, {}, EditBottomPage::bookIcons);
            // The flags belong to a model that is reached through the bar, so the bar has to exist
            // before they can be set. This is the reverse of the app bars, whose models are
            // prepared first.
            bookBar->bottomModel()->logic().setEdit(true, true, true, true, true, true);
            auto *sectionBar = new EditBottomPage(&section, {}, EditBottomPage::sectionIcons);
            sectionBar->bottomModel()->logic().setEdit(true, false, false, true, true);
            // A fresh bar: everything off but the mapping view.
            auto *itemBar = new EditBottomPage(&item, {}, EditBottomPage::itemIcons);
            column->addWidget(pageBody(sampleText("Books: all allowed", "ブック: すべて可")));
            column->addWidget(bookBar);
            column->addWidget(pageBody(sampleText("Sections: some allowed", "セクション: 一部可")));
            column->addWidget(sectionBar);
            column->addWidget(pageBody(sampleText("Items: nothing selected", "アイテム: 未選択")));
            column->addWidget(itemBar);
            Gallery::shoot(window, QStringLiteral("controls-edit-bottom"), width, 420);
        }
    });
}

TEST(GalleryControls, WorkgroupTabList)
{
    Gallery::inEachLanguage([] {
        for (int width : {360, 720}) {
            // Four groups cover different cases: the first has the current user as its owner, two
            // belong to colleagues, and the last has a long address to show how the text fits at
            // 360 px. The id w-tanaka is also in the ignore list below, so the two spellings must
            // stay equal.
            std::vector<ManagedUserGroup> tabs{group("me@example.com", "me@example.com"),
                                               group("w-sato", "sato@example.com"),
                                               group("w-tanaka", "tanaka@example.com"),
                                               group("w-suzuki", "suzuki.hiroshi.long.address@example.com")};
            QStringList ignore{QStringLiteral("w-tanaka")};
            TabList list(ignore, tabs, QStringLiteral("me@example.com"));
            // The list is itself the top-level window and is not visible yet; Qt remembers the
            // request and gives it the focus once the window is shown and active.
            list.setFocus();
            // No height is passed, unlike in the other control shots, so the gallery's default
            // applies.
            Gallery::shoot(list, QStringLiteral("controls-tab-list"), width);
        }
    });
}

// Drives the field as a user would: focus, type, let the debounce delay run out, press Down, and
// shoot with the suggestions on screen. The labels above and below the field show how the open
// list sits against its surroundings.
TEST(GalleryControls, TypeAheadWithSuggestions)
{
    Gallery::inEachLanguage([] {
        for (int width : {360, 800}) {
            // A clock moved by hand replaces real waiting, which keeps the test quick and
            // repeatable. It is shared with the field, and each pass makes a new one, so no
            // pending delay carries over to the next width or language.
            auto clock = std::make_shared<ManualDebounceClock>();
            QWidget window;
            fill(window, QColor(QStringLiteral("white")));
            window.setObjectName(QStringLiteral("window"));
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(24, 24, 24, 24);
            column->addWidget(new QLabel(sampleText("Share with", "共有先")));
            auto *field = new InputAheadWidget<QString>(
                plainTextSuggestionRow,
                [](const QString &) {
                    auto *line = new QFrame;
                    line->setFixedHeight(1);
                    line->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
                    return line;
                },
                [](QString text) -> QCoro::Task<std::vector<QString>> {
                    // The match is a case-sensitive prefix test. For the typed "sa" it keeps
                    // sakura, sato, satoshi.tanaka and sawada and drops suzuki, so four rows are
                    // offered. The coroutine awaits nothing, so its result is ready without
                    // another turn of the event loop.
                    std::vector<QString> out;
                    for (const char *c : {"sakura@example.com", "sato@example.com", "satoshi.tanaka@example.com",
                                          "sawada@example.com", "suzuki@example.com"})
                        if (QString::fromLatin1(c).startsWith(text))
                            out.push_back(QString::fromLatin1(c));
                    co_return out;
                },
                writeSuggestionIntoField, 500, QPointF(0, 10), sampleText("E-mail address", "メールアドレス"), clock);
            column->addWidget(field);
            column->addWidget(new QLabel(sampleText("Permission: read only", "権限: 閲覧のみ")));
            column->addStretch(1);
            window.resize(width, 360);
            window.show();
            // A widget receives the keyboard focus only in the active window, so the window is
            // activated, and the resulting events are processed, before the field asks for focus.
            QApplication::setActiveWindow(&window);
            QApplication::processEvents();
            QApplication::processEvents();
            field->field()->setFocus();
            QTest::keyClicks(field->field(), QStringLiteral("sa"));
            // Must be at least the 500 given to the field's constructor; a smaller step would
            // leave the debounce pending and no suggestions would be requested. Change the two
            // together.
            clock->advance(500);
            QTest::keyClick(field->field(), Qt::Key_Down);
            QApplication::processEvents();
            // EXPECT rather than ASSERT, so the image is still written when the list is not shown
            // and can help to explain the failure.
            EXPECT_TRUE(field->suggestionsShown());
            Gallery::shoot(window, QStringLiteral("controls-type-ahead"), width, 360);
        }
    });
}

// Opens the menu through toggleMenu and shoots the page once the button reports itself open, so
// the shot does not catch it half way.
TEST(GalleryControls, BubbleMenuOpen)
{
    Gallery::inEachLanguage([] {
        for (int width : {360, 1024}) {
            QWidget page;
            page.setObjectName(QStringLiteral("page"));
            fill(page, QColor(QStringLiteral("#eef1f4")));
            auto *column = new QVBoxLayout(&page);
            column->addWidget(pageBody(sampleText("Sections of the book", "ブックのセクション")));
            const QColor ink(0x33, 0x33, 0x33);
            // The labels follow the current language, while the third field is the same in both
            // and so can identify the entry independently of its wording.
            std::vector<MenuItemData> items{
                {QIcon(controlIcon(":/icons/controls/mapping_view_config.svg", 24, ink)), sampleText("Photos", "写真"),
                 QStringLiteral("photos"), std::nullopt},
                {QIcon(controlIcon(":/icons/controls/Button_Copy.svg", 24, ink)), sampleText("Files", "ファイル"),
                 QStringLiteral("files"), std::nullopt},
                {QIcon(controlIcon(":/icons/controls/Button_Share.svg", 24, ink)), sampleText("Website", "ウェブサイト"),
                 QStringLiteral("website"), std::nullopt},
                {QIcon(controlIcon(":/icons/controls/Button_Rename.svg", 24, ink)), sampleText("Section", "セクション"),
                 QStringLiteral("section"), std::nullopt},
            };
            FabWithBubbleMenu::Options options;
            options.bubblePadding = QMargins(8, 8, 8, 8);
            auto *fab = new FabWithBubbleMenu([](const QString &) {}, items, options, &page);
            page.resize(width, 560);
            page.show();
            // The button is a child of the page but in no layout, so it has to be placed by hand.
            // Its area stops 16 px short of the right and bottom edges: for a width of 360 it
            // covers 344 by 544. Raising it keeps it above the page body, which shares the same
            // parent.
            fab->setGeometry(0, 0, width - 16, 560 - 16);
            fab->raise();
            fab->show();
            QApplication::processEvents();
            fab->toggleMenu();
            // Runs the event loop until the menu is open, for at most 3 seconds. On a timeout
            // ASSERT returns from this lambda only, so the remaining widths of the current
            // language are skipped without a shot.
            ASSERT_TRUE(QTest::qWaitFor([&] { return fab->isOpen(); }, 3000));
            Gallery::shoot(page, QStringLiteral("controls-bubble-menu"), width, 560);
        }
    });
}

TEST(GalleryControls, SmallDisplayControls)
{
    Gallery::inEachLanguage([] {
        for (int width : {360, 800}) {
            // Declared before the window so that it outlives the expansion widgets, which are
            // given a pointer to it. A new storage for each pass keeps expansion state from
            // leaking between widths and languages.
            PageStateStorage storage;
            QWidget window;
            window.setObjectName(QStringLiteral("window"));
            fill(window, QColor(QStringLiteral("white")));
            auto *column = new QVBoxLayout(&window);
            column->setContentsMargins(16, 16, 16, 16);
            auto member = [](const QString &name, const QString &role) {
                auto *row = new QLabel(name + QStringLiteral("  ·  ") + role);
                row->setContentsMargins(48, 8, 8, 8);
                return row;
            };
            // Both expansion widgets share the storage, so their keys, "sales" and "design", must
            // differ or they would use the same entry.
            column->addWidget(new ExpansionWidget(
                200, true, {}, new QLabel(sampleText("Sales team (3 members)", "営業チーム (メンバー 3 人)")),
                {member("sato@example.com", sampleText("Owner", "オーナー")), member("tanaka@example.com", sampleText("Member", "メンバー")),
                 member("suzuki@example.com", sampleText("Member", "メンバー"))},
                &storage, QStringLiteral("sales")));
            column->addWidget(new ExpansionWidget(200, false, {}, new QLabel(sampleText("Design (5 members)", "デザイン (メンバー 5 人)")),
                                                  {member("ito@example.com", sampleText("Owner", "オーナー"))}, &storage,
                                                  QStringLiteral("design")));

            auto *rings = new QHBoxLayout;
            const QIcon download(controlIcon(":/icons/controls/icon_button_export.svg", 16, QColor(0x00, 0x7A, 0xFF)));
            for (double p : {0.25, 0.6, 0.9}) {
                rings->addWidget(new CircularPercentIndicator(p, 14, 1, QColor(0x00, 0x7A, 0xFF), download));
                // Rounding turns the fraction into a whole percentage, 0.25 into "25%". In the
                // pattern only %1 is replaced; the last percent sign is literal text.
                rings->addWidget(new QLabel(QStringLiteral("%1%").arg(qRound(p * 100))));
                rings->addSpacing(16);
            }
            rings->addStretch(1);
            column->addLayout(rings);

            column->addWidget(new QLabel(sampleText("Grid size", "グリッドサイズ")));
            // Value 2 in a range from 1 to 5 with 4 divisions, so that each step is one whole
            // unit; the slider below follows the same rule with 0 to 3 and 3 divisions.
            column->addWidget(new CustomSlider({}, 2, 1, 5, 4));
            auto *disabled = new CustomSlider({}, 1, 0, 3, 3);
            // Both sliders get an empty callback, so it is this call that sets the second one
            // apart.
            disabled->setEnabled(false);
            column->addWidget(disabled);
            column->addStretch(1);
            Gallery::shoot(window, QStringLiteral("controls-small"), width, 420);
        }
    });
}
