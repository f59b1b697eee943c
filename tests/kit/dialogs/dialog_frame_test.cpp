#include "app/kit/dialogs/dialog_frame.h"
#include "kit/ui_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

QWidget *content(const QString &name)
{
    auto *w = new QWidget;
    w->setObjectName(name);
    auto *layout = new QVBoxLayout(w);
    auto *close = new QPushButton(QStringLiteral("Close ") + name);
    close->setObjectName(QStringLiteral("close"));
    layout->addWidget(close);
    return w;
}

QCoro::Task<int> openFrame(Navigator *nav, BaseDialog *dialog)
{
    return nav->showDialog(dialog, dialog->routeOptions());
}

} // namespace

using DialogFrame = UiTest;

TEST_F(DialogFrame, BoxSizeFollowsTheWindowAtTheThresholds)
{
    struct Case {
        QSize window;
        double height;
        QSize box;
    };
    const Case cases[] = {
        {{599, 900}, 620, {599, 900}},  // shorter side below 600: full window
        {{900, 599}, 620, {900, 599}},
        {{600, 900}, 620, {540, 620}},  // own size from 600 on
        {{800, 600}, 620, {540, 600}},  // at most the window height
        {{1200, 700}, 5000, {540, 700}}, // a taller box is cut to the window
    };
    for (const Case &c : cases) {
        nav->resize(c.window);
        auto *dialog = new BaseDialog(content(QStringLiteral("x")), 540, c.height);
        auto result = start(openFrame(nav, dialog));
        QApplication::processEvents();
        EXPECT_EQ(dialog->size(), c.window);
        EXPECT_EQ(dialog->boxGeometry().size(), c.box) << c.window.width() << "x" << c.window.height();
        // Centred horizontally.
        EXPECT_NEAR(dialog->boxGeometry().center().x(), c.window.width() / 2, 1);
        nav->pop();
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    }
}

