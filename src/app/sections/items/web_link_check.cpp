/*
 * Checks a link the user typed and turns it into what is stored: an address, a title and a
 * description. check() runs the whole path: it unwraps pasted iframe code, completes the scheme,
 * fetches the start of the page and reads its head with the gumbo parser. Video links are fetched
 * in their watch form and stored in their embed form. A refusal comes back as a Result with alert
 * texts, not as an exception, and some pages that cannot be read are still accepted without page
 * data.
 */
#include "app/sections/items/web_link_check.h"

#include "app/session/connectivity.h"
#include "l10n/app_localizations.h"
#include "media/common_util.h"
#include "base/loading_manager.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <gumbo.h>

#include <memory>

namespace {
struct GumboDeleter {
    // The tree comes from a C library and has to be freed with the same options it was parsed
    // with. Nodes point into it, so they are valid only while the GumboPtr lives.
    void operator()(GumboOutput *output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};
using GumboPtr = std::unique_ptr<GumboOutput, GumboDeleter>;

GumboPtr parse(const QByteArray &utf8)
{
    return GumboPtr(gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(), size_t(utf8.size())));
}

// Looks at direct children only. A null node gives null, so lookups can be chained without a check
// in between.
const GumboNode *child(const GumboNode *node, GumboTag tag)
{
    if (!node || node->type != GUMBO_NODE_ELEMENT)
        return nullptr;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *c = static_cast<const GumboNode *>(children.data[i]);
        if (c->type == GUMBO_NODE_ELEMENT && c->v.element.tag == tag)
            return c;
    }
    return nullptr;
}

// A missing attribute gives nullopt, an attribute present but empty gives an empty string; callers
// tell the two apart.
std::optional<QString> attribute(const GumboNode *node, const char *name)
{
    if (const GumboAttribute *a = gumbo_get_attribute(&node->v.element.attributes, name))
        return QString::fromUtf8(a->value);
    return std::nullopt;
}

// Joins the text of all nested elements in document order; comments add nothing. The node must be
// an element, since its children are read unchecked.
QString text(const GumboNode *node)
{
    QString out;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *c = static_cast<const GumboNode *>(children.data[i]);
        if (c->type == GUMBO_NODE_TEXT || c->type == GUMBO_NODE_WHITESPACE || c->type == GUMBO_NODE_CDATA)
            out += QString::fromUtf8(c->v.text.text);
        else if (c->type == GUMBO_NODE_ELEMENT)
            out += text(c);
    }
    return out;
}

// Walks depth first and overwrites `last` at each iframe with a src, so the last one in the
// document wins. An iframe without src leaves the earlier value in place.
void collectIframes(const GumboNode *node, std::optional<QString> &last)
{
    if (!node || node->type != GUMBO_NODE_ELEMENT)
        return;
    if (node->v.element.tag == GUMBO_TAG_IFRAME)
        if (auto src = attribute(node, "src"))
            last = src;
    const GumboVector &children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
        collectIframes(static_cast<const GumboNode *>(children.data[i]), last);
}

QString mainHost(const WebLinkCheck::Settings &settings)
{
    return settings.videoHost.isEmpty() ? CommonUtil::videoMainDomain : settings.videoHost;
}

QString shortHost(const WebLinkCheck::Settings &settings)
{
    return settings.videoShortHost.isEmpty() ? CommonUtil::videoShortHost : settings.videoShortHost;
}

// The message names the link as the user typed it, not as completed.
QString notCorrect(const QString &link)
{
    return link + QStringLiteral(" is not correct") + QStringLiteral("URL") + QStringLiteral("!");
}

WebLinkCheck::Result alert(const QString &link, const QString &message)
{
    WebLinkCheck::Result result;
    result.accepted = false;
    result.alertTitle = QCoreApplication::translate("WebLinkCheck", "Error");
    result.alertMessage = message;
    result.completedLink = link;
    return result;
}
} // namespace

std::optional<QString> WebLinkCheck::embedSource(const QString &html)
{
    GumboPtr output = parse(html.toUtf8());
    std::optional<QString> last;
    // The parser adds the html and body elements around a bare fragment, so pasted iframe code is
    // found under the body too.
    collectIframes(child(output->root, GUMBO_TAG_BODY), last);
    return last;
}

