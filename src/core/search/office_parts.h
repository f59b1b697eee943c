#pragma once

#include <QString>

// Where the text of each Office Open XML format lies in its archive.
class OfficeParts {
public:
    // A Word document's body.
    static QString wordDocument() { return QStringLiteral("word/document.xml"); }
    // The strings a workbook's cells refer to.
    static QString sharedStrings() { return QStringLiteral("xl/sharedStrings.xml"); }
    // The folder whose files, directly inside it, are the slides of a pptx
    // or the sheets of an xlsx ("ppt/slides/", "xl/worksheets/").
    static QString partsFolder(const QString &extension);
    static bool directlyIn(const QString &name, const QString &folder);
};
