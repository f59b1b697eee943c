/*
 * Keeps the display state of a PDF page free of any widget. loaded() settles the layout and the
 * first edge flags, and viewMoved() then turns positions into new flags; until loaded() has run it
 * gives none, because _followsPages is still false. pageChanged() and toggleThumbnails() emit
 * changed() only when their value differs, so a listener may call back without looping.
 */
#include "app/viewer/pdf/pdf_viewer_model.h"

#include "app/viewer/viewer_events.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>

namespace {
constexpr int bothEdges = ViewerScrollPhysicsChangeEvent::atStart | ViewerScrollPhysicsChangeEvent::atEnd;
}

PdfViewerModel::PdfViewerModel(const QString &userDirection, const QString &userMode, QObject *parent)
    : QObject(parent),
      _direction(userDirection == QLatin1String("Vertical") ? Direction::vertical : Direction::horizontal),
      _singlePage(userMode == QLatin1String("Single"))
{
}

int PdfViewerModel::loaded(int pageCount)
{
    _pageCount = pageCount;
    if (pageCount == 1) {
        _direction = Direction::horizontal;
        _singlePage = true;
    }
    _scrollFlags = (_direction == Direction::vertical || pageCount == 1) ? bothEdges
                                                                          : ViewerScrollPhysicsChangeEvent::atStart;
    // Reads the flags set just above: atStart alone is left only for a sideways document whose
    // page count is not 1.
    _followsPages = _scrollFlags == ViewerScrollPhysicsChangeEvent::atStart;
    emit changed();
    return _scrollFlags;
}

std::optional<int> PdfViewerModel::viewMoved(int pageNumber, double horizontalOffset)
{
    if (!_followsPages)
        return std::nullopt;
    // With 5 pages, page 1 at offset 0 gives atStart, page 1 scrolled to 30 gives 0, and page 5
    // gives atEnd at any offset.
    const int flags = (pageNumber == 1 && horizontalOffset == 0.0 ? ViewerScrollPhysicsChangeEvent::atStart : 0)
                      | (pageNumber == _pageCount ? ViewerScrollPhysicsChangeEvent::atEnd : 0);
    // _lastPageNumber starts at 0, which no 1-based page matches, so the first move is reported
    // even if its flags equal those from loaded().
    if (pageNumber == _lastPageNumber && flags == _scrollFlags)
        return std::nullopt;
    _lastPageNumber = pageNumber;
    _scrollFlags = flags;
    return flags;
}

void PdfViewerModel::pageChanged(int pageNumber)
{
    const int index = pageNumber - 1;
    if (index == _selectedPageIndex)
        return;
    _selectedPageIndex = index;
    emit changed();
}

void PdfViewerModel::toggleThumbnails(std::optional<bool> show)
{
    const bool wanted = show.value_or(!_showThumbnails);
    if (wanted == _showThumbnails)
        return;
    _showThumbnails = wanted;
    emit changed();
}

double PdfViewerModel::steppedZoom(double current, double step) { return std::clamp(current + step, minZoom, maxZoom); }

// 1.05 counts as not zoomed and goes to 2; 1.25 goes back to 1.
double PdfViewerModel::toggledZoom(double current) { return std::abs(current - 1.0) >= 0.1 ? 1.0 : 2.0; }

bool PdfViewerModel::zoomDiffers(double current, double wanted) { return std::abs(current - wanted) > 0.01; }
