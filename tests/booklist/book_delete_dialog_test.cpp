/*
 * Checks the delete confirmation from two sides. The first test builds the dialog alone and reads
 * the delete button after each change of the field: only the loaded language's exact word may
 * enable it. The second runs ask() inside a shown Navigator and checks the answer, which is
 * "server" after a confirmed delete and empty after a cancel. As the test itself is held in
 * runTask() while the dialog is open, a zero timer queued beforehand finds the dialog and presses
 * its buttons.
 */
#include "app/kit/navigator.h"
#include "app/booklist/book_delete_dialog.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <memory>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// The title is also used as the id, so an empty title gives an entry whose id is empty too.
std::vector<BookWrapperPtr> entries(const QStringList &titles)
{
    std::vector<BookWrapperPtr> list;
    for (const QString &title : titles) {
        auto book = std::make_shared<Book>();
        book->id = title;
        book->setTitle(title);
        list.push_back(std::make_shared<NormalBookWrapper>(book));
    }
    return list;
}
} // namespace

TEST(BookDeleteDialogTest, OnlyTheExactWordOfTheLanguageEnablesDelete)
{
    struct Case {
        const char *language;
        QString typed;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {"en", QStringLiteral("Delete"), true},       {"en", QStringLiteral("delete"), false},
        {"en", QStringLiteral("Delete "), false},     {"en", QStringLiteral(" Delete"), false},
        {"ja", QStringLiteral("削除"), true},         {"ja", QStringLiteral("Delete"), false},
    };
    for (const Case &c : cases) {
        L10n::load(QLocale(QString::fromLatin1(c.language)));
        BookDeleteDialog dialog(entries({QStringLiteral("Atlas")}));
        EXPECT_FALSE(dialog.deleteButton()->isEnabled());
        dialog.field()->insert(c.typed); // keyClicks cannot type Japanese
        EXPECT_EQ(dialog.deleteButton()->isEnabled(), c.enabled) << c.language << " '" << c.typed.toStdString() << "'";
        // One letter less turns it off again.
        if (c.enabled) {
            QTest::keyClick(dialog.field(), Qt::Key_Backspace);
            EXPECT_FALSE(dialog.deleteButton()->isEnabled());
        }
    }
    // The dialog reads its language from L10n, which outlives this test, so English is put back
    // for whatever runs next.
    L10n::load(QLocale(QStringLiteral("en")));
}

TEST(BookDeleteDialogTest, ListsTheTitlesAndAnswersServerOnlyWhenConfirmed)
{
    L10n::load(QLocale(QStringLiteral("en")));
    auto navigator = std::make_unique<Navigator>();
    Navigator *nav = navigator.get();
    nav->resize(800, 600);
    nav->show();
    auto act = [nav](bool confirm) {
        // Must be queued before ask() runs, because runTask() returns only after the dialog has
        // been answered. ASSERT_TRUE in here leaves the lambda, not the test.
        QTimer::singleShot(0, nav, [nav, confirm] {
            auto *dialog = nav->findChild<BookDeleteDialog *>();
            ASSERT_TRUE(dialog);
            EXPECT_EQ(dialog->titles()->count(), 2);
            // A book without a title still gets its own row.
            EXPECT_EQ(dialog->titles()->item(1)->text(), QString());
            // The button does nothing until the word is typed.
            dialog->deleteButton()->click();
            if (confirm) {
                dialog->field()->setText(QStringLiteral("Delete"));
                dialog->deleteButton()->click();
            } else {
                dialog->cancelButton()->click();
            }
        });
    };
    act(false);
    EXPECT_FALSE(runTask(BookDeleteDialog::ask(entries({QStringLiteral("Atlas"), QString()}), nav)).has_value());
    act(true);
    // Comparing the optional with a plain string also fails when there is no answer at all.
    EXPECT_EQ(runTask(BookDeleteDialog::ask(entries({QStringLiteral("Atlas"), QString()}), nav)),
              QStringLiteral("server"));
    navigator.reset();
}
