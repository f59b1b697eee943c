// The road a new user walks, end to end: the program started as main starts
// it (Program::start: the default server from "--server", the real start-up,
// the real secure storage on the test keyring) against the real
// folvanex-server program with its demo seed. Signed in through the real
// sign-in dialog, the seeded books are listed without any refresh; a second
// start on the same folders lists them again without signing in; Logout from
// the account dialog returns to the sign-in screen; the second demo user
// signs in and sees the books shared with them.

#include "road_program.h"
#include "support/app/program_state.h"
#include "support/run_task.h"

#include "app/account/login_dialog.h"
#include "app/account/switch_account_dialog.h"
#include "app/booklist/book_list_model.h"
#include "app/booklist/book_list_view.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_tile_delegate.h"
#include "app/runner/exec_answer_pages.h"
#include "app/runner/exec_dialogs.h"
#include "app/runner/exec_questions_page.h"
#include "app/runner/run_logic.h"
#include "app/runner/question_book_start_page.h"
#include "app/runner/choice_row.h"
#include "app/kit/navigator.h"
#include "app/shell/burger_menu.h"
#include "app/session/global_config.h"
#include "app/session/global_model.h"
#include "app/shell/main_page.h"
#include "app/shell/main_window.h"
#include "app/shell/program.h"
#include "app/booklist/book_logic.h"
#include "app/booklist/book_page.h"
#include "base/async.h"
#include "app/kit/thumbnails/document_preview_service.h"
#include "app/kit/thumbnails/thumbnail_widget.h"
#include "app/kit/thumbnails/tile_thumbnails.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "app/sections/section_page.h"
#include "app/viewer/file_viewer.h"
#include "app/viewer/web/web_viewer_page.h"
#include "books/attachments.h"
#include "books/book_copy_files.h"
#include "books/book_folder_tree.h"
#include "books/map_view.h"
#include "sqlite/sqlite_database.h"
#include "books/file.h"
#include "books/sections.h"
#include "app/studio/books/confirm_update_revision_dialog.h"
#include "app/studio/books/question_book_basic_dialog.h"
#include "app/studio/books/question_book_grid_model.h"
#include "app/studio/books/question_book_grid_view.h"
#include "app/studio/books/question_books_tab.h"
#include "app/studio/library/question_list_model.h"
#include "app/studio/results/question_result_list_box.h"
#include "app/studio/results/question_results_tab.h"
#include "app/studio/home/studio_bottom_bar.h"
#include "app/studio/home/studio_tab_row.h"
#include "app/studio/home/questions_home_page.h"
#include "app/studio/home/questions_home_logic.h"
#include "app/session/state_scope.h"
#include "app/studio/library/questions_tab.h"
#include "questions/config_data_manager.h"
#include "account/current_user.h"
#include "books/store/sqlite_service.h"
#include "questions/book_wrapper.h"
#include "account/record_context.h"
#include "platform/secure_storage.h"
#include "sync/synchronization_service.h"
#include "base/file_util.h"
#include "base/format_util.h"
#include "base/loading_manager.h"
#include "runner/answer_states/selection_result.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <iostream>

