#include "base/path_safety.h"

#include <QDir>
#include <QRegularExpression>

bool PathSafety::isUuid(const QString &id)
{
    // Anchored on the whole text: "$" alone would accept a trailing line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        "[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}")));
    return pattern.match(id).hasMatch();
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
