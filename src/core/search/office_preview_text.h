#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The text of a Word, PowerPoint or Excel document (docx, pptx, xlsx) as a
// reader sees it: Word's paragraphs, the paragraphs of each slide, the rows
// of each sheet with their cells (shared strings put in their place). It is
// read within limits, so that no document costs more than a bounded time and
// memory however far it expands: what lies past them is left out, and the
// result says so.
class OfficePreviewText {
public:
    struct Limits {
        // Bytes unpacked from the archive, all parts together (the shared
        // strings of a workbook get at most half).
        qint64 unpacked = 16LL * 1024 * 1024;
        // Characters of text kept; every paragraph and cell counts one more.
        qsizetype text = 200000;
        // Entries of the archive's list looked at.
        int entries = 10000;
    };

    // A Word document's body, a slide or a sheet. Its rows are paragraphs
    // (one cell each) or, in a sheet, rows of cells.
    struct Part {
        QList<QStringList> rows;
    };

    struct Document {
        QList<Part> parts;
        // The parts are sheets, their rows tables.
        bool sheets = false;
        // Something was left out for the limits.
        bool cut = false;
    };

    // None when the document cannot be read or lacks the part its type needs.
    // Blocking.
    static std::optional<Document> read(const QString &path, const QString &extension, const Limits &limits);
    static std::optional<Document> read(const QString &path, const QString &extension) { return read(path, extension, Limits()); }
};
