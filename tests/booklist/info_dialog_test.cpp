// The information dialog: what it reads from each kind of object, its texts
// and link, the switches and their rules, the hidden gesture, and what Done
// and Cancel answer.

#include "booklist/info_env.h"

#include "app/booklist/info_dialog.h"
#include "app/kit/dialogs/qr_dialog.h"
#include "app/booklist/info_data.h"
#include "app/booklist/info_dialog_state.h"
#include "app/booklist/book_tile_delegate.h"

#include <QCheckBox>
#include <QClipboard>
#include <QPushButton>
#include <QToolButton>

namespace {
// Title, permission and an export flag are not set here, so a test can see what InfoData shows in
// their place.
PublishedQuestionBookPtr questionBook(int questions)
{
    auto book = std::make_shared<PublishedQuestionBook>();
    book->id = FormatUtil::getUUID();
    book->createTime = SyncEnv::t(5);
    book->updateTime = SyncEnv::t(6);
    book->isCanSync = true;
    book->additionalValues["creator_firstName"] = "Quinn";
    book->additionalValues["creator_lastName"] = "Mori";
    // Two questions give the entries q0 and q1; their number is what the dialog shows as the
    // length.
    std::vector<Json> list;
    for (int i = 0; i < questions; ++i)
        list.push_back(Json{{"id", "q" + std::to_string(i)}, {"score", 1}});
    book->questions = list;
    return book;
}
} // namespace

TEST(InfoData, EachKindIsReadFromItsObject)
{
    InfoEnv env;
    BookPtr book = env.bookWithSections("Manual", 2);
    // With no title at all, setData has to supply the empty text itself.
    book->setTitle(std::nullopt);
    book->accessCode = QStringLiteral("ABCD-EFGH-IJKL");
    book->permission = 3;
    book->isCanSync = false;
    book->isCanExport = false;
    env.storeLocal(book);

    const InfoData b = InfoData::setData(book);
    EXPECT_EQ(b.type, DataType::book);
    EXPECT_EQ(dataTypeText(b.type), "DataType.book");
    EXPECT_EQ(b.title, QString());
    EXPECT_EQ(book->titleValue(), QString()); // written back into the book
    EXPECT_EQ(b.length, "2");
    // The expected size is measured from the book's folder on disk. The line after it rules out a
    // match that comes only from both sides finding nothing there.
    EXPECT_EQ(b.size, FormatUtil::getSizeFormat(FileUtil::getFileSize(*BookFolderTree::bookFolder(*book->id))));
    EXPECT_NE(b.size, "0B");
    EXPECT_EQ(b.accessCode, "ABCD-EFGH-IJKL");
    EXPECT_EQ(b.permission, 3);
    EXPECT_FALSE(b.isCanSync);
    EXPECT_FALSE(b.isCanExport);
    EXPECT_EQ(b.imagePath, ":/covers/cover_default_2.svg");
    // The same drawing as the book's tile, for every numbered cover.
    for (const char *name : {"DefaultCover3", "DefaultCover7", "DefaultCover12"}) {
        book->defaultCover = QString::fromLatin1(name);
        EXPECT_EQ(InfoData::setData(book).imagePath, BookTileDelegate::coverPath(NormalBookWrapper(book))) << name;
    }
    // The loop leaves DefaultCover12 in the book. A fixed path here catches the case where the
    // dialog and the tile agree on the same wrong drawing.
    EXPECT_EQ(InfoData::setData(book).imagePath, ":/covers/cover_default_12.svg");

    // A section: one count per file folder on disk; its first file previews.
    const SectionsPtr section = book->sections->front();
    env.addHeadline(book, section, "Heading", 10);
    // Rotating the reversed range by one moves the last item to the front: [file, headline]
    // becomes [headline, file]. The preview must then skip the headline and take item 1, and the
    // length stays 1 because a headline has no folder to count.
    std::rotate(section->attachments.rbegin(), section->attachments.rbegin() + 1, section->attachments.rend());
    const InfoData s = InfoData::setData(section);
    EXPECT_EQ(s.type, DataType::section);
    EXPECT_EQ(s.bookId, book->id);
    EXPECT_EQ(s.sectionId, section->id);
    EXPECT_EQ(s.length, "1");
    EXPECT_EQ(s.imageFile, section->attachments[1]->file);
    // A section whose folder does not exist.
    SectionsPtr empty = env.addSection(book, "Empty", 10);
    // A missing folder gives a count of 0, a size of 0B and no preview, not an error.
    EXPECT_EQ(InfoData::setData(empty).length, "0");
    EXPECT_EQ(InfoData::setData(empty).size, "0B");
    EXPECT_EQ(InfoData::setData(empty).imageFile, nullptr);

    // A file item: the record's size text when it has one, else its folder's.
    const AttachmentsPtr item = book->sections->at(1)->attachments.front();
    item->file->attachmentType = QStringLiteral("PDF");
    InfoData f = InfoData::setData(item);
    EXPECT_EQ(f.type, DataType::file);
    EXPECT_EQ(f.attachmentId, item->id);
    EXPECT_EQ(f.title, "f1.pdf");
    EXPECT_EQ(f.fileType, "PDF");
    // A single file has nothing to count, so the length stays unset, which is different from a
    // length of 0.
    EXPECT_FALSE(f.length.has_value());
    EXPECT_FALSE(f.description.has_value());
    // The record has no size text yet, so the bytes in the file's folder are counted, 6 here.
    EXPECT_EQ(f.size, FormatUtil::getSizeFormat(6));
    // From here on the record's text wins unchanged, although the folder still holds the same 6
    // bytes.
    item->file->fileSize = QStringLiteral("1.2MB");
    EXPECT_EQ(InfoData::setData(item).size, "1.2MB");

    // A question book.
    const auto q = questionBook(2);
    const InfoData qd = InfoData::setData(q);
    EXPECT_EQ(qd.type, DataType::questionBook);
    EXPECT_EQ(qd.length, "2");
    EXPECT_TRUE(qd.isCanSync);
    // questionBook sets no export flag, yet the data must read as allowed, while the permission
    // stays unset.
    EXPECT_TRUE(qd.isCanExport);
    EXPECT_FALSE(qd.permission.has_value());
    EXPECT_EQ(qd.creatorFirstName, "Quinn");
    EXPECT_EQ(q->titleValue(), QString());
}

