#include "SheetWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <xlsxwriter.h>

namespace sheets {

namespace {

// Excel's own limits: a sheet's name, and one cell's text.
constexpr int sheetNameLimit = 31;
constexpr int cellTextLimit = 32767;

const QString cannotWrite = QStringLiteral("تعذّر كتابة الملف في هذا المكان");

QString sheetNameFrom(QString name)
{
    static const QString refused = QStringLiteral("[]:*?/\\");
    for (QChar &c : name)
        if (refused.contains(c))
            c = QLatin1Char('-');
    name = name.trimmed();
    while (name.startsWith(QLatin1Char('\'')))
        name.remove(0, 1);
    while (name.endsWith(QLatin1Char('\'')))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("ورقة");
    return name.left(sheetNameLimit);
}

bool isNumeric(Kind kind)
{
    return kind == Kind::Count || kind == Kind::Quantity || kind == Kind::Money;
}

// A number as the CSV file and the width estimate write it: whole numbers
// without a decimal point, others with as many digits as they carry.
QString numberText(double v)
{
    if (std::isfinite(v) && std::floor(v) == v && std::fabs(v) < 1e15)
        return QString::number(qint64(v));
    return QString::number(v, 'g', 15);
}

QString cellText(const QVariant &value, Kind kind)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (isNumeric(kind))
        return numberText(value.toDouble());
    if (kind == Kind::Date)
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    if (kind == Kind::DateTime)
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return value.toString();
}

// How many characters a cell shows, for the width of its column.
int shownLength(const QVariant &value, Kind kind)
{
    if (value.isNull() || !value.isValid())
        return 0;
    switch (kind) {
    case Kind::Date:
        return 10;
    case Kind::DateTime:
        return 16;
    case Kind::Money: {
        const int digits = int(numberText(value.toDouble()).size());
        return digits + digits / 3;
    }
    case Kind::Count:
    case Kind::Quantity:
        return int(numberText(value.toDouble()).size());
    case Kind::Text:
        break;
    }
    return int(value.toString().size());
}

// Column widths in Excel's units (about one digit of the default font): the
// longest cell or header of each column, with room for the bold header and
// for Arabic letters, which the sheet's font draws a little wider than digits.
QList<double> columnWidths(const Table &table)
{
    QList<int> longest(table.columns.size(), 0);
    auto measure = [&](const QVariantList &row) {
        for (qsizetype c = 0; c < table.columns.size() && c < row.size(); ++c)
            longest[c] = std::max(longest[c], shownLength(row[c], table.columns[c].kind));
    };
    for (const QVariantList &row : table.rows)
        measure(row);
    if (table.totals)
        measure(*table.totals);
    QList<double> widths;
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        const double header = table.columns[c].header.size() * 1.2;
        const double cells = table.columns[c].kind == Kind::Text ? longest[c] * 1.15 : longest[c];
        widths.append(std::clamp(std::max(header, cells) + 2.0, 8.0, 60.0));
    }
    return widths;
}

lxw_datetime excelTime(const QDate &d, const QTime &t = QTime(0, 0))
{
    lxw_datetime x{};
    x.year = d.year();
    x.month = d.month();
    x.day = d.day();
    x.hour = t.hour();
    x.min = t.minute();
    x.sec = t.second() + t.msec() / 1000.0;
    return x;
}

