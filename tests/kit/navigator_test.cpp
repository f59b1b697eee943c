#include "app/kit/error_view.h"
#include "app/kit/navigator.h"
#include "app/kit/page_close_watch.h"

#include <QCoroTimer>
#include "support/run_task.h"
#include "base/async.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>
#include <optional>

namespace {

// A page that names itself, with one field that takes focus.
QWidget *makePage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(name));
    auto *field = new QLineEdit;
    field->setObjectName(name + QStringLiteral("-field"));
    layout->addWidget(field);
    page->setAutoFillBackground(true);
    return page;
}

// A dialog with a field, OK (accept) and Cancel (reject).
struct TestDialog : QDialog {
    QLineEdit *field = new QLineEdit;
    QPushButton *ok = new QPushButton(QStringLiteral("OK"));
    QPushButton *cancel = new QPushButton(QStringLiteral("Cancel"));
    TestDialog()
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(cancel);
        layout->addWidget(ok);
        ok->setDefault(true);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }
};

// Awaits a dialog and keeps the result where the test can see it.
QCoro::Task<> awaitInto(Navigator *nav, QDialog *dialog, Navigator::DialogOptions options,
                        std::shared_ptr<std::optional<int>> out)
{
    const int result = co_await nav->showDialog(dialog, options);
    *out = result;
}

class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        navigator = std::make_unique<Navigator>();
        nav = navigator.get();
        nav->resize(800, 700);
        nav->registerRoute(Navigator::homeRoute(), [] { return makePage(QStringLiteral("home")); });
        nav->registerRoute(Navigator::loginRoute(), [] { return makePage(QStringLiteral("login")); });
        nav->show();
        QApplication::setActiveWindow(nav);
        ASSERT_TRUE(QTest::qWaitForWindowActive(nav));
        nav->pushNamed(Navigator::homeRoute());
    }
    void TearDown() override { navigator.reset(); }

    std::shared_ptr<std::optional<int>> open(TestDialog *dialog, Navigator::DialogOptions options = {})
    {
        auto out = std::make_shared<std::optional<int>>();
        fireAndForget(awaitInto(nav, dialog, options, out));
        return out;
    }

    std::unique_ptr<Navigator> navigator;
    Navigator *nav = nullptr;
};

} // namespace

TEST_F(NavigatorTest, NamedRoutesPushPopAndPopUntil)
{
    EXPECT_EQ(nav->pushNamed(QStringLiteral("/nowhere")), nullptr);
    nav->pushNamed(Navigator::loginRoute());
    nav->push(makePage(QStringLiteral("a")), QStringLiteral("a"));
    nav->push(makePage(QStringLiteral("b")));
    ASSERT_EQ(nav->routeCount(), 4);
    EXPECT_EQ(nav->currentPage()->objectName(), QStringLiteral("b"));
    // Only the top page is shown.
    EXPECT_FALSE(nav->routes()[2].widget->isVisible());

    nav->pop();
    EXPECT_EQ(nav->topRoute().name, QStringLiteral("a"));
    EXPECT_TRUE(nav->currentPage()->isVisible());

    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
    EXPECT_EQ(nav->routeCount(), 1);
    EXPECT_EQ(nav->topRoute().name, Navigator::homeRoute());

    // The last route stays: popping it and popping until a missing name
    // both stop at the root.
    nav->pop();
    EXPECT_FALSE(nav->maybePop());
    nav->popUntil(Navigator::withName(QStringLiteral("missing")));
    EXPECT_EQ(nav->routeCount(), 1);
}

// A caller waiting for a pushed page learns when the page is popped (the
// section page refreshes itself this way after the item page closes).
TEST_F(NavigatorTest, AWaitForAPushedPageEndsWhenItIsPopped)
{
    QWidget *page = makePage(QStringLiteral("waited"));
    nav->push(page, QStringLiteral("waited"));
    bool ended = false;
    auto wait = [](QPointer<QObject> watched, bool *flag) -> QCoro::Task<> {
        co_await untilDestroyed(watched);
        *flag = true;
    };
    fireAndForget(wait(QPointer<QObject>(page), &ended));
    QTest::qWait(20);
    EXPECT_FALSE(ended);
    nav->pop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ended; }, 2000));

    // A page that is gone already ends the wait at once.
    EXPECT_NO_THROW(testing_support::runTask(untilDestroyed(QPointer<QObject>()), 1000));
}

