// The bar models, the tab list's edits and the type-ahead's searching, all
// without a widget.
#include "app/kit/base_page_model.h"
#include "app/kit/common_app_bar_model.h"
#include "app/kit/debounce_clock.h"
#include "app/kit/edit_bottom_model.h"
#include "app/kit/controls/input_ahead_search.h"
#include "app/kit/controls/tab_list_logic.h"
#include "l10n/app_localizations.h"
#include "support/gate.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <map>

namespace {

// L10n::load replaces the language for the whole process, so a test that switches to Japanese
// would leak it into the next one. Loading English on both sides gives each test a known start and
// undoes the switch even when an assertion ends the test early.
struct English : ::testing::Test {
    void SetUp() override { L10n::load(QLocale(QStringLiteral("en"))); }
    void TearDown() override { L10n::load(QLocale(QStringLiteral("en"))); }
};

} // namespace

TEST(BarModels, TextFormsOfTheStates)
{
    EXPECT_EQ(toString(EditState::normal), "EditState.normal");
    EXPECT_EQ(toString(EditState::reorder), "EditState.reorder");
    EXPECT_EQ(toString(TitleState::book), "TitleState.book");
    EXPECT_EQ(toString(TitleState::item), "TitleState.item");
}

TEST(BarModels, EditBottomFlagsStartOffAndNotifyOnlyOnChange)
{
    EditBottomModel model;
    // The flag codes run from 1 to 6 without a gap, so this loop reads each flag of a fresh model
    // before anything is set.
    for (int code = 1; code <= 6; ++code)
        EXPECT_FALSE(model.flag(code)) << code;
    QSignalSpy spy(&model, &EditBottomModel::changed);

    model.logic().setEdit(/*delete*/ true, /*copy*/ false, /*edit*/ true, /*export*/ false, /*info*/ true);
    // Three flags flipped in that call, yet one signal is expected: changed() reports the call as
    // a whole, not each flag.
    EXPECT_EQ(spy.count(), 1);
    EXPECT_TRUE(model.flag(EditBottomModel::DeleteCode));
    EXPECT_TRUE(model.flag(EditBottomModel::EditCode));
    EXPECT_TRUE(model.flag(EditBottomModel::InfoCode));
    EXPECT_FALSE(model.flag(EditBottomModel::ShareCode));

    model.logic().setEdit(true, false, true, false, true); // same flags
    EXPECT_EQ(spy.count(), 1);
    // Only canShare differs from the call before, which left it at its default. That single
    // difference must raise the count from 1 to 2.
    model.logic().setEdit(true, false, true, false, true, /*canShare*/ true);
    EXPECT_EQ(spy.count(), 2);
    EXPECT_TRUE(model.flag(EditBottomModel::ShareCode));
}

TEST(BarModels, PageModelSeesTheBottomModelOnlyWhileItLives)
{
    BasePageModel page;
    EXPECT_EQ(page.bottomModel(), nullptr);
    auto *bottom = new EditBottomModel;
    page.setBottomModel(bottom);
    EXPECT_EQ(page.bottomModel(), bottom);
    // The page does not own the bottom model, and nobody calls setBottomModel(nullptr) here. The
    // page has to notice the deletion by itself, or bottomModel() would hand out a dangling
    // pointer.
    delete bottom;
    EXPECT_EQ(page.bottomModel(), nullptr);
}

namespace {
// Stands in for the bar and counts how often the model asks it to redraw, so no widget is needed.
struct CountingState : CommonAppBarState {
    int refreshes = 0;
    void refresh() override { ++refreshes; }
};
} // namespace

