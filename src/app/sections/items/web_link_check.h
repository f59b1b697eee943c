#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Where a web link check looks and how long it reads; the dialog that checks
// a link owns them (the defaults are the program's).
struct WebLinkCheckSettings {
    // The video site's main host (no subdomain) and short-link host; empty
    // means the program's defaults in CommonUtil.
    QString videoHost;
    QString videoShortHost;
    std::chrono::milliseconds timeout{20000};
    qint64 maxBodyBytes = 2 * 1024 * 1024;
};

// Completes what the user typed as the link of a web section: embed code is
// reduced to its iframe's source, a link of any scheme but http and https is
// refused, a missing scheme becomes "https://", the
// page is read once (at most maxBodyBytes, within the time limit) for its
// title and description, and a video-site watch or short link becomes the
// site's embeddable form. When no answer comes and the machine reports no
// connection (Connectivity), the link is taken without reading.
class WebLinkCheck {
public:
    struct Input {
        QString link;
        QString title;
        QString description;
        // The section's stored link; a new web section has "".
        std::optional<QString> storedUrl;
    };
    struct Result {
        // False: an alert is shown and the dialog stays open.
        bool accepted = false;
        QString webUrl;
        QString title;
        // Set when the section's description is to change.
        std::optional<QString> description;
        QString alertTitle;
        QString alertMessage;
        // The link as completed (embed code and scheme).
        QString completedLink;
    };

    struct PageInfo {
        QString title;
        std::optional<QString> description;
    };

    // Where the check looks and how long it reads.
    using Settings = WebLinkCheckSettings;

    static QCoro::Task<Result> check(Input input, Settings settings = {});

    // ---- the steps, testable on their own ----
    // The "src" of the last iframe of pasted embed code.
    static std::optional<QString> embedSource(const QString &html);
    // The title of <html><head><title> ("Unknown" when none) and the
    // content of the first <meta name="description"> in the head.
    static PageInfo readPage(const QByteArray &html);
    // The embeddable form of a watch or short link of the video site; none
    // for any other link and for an id that is not a video id.
    static std::optional<QString> embedLink(const QString &link, const Settings &settings = {});
    static bool isVideoId(const QString &id);
    // An address that may be read: http or https with a host.
    static bool readable(const QString &link);
    // The scheme the text starts with ("http", "file", "javascript" ...),
    // none when it has none; "host:8080/..." names a port, not a scheme.
    static std::optional<QString> schemeOf(const QString &link);
};