namespace {

// The folvanex-server program over a state folder, seeded on its first run.
class ServerProgram {
public:
    // clientHome: the program's home, where the seed writes the demo user's
    // question library (as scripts/run has it do).
    explicit ServerProgram(QString folder, QString clientHome = {})
        : _folder(std::move(folder)), _clientHome(std::move(clientHome))
    {
    }
    ~ServerProgram()
    {
        if (_process.state() != QProcess::NotRunning) {
            _process.kill();
            _process.waitForFinished(10000);
        }
    }
    bool start()
    {
        _process.setProcessChannelMode(QProcess::MergedChannels);
        // Passwords at a test's cost (the program's own is far higher).
        QStringList arguments{QStringLiteral("--data"), _folder, QStringLiteral("--seed"),
                              QStringLiteral("--password-iterations"), QStringLiteral("1000")};
        if (!_clientHome.isEmpty())
            arguments << QStringLiteral("--client-home") << _clientHome;
        _process.start(QStringLiteral(FOLVANEX_SERVER_EXE), arguments);
        if (!_process.waitForStarted(10000))
            return false;
        static const QRegularExpression listening(QStringLiteral("^Listening on (http://127\\.0\\.0\\.1:\\d+)$"),
                                                  QRegularExpression::MultilineOption);
        QString output;
        return waitUntil(
                   [&] {
                       output += QString::fromUtf8(_process.readAll());
                       if (const auto match = listening.match(output); match.hasMatch())
                           _url = match.captured(1);
                       return !_url.isEmpty() || _process.state() == QProcess::NotRunning;
                   },
                   // Seeding the demo accounts (their password hashes) under
                   // the sanitizers, eight walks at once on a busy machine,
                   // took more than a minute.
                   180000)
            && !_url.isEmpty();
    }
    QString url() const { return _url; }
    // An account of demo-credentials.txt by its line ("verified user",
    // "second user").
    Account account(const QString &line) const
    {
        QFile file(QDir(_folder).filePath(QStringLiteral("demo-credentials.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QRegularExpression pattern(QRegularExpression::escape(line)
                                         + QStringLiteral(":\\s+(\\S+)\\s+password\\s+(\\S+)"));
        const auto match = pattern.match(QString::fromUtf8(file.readAll()));
        return match.hasMatch() ? Account{match.captured(1), match.captured(2)} : Account{};
    }

private:
    QString _folder;
    QString _clientHome;
    QProcess _process;
    QString _url;
};

// The program's folders and the demo server of one walk.
class Road : public ::testing::Test {
protected:
    QTemporaryDir state;
    std::unique_ptr<ServerProgram> server;
    Account ann, bob;
    QByteArray previousHome;

    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            GTEST_SKIP() << "no session bus: run under scripts/test or scripts/with-keyring";
        server = std::make_unique<ServerProgram>(state.filePath(QStringLiteral("server")),
                                                 state.filePath(QStringLiteral("home")));
        ASSERT_TRUE(server->start());
        ann = server->account(QStringLiteral("verified user"));
        bob = server->account(QStringLiteral("second user"));
        ASSERT_FALSE(ann.email.isEmpty());
        ASSERT_FALSE(bob.email.isEmpty());
        previousHome = qgetenv("FOLVANEX_HOME");
        qputenv("FOLVANEX_HOME", state.filePath(QStringLiteral("home")).toUtf8());
        // The secure storage of the program: the keyring, not a stand-in.
        SecureStorage::setStorageForTesting(nullptr);
        Program::configureApplication();
    }
    void TearDown() override
    {
        qputenv("FOLVANEX_HOME", previousHome);
        // What went wrong is often long before the failure: a failed walk
        // keeps its folders, the program's daily log among them.
        if (HasFailure()) {
            state.setAutoRemove(false);
            std::cerr << "the walk's folders (the program's log in home/support/log): "
                      << state.path().toStdString() << std::endl;
        }
    }

    static QStringList annBooks()
    {
        return {QStringLiteral("Product Guide"),
                QStringLiteral("Recipes"),
                QStringLiteral("Shared Notes (editable)"),
                QStringLiteral("Team Handbook (read only)"),
                QStringLiteral("Training"),
                QStringLiteral("Travel Journal")};
    }
};

TEST_F(Road, SignInListsTheBooksAndASecondStartListsThemAgain)
{
    {
        ProgramRun first(server->url());
        ASSERT_TRUE(first.started());
        EXPECT_EQ(first.window().windowTitle(), QStringLiteral("Folvane X"));
        first.signIn(ann);
        EXPECT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks(); }, 60000))
            << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(SecureStorage::memoryOnly());
    }
    {
        // The same folders again: the stored account is signed in, and its
        // books are listed with no sign-in and no refresh.
        ProgramRun second(server->url());
        ASSERT_TRUE(second.started());
        EXPECT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks(); }, 60000))
            << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
        EXPECT_FALSE(second.signInShown());
        ASSERT_TRUE(GlobalConfig::getInitilazedInstance().user());
        EXPECT_EQ(GlobalConfig::getInitilazedInstance().user()->userName, ann.email);
    }
}

// Logout on the real keyring returns to the sign-in screen, and the second
// demo user then sees the books shared with them, not the first user's.
TEST_F(Road, LogoutReturnsToSignInAndTheSecondUserSeesTheSharedBooks)
{
    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());
    run.signIn(ann);
    EXPECT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks(); }, 60000));
    run.logout();
    run.signIn(bob);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QStringList titles = ProgramRun::shownTitles();
            return titles.contains(QStringLiteral("Product Guide")) && titles.contains(QStringLiteral("Training"))
                && titles.contains(QStringLiteral("Team Handbook (read only)"))
                && !titles.contains(QStringLiteral("Recipes"));
        },
        60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    run.logout();
}

// The burger menu's entry of that title, tapped.
void openFromMenu(ProgramRun &run, const QString &title)
{
    run.page().openDrawer();
    // The entry as the drawer shows it once built, pressed from the keyboard.
    const auto shownEntry = [&]() -> QPushButton * {
        for (QPushButton *button : run.page().menu()->findChildren<QPushButton *>(QStringLiteral("menuEntry")))
            if (button->property("title").toString() == title && button->isVisible())
                return button;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return run.page().drawerOpen() && run.page().menu()->built() && shownEntry(); }))
        << title.toStdString();
    QPushButton *entry = shownEntry();
    entry->setFocus();
    QTest::keyClick(entry, Qt::Key_Space);
}

