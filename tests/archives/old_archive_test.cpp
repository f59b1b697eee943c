/*
 * Imports book archives of the old XML format and checks the books, sections, headlines and files
 * that come out, or that a broken archive changes nothing. OldArchive::sample() gives a sound
 * archive as a list of paths and contents; a test replaces or removes some of them with set() or
 * by erasing, and bytes() packs them below the root folder "old/". The fixture's import() writes
 * that zip and runs ImportUtil::importFVZ on it. References lead from overview.xml to a book, its
 * chapters and their sections, so a case has to spoil a file that is still reachable on this path.
 */
#include "archives/archive_env.h"

#include <functional>

namespace {

// An old archive as files below its root folder, written into a zip.
struct OldArchive {
    // A list and not a map, because the order of insertion counts: the "overview missing" case
    // erases the first element.
    std::vector<std::pair<QByteArray, QByteArray>> files;

    // Replaces the content of a known path in its place and appends a new one, so no path occurs
    // twice and changed files keep their position.
    void set(const QByteArray &path, const QByteArray &content)
    {
        for (auto &[name, data] : files)
            if (name == path) {
                data = content;
                return;
            }
        files.emplace_back(path, content);
    }
    QByteArray bytes() const
    {
        // The root folder has the base name of "old.fvz", the name under which the fixture imports
        // the archive.
        std::vector<RawZipEntry> entries{RawZipEntry::folder("old/")};
        for (const auto &[name, data] : files)
            entries.push_back(RawZipEntry::file("old/" + name, data));
        return zipBytes(entries);
    }

