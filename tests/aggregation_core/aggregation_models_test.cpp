// The aggregation tool's feature without its screens: the settings model's
// requests and what the menu entry decides before it shows anything.

#include "aggregation_core/aggregation_models_fixture.h"

#include "aggregation/aggregation_tool_opening.h"
#include "base/async.h"

namespace {

class AggregationSettings : public AggregationModels {};

// What the tool gathers into a book is saved as an edit of it: only books the
// user may edit are offered.
TEST_F(AggregationSettings, OnlyOwnBooksAndBooksWithTheEditBitAreOffered)
{
    struct Case {
        const char *owner;
        int permission;
        bool offered;
    };
    // For a book of another owner the bit of value 2 decides: 6 is 4+2 and passes, 13 is 8+4+1 and
    // does not. An own book passes even with permission 1.
    const std::vector<Case> cases = {
        {"user-1", 15, true}, {"user-1", 1, true}, {"other", 15, true}, {"other", 2, true},  {"other", 3, true},
        {"other", 6, true},   {"other", 0, false}, {"other", 1, false}, {"other", 4, false}, {"other", 5, false},
        {"other", 13, false},
    };
    for (const Case &c : cases) {
        BookPtr b = book(QStringLiteral("B"), c.permission);
        b->ownerId = QString::fromUtf8(c.owner);
        EXPECT_EQ(writableOnly({b}, me).size(), c.offered ? 1u : 0u) << c.owner << " " << c.permission;
        // Without a user id ownership cannot count, so the same own book is offered at 15 but not
        // at 1.
        if (QString::fromUtf8(c.owner) == me)
            EXPECT_EQ(writableOnly({b}, std::nullopt).size(), (c.permission & 2) ? 1u : 0u);
    }
    // A null entry in the list is dropped, not dereferenced.
    EXPECT_TRUE(writableOnly({nullptr}, me).empty());
}

TEST_F(AggregationSettings, ThePasswordGoesOnlyWithAddAndRunNowAndNoCookieEver)
{
    std::unique_ptr<AggregationSettingsModel> m(model());
    SyncConfig job = runTask(m->newJob());
    EXPECT_EQ(job.username, QStringLiteral("Ann Lee"));
    job.targetBookUUID = *books[0]->id;
    ASSERT_TRUE(runTask(m->addJob(job)));
    ASSERT_EQ(m->settings().size(), 1u);
    // The id is copied out, since the calls below change the list it comes from.
    const qint64 id = *m->settings()[0].id;
    runTask(m->changeInterval(id, 30));
    EXPECT_EQ(m->settings()[0].syncInterval, 30);
    std::optional<SyncConfigEntry> entry = m->newEntry(id);
    ASSERT_TRUE(entry);
    entry->sourceFolder = QStringLiteral("/home/ann/scans");
    runTask(m->addEntry(id, entry));
    ASSERT_EQ(m->settings()[0].entries.size(), 1u);
    EXPECT_TRUE(m->settings()[0].entries[0].id) << "the tool's answer carries the new entry's id";
    runTask(m->runNow(id));
    runTask(m->reload());
    runTask(m->deleteJob(id));
    EXPECT_TRUE(m->settings().empty());

    int withPassword = 0;
    for (const AggregationToolStandIn::Request &r : tool.requests) {
        EXPECT_FALSE(r.hasHeader("Cookie")) << r.path.toStdString();
        EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
        // Finds the password only where it stands in the body as plain UTF-8, and each such body
        // must belong to the login request.
        if (r.body.contains(password.toUtf8())) {
            ++withPassword;
            EXPECT_EQ(r.path, QStringLiteral("/api/login"));
        }
    }
    EXPECT_EQ(withPassword, 2) << "add and run now, nothing else";
    EXPECT_EQ(tool.requestsOf(QStringLiteral("POST /api/runConfig")).size(), 1u);
}

TEST_F(AggregationSettings, AnAnswerLandsOnItsJobEvenWhenTheListChangedMeanwhile)
{
    storedJob(*books[0]->id);
    storedJob(*books[1]->id);
    std::unique_ptr<AggregationSettingsModel> m(model());
    ASSERT_EQ(m->settings().size(), 2u);
    const qint64 first = *m->settings()[0].id;
    const qint64 second = *m->settings()[1].id;
    // The stand-in stores at once and answers late.
    tool.delay(QStringLiteral("POST /api/config"), 300);
    bool changed = false;
    // The pointers and the id are passed as arguments because the coroutine's frame keeps its own
    // copies of them. Captures would live in the temporary lambda, which is gone by the time the
    // coroutine resumes.
    fireAndForget([](AggregationSettingsModel *m, qint64 id, bool *done) -> QCoro::Task<> {
        co_await m->changeInterval(id, 60);
        *done = true;
    }(m.get(), second, &changed));
    // Deleting the first job while the other's answer is pending moves the second from index 1 to
    // 0. An answer applied by remembered position would miss it, so it has to be matched by id.
    ASSERT_TRUE(runTask(m->deleteJob(first)));
    // The coroutine writes to a local variable and uses the model, so it has to finish before the
    // test ends.
    ASSERT_TRUE(waitUntil([&] { return changed; }));
    ASSERT_EQ(m->settings().size(), 1u);
    EXPECT_EQ(m->settings()[0].id, second);
    EXPECT_EQ(m->settings()[0].syncInterval, 60);
}

TEST_F(AggregationSettings, JobsOfBooksTheUserCannotWriteGetNoSignIn)
{
    storedJob(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    std::unique_ptr<AggregationSettingsModel> m(model());
    ASSERT_EQ(m->settings().size(), 1u);
    const qint64 id = *m->settings()[0].id;
    runTask(m->runNow(id));
    // The run is refused before any login, so the password is not sent for this job; the failure
    // text is the only trace.
    EXPECT_TRUE(tool.requestsOf(QStringLiteral("POST /api/login")).empty());
    EXPECT_FALSE(m->lastFailure().isEmpty());
    EXPECT_FALSE(m->newEntry(id)) << "no folder for a book outside the list";

    SyncConfig job = runTask(m->newJob());
    job.targetBookUUID = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // The same rule holds for a new job: addJob reports false and no configuration reaches the
    // tool.
    EXPECT_FALSE(runTask(m->addJob(job)));
    EXPECT_TRUE(tool.requestsOf(QStringLiteral("POST /api/config")).empty());
}

// What the entry asks before it shows anything, without the entry: the
// ping, and the version test, the books and the jobs for the page.
TEST_F(AggregationSettings, TheOpeningIsDecidedWithoutTheEntry)
{
    using Outcome = AggregationToolOpening::Prepared::Outcome;
    EXPECT_TRUE(runTask(AggregationToolOpening::ping(ports().tool)));

    AggregationToolOpening::Prepared ready = runTask(AggregationToolOpening::prepare(ports()));
    ASSERT_EQ(ready.outcome, Outcome::page);
    ASSERT_TRUE(ready.model);
    std::unique_ptr<AggregationSettingsModel> model(ready.model.data());
    // ports() adds four books of another owner with permissions 1, 0, 4 and 5. None has the bit of
    // value 2, so two of six remain.
    EXPECT_EQ(model->books().size(), 2u) << "the read-only book is left out";

    // Nobody signed in: nothing, not even the version's notice.
    tool.version = QStringLiteral("1.0.1875.0");
    AggregationToolPorts signedOut = ports();
    signedOut.userId = [] { return std::optional<QString>(); };
    const AggregationToolOpening::Prepared nobody = runTask(AggregationToolOpening::prepare(signedOut));
    EXPECT_EQ(nobody.outcome, Outcome::nobody);
    EXPECT_FALSE(nobody.model);
    // The same old version now gives update, which shows that the sign-in is tested before the
    // version.
    const AggregationToolOpening::Prepared old = runTask(AggregationToolOpening::prepare(ports()));
    EXPECT_EQ(old.outcome, Outcome::update);
    EXPECT_FALSE(old.model);

    // Stopped last, since the calls above need a tool that answers.
    tool.stop();
    EXPECT_FALSE(runTask(AggregationToolOpening::ping(ports().tool)));
}

} // namespace
