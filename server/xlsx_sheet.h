#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A workbook of one sheet of text cells in the Office Open XML form
// (XLSX): what the server's result export sends when a spreadsheet is
// asked for. Throws when the workbook cannot be written.
namespace XlsxSheet {

QByteArray write(const QList<QList<QString>> &rows);

} // namespace XlsxSheet
