#pragma once

// An exported file as an independent reader sees it (read_sheet.py beside
// this file: openpyxl for .xlsx, Python's csv module for .csv), for the tests
// to compare with what was exported.

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

namespace sheettest {

// The reader's JSON (see read_sheet.py); an object with "error" when it failed.
inline QJsonObject readBack(const QString &file)
{
    const QString script =
        QFileInfo(QString::fromUtf8(__FILE__)).absolutePath() + QStringLiteral("/read_sheet.py");
    // The system's Python, where the distribution's openpyxl is installed
    // (a Python of the user's own may come first on the PATH).
    const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                               ? QStringLiteral("/usr/bin/python3")
                               : QStringLiteral("python3");
    QProcess p;
    p.start(python, {script, file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {{QStringLiteral("error"), QString::fromUtf8(p.readAllStandardError())}};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Cell (row, column) of an .xlsx answer, from 0; null when empty or absent.
inline QJsonValue cellOf(const QJsonObject &sheet, int row, int column)
{
    const QJsonArray rows = sheet.value(QStringLiteral("rows")).toArray();
    if (row >= rows.size())
        return QJsonValue::Null;
    const QJsonArray cells = rows.at(row).toArray();
    return column < cells.size() ? cells.at(column) : QJsonValue::Null;
}
// Its value, and its type: "n" number, "s" text, "d" date, "" empty.
inline QJsonValue valueOf(const QJsonObject &sheet, int row, int column)
{
    return cellOf(sheet, row, column).toObject().value(QStringLiteral("v"));
}
inline QString typeOf(const QJsonObject &sheet, int row, int column)
{
    return cellOf(sheet, row, column).toObject().value(QStringLiteral("t")).toString();
}

} // namespace sheettest
