/*
 * Turns a cover choice into a path that can be drawn; a question book's own file wins over its
 * built-in drawing.
 */
#include "app/kit/thumbnails/default_cover.h"

QString defaultCoverResource(const std::optional<QString> &name)
{
    int n = 2;
    static const QString prefix = QStringLiteral("DefaultCover");
    if (name && name->startsWith(prefix)) {
        bool ok = false;
        const int number = name->mid(prefix.size()).toInt(&ok);
        // "DefaultCover7" gives 7; "DefaultCover" alone fails to parse and "DefaultCover13" is out
        // of range, so both keep 2.
        if (ok && number >= 1 && number <= 12)
            n = number;
    }
    return QStringLiteral(":/covers/cover_default_%1.svg").arg(n);
}

QString coverSource(const QuestionBookCover &cover)
{
    return cover.hasFile() ? cover.file : defaultCoverResource(cover.builtIn);
}
