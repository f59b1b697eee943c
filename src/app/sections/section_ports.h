#pragma once

#include "books/file_or_web_section.h"
#include "base/records/record_ptr.h"
#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The dialogs and pages the section page reaches, kept by the section
// pages' host (SectionPage fills in its own where one is left empty).
struct SectionPorts {
    // The section dialog for a section; the edited section or none (a list
    // of sections when one was made per picked file).
    std::function<QCoro::Task<std::vector<SectionsPtr>>(SectionsPtr)> sectionDialog;
    // The copy dialog; the target books, none when cancelled.
    std::function<QCoro::Task<std::vector<BookPtr>>(QString bookId)> copyDialog;
    // The book list's information dialog.
    std::function<QCoro::Task<>(SectionsPtr)> infoDialog;
    // The bookmark dialog; the section with its bookmark rewritten, none
    // when cancelled.
    std::function<QCoro::Task<SectionsPtr>(SectionsPtr)> bookmarkDialog;
    // Opens a section tapped on the book's map view.
    using SectionOpener = std::function<QCoro::Task<>(SectionsPtr)>;
    // The map view editor. When it saved or removed the map view: the
    // pictures it replaced, which the server may delete once it holds
    // the uploaded book; none when it was cancelled.
    std::function<QCoro::Task<std::optional<QStringList>>(BookPtr, SectionOpener)> mapViewEditor;
    // The map view player of the book, as a page of its own.
    std::function<QCoro::Task<>(BookPtr, SectionOpener)> mapViewPlayer;
    // The player shown in place of the whole page while the book is
    // shown as a map; null when it is not. `showGrid` is called when the
    // player's grid button asks for the sections.
    std::function<QWidget *(BookPtr, SectionOpener, std::function<void()> showGrid, QWidget *parent)> mapViewInPage;
    // Whether the book is still shown as a map.
    std::function<bool(QString bookId)> showsMapView;
    // The autoplay dialog of the book.
    std::function<QCoro::Task<>(BookPtr)> autoplay;
    std::function<QCoro::Task<>(BookPtr)> importSection;
    // One picked photo or video path, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>()> pickMedia;
};
