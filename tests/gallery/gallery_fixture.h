#pragma once

#include "app/navigation/navigator.h"
#include "app/widget/busy_overlay.h"
#include "l10n/app_localizations.h"
#include "support/gallery.h"
#include "util/async.h"
#include "util/loading_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>

#include <functional>

// The widths every screen is shown at: below and above the 600-pixel
// threshold of the dialog frame.
inline const int galleryWidths[] = {599, 1000};
constexpr int galleryHeight = 720;

// A plain page standing in for the screen a dialog opens over.
inline QWidget *galleryPage()
{
    auto *page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0xF5, 0xF6, 0xF9));
    page->setPalette(palette);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(24, 24, 24, 24);
    auto *heading = new QLabel(tr2("My books", "マイブック"));
    QFont font = heading->font();
    font.setPointSize(18);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    layout->addWidget(heading);
    for (const auto &[en, ja] : {std::pair{"Safety manual 2026", "安全マニュアル 2026"},
                                 std::pair{"Product catalogue", "製品カタログ"},
                                 std::pair{"Training: first week", "研修：最初の一週間"}}) {
        auto *row = new QLabel(QStringLiteral("▢  ") + tr2(en, ja));
        row->setMinimumHeight(40);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return page;
}

// A fresh navigator with a page and the overlay installed; the body opens
// what is to be shown, then the host is shot at each width.
class GalleryTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        LoadingManager::resetForTest();
        Navigator::resetForTest();
    }

    void shootHost(const QString &name, const std::function<void(Navigator *)> &open)
    {
        Gallery::inEachLanguage([&] {
            for (int width : galleryWidths) {
                LoadingManager::resetForTest();
                Navigator::resetForTest();
                Navigator *nav = Navigator::instance();
                nav->resize(width, galleryHeight);
                nav->push(galleryPage(), Navigator::homeRoute());
                BusyOverlay::install(nav);
                nav->show();
                open(nav);
                QApplication::processEvents();
                Gallery::shoot(*nav, name, width, galleryHeight);
                LoadingManager::reset();
            }
        });
    }
};