TEST(BarModels, AppBarLogicSetsModeSilentlyAndRedrawsOnSelection)
{
    CommonAppBarModel model;
    EXPECT_EQ(model.mode, EditState::normal);
    model.refresh(); // no bar registered: nothing happens

    CountingState bar;
    model.state = &bar;
    model.logic.setEdit();
    EXPECT_EQ(model.mode, EditState::edit);
    model.logic.setReorder();
    EXPECT_EQ(model.mode, EditState::reorder);
    model.logic.setNormal();
    EXPECT_EQ(model.mode, EditState::normal);
    // Three mode changes have gone by with the bar registered. The setters only store the mode; a
    // caller that wants it drawn has to refresh for itself.
    EXPECT_EQ(bar.refreshes, 0);

    // The arguments are the number selected and the total. 2 of 5 leaves allSelected false and 5
    // of 5 sets it, with one redraw for each call.
    model.logic.setSelect(2, 5);
    EXPECT_EQ(model.selectedCount, 2);
    EXPECT_FALSE(model.allSelected);
    EXPECT_EQ(bar.refreshes, 1);
    model.logic.setSelect(5, 5);
    EXPECT_TRUE(model.allSelected);
    EXPECT_EQ(bar.refreshes, 2);
    model.logic.setSelect(0, 0); // an empty list counts as all selected
    EXPECT_TRUE(model.allSelected);
}

TEST_F(English, AppBarTitlesInBothLanguages)
{
    struct Case {
        const char *lang;
        TitleState kind;
        int n;
        const char *edit;
    };
    // English takes the singular for 0 as well as 1 and the plural from 2 on. Japanese has no
    // plural, but 0 gets a sentence of its own without a number.
    const Case cases[] = {
        {"en", TitleState::book, 0, "0 Book Selected"},
        {"en", TitleState::book, 1, "1 Book Selected"},
        {"en", TitleState::book, 2, "2 Books Selected"},
        {"en", TitleState::section, 3, "3 Sections Selected"},
        {"en", TitleState::item, 1, "1 Item Selected"},
        {"ja", TitleState::book, 0, "ブックが選択されていません"},
        {"ja", TitleState::book, 1, "1 ブックが選択されています"},
        {"ja", TitleState::section, 0, "セクションが選択されていません"},
        {"ja", TitleState::item, 4, "4 アイテムが選択されています"},
    };
    for (const Case &c : cases) {
        // getEditTitle takes no language and reads the one loaded last, so this must come before
        // the title is asked for.
        L10n::load(QLocale(QString::fromLatin1(c.lang)));
        EXPECT_EQ(CommonAppBarState::getEditTitle(c.kind, c.n), QString::fromUtf8(c.edit)) << c.edit;
    }
    L10n::load(QLocale(QStringLiteral("en")));
    EXPECT_EQ(CommonAppBarState::getReorderTitle(TitleState::book), "Reorder Books");
    EXPECT_EQ(CommonAppBarState::getReorderTitle(TitleState::section), "Reorder Sections");
    EXPECT_EQ(CommonAppBarState::getReorderTitle(TitleState::item), "Reorder Items");
    L10n::load(QLocale(QStringLiteral("ja")));
    EXPECT_EQ(CommonAppBarState::getReorderTitle(TitleState::section), QString::fromUtf8("セクションの並べ替え"));
}

namespace {
// Builds a tab from the two values these tests look at, the workgroup id and the owner's user
// name. It gets no name of its own, so the title test can see what is shown in its place.
ManagedUserGroup group(const char *id, const char *owner)
{
    ManagedUserGroup g(std::nullopt, QString::fromLatin1(id));
    ManagedUser user;
    user.userName = QString::fromLatin1(owner);
    g.owner = user;
    return g;
}

// Flattens the tabs to their ids so that an order can be compared as one joined string. A tab
// without an id still adds an empty entry, which keeps the count right.
QStringList ids(const std::vector<ManagedUserGroup> &tabs)
{
    QStringList out;
    for (const ManagedUserGroup &g : tabs)
        out << g.workgroupId.value_or(QString());
    return out;
}
} // namespace

TEST(TabListEdits, ReorderFollowsTheDropGap)
{
    struct Case {
        int from, to;
        const char *order;
    };
    // `to` is the gap the tab is dropped into, counted while the tab is still in the list. Moving
    // forward, taking the tab out shifts the later gaps down by one: for 1 to 3, removing b leaves
    // a,c and gap 3 becomes 2, giving a,c,b. Moving back needs no shift: for 2 to 1, c goes in at
    // 1.
    const Case cases[] = {
        {0, 3, "b,c,a"}, // first of three to the end: 3 becomes 2
        {2, 0, "c,a,b"},
        {0, 1, "a,b,c"}, // dropped where it was
        {1, 3, "a,c,b"},
        {2, 1, "a,c,b"},
    };
    for (const Case &c : cases) {
        std::vector<ManagedUserGroup> tabs{group("a", "x"), group("b", "y"), group("c", "z")};
        QStringList ignore;
        // The logic edits the caller's vector in place, so a temporary is enough and the result is
        // read from `tabs`.
        TabListLogic(ignore, tabs).reorder(c.from, c.to);
        EXPECT_EQ(ids(tabs).join(','), QString::fromLatin1(c.order)) << c.from << "->" << c.to;
    }
}

