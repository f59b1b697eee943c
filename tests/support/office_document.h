#pragma once

// A small Word document (Office Open XML) written by code: a zip holding
// word/document.xml with one paragraph per text.

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <utility>
#include <vector>

#include <quazip.h>
#include <quazipfile.h>

// An Office document: a zip of these entries.
inline QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>> &entries)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, data] : entries) {
        QuaZipFile out(&zip);
        out.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        out.write(data);
        out.close();
    }
    zip.close();
    return bytes;
}

inline QByteArray wordDocument(const QStringList &paragraphs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const QString &text : paragraphs)
        xml += "<w:p><w:r><w:t>" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    return zipOf({{QStringLiteral("[Content_Types].xml"), "<Types/>"}, {QStringLiteral("word/document.xml"), xml}});
}
