#pragma once

// A small Word document (Office Open XML) written by code: a zip holding
// word/document.xml with one paragraph per text.

#include <QBuffer>
#include <QByteArray>
#include <QStringList>

#include <quazip.h>
#include <quazipfile.h>

inline QByteArray wordDocument(const QStringList &paragraphs)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
                     "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const QString &text : paragraphs)
        xml += "<w:p><w:r><w:t>" + text.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    xml += "</w:body></w:document>";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    QuaZip zip(&buffer);
    zip.open(QuaZip::mdCreate);
    for (const auto &[name, data] : {std::pair<QString, QByteArray>{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                                     std::pair<QString, QByteArray>{QStringLiteral("word/document.xml"), xml}}) {
        QuaZipFile out(&zip);
        out.open(QIODevice::WriteOnly, QuaZipNewInfo(name));
        out.write(data);
        out.close();
    }
    zip.close();
    return bytes;
}
