// Importing the questions of old book archives (real zip files written by
// the program's archive writer) into the signed-in user's library: every
// supported type with its pictures, the archive's folder by its name, and
// the archives and names that are refused.

#include "support/old_archive_env.h"

#include "server/demo_seed.h"

#include <gtest/gtest.h>

#include <QTimer>

namespace {

using A = OldQuestionArchive::Answer;

// One XML element of an answer as name and text. An answer is a list of these, and the same name
// may occur twice, as with the two accepted values of a blank.
QPair<QString, QString> e(const char *name, const char *text) { return {QString::fromUtf8(name), QString::fromUtf8(text)}; }

// The sound question the tests use as a control: it needs no picture and so leaves no question
// folder. The second answer has no "correct" element, which is expected to read as false.
QByteArray select(const QString &description)
{
    return OldQuestionArchive::questionXml(QStringLiteral("Select"), description,
                                           {A{e("value", "Yes"), e("correct", "1")}, A{e("value", "No")}});
}

std::string text(const std::exception &error) { return error.what(); }

class OldQuestionImportTest : public ::testing::Test {
protected:
    OldArchiveEnv env;

    const Question *described(const std::vector<Question> &questions, const QString &description)
    {
        for (const Question &q : questions)
            if (q.description == description)
                return &q;
        return nullptr;
    }
    // The import fails with a message holding `expected`, and leaves
    // nothing: no question, no question folder, no work folder.
    void expectRefusedWhole(const QString &name, const char *expected)
    {
        try {
            env.import(name);
            // Records the failure without leaving the function, so the checks for leftovers below
            // still run.
            ADD_FAILURE() << "imported " << name.toStdString();
        } catch (const std::exception &error) {
            // An empty `expected` is found in every message, so a caller can demand a failure
            // without fixing its wording.
            EXPECT_NE(text(error).find(expected), std::string::npos) << name.toStdString() << ": " << error.what();
        }
        // Needs a library that was empty before the call: it checks that nothing is stored, not
        // that nothing was added.
        EXPECT_TRUE(env.stored().empty()) << name.toStdString();
        EXPECT_TRUE(env.questionFolders().isEmpty()) << name.toStdString();
        EXPECT_TRUE(env.tempLeft().isEmpty()) << env.tempLeft().join(QLatin1Char(' ')).toStdString();
    }
};

TEST_F(OldQuestionImportTest, EveryTypeLandsInTheLibraryWithItsPictures)
{
    OldQuestionArchive archive(QStringLiteral("Quiz"));
    // Two blanks and two answers; the first answer lists two values that both count as right.
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("FillBlank"), QStringLiteral("A [blank] B [blank]"),
                                                        {A{e("value", "x"), e("value", "ex")}, A{e("value", "y")}}));
    // The orders 2, 10 and 1 are chosen so that sorting as numbers and sorting as text give
    // different results.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Order"), QStringLiteral("Sort"),
        {A{e("value", "two"), e("order", "2")}, A{e("value", "ten"), e("order", "10")}, A{e("value", "one"), e("order", "1")}}));
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Point"), QStringLiteral("Where?"),
        {A{e("coordinate", "100,50"), e("title", "Tower"), e("tips", "north"), e("correct", "1")}}, QStringLiteral("map.png")));
    archive.addAttachment(QStringLiteral("map.png"), OldArchiveEnv::png(400, 200));
    // Left and right are given crossed: R2 stands beside L1 but has order 2, so the import has to
    // rearrange the right sides.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("Connect"), QStringLiteral("Pairs"),
        {A{e("left", "L1"), e("right", "R2"), e("order", "2")}, A{e("left", "L2"), e("right", "R1"), e("order", "1")}}));
    // Three kinds of answer: a picture the archive contains, one it only names (ghost.png is not
    // added below), and none at all.
    archive.addQuestion(OldQuestionArchive::questionXml(
        QStringLiteral("SelPic"), QStringLiteral("Pick"),
        {A{e("image", "cat.png"), e("value", "Cat"), e("correct", "1")}, A{e("image", "ghost.png"), e("value", "Ghost")},
         A{e("value", "None of these")}}));
    archive.addAttachment(QStringLiteral("cat.png"), OldArchiveEnv::png(10, 10, Qt::black));
    archive.addQuestion(select(QStringLiteral("<p>One</p><p>Two</p>&nbsp;")));
    // A free text question has no numbered blanks, so its marker is expected to be dropped and not
    // replaced.
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("FreeText"), QStringLiteral("Write [blank] here"), {}));
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("Scale"), QStringLiteral("Rate us"), {}));
    // The old type TextArea has no counterpart of the same name and is expected to arrive as
    // FreeText.
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("TextArea"), QStringLiteral("Old free text"), {}));
    archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("Point"), QStringLiteral("No map"),
                                                        {A{e("coordinate", "30,40"), e("title", "Spot")}}));
    env.write(archive);

    // The Scale question is left out; the others come in archive order.
    EXPECT_EQ(env.import(), 9);
    const std::vector<Question> questions = env.stored();
    // Asserted before the loop because both `questions` and `types` are read by index.
    ASSERT_EQ(questions.size(), 9u);
    const QStringList types{QStringLiteral("FillBlank"), QStringLiteral("Order"),  QStringLiteral("Point"),
                            QStringLiteral("Connect"),   QStringLiteral("SelPic"), QStringLiteral("Select"),
                            QStringLiteral("FreeText"),  QStringLiteral("FreeText"), QStringLiteral("Point")};
    for (size_t i = 0; i < questions.size(); ++i) {
        EXPECT_EQ(questions[i].type, types[qsizetype(i)]) << i;
        EXPECT_EQ(questions[i].userId, env.userId);
        EXPECT_TRUE(questions[i].createTime && questions[i].createTime == questions[i].updateTime);
        // The length of a UUID as text with hyphens and without braces.
        EXPECT_EQ(questions[i].questionId->size(), 36);
    }
    // Nobody else sees them.
    EXPECT_TRUE(env.stored(QStringLiteral("user-2")).empty());

    // Each marker becomes a number in double brackets, counted from 1 in the order of the text.
    EXPECT_EQ(questions[0].description, QStringLiteral("A ((1)) B ((2))"));
    EXPECT_EQ(questions[0].answers->at(0).values, QStringList({QStringLiteral("x"), QStringLiteral("ex")}));
    EXPECT_EQ(questions[1].answers->at(0).value, QStringLiteral("one"));
    // "10" comes before "2" because the order is compared as text: "1", "10", "2". Comparing it as
    // numbers would put "two" here and change the imported order.
    EXPECT_EQ(questions[1].answers->at(1).value, QStringLiteral("ten"));
    EXPECT_EQ(questions[1].answers->at(2).value, QStringLiteral("two"));

    // The map is copied under the question's id; the pin is a fraction of it.
    const Question &point = questions[2];
    EXPECT_EQ(point.imageFileName, *point.questionId + QStringLiteral(".png"));
    EXPECT_TRUE(point.imageUpdateTime);
    // Compared byte for byte: the map is copied as it is, not decoded and saved again.
    EXPECT_EQ(OldArchiveEnv::read(env.folderOf(point) + QLatin1Char('/') + *point.imageFileName), OldArchiveEnv::png(400, 200));
    const Answer &pin = point.answers->at(0);
    // The tip is joined to the title with " : " and then cleared, so the text is not kept twice.
    EXPECT_EQ(pin.title, QStringLiteral("Tower : north"));
    EXPECT_FALSE(pin.tips);
    // The pin at 100,50 on a map of 400 × 200 pixels gives 100 / 400 = 0.25 and 50 / 200 = 0.25.
    EXPECT_DOUBLE_EQ(*pin.x, 0.25);
    EXPECT_DOUBLE_EQ(*pin.y, 0.25);
    EXPECT_EQ(pin.correct, true);

    EXPECT_EQ(questions[3].answers->at(0).left, QStringLiteral("L1"));
    // The right side with order n moves to position n while the left sides stay: R1 has order 1
    // and now stands beside L1.
    EXPECT_EQ(questions[3].answers->at(0).right, QStringLiteral("R1"));
    EXPECT_EQ(questions[3].answers->at(1).right, QStringLiteral("R2"));

    // A picture in the archive is copied under the answer's id; a missing
    // one keeps the archive's name in both fields.
    const Question &selPic = questions[4];
    const Answer &cat = selPic.answers->at(0);
    EXPECT_EQ(cat.imageFileName, cat.id + QStringLiteral(".png"));
    EXPECT_EQ(cat.originalFileName, QStringLiteral("cat.png"));
    EXPECT_TRUE(cat.imageUpdateTime);
    EXPECT_EQ(OldArchiveEnv::read(env.folderOf(selPic) + QLatin1Char('/') + *cat.imageFileName),
              OldArchiveEnv::png(10, 10, Qt::black));
    const Answer &ghost = selPic.answers->at(1);
    EXPECT_EQ(ghost.imageFileName, QStringLiteral("ghost.png"));
    EXPECT_EQ(ghost.originalFileName, QStringLiteral("ghost.png"));
    // An answer without a picture element names none.
    EXPECT_EQ(selPic.answers->at(2).imageFileName, QString());
    // The folder holds the one picture that existed; the missing one leaves no empty file behind.
    EXPECT_EQ(OldArchiveEnv::entries(env.folderOf(selPic)), QStringList{*cat.imageFileName});

    // Each paragraph ends in a line break, also the last one, and nothing remains of the trailing
    // &nbsp;.
    EXPECT_EQ(questions[5].description, QStringLiteral("One\nTwo\n"));
    EXPECT_EQ(questions[5].answers->at(0).correct, true);
    EXPECT_EQ(questions[5].answers->at(1).correct, false);
    // Two spaces remain, one from each side of the dropped marker.
    EXPECT_EQ(questions[6].description, QStringLiteral("Write  here"));
    EXPECT_TRUE(questions[6].answers->empty());
    EXPECT_EQ(questions[7].description, QStringLiteral("Old free text"));

    // A Point question without a picture element: an empty picture name, a
    // picture time, and the pin in pixels.
    const Question &bare = questions[8];
    EXPECT_EQ(bare.imageFileName, QString());
    EXPECT_TRUE(bare.imageUpdateTime);
    // Without a map there is no size to divide by, so 30,40 is kept as it was written.
    EXPECT_EQ(bare.answers->at(0).x, 30.0);
    EXPECT_EQ(bare.answers->at(0).y, 40.0);

    // Only Point and SelPic questions have folders; the work folder is gone.
    EXPECT_EQ(env.questionFolders().size(), 3);
    EXPECT_TRUE(env.tempLeft().isEmpty()) << env.tempLeft().join(QLatin1Char(' ')).toStdString();
}

