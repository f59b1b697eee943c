/*
 * Turns rows of text into the bytes of an XLSX workbook with one sheet. Each cell becomes either a
 * number or an inline string, placed by a reference such as "B3" built from its position. The
 * sheet is then packed with the fixed parts that lead a reader to it, and these refer to each
 * other by path and id, so a renamed part must be renamed everywhere. The archive is written to a
 * temporary folder and read back; a missing folder or an unreadable file throws.
 */
#include "server/xlsx_sheet.h"

#include "archives/archive_writer.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// The text as XML character data: markup escaped, and the characters XML
// cannot hold at all (control characters other than tab and line breaks)
// left out, so that a typed answer never breaks the workbook.
QString escaped(const QString &text)
{
    // The test works on UTF-16 units, so both halves of a surrogate pair pass and characters such
    // as emoji survive. 0xFFFE and 0xFFFF are dropped because XML 1.0 does not allow them.
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r')
            if (c.unicode() != 0xFFFE && c.unicode() != 0xFFFF)
                kept += c;
    return kept.toHtmlEscaped();
}

// A whole number a spreadsheet can hold exactly, kept as a number so that
// scores add up and sort as numbers.
bool isNumber(const QString &text)
{
    // At most 15 digits, which a double holds exactly. "-12" is a number; "007" stays text so that
    // its zeros survive, and so do "1.5" and a 16-digit id.
    static const QRegularExpression number(QStringLiteral("^-?(0|[1-9][0-9]{0,14})$"));
    return number.match(text).hasMatch();
}

// "A", "B", ..., "Z", "AA", ...
QString column(int index)
{
    QString name;
    // Column letters have no zero digit, hence the n - 1 in both places. Index 27 starts with n =
    // 28: 27 % 26 gives "B", n becomes 1 and gives "A", so the name is "AB".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

} // namespace

QByteArray XlsxSheet::write(const QList<QList<QString>> &rows)
{
    QString sheet = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                                   "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>");
    for (int r = 0; r < rows.size(); ++r) {
        sheet += QStringLiteral("<row r=\"%1\">").arg(r + 1);
        for (int c = 0; c < rows[r].size(); ++c) {
            const QString &cell = rows[r][c];
            // The cell text goes in with the last arg() call, so an answer containing "%1" is not
            // taken for a placeholder. Numbers need no escaping, as isNumber admits just digits
            // and a leading minus. Inline strings save a shared string table, and xml:space keeps
            // spaces at the ends of an answer.
            if (isNumber(cell))
                sheet += QStringLiteral("<c r=\"%1%2\"><v>%3</v></c>").arg(column(c)).arg(r + 1).arg(cell);
            else
                sheet += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t xml:space=\"preserve\">%3</t></is></c>")
                             .arg(column(c)).arg(r + 1).arg(escaped(cell));
        }
        sheet += QStringLiteral("</row>");
    }
    sheet += QStringLiteral("</sheetData></worksheet>");

    const QByteArray contentTypes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "</Types>";
    // The entry point of the package: a reader finds the workbook through this relationship.
    const QByteArray rootRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/>"
        "</Relationships>";
    const QByteArray workbook =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
        "<sheets><sheet name=\"Results\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    // The id must equal the r:id of the sheet in the workbook part, and the target is relative to
    // the xl folder, not to the root of the archive.
    const QByteArray workbookRels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
        "</Relationships>";

    ArchiveEntries entries{
        ArchiveEntry::data(QStringLiteral("[Content_Types].xml"), contentTypes),
        ArchiveEntry::data(QStringLiteral("_rels/.rels"), rootRels),
        ArchiveEntry::data(QStringLiteral("xl/workbook.xml"), workbook),
        ArchiveEntry::data(QStringLiteral("xl/_rels/workbook.xml.rels"), workbookRels),
        ArchiveEntry::data(QStringLiteral("xl/worksheets/sheet1.xml"), sheet.toUtf8()),
    };
    // The folder is deleted with everything in it when this object goes out of scope, so the
    // workbook has to be read completely before returning.
    QTemporaryDir dir;
    if (!dir.isValid())
        throw std::runtime_error("no temporary folder for the workbook");
    const QString path = dir.filePath(QStringLiteral("results.xlsx"));
    ArchiveWriter::writeSync(path, entries);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("the workbook cannot be read back");
    return file.readAll();
}
