/*
 * Turns a list of families into one table description and leaves the measuring, page breaking and
 * drawing to PageFrame. The table holds no text of its own: PageFrame asks for cells through a
 * callback that reads the stored families. A second callback supplies the heading, first to be
 * measured and then to be drawn. The page count that comes back is kept in a mutable field,
 * because painting is const, so pageCount() is 0 until the first paint().
 */
#include "printing/FamilyListDocument.h"

#include "printing/PageFrame.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <array>

namespace printing {

namespace {
const QColor kGrey(0x75, 0x75, 0x75);
} // namespace

FamilyListDocument::FamilyListDocument(QList<Subscriber> families, FilterOption filter, QString searchText,
                                       QDate today)
    : m_families(std::move(families)), m_filter(filter), m_search(std::move(searchText)), m_today(today)
{
}

QString FamilyListDocument::titleFor(FilterOption filter)
{
    switch (filter) {
    case FilterOption::all:
        return QStringLiteral("قائمة العوائل الإجمالية");
    case FilterOption::delivered:
        return QStringLiteral("قائمة المستلمين");
    case FilterOption::notDelivered:
        return QStringLiteral("قائمة غير المستلمين");
    case FilterOption::debtors:
        return QStringLiteral("قائمة المديونين");
    case FilterOption::suspended:
        return QStringLiteral("قائمة المحجوبين");
    }
    // Reached for a value that no case above names, which then prints under the title of the full
    // list.
    return QStringLiteral("قائمة العوائل الإجمالية");
}

QPageLayout FamilyListDocument::pageLayout() const
{
    return PageFrame::a4Portrait();
}

void FamilyListDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    PageFrame frame(painter, device);
    FrameTable table;
    // The numbers are relative shares of the page width, not points: they add up to 7, so the name
    // column gets 2.5/7 of it. The first column stands at the right.
    table.columns = {
        {QStringLiteral("ت"), 0.5, Qt::AlignHCenter, false, false},
        {QStringLiteral("رقم البطاقة"), 1.5, Qt::AlignHCenter, true, true},
        {QStringLiteral("اسم رب الأسرة"), 2.5, Qt::AlignRight | Qt::AlignAbsolute, false, true},
        {QStringLiteral("الهاتف"), 1.5, Qt::AlignHCenter, true, true},
        {QStringLiteral("عدد الأفراد"), 1.0, Qt::AlignHCenter, false, false},
    };
    table.rows = int(m_families.size());
    // Wrapping columns are asked for once while measuring and again while drawing, so the same row
    // must give the same text both times. The position runs on across pages.
    table.cell = [this](int row, int column) {
        const Subscriber &s = m_families.at(row);
        switch (column) {
        case 0:
            return QString::number(row + 1);
        case 1:
            return s.rationCardNumber;
        case 2:
            return s.headOfHouseholdName;
        case 3:
            return s.phone;
        default:
            return QString::number(s.familySize());
        }
    };
    const QFont titleFont = frame.font(24, true);
    const QFont searchFont = frame.font(14, false);
    // The heading block on the first page only: the title, the search text
    // under it when there is one, then 20 points.
    const auto heading = [&](PageFrame &f, double top, int page, int, int, bool draw) {
        // No height means later pages start straight with the table. It is 0.0 because both
        // returns of the lambda must deduce to double.
        if (page != 1)
            return 0.0;
        double y = top;
        y += f.centredLine(title(), y, titleFont, Qt::black, draw);
        if (!m_search.isEmpty())
            y += f.centredLine(QStringLiteral("فلتر البحث: \"") + m_search + QStringLiteral("\""), y,
                               searchFont, kGrey, draw);
        return y - top + 20 * f.k();
    };
    const QString footer = QStringLiteral("قائمة صادرة من تطبيق سنبلون بتاريخ: ") +
                           QLocale(QLocale::Arabic).toString(m_today, QStringLiteral("yyyy/MM/dd"));
    m_pages = frame.paint({table}, heading, footer);
}

} // namespace printing
