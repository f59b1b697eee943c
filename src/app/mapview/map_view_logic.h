#pragma once

#include "app/mapview/map_view_state.h"

#include <QCoroTask>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The preparations and rules of the map view screens, apart from their
// widgets: what the player and the editor show is read from MapViewState.
namespace MapViewLogic {

// "", "Mapview_BG1.png" ... "Mapview_BG9.png", indexed by defaultImage.
const QStringList &defaultBackgrounds();
// The resource of a built-in background (1 to 9); empty for any other.
QString backgroundAsset(int defaultImage);
// The pixel size of a picture file, none when it is missing or cannot be
// decoded.
std::optional<QSizeF> pictureSize(const QString &path);
// The stored picture of a map view in its book folder; none when the name
// is not a single safe file name or the book id names no folder.
std::optional<QString> storedPicturePath(const Book &book, const MapViewConfig &config);

// Prepares the player for the book: true when it has a map view whose
// picture can be shown. A missing own picture gives false, but the model
// and `from` are already published.
QCoro::Task<bool> initPlayer(BookPtr book, SectionOpener logic, MapViewFrom from);
// The same at once (it reads only a picture's header).
bool initPlayerNow(BookPtr book, SectionOpener logic, MapViewFrom from);
// Prepares the editor for the book: a copy of its map view, or a new one
// on a random built-in background.
QCoro::Task<> initEditor(BookPtr book, SectionOpener logic);

// The exit code that makes a kiosk: exactly six ASCII digits.
bool isValidExitCode(const QString &code);
// The player is a kiosk: the map view has a valid exit code. A stored code
// that is not six digits could never be typed into the six digit boxes, so
// the player offers its leave buttons instead of locking the user in.
bool isKiosk(const MapViewConfig &config);
// Logs a stored exit code that is not six digits; true when it did.
bool reportBadExitCode(const MapViewConfig &config);
// The digits entered leave the kiosk.
bool exitCodeMatches(const QString &entered, const MapViewConfig &config);

// ---- the editor ----
enum class DoneState { save, remove, disabled };
DoneState doneState(const MapViewConfig &config, const PreviewImageModel &picture);
bool previewEnabled(const MapViewConfig &config, const PreviewImageModel &picture);

// Stores the digits entered as the exit code and republishes.
void setExitCode(const QString &code);
// Adds an area for the first unused section, 100 x 100 pixels in the
// middle of a W x H box, in preset colour `colourIndex` (the first area
// also places an unplaced exit area in the box's top-left corner). False
// when the book has no sections.
bool addArea(double W, double H, int colourIndex);
// The map view started anew on built-in background `defaultImage`.
QCoro::Task<> clear(int defaultImage);
// The picture at `path` copied into the temporary folder under its own
// name, as the new background. The empty text (nothing changed) when the
// copy fails.
QCoro::Task<QString> useAlbumPicture(QString path);
// The built-in background chosen in the chooser.
QCoro::Task<> useDefaultBackground(int defaultImage);

// A 0..14 index of a preset colour, drawn evenly.
int randomColourIndex();
// A built-in background drawn evenly from 1 to 9.
int randomBackground();

} // namespace MapViewLogic
