/*
 * Sorts scanned text into access-code link, workgroup join link or anything else. read() first
 * asks accessCodeOf() for a code and tests it with plainCode(); only text without a code is tried
 * as a join link. Nothing is sent until join() is called with the link.
 */
#include "sharing/scanned_link.h"

#include "media/common_util.h"
#include "net/api_service.h"
#include "net/records/workgroup_join_link.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace ScannedLink {

namespace {

bool plainCode(const QString &code)
{
    // \A and \z tie the match to the whole string; a $ would also accept a line break at the end.
    // Empty codes and codes of more than 64 characters fail.
    static const QRegularExpression pattern(QStringLiteral("\\A[A-Za-z0-9_-]{1,64}\\z"));
    return pattern.match(code).hasMatch();
}

// The code of an access-code link; empty when the text is none.
QString accessCodeOf(const QString &text, const QString &serverBase)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return {};
    const QUrlQuery query(url);
    if (CommonUtil::checkAccessCode(text)) {
        // The two link forms name the parameter differently, so the scheme picks the key. The
        // value is fully decoded, which means plainCode() judges the characters really used and
        // not their percent escapes.
        const char *key = url.scheme() == QLatin1String("folvanex") ? "accessCode" : "code";
        return query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    }
    // The program's own QR block writes the server's address before the path.
    if (serverBase.isEmpty() || !WorkgroupJoinLink::sameServer(text, serverBase))
        return {};
    if (!WorkgroupJoinLink::isServerRoute(url, serverBase, QStringLiteral("/app-accesscode")) || url.hasFragment())
        return {};
    const QList<QPair<QString, QString>> items = query.queryItems(QUrl::FullyDecoded);
    // Exactly one parameter is accepted here: "?code=abc" yields "abc", while "?code=abc&x=1"
    // yields nothing.
    if (items.size() != 1 || items.first().first != QLatin1String("code"))
        return {};
    return items.first().second;
}

} // namespace

Reading read(const QString &text, const QString &serverBase)
{
    Reading out;
    const QString code = accessCodeOf(text, serverBase);
    // Once a code is found the text is never tried as a join link: a code that is not plain leaves
    // the kind at other.
    if (!code.isEmpty()) {
        if (plainCode(code)) {
            out.kind = Kind::accessCode;
            out.code = code;
        }
        return out;
    }
    if (CommonUtil::checkInviteQRAddress(text) || WorkgroupJoinLink::parse(text, serverBase))
        out.kind = Kind::workgroupJoin;
    return out;
}

QCoro::Task<bool> join(QString link)
{
    co_return co_await ApiService::_getInstance().joinWorkgroup(link);
}

} // namespace ScannedLink
