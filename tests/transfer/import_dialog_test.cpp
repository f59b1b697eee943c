/*
 * Checks the import dialog and the state object that runs its files one after another. Most tests
 * replace the importer with a fake that answers by file name, so success, failure, an exception
 * and a long-running import can be produced without archives. The state calls the importer for
 * each file, keeps the results by index and reports scrolling by signal, while the dialog turns
 * this into its title, bar, rows and button. The last test uses the default importer to check
 * which names it accepts.
 */
#include "app/kit/navigator.h"
#include "app/transfer/import_file_dialog.h"
#include "app/transfer/import_file_dialog_state.h"
#include "l10n/app_localizations.h"
#include "support/run_task.h"
#include "support/temp_home.h"
#include "base/async.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>

#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <stdexcept>

namespace {

QList<PickedFile> files(const QStringList &names)
{
    // The paths lead nowhere, which is enough for an importer that looks at the name only.
    QList<PickedFile> list;
    for (const QString &name : names)
        list.append(PickedFile{name, QStringLiteral("/nowhere/") + name});
    return list;
}

// Answers by the file's name: "fail…" fails, "throw…" throws, "hold…"
// waits until released, anything else succeeds.
struct FakeImports {
    // Held by shared pointers so that the test and a running import see the same values: the test
    // sets released while the import is still waiting on it.
    std::shared_ptr<bool> released = std::make_shared<bool>(false);
    std::shared_ptr<QStringList> started = std::make_shared<QStringList>();

    ImportFileDialogState::Importer importer() const
    {
        // Copied to locals so that the lambda holds the pointers and not this object.
        auto released = this->released;
        auto started = this->started;
        return [released, started](PickedFile file, std::function<void(int)> progress) -> QCoro::Task<ImportResultPtr> {
            *started << file.name;
            // Reported before any waiting, so a held import can be seen standing at 50 percent.
            progress(50);
            if (file.name.startsWith(QLatin1String("hold")))
                while (!*released)
                    co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            if (file.name.startsWith(QLatin1String("throw")))
                throw std::runtime_error("importer broke");
            if (file.name.startsWith(QLatin1String("fail")))
                co_return std::make_shared<ImportErrorResult>(QStringLiteral("Broken archive: ") + file.name);
            co_return std::make_shared<ImportSuccessResult>(QStringLiteral("ID-") + file.name);
        };
    }
};

class ImportDialogTest : public ::testing::Test {
protected:
    TempHome home;
    void SetUp() override
    {
        L10n::load(QLocale(QStringLiteral("en")));
        navigator = std::make_unique<Navigator>();
        navigator->resize(800, 800);
        navigator->show();
    }
    void TearDown() override { navigator.reset(); }

