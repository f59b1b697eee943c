/*
 * Picks an archive folder by extension and tests whether an entry lies directly in it.
 */
#include "search/office_parts.h"

QString OfficeParts::partsFolder(const QString &extension)
{
    return extension == QLatin1String("pptx") ? QStringLiteral("ppt/slides/") : QStringLiteral("xl/worksheets/");
}

bool OfficeParts::directlyIn(const QString &name, const QString &folder)
{
    // "ppt/slides/slide1.xml" passes; "ppt/slides/_rels/slide1.xml.rels" and the folder's own
    // entry do not.
    return name.startsWith(folder) && name.size() > folder.size() && !QStringView(name).mid(folder.size()).contains(u'/');
}
