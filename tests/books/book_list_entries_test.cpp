/*
 * Checks two small value types behind lists and viewers: the wrappers that give normal books and
 * question books one interface for id and ownership, and the pages that hold either a file or a
 * web address. Both wrappers run through the same table, so their ownership rules cannot drift
 * apart.
 */
#include "questions/book_wrapper.h"
#include "books/file_or_web_section.h"

#include <gtest/gtest.h>

namespace {

TEST(BookListEntries, OwnedComparesUserAndOwner)
{
    // Ownership is equality of two optionals: an empty owner differs from a set user, but two
    // empty values are equal, so a book with neither counts as owned.
    struct Case {
        std::optional<QString> userId;
        std::optional<QString> ownerId;
        bool owned;
    } cases[] = {
        {QStringLiteral("u"), QStringLiteral("u"), true},
        {QStringLiteral("u"), QStringLiteral("o"), false},
        {QStringLiteral("u"), std::nullopt, false},
        {std::nullopt, std::nullopt, true},
    };
    for (const Case &c : cases) {
        auto book = std::make_shared<Book>();
        book->id = "B";
        book->userId = c.userId;
        book->ownerId = c.ownerId;
        const NormalBookWrapper normal(book);
        EXPECT_EQ(normal.owned(), c.owned);
        EXPECT_EQ(normal.id(), QStringLiteral("B"));
        EXPECT_FALSE(normal.isQuestionBook());

        auto qbook = std::make_shared<PublishedQuestionBook>();
        qbook->id = "Q";
        qbook->userId = c.userId;
        qbook->owner = c.ownerId;
        const QuestionBookWrapper question(qbook);
        EXPECT_EQ(question.owned(), c.owned);
        EXPECT_EQ(question.id(), QStringLiteral("Q"));
        EXPECT_TRUE(question.isQuestionBook());
    }
}

TEST(ViewerPages, Equality)
{
    // All pages share one title, so equality has to come from the file's id or the address, and a
    // file page never equals a web page here.
    auto f1 = std::make_shared<File>();
    f1->id = "F1";
    f1->title = "Same";
    auto f2 = std::make_shared<File>();
    f2->id = "F2";
    f2->title = "Same";
    const auto page1 = FileOrWebSection::fromFile(f1);
    EXPECT_TRUE(page1.isFile);
    EXPECT_EQ(page1.title, QStringLiteral("Same"));
    EXPECT_FALSE(page1.url);
    EXPECT_TRUE(page1.equals(FileOrWebSection::fromFile(f1)));
    EXPECT_FALSE(page1.equals(FileOrWebSection::fromFile(f2)));

    const auto web = FileOrWebSection::fromWeb(QStringLiteral("https://a"), QStringLiteral("Same"));
    EXPECT_FALSE(page1.equals(web));
    EXPECT_TRUE(web.equals(FileOrWebSection::fromWeb(QStringLiteral("https://a"), QStringLiteral("Same"))));
    EXPECT_FALSE(web.equals(FileOrWebSection::fromWeb(QStringLiteral("https://b"), QStringLiteral("Same"))));
}

} // namespace