    // Books A, B and C in overview order: A with a cover picture, two
    // chapters' worth of content, pictures and a document; B with a colour
    // and a nameless chapter; C with a cover that is no picture.
    static OldArchive sample()
    {
        OldArchive a;
        // Must stay the first file set. Only pic.png has a name here; doc.pdf has none, and its
        // item is expected to take the title of its section.
        a.set("overview.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<overview>
  <books><folvane_ref>books/book000A.xml</folvane_ref><folvane_ref>books/book000B.xml</folvane_ref>
         <folvane_ref>books/book000C.xml</folvane_ref></books>
  <attachments>
    <attachment><path>pic.png</path><name>Picture</name></attachment>
    <attachment><path>doc.pdf</path></attachment>
    <attachment><path>cover.png</path></attachment>
    <attachment><path>bad.png</path></attachment>
  </attachments>
</overview>)");
        // The escaped <br> becomes a tag once the XML is read. It is expected to vanish without
        // leaving a space: "AlphaBook".
        a.set("books/book000A.xml", R"(<book><keycode>K1</keycode><name>Alpha&lt;br&gt;Book</name>
<description>About A</description><cover>cover.png</cover><chapter_ref>chapA01.xml</chapter_ref></book>)");
        a.set("books/chapA01.xml", R"(<chapter><name>Chapter One</name><section_ref>s1/section.xml</section_ref>
<section_ref>q1/section.xml</section_ref><section_ref>s2/section.xml</section_ref></chapter>)");
        // The CDATA hands its text on undecoded, so "&amp;amp;" has to be decoded twice to become
        // "&" and "w&amp;eacute;lcome" to become "wélcome", while "&nbsp;" needs one pass.
        a.set("books/s1/section.xml", R"(<section><name>Intro</name><content><![CDATA[<p>Hello &amp;amp; w&amp;eacute;lcome</p><p>Line&nbsp;two</p><p>Line three</p><image name="pic.png" alt="A picture"/><p>After</p>]]></content><attachment>doc.pdf</attachment></section>)");
        // A folder with more than its section file holds questions: passed over.
        a.set("books/q1/section.xml", "<section><name>Quiz</name></section>");
        a.set("books/q1/question.xml", "<question/>");
        // Content of nothing but spaces must give a section without items, not an empty headline.
        a.set("books/s2/section.xml", "<section><name>Blank</name><content>   </content></section>");
        a.set("books/book000B.xml", "<book><name>Beta</name><color>3</color><chapter_ref>chapB01.xml</chapter_ref></book>");
        a.set("books/chapB01.xml", "<chapter><section_ref>s3/section.xml</section_ref></chapter>");
        a.set("books/s3/section.xml", "<section><name>One line</name><content>Only this</content></section>");
        a.set("books/book000C.xml", "<book><name>Gamma</name><cover>bad.png</cover></book>");
        a.set("attachments/pic.png", ArchiveEnv::png(4, 4));
        a.set("attachments/doc.pdf", "%PDF-1.4 doc");
        // Its size differs from the 4 × 4 of pic.png, so the size of the stored cover tells which
        // picture was taken.
        a.set("attachments/cover.png", ArchiveEnv::png(12, 10, Qt::yellow));
        a.set("attachments/bad.png", "not a picture");
        return a;
    }
};

class OldArchiveTest : public ::testing::Test {
protected:
    ArchiveEnv env;
    ImportResultPtr import(const OldArchive &archive)
    {
        const QString path = env.out + QStringLiteral("/old.fvz");
        writeBytes(path, archive.bytes());
        return runTask(ImportUtil::importFVZ(path, QStringLiteral("old.fvz")));
    }
    // Gives the first local book with this title, or nullptr if there is none; the tests assert
    // the result before they use it.
    BookPtr titled(const QString &title)
    {
        for (const BookPtr &b : env.localBooks())
            if (b->title() == title)
                return b;
        return nullptr;
    }
};

TEST_F(OldArchiveTest, BooksSectionsHeadlinesAndFilesComeFromTheXml)
{
    BookPtr existing = env.makeBook(QStringLiteral("Existing"), 1);
    // Starts at the front, so that the import has to move it behind the three new books, from 0 to
    // 3.
    existing->manualOrder = 0;
    env.storeLocal(existing);
    const ImportResultPtr result = import(OldArchive::sample());
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();

    const BookPtr a = titled(QStringLiteral("AlphaBook"));
    const BookPtr b = titled(QStringLiteral("Beta"));
    const BookPtr c = titled(QStringLiteral("Gamma"));
    ASSERT_TRUE(a && b && c);
    // The result names the first book of the overview, although that one comes last among the new
    // books in manual order.
    EXPECT_EQ(result->bookId, a->id);
    // C first, then B, then A, then the user's other books.
    EXPECT_EQ(c->manualOrder, 0);
    EXPECT_EQ(b->manualOrder, 1);
    EXPECT_EQ(a->manualOrder, 2);
    EXPECT_EQ(env.local(*existing->id)->manualOrder, 3);

    EXPECT_EQ(a->accessCode, QStringLiteral("K1"));
    EXPECT_EQ(a->description(), QStringLiteral("About A"));
    EXPECT_EQ(a->ownerId, env.userId);
    EXPECT_FALSE(a->defaultCover);
    EXPECT_TRUE(a->coverUpdateTime);
    EXPECT_EQ(QImage(a->cover()).size(), QSize(12, 10));
    // The colour number 3 in the book's XML ends up as the suffix of the default cover's name.
    EXPECT_EQ(b->defaultCover, QStringLiteral("DefaultCover3"));
    // A cover that is no picture: no file, no default cover, a cover time.
    EXPECT_FALSE(c->defaultCover);
    EXPECT_TRUE(c->coverUpdateTime);
    EXPECT_FALSE(QFileInfo::exists(c->cover()));
    EXPECT_TRUE(c->sections->empty());

    // The question folder is passed over; the running number counts read sections.
    ASSERT_EQ(a->sections->size(), 2u);
    const SectionsPtr intro = a->sections->at(0);
    const SectionsPtr blank = a->sections->at(1);
    EXPECT_EQ(intro->title, QStringLiteral("Intro"));
    EXPECT_EQ(intro->manualOrder, 0);
    // The blank section is the third reference of its chapter but gets number 1, since the
    // question folder before it uses up no number.
    EXPECT_EQ(blank->manualOrder, 1);
    EXPECT_EQ(intro->bookMarkText, QStringLiteral("Chapter One"));
    // Only the first section of a chapter carries the chapter's name; for later ones the value is
    // not set at all.
    EXPECT_FALSE(blank->bookMarkText);
    EXPECT_TRUE(blank->attachments.empty());
    // A chapter without a name still marks its first section, with an empty text. That differs
    // from the unset value of a later section.
    EXPECT_EQ(b->sections->at(0)->bookMarkText, QString());

    // Text, a picture, text, then the section's attachment: positions 0 to 3.
    ASSERT_EQ(intro->attachments.size(), 4u);
    const auto &items = intro->attachments;
    ASSERT_TRUE(items[0]->headline);
    EXPECT_EQ(items[0]->headline->headlineTitle, QString::fromUtf8("Hello & wélcome"));
    // The first paragraph before the picture is the title; the others form the description, joined
    // by line breaks.
    EXPECT_EQ(items[0]->headline->headlineDescription, QStringLiteral("Line two\nLine three"));
    ASSERT_TRUE(items[1]->file);
    EXPECT_EQ(items[1]->file->originalFileName, QStringLiteral("pic.png"));
    EXPECT_EQ(items[1]->file->title, QStringLiteral("Picture"));
    // The name from the overview becomes the title and the alt text of the image element the
    // preview title.
    EXPECT_EQ(items[1]->file->previewTitle, QStringLiteral("A picture"));
    EXPECT_EQ(items[1]->file->attachmentType, QStringLiteral("Image"));
    // With true as the fallback a flag that was never set fails as well: the import must set it to
    // false.
    EXPECT_EQ(items[1]->file->isUploaded.value_or(true), false);
    EXPECT_EQ(ArchiveEnv::read(*BookFolderTree::filePath(*items[1]->file->attachmentPath, QStringLiteral("pic.png"))),
              ArchiveEnv::png(4, 4));
    ASSERT_TRUE(items[2]->headline);
    EXPECT_EQ(items[2]->headline->headlineTitle, QStringLiteral("After"));
    EXPECT_EQ(items[2]->headline->headlineDescription, QString());
    ASSERT_TRUE(items[3]->file);
    EXPECT_EQ(items[3]->file->title, QStringLiteral("Intro"));
    // "%PDF-1.4 doc" is 12 bytes long.
    EXPECT_EQ(items[3]->file->fileSize, FormatUtil::getSizeFormat(12));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(items[size_t(i)]->manualOrder, i);
    // One line of text: a headline without description.
    const auto &one = b->sections->at(0)->attachments;
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]->headline->headlineTitle, QStringLiteral("Only this"));
    EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
}

