/*
 * Keeps one preview service address for the whole process and builds viewer links on it.
 * setAddress() stores only what normalised() accepts, so address() is either empty or a checked
 * base.
 */
#include "app/kit/thumbnails/document_preview_service.h"
#include "base/format_util.h"

namespace {
QString &current()
{
    static QString value;
    return value;
}
} // namespace

QString DocumentPreviewService::address() { return current(); }

void DocumentPreviewService::setAddress(const QString &text) { current() = normalised(text).value_or(QString()); }

std::optional<QString> DocumentPreviewService::normalised(const QString &text)
{
    const QString trimmed = FormatUtil::withoutTrailingSlashes(text.trimmed());
    if (trimmed.isEmpty())
        return QString();
    const QUrl url(trimmed, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // A query or fragment in the base would swallow the path that viewerAddress() appends.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    return trimmed;
}

QUrl DocumentPreviewService::viewerAddress(const QString &documentUrl)
{
    // Encoding turns "&" into %26, so the document's own parameters stay inside the url value.
    return QUrl(address() + QStringLiteral("/gview?embedded=true&url=")
                + QString::fromLatin1(QUrl::toPercentEncoding(documentUrl)));
}