TEST_F(OldQuestionImportTest, TheArchivesFolderIsFoundByItsNameOrItsNfkcForm)
{
    const struct {
        const char *fileName;
        const char *folder;
    } cases[] = {
        {"Quiz.fvz", "Quiz"},
        // Full-width letters in the file's name, plain ones in the zip.
        {"\xef\xbc\xb1\xef\xbd\x95\xef\xbd\x89\xef\xbd\x9a.fvz", "Quiz"},
        // Full-width in both: the first lookup finds it.
        {"\xef\xbc\xb1\xef\xbd\x95\xef\xbd\x89\xef\xbd\x9a 2.fvz", "\xef\xbc\xb1\xef\xbd\x95\xef\xbd\x89\xef\xbd\x9a 2"},
        // Only the last ".fvz" ends the name.
        {"a.fvz.fvz", "a.fvz"},
    };
    int total = 0;
    for (const auto &c : cases) {
        OldQuestionArchive archive(QString::fromUtf8(c.folder));
        // The file name serves as the description, so the questions of the four archives can be
        // told apart.
        archive.addQuestion(select(QString::fromUtf8(c.fileName)));
        env.write(archive, QString::fromUtf8(c.fileName));
        EXPECT_EQ(env.import(QString::fromUtf8(c.fileName)), 1) << c.fileName;
        ++total;
    }
    // Four imports must add up to four questions; an import that replaced an earlier one would
    // still return 1 above but fail here.
    EXPECT_EQ(int(env.stored().size()), total);
}