TEST_F(DialogFrame, CanPopFalseRefusesEscapeAndPopRequestsButNotItsOwnButtons)
{
    for (bool canPop : {true, false}) {
        auto *child = content(QStringLiteral("guarded"));
        auto *dialog = new BaseDialog(child, 540, 620, QColor(Qt::white), canPop);
        QObject::connect(child->findChild<QPushButton *>(QStringLiteral("close")), &QPushButton::clicked,
                         dialog, [dialog] { dialog->done(3); });
        auto result = start(openFrame(nav, dialog));
        // With no field the frame itself holds the focus: a key typed as the
        // dialog appears presses nothing (it has no default button).
        EXPECT_EQ(QApplication::focusWidget(), dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QApplication::processEvents();
        ASSERT_EQ(nav->topDialog(), dialog);
        // A press beside the box lands on the frame's page: nothing closes.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QApplication::processEvents();
        ASSERT_EQ(nav->topDialog(), dialog);

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(nav->topDialog() == nullptr, canPop);
        if (canPop) {
            ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
            EXPECT_EQ(**result, Navigator::Dismissed);
            continue;
        }
        EXPECT_FALSE(nav->maybePop());
        ASSERT_EQ(nav->topDialog(), dialog);
        QTest::mouseClick(child->findChild<QPushButton *>(QStringLiteral("close")), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
        EXPECT_EQ(**result, 3);
    }
}

TEST_F(DialogFrame, OpensOnItsFirstFieldNeverOnAButton)
{
    // Each content lists its widgets in tab order; `focus` names the one
    // that must hold the focus as the dialog opens ("": the dialog itself),
    // `enter` the button Enter then presses ("": none).
    struct Case {
        const char *what;
        QStringList widgets; // button:<name>, default:<name>, field:<name>, readonly:<name>, text:<name>
        QString focus;
        QString enter;
    };
    const Case cases[] = {
        {"Cancel before the comment", {"button:cancel", "text:comment", "button:send"}, "comment", ""},
        {"read-only text is no field", {"button:cancel", "readonly:shown", "field:name"}, "name", ""},
        {"no field, a default button", {"button:cancel", "default:ok"}, "", "ok"},
        {"no field, Delete first", {"button:delete", "button:cancel"}, "", ""},
    };
    for (const Case &c : cases) {
        auto *child = new QWidget;
        auto *layout = new QVBoxLayout(child);
        for (const QString &entry : c.widgets) {
            const QString kind = entry.section(QLatin1Char(':'), 0, 0);
            QWidget *w = nullptr;
            if (kind == QLatin1String("button") || kind == QLatin1String("default")) {
                auto *button = new QPushButton(entry);
                button->setDefault(kind == QLatin1String("default"));
                w = button;
            } else if (kind == QLatin1String("text")) {
                w = new QPlainTextEdit;
            } else {
                auto *line = new QLineEdit;
                line->setReadOnly(kind == QLatin1String("readonly"));
                w = line;
            }
            w->setObjectName(entry.section(QLatin1Char(':'), 1));
            layout->addWidget(w);
        }
        auto *dialog = new BaseDialog(child, 540, 620);
        QStringList pressed;
        for (QPushButton *button : child->findChildren<QPushButton *>())
            QObject::connect(button, &QPushButton::clicked, dialog, [&pressed, button] { pressed << button->objectName(); });
        auto result = start(openFrame(nav, dialog));
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << c.what;
        if (c.focus.isEmpty())
            EXPECT_EQ(focus, dialog) << c.what << ": " << focus->objectName().toStdString();
        else
            EXPECT_EQ(focus->objectName(), c.focus) << c.what;
        // Typing as the dialog appears presses nothing; Enter presses only
        // the default button the dialog chose.
        QTest::keyClicks(focus, QStringLiteral(" a "));
        EXPECT_EQ(pressed, QStringList()) << c.what;
        if (!focus->inherits("QPlainTextEdit")) {
            QTest::keyClick(focus, Qt::Key_Return);
            EXPECT_EQ(pressed.join(QLatin1Char(',')), c.enter) << c.what;
        }
        EXPECT_EQ(nav->topDialog(), dialog) << c.what;
        nav->pop();
        ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
    }
}

TEST_F(DialogFrame, TwoPaneSwitchesForwardAndBack)
{
    StateController controller;
    controller.setState(false); // before the frame exists: nothing happens
    EXPECT_FALSE(controller.isAttached());

    auto *dialog = new SwitchBaseDialog(new QLabel(QStringLiteral("Book")), new QLabel(QStringLiteral("Share")),
                                        content(QStringLiteral("before")), content(QStringLiteral("after")),
                                        &controller);
    auto result = start(openFrame(nav, dialog));
    QApplication::processEvents();
    ASSERT_TRUE(controller.isAttached());
    EXPECT_EQ(dialog->currentPane(), QStringLiteral("before"));
    EXPECT_EQ(dialog->boxGeometry().size(), QSize(540, 620));

    // Back to the pane already shown: nothing moves.
    controller.setState(true);
    EXPECT_FALSE(dialog->isAnimating());

    // The first forward switch: the old pane fades beneath, the new one
    // slides in from the right, drawn above it.
    controller.setState(false);
    EXPECT_TRUE(dialog->isAnimating());
    EXPECT_FALSE(dialog->isBack());
    EXPECT_EQ(dialog->fadingPane(), QStringLiteral("before"));
    QWidget *after = dialog->contentSlot(QStringLiteral("after"));
    QWidget *before = dialog->contentSlot(QStringLiteral("before"));
    EXPECT_GT(after->x(), dialog->contentArea()->width() / 2);
    EXPECT_EQ(before->x(), 0);
    EXPECT_TRUE(after->isVisible() && before->isVisible());
    const QList<QWidget *> order = dialog->contentArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(order.indexOf(after), order.indexOf(before)) << "new pane above the old";
    ASSERT_TRUE(waitUntil([&] { return !dialog->isAnimating(); }, 2000));
    EXPECT_EQ(after->geometry(), dialog->contentArea()->rect());
    EXPECT_FALSE(before->isVisible());
    EXPECT_FALSE(dialog->isContentOpaque(QStringLiteral("before")));
    EXPECT_TRUE(dialog->isContentOpaque(QStringLiteral("after")));

    // Back: the old pane slides out to the right above the new one.
    controller.setState(true);
    EXPECT_TRUE(dialog->isBack());
    EXPECT_EQ(dialog->fadingPane(), QStringLiteral("before"));
    const QList<QWidget *> backOrder = dialog->contentArea()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    EXPECT_GT(backOrder.indexOf(after), backOrder.indexOf(before)) << "old pane above the new";
    ASSERT_TRUE(waitUntil([&] { return !dialog->isAnimating(); }, 2000));
    EXPECT_TRUE(before->isVisible());
    EXPECT_FALSE(after->isVisible());
    EXPECT_FALSE(dialog->isContentOpaque(QStringLiteral("before")));

    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
}

TEST_F(DialogFrame, MultiPaneToAMissingNameShowsEmptyAreas)
{
    MultiStateController controller;
    auto *dialog = new SwitchMultiBaseDialog(
        {{QStringLiteral("before"), new QLabel(QStringLiteral("Settings"))}},
        {{QStringLiteral("before"), content(QStringLiteral("before"))},
         {QStringLiteral("cache"), content(QStringLiteral("cache"))}},
        &controller, 30);
    auto result = start(openFrame(nav, dialog));
    controller.setState(false, QStringLiteral("cache"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isAnimating(); }, 2000));
    // "cache" has no title: the title area is empty.
    EXPECT_EQ(dialog->titleSlot(QStringLiteral("cache"))->findChild<QLabel *>(), nullptr);
    EXPECT_TRUE(dialog->contentSlot(QStringLiteral("cache"))->isVisible());

    controller.setState(false, QStringLiteral("nowhere"));
    ASSERT_TRUE(waitUntil([&] { return !dialog->isAnimating(); }, 2000));
    QWidget *shown = dialog->contentSlot(QStringLiteral("nowhere"));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->findChild<QPushButton *>(), nullptr);
    EXPECT_FALSE(dialog->contentSlot(QStringLiteral("cache"))->isVisible());
    nav->pop();
    ASSERT_TRUE(waitUntil([&] { return result->has_value(); }));
}