TEST(InfoDialogState, TextsLinksAndCountsPerKind)
{
    InfoEnv env;
    // Links begin with the server model's address, so it is set before any link is asked for.
    ApiService::serverModel()->setUrl(QStringLiteral("https://folvane.example"));
    BookPtr book = env.bookWithSections("Manual", 1);
    const SectionsPtr section = book->sections->front();
    const AttachmentsPtr item = section->attachments.front();
    const QString b = *book->id, s = *section->id, a = *item->id;

    struct Case {
        InfoObject object;
        QString heading, sizeLabel, link;
        // Unset means that this kind has no count at all, as with a file item.
        std::optional<QString> countLabel, countValue;
    };
    const std::vector<Case> cases{
        {book, "Book Information", "Book Size", "https://folvane.example/app-book?id=" + b, "Number of section:",
         "1 sections"},
        {section, "SECTION Information", "SECTION Size",
         "https://folvane.example/app-section?bookId=" + b + "&sectionId=" + s, "Number of file:", "1 files"},
        {item, " Information", " Size",
         "https://folvane.example/app-section?bookId=" + b + "&sectionId=" + s + "&attachmentId=" + a, std::nullopt,
         std::nullopt},
        {questionBook(1), "QuestionBook Information", "QuestionBook Size", {}, "Number of question:", "1 question"},
        {questionBook(2), "QuestionBook Information", "QuestionBook Size", {}, "Number of question:", "2 questions"},
    };
    for (const Case &c : cases) {
        InfoDialogState state(c.object);
        SCOPED_TRACE(dataTypeText(state.data.type).toStdString());
        EXPECT_EQ(state.heading(), c.heading);
        EXPECT_EQ(state.sizeLabel(), c.sizeLabel);
        // The question books in the table get random ids, so their rows carry no link; the one
        // after the loop is compared with its own bookId instead.
        if (!c.link.isEmpty()) {
            EXPECT_EQ(state.universalLink(), c.link);
        }
        EXPECT_EQ(state.countLabel(), c.countLabel);
        EXPECT_EQ(state.countValue(), c.countValue);
    }
    InfoDialogState q(questionBook(1));
    EXPECT_EQ(q.universalLink(), "https://folvane.example/app-book?id=" + *q.data.bookId);

    // Japanese: the label form and the name order change.
    InfoDialogState named(book);
    // The names are set on the state's data and not on the book, so only the formatting is under
    // test.
    named.data.creatorFirstName = QStringLiteral("Ann");
    named.data.creatorLastName = QStringLiteral("Lee");
    EXPECT_EQ(named.creatorName(), "Ann Lee");
    // The state was built under English, and its texts must still follow the new language, so they
    // are formed at each call. The destructor of InfoEnv loads English again for the tests that
    // follow.
    L10n::load(QLocale(QStringLiteral("ja")));
    EXPECT_EQ(named.creatorName(), "Lee Ann");
    EXPECT_EQ(named.countLabel(), "セクションの数:");
    EXPECT_EQ(named.heading(), "ブック 情報");
    named.data.creatorLastName.reset();
    EXPECT_EQ(named.creatorName(), "Ann"); // no stray blank
}