TEST_F(OldQuestionImportTest, AnOverviewWithoutBooksImportsNothing)
{
    OldQuestionArchive archive(QStringLiteral("Quiz"));
    archive.addQuestion(select(QStringLiteral("never reached")));
    // Replaces the overview alone. The question stays in the archive, but no reference leads to
    // it, so the result is 0 without an error.
    archive.setFile(QStringLiteral("overview.xml"), "<overview><books/></overview>");
    env.write(archive);
    EXPECT_EQ(env.import(), 0);
    EXPECT_TRUE(env.stored().empty());
    EXPECT_TRUE(env.tempLeft().isEmpty());
}

// Each case: an archive with one plain question and one hostile item. The
// hostile item is left out, the plain question imported, and nothing is
// written outside the question's own folder.
TEST_F(OldQuestionImportTest, HostileQuestionsAndReferencesAreLeftOutAndTheOthersImported)
{
    // Without a second argument the map is one that exists in the archive, so the coordinate is
    // the only fault.
    const auto point = [](const char *coordinate, const QString &image = QStringLiteral("map.png")) {
        return OldQuestionArchive::questionXml(QStringLiteral("Point"), QStringLiteral("hostile"),
                                               {A{e("coordinate", coordinate), e("title", "t")}}, image);
    };
    // The first pair is sound and the second takes the order under test. With two answers only 1
    // and 2 are positions, so "3" lies just past the end.
    const auto connect = [](const char *order) {
        return OldQuestionArchive::questionXml(
            QStringLiteral("Connect"), QStringLiteral("hostile"),
            {A{e("left", "a"), e("right", "b"), e("order", "1")}, A{e("left", "c"), e("right", "d"), e("order", order)}});
    };
    const auto selPic = [](const char *image) {
        return OldQuestionArchive::questionXml(QStringLiteral("SelPic"), QStringLiteral("hostile"),
                                               {A{e("image", image), e("correct", "1")}});
    };
    // Each case sets one of the two byte arrays and leaves the other empty; the loop below uses
    // that to decide how to build the archive.
    const struct {
        const char *what;
        QByteArray question;           // the hostile question file, or
        QByteArray sectionReference;   // a hostile reference in the section
    } cases[] = {
        {"coordinate past the largest number", point("1e309,5"), {}},
        {"coordinate not a number", point("nan,3"), {}},
        {"infinite coordinate", point("4,-inf"), {}},
        {"a single coordinate", point("7"), {}},
        {"pair order 0", connect("0"), {}},
        {"negative pair order", connect("-1"), {}},
        {"pair order past the answers", connect("3"), {}},
        {"map named by a climbing path", point("1,1", QStringLiteral("../../../outside.png")), {}},
        {"map named by a path into the archive", point("1,1", QStringLiteral("../overview.xml")), {}},
        {"map named \"..\"", point("1,1", QStringLiteral("..")), {}},
        {"answer picture in a sub-folder", selPic("sub/cat.png"), {}},
        {"answer picture by an absolute path", selPic("/etc/hostname"), {}},
        {"answer picture with a backslash", selPic("..\\..\\cat.png"), {}},
        {"unsupported type", OldQuestionArchive::questionXml(QStringLiteral("Selective"), QStringLiteral("hostile"), {}), {}},
        {"question reference that climbs", {}, "../../../q1/question0001.xml"},
        {"question reference through the parent", {}, "../q1/question0001.xml"},
        {"absolute question reference", {}, "/etc/passwd"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OldQuestionArchive archive(QStringLiteral("Quiz"));
        // Added first, so it becomes question0001.xml, the name that the replaced section file
        // refers to.
        archive.addQuestion(select(QStringLiteral("plain")));
        archive.addAttachment(QStringLiteral("map.png"), OldArchiveEnv::png(20, 20));
        // Really present in the archive, so the answer that names it is refused for the folder in
        // its path and not because the file is missing.
        archive.addAttachment(QStringLiteral("sub/cat.png"), OldArchiveEnv::png(5, 5));
        if (!c.question.isEmpty()) {
            archive.addQuestion(c.question);
        } else {
            // Replaces the section file written by the archive, so it has to name the plain
            // question again next to the hostile reference.
            archive.setFile(QStringLiteral("books/q1/section.xml"),
                            "<section><question_ref>question0001.xml</question_ref><question_ref>" + c.sectionReference
                                + "</question_ref></section>");
        }
        env.write(archive);
        // One question and no exception: a refused item is skipped, whereas a well-formed
        // reference to a missing file fails the whole import in a test further down.
        EXPECT_EQ(env.import(), 1);
        const std::vector<Question> questions = env.stored();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0].description, QStringLiteral("plain"));
        // The refused question made no folder.
        EXPECT_TRUE(env.questionFolders().isEmpty()) << env.questionFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(env.tempLeft().isEmpty());
        // Empties the library for the next case, which again expects exactly one question.
        runTask(QuestionDatabase(env.userId).deleteQuestion(*questions[0].id));
    }
}

