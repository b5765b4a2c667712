/*
 * Prints a ration's stock as an A4 table, followed by the adjustments, the arrival notes and a
 * line to sign. paint describes the table through a cell callback and adds two more callbacks, for
 * the heading and the ending, then hands them all to PageFrame. Both of these return the height
 * they take and pass the draw flag on to each line. The page count comes back from that call, so
 * pageCount() is 0 until paint has run.
 */
#include "printing/StockReportDocument.h"

#include "printing/PageFrame.h"

#include <QDate>
#include <QFont>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

namespace printing {

namespace {
// The time is written in the zone it already carries; nothing is shifted here.
QString dateText(const QDateTime &when, const char *format)
{
    return QLocale(QLocale::Arabic).toString(when, QString::fromLatin1(format));
}

QString withUnit(const QString &number, const QString &unit)
{
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}
} // namespace

StockReportDocument::StockReportDocument(Header header, QList<stock::MaterialStock> materials)
    : m_header(std::move(header)), m_materials(std::move(materials))
{
}

QPageLayout StockReportDocument::pageLayout() const
{
    return PageFrame::a4Portrait();
}

QString StockReportDocument::jobName() const
{
    return QStringLiteral("مخزون-حصة-") + m_header.rationNumber + QStringLiteral(".pdf");
}

// The size is formatted first and the sign put in front, so -2.5 becomes "2.5" and then "-2.5".
// Zero is tested on the finished text, so a value written as "0" gets no sign; this relies on
// quantityText using Latin digits.
QString StockReportDocument::signedText(double value)
{
    const QString text = quantityText(value < 0 ? -value : value);
    if (text == QLatin1String("0"))
        return text;
    return (value < 0 ? QStringLiteral("-") : QStringLiteral("+")) + text;
}

QString StockReportDocument::adjustmentLine(const stock::Adjustment &a, const QString &unit)
{
    // A date that is not in ISO form gives an invalid day, and the line is then written without
    // its day part.
    const QDate day = QDate::fromString(a.adjustedOn, Qt::ISODate);
    // The quantity is written as stored, without a sign: the word before it says whether it was a
    // loss or an increase.
    QString line =
        a.reason + QStringLiteral(": ") +
        (a.direction == stock::Direction::Loss ? QStringLiteral("نقص ") : QStringLiteral("زيادة ")) +
        withUnit(quantityText(a.quantity), unit);
    if (day.isValid())
        line +=
            QStringLiteral(" يوم ") + QLocale(QLocale::Arabic).toString(day, QStringLiteral("yyyy/MM/dd"));
    // A note of nothing but spaces counts as none, so no dash is left hanging at the end.
    if (!a.note.trimmed().isEmpty())
        line += QStringLiteral(" — ") + a.note.trimmed();
    return line;
}

void StockReportDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    PageFrame frame(painter, device);
    FrameTable table;
    table.columns = {
        {QStringLiteral("المادة"), 2.0, Qt::AlignRight | Qt::AlignAbsolute, false, true},
        {QStringLiteral("المستلم"), 1.1, Qt::AlignHCenter, true, false},
        {QStringLiteral("المستحق"), 1.1, Qt::AlignHCenter, true, false},
        {QStringLiteral("الموزع"), 1.1, Qt::AlignHCenter, true, false},
        {QStringLiteral("التسويات"), 1.1, Qt::AlignHCenter, true, false},
        {QStringLiteral("المتبقي في المخزن"), 1.3, Qt::AlignHCenter, true, false},
        {QStringLiteral("الفائض للإرجاع"), 1.3, Qt::AlignHCenter, true, false},
    };
    table.rows = int(m_materials.size());
    // A left-to-right mark keeps a minus sign before its digits.
    const auto number = [](const QString &text) { return QStringLiteral("\u200E") + text; };
    // The case numbers follow the order of the columns above, with the last column, the surplus,
    // under default. Moving or adding a column means changing both places, or figures land under
    // the wrong title.
    table.cell = [this, number](int row, int column) {
        const stock::MaterialStock &m = m_materials.at(row);
        const stock::Figures &f = m.figures;
        switch (column) {
        case 0:
            return m.unit.isEmpty() ? m.name : m.name + QStringLiteral(" (") + m.unit + QLatin1Char(')');
        case 1:
            return quantityText(f.received);
        case 2:
            return quantityText(f.due);
        case 3:
            return quantityText(f.handedOut);
        case 4:
            return number(signedText(f.adjusted()));
        case 5:
            return number(quantityText(f.leftInStore()));
        default:
            return quantityText(f.surplus());
        }
    };