WebLinkCheck::PageInfo WebLinkCheck::readPage(const QByteArray &html)
{
    // The title stays "Unknown" only when the head has no title element; an empty element gives an
    // empty title.
    PageInfo info{QStringLiteral("Unknown"), std::nullopt};
    GumboPtr output = parse(html);
    const GumboNode *head = child(output->root, GUMBO_TAG_HEAD);
    if (!head)
        return info;
    if (const GumboNode *title = child(head, GUMBO_TAG_TITLE))
        info.title = text(title);
    const GumboVector &children = head->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) {
        const auto *c = static_cast<const GumboNode *>(children.data[i]);
        if (c->type != GUMBO_NODE_ELEMENT || c->v.element.tag != GUMBO_TAG_META)
            continue;
        if (attribute(c, "name") == QStringLiteral("description")) {
            info.description = attribute(c, "content").value_or(QString());
            // The first description wins. One without content counts as an empty description, not
            // as none.
            break;
        }
    }
    return info;
}

bool WebLinkCheck::isVideoId(const QString &id)
{
    // \z is used because $ would also match before a final line break and let an id ending in "\n"
    // through.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{6,64}\\z"));
    return pattern.match(id).hasMatch();
}

std::optional<QString> WebLinkCheck::embedLink(const QString &link, const Settings &settings)
{
    const QString watch = mainHost(settings) + QStringLiteral("/watch?v=");
    const QString shortPrefix = shortHost(settings) + QStringLiteral("/");
    if (link.contains(watch)) {
        const QString id = QUrlQuery(QUrl(link).query()).queryItemValue(QStringLiteral("v"));
        if (!isVideoId(id))
            return std::nullopt;
        // Keeps everything before the path, so scheme and subdomain stay, and drops the other
        // parameters: "/watch?v=abcdef1&t=5" becomes "/embed/abcdef1".
        return link.left(link.indexOf(QStringLiteral("/watch?v="))) + QStringLiteral("/embed/") + id;
    }
    if (link.contains(shortPrefix)) {
        const QString last = link.mid(link.lastIndexOf(QLatin1Char('/')) + 1);
        // The id is tested without its query, but the result keeps the query: "abcdef1?t=5" ends
        // up as "/embed/abcdef1?t=5".
        const QString id = last.section(QLatin1Char('?'), 0, 0);
        if (!isVideoId(id))
            return std::nullopt;
        return QStringLiteral("https://") + mainHost(settings) + QStringLiteral("/embed/") + last;
    }
    return std::nullopt;
}

std::optional<QString> WebLinkCheck::schemeOf(const QString &link)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"));
    static const QRegularExpression port(QStringLiteral("^[0-9]+(?:[/?#]|\\z)"));
    const QRegularExpressionMatch match = scheme.match(link);
    if (!match.hasMatch())
        return std::nullopt;
    // A host name with a port looks like a scheme to the first pattern, as dots are allowed there.
    // Digits up to a slash, "?", "#" or the end show that it is a port.
    if (port.match(QStringView(link).mid(match.capturedLength())).hasMatch())
        return std::nullopt; // "example.org:8080/page"
    return match.captured(1).toLower();
}