// A title longer than the room between the bar's controls (as the Japanese
// title of the result download is in its 462 wide dialog) is shown whole on
// two lines, between the controls, instead of being cut at both ends.
TEST_F(DialogFrame, ATitleTooLongForItsRoomTakesTwoLines)
{
    const QString text = QStringLiteral("試験/アンケート結果をダウンロード");
    auto *cancel = new QPushButton(QStringLiteral("キャンセル"));
    auto *balance = new QWidget;
    balance->setFixedWidth(cancel->sizeHint().width());
    auto *title = new QLabel(text);
    // The bar sits in a box of fixed width, as in a dialog of fixed width.
    auto box = std::make_unique<QWidget>();
    auto *column = new QVBoxLayout(box.get());
    column->setContentsMargins(0, 0, 0, 0);
    QWidget *bar = dialogTitleBar(cancel, title, balance);
    column->addWidget(bar);
    bar->ensurePolished();
    title->ensurePolished();
    // The bar leaves the title three quarters of its one-line width.
    const int oneLine = title->fontMetrics().horizontalAdvance(text);
    const int controls = 2 * cancel->sizeHint().width() + 24 + 2 * bar->layout()->spacing();
    box->setFixedSize(controls + oneLine * 3 / 4, 51);
    box->show();
    QApplication::processEvents();
    const QRect room = title->contentsRect();
    // The text as the label lays it out: wrapped only when it wraps.
    const int flags = Qt::AlignCenter | (title->wordWrap() ? Qt::TextWordWrap : 0);
    const QRect needed = title->fontMetrics().boundingRect(room, flags, text);
    EXPECT_TRUE(room.contains(needed)) << "the text needs " << needed.width() << " x " << needed.height()
                                       << ", the title has " << room.width() << " x " << room.height();
    EXPECT_GE(title->geometry().left(), cancel->geometry().right()) << "the title starts after Cancel";
    EXPECT_GE(cancel->width(), cancel->sizeHint().width()) << "Cancel keeps its width";
}
