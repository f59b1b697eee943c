#pragma once

#include "app/kit/thumbnails/thumbnail_widget.h"
#include "support/temp_home.h"
#include "support/test_core.h"
#include "base/workers/md5_queue_manager.h"
#include "media/thumbnail_util.h"

#include <gtest/gtest.h>

#include <QDir>

// A test of thumbnails shown on screen: each starts with no generator and an
// empty picture cache in a home of its own, and leaves no generator or digest
// queue behind for the next test.
class ThumbnailTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ThumbnailUtil::resetInstanceForTesting();
        ThumbnailWidget::clearCacheForTesting();
    }
    void TearDown() override
    {
        ThumbnailUtil::resetInstanceForTesting();
    }
    // Where a test puts the input file `name`.
    QString inputPath(const QString &name) const
    {
        return QDir(home.path()).filePath(QStringLiteral("in/") + name);
    }
    TempHome home;
    // The test's own core: its digest queue and book store go with it.
    TestCore core;
};
