#pragma once

// A signed-in user with books stored locally and on the loopback server,
// loaded for the section and item pages as the shell would load them.

#include "sync/sync_env.h"

#include "app/sections/items/item_logic.h"
#include "app/sections/section_logic.h"
#include "app/sections/items/item_model.h"
#include "app/sections/section_host.h"
#include "app/sections/section_model.h"
#include "base/loading_manager.h"

#include <QSignalSpy>

inline FolvanexServer::Fault failing(int status, int times = 1)
{
    FolvanexServer::Fault fault;
    fault.status = status;
    fault.times = times;
    return fault;
}
inline FolvanexServer::Fault dropping()
{
    FolvanexServer::Fault fault;
    fault.drop = true;
    return fault;
}

class SectionEnv : public SyncEnv {
public:
    QStringList errorToasts;
    int plainToasts = 0;

    // The pages' host, as the shell would hand it to them: each test has
    // its own.
    std::shared_ptr<SectionHost> sections = std::make_shared<SectionHost>();

    SectionEnv()
    {
        QObject::connect(LoadingManager::instance(), &LoadingManager::errorToast, &context,
                         [this](const QString &message, int) { errorToasts << message; });
        QObject::connect(LoadingManager::instance(), &LoadingManager::plainToast, &context,
                         [this](const QString &) { ++plainToasts; });
    }
    ~SectionEnv()
    {
        settle();
        QTest::qWait(20);
    }

    SectionHost &host() { return *sections; }

    // Stores the book on both sides (files included) and loads the user's
    // books for the pages, with this one open.
    BookPtr publish(const BookPtr &book)
    {
        storeLocal(book);
        runSync();
        host().ownBooks = localBooks();
        host().ownBookId = book->id;
        return host().book();
    }
    BookPtr loaded(const QString &id)
    {
        for (const auto &b : host().ownBooks)
            if (b->id == id)
                return b;
        return nullptr;
    }
    void openSection(const SectionsPtr &section) { host().ownSectionId = section->id; }

    // A book with n sections "S0".."S{n-1}" of one small file each.
    BookPtr bookWithSections(const QString &title, int n, int time = 10)
    {
        BookPtr book = makeBook(title, time);
        for (int i = 0; i < n; ++i) {
            SectionsPtr s = addSection(book, QStringLiteral("S%1").arg(i), time + i);
            addFile(book, s, QStringLiteral("f%1.pdf").arg(i), QByteArray("%PDF-") + QByteArray::number(i), time);
        }
        return book;
    }

    // Titles of the listed sections, in order.
    static QStringList titles(const std::vector<SectionsPtr> &sections)
    {
        QStringList out;
        for (const auto &s : sections)
            out << s->title.value_or(QString());
        return out;
    }

    // Each item's order equals its position, in memory and in its row.
    void expectItemOrder(const SectionsPtr &section)
    {
        const auto rows = runTask(SQLIteService::getInstance().getAttachmentsFromSectionId(*section->id));
        std::map<QString, int> stored;
        for (const auto &row : rows)
            stored[*row->id] = row->manualOrder.value_or(-100);
        ASSERT_EQ(rows.size(), section->attachments.size());
        for (size_t i = 0; i < section->attachments.size(); ++i) {
            const auto &item = section->attachments[i];
            EXPECT_EQ(item->manualOrder.value_or(-1), int(i)) << "memory, position " << i;
            EXPECT_EQ(stored[*item->id], int(i)) << "row, position " << i;
        }
    }

    // A file outside the book folder tree, as a user would pick or drop it.
    QString outsideFile(const QString &relative, const QByteArray &content)
    {
        const QString path = home.path() + QStringLiteral("/outside/") + relative;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
            throw std::runtime_error("cannot write outside file");
        return path;
    }

private:
    QObject context;
};