// The studio, opened from the menu.
void openStudio(ProgramRun &run, QuestionsHomePage *&studio)
{
    ASSERT_NO_FATAL_FAILURE(openFromMenu(run, QStringLiteral("Question Studio")));
    ASSERT_TRUE(waitUntil([&] {
        return (studio = qobject_cast<QuestionsHomePage *>(run.page().currentPageWidget())) != nullptr;
    }));
}

// The burger menu's "Question Studio" opens the studio on its questions tab
// with the demo user's library, a question of every type, as the seed wrote
// it into the program's question store.
TEST_F(Road, TheMenusQuestionStudioShowsTheUsersQuestions)
{
    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());
    run.signIn(ann);
    // The first synchronisation ends (its busy overlay with it).
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !LoadingManager::isShown(); }, 60000));
    QuestionsHomePage *studio = nullptr;
    ASSERT_NO_FATAL_FAILURE(openStudio(run, studio));
    EXPECT_FALSE(run.page().drawerOpen());
    QPointer<QuestionsTab> tab = studio->questionsTab();
    ASSERT_TRUE(waitUntil([&] { return tab && tab->isVisible() && tab->listModel()->rowCount() == 9; }, 30000))
        << tab->listModel()->rowCount();
    QStringList types;
    for (int row = 0; row < tab->listModel()->rowCount(); ++row)
        types << tab->listModel()->index(row).data(QuestionListModel::TypeRole).toString();
    types.sort();
    EXPECT_EQ(types, (QStringList{"Connect", "FillBlank", "FreeText", "Order", "Point", "Scale", "SelPic", "Select",
                                  "Selective"}));
    EXPECT_EQ(tab->listModel()->index(1).data(Qt::DisplayRole).toString(),
              QStringLiteral("Put the steps of the fire drill in order."));

    // Signed out, nobody's library is on screen: the book list replaces the
    // studio.
    ASSERT_TRUE(waitUntil([&] { return !LoadingManager::isShown(); }, 60000));
    run.logout();
    EXPECT_TRUE(waitUntil([&] { return !tab || tab->listModel()->rowCount() == 0; }, 30000));
    EXPECT_TRUE(waitUntil([&] { return run.page().shownPage() == QStringLiteral("Folvane"); }));
}