TEST(InfoDialogState, DatesThatCannotBeReadShowBlank)
{
    const QDateTime stored(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);
    // The stored time is UTC and the shown one local. The expectation converts in the same way, so
    // it holds in whatever time zone the test runs.
    EXPECT_EQ(InfoData::displayTime(FormatUtil::getTimeFormat(stored)),
              stored.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    // The bad values are none at all, an empty text, a plain word, and one with the shape of a
    // time but month 13 and hour 99.
    for (const std::optional<QString> &bad :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("soon")),
          std::optional<QString>(QStringLiteral("2026-13-45T99:00:00.000Z"))})
        EXPECT_EQ(InfoData::displayTime(bad), QString()) << bad.value_or(QStringLiteral("<none>")).toStdString();

    InfoEnv env;
    BookPtr book = env.makeBook("Dates", 10);
    book->createTime = QStringLiteral("not a time");
    InfoDialog dialog(book);
    EXPECT_EQ(dialog.rowValue(QStringLiteral("Created Date")), QString());
    // One unreadable date blanks its own row only; the other still shows its time.
    EXPECT_EQ(dialog.rowValue(QStringLiteral("Update Date")), InfoData::displayTime(SyncEnv::t(10)));
}

TEST(InfoDialogState, TenQuickTapsRevealTheCheck)
{
    BookPtr book = Book::create();
    InfoDialogState state(book);
    // The test passes its own clock to tap, so the gaps are exact and nothing has to wait.
    qint64 now = 100000;
    // A gap of exactly 1000 still counts as quick, which makes nine taps in a row, one short of
    // the reveal.
    for (int i = 0; i < 9; ++i)
        state.tap(now += 1000);
    EXPECT_FALSE(state.showConsistencyCheck);
    state.tap(now += 1001); // one gap too long: the count starts again
    EXPECT_EQ(state.taps.count, 1);
    // The late tap counts as the first of a new series, so eight more make nine and the next one
    // is the tenth.
    for (int i = 0; i < 8; ++i)
        state.tap(now += 300);
    EXPECT_FALSE(state.showConsistencyCheck);
    state.tap(now += 300);
    EXPECT_TRUE(state.showConsistencyCheck);
    state.tap(now += 5000);
    EXPECT_TRUE(state.showConsistencyCheck); // stays for the dialog's life
}

TEST(InfoDialog, SwitchesFollowTheirRulesAndOnlyDoneTouchesTheObject)
{
    InfoEnv env;
    struct Case {
        int permission;
        // Whether a click on the export switch takes effect under this permission.
        bool exportMoves;
    };
    // The bit of value 8 decides: 7 has all the lower bits and is still refused (7 & 8 is 0),
    // while 8 alone is enough.
    for (const Case c : {Case{1, false}, Case{7, false}, Case{8, true}, Case{15, true}}) {
        SCOPED_TRACE(c.permission);
        BookPtr book = env.makeBook("Flags", 10);
        book->permission = c.permission;
        book->isCanSync = true;
        auto result = startTask(InfoDialog::openBook(book));
        auto *dialog = env.waitForDialog<InfoDialog>();
        ASSERT_NE(dialog, nullptr);
        ASSERT_NE(dialog->exportSwitch(), nullptr);
        EXPECT_EQ(dialog->rowValue(QStringLiteral("Export")), "Allow export");
        dialog->exportSwitch()->click();
        // The switch starts on, so a refused click leaves it checked and an accepted one clears
        // it.
        EXPECT_EQ(dialog->exportSwitch()->isChecked(), !c.exportMoves);
        EXPECT_EQ(dialog->rowValue(QStringLiteral("Export")), c.exportMoves ? "Prohibit to export" : "Allow export");
        dialog->syncSwitch()->click(); // no permission needed
        EXPECT_TRUE(book->isCanExport); // nothing reaches the book before Done
        EXPECT_TRUE(book->isCanSync);
        dialog->doneButton()->click();
        ASSERT_TRUE(waitUntil([&] { return result->done; }));
        // The result is the very object that was passed in, changed in place by Done.
        EXPECT_EQ(*result->value, book);
        EXPECT_EQ(book->isCanExport, !c.exportMoves);
        EXPECT_FALSE(book->isCanSync);
    }

    // Cancel: no result, the flags stay.
    BookPtr book = env.makeBook("Cancelled", 10);
    auto cancelled = startTask(InfoDialog::openBook(book));
    auto *dialog = env.waitForDialog<InfoDialog>();
    dialog->syncSwitch()->click();
    dialog->cancelButton()->click();
    // Waiting for the task to end keeps the next waitForDialog from picking up this dialog, since
    // both have the same type.
    ASSERT_TRUE(waitUntil([&] { return cancelled->done; }));
    EXPECT_EQ(*cancelled->value, nullptr);
    EXPECT_TRUE(book->isCanSync);

    // A question book gets its sync flag; sections and items have neither
    // switch and come back unchanged.
    auto q = questionBook(1);
    auto forQuestion = startTask(InfoDialog::openQuestionBook(q));
    dialog = env.waitForDialog<InfoDialog>();
    EXPECT_EQ(dialog->exportSwitch(), nullptr);
    dialog->syncSwitch()->click();
    dialog->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return forQuestion->done; }));
    EXPECT_EQ(q->isCanSync, false);

    BookPtr withSection = env.bookWithSections("Sections", 1);
    auto forSection = startTask(InfoDialog::openSection(withSection->sections->front()));
    dialog = env.waitForDialog<InfoDialog>();
    EXPECT_EQ(dialog->syncSwitch(), nullptr);
    EXPECT_EQ(dialog->exportSwitch(), nullptr);
    EXPECT_FALSE(dialog->rowLabels().contains(QStringLiteral("Access Code")));
    dialog->copyButton()->click();
    // The clipboard must hold the same link that the state builds, here for a section.
    EXPECT_EQ(QApplication::clipboard()->text(), dialog->state().universalLink());
    dialog->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return forSection->done; }));
    EXPECT_EQ(*forSection->value, withSection->sections->front());
}

