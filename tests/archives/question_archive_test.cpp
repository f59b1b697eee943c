// Question archives (".qbz") and question-book archives (".fqz") written and
// read back between two accounts on one machine: every question type with
// its files, books with covers and points, the user's own archives coming
// back as conflicts, and the archives and records that are refused.

#include "archives/hostile_zips.h"
#include "archives/question_archive_env.h"

#include "studio/question_book_list.h"
#include "questions/published_question_book_database.h"
#include "base/json.h"

#include <quazip.h>
#include <quazipfile.h>

#include <gtest/gtest.h>

#include <QTimer>

#include <functional>

namespace {

// Returns an empty list when the archive can't be opened, so a test sees missing names rather than
// an error. Folder entries are included and end in "/", which is how the tests tell a book's
// folder from the files in it. Sorting makes the result independent of the order the entries were
// written in.
QStringList archiveNames(const QString &path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return {};
    QStringList names = zip.getFileNameList();
    names.sort();
    return names;
}

// An entry that is not in the archive gives empty bytes, the same as an empty entry, so callers
// compare with content that is not empty. The order matters: setCurrentFile picks the entry that
// QuaZipFile then reads through the shared zip, and file is declared after zip so that it is
// destroyed first.
QByteArray archiveFile(const QString &path, const QString &name)
{
    QuaZip zip(path);
    zip.open(QuaZip::mdUnzip);
    if (!zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Opens the archive afresh on each call through archiveFile, so calls don't depend on one another.
Json archiveJson(const QString &path, const QString &name) { return JsonText::parse(archiveFile(path, name)); }

// The names of the files a question names, as the fixtures write them.
QStringList fileNames(const Question &q)
{
    // A name that is absent and one that is empty both count as no file. The order is the
    // question's picture, its media, then the answers' pictures. The original names are left out
    // because contentOf compares those.
    QStringList names;
    if (q.imageFileName && !q.imageFileName->isEmpty())
        names << *q.imageFileName;
    if (q.contentFileName && !q.contentFileName->isEmpty())
        names << *q.contentFileName;
    if (q.answers)
        for (const Answer &a : *q.answers)
            if (a.imageFileName && !a.imageFileName->isEmpty())
                names << *a.imageFileName;
    return names;
}

// The content of a question as an author sees it (no ids, times or file
// names).
QString contentOf(const Question &q)
{
    QStringList parts{q.type.value_or(QString()), q.description.value_or(QString()),
                      q.originalFileName.value_or(QString()), q.originalContentFileName.value_or(QString()),
                      QString::fromStdString(q.additionalValues.dump())};
    // The answers are added in their own order, so two questions with the same answers in a
    // different order give different texts.
    if (q.answers)
        for (const Answer &a : *q.answers)
            parts << a.value.value_or(QString()) << a.values.value_or(QStringList()).join(QLatin1Char(','))
                  << a.left.value_or(QString()) << a.right.value_or(QString()) << a.title.value_or(QString())
                  << a.tips.value_or(QString()) << QString::number(a.x.value_or(-1)) << QString::number(a.correct.value_or(false))
                  << a.originalFileName.value_or(QString());
    return parts.join(QLatin1Char('|'));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own env and
// must add the questions and books it needs.
class QuestionArchiveTest : public ::testing::Test {
protected:
    // The first user signed in is alice: tests export and read her rows without a signIn, and call
    // signIn only to change the user.
    QuestionArchiveEnv env;

    // Splits one list into the two arguments that the export takes. Calling it with true and then
    // with false puts each question in exactly one of the lists, in the original order.
    static std::vector<Question> ofKind(const std::vector<Question> &all, bool exam)
    {
        std::vector<Question> out;
        for (const Question &q : all)
            if (q.isTypeExam() == exam)
                out.push_back(q);
        return out;
    }
};

TEST_F(QuestionArchiveTest, QuestionsOfEveryTypeGoToAnotherAccountUnderNewIdsWithTheirFiles)
{
    const std::vector<Question> mine = env.addEveryType();
    // Exam questions go in the first argument and questionnaire questions in the second; each list
    // becomes one book of the archive.
    const QString path = env.exportQuestions(ofKind(mine, true), ofKind(mine, false));
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("FolvaneXQuestions.qbz"));
    EXPECT_EQ(QuestionArchiveEnv::entries(env.out), QStringList{QStringLiteral("FolvaneXQuestions.qbz")});

    // Two books, exam and questionnaire, each with its questions' files flat
    // and every score 0.
    QStringList books;
    // Only the folder entry itself ends in "_book/"; the files inside have a longer path. This
    // gives one match per book and relies on the export writing folder entries.
    for (const QString &name : archiveNames(path))
        if (name.endsWith(QLatin1String("_book/")))
            books << name;
    ASSERT_EQ(books.size(), 2);
    int questionsSeen = 0;
    for (const QString &book : books) {
        const Json json = archiveJson(path, book + QStringLiteral("questionbook.json"));
        // The folders carry ids, so either book may come first. The type stored in the JSON
        // decides which title and cover to expect.
        const bool exam = json["type"] == "Exam";
        EXPECT_EQ(json["title"], exam ? "Examination" : "Questionnaire");
        EXPECT_EQ(json["defaultCover"], exam ? "DefaultCover1" : "DefaultCover2");
        EXPECT_EQ(json["time"], 0);
        EXPECT_EQ(json["ownerId"], toStd(env.alice));
        EXPECT_EQ(json["creator_firstName"], "First user-1");
        for (const Json &q : json["questions"]) {
            EXPECT_EQ(q["score"], 0);
            ++questionsSeen;
        }
    }
    EXPECT_EQ(questionsSeen, 9);
    for (const Question &q : mine)
        for (const QString &name : fileNames(q)) {
            // A question's file lies in only one of the two books, and the loop doesn't work out
            // which, so a match in either is enough. A missing entry reads as empty bytes and
            // can't match the fixture's content.
            bool found = false;
            for (const QString &book : books)
                found = found || archiveFile(path, book + name) == QuestionArchiveEnv::bytesOf(name);
            EXPECT_TRUE(found) << name.toStdString();
        }

    const auto aliceBefore = env.questions(env.alice);
    // The import stores for whoever is signed in, so the account has to change before the call.
    // Alice's rows are read first to compare their number at the end.
    env.signIn(env.bob);
    const ImportQuestionsFromQBZResult result = env.importQuestions(path);
    EXPECT_FALSE(result.nothingToImport);
    // All nine questions are stored and none is left as a conflict, which is why the import also
    // counts as complete.
    EXPECT_EQ(result.importCount(), 9);
    EXPECT_TRUE(result.isImportComplated());
    const std::vector<Question> bobs = env.questions(env.bob);
    ASSERT_EQ(bobs.size(), 9u);
    QStringList contents;
    for (const Question &q : mine)
        contents << contentOf(q);
    for (const Question &q : bobs) {
        // The rows may come back in any order, so each copy is looked up by content instead of by
        // position.
        EXPECT_TRUE(contents.contains(contentOf(q))) << contentOf(q).toStdString();
        EXPECT_EQ(q.userId, env.bob);
        // A copy is stamped when it is stored: both times are equal and differ from the time in
        // the archive. Questions returning to their own account keep the archive's time instead.
        EXPECT_EQ(q.createTime, q.updateTime);
        EXPECT_NE(q.updateTime, mine.front().updateTime);
        for (const Question &m : mine)
            EXPECT_NE(q.questionId, m.questionId);
        // New file names, the same bytes.
        for (const QString &name : fileNames(q)) {
            // The file is read from Bob's library folder under its new name. Its text must still
            // be the fixture's, and must not mention the new name, which shows that the file was
            // renamed while its bytes were kept.
            const QByteArray bytes = fixtures::readFile(env.libraryFolder(env.bob, q) + QLatin1Char('/') + name);
            EXPECT_TRUE(bytes.startsWith("content of ")) << name.toStdString();
            EXPECT_FALSE(bytes.contains(name.toUtf8()));
        }
    }
    EXPECT_EQ(env.questions(env.alice).size(), aliceBefore.size());

    // The unzip folder is private to this import and goes when asked.
    ASSERT_TRUE(result.unZipDirectoryPath.startsWith(QuestionDirs::questionImportDir().path() + QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(result.unZipDirectoryPath).isDir());
    // The result doesn't remove the folder by itself. Conflicts still point into it through
    // importDirPath, so the caller removes it once they are settled.
    runTask(result.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());
}

TEST_F(QuestionArchiveTest, TheOwnArchiveComesBackAsConflictsComparedByTime)
{
    std::vector<Question> mine = env.addEveryType();
    const QString path = env.exportQuestions(ofKind(mine, true), ofKind(mine, false));
    // One library question saved earlier than the archive's copy, one later.
    Question older = mine[0];
    // The archive's copy was saved between the two times used here, 2025 and 2027, so one library
    // row is older than it and the other is newer.
    older.updateTime = QStringLiteral("2025-01-01T00:00:00.000000Z");
    // The comparison below depends on this call storing the given update time as it stands and not
    // stamping the current one.
    runTask(QuestionDatabase(env.alice).updateQuestionByQuestionIdFromImport(older));
    Question newer = mine[1];
    newer.updateTime = QStringLiteral("2027-01-01T00:00:00.000000Z");
    runTask(QuestionDatabase(env.alice).updateQuestionByQuestionIdFromImport(newer));
    // Taken after the two edits, so that a difference later on can come only from the import.
    const auto before = env.snapshot();

    const ImportQuestionsFromQBZResult result = env.importQuestions(path);
    // Every question id is already in the owner's library, so all nine come back as conflicts and
    // none is stored. Open conflicts also keep the import from counting as complete.
    EXPECT_EQ(result.importCount(), 0);
    EXPECT_EQ(result.dupulicatedQuestionsCount(), 9);
    EXPECT_FALSE(result.isImportComplated());
    std::map<QString, int> compared;
    for (const ImportQuestion &c : result.getDuplicatedQuestion()) {
        compared[*c.question.questionId] = c.compareResult;
        // A conflict starts as Skip, so nothing in the library is replaced unless another state is
        // chosen. The book id is empty because these questions come from a question archive and
        // not from a book.
        EXPECT_EQ(c.state, ImportBookExecState::Skip);
        EXPECT_EQ(c.bookId, QString());
        EXPECT_TRUE(c.question.id.has_value());
        EXPECT_TRUE(c.importDirPath.startsWith(result.unZipDirectoryPath));
    }
    // The sign is that of the archive's copy against the library's: positive when the archive is
    // newer, negative when the library is newer, and 0 when the times are equal.
    EXPECT_GT(compared[*older.questionId], 0);
    EXPECT_LT(compared[*newer.questionId], 0);
    // operator[] would also give 0 for an id that is not in the map. The count of nine duplicates
    // above is what shows that this question was compared at all.
    EXPECT_EQ(compared[*mine[2].questionId], 0);
    EXPECT_EQ(env.snapshot(), before);
    runTask(result.deleteUnZipDirectory());
}

TEST_F(QuestionArchiveTest, ExportsTakeAFreeNameAndLeaveNothingWhenTheyFail)
{
    const std::vector<Question> mine{env.addQuestion(QuestionType::Point)};
    // With the plain name and "(1)" both taken, the search for a free name must go on to "(2)".
    // The contents "taken" show later that the existing file was not overwritten.
    fixtures::writeFile(env.out + QStringLiteral("/FolvaneXQuestions.qbz"), "taken");
    fixtures::writeFile(env.out + QStringLiteral("/FolvaneXQuestions(1).qbz"), "taken");
    EXPECT_EQ(QuestionsImportUtil::getExportQBZFileName(env.out), env.out + QStringLiteral("/FolvaneXQuestions(2).qbz"));
    // No questionnaire questions: the questionnaire book is still there,
    // empty.
    const QString path = env.exportQuestions(mine, {});
    EXPECT_EQ(QFileInfo(path).fileName(), QStringLiteral("FolvaneXQuestions(2).qbz"));
    // Counts the books whose question list is empty. The exam book holds the one question, so
    // exactly one empty book must remain.
    int empty = 0;
    for (const QString &name : archiveNames(path))
        if (name.endsWith(QLatin1String("questionbook.json")))
            empty += archiveJson(path, name)["questions"].empty() ? 1 : 0;
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(fixtures::readFile(env.out + QStringLiteral("/FolvaneXQuestions.qbz")), QByteArray("taken"));

    // A folder that is not there, a user without names: false, and nothing
    // written.
    const QStringList before = QuestionArchiveEnv::entries(env.out);
    // Failure is reported as false and not as an exception, and the missing folder is not created.
    EXPECT_FALSE(runTask(QuestionsImportUtil::exportQuestionsToQBZ(env.out + QStringLiteral("/missing"), mine, {})));
    EXPECT_EQ(QuestionArchiveEnv::entries(env.out), before);
    // Signs everybody out, so the export has no user to write as the owner.
    env.signIn(std::nullopt);
    EXPECT_FALSE(runTask(QuestionsImportUtil::exportQuestionsToQBZ(env.out, mine, {})));
    EXPECT_EQ(QuestionArchiveEnv::entries(env.out), before);
}

TEST_F(QuestionArchiveTest, QuestionBooksGoToAnotherAccountAsCopiesWithCoversPointsAndFiles)
{
    const std::vector<Question> mine = env.addEveryType();
    // The books hold 3, 2 and 0 questions, and mine[4] is in two of them. That makes five places
    // but only four different questions, which matters for the counts after the import.
    const QuestionBook first = env.addBook(QStringLiteral("First"), {mine[0], mine[2], mine[4]});
    const QuestionBook second = env.addBook(QStringLiteral("Second"), {mine[4], mine[8]}, QString());
    const QuestionBook third = env.addBook(QStringLiteral("Third"), {});
    QuestionBookList list(env.books(env.alice), nullptr, false);
    list.selectAll();
    ASSERT_TRUE(runTask(list.exportSelected(env.out)));
    // The same selection is exported twice on purpose: the second run must take the next free name
    // and leave the first archive alone.
    ASSERT_TRUE(runTask(list.exportSelected(env.out)));
    // The names are expected in sorted order, where "(" comes before ".", so the "(1)" archive
    // stands first.
    EXPECT_EQ(QuestionArchiveEnv::entries(env.out),
              (QStringList{QStringLiteral("FolvaneXQuestionBooks(1).fqz"), QStringLiteral("FolvaneXQuestionBooks.fqz")}));
    const QString path = env.out + QStringLiteral("/FolvaneXQuestionBooks.fqz");
    const QStringList names = archiveNames(path);
    // A book's folder in the archive is named by its id, and even the book without questions has
    // its JSON.
    for (const QuestionBook &b : {first, second, third})
        EXPECT_TRUE(names.contains(*b.id + QStringLiteral("_book/questionbook.json")));
    EXPECT_TRUE(names.contains(*first.id + QStringLiteral("_book/cover.png")));

    env.signIn(env.bob);
    const ImportQuestionBookFromFQZResult result = env.importBooks(path);
    EXPECT_FALSE(result.nothingToImport);
    EXPECT_TRUE(result.bookConflicts.empty());
    EXPECT_TRUE(result.questionConflicts.empty());
    ASSERT_EQ(result.importedBooks.size(), 3u);
    // Five and not four: for another account, the question shared by two books is copied once for
    // each book, and each copy gets its own id.
    EXPECT_EQ(result.importedQuestions.size(), 5u);
    // The archive folder may go at once: the copies hold everything.
    runTask(result.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());

    const std::vector<QuestionBook> bobs = env.books(env.bob);
    ASSERT_EQ(bobs.size(), 3u);
    for (const QuestionBook &b : bobs) {
        EXPECT_NE(b.id, first.id);
        EXPECT_NE(b.id, second.id);
        EXPECT_EQ(b.owner, env.bob);
        EXPECT_EQ(b.updater, env.bob);
        EXPECT_FALSE(b.published);
        EXPECT_EQ(b.createTime, b.updateTime);
        // The folder is named by the copy's new id, so the files are looked for under Bob's book
        // and not under Alice's.
        const QString folder = QuestionDirs::questionBookDirPath(env.bob, *b.id);
        if (b.title == QStringLiteral("First")) {
            EXPECT_EQ(fixtures::readFile(folder + QStringLiteral("/cover.png")), fixtures::png(12, 8, Qt::blue));
            ASSERT_EQ(b.questions->size(), 3u);
            // Scores are kept by question id, so the import has to move them to the new ids. The
            // first question has 5 points and the third 15, and both must be found under the ids
            // of the copies.
            EXPECT_EQ(b.scores.value(*b.questions->at(0).questionId), 5);
            EXPECT_EQ(b.scores.value(*b.questions->at(2).questionId), 15);
            for (const Question &q : *b.questions) {
                // The ids are new, so the original is found by type: the type of mine[0], that of
                // mine[2], or else mine[4]. This works only while these three questions have
                // different types.
                EXPECT_EQ(contentOf(q), contentOf(mine[q.type == mine[0].type ? 0 : q.type == mine[2].type ? 2 : 4]));
                for (const QString &name : fileNames(q)) {
                    // Each file is stored twice: in the book's folder under the question's id, and
                    // in the question's own library folder. A book therefore doesn't depend on the
                    // library's copy of the file.
                    EXPECT_TRUE(QFileInfo::exists(folder + QLatin1Char('/') + *q.questionId + QLatin1Char('/') + name));
                    EXPECT_TRUE(QFileInfo::exists(env.libraryFolder(env.bob, q) + QLatin1Char('/') + name));
                }
            }
        }
    }
    // Importing another user's books again makes further copies.
    const ImportQuestionBookFromFQZResult again = env.importBooks(path);
    EXPECT_EQ(again.importedBooks.size(), 3u);
    EXPECT_EQ(env.books(env.bob).size(), 6u);
    EXPECT_EQ(env.questions(env.bob).size(), 10u);
    runTask(again.deleteUnZipDirectory());
}

TEST_F(QuestionArchiveTest, OwnBooksComeBackAsConflictsOrAsTheyWere)
{
    const std::vector<Question> mine = env.addEveryType();
    const QuestionBook kept = env.addBook(QStringLiteral("Kept"), {mine[0]});
    const QuestionBook deleted = env.addBook(QStringLiteral("Deleted"), {mine[1], mine[2]});
    const QuestionBook published = env.addBook(QStringLiteral("Published"), {mine[3]});
    // The archive is written before any of the changes below, so it holds all three books as they
    // were first saved.
    ASSERT_TRUE(runTask(QuestionsImportUtil::exportQuestionBooksToFQZ(env.out, {kept, deleted, published})));
    const QString path = env.out + QStringLiteral("/FolvaneXQuestionBooks.fqz");
    // The local copy of "Kept" saved after the archive's.
    QuestionBook newer = kept;
    newer.updateTime = QStringLiteral("2027-06-01T00:00:00.000000Z");
    runTask(QuestionBookDatabase(env.alice).updateQuestionBook(newer, false));
    // "Deleted" and "Published" are gone here, as is one question of
    // "Deleted"; "Published" still has its published copy.
    runTask(QuestionBookDatabase(env.alice).deleteQuestionBook(*deleted.id));
    runTask(QuestionBookDatabase(env.alice).deleteQuestionBook(*published.id));
    // With mine[2] gone, mine[1] and mine[3] are still in the library although their books are
    // not. This gives the two question conflicts and the one imported question checked below.
    runTask(QuestionDatabase(env.alice).deleteQuestion(*mine[2].id));
    PublishedQuestionBook copy;
    copy.id = QStringLiteral("5e5e5e5e-1111-4222-8333-444455556666");
    // originalId ties the published copy to the deleted book. The import needs it to find out that
    // the returning book was published.
    copy.originalId = published.id;
    copy.userId = env.alice;
    copy.owner = env.alice;
    copy.type = QStringLiteral("Exam");
    copy.setTitle(QStringLiteral("Published"));
    copy.createTime = QStringLiteral("2026-03-01T00:00:00.000000Z");
    copy.updateTime = QStringLiteral("2026-03-03T00:00:00.000000Z");
    // A number chosen to be recognised again in the additional values of the returning book.
    copy.setBaseRevision(7);
    runTask(PublishedQuestionBookDatabase().insert(copy, true));

    // Listing from the questions tab writes nothing.
    const auto before = env.snapshot();
    const ImportQuestionFromFQZResult listing = env.listBooks(path);
    ASSERT_EQ(listing.books.size(), 3u);
    for (const ImportQuestionBook &b : listing.books) {
        EXPECT_EQ(b.state, ImportBookExecState::ImportQuestion);
        // Books not here compare as newer.
        EXPECT_EQ(b.compareResult, b.questionBook.id == kept.id ? -1 : 1) << b.questionBook.title->toStdString();
    }
    EXPECT_EQ(env.snapshot(), before);
    runTask(listing.deleteUnZipDirectory());

    const ImportQuestionBookFromFQZResult result = env.importBooks(path);
    // Only "Kept" still exists here, so only it becomes a conflict; its question mine[0] is not
    // counted among the question conflicts. The other two books are stored at once.
    ASSERT_EQ(result.bookConflicts.size(), 1u);
    EXPECT_EQ(result.bookConflicts[0].questionBook.id, kept.id);
    EXPECT_LT(result.bookConflicts[0].compareResult, 0);
    ASSERT_EQ(result.importedBooks.size(), 2u);
    // Their questions still in the library are conflicts; the deleted one
    // comes back.
    ASSERT_EQ(result.questionConflicts.size(), 2u);
    ASSERT_EQ(result.importedQuestions.size(), 1u);
    // For the owner, the question returns under its old id and with its old update time, and not
    // as a stamped copy.
    EXPECT_EQ(result.importedQuestions[0].questionId, mine[2].questionId);
    EXPECT_EQ(result.importedQuestions[0].updateTime, mine[2].updateTime);
    const QuestionBooksById books = env.bookMap(env.alice);
    ASSERT_TRUE(books.count(*deleted.id));
    EXPECT_FALSE(books.at(*deleted.id).published);
    // A returning own book also keeps the archive's time. A fresh stamp would make it look newer
    // than the archive it came from.
    EXPECT_EQ(books.at(*deleted.id).updateTime, deleted.updateTime);
    const QuestionBook &back = books.at(*published.id);
    EXPECT_TRUE(back.published);
    // The published time is taken from the copy's update time, 3 March, and not from its creation
    // time, 1 March.
    EXPECT_EQ(back.publishedTime, QStringLiteral("2026-03-03T00:00:00.000000Z"));
    EXPECT_EQ(back.additionalValues["baseRevision"], 7);
    // The own book's folder is rebuilt from the archive, cover included.
    const QString folder = QuestionDirs::questionBookDirPath(env.alice, *deleted.id);
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/cover.png")));
    runTask(result.deleteUnZipDirectory());
}

// ---------------------------------------------------------------- faults

TEST_F(QuestionArchiveTest, AnArchiveNeverReplacesAnotherAccountsRowsWhateverItsOwnerSays)
{
    const std::vector<Question> alices = env.addEveryType();
    const QuestionBook alicesBook = env.addBook(QStringLiteral("Alice's"), {alices[0], alices[1]});
    ASSERT_TRUE(runTask(QuestionsImportUtil::exportQuestionBooksToFQZ(env.out, {alicesBook})));
    const QString fqz = env.out + QStringLiteral("/FolvaneXQuestionBooks.fqz");
    const QString qbz = env.exportQuestions(ofKind(alices, true), ofKind(alices, false));
    // Holds the state before Bob does anything, as the reference for Alice's rows and folders at
    // the end.
    const auto alicesBefore = env.snapshot();

    // Bob's copies of the archives claim Bob as their owner.
    env.signIn(env.bob);
    // Each archive is rewritten entry by entry with a single change, the owner in each book's
    // JSON. Ids, files and questions stay Alice's, so the import can't rely on the owner field
    // alone.
    for (const QString &path : {qbz, fqz}) {
        std::vector<RawZipEntry> entries;
        QuaZip zip(path);
        zip.open(QuaZip::mdUnzip);
        for (const QString &name : zip.getFileNameList()) {
            // archiveFile opens the archive separately, so reading an entry doesn't move the
            // position of the zip being listed.
            QByteArray data = archiveFile(path, name);
            if (name.endsWith(QLatin1String("questionbook.json"))) {
                Json json = JsonText::parse(data);
                json["ownerId"] = toStd(env.bob);
                data = QByteArray::fromStdString(json.dump());
            }
            // A name ending in "/" is a folder and has to be written as one again, otherwise the
            // copy would hold an empty file in its place.
            entries.push_back(name.endsWith(QLatin1Char('/')) ? RawZipEntry::folder(name.toUtf8())
                                                               : RawZipEntry::file(name.toUtf8(), data));
        }
        writeBytes(path + QStringLiteral(".spoof"), zipBytes(entries));
    }
    const ImportQuestionsFromQBZResult questions = env.importQuestions(qbz + QStringLiteral(".spoof"));
    // The questions name Bob as their owner but their ids belong to Alice's rows, so all nine are
    // stored as new copies and none becomes a conflict.
    EXPECT_EQ(questions.importCount(), 9);
    EXPECT_TRUE(questions.isImportComplated());
    const ImportQuestionBookFromFQZResult books = env.importBooks(fqz + QStringLiteral(".spoof"));
    ASSERT_EQ(books.importedBooks.size(), 1u);
    EXPECT_TRUE(books.bookConflicts.empty());
    EXPECT_NE(books.importedBooks[0].id, alicesBook.id);
    // Every id Bob got is new; Alice's rows and folders are as they were.
    for (const Question &q : env.questions(env.bob))
        for (const Question &a : alices)
            EXPECT_NE(q.questionId, a.questionId);
    // Nine questions from the question archive and two from the book make eleven.
    EXPECT_EQ(env.questions(env.bob).size(), 11u);
    auto after = env.snapshot();
    // Snapshot keys start with the user id. Bob's entries are dropped from both maps, so that only
    // what belongs to others is compared. erase returns the next iterator, which is why the loop
    // header has no step.
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith(env.bob) ? after.erase(it) : std::next(it);
    auto expected = alicesBefore;
    for (auto it = expected.begin(); it != expected.end();)
        it = it->first.startsWith(env.bob) ? expected.erase(it) : std::next(it);
    EXPECT_EQ(after, expected);
    runTask(questions.deleteUnZipDirectory());
    runTask(books.deleteUnZipDirectory());
}

TEST_F(QuestionArchiveTest, TheSameOwnQuestionInTwoBooksOfOneArchiveIsStoredOnce)
{
    const Question shared = env.addQuestion(QuestionType::SelPic);
    const Question other = env.addQuestion(QuestionType::Select);
    QuestionBook first = env.addBook(QStringLiteral("One"), {shared});
    QuestionBook second = env.addBook(QStringLiteral("Two"), {shared, other});
    // The second book holds a later version of the shared question.
    Question later = shared;
    later.updateTime = QStringLiteral("2026-05-05T00:00:00.000000Z");
    later.description = QStringLiteral("later text");
    // Only the book's copy of the question changes and the library row stays as it was, so the
    // archive carries two versions of one question id.
    second.questions->at(0) = later;
    runTask(QuestionBookDatabase(env.alice).updateQuestionBook(second, false));
    ASSERT_TRUE(runTask(QuestionsImportUtil::exportQuestionBooksToFQZ(env.out, {first, second})));
    const QString path = env.out + QStringLiteral("/FolvaneXQuestionBooks.fqz");
    // The library lost both questions and both books.
    for (const QuestionBook &b : {first, second})
        runTask(QuestionBookDatabase(env.alice).deleteQuestionBook(*b.id));
    runTask(QuestionDatabase(env.alice).deleteQuestion(*shared.id));
    runTask(QuestionDatabase(env.alice).deleteQuestion(*other.id));
    // The question's files are removed along with its row, so what is in the folder at the end was
    // put there by the import.
    QDir(env.libraryFolder(env.alice, shared)).removeRecursively();

    const ImportQuestionBookFromFQZResult result = env.importBooks(path);
    const std::vector<Question> stored = env.questions(env.alice);
    // Three places in two books lead to two rows: one for the shared question and one for the
    // other.
    ASSERT_EQ(stored.size(), 2u);
    int sharedRows = 0;
    for (const Question &q : stored)
        if (q.questionId == shared.questionId) {
            ++sharedRows;
            // The version with the later time is the one that gets stored, here the one from the
            // second book.
            EXPECT_EQ(q.description, QStringLiteral("later text"));
        }
    EXPECT_EQ(sharedRows, 1);
    // The earlier version is offered.
    ASSERT_EQ(result.questionConflicts.size(), 1u);
    EXPECT_EQ(result.questionConflicts[0].question.updateTime, shared.updateTime);
    EXPECT_EQ(QuestionArchiveEnv::entries(env.libraryFolder(env.alice, shared)).size(), 2);
    runTask(result.deleteUnZipDirectory());
}

TEST_F(QuestionArchiveTest, TheUnzipFolderIsFreshAndPrivateWhateverTheArchiveIsCalled)
{
    const std::vector<Question> mine{env.addQuestion(QuestionType::Point)};
    const QString path = env.exportQuestions(mine, {});
    // Names that once named the import folder itself, or its parent.
    for (const QString &name : {QStringLiteral("...qbz"), QStringLiteral("x.qbz"), QStringLiteral(".qbz")})
        QFile::copy(path, env.out + QLatin1Char('/') + name);
    // This is the folder that "x.qbz" would lead to if the archive's name were used. Its stray
    // book must be neither read as part of the import nor deleted with it.
    const QString leftover = QuestionDirs::questionImportDir().path() + QStringLiteral("/x");
    fixtures::writeFile(leftover + QStringLiteral("/stray_book/questionbook.json"), "{}");
    env.signIn(env.bob);
    for (const QString &name : {QStringLiteral("...qbz"), QStringLiteral("x.qbz"), QStringLiteral(".qbz")}) {
        SCOPED_TRACE(name.toStdString());
        const ImportQuestionsFromQBZResult result = env.importQuestions(env.out + QLatin1Char('/') + name);
        // Exactly the one question of the archive: the stray book in the leftover folder adds
        // nothing and doesn't make the import fail.
        EXPECT_EQ(result.importCount(), 1);
        EXPECT_NE(QDir::cleanPath(result.unZipDirectoryPath), QDir::cleanPath(QuestionDirs::questionImportDir().path()));
        // Masks out everything but the read rights of the group and of others, and expects no bit
        // to be left.
        EXPECT_EQ(QFileInfo(result.unZipDirectoryPath).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
                  QFileDevice::Permissions());
        runTask(result.deleteUnZipDirectory());
        EXPECT_TRUE(QFileInfo::exists(leftover + QStringLiteral("/stray_book/questionbook.json")));
        // The database is still there, so removing the unzip folder did not reach the folders
        // above it.
        EXPECT_TRUE(QFileInfo::exists(QuestionDirs::questionDbPath()));
    }
    // The same archive was imported under three names, and each time Bob got a further copy of
    // Alice's question.
    EXPECT_EQ(env.questions(env.bob).size(), 3u);
    // Removing names only a folder an import made.
    for (const QString &path : {QuestionDirs::questionImportDir().path(), leftover, QuestionDirs::questionsDir().path(),
                                QString()})
        runTask(UnzipFolder::remove(path));
    EXPECT_TRUE(QFileInfo::exists(leftover + QStringLiteral("/stray_book/questionbook.json")));
    EXPECT_TRUE(QFileInfo::exists(QuestionDirs::questionDbPath()));
}

TEST_F(QuestionArchiveTest, ASignInOfAnotherUserDuringTheImportStoresNothing)
{
    const std::vector<Question> mine = env.addEveryType();
    const QString path = env.exportQuestions(ofKind(mine, true), ofKind(mine, false));
    env.signIn(env.bob);
    const auto before = env.snapshot();
    // The library is read first (its reading lets the loop run); the other
    // user signs in once the import is under way.
    const QuestionsById known = env.library(env.bob);
    const QFileInfo archive(path);
    // A timer of 0 fires as soon as the event loop runs again, which happens while runTask waits
    // for the import. The user therefore changes after the import has been called and before it
    // has finished.
    QTimer::singleShot(0, [this] { env.signIn(QStringLiteral("user-3")); });
    // Called directly so that the library read above is used; another reading here would let the
    // timer fire too early. The folder is passed with its closing slash and the file name
    // separately.
    EXPECT_THROW(runTask(QuestionsImportUtil::importQuestionsFromQBZ(archive.absolutePath() + QLatin1Char('/'),
                                                                     archive.fileName(), known)),
                 std::exception);
    EXPECT_EQ(env.snapshot(), before);
    EXPECT_TRUE(env.importLeft().isEmpty());
    // With nobody signed in, the import must also throw and leave no unzip folder behind.
    env.signIn(std::nullopt);
    EXPECT_THROW(env.importQuestions(path), std::exception);
    EXPECT_TRUE(env.importLeft().isEmpty());
}

// ---------------------------------------------------------------- hostile archives

// A small sound archive: one book folder with one Point question and its
// picture, whatever a case adds or changes.
struct QuestionArchiveParts {
    // The folder in the archive is named from this field, while the id in the JSON is a separate
    // value. A case that changes book["id"] therefore leaves the folder name as it was.
    QString bookId = QStringLiteral("0B5F6C1E-2C1A-4C7D-9E1F-3A2B4C5D6E7F");
    QString questionId = QStringLiteral("7d2c5a9e-1b3f-4e6a-8c7d-9e0f1a2b3c4d");
    QString owner = QStringLiteral("user-1");
    Json book;

    QuestionArchiveParts()
    {
        Json answer = {{"id", "a1"}, {"x", 0.5}, {"y", 0.5}, {"title", "Pin"}, {"correct", true},
                       {"imageFileName", nullptr}, {"originalFileName", nullptr}};
        // "map.png" here and "cover.png" in the book must match the names that entries() writes,
        // or the starting archive would name files it doesn't hold.
        Json question = {{"id", toStd(questionId)}, {"type", "Point"}, {"description", "Where?"},
                         {"imageFileName", "map.png"}, {"originalFileName", "Map.png"},
                         {"contentFileName", nullptr}, {"originalContentFileName", nullptr},
                         {"createTime", "2026-01-01T00:00:00.000000Z"}, {"updateTime", "2026-01-01T00:00:00.000000Z"},
                         {"score", 10}, {"answers", Json::array({answer})}};
        book = {{"id", toStd(bookId)}, {"type", "Exam"}, {"ownerId", toStd(owner)}, {"title", "Hostile"},
                {"createTime", "2026-01-01T00:00:00.000000Z"}, {"updateTime", "2026-01-01T00:00:00.000000Z"},
                {"coverFileName", "cover.png"}, {"questions", Json::array({question})}};
    }
    QByteArray root() const { return (bookId + QStringLiteral("_book/")).toUtf8(); }
    // Returns a reference into book, so changes made through it end up in the archive. It needs
    // "questions" to be a list still.
    Json &question() { return book["questions"][0]; }
    // Takes the JSON as plain bytes, so that a case can put in text that is no valid JSON. The
    // order is fixed: folder, JSON, cover, picture; the case without the book's JSON removes the
    // entry at position 1.
    std::vector<RawZipEntry> entries(const QByteArray &json) const
    {
        return {RawZipEntry::folder(root()), RawZipEntry::file(root() + "questionbook.json", json),
                RawZipEntry::file(root() + "cover.png", "cover"), RawZipEntry::file(root() + "map.png", "map")};
    }
    // The book is turned into text at the time of the call, so changes have to be made before it.
    std::vector<RawZipEntry> entries() const { return entries(QByteArray::fromStdString(book.dump())); }
};

struct HostileQuestionCase {
    std::string name;
    // Gets the parts by reference and may change them. The test runs it twice on the same parts,
    // once per owner, so a change has to give the same result when it is repeated.
    std::function<QByteArray(QuestionArchiveParts &)> build;
};

std::vector<HostileQuestionCase> hostileQuestionCases()
{
    // The table starts with the cases that come from the shared zip helper, built here from this
    // archive's parts. The cases below add what is particular to question books.
    std::vector<HostileQuestionCase> cases = hostileZipCasesOver<HostileQuestionCase, QuestionArchiveParts>();
    // Turns a change to the parts into a full case: it applies the change and then zips the
    // result. The change is captured by value because the case runs long after this function has
    // returned.
    auto json = [](std::function<void(QuestionArchiveParts &)> change) {
        return [change](QuestionArchiveParts &p) {
            change(p);
            return zipBytes(p.entries());
        };
    };
    // Replaces the whole book JSON with the given text; the other entries stay sound.
    auto raw = [](QByteArray text) {
        return [text](QuestionArchiveParts &p) { return zipBytes(p.entries(text)); };
    };
    cases.push_back({"book JSON missing", [](QuestionArchiveParts &p) {
                         std::vector<RawZipEntry> e = p.entries();
                         e.erase(e.begin() + 1);
                         return zipBytes(e);
                     }});
    cases.push_back({"book JSON malformed", raw("{\"id\": ")});
    // A parser that calls itself for every level could run out of stack here, which would end the
    // test program. The import has to answer with an exception instead.
    cases.push_back({"book JSON nested 100,000 deep", raw(QByteArray(100000, '[') + QByteArray(100000, ']'))});
    cases.push_back({"book JSON of the wrong kind", raw("[1, 2]")});
    cases.push_back({"questions not a list", json([](auto &p) { p.book["questions"] = Json::object(); })});
    cases.push_back({"a question of the wrong kind", json([](auto &p) { p.book["questions"][0] = 5; })});
    cases.push_back({"score a text", json([](auto &p) { p.question()["score"] = "ten"; })});
    cases.push_back({"answers not a list", json([](auto &p) { p.question()["answers"] = "none"; })});
    cases.push_back({"an answer x a text", json([](auto &p) { p.question()["answers"][0]["x"] = "left"; })});
    cases.push_back({"book title a number", json([](auto &p) { p.book["title"] = 12; })});
    cases.push_back({"showResult a text", json([](auto &p) { p.book["showResult"] = "yes"; })});
    cases.push_back({"unknown question type", json([](auto &p) { p.question()["type"] = "Essay"; })});
    cases.push_back({"question type None", json([](auto &p) { p.question()["type"] = "None"; })});
    cases.push_back({"question without id", json([](auto &p) { p.question().erase("id"); })});
    cases.push_back({"book without id", json([](auto &p) { p.book.erase("id"); })});
    // The second folder has another name but the same JSON, so both claim the same book id.
    cases.push_back({"two folders of one book", [](QuestionArchiveParts &p) {
                         std::vector<RawZipEntry> e = p.entries();
                         e.push_back(RawZipEntry::folder("other_book/"));
                         e.push_back(RawZipEntry::file("other_book/questionbook.json", QByteArray::fromStdString(p.book.dump())));
                         return zipBytes(e);
                     }});
    // Five names times nine places give 45 cases. The names cover going up with slashes and with
    // backslashes, an absolute path, a subfolder and a bare "..", as a name must stay a plain file
    // name even when it wouldn't leave the folder.
    for (const char *path : {"../../evil.png", "/etc/passwd", "..\\..\\evil.png", "sub/evil.png", ".."}) {
        const std::string p = path;
        cases.push_back({"picture named " + p, json([p](auto &a) { a.question()["imageFileName"] = p; })});
        cases.push_back({"picture's original name " + p, json([p](auto &a) { a.question()["originalFileName"] = p; })});
        cases.push_back({"media named " + p, json([p](auto &a) { a.question()["contentFileName"] = p; })});
        cases.push_back({"media's original name " + p, json([p](auto &a) { a.question()["originalContentFileName"] = p; })});
        cases.push_back({"answer picture named " + p,
                         json([p](auto &a) { a.question()["answers"][0]["imageFileName"] = p; })});
        cases.push_back({"answer picture's original name " + p,
                         json([p](auto &a) { a.question()["answers"][0]["originalFileName"] = p; })});
        cases.push_back({"cover named " + p, json([p](auto &a) { a.book["coverFileName"] = p; })});
        // Ids are tested with the same names because they become folder names on disk, just as
        // file names become files.
        cases.push_back({"question id " + p, json([p](auto &a) { a.question()["id"] = p; })});
        cases.push_back({"book id " + p, json([p](auto &a) { a.book["id"] = p; })});
    }
    return cases;
}

class HostileQuestionArchiveTest : public QuestionArchiveTest {
protected:
    // No test reads this member. As part of the fixture it is created after env, lasts for one
    // test and is destroyed before env.
    SmallUnzipLimits limits;
};

TEST_F(HostileQuestionArchiveTest, EveryHostileArchiveFailsWholeAndLeavesNoTrace)
{
    // Both accounts have questions and books.
    const std::vector<Question> alices = env.addEveryType();
    env.addBook(QStringLiteral("Alice's"), {alices[0]});
    env.signIn(env.bob);
    // Bob gets rows and files of his own, so the snapshot would also show an import that damaged
    // the account it runs in.
    env.addBook(QStringLiteral("Bob's"), {env.addQuestion(QuestionType::SelPic)});
    const auto before = env.snapshot();
    const QString path = env.out + QStringLiteral("/hostile.qbz");

    for (const HostileQuestionCase &c : hostileQuestionCases()) {
        SCOPED_TRACE(c.name);
        // New parts for each case, so a change can't carry over into the next one. Both owners
        // share them, and the owner is set before build turns the book into text.
        QuestionArchiveParts parts;
        // As another user's archive and as one of Bob's own.
        for (const QString &owner : {env.alice, env.bob}) {
            parts.book["ownerId"] = toStd(owner);
            // The file is overwritten for each case and owner, and the three calls below read the
            // same bytes. All of them must refuse the archive, the listing that stores nothing
            // included.
            writeBytes(path, c.build(parts));
            EXPECT_THROW(env.importQuestions(path), std::exception);
            EXPECT_THROW(env.importBooks(path), std::exception);
            EXPECT_THROW(env.listBooks(path), std::exception);
        }
        EXPECT_EQ(env.snapshot(), before);
        EXPECT_TRUE(env.importLeft().isEmpty()) << env.importLeft().join(QLatin1Char(' ')).toStdString();
        // From a folder two levels below the questions folder, "../../evil.png" would end up here.
        // The snapshot is compared as well, but this looks at the place itself.
        EXPECT_FALSE(QFileInfo::exists(QuestionDirs::questionsDir().path() + QStringLiteral("/evil.png")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }
}

TEST_F(HostileQuestionArchiveTest, TheSoundArchiveOfTheTableImports)
{
    // The table's starting point is sound: what fails above is the change.
    QuestionArchiveParts parts;
    // An owner who is not the signed-in user makes the book come in as a copy at once, without
    // being compared with own books.
    parts.book["ownerId"] = "someone else";
    const QString path = env.out + QStringLiteral("/sound.fqz");
    // The limits of this fixture hold here too, so the unchanged archive fits within them and they
    // can't be the reason why every case above fails.
    writeBytes(path, zipBytes(parts.entries()));
    const ImportQuestionBookFromFQZResult books = env.importBooks(path);
    ASSERT_EQ(books.importedBooks.size(), 1u);
    const QuestionBook &copy = books.importedBooks[0];
    // The 10 points come from the question's "score" in the JSON and are now found under the
    // copy's new question id.
    EXPECT_EQ(copy.scores.value(*copy.questions->at(0).questionId), 10);
    const QString folder = QuestionDirs::questionBookDirPath(env.alice, *copy.id);
    EXPECT_EQ(fixtures::readFile(folder + QStringLiteral("/cover.png")), QByteArray("cover"));
    runTask(books.deleteUnZipDirectory());
    // An archive without any book folder imports nothing.
    writeBytes(path, zipBytes({RawZipEntry::file("readme.txt", "x")}));
    const ImportQuestionsFromQBZResult nothing = env.importQuestions(path);
    EXPECT_TRUE(nothing.nothingToImport);
    EXPECT_EQ(nothing.importCount(), 0);
    // Complete means that no conflict is left open, so it is also true when nothing was imported.
    EXPECT_TRUE(nothing.isImportComplated());
    runTask(nothing.deleteUnZipDirectory());
    EXPECT_TRUE(env.importLeft().isEmpty());
}

} // namespace
