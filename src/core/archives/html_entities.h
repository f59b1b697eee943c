#pragma once

#include <QString>

// Replaces HTML character references in text taken from old archives:
// numeric ones ("&#233;", "&#xE9;") and the named entities of HTML that such
// texts use. An unknown or malformed reference is left as it stands.
QString decodeHtmlEntities(const QString &text);
