#pragma once

#include "app/kit/thumbnails/thumbnail_widget.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "base/workers/md5_queue_manager.h"
#include "media/thumbnail_util.h"

#include <gtest/gtest.h>

#include <QDir>

// A test of thumbnails shown on screen: each has a generator of its own and
// an empty picture cache in a home of its own, and leaves no digest queue
// behind for the next test.
class ThumbnailTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The generator goes before the core whose digest queue its workers
        // may use.
        generator.reset();
    }
    // Where a test puts the input file `name`.
    QString inputPath(const QString &name) const
    {
        return QDir(home.path()).filePath(QStringLiteral("in/") + name);
    }
    TempHome home;
    // The test's own core: its digest queue and book store go with it.
    TestCore core;
    // The test's own generator, current while it lives.
    std::unique_ptr<ThumbnailUtil> generator = std::make_unique<ThumbnailUtil>();
};