// The studio's books and results on the demo organisation: the seed's
// studio book is in the grid; an exam made with the header dialog appears
// beside it; the seed's book, published from the edit view, reaches the book
// list; and the results tab lists what the demo users answered on the server.
TEST_F(Road, TheStudioMakesAndPublishesBooksAndShowsTheirResults)
{
    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());
    run.signIn(ann);
    // The first synchronisation ends (its busy overlay with it).
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks(); }, 60000));
    ASSERT_TRUE(waitUntil([&] { return !LoadingManager::isShown(); }, 60000));
    QuestionsHomePage *studio = nullptr;
    ASSERT_NO_FATAL_FAILURE(openStudio(run, studio));
    ASSERT_TRUE(waitUntil([&] { return studio->questionsTab()->isVisible(); }));
    // The studio asks for the latest results as it opens (its first drawing,
    // in the turn after the page is built), under the busy overlay, which
    // takes the clicks until the answers are in.
    ASSERT_TRUE(waitUntil([&] {
        return studio->logic().scope().questionModel().initialized && !LoadingManager::isShown();
    }, 30000));
    QTest::mouseClick(studio->questionsTab()->tabRow()->button(QuestionsTabState::books), Qt::LeftButton);
    QPointer<QuestionBooksTab> books = studio->booksTab();
    ASSERT_TRUE(waitUntil([&] { return books && books->isVisible(); }));
    auto rowOf = [&](const QString &title) {
        QuestionBookGridModel *model = books->gridModel();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row).data(Qt::DisplayRole).toString() == title)
                return row;
        return -1;
    };
    const QString seeded = QStringLiteral("Workshop Induction");
    ASSERT_TRUE(waitUntil([&] { return rowOf(seeded) >= 0; }, 30000));

    // A new exam through the add menu and the header dialog.
    QAction *exam = books->addMenu()->actions().value(0);
    ASSERT_TRUE(exam);
    EXPECT_EQ(exam->data().toString(), QStringLiteral("Exam"));
    exam->trigger();
    QuestionBookBasicDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<QuestionBookBasicDialog *>(run.navigator().topDialog())); }));
    QTest::keyClicks(dialog->titleField(), QStringLiteral("Evacuation Exam"));
    dialog->timeField()->clear();
    QTest::keyClicks(dialog->timeField(), QStringLiteral("15"));
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return rowOf(QStringLiteral("Evacuation Exam")) >= 0; }, 30000));
    EXPECT_EQ(books->gridModel()->index(rowOf(QStringLiteral("Evacuation Exam"))).data(QuestionBookGridModel::TypeRole).toString(),
              QStringLiteral("Exam"));

    // The seeded book published from the edit view.
    QTest::mouseClick(books->editButton(), Qt::LeftButton);
    ASSERT_TRUE(books->editing());
    QuestionBookGridView *grid = books->gridView();
    grid->scrollTo(books->gridModel()->index(rowOf(seeded)));
    QApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(rowOf(seeded)).center());
    ASSERT_TRUE(waitUntil([&] { return books->logic().selectedCount() == 1; }));
    QTest::mouseClick(books->bottomBar()->button(0), Qt::LeftButton);
    ConfirmUpdateRevisionDialog *prompt = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (prompt = qobject_cast<ConfirmUpdateRevisionDialog *>(run.navigator().topDialog())); }));
    QTest::mouseClick(prompt->okButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] {
        const int row = rowOf(seeded);
        return row >= 0 && books->gridModel()->index(row).data(QuestionBookGridModel::PublishedRole).toInt() == 1;
    }, 30000));
    QTest::mouseClick(books->doneButton(), Qt::LeftButton);

    // The results the demo users left on the server.
    QTest::mouseClick(books->tabRow()->button(QuestionsTabState::results), Qt::LeftButton);
    QPointer<QuestionResultsTab> results = studio->resultsTab();
    auto listed = [](QuestionResultListBox *list, const QString &name) {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->rowTexts(row).value(0) == name)
                return true;
        return false;
    };
    ASSERT_TRUE(waitUntil([&] {
        return results && results->isVisible() && listed(results->examList(), QStringLiteral("Workshop Safety Check"))
               && listed(results->questionnaireList(), QStringLiteral("Training Feedback"));
    }, 30000));

    // The published book is in the book list beside the normal books.
    ASSERT_NO_FATAL_FAILURE(openFromMenu(run, QStringLiteral("Folvane")));
    EXPECT_TRUE(waitUntil([&] {
        if (!GlobalConfig::exists() || !GlobalConfig::getInitilazedInstance().hasBook())
            return false;
        for (const auto &entry : GlobalConfig::getInitilazedInstance().getBook().allBooks)
            if (entry->isQuestionBook()
                && std::static_pointer_cast<QuestionBookWrapper>(entry)->book->title() == seeded)
                return true;
        return false;
    }, 30000));
}

// The question book titled `title`, tapped on the book list as a user taps
// its tile; its start page once it shows.
QuestionBookStartPage *openQuestionBookFromList(ProgramRun &run, const QString &title)
{
    const auto shownView = [&]() -> BookListView * {
        for (BookListView *view : run.window().findChildren<BookListView *>())
            if (view->isVisible())
                return view;
        return nullptr;
    };
    if (!waitUntil([&] { return shownView() != nullptr; }, 5000)) {
        openFromMenu(run, QStringLiteral("Folvane"));
        if (!waitUntil([&] { return shownView() != nullptr; }, 30000))
            return nullptr;
    }
    BookListView *view = nullptr;
    int row = -1;
    const bool listed = waitUntil(
        [&] {
            view = shownView();
            if (!view || LoadingManager::isShown())
                return false;
            for (int i = 0; i < view->rows().rowCount(); ++i) {
                const BookWrapperPtr entry = view->rows().entryAt(i);
                if (entry && entry->isQuestionBook()
                    && std::static_pointer_cast<QuestionBookWrapper>(entry)->book->title() == title) {
                    row = i;
                    return true;
                }
            }
            return false;
        },
        60000);
    if (!listed)
        return nullptr;
    const QModelIndex index = view->rows().index(row);
    view->scrollTo(index);
    QApplication::processEvents();
    const QRect cell = view->visualRect(index);
    const QRect tile = view->tiles().tileRect(cell);
    const QRect button = view->tiles().downloadButtonRect(cell, view->rows().entryAt(row));
    // On the tile, beside its download button if it shows one.
    QPoint at = tile.center();
    for (const QPoint candidate : {tile.center(), tile.center() + QPoint(0, tile.height() / 4),
                                   tile.topLeft() + QPoint(tile.width() / 4, tile.height() / 4)})
        if (!button.contains(candidate)) {
            at = candidate;
            break;
        }
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QuestionBookStartPage *start = nullptr;
    waitUntil([&] {
        return (start = qobject_cast<QuestionBookStartPage *>(run.navigator().currentPage())) != nullptr;
    }, 30000);
    return start;
}

