#pragma once

#include <QString>
#include <QStringList>

// Removes secrets from request and reply bodies before they reach the daily
// log or the debug console. The bodies are JSON texts; the scanners respect
// JSON strings (escapes included), so a value is always removed whole
// whatever characters it holds.
class LogMasking {
public:
    // Repeatedly: find the first key whose name ends in "password" or
    // "Password"; remove from the first double quote of the remaining text up
    // to the end of that key's value and the one comma or closing brace
    // after it. So a login body keeps neither the user name nor the password.
    static QString removePasswords(const QString &text);

    // Removes each member whose key is one of `keys` (its value whole, and
    // one neighbouring comma so the text stays JSON).
    static QString removeKeys(const QString &text, const QStringList &keys);

    // The other secrets the server exchanges: tokens, verification and
    // invitation codes, access codes.
    static const QStringList secretKeys;

    // Both of the above: what every logged body goes through.
    static QString mask(const QString &text);

    // The key under which content-URL replies carry a pre-signed URL. The
    // API client reads the URL by this key and the log drops every member of
    // this key, so whatever the reader can take never reaches a log.
    static const QString presignedUrlKey; // "url"

    // Removes each stretch that begins with an opening brace directly
    // followed by the key "url" and ends after that value and the one comma or
    // closing brace after it (the pre-signed URLs of content-URL replies);
    // then every other "url" member, wherever it stands in its object.
    static QString removePresignedUrls(const QString &text);

private:
    static QString removeLeadingUrlObjects(const QString &text);
};
