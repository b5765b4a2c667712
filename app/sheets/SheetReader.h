#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

// Reading the agent's spreadsheets: .xlsx (Excel, LibreOffice), .ods
// (LibreOffice's own) and .csv (UTF-8 with or without its mark, or the
// Windows-1256 older Arabic Excel writes; comma, semicolon or tab).
//
// A file comes from anywhere: a zip that inflates to gigabytes, a sheet of a
// million rows, XML with entities or nested a thousand deep, a cut-off
// download. Each is refused with a line the agent can read, before it costs
// more memory than a real sheet of families would.
namespace sheets {

// One row of the sheet as the agent sees it: its number in the sheet (1 for
// the first), and its cells as text, the first column first. A number cell
// reads as the number written plainly ("123", "5", "2.5"); a text cell keeps
// its text exactly (leading zeros, Arabic-Indic digits).
struct SheetRow
{
    int number = 0;
    QStringList cells;
};

struct SheetReading
{
    QStringList sheetNames; // the workbook's sheets in order; one name for a .csv
    int sheet = 0;          // the sheet read
    QList<SheetRow> rows;   // the rows holding at least one cell that is not blank
    QString error;          // empty when read; else the line shown to the agent

    bool ok() const { return error.isEmpty(); }
};

// What a file may hold before it is refused as more than a sheet of families.
struct SheetLimits
{
    qint64 fileBytes = 64ll << 20;      // the file itself
    qint64 partBytes = 128ll << 20;     // one part of a zip once inflated
    qint64 inflatedBytes = 256ll << 20; // every part read, inflated
    int rows = 200000;                  // rows holding something
    int columns = 512;                  // the last column that holds something
    int depth = 48;                     // XML elements inside each other
};

// Reads sheet `sheet` of the file at `path` (the first when out of range).
// `progress` hears the share read so far, 0 to 100, from the reading thread.
SheetReading readSheet(const QString &path, int sheet = 0, const std::function<void(int)> &progress = {},
                       const SheetLimits &limits = {});

// The same from bytes already in memory, `fileName` telling the kind by its
// ending (what the fuzz target feeds).
SheetReading readSheetData(const QByteArray &data, const QString &fileName, int sheet = 0,
                           const SheetLimits &limits = {});

// The text of a number cell as written in the file: whole numbers without a
// fraction ("123.0" is "123"), others in the shortest exact form.
QString numberText(const QString &raw);

// A .csv's bytes as text: UTF-8 (with or without its mark) when they are
// valid UTF-8, else Windows-1256.
QString decodeCsv(const QByteArray &bytes);

} // namespace sheets
