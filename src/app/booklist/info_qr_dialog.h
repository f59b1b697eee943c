#pragma once

#include "app/kit/dialogs/dialog_frame.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

class QLabel;
class QPushButton;

// Shows a text as a QR code under a title line, with Close and Download
// (the code saved as "<file name>.png" in a folder the user picks).
class InfoQrDialog : public BaseDialog {
    Q_OBJECT
public:
    InfoQrDialog(QString data, QString title, QString fileName, QString frontText, QWidget *parent = nullptr);

    static QCoro::Task<> open(QString data, QString title, QString fileName, QString frontText,
                              Navigator *navigator = nullptr);

    // The code of the text, `scale` pixels per module with a quiet zone of
    // four modules; a null image when the text cannot be encoded.
    static QImage encode(const QString &data, int scale);

    QImage code() const { return code_; }
    QPushButton *closeButton() const { return close_; }
    QPushButton *downloadButton() const { return download_; }
    // Writes the code into the folder; the written path, "" on failure.
    QString saveInto(const QString &folder) const;

private:
    QCoro::Task<> download();

    QString fileName_;
    QImage code_;
    QPushButton *close_ = nullptr;
    QPushButton *download_ = nullptr;
};