TEST_F(NavigatorTest, DialogAwaitedAsTaskGivesItsButtonsResult)
{
    auto *dialog = new TestDialog;
    auto result = open(dialog);
    ASSERT_EQ(nav->topDialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(result->has_value());
    QTest::mouseClick(dialog->ok, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QDialog::Accepted);
    EXPECT_EQ(nav->dialogCount(), 0);
    EXPECT_EQ(nav->topRoute().name, Navigator::homeRoute());
}

// A dialog that reports its end twice in one turn of the event loop (a
// button, then the close that follows it) resumes its waiter once, with the
// first result; one destroyed without finishing resumes it with the fallback.
// A second resume ran a frame that had already moved on, or been freed and
// taken by another coroutine.
TEST_F(NavigatorTest, AWaitedDialogResumesItsWaiterOnceWhateverItReports)
{
    int resumed = 0;
    std::optional<int> result;
    auto wait = [](QDialog *dialog, int *count, std::optional<int> *out) -> QCoro::Task<> {
        const int code = co_await dialogResult(dialog, -7);
        ++*count;
        *out = code;
        // Suspended again somewhere else: a second resume would run this
        // frame ahead of the timer.
        co_await QCoro::sleepFor(std::chrono::milliseconds(200));
        *out = 99;
    };
    auto *twice = new QDialog;
    fireAndForget(wait(twice, &resumed, &result));
    emit twice->finished(QDialog::Accepted);
    emit twice->finished(QDialog::Rejected);
    QTest::qWait(50);
    EXPECT_EQ(resumed, 1);
    EXPECT_EQ(result, QDialog::Accepted);
    ASSERT_TRUE(waitUntil([&] { return result == 99; }));
    delete twice;

    resumed = 0;
    auto *gone = new QDialog;
    fireAndForget(wait(gone, &resumed, &result));
    delete gone;
    ASSERT_TRUE(waitUntil([&] { return resumed == 1; }));
    EXPECT_EQ(result, -7);
    // The waiter writes into this frame once more after its sleep: it must
    // end before the test does.
    ASSERT_TRUE(waitUntil([&] { return result == 99; }));
    EXPECT_EQ(resumed, 1);
}

TEST_F(NavigatorTest, EnterPressesTheDefaultButtonAndEscapeDismisses)
{
    auto *first = new TestDialog;
    auto accepted = open(first);
    QTest::keyClick(first->field, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return accepted->has_value(); }));
    EXPECT_EQ(**accepted, QDialog::Accepted);

    auto *second = new TestDialog;
    auto dismissed = open(second);
    QTest::keyClick(second->field, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dismissed->has_value(); }));
    EXPECT_EQ(**dismissed, Navigator::Dismissed);
}

TEST_F(NavigatorTest, GuardedDialogsRefuseEscapeTapsAndPopRequests)
{
    struct Case {
        Navigator::DialogOptions options;
        bool escapeCloses;
        bool tapBesideCloses;
        bool popRequestCloses;
    };
    auto options = [](bool dismissible, bool canPop) {
        Navigator::DialogOptions o;
        o.barrierDismissible = dismissible;
        o.canPop = canPop;
        return o;
    };
    const Case cases[] = {
        {options(true, true), true, true, true},
        {options(false, true), false, false, true},
        {options(true, false), false, true, false},
        {options(false, false), false, false, false},
    };
    for (const Case &c : cases) {
        auto *dialog = new TestDialog;
        auto result = open(dialog, c.options);
        QTest::keyClick(dialog->field, Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(nav->dialogCount() == 0, c.escapeCloses);
        if (nav->dialogCount() == 1) {
            QTest::mouseClick(nav->topRoute().widget->parentWidget(), Qt::LeftButton, {}, QPoint(3, 3));
            QApplication::processEvents();
            EXPECT_EQ(nav->dialogCount() == 0, c.tapBesideCloses);
        }
        if (nav->dialogCount() == 1) {
            EXPECT_EQ(nav->maybePop(), c.popRequestCloses);
            EXPECT_EQ(nav->dialogCount() == 0, c.popRequestCloses);
        }
        if (nav->dialogCount() == 1)
            QTest::mouseClick(dialog->cancel, Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        EXPECT_EQ(nav->dialogCount(), 0);
    }
}

TEST_F(NavigatorTest, FocusGoesIntoTheTopDialogStaysThereAndComesBack)
{
    auto *pageField = nav->currentPage()->findChild<QLineEdit *>();
    pageField->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), pageField);

    auto *dialog = new TestDialog;
    auto result = open(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog->field);

    // Tab through the dialog and past its end: focus never reaches the page.
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));
    }
    // Even focus set on the page by code is brought back.
    pageField->setFocus();
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()));

    QTest::mouseClick(dialog->cancel, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, QDialog::Rejected);
    EXPECT_EQ(QApplication::focusWidget(), pageField);
}

