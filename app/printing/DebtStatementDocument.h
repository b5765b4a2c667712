#pragma once

#include "data/models/DebtEntry.h"
#include "printing/PrintDocument.h"

#include <QDate>
#include <QList>
#include <QString>

class QPaintDevice;

namespace printing {

// What one family's debt statement prints, gathered beforehand: the period's
// entries with the balance before and after it.
struct DebtStatementData
{
    QString agentName; // already the fallback when the profile has none
    QString familyName;
    QString cardNumber;
    QDate from;
    QDate to;
    QDate printedOn;
    double opening = 0;       // the balance before `from`
    QList<DebtEntry> entries; // dated from..to, oldest first

    // The balance at the end of the period.
    double closing() const;
    // The period of `book` (a family's entries in any order): the entries
    // dated before `from` make the opening balance, those from `from` to
    // `to` (both included) are listed by date, then as they were written.
    static DebtStatementData period(const QList<DebtEntry> &book, QDate from, QDate to);
};

// A family's debt statement: on A4 (the page every printed list shares) or
// on the 80 mm roll of the receipts. Each entry shows its date, what it was,
// what it added or took off, and the balance after it; the balance before the
// period heads the entries and the balance at its end closes them.
class DebtStatementDocument : public PrintDocument
{
public:
    enum class Format
    {
        A4,
        Roll80,
    };

    DebtStatementDocument(DebtStatementData data, Format format);

    // "رصيد سابق", "دين", "تسديد".
    static QString kindText(DebtEntry::Kind kind);
    // "yyyy/MM/dd" in Arabic.
    static QString dateText(const QDate &date);

    const DebtStatementData &data() const { return m_data; }
    Format format() const { return m_format; }

    QPageLayout pageLayout() const override;
    // "كشف-حساب-" + the family's name + ".pdf".
    QString jobName() const override;
    void paint(QPainter &painter, QPagedPaintDevice &device) const override;

private:
    void paintA4(QPainter &painter, QPagedPaintDevice &device) const;
    double layOutRoll(QPainter *painter, const QPaintDevice &device, double k, double width) const;

    DebtStatementData m_data;
    Format m_format;
    double m_rollHeightPoints = 0;
};

} // namespace printing