bool WebLinkCheck::readable(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QCoro::Task<WebLinkCheck::Result> WebLinkCheck::check(Input input, Settings settings)
{
    QString link = input.link;
    if (link.isEmpty())
        co_return alert(link, QCoreApplication::translate("WebLinkCheck", "URL can not be empty!"));
    // An unchanged link that has a title needs no new look at the page, so editing only the title
    // or description works without a network.
    if (input.storedUrl && link == *input.storedUrl && !input.title.isEmpty()) {
        Result result;
        result.accepted = true;
        result.webUrl = link;
        result.title = input.title;
        result.description = input.description;
        result.completedLink = link;
        co_return result;
    }
    // Code without a src is left as it is and has to pass the checks below like any other text.
    if (link.startsWith(QStringLiteral("<iframe")) && link.endsWith(QLatin1Char('>')))
        if (auto src = embedSource(link))
            link = *src;
    // A link of another scheme ("file:", "ftp:", "javascript:" ...) is
    // refused as it is, never turned into a web address by a prefix.
    const std::optional<QString> scheme = schemeOf(link);
    if (scheme && *scheme != QLatin1String("http") && *scheme != QLatin1String("https"))
        co_return alert(link, notCorrect(input.link));
    if (!scheme)
        link = QStringLiteral("https://") + link;
    // Only a web address with a host is read or stored.
    if (!readable(link))
        co_return alert(link, notCorrect(link));
    // `address` is only what is fetched; `link` is what is stored. An embed address is read
    // through its watch page, so "/embed/abcdef1" is requested as "/watch?v=abcdef1".
    QString address = link;
    if (address.contains(mainHost(settings) + QStringLiteral("/embed/")))
        address.replace(QStringLiteral("/embed/"), QStringLiteral("/watch?v="));

    LoadingManager::show();
    // The destructor hides the loading display on every way out of the coroutine, so a new
    // co_return below needs no call of its own.
    struct Dismiss {
        ~Dismiss() { LoadingManager::dismiss(); }
    } dismiss;

    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(address)};
    request.setRawHeader("Accept-Encoding", "utf-8");
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    const std::chrono::milliseconds timeout = settings.timeout;
    const qint64 maxBodyBytes = settings.maxBodyBytes;
    request.setTransferTimeout(int(timeout.count()));
    QNetworkReply *reply = manager.get(request);
    // Declared after the manager and so destroyed before it. The other way round the manager would
    // delete the reply first and this pointer would delete it again.
    std::unique_ptr<QNetworkReply> owner(reply);
    // Only the start of a page is read: the head is what is wanted.
    auto body = std::make_shared<QByteArray>();
    auto truncated = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, body, truncated, maxBodyBytes] {
        // Reads no more than is left of the limit: with a limit of 100 and 80 bytes held, at most
        // 20.
        body->append(reply->read(maxBodyBytes - body->size()));
        if (body->size() >= maxBodyBytes) {
            *truncated = true;
            reply->abort();
        }
    });
    // Waits a second longer than the transfer timeout, so a silent server is ended by the reply's
    // own timeout. A reply that still trickles in by then is aborted below.
    co_await qCoro(reply).waitForFinished(std::chrono::milliseconds(timeout.count() + 1000));
    if (!reply->isFinished())
        reply->abort();
    if (!*truncated)
        body->append(reply->readAll().left(maxBodyBytes - body->size()));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The abort at the size limit leaves an error on the reply, which is dropped here because the
    // start of the page has been read.
    const QNetworkReply::NetworkError error = *truncated ? QNetworkReply::NoError : reply->error();

    // Accepts the link without page data: an empty title is replaced by the link itself and no
    // description is set.
    auto unread = [&]() {
        Result result;
        result.accepted = true;
        result.webUrl = link;
        result.title = input.title.isEmpty() ? link : input.title;
        result.completedLink = link;
        return result;
    };

    // A missing status converts to 0, meaning no HTTP answer came. A 404 also sets an error but
    // has a status, so it goes on to the check for 200.
    if (error != QNetworkReply::NoError && status == 0) {
        // No answer at all: offline, the link is taken as it is; online,
        // the address is not one that can be reached.
        QCoro::Task<bool> asked = Connectivity::check();
        const bool online = co_await std::move(asked);
        if (!online)
            co_return unread();
        co_return alert(link, notCorrect(link));
    }
    if (status != 200)
        co_return alert(link, notCorrect(link));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(*body);
    // Cutting at the limit can split a character of several bytes, so a decoding error counts only
    // for a complete body. Such a page is taken as not being UTF-8 and its link is accepted
    // unread.
    if (decoder.hasError() && !*truncated)
        co_return unread();
    const PageInfo page = readPage(decoded.toUtf8());
    Result result;
    result.accepted = true;
    result.title = input.title.isEmpty() ? page.title : input.title;
    if (page.description)
        result.description = page.description;
    // Comes after the page's description so that the user's own text replaces it.
    if (!input.description.isEmpty())
        result.description = input.description;
    // Only a recognised video link with a valid id is stored in embed form; completedLink keeps
    // the form before that change.
    result.webUrl = embedLink(link, settings).value_or(link);
    result.completedLink = link;
    co_return result;
}
