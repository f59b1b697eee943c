/*
 * Gathers question files, attachments and other files in memory and turns them into one zip. The
 * adding calls put a path and its bytes into one list, and addQuestion also records the bare file
 * name, from which write builds the section file's references. write lays that list over four
 * generated files, derives the folder entries from the paths and hands everything to the archive
 * writer; it changes no member. questionXml uses none of this state and returns bytes that can be
 * passed to addQuestion.
 */
#include "server/old_question_archive.h"

#include "archives/archive_writer.h"

OldQuestionArchive::OldQuestionArchive(QString folder) : _folder(std::move(folder)) {}

QString OldQuestionArchive::addQuestion(const QByteArray &xml)
{
    // The number is the count of questions so far plus one, padded with zeros to four digits: the
    // first is question0001.xml, the twelfth question0012.xml.
    const QString name = QStringLiteral("question%1.xml").arg(_questions.size() + 1, 4, 10, QLatin1Char('0'));
    // The section file lies in books/q1 as well, so it refers to the bare name, while _files needs
    // the path from the top folder.
    _questions << name;
    const QString path = QStringLiteral("books/q1/") + name;
    _files.append({path, xml});
    return path;
}

void OldQuestionArchive::addAttachment(const QString &name, const QByteArray &bytes)
{
    _files.append({QStringLiteral("attachments/") + name, bytes});
}

void OldQuestionArchive::setFile(const QString &path, const QByteArray &bytes)
{
    // Replacing in place keeps the file's position, and a question overwritten this way keeps its
    // single reference. A path that write generates is not in this list yet, so it is appended and
    // takes effect there.
    for (auto &[name, data] : _files)
        if (name == path) {
            data = bytes;
            return;
        }
    _files.append({path, bytes});
}

void OldQuestionArchive::write(const QString &archivePath) const
{
    QString section = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<section><name>Questions</name>\n");
    for (const QString &question : _questions)
        section += QStringLiteral("  <question_ref>") + question + QStringLiteral("</question_ref>\n");
    section += QStringLiteral("</section>\n");
    // Generated files first: a file set by the caller replaces its
    // generated one.
    QList<QPair<QString, QByteArray>> files{
        {QStringLiteral("overview.xml"), QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                           "<overview><books><folvane_ref>books/book0001.xml</folvane_ref>"
                                                           "</books></overview>\n")},
        {QStringLiteral("books/book0001.xml"), QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                                 "<book><name>Questions</name>"
                                                                 "<chapter_ref>chap0001.xml</chapter_ref></book>\n")},
        {QStringLiteral("books/chap0001.xml"), QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                                                 "<chapter><name>Chapter</name>"
                                                                 "<section_ref>q1/section.xml</section_ref></chapter>\n")},
        {QStringLiteral("books/q1/section.xml"), section.toUtf8()},
    };
    for (const auto &[name, data] : _files) {
        bool replaced = false;
        // The list grows while this runs, so entries appended earlier are compared too: of two
        // attachments with one name, the later bytes win.
        for (auto &[generated, bytes] : files)
            if (generated == name) {
                bytes = data;
                replaced = true;
            }
        if (!replaced)
            files.append({name, data});
    }
    ArchiveEntries entries{ArchiveEntry::folder(_folder + QLatin1Char('/'))};
    QStringList folders;
    for (const auto &[name, data] : files) {
        // Each folder once, before its files.
        const QStringList parts = name.split(QLatin1Char('/'));
        QString folder;
        // Stops before the last part, which is the file name: "books/q1/section.xml" gives
        // "books/" and "books/q1/", and "overview.xml" gives no folder.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            folder += parts.at(i) + QLatin1Char('/');
            if (!folders.contains(folder)) {
                folders << folder;
                entries.push_back(ArchiveEntry::folder(_folder + QLatin1Char('/') + folder));
            }
        }
        entries.push_back(ArchiveEntry::data(_folder + QLatin1Char('/') + name, data));
    }
    ArchiveWriter::writeSync(archivePath, entries);
}

QByteArray OldQuestionArchive::questionXml(const QString &type, const QString &description,
                                           const std::vector<Answer> &answers, const QString &image)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<question>\n  <type>")
        + type.toHtmlEscaped() + QStringLiteral("</type>\n  <description><![CDATA[") + description
        + QStringLiteral("]]></description>\n");
    // Only a null string leaves the element out; an empty but non-null one is written as an empty
    // element.
    if (!image.isNull())
        xml += QStringLiteral("  <image>") + image.toHtmlEscaped() + QStringLiteral("</image>\n");
    xml += QStringLiteral("  <answers>\n");
    for (const Answer &answer : answers) {
        xml += QStringLiteral("    <answer>");
        // Names become tags as they are, so they must be valid XML names; only the text is
        // escaped.
        for (const auto &[name, text] : answer)
            xml += QLatin1Char('<') + name + QLatin1Char('>') + text.toHtmlEscaped() + QStringLiteral("</") + name
                + QLatin1Char('>');
        xml += QStringLiteral("</answer>\n");
    }
    xml += QStringLiteral("  </answers>\n</question>\n");
    return xml.toUtf8();
}
