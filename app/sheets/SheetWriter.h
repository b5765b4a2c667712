#pragma once

// A table written as a spreadsheet file: an .xlsx workbook of one sheet
// (right to left, a bold header row that stays in view, columns wide enough
// for their longest Arabic text, numbers and dates as such) or a UTF-8 .csv
// with a byte-order mark, which is what makes Excel read it as Arabic. Either
// file is the agent's own: readable and writable by its owner only.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <optional>
#include <stdexcept>

namespace sheets {

enum class Format
{
    Xlsx,
    Csv
};

// What a column's cells hold; it chooses how a cell is written and shown.
enum class Kind
{
    Text,
    Count,    // a whole number (persons, families)
    Quantity, // a number as precise as stored (kilograms, litres)
    Money,    // dinars, shown with thousands separators
    Date,
    DateTime
};

struct Column
{
    QString header;
    Kind kind = Kind::Text;
};

// Rows hold one value per column: a QString for text, a number for the
// numeric kinds, a QDate or QDateTime for the dates; a null QVariant is an
// empty cell. `totals`, when set, is written last in bold.
struct Table
{
    QString sheetName;
    QList<Column> columns;
    QList<QVariantList> rows;
    std::optional<QVariantList> totals;
};

// Why a file could not be written, in words the message bar shows.
class SheetError : public std::runtime_error
{
public:
    explicit SheetError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The format a file name asks for by its suffix; none for another suffix.
std::optional<Format> formatOf(const QString &path);
QString suffixOf(Format format);

// "<base>-<yyyy-MM-dd>.<suffix>", with any character a file name cannot hold
// (a folder separator among them) in `base` replaced by "-".
QString suggestedFileName(const QString &base, Format format, const QDate &day = QDate::currentDate());

// Writes `table` to `path` in `format`, replacing a file already there; makes
// the folder when it is missing. Throws SheetError; a failed write leaves no
// file behind.
void write(const Table &table, const QString &path, Format format);

} // namespace sheets
