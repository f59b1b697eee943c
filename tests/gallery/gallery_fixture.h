#pragma once

#include "app/sections/section_host.h"
#include "app/kit/navigator.h"
#include "app/kit/dialogs/busy_overlay.h"
#include "books/book_folder_tree.h"
#include "l10n/app_localizations.h"
#include "books/attachments.h"
#include "books/book.h"
#include "books/file.h"
#include "books/headline.h"
#include "books/sections.h"
#include "support/app/dialog_focus.h"
#include "support/app/gallery.h"
#include "support/temp_home.h"
#include "base/async.h"
#include "base/format_util.h"
#include "base/loading_manager.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <functional>
#include <memory>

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
    auto *heading = new QLabel(sampleText("My books", "マイブック"));
    QFont font = heading->font();
    font.setPointSize(18);
    font.setWeight(QFont::Medium);
    heading->setFont(font);
    layout->addWidget(heading);
    for (const auto &[en, ja] : {std::pair{"Safety manual 2026", "安全マニュアル 2026"},
                                 std::pair{"Product catalogue", "製品カタログ"},
                                 std::pair{"Training: first week", "研修：最初の一週間"}}) {
        auto *row = new QLabel(QStringLiteral("▢  ") + sampleText(en, ja));
        row->setMinimumHeight(40);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    return page;
}

// In each language and at each width: a fresh navigator with a page and the
// overlay installed; `open` opens what is to be shown, `settle` lets it come
// to rest, then the host is shot.
inline void shootNavigator(const QString &name, const std::function<void(Navigator *)> &open,
                           const std::function<void()> &settle = [] { QApplication::processEvents(); })
{
    Gallery::inEachLanguage([&] {
        for (int width : galleryWidths) {
            const auto navigator = std::make_unique<Navigator>();
            Navigator *nav = navigator.get();
            // Each shot's own overlay count: what one left up goes with it.
            const LoadingManager loading;
            nav->resize(width, galleryHeight);
            nav->push(galleryPage(), Navigator::homeRoute());
            BusyOverlay::install(nav);
            nav->show();
            // Each dialog is checked as it opens, before the shot's own
            // steps move the focus on.
            QSet<QDialog *> opened;
            QObject::connect(nav, &Navigator::routesChanged, nav, [nav, &opened, &name] {
                QDialog *top = nav->topDialog();
                if (top && !opened.contains(top)) {
                    opened.insert(top);
                    expectDialogOpensOnAField(*nav, name);
                }
            });
            open(nav);
            settle();
            Gallery::shoot(*nav, name, width, galleryHeight);
        }
    });
}

class GalleryTest : public ::testing::Test {
protected:
    // A busy overlay count of this test's own.
    LoadingManager loading;

    void shootHost(const QString &name, const std::function<void(Navigator *)> &open)
    {
        shootNavigator(name, open);
    }
};

// A private home for the section and item pages (each shot hands its pages
// a host of its own).
class GallerySectionHostTest : public GalleryTest {
protected:
    TempHome home;
};

// A section appended to the book's list.
inline SectionsPtr gallerySection(const BookPtr &book, const QString &title, const QString &description = {})
{
    Sections::Args args;
    args.bookId = book->id;
    args.title = title;
    args.manualOrder = int(book->sections->size());
    SectionsPtr s = Sections::create(args);
    s->sectionDescription = description;
    book->sections->push_back(s);
    return s;
}

// A file item appended to the section's list, its file placed under the
// section's book folder (the file itself is not written). The title is the
// name unless given.
inline AttachmentsPtr galleryFileItem(const SectionsPtr &s, const QString &name, const QString &type,
                                      bool uploaded = true, const QString &title = {})
{
    File::Args args;
    args.id = FormatUtil::getUUID();
    args.bookId = s->bookId;
    args.sectionId = s->id;
    args.originalFileName = name;
    args.title = title.isEmpty() ? name : title;
    args.attachmentType = type;
    args.isUploaded = uploaded;
    args.attachmentPath = BookFolderTree::attachmentPath(s->bookId.value_or(QStringLiteral("B")), *s->id, *args.id);
    Attachments::Args item;
    item.id = args.id;
    item.file = File::create(args);
    AttachmentsPtr a = Attachments::create(item);
    s->attachments.push_back(a);
    return a;
}

// A headline item appended to the section's list.
inline void galleryHeadlineItem(const SectionsPtr &s, const QString &title, const QString &text, const QString &colour)
{
    Headline::Args args;
    args.headlineTitle = title;
    args.headlineDescription = text;
    HeadlinePtr h = Headline::create(args);
    h->headlineColor = colour;
    Attachments::Args item;
    item.id = h->id;
    item.headline = h;
    s->attachments.push_back(Attachments::create(item));
}
