#pragma once

#include <QString>

// HTML character references in text that carries them: old archives and the
// text of Office parts. One reader serves both, so both read a reference the
// same way: numeric ones of plain digits ("&#233;", "&#xE9;") and the named
// entities of HTML 4, each closed by its ";" within a few characters; an
// unknown or malformed reference stays as it stands, and text full of "&" is
// read in one pass. (gumbo decodes references only while parsing a document,
// where "<" starts markup and a name without ";" counts: not these texts.)
QString decodeHtmlEntities(const QString &text);

// HTML markup made readable by a strict XML parser, which knows only the
// five entities of XML: the named entities of HTML become the characters
// they stand for, the five of XML and character references stay as they
// are, and an ampersand that starts no reference (plain text in HTML)
// becomes "&amp;".
QString htmlToXmlMarkup(const QString &markup);