TEST(TabListEdits, TogglingHidesWithoutMovingAndTwiceRestores)
{
    std::vector<ManagedUserGroup> tabs{group("a", "x"), group("b", "y"), group("c", "z")};
    QStringList ignore{QStringLiteral("c")};
    // The logic works on both lists directly: `ignore` holds the ids of the hidden tabs, and a tab
    // is shown as long as its id is not in there.
    TabListLogic logic(ignore, tabs);
    EXPECT_TRUE(logic.isShown(0));
    EXPECT_FALSE(logic.isShown(2));

    logic.toggle(1);
    // A newly hidden id goes to the end, behind the "c" that was there from the start.
    EXPECT_EQ(ignore, (QStringList{"c", "b"}));
    EXPECT_FALSE(logic.isShown(1));
    EXPECT_EQ(ids(tabs).join(','), "a,b,c"); // hidden tabs keep their place
    logic.toggle(1);
    EXPECT_EQ(ignore, QStringList{"c"});
    logic.toggle(2);
    EXPECT_TRUE(ignore.isEmpty());
}

TEST_F(English, TabListTitlesTheUsersOwnWorkgroup)
{
    // The first group has the signed-in user's name both as its id and as its owner, which makes
    // it the home workgroup. The second belongs to someone else and falls back to the owner's
    // name.
    std::vector<ManagedUserGroup> tabs{group("me@example.com", "me@example.com"), group("w2", "sato@example.com")};
    QStringList ignore;
    TabListLogic logic(ignore, tabs);
    EXPECT_EQ(logic.title(0, QStringLiteral("me@example.com")), "Home Workgroup");
    EXPECT_EQ(logic.title(1, QStringLiteral("me@example.com")), "sato@example.com");
    L10n::load(QLocale(QStringLiteral("ja")));
    EXPECT_EQ(logic.title(0, QStringLiteral("me@example.com")), QString::fromUtf8("マイワークグループ"));
    // Someone else signed in: the same group is just its owner's.
    EXPECT_EQ(logic.title(0, QStringLiteral("other@example.com")), "me@example.com");
    // A group with a name of its own goes by it.
    tabs[1].name = QStringLiteral("Walk Team");
    EXPECT_EQ(logic.title(1, QStringLiteral("me@example.com")), "Walk Team");
}

TEST(DebounceClockManual, RunsDueCallsInOrderAndForgetsCancelled)
{
    ManualDebounceClock clock;
    QStringList ran;
    // Scheduled first but due last: calls run by due time, not by the order they were scheduled
    // in.
    clock.schedule(300, [&] { ran << "b"; });
    const auto cancelled = clock.schedule(100, [&] { ran << "x"; });
    clock.schedule(100, [&] { ran << "a"; });
    clock.cancel(cancelled);
    // At 299 the call due at 100 has run and the one due at 300 has not; one more millisecond
    // reaches it exactly.
    clock.advance(299);
    EXPECT_EQ(ran, QStringList{"a"});
    clock.advance(1);
    EXPECT_EQ(ran, (QStringList{"a", "b"}));
    EXPECT_EQ(clock.pending(), 0);
}

namespace {
// Suggestions whose completion the test decides: each search waits until its
// gate is opened.
struct ControlledSuggestions {
    struct Call {
        QString text;
        std::shared_ptr<Gate> gate;
        std::vector<QString> result;
    };
    // Each call is shared between this list and its waiting coroutine, so it stays valid when the
    // list grows or the search is destroyed.
    std::vector<std::shared_ptr<Call>> calls;

