// The rules the book list applies to its entries, without the list: what the
// account may do with each entry, a workgroup tab's order and the manual
// order stored from the list's positions.

#include "sync/sync_env.h"

#include "library/book_order.h"
#include "library/book_permissions.h"

#include "questions/published_question_book.h"

namespace {
BookWrapperPtr bookEntry(int permission, bool downloaded, bool exportable = true)
{
    Book::Args args;
    args.title = QStringLiteral("B");
    BookPtr book = Book::create(args);
    book->id = FormatUtil::getUUID();
    book->permission = permission;
    book->download = downloaded;
    book->isCanExport = exportable;
    return std::make_shared<NormalBookWrapper>(book);
}

BookWrapperPtr questionEntry(const QString &user, int permission = 15)
{
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = FormatUtil::getUUID();
    book->userId = user;
    book->permission = permission;
    return std::make_shared<QuestionBookWrapper>(book);
}
} // namespace

TEST(BookPermissions, EachActionFollowsTheBitsAndThePresenceOfTheFiles)
{
    const std::optional<QString> me = QStringLiteral("me");
    struct Case {
        const char *what;
        BookWrapperPtr entry;
        bool remove, copy, edit, exportable, share;
    };
    const std::vector<Case> cases = {
        {"owner, downloaded", bookEntry(15, true), true, true, true, true, true},
        {"owner, in the cloud", bookEntry(15, false), true, false, false, false, true},
        {"owner, export off", bookEntry(15, true, false), true, true, true, false, true},
        {"read only", bookEntry(4, true), false, true, false, true, false},
        {"edit without read", bookEntry(2, true), false, false, true, false, false},
        {"delete only", bookEntry(8, true), true, false, false, false, false},
        {"own question book", questionEntry(QStringLiteral("me")), true, false, false, false, true},
        {"someone else's question book", questionEntry(QStringLiteral("other"), 4), false, false, false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(BookPermissions::mayDelete(c.entry, me), c.remove) << c.what;
        EXPECT_EQ(BookPermissions::mayCopy(c.entry), c.copy) << c.what;
        EXPECT_EQ(BookPermissions::mayEdit(c.entry), c.edit) << c.what;
        EXPECT_EQ(BookPermissions::mayExport(c.entry), c.exportable) << c.what;
        EXPECT_EQ(BookPermissions::mayShare(c.entry), c.share) << c.what;
    }
    // Nobody signed in deletes no question book.
    EXPECT_FALSE(BookPermissions::mayDelete(questionEntry(QStringLiteral("me")), std::nullopt));
}

// A tab lists its ids in its order; an id listed twice takes a second entry
// of it when there is one, otherwise a placeholder, as an id no entry has.
TEST(BookOrder, ATabListsItsIdsInItsOrderWithPlaceholders)
{
    const BookWrapperPtr a = bookEntry(15, true);
    const BookWrapperPtr b = bookEntry(15, true);
    const QString idA = a->id().value_or(QString()), idB = b->id().value_or(QString());
    QStringList placeheld;
    const auto placeholder = [&](const QString &id) {
        placeheld << id;
        return questionEntry(id);
    };
    const auto shown = BookOrder::inTabOrder({idB, QStringLiteral("gone"), idA, idB}, {a, b}, placeholder);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], b);
    EXPECT_EQ(shown[2], a);
    EXPECT_EQ(placeheld, (QStringList{QStringLiteral("gone"), idB}));
}

// The list's positions become the manual order; only the books whose place
// changed are stored, and the skipped entries keep theirs.
TEST(BookOrder, PositionsAreStoredAsTheManualOrder)
{
    SyncEnv env;
    std::vector<BookWrapperPtr> entries;
    for (int i = 0; i < 3; ++i) {
        BookPtr book = env.makeBook(QStringLiteral("B%1").arg(i), i + 1);
        book->manualOrder = i;
        env.storeLocal(book);
        entries.push_back(std::make_shared<NormalBookWrapper>(env.local(*book->id)));
    }
    const BookWrapperPtr question = questionEntry(QStringLiteral("me"));
    std::reverse(entries.begin(), entries.end());
    entries.insert(entries.begin() + 1, question);
    QList<int> questionOrders;
    BookOrder::storeAsManualOrder(
        entries, [&](const BookWrapperPtr &entry) { return entry == entries[3]; },
        [&](PublishedQuestionBookPtr, int order) { questionOrders << order; });
    env.settle();
    QCoreApplication::processEvents();
    const auto orderOf = [&](const BookWrapperPtr &entry) { return env.local(entry->id().value_or(QString()))->manualOrder; };
    EXPECT_EQ(orderOf(entries[0]), 0);
    EXPECT_EQ(orderOf(entries[2]), 2);
    EXPECT_EQ(orderOf(entries[3]), 0); // skipped: stays where it was
    EXPECT_EQ(questionOrders, QList<int>{1});
}
