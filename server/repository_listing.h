#pragma once

#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The answer of the repository's content listing: one entry per stored file
// below `prefix`, keyed by the folder that holds it ("<book>_book/<section>_section/<file>_file/",
// closing "/" included, as the client's file records name it) with the
// file's quoted MD5 as its etag. A file item's folder may also hold the PDF
// rendition of an Office file; the client keeps the first entry per folder,
// so the item's own file is listed before any rendition beside it.
Json repositoryListing(const QStringList &keys, const QString &prefix,
                       const std::function<QByteArray(const QString &)> &md5Of);
