/*
 * Prints a list of recorded changes as a four-column table through PageFrame. The constructor only
 * stores its inputs; paint() describes the columns, a cell callback reading m_lines, a heading
 * callback and a footer text, then hands them all to PageFrame::paint(). The result of that call
 * is kept in m_pages, so pageCount() reads 0 until a paint() has finished.
 */
#include "printing/ChangeRecordDocument.h"

#include "printing/PageFrame.h"

#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>

namespace printing {

namespace {
const QColor kGrey(0x75, 0x75, 0x75);
} // namespace

ChangeRecordDocument::ChangeRecordDocument(Header header, QList<Line> lines, QDate today)
    : m_header(std::move(header)), m_lines(std::move(lines)), m_today(today)
{
}

QPageLayout ChangeRecordDocument::pageLayout() const
{
    return PageFrame::a4Portrait();
}

void ChangeRecordDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    PageFrame frame(painter, device);
    FrameTable table;
    table.columns = {
        {QStringLiteral("الوقت"), 1.2, Qt::AlignHCenter, true, true},
        {QStringLiteral("ما جرى"), 2.2, Qt::AlignRight | Qt::AlignAbsolute, false, true},
        {QStringLiteral("قبل ← بعد"), 3.2, Qt::AlignRight | Qt::AlignAbsolute, false, true},
        {QStringLiteral("بواسطة"), 1.4, Qt::AlignRight | Qt::AlignAbsolute, false, true},
    };
    table.rows = int(m_lines.size());
    table.headerPoints = 11;
    table.cell = [this](int row, int column) {
        const Line &l = m_lines.at(row);
        switch (column) {
        case 0:
            return l.when;
        case 1:
            // The line break is added only with a subject, so an entry without one gets no empty
            // second line.
            return l.about.isEmpty() ? l.title : l.title + QLatin1Char('\n') + l.about;
        case 2:
            return l.fields.join(QLatin1Char('\n'));
        default:
            return l.who + QLatin1Char('\n') + l.where;
        }
    };
    const QFont titleFont = frame.font(20, true);
    const QFont lineFont = frame.font(12, false);
    // Returns the height used below `top`. The same sums run whether `draw` is set or not, so a
    // measuring call and a drawing call agree. Pages after the first have no heading and return 0.
    const auto heading = [&](PageFrame &f, double top, int page, int, int, bool draw) {
        if (page != 1)
            return 0.0;
        double y = top;
        y += f.centredLine(m_header.title, y, titleFont, Qt::black, draw);
        for (const QString &line : m_header.filter)
            y += f.centredLine(line, y, lineFont, kGrey, draw);
        QStringList agent;
        if (!m_header.agentName.isEmpty())
            agent << QStringLiteral("الوكيل: ") + m_header.agentName;
        if (!m_header.agencyNumber.isEmpty())
            agent << QStringLiteral("رقم الوكالة: ") + m_header.agencyNumber;
        // The 6-point gap counts twice on purpose: once to place the line lower, once to move y
        // past it. Without the second, what follows would start 6 points too high.
        if (!agent.isEmpty())
            y += f.rightLine(agent.join(QStringLiteral("    ")), y + 6 * f.k(), lineFont, draw) + 6 * f.k();
        if (m_lines.isEmpty())
            y += f.centredLine(QStringLiteral("لا توجد تغييرات مسجلة لهذا الاختيار."), y + 12 * f.k(),
                               lineFont, Qt::black, draw) +
                 12 * f.k();
        return y - top + 14 * f.k();
    };
    const QString footer = QStringLiteral("سجل التغييرات صادر من تطبيق سنبلون بتاريخ: ") +
                           QLocale(QLocale::Arabic).toString(m_today, QStringLiteral("yyyy/MM/dd"));
    m_pages = frame.paint({table}, heading, footer);
}

} // namespace printing
