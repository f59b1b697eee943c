// The six-box exit code entry: the focus moves on after each digit and back
// after each deletion, letters change nothing, a box keeps one digit.

#include "app/mapview/exit_code_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace {
struct Entry {
    QStringList reported;
    std::unique_ptr<ExitCodeWidget> widget;

    explicit Entry(const QString &initial = {}, bool autoFocus = true)
    {
        ExitCodeWidget::Options options;
        options.autoFocus = autoFocus;
        options.initialCode = initial;
        options.onChanged = [this](const QString &code) { reported << code; };
        widget = std::make_unique<ExitCodeWidget>(options);
        widget->resize(300, 40);
        widget->show();
        QApplication::setActiveWindow(widget.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(widget.get()));
        QApplication::processEvents();
    }
    // Keys go where the focus is, as a user's would.
    void type(Qt::Key key)
    {
        QWidget *focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, key);
        QApplication::processEvents();
    }
    int focusedBox() const
    {
        for (int i = 0; i < ExitCodeWidget::boxCount; ++i)
            if (widget->box(i)->hasFocus())
                return i;
        return -1;
    }
};
} // namespace

TEST(ExitCodeWidget, DigitsMoveTheFocusOnAndReportTheCodeSoFar)
{
    Entry entry;
    EXPECT_EQ(entry.focusedBox(), 0);
    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6})
        entry.type(key);
    EXPECT_EQ(entry.reported, QStringList({"1", "12", "123", "1234", "12345", "123456"}));
    EXPECT_EQ(entry.focusedBox(), -1); // the last box gave the focus up
    EXPECT_EQ(entry.widget->code(), "123456");
    // The entry still has the keyboard: a digit replaces the last one, and
    // Backspace takes digits back as in the boxes.
    entry.reported.clear();
    entry.type(Qt::Key_9);
    EXPECT_EQ(entry.widget->code(), "123459");
    EXPECT_EQ(entry.focusedBox(), -1);
    entry.type(Qt::Key_Backspace);
    EXPECT_EQ(entry.widget->code(), "12345");
    EXPECT_EQ(entry.focusedBox(), 4);
    entry.type(Qt::Key_Backspace);
    EXPECT_EQ(entry.reported, QStringList({"123459", "12345", "1234"}));
}

TEST(ExitCodeWidget, LettersChangeNothingAndANewDigitReplacesTheOld)
{
    Entry entry;
    entry.type(Qt::Key_A);
    EXPECT_TRUE(entry.reported.isEmpty());
    EXPECT_EQ(entry.focusedBox(), 0);
    entry.type(Qt::Key_5);
    // Back into the first box: a letter beside its digit changes nothing and
    // leaves the focus where it is; typing 7 there replaces the 5 and moves on.
    entry.widget->box(0)->setFocus();
    QApplication::processEvents();
    for (Qt::Key key : {Qt::Key_A, Qt::Key_Space}) {
        entry.type(key);
        EXPECT_EQ(entry.focusedBox(), 0);
        EXPECT_EQ(entry.widget->box(0)->text(), "5");
    }
    EXPECT_EQ(entry.reported, QStringList({"5"}));
    entry.type(Qt::Key_7);
    EXPECT_EQ(entry.reported, QStringList({"5", "7"}));
    EXPECT_EQ(entry.widget->box(0)->text(), "7");
    EXPECT_EQ(entry.focusedBox(), 1);
}

TEST(ExitCodeWidget, DeletingMovesTheFocusBack)
{
    Entry entry;
    for (Qt::Key key : {Qt::Key_1, Qt::Key_2, Qt::Key_3})
        entry.type(key);
    ASSERT_EQ(entry.focusedBox(), 3);
    entry.reported.clear();
    entry.type(Qt::Key_Backspace); // the fourth box's placeholder
    EXPECT_EQ(entry.focusedBox(), 2);
    entry.type(Qt::Key_Backspace); // the third digit
    EXPECT_EQ(entry.focusedBox(), 1);
    EXPECT_EQ(entry.reported, QStringList({"123", "12"}));
    entry.type(Qt::Key_Backspace);
    entry.type(Qt::Key_Backspace);
    EXPECT_EQ(entry.focusedBox(), 0);
    EXPECT_EQ(entry.widget->code(), "");
}

TEST(ExitCodeWidget, AnInitialCodeFillsTheFirstBoxes)
{
    Entry entry("12", false);
    EXPECT_EQ(entry.widget->box(0)->text(), "1");
    EXPECT_EQ(entry.widget->box(1)->text(), "2");
    EXPECT_EQ(entry.widget->box(2)->text(), " ");
    entry.widget->box(2)->setFocus();
    QApplication::processEvents();
    entry.type(Qt::Key_9);
    EXPECT_EQ(entry.reported, QStringList({"129"}));
}

TEST(ExitCodeWidget, APasteKeepsOneDigit)
{
    Entry entry;
    QLineEdit *box = entry.widget->box(0);
    box->selectAll();
    box->insert("4567"); // as a paste does, reported as an edit
    EXPECT_EQ(box->text().size(), 1);
    EXPECT_EQ(entry.reported.size(), 1);
    EXPECT_EQ(entry.reported.back().size(), 1);
    EXPECT_EQ(entry.focusedBox(), 1);
}