    const QFont titleFont = frame.font(16, true);
    const QFont lineFont = frame.font(10, false);
    const QFont sectionFont = frame.font(11, true);
    // An empty agent name is replaced here, at printing; the header passed to the constructor
    // stays as it was.
    const QString agent = QStringLiteral("الوكيل: ") +
                          (m_header.agentName.isEmpty() ? QStringLiteral("الوكيل") : m_header.agentName) +
                          QStringLiteral("    رقم الوكالة: ") + m_header.agencyNumber;
    const QString ration = QStringLiteral("الحصة رقم: ") + m_header.rationNumber +
                           QStringLiteral("    تاريخ الاستلام: ") +
                           dateText(m_header.rationDate, "yyyy/MM/dd");
    // A total of 0 pages is replaced by the page's own number, so page 1 reads as 1 of 1 and the
    // line keeps its form. The space under the heading is part of the returned height.
    const auto heading = [&](PageFrame &f, double top, int page, int pages, int, bool draw) {
        double y = top;
        y += f.centredLine(title(), y, titleFont, Qt::black, draw);
        y += f.rightLine(agent, y, lineFont, draw);
        y += f.rightLine(ration + QStringLiteral("    ") +
                             (pages ? PageFrame::pageText(page, pages) : PageFrame::pageText(page, page)),
                         y, lineFont, draw);
        return y - top + 6 * f.k();
    };
    // The lists are gathered afresh on each call and depend on the materials alone, so a call that
    // measures and a call that draws go through the same lines.
    const auto ending = [&](PageFrame &f, double top, bool draw) {
        double y = top + 14 * f.k();
        QStringList adjustments, notes;
        for (const stock::MaterialStock &m : m_materials) {
            for (const stock::Adjustment &a : m.adjustments)
                adjustments.append(QStringLiteral("• ") + m.name + QStringLiteral(" — ") +
                                   adjustmentLine(a, m.unit));
            if (!m.arrivalNote.isEmpty())
                notes.append(QStringLiteral("• ") + m.name + QStringLiteral(": ") + m.arrivalNote);
        }
        y += f.rightLine(QStringLiteral("التسويات وأسبابها"), y, sectionFont, draw);
        // The adjustments section is always present: with none to list, a sentence says so under
        // its title. The arrival notes differ, as their title is left out together with the empty
        // list.
        if (adjustments.isEmpty())
            adjustments.append(QStringLiteral("لا توجد تسويات على هذه الحصة."));
        for (const QString &line : std::as_const(adjustments))
            y += f.rightLine(line, y, lineFont, draw);
        if (!notes.isEmpty()) {
            y += 10 * f.k();
            y += f.rightLine(QStringLiteral("ملاحظات الاستلام"), y, sectionFont, draw);
            for (const QString &line : std::as_const(notes))
                y += f.rightLine(line, y, lineFont, draw);
        }
        // Blank space above the signature line, counted in the height like the text.
        y += 28 * f.k();
        y += f.rightLine(QStringLiteral("توقيع الوكيل: ") + QString(40, QLatin1Char('.')), y,
                         frame.font(11, false), draw);
        return y - top;
    };
    // Without an AM/PM marker in the format, hh runs from 00 to 23, so five past three in the
    // afternoon prints as 15:05.
    const QString footer =
        QStringLiteral("صادر من تطبيق سنبلون بتاريخ: ") + dateText(m_header.printedAt, "yyyy/MM/dd hh:mm");
    // The callbacks hold references to locals of this method, so they must not be kept beyond this
    // call. m_pages is mutable because paint is const and still has to record the count.
    m_pages = frame.paint({table}, heading, footer, ending, false);
}

} // namespace printing
