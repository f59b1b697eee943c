// A published question book shows one cover wherever it appears: on its
// book-list tile, on its start page and in the studio's result rows.

#include "exec_fixture.h"

#include "app/booklist/book_tile_delegate.h"
#include "app/kit/thumbnails/book_cover_cache.h"
#include "app/studio/results/question_result_list_box.h"
#include "app/studio/results/question_results_tab_logic.h"
#include "questions/book_wrapper.h"
#include "questions/question_result.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>

using namespace runner_fixture;

namespace {

TEST(CoverChoice, TileStartPageAndResultRowShowTheSameCover)
{
    ExecScreensEnv env;
    struct Case {
        const char *what;
        bool fileThere;
        std::optional<QString> defaultCover;
    };
    const QColor colour(0x20, 0x90, 0x40);
    for (const Case &c : {Case{"a book with a cover file", true, QStringLiteral("DefaultCover5")},
                          Case{"a book whose cover file is missing", false, QStringLiteral("DefaultCover9")},
                          Case{"a book without cover", false, std::nullopt}}) {
        SCOPED_TRACE(c.what);
        PublishedQuestionBookPtr book = env.publish({question("FreeText", {})}, {}, true);
        book->defaultCover = c.defaultCover;
        // Synchronised books carry the cover's name even when the file has
        // not arrived (yet). No time stamp: the tile used to ask for one and
        // the start page did not.
        book->additionalValues["coverFileName"] = "cover.png";
        book->coverUpdateTime.reset();
        // Every case publishes the same book again: no file of the last one
        // may stay behind.
        QFile::remove(book->cover());
        QByteArray bytes;
        if (c.fileThere) {
            QDir().mkpath(book->baseDirPath());
            QImage picture(120, 90, QImage::Format_RGB32);
            picture.fill(colour);
            ASSERT_TRUE(picture.save(book->cover()));
            QFile file(book->cover());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }

        const QString tile = BookTileDelegate::coverPath(QuestionBookWrapper(book));
        QuestionBookStartPage *start = env.openStart(book);
        EXPECT_EQ(start->coverPath(), tile);
        // Offscreen: the card draws that picture.
        ASSERT_TRUE(waitUntil([&] { return start->coverReady(); }));
        const QImage card = start->coverCard()->grab().toImage();
        const QImage expected = BookCoverCache::decode(tile, card.size());
        const QPoint probe(card.width() / 2, card.height() / 3);
        EXPECT_EQ(QColor(card.pixel(probe)), QColor(expected.pixel(probe)));
        env.nav->pop();

        // The result summary the server sends for this book: its picture
        // when it has one, and its built-in cover's name.
        Json json = {{"bookId", book->id->toStdString() + ":1"}, {"questionBookName", "Q"}, {"examineeNumber", 1}};
        json["bookCoverImage"] = bytes.toBase64().toStdString();
        json["defaultCover"] = c.defaultCover ? Json(c.defaultCover->toStdString()) : Json(nullptr);
        const QuestionResultsTabLogic::Row row = QuestionResultsTabLogic::rowOf(ExamResult::fromJson(json));
        const QSize size(52, 40);
        const QImage shown = QuestionResultListBox::coverImage(row, size);
        if (c.fileThere) {
            EXPECT_EQ(tile, book->cover());
            EXPECT_EQ(QColor(shown.pixel(26, 20)), colour);
        } else {
            EXPECT_EQ(row.defaultCover, tile);
            EXPECT_EQ(shown, BookCoverCache::decode(tile, size));
        }
    }
}

} // namespace