// Start pressed with the mouse; the run page once its first page shows.
ExecQuestionsPage *pressStart(ProgramRun &run, QuestionBookStartPage *start)
{
    if (!waitUntil([&] { return start->startButton() && start->startButton()->isEnabled(); }, 10000))
        return nullptr;
    QTest::mouseClick(start->startButton(), Qt::LeftButton);
    ExecQuestionsPage *page = nullptr;
    waitUntil([&] {
        page = qobject_cast<ExecQuestionsPage *>(run.navigator().currentPage());
        return page && (page->answerPage() || page->resultScreen());
    }, 30000);
    return page;
}

// The choice of the run's dialog on top, pressed with the mouse.
void chooseInDialog(ProgramRun &run, ExecDialogs::Choice choice)
{
    ExecChoiceDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = qobject_cast<ExecChoiceDialog *>(run.navigator().topDialog())); }));
    ASSERT_TRUE(dialog->button(choice));
    QTest::mouseClick(dialog->button(choice), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return run.navigator().topDialog() == nullptr; }));
}

// Whether the run's only question (a Select) has its first option picked.
bool firstPicked(ExecQuestionsPage *page)
{
    const ExecQuestionModelPtr model = page->logic().model();
    if (!model || !model->questions || model->questions->empty())
        return false;
    const auto state = std::dynamic_pointer_cast<SelectionResult>(model->resultFor(model->questions->front()));
    return state && state->resluts.value(model->questions->front().answers->front().id, false);
}

// Two users on one computer and the demo's once-only quiz, opened from the
// book list each time: Ann pauses with an answer given, Bob (who shares the
// quiz) is offered nothing and starts afresh, Ann resumes her own answer and
// sends it, and the quiz then offers her no Start, neither at once nor after
// she signs in again.
TEST_F(Road, TwoUsersOnOneComputerKeepTheirOwnPausedRunAndAOnceOnlyQuizRunsOnce)
{
    const QString quiz = QStringLiteral("Team Quiz");
    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());
    run.signIn(ann);

    // Ann picks the first answer and pauses.
    QuestionBookStartPage *start = openQuestionBookFromList(run, quiz);
    ASSERT_TRUE(start);
    ASSERT_TRUE(start->onceOnlyLabel());
    EXPECT_FALSE(start->resumeBox());
    ExecQuestionsPage *page = pressStart(run, start);
    ASSERT_TRUE(page);
    auto *select = qobject_cast<ExecSelectQuestionsPage *>(page->answerPage());
    ASSERT_TRUE(select);
    QTest::mouseClick(select->rows()[0], Qt::LeftButton);
    ASSERT_TRUE(firstPicked(page));
    QTest::mouseClick(select->pauseButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(chooseInDialog(run, ExecDialogs::chosePause));
    ASSERT_TRUE(waitUntil([&] { return run.navigator().currentPage() == start && start->resumeBox(); }));
    QTest::mouseClick(start->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookStartPage *>(run.navigator().currentPage()) == nullptr; }));
    run.logout();

    // Bob, on the same computer: no resume box, a fresh run; leaving it
    // keeps nothing of his and removes nothing of Ann's.
    run.signIn(bob);
    start = openQuestionBookFromList(run, quiz);
    ASSERT_TRUE(start);
    waitUntil([&] { return start->resumeBox() != nullptr; }, 1000);
    EXPECT_FALSE(start->resumeBox()) << "Ann's paused run is offered to Bob";
    page = pressStart(run, start);
    ASSERT_TRUE(page);
    select = qobject_cast<ExecSelectQuestionsPage *>(page->answerPage());
    ASSERT_TRUE(select);
    EXPECT_FALSE(firstPicked(page)) << "Bob's run holds Ann's answer";
    QTest::mouseClick(select->abortButton(), Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(chooseInDialog(run, ExecDialogs::choseAbort));
    ASSERT_TRUE(waitUntil([&] { return run.navigator().currentPage() == start; }));
    QTest::mouseClick(start->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookStartPage *>(run.navigator().currentPage()) == nullptr; }));
    run.logout();

    // Ann resumes her own answer and sends it.
    run.signIn(ann);
    start = openQuestionBookFromList(run, quiz);
    ASSERT_TRUE(start);
    ASSERT_TRUE(waitUntil([&] { return start->resumeBox() != nullptr; })) << "Ann's paused run is gone";
    EXPECT_TRUE(start->resumeBox()->isChecked());
    page = pressStart(run, start);
    ASSERT_TRUE(page);
    select = qobject_cast<ExecSelectQuestionsPage *>(page->answerPage());
    ASSERT_TRUE(select);
    EXPECT_TRUE(firstPicked(page)) << "Ann's own answer did not come back";
    QTest::mouseClick(select->nextButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return page->resultScreen() != nullptr; }));
    QTest::mouseClick(page->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return run.navigator().currentPage() == start && start->answeredLabel(); }, 30000))
        << "no answered state after Done";
    EXPECT_EQ(start->answeredLabel()->text(), QStringLiteral("Already answered."));
    EXPECT_FALSE(start->startButton());
    QTest::mouseClick(start->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookStartPage *>(run.navigator().currentPage()) == nullptr; }));

    // The same tile again in this session, and after signing in again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "same session" : "signed in again");
        if (round == 1) {
            run.logout();
            run.signIn(ann);
        }
        start = openQuestionBookFromList(run, quiz);
        ASSERT_TRUE(start);
        ASSERT_TRUE(waitUntil([&] { return start->answeredLabel() != nullptr; }, 5000));
        EXPECT_FALSE(start->startButton()) << "the once-only quiz offers Start again";
        QTest::mouseClick(start->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return qobject_cast<QuestionBookStartPage *>(run.navigator().currentPage()) == nullptr; }));
    }
    run.logout();
}

