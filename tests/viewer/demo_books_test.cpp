/*
 * Seeds a test server with demo data, signs a client in as one seeded user, syncs, and gathers the
 * Image and Text attachments from the local books. Each item then gets its own viewer, which is
 * polled until its page settles. The order is fixed: the cookie needs the user id, and the books
 * are read only after the sync.
 */
#include "viewer_fixtures.h"

#include "sync/sync_env.h"

#include "app/viewer/file_viewer.h"
#include "app/viewer/picture/image_viewer_page.h"
#include "app/viewer/picture/text_viewer_page.h"
#include "server/demo_seed.h"

#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QTest>

// The demo organisation that scripts/run serves: every picture and text of
// the demo user's books opens in the viewer, whether the synchronisation
// brought it into the book folder or the viewer has to fetch it.
TEST(DemoBooks, EveryPictureAndTextOpensInTheViewer)
{
    SyncEnv env;
    DemoSeed::fill(env.server, env.server.baseUrl(), env.home.path() + QStringLiteral("/credentials.txt"));
    QString annId;
    // Used only to read the id; the callback changes nothing on the user.
    env.server.editUser(QStringLiteral("ann@demo.folvanex.test"), [&](FolvanexServer::User &user) { annId = user.userId; });
    ASSERT_FALSE(annId.isEmpty());
    signInClient(env.core, annId, env.server.issueCookie(annId), env.server.baseUrl());
    env.runSync();

    std::vector<FileOrWebSection> items;
    for (const BookPtr &book : env.localBooks())
        for (const SectionsPtr &section : book->sections.value_or(std::vector<SectionsPtr>{}))
            for (const AttachmentsPtr &item : section->attachments)
                if (item->file && (item->file->attachmentType == QStringLiteral("Image")
                                   || item->file->attachmentType == QStringLiteral("Text")))
                    items.push_back(FileOrWebSection::fromFile(item->file));
    // Without this floor an empty list would skip the loop below and pass.
    ASSERT_GE(items.size(), 6u);

    for (const FileOrWebSection &item : items) {
        SCOPED_TRACE(item.file->originalFileName->toStdString());
        FileViewer viewer({item}, 0);
        viewer.resize(800, 600);
        viewer.show();
        ASSERT_TRUE(waitUntil([&] { return viewer.currentPage(); }, 20000));
        if (auto *image = qobject_cast<ImageViewerPage *>(viewer.currentPage())) {
            // Waiting for failure too lets a broken picture fail at once, not after 20 seconds.
            ASSERT_TRUE(waitUntil([&] { return image->isLoaded() || image->failed(); }, 20000));
            EXPECT_TRUE(image->isLoaded());
        } else {
            auto *text = qobject_cast<TextViewerPage *>(viewer.currentPage());
            ASSERT_TRUE(text);
            ASSERT_TRUE(waitUntil([&] { return !text->isLoading(); }, 20000));
            // A failed load leaves its message as the content, so checking for non-empty text
            // alone would accept it.
            EXPECT_FALSE(text->content().startsWith(QStringLiteral("Error loading file")));
            EXPECT_FALSE(text->content().isEmpty());
        }
    }
}