// The content is HTML as old editors wrote it: named entities of HTML, a
// bare ampersand, entities in attributes.
TEST_F(OldArchiveTest, HtmlEntitiesOfTheContentAreRead)
{
    OldArchive archive = OldArchive::sample();
    // The CDATA keeps the XML parser of the section file away from the HTML entities, which plain
    // XML does not know. The name outside it uses a numeric reference, which XML does allow.
    archive.set("books/s3/section.xml",
                R"(<section><name>Caf&#233;</name><content><![CDATA[<p>Caf&eacute; &ndash; it&rsquo;s open&hellip;</p>)"
                R"(<p>Q&A: 5 &lt; 6 &amp; &#x3b1; &alpha; &unknown; &copy;</p>)"
                R"(<image name="pic.png" alt="Th&eacute; &amp; caf&eacute;"/>]]></content></section>)");
    // Lists book B alone, so its one section is the only one read. The references stand directly
    // below the root here, without the groups that sample() uses.
    archive.set("overview.xml", R"(<overview><folvane_ref>books/book000B.xml</folvane_ref>
<attachment><path>pic.png</path></attachment></overview>)");
    const ImportResultPtr result = import(archive);
    ASSERT_TRUE(result->isSuccess()) << result->message.value_or(QString()).toStdString();
    const BookPtr beta = titled(QStringLiteral("Beta"));
    ASSERT_TRUE(beta);
    ASSERT_EQ(beta->sections->size(), 1u);
    const auto &items = beta->sections->front()->attachments;
    ASSERT_EQ(items.size(), 2u);
    ASSERT_TRUE(items[0]->headline);
    EXPECT_EQ(items[0]->headline->headlineTitle, QString::fromUtf8("Café – it’s open…"));
    // The bare "&" of "Q&A" and the unknown entity stay as text, while "&#x3b1;" and "&alpha;"
    // both become the same letter.
    EXPECT_EQ(items[0]->headline->headlineDescription, QString::fromUtf8("Q&A: 5 < 6 & α α &unknown; ©"));
    ASSERT_TRUE(items[1]->file);
    EXPECT_EQ(items[1]->file->previewTitle, QString::fromUtf8("Thé & café"));
}