    std::unique_ptr<Navigator> navigator;
};

TEST_F(ImportDialogTest, CountsSuccessesShowsFailuresAndScrollsWithTheRun)
{
    FakeImports fake;
    struct Case {
        QStringList names;
        int succeed;
        std::vector<int> scrolls;
    };
    QStringList nine, ten, twelve;
    for (int i = 0; i < 12; ++i) {
        if (i < 9)
            nine << QStringLiteral("b%1.fvx").arg(i);
        if (i < 10)
            ten << QStringLiteral("b%1.fvx").arg(i);
        twelve << QStringLiteral("b%1.fvx").arg(i);
    }
    // The scroll offsets start with the tenth file and grow by 45, the height of a plain row. Nine
    // files give none, ten give 45, and twelve give 12 - 9 = 3 steps: 45, 90 and 135.
    const std::vector<Case> cases{
        {{QStringLiteral("a.fvx"), QStringLiteral("fail.fvx"), QStringLiteral("c.fvz")}, 2, {}},
        {nine, 9, {}},
        {ten, 10, {45}},
        {twelve, 12, {45, 90, 135}},
        {{QStringLiteral("throw.fvx"), QStringLiteral("ok.fvx")}, 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString());
        ImportFileDialogState state(files(c.names));
        state.importer = fake.importer();
        std::vector<int> scrolls;
        QObject::connect(&state, &ImportFileDialogState::scrollTo, [&](int offset) { scrolls.push_back(offset); });
        runTask(state.generateFile());
        EXPECT_EQ(state.succeed, c.succeed);
        EXPECT_EQ(state.current, c.names.size());
        // Set after an ordinary run as well: it says that the run is over, not that the user
        // stopped it.
        EXPECT_TRUE(state.canceled);
        EXPECT_EQ(state.phase(), ImportFileDialogState::Phase::Finished);
        EXPECT_EQ(scrolls, c.scrolls);
        for (int i = 0; i < c.names.size(); ++i) {
            // Every file must have a result, even one whose importer threw, as it is dereferenced
            // next.
            ASSERT_TRUE(state.success[size_t(i)]);
            const bool bad = c.names[i].startsWith(QLatin1String("fail")) || c.names[i].startsWith(QLatin1String("throw"));
            EXPECT_EQ(state.success[size_t(i)]->isSuccess(), !bad);
        }
    }
    // An importer that throws ends in an error result with its text.
    ImportFileDialogState broken(files({QStringLiteral("throw.fvx")}));
    broken.importer = fake.importer();
    runTask(broken.generateFile());
    EXPECT_EQ(broken.success[0]->message, QStringLiteral("importer broke"));
}

TEST_F(ImportDialogTest, TheDialogShowsTheCountTheBarAndTheFailureAndClosesWhenDone)
{
    FakeImports fake;
    auto *dialog = new ImportFileDialog(files({QStringLiteral("a.fvx"), QStringLiteral("fail.fvx"), QStringLiteral("c.fvz")}));
    dialog->state()->importer = fake.importer();
    bool closed = false;
    // The coroutine takes the dialog and the flag as parameters, which are copied into its frame.
    // The flag is set only once showDialog returns, that is, when the dialog has closed.
    auto show = [](ImportFileDialog *d, bool *closed) -> QCoro::Task<> {
        co_await Navigator::instance()->showDialog(d, d->routeOptions());
        *closed = true;
    };
    fireAndForget(show(dialog, &closed));
    QPointer<ImportFileDialog> guard(dialog);
    dialog->start();
    ASSERT_TRUE(waitUntil([&] { return dialog->state()->canceled; }));
    // The title and the bar count successes, not files handled: all three were run, but one
    // failed.
    EXPECT_EQ(dialog->title()->text(), QStringLiteral("Import Book (2/3)"));
    EXPECT_EQ(dialog->bar()->value(), 2);
    EXPECT_EQ(dialog->bar()->maximum(), 3);
    EXPECT_EQ(dialog->list()->model()->index(1, 0).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Broken archive: fail.fvx"));
    // The failed row has its message line.
    EXPECT_EQ(dialog->list()->sizeHintForRow(1), 89);
    // A row without a message is 45 high, so the message line above accounts for the other 44.
    EXPECT_EQ(dialog->list()->sizeHintForRow(0), 45);
    EXPECT_EQ(dialog->button()->text(), QStringLiteral("Done"));
    // Escape and taps beside it do not close it; Done does.
    EXPECT_FALSE(dialog->canPop());
    dialog->button()->click();
    // The waiting coroutine may resume only on a later turn of the event loop, so the flag is
    // waited for.
    ASSERT_TRUE(waitUntil([&] { return closed; }));
}

TEST_F(ImportDialogTest, StoppingFinishesTheRunningImportAndStartsNoOther)
{
    FakeImports fake;
    // The held file comes first, so the run is certain to be in its first import when the button
    // is pressed.
    ImportFileDialog dialog(files({QStringLiteral("hold.fvx"), QStringLiteral("b.fvx"), QStringLiteral("c.fvx"),
                                   QStringLiteral("d.fvx"), QStringLiteral("e.fvx")}));
    dialog.state()->importer = fake.importer();
    EXPECT_EQ(dialog.button()->text(), QStringLiteral("Cancel Import"));
    dialog.start();
    ASSERT_TRUE(waitUntil([&] { return !fake.started->isEmpty(); }));
    EXPECT_EQ(dialog.state()->percent, 50);
    dialog.button()->click();
    // Stopping lasts until the running import returns; the button stays disabled meanwhile, so the
    // request cannot be repeated.
    EXPECT_EQ(dialog.state()->phase(), ImportFileDialogState::Phase::Stopping);
    EXPECT_EQ(dialog.button()->text(), QStringLiteral("Cancel Import……"));
    EXPECT_FALSE(dialog.button()->isEnabled());
    *fake.released = true;
    ASSERT_TRUE(waitUntil([&] { return dialog.state()->canceled; }));
    EXPECT_EQ(*fake.started, QStringList{QStringLiteral("hold.fvx")});
    // The import that was under way when the user stopped still counts as a success, hence 1 of 5.
    EXPECT_EQ(dialog.state()->succeed, 1);
    EXPECT_EQ(dialog.title()->text(), QStringLiteral("Import Book (1/5)"));
    // Files that were never started have no result at all, which differs from an error result.
    for (size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(dialog.state()->success[i]);
    EXPECT_EQ(dialog.button()->text(), QStringLiteral("Done"));
    EXPECT_TRUE(dialog.button()->isEnabled());
}

TEST_F(ImportDialogTest, OnlyExactExtensionsAreImported)
{
    // These cover a different letter case, a section archive, a foreign extension and a known
    // extension that is not the last one.
    for (const QString &name : {QStringLiteral("a.FVX"), QStringLiteral("a.fvs"), QStringLiteral("a.zip"),
                                QStringLiteral("a.fvx.bak")}) {
        const ImportResultPtr result =
            runTask(ImportFileDialogState::defaultImporter()(PickedFile{name, QStringLiteral("/nowhere/") + name}, {}));
        EXPECT_FALSE(result->isSuccess());
        EXPECT_EQ(result->message, QStringLiteral("Not correct file")) << name.toStdString();
    }
    // A real extension is opened (and here fails on the missing file).
    const ImportResultPtr missing =
        runTask(ImportFileDialogState::defaultImporter()(PickedFile{QStringLiteral("a.fvx"), QStringLiteral("/nowhere/a.fvx")}, {}));
    EXPECT_FALSE(missing->isSuccess());
    // Any other message shows that the name was accepted and the failure came later, with the
    // missing file.
    EXPECT_NE(missing->message, QStringLiteral("Not correct file"));
}

} // namespace
