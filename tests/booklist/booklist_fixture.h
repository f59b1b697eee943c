#pragma once

// The ground of the book list tests: the synchronisation environment (a
// signed-in user, books.db, the loopback server and its repository), the
// global configuration as start-up makes it with that user signed in, and a
// fresh book list model. Workgroups are put on the server itself.

#include "shell/shell_fixture.h"
#include "sync/sync_env.h"

#include "app/booklist/book_logic.h"
#include "app/shell/wiring/book_list_wiring.h"
#include "app/booklist/book_model.h"
#include "app/booklist/book_wrapper_item_data_controller.h"
#include "app/session/global_config.h"
#include "base/loading_manager.h"

#include <QSignalSpy>

class BookListTest : public ::testing::Test {
protected:
    std::unique_ptr<SyncEnv> env;
    // The configuration as start-up makes it.
    std::unique_ptr<GlobalConfig> ownedConfig;
    StubUi ui;
    std::unique_ptr<BookModel> model;

    void SetUp() override
    {
        env = std::make_unique<SyncEnv>();
        ownedConfig = std::make_unique<GlobalConfig>();
        ownedConfig->start();
        GlobalConfig &global = *ownedConfig;
        global.clearAllQueues = [] {};
        global.getGlobal().setUi(&ui);
        ASSERT_TRUE(waitUntil([&] { return global.settingsApplied(); }));
        UserBean user;
        user.userId = env->userId;
        user.userName = QStringLiteral("ann@example.com");
        user.firstName = QStringLiteral("Ann");
        user.lastName = QStringLiteral("Lee");
        global.assignUser(user);
        model = makeBookModel();
        logic().services = coreOperations();
    }

    // The core's own operations behind the book list, as the program's
    // wiring fills them, but for the quick share, which stays empty (the
    // tests that send one fill it). The folder chooser asks the platform's
    // picker, which the tests script.
    static BookListCorePorts coreOperations()
    {
        BookListCorePorts ports = BookListWiring::corePorts();
        ports.updateSharing = {};
        return ports;
    }

    void TearDown() override
    {
        model.reset();
        env->settle();
        QCoreApplication::processEvents();
        ownedConfig.reset();
        env.reset();
    }

    GlobalConfig &global() { return GlobalConfig::getInitilazedInstance(); }
    BookLogic &logic() { return model->logic(); }

    // A workgroup on the server with the signed-in user as a member (by
    // default accepted), sharing the given books.
    static Json workgroup(const QString &id, const QString &owner, const QStringList &books,
                          const QString &state = QStringLiteral("accepted"))
    {
        Json shared = Json::array();
        for (const QString &b : books)
            shared.push_back(b.toStdString());
        return Json{{"workgroupId", id.toStdString()},
                    {"owner", {{"userName", owner.toStdString()}}},
                    {"members", Json::array({{{"userName", "ann@example.com"}, {"state", state.toStdString()}}})},
                    {"sharedBooks", shared}};
    }

    // A stored book of the user with one section; `files` file items.
    BookPtr storedBook(const QString &title, int time, int files = 0, bool uploaded = false)
    {
        BookPtr book = env->makeBook(title, time);
        SectionsPtr section = env->addSection(book, QStringLiteral("S"), time);
        for (int i = 0; i < files; ++i)
            env->addFile(book, section, QStringLiteral("f%1.txt").arg(i), QByteArray("content ") + title.toUtf8()
                             + QByteArray::number(i), time, 0, uploaded);
        env->storeLocal(book);
        return book;
    }

    QStringList shownIds() const
    {
        QStringList ids;
        for (const auto &entry : model->books)
            ids << entryIdOf(*entry);
        return ids;
    }
    QStringList shownTitles() const
    {
        QStringList titles;
        for (const auto &entry : model->books)
            titles << (entry->isQuestionBook() ? QString()
                                               : std::static_pointer_cast<NormalBookWrapper>(entry)->book->title());
        return titles;
    }
    BookWrapperPtr shown(const QString &id) const
    {
        for (const auto &entry : model->books)
            if (entryIdOf(*entry) == id)
                return entry;
        return nullptr;
    }
    std::optional<QString> configRow(const QString &id)
    {
        const auto row = runTask(SQLIteService::getInstance().getConfig(id));
        return row ? row->value : std::nullopt;
    }
};
