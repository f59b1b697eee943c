// The studio's question list over a real QUESTION.db and a real folder tree:
// selection marks, deleting and duplicating with the questions' files, and
// the tidy of the question folders after a reload, which must leave alone
// what an editor saved meanwhile and anything outside a question's folder.

#include "studio/studio_fixture.h"

#include "sqlite/sqlite_database.h"
#include "studio/question_list.h"

#include <QSignalSpy>

namespace {

class QuestionListTest : public StudioFixture {
protected:
    // A list of the signed-in account, read once.
    std::unique_ptr<QuestionList> loaded()
    {
        auto list = std::make_unique<QuestionList>(std::vector<Question>{}, nullptr, false);
        list->setLoginUser(*current());
        runTask(list->reload());
        return list;
    }
    static QStringList ids(const QuestionList &list)
    {
        QStringList out;
        for (const Question &q : list.state())
            out << *q.questionId;
        return out;
    }
    static int selected(const QuestionList &list)
    {
        int n = 0;
        for (const Question &q : list.state())
            n += q.isSelect ? 1 : 0;
        return n;
    }
};

TEST_F(QuestionListTest, MarksChangeInMemoryAndEveryChangePublishesANewList)
{
    const Question a = store(question(QStringLiteral("Select"), QStringLiteral("a")));
    const Question b = store(question(QStringLiteral("Order"), QStringLiteral("b")));
    auto list = loaded();
    QSignalSpy changed(list.get(), &QuestionList::changed);

    list->toggle(*a.questionId);
    EXPECT_TRUE(list->state()[0].isSelect);
    EXPECT_FALSE(list->state()[1].isSelect);
    // An id no question has flips nothing, but readers still hear of it.
    list->toggle(QStringLiteral("no-such-id"));
    EXPECT_EQ(selected(*list), 1);
    list->selectAll();
    EXPECT_EQ(selected(*list), 2);
    list->toggle(*b.questionId);
    EXPECT_EQ(selected(*list), 1);
    list->unselectAll();
    EXPECT_EQ(selected(*list), 0);
    EXPECT_EQ(changed.count(), 5);

    // Marks are never stored: a reload starts with none.
    list->selectAll();
    runTask(list->reload());
    EXPECT_EQ(selected(*list), 0);
}

TEST_F(QuestionListTest, DeleteSelectedRemovesTheirRowsAndFoldersOnly)
{
    const Question keep = store(question(QStringLiteral("Select"), QStringLiteral("keep"), QStringLiteral("k.png")));
    const Question gone1 = store(question(QStringLiteral("SelPic"), QStringLiteral("gone 1"), QStringLiteral("g.png")));
    const Question gone2 = store(question(QStringLiteral("Point"), QStringLiteral("gone 2")));
    for (const Question &q : {keep, gone1, gone2})
        writeOld(folderOf(q) + QStringLiteral("/") + q.contentFileName.value_or(QStringLiteral("picture.png")));
    // Another account's question on the same machine.
    const Question bobs = store(question(QStringLiteral("Scale"), QStringLiteral("bob's")), bobId);
    writeOld(folderOf(bobs, bobId) + QStringLiteral("/b.png"));

    auto list = loaded();
    list->toggle(*gone1.questionId);
    list->toggle(*gone2.questionId);
    runTask(list->deleteSelected());

    EXPECT_EQ(ids(*list), QStringList{*keep.questionId});
    EXPECT_EQ(selected(*list), 0);
    EXPECT_FALSE(QDir(folderOf(gone1)).exists());
    EXPECT_FALSE(QDir(folderOf(gone2)).exists());
    EXPECT_TRUE(QFile::exists(folderOf(keep) + QStringLiteral("/k.png")));
    EXPECT_EQ(stored(annId).size(), 1u);
    ASSERT_EQ(stored(bobId).size(), 1u);
    EXPECT_TRUE(QFile::exists(folderOf(bobs, bobId) + QStringLiteral("/b.png")));
}

TEST_F(QuestionListTest, DuplicateSelectedCopiesTheQuestionsWithTheirFiles)
{
    Question pic = question(QStringLiteral("SelPic"), QStringLiteral("Which is the sun?"), QStringLiteral("c.mp4"));
    pic.imageFileName = QStringLiteral("i.png");
    Answer answer;
    answer.id = UuidUtil::newV4UuidString();
    answer.value = QStringLiteral("sun");
    answer.imageFileName = QStringLiteral("a1.png");
    answer.correct = true;
    pic.answers = std::vector<Answer>{answer};
    pic = store(pic);
    const QString from = folderOf(pic);
    writeOld(from + QStringLiteral("/c.mp4"), "movie");
    writeOld(from + QStringLiteral("/i.png"), "picture");
    writeOld(from + QStringLiteral("/a1.png"), "answer");
    const Question other = store(question(QStringLiteral("FreeText"), QStringLiteral("not selected")));

    auto list = loaded();
    list->toggle(*pic.questionId);
    runTask(list->duplicateSelected());

    ASSERT_EQ(list->state().size(), 3u);
    EXPECT_EQ(selected(*list), 0);
    const Question &copy = list->state()[2];
    EXPECT_NE(copy.questionId, pic.questionId);
    EXPECT_EQ(copy.description, pic.description);
    EXPECT_EQ(copy.type, pic.type);
    // Every file is there under the copy's own names, in the copy's folder;
    // the original keeps its own.
    const QString to = folderOf(copy);
    ASSERT_TRUE(copy.contentFileName && copy.imageFileName && copy.answers && copy.answers->size() == 1);
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    EXPECT_EQ(bytes(to + QLatin1Char('/') + *copy.contentFileName), "movie");
    EXPECT_EQ(bytes(to + QLatin1Char('/') + *copy.imageFileName), "picture");
    EXPECT_EQ(bytes(to + QLatin1Char('/') + *copy.answers->at(0).imageFileName), "answer");
    EXPECT_EQ(filesIn(from), (QStringList{QStringLiteral("a1.png"), QStringLiteral("c.mp4"), QStringLiteral("i.png")}));
    EXPECT_EQ(list->state()[1].questionId, other.questionId);
}

// Which files of one question folder a reload keeps: those whose path ends
// with a name the question gives, sub-folders, and anything written since
// the reload began.
TEST_F(QuestionListTest, TheTidyKeepsNamedFilesSubFoldersAndWhatWasSavedMeanwhile)
{
    struct Case {
        const char *name;
        std::optional<QString> content;
        std::optional<QString> picture;
        QStringList files;
        QStringList remaining;
    };
    const std::vector<Case> cases{
        {"content only", QStringLiteral("a.png"), std::nullopt, {"a.png", "b.png"}, {"a.png"}},
        {"a name's ending", QStringLiteral("m.mp4"), QStringLiteral("a.png"), {"xa.png", "b.png", "m.mp4"},
         {"m.mp4", "xa.png"}},
        {"no content file", std::nullopt, QStringLiteral("a.png"), {"a.png", "b.png"}, {"a.png", "b.png"}},
        {"an empty content name", QString(), std::nullopt, {"a.png", "b.png"}, {"a.png", "b.png"}},
        {"hidden files too", QStringLiteral("a.png"), std::nullopt, {"a.png", ".b.png"}, {"a.png"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Question q = question(QStringLiteral("Point"), QString::fromLatin1(c.name), c.content);
        q.imageFileName = c.picture;
        q = store(q);
        const QString folder = folderOf(q);
        for (const QString &file : c.files)
            writeOld(folder + QLatin1Char('/') + file);
        writeOld(folder + QStringLiteral("/sub/inner.png"));
        auto list = loaded();
        EXPECT_EQ(filesIn(folder), c.remaining);
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/sub/inner.png")));
    }
}

TEST_F(QuestionListTest, ATidyNeverDeletesAFileNewerThanTheReloadsStart)
{
    // An editor saves a new picture while a reload runs: the list it reads
    // does not name it yet, but its file is newer than the reload's start.
    const Question q = store(question(QStringLiteral("Point"), QStringLiteral("pin"), QStringLiteral("old.png")));
    const QString folder = folderOf(q);
    writeOld(folder + QStringLiteral("/old.png"));
    writeOld(folder + QStringLiteral("/stale.png"));
    write(folder + QStringLiteral("/new.png"));
    QFile fresh(folder + QStringLiteral("/new.png"));
    ASSERT_TRUE(fresh.open(QIODevice::ReadWrite));
    ASSERT_TRUE(fresh.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    fresh.close();

    auto list = loaded();
    EXPECT_EQ(filesIn(folder), (QStringList{QStringLiteral("new.png"), QStringLiteral("old.png")}));

    // The rule itself, at the boundary: a file changed at the start stays.
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(-30);
    writeOld(folder + QStringLiteral("/edge.png"));
    QFile edge(folder + QStringLiteral("/edge.png"));
    ASSERT_TRUE(edge.open(QIODevice::ReadWrite));
    ASSERT_TRUE(edge.setFileTime(start, QFileDevice::FileModificationTime));
    edge.close();
    EXPECT_EQ(QuestionList::tidyFolder(folder, {QStringLiteral("old.png")}, start), 0);
    EXPECT_EQ(QuestionList::tidyFolder(folder, {QStringLiteral("old.png")}, start.addSecs(1)), 1);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/edge.png")));
}

TEST_F(QuestionListTest, ATidyStaysInsideTheQuestionsOwnFolder)
{
    // A row whose question id climbs out of the user's folder names no
    // folder of ours: the tidy skips it and the folder it points at keeps
    // its files.
    const QString victim = QuestionDirs::userQuestionsPath(annId) + QStringLiteral("/victim");
    writeOld(victim + QStringLiteral("/precious.png"));
    const QString sibling = QuestionDirs::questionsDir().path() + QStringLiteral("/precious.png");
    writeOld(sibling);
    Question hostile = store(question(QStringLiteral("Point"), QStringLiteral("hostile"), QStringLiteral("x.png")));
    QuestionDatabase database(annId);
    SqliteDatabase &db = database.databaseNow();
    for (const QString &id : {QStringLiteral("victim"), QStringLiteral(".."), QStringLiteral("../victim")}) {
        db.execute(QStringLiteral("UPDATE QUESTION SET questionId = ? WHERE id = ?"), {id, *hostile.id});
        auto list = loaded();
        ASSERT_EQ(list->state().size(), 1u);
        EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/precious.png"))) << id.toStdString();
        EXPECT_TRUE(QFile::exists(sibling)) << id.toStdString();
    }
    // Deleting it removes its row; no folder is touched.
    auto list = loaded();
    list->selectAll();
    runTask(list->deleteSelected());
    EXPECT_TRUE(list->state().empty());
    EXPECT_TRUE(QFile::exists(victim + QStringLiteral("/precious.png")));
}

TEST_F(QuestionListTest, AListOfAnotherAccountTidiesNothing)
{
    // Bob's list read while Ann is signed in (a reload begun before a switch
    // of account) says nothing about Ann's folders.
    const Question bobs = store(question(QStringLiteral("Point"), QStringLiteral("bob"), QStringLiteral("a.png")), bobId);
    const QString annFolder = QuestionDirs::questionDirPath(annId, *bobs.questionId);
    writeOld(annFolder + QStringLiteral("/b.png"));
    auto list = std::make_unique<QuestionList>(std::vector<Question>{}, nullptr, false);
    list->setLoginUser(user(bobId));
    runTask(list->reload());
    ASSERT_EQ(list->state().size(), 1u);
    EXPECT_TRUE(QFile::exists(annFolder + QStringLiteral("/b.png")));
}

// The rows are read and decoded on a worker and come back later; lists of
// reloads that a newer one overtook never show.
TEST_F(QuestionListTest, OnlyTheNewestReloadPublishesAndOlderCallersWaitForIt)
{
    store(question(QStringLiteral("Select"), QStringLiteral("ann's")));
    const Question bobs = store(question(QStringLiteral("Order"), QStringLiteral("bob's")), bobId);
    auto list = std::make_unique<QuestionList>(std::vector<Question>{}, nullptr, false);
    std::vector<QStringList> published;
    QObject::connect(list.get(), &QuestionList::changed, [&] { published.push_back(ids(*list)); });

    // Ann's reload is under way when the account changes and Bob's starts.
    list->setLoginUser(user(annId));
    QCoro::Task<> annsReload = list->reload();
    list->setLoginUser(user(bobId));
    QCoro::Task<> bobsReload = list->reload();
    // The older caller goes on only once the newer list is in place.
    runTask(std::move(annsReload));
    EXPECT_EQ(ids(*list), QStringList{*bobs.questionId});
    runTask(std::move(bobsReload));
    EXPECT_EQ(published, std::vector<QStringList>{QStringList{*bobs.questionId}});

    // A change made while a reload runs, then a second reload: the second
    // one's list stands, whichever read finishes first.
    list->setLoginUser(user(annId));
    QCoro::Task<> before = list->reload();
    const Question added = store(question(QStringLiteral("Scale"), QStringLiteral("added meanwhile")));
    QCoro::Task<> after = list->reload();
    runTask(std::move(after));
    runTask(std::move(before));
    ASSERT_EQ(list->state().size(), 2u);
    EXPECT_EQ(list->state()[1].questionId, added.questionId);
    EXPECT_EQ(published.back(), ids(*list));
}

TEST_F(QuestionListTest, AReloadEndsQuietlyWhenItsListGoesAndAFailedReadKeepsTheList)
{
    const Question q = store(question(QStringLiteral("Select"), QStringLiteral("kept")));
    {
        // The list goes while its reads are under way: both callers go on,
        // nothing is published.
        auto list = std::make_unique<QuestionList>(std::vector<Question>{}, nullptr, false);
        list->setLoginUser(user(annId));
        QCoro::Task<> first = list->reload();
        QCoro::Task<> second = list->reload();
        list.reset();
        runTask(std::move(first));
        runTask(std::move(second));
    }

    // A read that fails reaches the caller; the list shown stays.
    auto list = loaded();
    ASSERT_EQ(ids(*list), QStringList{*q.questionId});
    QuestionDatabase database(annId);
    const auto other = SqliteDatabase::open(database.databasePath());
    other->execute(QStringLiteral("DROP TABLE QUESTION"));
    EXPECT_THROW(runTask(list->reload()), SqliteError);
    EXPECT_EQ(ids(*list), QStringList{*q.questionId});
}

} // namespace
