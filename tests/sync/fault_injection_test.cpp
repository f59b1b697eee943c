// For every i: a run in which the i-th request to the server fails (or the
// i-th database batch fails) is followed by a clean run, after which both
// sides agree and every edit made before the first run is on the server.

#include "sync/sync_env.h"

#include <QTest>

#include <cstdio>

namespace {

enum class FaultKind {
    DroppedRequest, // the connection closes before the server acts on it
    LostReply,      // the server acts on it, the client sees a failure
    FailedBatch,    // the i-th database batch fails to commit
};

const char *name(FaultKind kind)
{
    switch (kind) {
    case FaultKind::DroppedRequest:
        return "dropped request";
    case FaultKind::LostReply:
        return "lost reply";
    case FaultKind::FailedBatch:
        return "failed batch";
    }
    return "";
}

// Both sides in step, then edits on both sides.
struct Scenario {
    BookPtr created, edited, serverChanged, deleted;
    QString addedSection, removedSection, serverSection;

    explicit Scenario(SyncEnv &env)
    {
        edited = env.makeBook("Edited", 10);
        SectionsPtr keep = env.addSection(edited, "Keep", 10);
        env.addFile(edited, keep, "keep.txt", "keep", 10, 1);
        SectionsPtr remove = env.addSection(edited, "Remove", 10);
        env.addFile(edited, remove, "remove.txt", "remove", 10, 1);
        removedSection = *remove->id;
        env.storeLocal(edited);
        serverChanged = env.makeBook("Server changed", 10);
        env.addSection(serverChanged, "S", 10, 1);
        env.storeLocal(serverChanged);
        deleted = env.makeBook("Deleted", 10);
        env.storeLocal(deleted);
        env.runSync();

        // Local edits: a new book with a file, a new section with a file, a
        // deleted section, a renamed book, a deleted book.
        created = env.makeBook("Created", 40);
        SectionsPtr s = env.addSection(created, "New", 40, 1);
        env.addFile(created, s, "new.pdf", "%PDF new", 40, 1);
        env.storeLocal(created);
        BookPtr local = env.local(*edited->id);
        local->setTitle(QStringLiteral("Edited, renamed"));
        local->updateTime = SyncEnv::t(40);
        SectionsPtr added = env.addSection(local, "Added", 40, 1);
        env.addFile(local, added, "added.txt", "added", 40, 1);
        addedSection = *added->id;
        for (const auto &sec : *local->sections)
            if (sec->id == removedSection)
                sec->status = -1;
        env.storeLocal(local);
        env.execLocal("DELETE FROM Book WHERE id = ?", {*deleted->id});
        env.execLocal("UPDATE Item SET deleted = 1 WHERE uuid = ?", {*deleted->id});

        // A server edit: a new section with a file.
        BookPtr server = Book::fromJson(env.repo.book(*serverChanged->id));
        SectionsPtr ss = env.addSection(server, "From the server", 45);
        env.addFile(server, ss, "server.txt", "from the server", 45, 0, true);
        env.serverFiles(server);
        BookFolderTree::removeSectionFolder(*server->id, *ss->id);
        serverSection = *ss->id;
        server->updateTime = SyncEnv::t(45);
        env.serverPut(server);
    }

    void expectApplied(SyncEnv &env) const
    {
        env.expectBothSidesAgree();
        const Json editedOnServer = env.repo.book(*edited->id);
        EXPECT_EQ(editedOnServer["title"], "Edited, renamed");
        bool added = false, removed = false;
        for (const auto &s : editedOnServer["sections"]) {
            added |= s["id"] == addedSection.toStdString();
            removed |= s["id"] == removedSection.toStdString();
        }
        EXPECT_TRUE(added);
        EXPECT_FALSE(removed);
        EXPECT_FALSE(env.repo.book(*created->id).is_null());
        EXPECT_TRUE(env.repo.item(*deleted->id)->deleted);
        bool fromServer = false;
        BookPtr changed = env.local(*serverChanged->id);
        ASSERT_TRUE(changed);
        for (const auto &s : *changed->sections)
            fromServer |= s->id == serverSection;
        EXPECT_TRUE(fromServer);
    }
};

} // namespace

TEST(SyncFaults, EveryFailingStepIsRedoneByTheNextRun)
{
    for (FaultKind kind : {FaultKind::DroppedRequest, FaultKind::LostReply, FaultKind::FailedBatch}) {
        for (int i = 1;; ++i) {
            SCOPED_TRACE(std::string(name(kind)) + " #" + std::to_string(i));
            SyncEnv env;
            Scenario scenario(env);

            int commits = 0;
            const int requestsBefore = env.server.requests().size();
            if (kind == FaultKind::FailedBatch) {
                DbBatch::setCommitHookForTests([&commits, i] {
                    if (++commits == i)
                        throw std::runtime_error("injected commit failure");
                });
            } else {
                // Requests before the i-th pass untouched.
                if (i > 1) {
                    FolvanexServer::Fault pass;
                    pass.times = i - 1;
                    env.server.addFault(QString(), pass);
                }
                FolvanexServer::Fault fail;
                if (kind == FaultKind::DroppedRequest) {
                    fail.drop = true;
                } else {
                    fail.status = 500;
                    fail.body = Json{{"code", 500}, {"message", "lost"}};
                }
                env.server.addFault(QString(), fail);
            }
            runTask(env.sync().synchronizeWithServer());
            env.settle();
            const bool hit = kind == FaultKind::FailedBatch
                ? commits >= i
                : env.server.requests().size() - requestsBefore >= i;
            DbBatch::setCommitHookForTests({});
            env.server.clearFaults();
            if (!hit) {
                // The run made fewer than i steps: every step was tried.
                EXPECT_GT(i, 3) << "the scenario should make several steps";
                std::printf("[          ] %s: %d faulty runs\n", name(kind), i - 1);
                break;
            }

            env.runSync();
            scenario.expectApplied(env);
            if (::testing::Test::HasFailure())
                return;
        }
    }
}
