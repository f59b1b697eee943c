#pragma once

#include "app/kit/dialogs/dialog_frame.h"

#include <QCoroTask>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QToolButton;

// One QR code of a text: the encoding, the picture card a user saves, and
// the links that go into codes.
namespace QrCode {
// The code of the text, `scale` pixels per module, black on white with a
// quiet zone of four modules; a null image when the text is empty, scale is
// below 1, or the text is beyond what a QR code holds.
QImage encode(const QString &text, int scale);

// The code of the text drawn `side` pixels square, quiet zone included; a
// null image when it cannot be encoded or a module would be below a pixel.
QImage encodeToSide(const QString &text, int side);

// The largest whole scale at which the code of `text` fits `side` pixels
// (at least 1); 0 when the text cannot be encoded.
int scaleToFit(const QString &text, int side);

// The link that adds an access code: the server address, the path and the
// code, the code percent-encoded so that "&", "#", "+", blanks or any other
// text cannot change the link's meaning.
QString accessCodeLink(const QString &serverUrl, const QString &code);

// The sharing period of a card: the two dates "yyyy-MM-dd" (local time)
// joined by " - ", or "Infinite" without a start. A missing end shows the
// start alone.
QString periodText(const std::optional<QDateTime> &from, const std::optional<QDateTime> &to);
} // namespace QrCode

// What a QR dialog and its card show. The parts above and below the code are
// made by functions, called once for the dialog and once more for every card
// rendered, so each place gets widgets of its own.
struct QrContent {
    using Parts = std::function<std::vector<QWidget *>()>;
    QString text;     // encoded in the code
    QString title;    // of the dialog, and in its download label
    QString icon;     // a picture path, shown on the card above the parts
    QString fileName; // of the saved picture, made safe for a file name
    Parts front;
    Parts back;
};

// The title above a code (a book's, at most two lines); the parts of an
// access code's card below it: the sharing period, the code and the scan
// hint. `onCodeTapped`, when set, runs on a tap on the code's line (the
// dialog copies the code).
QrContent::Parts qrTitlePart(const QString &bookTitle);
QrContent::Parts accessCodeBack(const QString &period, const QString &code,
                                std::function<void()> onCodeTapped = {});

// The picture card of a code: 540 x 780 on white, the panel with the icon,
// the parts and the code, the logo under it. Returned as PNG bytes, none when
// the code cannot be made or the rendering gives nothing.
// The card as a widget never shown, laid out; null when the code cannot be
// made.
std::unique_ptr<QWidget> qrCardWidget(const QrContent &content);
std::optional<QByteArray> renderQrCard(const QrContent &content, qreal devicePixelRatio = 1.0);

// Saves a card into `folder` as "<safe file name>.png", replacing a card
// saved there before under that name (a name that cannot be written gets the
// time in milliseconds before ".png"); the written path, or "" when it could
// not be written.
QString saveQrCard(const QByteArray &png, const QString &folder, const QString &fileName);

// A text shown as a QR code between the caller's parts: Close, the title
// and a share button on top; under the code the download label, which saves
// the picture card in a folder the user picks.
class QRDialog : public BaseDialog {
    Q_OBJECT
public:
    // Hands the picture file to the system's share function; empty: sharing
    // is not available and says so.
    using ShareFile = std::function<QCoro::Task<>(QString)>;

    explicit QRDialog(QrContent content, ShareFile share = {}, QWidget *parent = nullptr);

    static QCoro::Task<> open(QrContent content, ShareFile share = {}, Navigator *navigator = nullptr);

    // The code as shown (null when the text cannot be encoded).
    QImage code() const { return _code; }
    const QrContent &content() const { return _content; }
    QPushButton *closeButton() const { return _close; }
    QPushButton *downloadButton() const { return _download; }
    QToolButton *shareButton() const { return _shareButton; }
    QLabel *errorLabel() const { return _error; }
    bool shareReady() const { return _shareReady; }

    // The card as PNG bytes (none when it cannot be made).
    std::optional<QByteArray> capturePng() const;
    // Saves the card into the folder; the written path, "" on failure.
    QString saveInto(const QString &folder) const;
    // The share action: writes the card into the application's "cache"
    // folder and hands it to the share function. A second tap while one
    // runs starts nothing; a failure lets the next tap try again.
    QCoro::Task<> share();

private:
    QCoro::Task<> download();

    QrContent _content;
    ShareFile _shareFile;
    QImage _code;
    bool _shareReady = true;
    QPushButton *_close = nullptr;
    QPushButton *_download = nullptr;
    QToolButton *_shareButton = nullptr;
    QLabel *_error = nullptr;
};

// The QR block of an access code in a dialog: a line that says what the code
// is for, the code of the link, "DownloadQRCode Image" (the card saved in a
// folder the user picks) and "Copy Universal Link URL".
class QRBlock : public QWidget {
    Q_OBJECT
public:
    // card: what the saved card shows (its text is the link).
    explicit QRBlock(QrContent card, QWidget *parent = nullptr);
    // The code's side on screen, quiet zone included; its box adds 16 all round.
    static constexpr int codeSide = 108;

    QImage code() const { return _code; }
    QPushButton *downloadButton() const { return _download; }
    QPushButton *copyButton() const { return _copy; }
    QString saveInto(const QString &folder) const;

private:
    QCoro::Task<> download();

    QrContent _card;
    QImage _code;
    QPushButton *_download = nullptr;
    QPushButton *_copy = nullptr;
};