TEST_F(NavigatorTest, PopUntilDismissesDialogsOnTheWayAndWakesTheirTasks)
{
    nav->push(makePage(QStringLiteral("section")), QStringLiteral("section"));
    auto lower = open(new TestDialog);
    auto upper = open(new TestDialog);
    ASSERT_EQ(nav->dialogCount(), 2);

    nav->popUntil(Navigator::withName(Navigator::homeRoute()));
    EXPECT_EQ(nav->routeCount(), 1);
    ASSERT_TRUE(waitUntil([&] { return lower->has_value() && upper->has_value(); }));
    EXPECT_EQ(**lower, Navigator::Dismissed);
    EXPECT_EQ(**upper, Navigator::Dismissed);
}

TEST_F(NavigatorTest, ADialogWaitingWhenTheNavigatorGoesStillCompletes)
{
    auto result = open(new TestDialog);
    navigator.reset();
    EXPECT_EQ(Navigator::instance(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, Navigator::Dismissed);
}

TEST_F(NavigatorTest, AGrabOfTheHostShowsTheDialogOverTheDimmedPage)
{
    auto *dialog = new TestDialog;
    dialog->setAutoFillBackground(true);
    dialog->setPalette(QPalette(Qt::white));
    nav->currentPage()->setPalette(QPalette(Qt::white));
    auto result = open(dialog);
    QApplication::processEvents();
    const QImage shot = nav->grab().toImage();
    const QColor corner = shot.pixelColor(2, 2);
    const QColor centre = shot.pixelColor(dialog->geometry().center());
    EXPECT_LT(corner.lightness(), 160) << "page beneath is dimmed";
    EXPECT_GT(centre.lightness(), 200) << "dialog drawn above the backdrop";
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
}

TEST_F(NavigatorTest, ReplacingEveryRouteDismissesDialogsAndKeepsOnlyTheNewPage)
{
    nav->pushNamed(Navigator::loginRoute());
    auto result = open(new TestDialog);
    nav->pushAndRemoveAll(makePage(QStringLiteral("home2")), Navigator::homeRoute());
    ASSERT_EQ(nav->routeCount(), 1);
    EXPECT_EQ(nav->currentPage()->objectName(), QStringLiteral("home2"));
    EXPECT_TRUE(nav->currentPage()->isVisible());
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    EXPECT_EQ(**result, Navigator::Dismissed);
}

// A page built by its opener and then pushed fails as a named route does:
// with the error view in its place, which is left like any page. Without an
// error view scope the failure goes on to the opener.
TEST_F(NavigatorTest, APageBuiltThenPushedThatThrowsShowsTheErrorView)
{
    const int routes = nav->routeCount();
    EXPECT_THROW(nav->pushBuilt([]() -> QWidget * { throw std::runtime_error("no model for this page"); }),
                 std::runtime_error);
    EXPECT_EQ(nav->routeCount(), routes);

    ErrorViewScope scope;
    QWidget *page = nav->pushBuilt([]() -> QWidget * { return makePage(QStringLiteral("built")); },
                                   QStringLiteral("/built"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(nav->currentPage(), page);
    EXPECT_EQ(nav->topRoute().name, QStringLiteral("/built"));

    QWidget *shown = nav->pushBuilt([]() -> QWidget * { throw std::runtime_error("no model for this page"); },
                                    QStringLiteral("/broken"));
    auto *error = qobject_cast<ErrorView *>(shown);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(nav->currentPage(), error);
    EXPECT_EQ(error->text(), QStringLiteral("Error! no model for this page"));
    QPointer<QWidget> gone(error);
    nav->pop();
    EXPECT_TRUE(waitUntil([&] { return !gone; }));
    EXPECT_EQ(nav->currentPage(), page);
}
