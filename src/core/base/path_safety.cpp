#include "base/path_safety.h"

#include <QDir>

bool PathSafety::isUuid(const QString &id)
{
    // 8-4-4-4-12 hexadecimal digits, the whole text. Checked by hand: a
    // synchronisation asks this of every item's folder, hundreds of
    // thousands of times, where a pattern match cost more than the rest.
    if (id.size() != 36)
        return false;
    for (qsizetype i = 0; i < 36; ++i) {
        const char16_t c = id.at(i).unicode();
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != u'-')
                return false;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

bool PathSafety::isSafeName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

bool PathSafety::isInside(const QString &folder, const QString &path)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    const QString base = QDir::cleanPath(folder);
    const QString cleaned = QDir::cleanPath(path);
    if (cleaned == base)
        return true;
    const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
    return cleaned.startsWith(prefix);
}

std::optional<QString> PathSafety::resolveInside(const QString &folder, const QString &relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (rel.contains(QChar(0)))
        return std::nullopt;
    // Absolute names and drive letters ("C:/x", "C:x") never lie inside.
    if (rel.startsWith(QLatin1Char('/')) || (rel.size() >= 2 && rel.at(1) == QLatin1Char(':')))
        return std::nullopt;
    const QString joined = QDir::cleanPath(folder + QLatin1Char('/') + rel);
    if (!isInside(folder, joined))
        return std::nullopt;
    return joined;
}
