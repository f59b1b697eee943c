// The item order after each change of the item page while a deleted entry
// is still in the section (its upload not yet accepted): every entry's order
// is its position, in memory and in its row, and the deleted entry keeps
// its place among the others.

#include "sections/section_env.h"

namespace {
QStringList names(const SectionsPtr &section)
{
    QStringList out;
    for (const auto &item : section->attachments) {
        QString name = item->file ? item->file->originalFileName.value_or(QString()).section(QLatin1Char('.'), 0, 0)
                                  : item->headline->headlineTitle.value_or(QString());
        if (item->status == -1)
            name += QStringLiteral("(x)");
        out << name;
    }
    return out;
}
} // namespace

TEST(ItemOrder, EveryChangeKeepsOrdersEqualToPositionsWithADeletedEntryInBetween)
{
    struct Case {
        std::string what;
        std::function<QCoro::Task<>(ItemLogic &, SectionEnv &, const SectionsPtr &)> change;
        QStringList after;
    };
    const std::vector<Case> cases{
        {"move the last shown entry to the top",
         [](ItemLogic &logic, SectionEnv &, const SectionsPtr &) -> QCoro::Task<> {
             logic.reorder();
             logic.moveItem(2, 0); // shown A B C -> C A B
             co_await logic.refreshOrder();
         },
         {"C", "A", "X(x)", "B"}},
        {"move the top entry past the deleted one to the end",
         [](ItemLogic &logic, SectionEnv &, const SectionsPtr &) -> QCoro::Task<> {
             logic.reorder();
             logic.moveItem(0, 2); // shown A B C -> B C A
             co_await logic.refreshOrder();
         },
         {"X(x)", "B", "C", "A"}},
        {"move the entry after the deleted one to the top",
         [](ItemLogic &logic, SectionEnv &, const SectionsPtr &) -> QCoro::Task<> {
             logic.reorder();
             logic.moveItem(1, 0); // shown A B C -> B A C
             co_await logic.refreshOrder();
         },
         {"B", "A", "X(x)", "C"}},
        {"add a headline at the deleted entry's position",
         [](ItemLogic &logic, SectionEnv &, const SectionsPtr &s) -> QCoro::Task<> {
             Headline::Args args;
             args.bookId = s->bookId;
             args.sectionId = s->id;
             args.headlineTitle = QStringLiteral("H");
             co_await logic.addHeadline(Headline::create(args), 1);
         },
         {"A", "H", "X(x)", "B", "C"}},
        {"delete another entry",
         [](ItemLogic &logic, SectionEnv &, const SectionsPtr &s) -> QCoro::Task<> {
             std::vector<AttachmentsPtr> items{s->attachments[2]};
             co_await logic.delete_(std::move(items));
         },
         {"A", "X(x)", "B(x)", "C"}},
        {"drop a file at the end",
         [](ItemLogic &logic, SectionEnv &env, const SectionsPtr &) -> QCoro::Task<> {
             std::vector<DroppedFile> files{{env.outsideFile("drop/N.pdf", "%PDF-n"), std::nullopt}};
             co_await logic.onDragDone(std::move(files));
         },
         {"A", "X(x)", "B", "C", "N"}},
        {"import a file after the deleted one",
         [](ItemLogic &logic, SectionEnv &env, const SectionsPtr &) -> QCoro::Task<> {
             QStringList picked{env.outsideFile("pick/N.pdf", "%PDF-n")};
             co_await logic.importFiles(std::move(picked), 2);
         },
         {"A", "X(x)", "N", "B", "C"}},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SectionEnv env;
        BookPtr book = env.makeBook("Order", 10);
        SectionsPtr s = env.addSection(book, "S", 10);
        for (const char *name : {"A", "X", "B", "C"})
            env.addFile(book, s, QString::fromLatin1(name) + QStringLiteral(".pdf"), "%PDF", 10);
        book = env.publish(book);
        SectionsPtr section = book->sections->front();
        env.openSection(section);
        // X deleted here; the server refuses every upload meanwhile, so the
        // book read back still holds it.
        section->attachments[1]->status = -1;
        env.execLocal(QStringLiteral("UPDATE Attachment SET status = -1 WHERE id = ?"), {*section->attachments[1]->id});
        env.server.addFault(QStringLiteral("/api/uploadRepositoryItem"), failing(500, 1000));

        ItemModel model(env.sections);
        runTask(c.change(model.logic(), env, section));
        EXPECT_EQ(names(section), c.after);
        env.expectItemOrder(section);
        // After the refused upload the book is read back from the rows.
        ASSERT_TRUE(waitUntil([&] { return env.loaded(*book->id) != book; }));
        env.settle();
        const SectionsPtr reloaded = env.host().section();
        ASSERT_NE(reloaded, nullptr);
        EXPECT_EQ(names(reloaded), c.after);
        env.expectItemOrder(reloaded);
        env.server.clearFaults();
    }
}

TEST(ItemOrder, AfterAFailedCommitTheNextChangeWritesEveryOrder)
{
    SectionEnv env;
    BookPtr book = env.makeBook("Order", 10);
    SectionsPtr s = env.addSection(book, "S", 10);
    for (const char *name : {"A", "B", "C", "D"})
        env.addFile(book, s, QString::fromLatin1(name) + QStringLiteral(".pdf"), "%PDF", 10);
    book = env.publish(book);
    SectionsPtr section = book->sections->front();
    env.openSection(section);
    ItemModel model(env.sections);
    model.logic().reorder();
    model.logic().moveItem(3, 0); // D A B C, renumbered in memory; the rows are not written
    DbBatch::setCommitHookForTests([] { throw std::runtime_error("disk full"); });
    EXPECT_ANY_THROW(runTask(model.logic().refreshOrder()));
    DbBatch::setCommitHookForTests({});
    EXPECT_EQ(names(section), QStringList({"D", "A", "B", "C"}));

    // Nothing moves now, yet the rows catch up with the list.
    runTask(model.logic().refreshOrder());
    env.expectItemOrder(section);
}