TEST(InfoDialog, EnterIsDoneAndEscapeClosesWithoutAResult)
{
    InfoEnv env;
    BookPtr book = env.makeBook("Keys", 10);
    auto done = startTask(InfoDialog::openBook(book));
    auto *dialog = env.waitForDialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    // The key is sent to the dialog itself and not to the Done button.
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return done->done; }));
    EXPECT_EQ(*done->value, book);

    auto escaped = startTask(InfoDialog::openBook(book));
    dialog = env.waitForDialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return escaped->done; }));
    // The task did finish, with a null book as its value, so done is awaited before the value is
    // read.
    EXPECT_EQ(*escaped->value, nullptr);
}

TEST(InfoDialog, TheQrButtonShowsTheLinkAsACodeThatCanBeSaved)
{
    InfoEnv env;
    ApiService::serverModel()->setUrl(QStringLiteral("https://folvane.example"));
    BookPtr book = env.makeBook("Coded", 10);
    auto info = startTask(InfoDialog::openBook(book));
    auto *dialog = env.waitForDialog<InfoDialog>();
    ASSERT_NE(dialog, nullptr);
    // The code opens as a second dialog above the first, which stays open below it.
    dialog->qrButton()->click();
    auto *qr = env.waitForDialog<QRDialog>();
    ASSERT_NE(qr, nullptr);
    const QImage code = qr->code();
    ASSERT_FALSE(code.isNull());
    EXPECT_EQ(qr->content().text, dialog->state().universalLink());
    EXPECT_EQ(qr->content().fileName, QStringLiteral("QRCode"));

    const QString folder = env.home.path() + QStringLiteral("/saved");
    QDir().mkpath(folder);
    const QString saved = qr->saveInto(folder);
    // saveInto answers the full path it wrote, made of the folder, the content's file name and the
    // png ending.
    EXPECT_EQ(saved, folder + QStringLiteral("/QRCode.png"));
    EXPECT_EQ(QImage(saved).size(), QSize(540, 780));
    // A second save replaces the first under the same name, leaving no
    // other file; a dangling link of that name is replaced, never written
    // through.
    QFile::resize(saved, 10);
    EXPECT_EQ(qr->saveInto(folder), saved);
    EXPECT_EQ(QImage(saved).size(), QSize(540, 780));
    // Hidden files are listed too, so a temporary file with a leading dot would also show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("QRCode.png")});
    const QString outside = env.home.path() + QStringLiteral("/outside.png");
    ASSERT_TRUE(QFile::remove(saved));
    // The link's target does not exist, so a save that followed the link would create outside.png,
    // which the checks below would notice.
    ASSERT_TRUE(QFile::link(outside, saved));
    EXPECT_EQ(qr->saveInto(folder), saved);
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(QFileInfo(saved).isSymLink());
    EXPECT_EQ(QImage(saved).size(), QSize(540, 780));
    qr->closeButton()->click();
    // Closing the code must bring back the same information dialog before its own Cancel can be
    // clicked.
    ASSERT_TRUE(waitUntil([&] { return Navigator::instance()->topDialog() == dialog; }));
    dialog->cancelButton()->click();
    // The task has to end before env goes out of scope, because its dialog lives in env's
    // navigator.
    ASSERT_TRUE(waitUntil([&] { return info->done; }));
}