    InputAheadSearch<QString>::SuggestionsCallback callback()
    {
        // The captured `this` lives in the lambda object, not in the coroutine's frame, and that
        // object may be gone when the gate opens. After the wait only the local `call` is used,
        // which the frame keeps alive.
        return [this](QString text) -> QCoro::Task<std::vector<QString>> {
            auto call = std::make_shared<Call>();
            call->text = text;
            call->gate = std::make_shared<Gate>();
            calls.push_back(call);
            co_await call->gate->wait();
            co_return call->result;
        };
    }

    void complete(size_t i, std::vector<QString> result)
    {
        // The result has to be stored before the gate opens, because the coroutine reads it as
        // soon as it resumes. Processing events then lets queued continuations run before the test
        // looks.
        calls.at(i)->result = std::move(result);
        calls.at(i)->gate->open();
        QCoreApplication::processEvents();
    }
};
} // namespace

TEST(InputAheadSearching, TypingFasterThanTheWaitRunsOneSearchForTheLastText)
{
    auto clock = std::make_shared<ManualDebounceClock>();
    ControlledSuggestions suggestions;
    InputAheadSearch<QString> search(suggestions.callback(), 500, clock);
    QString text;
    // textChanged() carries no text; the search fetches it through this function, so the tests set
    // `text` before they call it.
    search.setTextSource([&] { return text; });

    // Keys fall at 0, 200 and 400 ms, and each restarts the 500 ms wait. The loop ends at 600, so
    // the search is due at 900.
    for (const char *typed : {"a", "ab", "abc"}) {
        text = QString::fromLatin1(typed);
        search.textChanged();
        clock->advance(200);
    }
    EXPECT_TRUE(suggestions.calls.empty());
    clock->advance(299); // 499 ms after the last key
    EXPECT_TRUE(suggestions.calls.empty());
    clock->advance(1);
    ASSERT_EQ(suggestions.calls.size(), 1u);
    EXPECT_EQ(suggestions.calls[0]->text, "abc");
    EXPECT_EQ(clock->now(), 900);
}

TEST(InputAheadSearching, AnOlderResultArrivingLateNeverReplacesANewerOne)
{
    auto clock = std::make_shared<ManualDebounceClock>();
    ControlledSuggestions suggestions;
    InputAheadSearch<QString> search(suggestions.callback(), 500, clock);
    QString text;
    search.setTextSource([&] { return text; });
    std::vector<std::vector<QString>> shown;
    search.setResultHandler([&](const std::vector<QString> &list) { shown.push_back(list); });

    text = "sa";
    search.textChanged();
    clock->advance(500);
    text = "sato";
    search.textChanged();
    clock->advance(500);
    // Both searches have started and stand at their gates: call 0 for "sa", call 1 for "sato".
    ASSERT_EQ(suggestions.calls.size(), 2u);

    // The newer search answers first, the older one after it.
    suggestions.complete(1, {"sato@example.com"});
    suggestions.complete(0, {"sakura@example.com", "sato@example.com"});
    // Still one entry: the late answer neither reached the handler nor touched the list.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(search.list(), std::vector<QString>{"sato@example.com"});

    // In order, the older one is superseded all the same once a newer search
    // has started.
    text = "s";
    search.textChanged();
    clock->advance(500);
    suggestions.complete(2, {});
    EXPECT_TRUE(search.list().empty()) << "an empty result empties the list";
    EXPECT_EQ(shown.size(), 2u);
}

TEST(InputAheadSearching, AResultAfterTheFieldWentAwayIsDropped)
{
    auto clock = std::make_shared<ManualDebounceClock>();
    ControlledSuggestions suggestions;
    int results = 0;
    {
        // The inner scope destroys the search at the worst moment, with call 0 still at its gate
        // and a second wait running.
        InputAheadSearch<QString> search(suggestions.callback(), 500, clock);
        search.setResultHandler([&](const std::vector<QString> &) { ++results; });
        search.textChanged();
        clock->advance(500);
        search.textChanged(); // pending wait, cancelled by the destructor
    }
    suggestions.complete(0, {"x"});
    // Goes well past the 500 ms of the second wait. Had the destructor left it scheduled, a second
    // call would show up below.
    clock->advance(1000);
    EXPECT_EQ(results, 0);
    EXPECT_EQ(suggestions.calls.size(), 1u);
}