TEST_F(OldArchiveTest, HostileOrBrokenOldArchivesFailWholeAndLeaveNoTrace)
{
    // Gives the library content of its own, so the snapshot would also show a loss and not just
    // additions.
    env.richBook();
    const auto before = env.snapshot();
    struct Case {
        const char *name;
        std::function<void(OldArchive &)> change;
    };
    const std::vector<Case> cases{
        {"entity expansion",
         [](OldArchive &a) {
             // Fully expanded, &c; would be 8 × 8 × 10 = 640 characters. That is too little to
             // fail for lack of memory, so the refusal has to come from the declaration itself.
             a.set("overview.xml", R"(<?xml version="1.0"?><!DOCTYPE o [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;&a;&a;&a;&a;&a;">
<!ENTITY c "&b;&b;&b;&b;&b;&b;&b;&b;">]><overview><folvane_ref>books/book000A.xml</folvane_ref><x>&c;</x></overview>)");
         }},
        {"external entity",
         [](OldArchive &a) {
             a.set("books/s1/section.xml", R"(<?xml version="1.0"?><!DOCTYPE s [<!ENTITY x SYSTEM "file:///etc/passwd">]>
<section><name>&x;</name></section>)");
         }},
        {"book reference climbing out",
         [](OldArchive &a) { a.set("overview.xml", "<o><folvane_ref>../../../etc/hostname</folvane_ref></o>"); }},
        {"absolute chapter reference",
         [](OldArchive &a) {
             a.set("books/book000B.xml", "<book><name>Beta</name><chapter_ref>/etc/hostname</chapter_ref></book>");
         }},
        {"attachment path with folders",
         [](OldArchive &a) {
             a.set("books/s3/section.xml", R"(<section><name>One</name><image name="sub/p.png"/></section>)");
             a.set("overview.xml", "<o><folvane_ref>books/book000B.xml</folvane_ref>"
                                   "<attachment><path>sub/p.png</path></attachment></o>");
             // The file exists and is listed in the overview, so the folder in its name is all
             // there is to refuse.
             a.set("attachments/sub/p.png", "x");
         }},
        {"attachment climbing out of its folder",
         [](OldArchive &a) {
             // Seen from the attachments folder this path leads to a file the archive does
             // contain, so the import cannot fail merely because nothing is there.
             a.set("books/s3/section.xml", R"(<section><name>One</name><image name="../overview.xml"/></section>)");
             a.set("overview.xml", "<o><folvane_ref>books/book000B.xml</folvane_ref>"
                                   "<attachment><path>../overview.xml</path></attachment></o>");
         }},
        {"missing attached file",
         [](OldArchive &a) {
             a.set("overview.xml", "<o><folvane_ref>books/book000A.xml</folvane_ref>"
                                   "<attachment><path>doc.pdf</path></attachment></o>");
             // The overview and the section still name doc.pdf; only its bytes are gone. set() can
             // replace a file but not remove one.
             a.files.erase(std::remove_if(a.files.begin(), a.files.end(),
                                          [](const auto &f) { return f.first == "attachments/doc.pdf"; }),
                           a.files.end());
         }},
        {"content not well-formed",
         [](OldArchive &a) {
             // The section file itself is well-formed. The open tag sits in the CDATA and shows
             // only when the content is parsed as markup of its own.
             a.set("books/s3/section.xml", "<section><name>One</name><content><![CDATA[<p>open]]></content></section>");
         }},
        {"picture without name",
         [](OldArchive &a) { a.set("books/s3/section.xml", "<section><name>One</name><image/></section>"); }},
        {"file reference of a section without title",
         [](OldArchive &a) { a.set("books/s3/section.xml", "<section><attachment>doc.pdf</attachment></section>"); }},
        {"overview missing",
         [](OldArchive &a) {
             // Relies on sample() setting overview.xml before the other files.
             a.files.erase(a.files.begin());
         }},
        {"overview not well-formed", [](OldArchive &a) { a.set("overview.xml", "<overview><folvane_ref>"); }},
        {"text not UTF-8", [](OldArchive &a) { a.set("books/book000B.xml", "<book><name>\xff\xfe</name></book>"); }},
        {"no book", [](OldArchive &a) { a.set("overview.xml", "<overview/>"); }},
        {"nested too deeply",
         [](OldArchive &a) {
             // All 5000 tags are closed again, so the document is well-formed and only its depth
             // is at fault.
             a.set("books/book000B.xml", QByteArray("<book>") + QByteArray("<a>").repeated(5000) + QByteArray("</a>").repeated(5000)
                                              + "</book>");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sample for each case, so that the changes do not add up.
        OldArchive archive = OldArchive::sample();
        c.change(archive);
        const ImportResultPtr result = import(archive);
        EXPECT_FALSE(result->isSuccess());
        EXPECT_FALSE(result->message.value_or(QString()).isEmpty());
        // Several cases spoil only book B, which comes after the sound book A in the overview. An
        // unchanged snapshot shows that A was not kept either.
        EXPECT_EQ(env.snapshot(), before);
        EXPECT_EQ(ArchiveEnv::tempEntries(), QStringList());
    }
}

} // namespace
