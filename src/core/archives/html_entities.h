#pragma once

#include <QString>

// Replaces HTML character references in text taken from old archives:
// numeric ones ("&#233;", "&#xE9;") and the named entities of HTML that such
// texts use. An unknown or malformed reference is left as it stands.
QString decodeHtmlEntities(const QString &text);

// HTML markup made readable by a strict XML parser, which knows only the
// five entities of XML: the named entities of HTML become the characters
// they stand for, the five of XML and character references stay as they
// are, and an ampersand that starts no reference (plain text in HTML)
// becomes "&amp;".
QString htmlToXmlMarkup(const QString &markup);
