/*
 * Builds the upload body for a background picture by reading the whole file into memory and
 * encoding it as base64 text.
 */
#include "net/records/background_file.h"

#include <QFile>

std::optional<Json> BackgroundFile::toJson(QString *error) const
{
    Json out = Json::object();
    if (!path) {
        out["image"] = nullptr;
        return out;
    }
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(*path, file.errorString());
        return std::nullopt;
    }
    const QByteArray content = file.readAll();
    // readAll reports no failure itself and may return only part of the file, so the error state
    // is checked before anything is encoded.
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(*path, file.errorString());
        return std::nullopt;
    }
    out["image"] = content.toBase64().toStdString();
    return out;
}