// Two accounts on one computer holding the same books, Ann two of Bob's:
// after Ann synchronised, Bob still lists his own books and those shared
// with him; an edit Bob has not sent yet is neither shown to Ann nor sent
// in her name, and goes up once Bob is back.
TEST_F(Road, TwoAccountsOnOneComputerKeepTheirOwnBooksAndUnsentEdits)
{
    const QString notes = QStringLiteral("Shared Notes (editable)");
    const QString edited = QStringLiteral("Shared Notes, edited by Bob");
    const QStringList bobsBooks = {QStringLiteral("Product Guide"), notes, QStringLiteral("Team Handbook (read only)"),
                                   QStringLiteral("Training")};
    const auto showsAll = [](const QStringList &wanted, const QStringList &unwanted = {}) {
        const QStringList titles = ProgramRun::shownTitles();
        for (const QString &t : wanted)
            if (!titles.contains(t))
                return false;
        for (const QString &t : unwanted)
            if (titles.contains(t))
                return false;
        return true;
    };
    // Waits until the sign-in's synchronisation and its uploads are over.
    const auto settled = [] {
        return !LoadingManager::isShown() && !SynchronizationService::getInstance().uploading;
    };
    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());

    // Bob synchronises here first, so that later he is sent only what
    // changed; then Ann.
    run.signIn(bob);
    ASSERT_TRUE(waitUntil([&] { return showsAll(bobsBooks) && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    run.logout();
    run.signIn(ann);
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks() && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    run.logout();

    // Bob again: his books and the shared ones.
    run.signIn(bob);
    ASSERT_TRUE(waitUntil([&] { return showsAll(bobsBooks) && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();

    // He renames his shared notes; the change is not sent (as when he is
    // offline): it waits in the store for his next synchronisation.
    const QString notesId = ProgramRun::bookIdOf(notes);
    ASSERT_FALSE(notesId.isEmpty());
    auto &store = SQLIteService::getInstance();
    const qint64 revision = runTask(store.getBaseRevisionById(notesId));
    BookPtr book = runTask(store.getBookBean(notesId));
    ASSERT_TRUE(book);
    book->setTitle(edited);
    book->updateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
    runTask(store.updateBook(book));
    run.logout();

    // Ann signs in and synchronises: the notes as the server has them.
    run.signIn(ann);
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::shownTitles() == annBooks() && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    run.logout();

    // Bob comes back: his rename is there and goes up, in his session.
    run.signIn(bob);
    EXPECT_TRUE(waitUntil([&] { return showsAll({edited}, {notes}); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(waitUntil([&] { return runTask(store.getBaseRevisionById(notesId)) > revision && settled(); }, 60000))
        << "Bob's rename was not accepted by the server";
    run.logout();

    // Ann receives it.
    run.signIn(ann);
    EXPECT_TRUE(waitUntil([&] { return showsAll({edited}, {notes}) && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    run.logout();
}

// Two accounts on one computer holding the same book: Ann gives the shared
// notes a map view and a cover of her own without sending them (as when she
// is offline). Bob, signed in next, neither sees them nor sends them with his
// own unsent rename, and his synchronisation leaves Ann's files as they are;
// once Ann is back they are hers again and go up in her session.
TEST_F(Road, AnUnsentMapViewAndCoverStayWithTheirAccount)
{
    const QString notes = QStringLiteral("Shared Notes (editable)");
    const QString annsCode = QStringLiteral("246810");
    const auto settled = [] {
        return !LoadingManager::isShown() && !SynchronizationService::getInstance().uploading;
    };
    const auto listed = [](const QString &title) { return ProgramRun::shownTitles().contains(title); };
    const auto signedInId = [] { return GlobalConfig::getInitilazedInstance().user()->userId.value_or(QString()); };
    // The server's record of the book, as its own store holds it.
    const QString serverDb = state.filePath(QStringLiteral("server/server.db"));
    const auto serverBook = [&](const QString &id) {
        const auto db = SqliteDatabase::openForReading(serverDb);
        return db->queryValue(QStringLiteral("SELECT form FROM items WHERE id = ?"), {id}).value_or(QVariant()).toString();
    };
    const auto serverCoverMd5 = [&](const QString &id) {
        const auto db = SqliteDatabase::openForReading(serverDb);
        return db->queryValue(QStringLiteral("SELECT md5 FROM blobs WHERE key = ?"), {id + QStringLiteral("/Cover.png")})
            .value_or(QVariant())
            .toString();
    };
    const auto fileText = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    ProgramRun run(server->url());
    ASSERT_TRUE(run.started());
    auto &store = SQLIteService::getInstance();

    // Bob holds the notes and renames them, unsent.
    run.signIn(bob);
    ASSERT_TRUE(waitUntil([&] { return listed(notes) && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    const QString notesId = ProgramRun::bookIdOf(notes);
    ASSERT_FALSE(notesId.isEmpty());
    const qint64 bobsRevision = runTask(store.getBaseRevisionById(notesId));
    {
        BookPtr book = runTask(store.getBookBean(notesId));
        ASSERT_TRUE(book);
        book->setTitle(QStringLiteral("Shared Notes, renamed by Bob"));
        book->updateTime = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        runTask(store.updateBook(book));
    }
    run.logout();

    // Ann holds them too and gives them a map view and a cover, unsent.
    run.signIn(ann);
    ASSERT_TRUE(waitUntil([&] { return listed(notes) && settled(); }, 60000))
        << ProgramRun::shownTitles().join(QLatin1Char('|')).toStdString();
    const QString annId = signedInId();
    QImage picture(40, 60, QImage::Format_RGB32);
    picture.fill(QColor(0x80, 0x20, 0x40));
    QByteArray annsCover;
    {
        QBuffer buffer(&annsCover);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    {
        BookPtr book = runTask(store.getBookBean(notesId));
        ASSERT_TRUE(book);
        const QString now = FormatUtil::getTimeFormat(QDateTime::currentDateTimeUtc());
        MapViewConfig::Args args;
        args.bookId = notesId;
        args.exitCode = annsCode;
        args.defaultImage = 1;
        args.createTime = now;
        args.updateTime = now;
        ASSERT_TRUE(MapViewService::saveSync(*book, MapViewConfig(args)));
        QDir().mkpath(QFileInfo(book->cover()).absolutePath());
        QFile cover(book->cover());
        ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
        cover.write(annsCover);
        cover.close();
        book->coverUpdateTime = now;
        book->updateTime = now;
        runTask(store.updateBook(book));
    }
    const QString annsMd5 = QString::fromLatin1(QCryptographicHash::hash(annsCover, QCryptographicHash::Md5).toHex());
    const QByteArray annsMapView = fileText(*BookCopyFiles::mapViewFilePath(notesId, annId));
    run.logout();

    // Bob: his rename goes up, without Ann's map view or cover; he sees
    // neither, and Ann's files wait for her untouched.
    run.signIn(bob);
    EXPECT_TRUE(waitUntil([&] { return runTask(store.getBaseRevisionById(notesId)) > bobsRevision && settled(); }, 60000))
        << "Bob's rename was not accepted by the server";
    EXPECT_TRUE(serverBook(notesId).contains(QStringLiteral("renamed by Bob")));
    EXPECT_FALSE(serverBook(notesId).contains(annsCode)) << "Ann's map view went up in Bob's session";
    EXPECT_NE(serverCoverMd5(notesId), annsMd5) << "Ann's cover went up in Bob's session";
    {
        BookPtr book = runTask(store.getBookBean(notesId));
        ASSERT_TRUE(book);
        EXPECT_FALSE(book->mapView && book->mapView->exitCode == annsCode) << "Bob sees Ann's map view";
        EXPECT_NE(fileText(book->cover()), annsCover) << "Bob sees Ann's cover";
    }
    const QString annsFiles = BookCopyFiles::folderOf(notesId, annId).value_or(QString());
    EXPECT_EQ(fileText(annsFiles + QStringLiteral("/MapView.json")), annsMapView);
    EXPECT_EQ(fileText(annsFiles + QStringLiteral("/Cover.png")), annsCover);
    run.logout();

    // Ann again: her map view and cover are hers, and go up in her session.
    run.signIn(ann);
    EXPECT_TRUE(waitUntil(
        [&] { return serverBook(notesId).contains(annsCode) && serverCoverMd5(notesId) == annsMd5 && settled(); }, 60000))
        << "Ann's map view and cover did not reach the server";
    {
        BookPtr book = runTask(store.getBookBean(notesId));
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->mapView && book->mapView->exitCode == annsCode);
        EXPECT_EQ(fileText(book->cover()), annsCover);
    }
    run.logout();
}

} // namespace

namespace {

// The program started with the demo server as its document preview service
// (as scripts/run starts it): in the first user's guide, the text file's
// tile shows its text, and the Word document without PDF rendition opens in
// the viewer through the server's own preview.
TEST_F(Road, ATextFilesTileShowsItsTextAndAnOfficeFileOpensThroughTheLocalPreview)
{
    struct Unset {
        ~Unset() { DocumentPreviewService::setAddress(QString()); }
    } unsetLater;
    ProgramRun run(server->url(), {QStringLiteral("--preview-service"), server->url()});
    ASSERT_TRUE(run.started());
    ASSERT_NO_FATAL_FAILURE(run.signIn(ann));
    ASSERT_TRUE(waitUntil([&] { return ProgramRun::shownTitles().contains(QStringLiteral("Product Guide")); }, 60000));
    EXPECT_EQ(DocumentPreviewService::address(), server->url());

    // The guide opens as a tap opens it.
    BookModel &books = GlobalConfig::getInitilazedInstance().getBook();
    auto *bookPage = qobject_cast<BookPage *>(run.page().currentPageWidget());
    ASSERT_TRUE(bookPage);
    BookWrapperPtr guide;
    for (const auto &entry : books.books)
        if (!entry->isQuestionBook()
            && std::static_pointer_cast<NormalBookWrapper>(entry)->book->title() == QStringLiteral("Product Guide"))
            guide = entry;
    ASSERT_TRUE(guide);
    fireAndForget(books.logic().select(guide, bookPage->dialogs().openEntry));
    SectionPage *sections = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (sections = qobject_cast<SectionPage *>(run.navigator().currentPage())); }, 30000));

    auto fileOf = [&](const QString &sectionTitle) -> FilePtr {
        for (const SectionsPtr &section : sections->model()->sections())
            if (section && section->title == sectionTitle)
                for (const AttachmentsPtr &item : section->attachments)
                    if (item && item->file)
                        return item->file;
        return nullptr;
    };
    FilePtr notes;
    ASSERT_TRUE(waitUntil([&] { return (notes = fileOf(QStringLiteral("Notes"))) != nullptr; }, 30000));
    // The section page's own tile pictures: the text, not the Text icon
    // (the file comes with the synchronisation).
    auto *tiles = sections->findChild<TileThumbnails *>();
    ASSERT_TRUE(tiles);
    const QImage textIcon = ThumbnailWidget::placeholder(QStringLiteral("Text")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_TRUE(waitUntil([&] {
        return tiles->picture(notes, QSize(160, 160)).toImage().convertToFormat(QImage::Format_ARGB32) != textIcon;
    }, 60000));

    // The Word document without rendition, opened as the item list opens it.
    FilePtr minutes;
    for (const SectionsPtr &section : sections->model()->sections())
        if (section && section->title == QStringLiteral("Office document"))
            for (const AttachmentsPtr &item : section->attachments)
                if (item && item->file && item->file->originalFileName == QStringLiteral("Minutes.docx"))
                    minutes = item->file;
    ASSERT_TRUE(minutes);
    const std::shared_ptr<SectionHost> host = sections->model()->sharedHost();
    ASSERT_TRUE(host->openViewer);
    std::vector<FileOrWebSection> pages{FileOrWebSection::fromFile(minutes)};
    fireAndForget(host->openViewer(sections->model()->book(), std::move(pages), 0));
    WebViewerPage *web = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (web = run.window().findChild<WebViewerPage *>()) != nullptr; }, 60000));
    // Kept by the callbacks: one may come after the wait.
    const auto text = std::make_shared<QString>();
    ASSERT_TRUE(waitUntil([&] {
        web->webView()->page()->toPlainText([text](const QString &t) { *text = t; });
        return text->contains(QStringLiteral("This document has no PDF rendition."));
    }, 60000)) << text->toStdString();
    EXPECT_EQ(web->webView()->page()->url().path(), QStringLiteral("/gview"));
}

} // namespace