// The workbook of one sheet, written into the file `path` that already exists
// (owner-only): libxlsxwriter opens it for writing, which keeps its mode.
void writeXlsx(const Table &table, const QString &path)
{
    const QByteArray file = QFile::encodeName(path);
    QByteArray tmpdir = QFile::encodeName(QDir::tempPath());
    // Rows go to the file as they are written, strings inline, so a
    // ration of 10,000 families never holds the whole sheet in memory twice.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = tmpdir.data();
    lxw_workbook *book = workbook_new_opt(file.constData(), &options);
    if (!book)
        throw SheetError(cannotWrite);
    const QByteArray name = sheetNameFrom(table.sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(book, name.constData());
    if (!sheet) {
        workbook_close(book);
        throw SheetError(cannotWrite);
    }
    worksheet_right_to_left(sheet);
    worksheet_freeze_panes(sheet, 1, 0);
    // Printed as the agent's lists are: A4 across, as wide as one page, the
    // header on every page.
    worksheet_set_paper(sheet, 9);
    worksheet_set_landscape(sheet);
    worksheet_fit_to_pages(sheet, 1, 0);
    worksheet_repeat_rows(sheet, 0, 0);

    // One format per kind, plain and bold (the totals row).
    auto makeFormat = [&](Kind kind, bool bold) {
        lxw_format *f = workbook_add_format(book);
        if (bold)
            format_set_bold(f);
        switch (kind) {
        case Kind::Text:
            // Texts start at the cell's right edge, whatever their letters
            // (a card number's digits would go to the left, against the
            // next column's number).
            format_set_align(f, LXW_ALIGN_RIGHT);
            break;
        case Kind::Count:
            format_set_num_format(f, "0");
            break;
        case Kind::Money:
            format_set_num_format(f, "#,##0");
            break;
        case Kind::Date:
            format_set_num_format(f, "yyyy/mm/dd");
            break;
        case Kind::DateTime:
            format_set_num_format(f, "yyyy/mm/dd hh:mm");
            break;
        case Kind::Quantity:
            break;
        }
        return f;
    };
    QHash<int, lxw_format *> plain, bold;
    for (Kind k : {Kind::Text, Kind::Count, Kind::Quantity, Kind::Money, Kind::Date, Kind::DateTime}) {
        plain.insert(int(k), makeFormat(k, false));
        bold.insert(int(k), makeFormat(k, true));
    }
    // A sum with fils keeps them in sight; a whole one shows no decimal point.
    constexpr int moneyWithFraction = -1;
    for (auto *formats : {&plain, &bold}) {
        lxw_format *f = makeFormat(Kind::Quantity, formats == &bold);
        format_set_num_format(f, "#,##0.00");
        formats->insert(moneyWithFraction, f);
    }
    lxw_format *header = workbook_add_format(book);
    format_set_bold(header);
    format_set_bottom(header, LXW_BORDER_THIN);
    format_set_bg_color(header, 0xE2EFDA);
    format_set_align(header, LXW_ALIGN_RIGHT);

    const QList<double> widths = columnWidths(table);
    for (qsizetype c = 0; c < widths.size(); ++c)
        worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);

    lxw_error failure = LXW_NO_ERROR;
    auto keep = [&failure](lxw_error e) {
        if (failure == LXW_NO_ERROR && e != LXW_NO_ERROR)
            failure = e;
    };
    for (qsizetype c = 0; c < table.columns.size(); ++c) {
        const QByteArray text = table.columns[c].header.left(cellTextLimit).toUtf8();
        keep(worksheet_write_string(sheet, 0, lxw_col_t(c), text.constData(), header));
    }
    lxw_row_t r = 1;
    auto writeRow = [&](const QVariantList &row, const QHash<int, lxw_format *> &formats) {
        for (qsizetype c = 0; c < table.columns.size() && c < row.size(); ++c) {
            const QVariant &v = row[c];
            const Kind kind = table.columns[c].kind;
            lxw_format *f = formats.value(int(kind));
            const auto col = lxw_col_t(c);
            if (v.isNull() || !v.isValid())
                continue;
            if (isNumeric(kind)) {
                const double number = v.toDouble();
                if (kind == Kind::Money && std::floor(number) != number)
                    f = formats.value(moneyWithFraction);
                keep(worksheet_write_number(sheet, r, col, number, f));
            } else if (kind == Kind::Date || kind == Kind::DateTime) {
                lxw_datetime t = kind == Kind::Date ? excelTime(v.toDate())
                                                    : excelTime(v.toDateTime().date(), v.toDateTime().time());
                if (t.year >= 1900)
                    keep(worksheet_write_datetime(sheet, r, col, &t, f));
            } else {
                const QString s = v.toString();
                if (s.isEmpty())
                    continue;
                const QByteArray text = s.left(cellTextLimit).toUtf8();
                keep(worksheet_write_string(sheet, r, col, text.constData(), f));
            }
        }
        ++r;
    };
    for (const QVariantList &row : table.rows)
        writeRow(row, plain);
    if (table.totals)
        writeRow(*table.totals, bold);
    keep(workbook_close(book));
    if (failure != LXW_NO_ERROR)
        throw SheetError(cannotWrite);
}

QByteArray csvField(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') || bytes.contains('\r') ||
        bytes.contains(';')) {
        bytes.replace("\"", "\"\"");
        bytes.prepend('"');
        bytes.append('"');
    }
    return bytes;
}

void writeCsv(const Table &table, QFile &out)
{
    QByteArray bytes("\xEF\xBB\xBF");
    auto line = [&](auto cell, qsizetype count) {
        for (qsizetype c = 0; c < count; ++c) {
            if (c > 0)
                bytes.append(',');
            bytes.append(csvField(cell(c)));
        }
        bytes.append("\r\n");
    };
    const qsizetype n = table.columns.size();
    line([&](qsizetype c) { return table.columns[c].header; }, n);
    auto row = [&](const QVariantList &values) {
        line(
            [&](qsizetype c) {
                return c < values.size() ? cellText(values[c], table.columns[c].kind) : QString();
            },
            n);
    };
    for (const QVariantList &values : table.rows)
        row(values);
    if (table.totals)
        row(*table.totals);
    if (out.write(bytes) != bytes.size() || !out.flush())
        throw SheetError(cannotWrite);
}

} // namespace

SheetError::SheetError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message)
{
}

std::optional<Format> formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx"))
        return Format::Xlsx;
    if (suffix == QLatin1String("csv"))
        return Format::Csv;
    return std::nullopt;
}

QString suffixOf(Format format)
{
    return format == Format::Xlsx ? QStringLiteral("xlsx") : QStringLiteral("csv");
}

QString suggestedFileName(const QString &base, Format format, const QDate &day)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name = base.trimmed();
    for (QChar &c : name)
        if (refused.contains(c) || c.category() == QChar::Other_Control)
            c = QLatin1Char('-');
    return name + QLatin1Char('-') + day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') +
           suffixOf(format);
}

void write(const Table &table, const QString &path, Format format)
{
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath()))
        throw SheetError(cannotWrite);
    // Written beside the target and renamed over it: a failed write leaves
    // the earlier file as it was, and the new one is owner-only from its
    // first byte (a temporary file is made so).
    QTemporaryFile part(target.absolutePath() + QStringLiteral("/.XXXXXX.part"));
    if (!part.open())
        throw SheetError(cannotWrite);
    if (format == Format::Csv) {
        writeCsv(table, part);
        part.close();
    } else {
        part.close();
        writeXlsx(table, part.fileName());
    }
    const QByteArray from = QFile::encodeName(part.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    // rename(2) replaces the target in one step (QFile::rename refuses to).
    if (std::rename(from.constData(), to.constData()) != 0)
        throw SheetError(cannotWrite);
    part.setAutoRemove(false);
}

} // namespace sheets
