#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// The online document preview service the user chose: the viewer shows an
// Office document that has no PDF rendition through it, and the tiles draw
// its page. The service receives the document's download address, so none
// is set unless the user (or the demo's start) names one.
class DocumentPreviewService {
public:
    // The service's address without a trailing "/"; empty for none.
    static QString address();
    static bool isSet() { return !address().isEmpty(); }
    // Sets the address from a setting's text; anything that is not an
    // http(s) base address (see normalised) sets none.
    static void setAddress(const QString &text);

    // The address a setting's text names: trimmed, without trailing "/",
    // http or https with a host and no user, query or fragment. "" for an
    // empty text; none for text that names no such address.
    static std::optional<QString> normalised(const QString &text);

    // The service's page for a document: the address, "/gview?embedded=true&url="
    // and the document's address percent-encoded as one component.
    static QUrl viewerAddress(const QString &documentUrl);
};