TEST_F(OldQuestionImportTest, ChapterAndSectionReferencesThatLeaveTheArchiveAreRefused)
{
    // Each case overwrites one file on the path from the overview to the section, so the sound
    // question behind it can no longer be reached.
    const struct {
        const char *what;
        const char *file;
        QByteArray content;
    } cases[] = {
        {"a book file named shorter than a chapter rule", "overview.xml",
         "<overview><folvane_ref>b.xml</folvane_ref></overview>"},
        {"a chapter reference that climbs", "books/book0001.xml", "<book><chapter_ref>../chap0001.xml</chapter_ref></book>"},
        {"a section reference that climbs", "books/chap0001.xml", "<chapter><section_ref>../books/q1/section.xml</section_ref></chapter>"},
        {"a book reference that climbs", "overview.xml",
         "<overview><folvane_ref>books/../books/book0001.xml</folvane_ref></overview>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        OldQuestionArchive archive(QStringLiteral("Quiz"));
        archive.addQuestion(select(QStringLiteral("behind a refused reference")));
        archive.setFile(QString::fromUtf8(c.file), c.content);
        // The short book name exists, so only the rule refuses it.
        archive.setFile(QStringLiteral("b.xml"), "<book><chapter_ref>books/chap0001.xml</chapter_ref></book>");
        env.write(archive);
        // The import ends normally with 0: a refused reference is passed over, and here nothing
        // else remains to import.
        EXPECT_EQ(env.import(), 0);
        EXPECT_TRUE(env.stored().empty());
        EXPECT_TRUE(env.tempLeft().isEmpty());
    }
}

TEST_F(OldQuestionImportTest, ArchivesThatCannotBeReadFailWholeAndStoreNothing)
{
    OldQuestionArchive plain(QStringLiteral("Quiz"));
    plain.addQuestion(select(QStringLiteral("plain")));
    // A question with a picture, so that an import which fails late has copied files to clean up
    // and the check for question folders means something.
    plain.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("Point"), QStringLiteral("p"),
                                                      {A{e("coordinate", "1,1")}}, QStringLiteral("map.png")));
    plain.addAttachment(QStringLiteral("map.png"), OldArchiveEnv::png(8, 8));

    // The content is the sound archive; the suffix of the name is the only reason to refuse it.
    env.write(plain, QStringLiteral("quiz.zip"));
    expectRefusedWhole(QStringLiteral("quiz.zip"), "Not an old book archive");

    {
        QFile file(env.out + QStringLiteral("/Broken.fvz"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PK this is no zip at all");
    }
    expectRefusedWhole(QStringLiteral("Broken.fvz"), "");

    // The archive's folder is named otherwise.
    env.write(plain, QStringLiteral("Other.fvz"));
    expectRefusedWhole(QStringLiteral("Other.fvz"), "overview.xml");

    // This and the later variants start as copies of `plain`, so each has one fault only.
    OldQuestionArchive missing = plain;
    missing.setFile(QStringLiteral("books/q1/section.xml"),
                    "<section><question_ref>question0001.xml</question_ref><question_ref>gone.xml</question_ref></section>");
    env.write(missing);
    expectRefusedWhole(QStringLiteral("Quiz.fvz"), "gone.xml");

    // Entities of the document's own (the "billion laughs") and external
    // ones are never expanded: such a file is not read.
    OldQuestionArchive laughs = plain;
    // &c; stands for 10 × 10 × 10 = 1000 characters, few enough that only the declaration can be
    // the reason. The question comes after two sound ones, which must not be stored either.
    laughs.addQuestion(R"(<?xml version="1.0"?>
<!DOCTYPE q [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;"><!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;">]>
<question><type>Select</type><description>&c;</description></question>)");
    env.write(laughs);
    expectRefusedWhole(QStringLiteral("Quiz.fvz"), "document type declaration");

    OldQuestionArchive external = plain;
    // Here the declaration is in the overview, the first file read, so the rule is tested for more
    // than question files.
    external.setFile(QStringLiteral("overview.xml"), R"(<?xml version="1.0"?>
<!DOCTYPE o [<!ENTITY x SYSTEM "file:///etc/passwd">]><overview><folvane_ref>&x;</folvane_ref></overview>)");
    env.write(external);
    expectRefusedWhole(QStringLiteral("Quiz.fvz"), "document type declaration");

    OldQuestionArchive notXml = plain;
    // The root element is never closed. The message has to name the file, so that the user can
    // tell which one is broken.
    notXml.setFile(QStringLiteral("books/q1/question0001.xml"), "<question><type>Select</type>");
    env.write(notXml);
    expectRefusedWhole(QStringLiteral("Quiz.fvz"), "question0001.xml");

    // Nobody signed in.
    env.write(plain);
    // Comes last because the environment stays signed out afterwards, and the cases above need a
    // user.
    env.signIn(std::nullopt);
    expectRefusedWhole(QStringLiteral("Quiz.fvz"), "Nobody is signed in");
}

// The archive's name once named the work folder, which was then deleted
// whole: "x.fvz" took the folder "x" of the temporary folder with it, and
// "...fvz" the temporary folder's parent.
TEST_F(OldQuestionImportTest, TheArchivesNameNeverChoosesWhatIsDeleted)
{
    // A folder with the base name of "x.fvz", with a file in it that shows whether the folder was
    // cleared.
    const QString neighbour = FileUtil::tempPath + QStringLiteral("/x");
    QDir().mkpath(neighbour);
    // The temporary QFile closes at the end of the statement and leaves an empty file; only its
    // existence matters here.
    ASSERT_TRUE(QFile(neighbour + QStringLiteral("/keep.txt")).open(QIODevice::WriteOnly));
    // Lies beside the temporary folder, where a path ending in ".." would lead.
    const QString parentKeep = QFileInfo(FileUtil::tempPath).absolutePath() + QStringLiteral("/keep.txt");
    ASSERT_TRUE(QFile(parentKeep).open(QIODevice::WriteOnly));

    OldQuestionArchive x(QStringLiteral("x"));
    x.addQuestion(select(QStringLiteral("from x")));
    env.write(x, QStringLiteral("x.fvz"));
    EXPECT_EQ(env.import(QStringLiteral("x.fvz")), 1);

    OldQuestionArchive dots(QStringLiteral("x"));
    dots.addQuestion(select(QStringLiteral("from dots")));
    // Without its ".fvz" this name is "..", the parent of whatever folder it is appended to.
    env.write(dots, QStringLiteral("...fvz"));
    EXPECT_THROW(env.import(QStringLiteral("...fvz")), std::exception);

    EXPECT_TRUE(QFileInfo::exists(neighbour + QStringLiteral("/keep.txt")));
    EXPECT_TRUE(QFileInfo::exists(parentKeep));
    EXPECT_TRUE(QFileInfo::exists(FileUtil::tempPath));
    // The one question comes from x.fvz; the refused archive added none.
    EXPECT_EQ(env.stored().size(), 1u);
    QStringList left = env.tempLeft();
    // The folder "x" belongs to this test and must still be there, so it is taken off the list
    // before the rest is required to be empty.
    left.removeAll(QStringLiteral("x"));
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(OldQuestionImportTest, ASignInOfAnotherUserDuringTheImportStoresNothing)
{
    OldQuestionArchive archive(QStringLiteral("Quiz"));
    // Twenty questions that each name the map, so that there are copies to be removed when the
    // import is given up.
    for (int i = 0; i < 20; ++i) {
        archive.addQuestion(OldQuestionArchive::questionXml(QStringLiteral("Point"), QStringLiteral("p%1").arg(i),
                                                            {A{e("coordinate", "1,1")}}, QStringLiteral("map.png")));
    }
    archive.addAttachment(QStringLiteral("map.png"), OldArchiveEnv::png(64, 64));
    env.write(archive);
    // The switch lands while the archive is unpacked on a worker.
    QTimer::singleShot(0, [this] { env.signIn(QStringLiteral("user-2")); });
    EXPECT_THROW(env.import(), std::exception);
    // Both libraries are checked: the questions may go neither to the user who started the import
    // nor to the one who is signed in when it ends.
    EXPECT_TRUE(env.stored().empty());
    EXPECT_TRUE(env.stored(QStringLiteral("user-2")).empty());
    // The pictures copied for user-1 went with the import.
    EXPECT_TRUE(env.questionFolders().isEmpty()) << env.questionFolders().join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(env.tempLeft().isEmpty());
}

// The archive the demo server ships: every question comes in, the pictures
// with them.
TEST_F(OldQuestionImportTest, TheDemoArchiveImportsWhole)
{
    const QString path = DemoSeed::writeOldQuestionArchive(env.out);
    // Written once; a second call keeps it.
    const QDateTime written = QFileInfo(path).lastModified();
    // The same path and the same time of change show that the second call did not write the file
    // again.
    EXPECT_EQ(DemoSeed::writeOldQuestionArchive(env.out), path);
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
    EXPECT_EQ(env.import(QFileInfo(path).fileName()), 8);
    QStringList types;
    int pictures = 0;
    for (const Question &q : env.stored()) {
        types << *q.type;
        // Adds up the files in the folder of each question, so a surplus file counts just as a
        // missing one does.
        pictures += int(OldArchiveEnv::entries(env.folderOf(q)).size());
    }
    // The extra parentheses are needed because the macro would otherwise split the list at its
    // commas. The types also fix the order in which the questions arrive.
    EXPECT_EQ(types, (QStringList{QStringLiteral("Select"), QStringLiteral("SelPic"), QStringLiteral("Point"),
                                  QStringLiteral("Connect"), QStringLiteral("Order"), QStringLiteral("FillBlank"),
                                  QStringLiteral("FreeText"), QStringLiteral("Select")}));
    // Three answer pictures and the map.
    EXPECT_EQ(pictures, 4);
}

} // namespace
