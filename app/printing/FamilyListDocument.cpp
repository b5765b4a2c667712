#include "printing/FamilyListDocument.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <array>

namespace printing {

namespace {

struct Column
{
    const char16_t *heading;
    double share; // of the table's width
    Qt::Alignment align;
    bool leftToRight; // numbers read left to right inside a right-to-left page
};

// From the right edge of the page to the left.
constexpr std::array<Column, 5> kColumns{{
    {u"ت", 0.5, Qt::AlignHCenter, false},
    {u"رقم البطاقة", 1.5, Qt::AlignHCenter, true},
    {u"اسم رب الأسرة", 2.5, Qt::AlignRight | Qt::AlignAbsolute, false},
    {u"الهاتف", 1.5, Qt::AlignHCenter, true},
    {u"عدد الأفراد", 1.0, Qt::AlignHCenter, false},
}};

const QColor kGrey(0x75, 0x75, 0x75);
const QColor kHeaderFill(0xE6, 0xE6, 0xE6);
const QColor kRule(0x9E, 0x9E, 0x9E);

QTextOption cellOption(const Column &c)
{
    QTextOption o(c.align | Qt::AlignVCenter);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setTextDirection(c.leftToRight ? Qt::LeftToRight : Qt::RightToLeft);
    return o;
}

QFont face(const QString &family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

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
    return QStringLiteral("قائمة العوائل الإجمالية");
}

QPageLayout FamilyListDocument::pageLayout() const
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(30, 30, 30, 30),
                       QPageLayout::Point);
}

void FamilyListDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    const CairoFonts fonts = loadCairoFonts();
    const double k = device.logicalDpiY() / 72.0;             // device units per point
    const QRectF page(0, 0, device.width(), device.height()); // the area inside the margins

    const QFont titleFont = face(fonts.bold, 24, true);
    const QFont searchFont = face(fonts.regular, 14, false);
    const QFont headerFont = face(fonts.bold, 12, true);
    const QFont bodyFont = face(fonts.regular, 11, false);
    const QFont footerFont = face(fonts.regular, 9, false);
    const QFontMetricsF bodyMetrics(bodyFont, &device);
    const QFontMetricsF headerMetrics(headerFont, &device);
    const QFontMetricsF footerMetrics(footerFont, &device);

    const double padding = 5 * k;
    const double thin = 0.5 * k;

    // Column rectangles, right to left.
    double shares = 0;
    for (const Column &c : kColumns)
        shares += c.share;
    std::array<double, kColumns.size()> left{}, width{};
    double right = page.right();
    for (size_t i = 0; i < kColumns.size(); ++i) {
        width[i] = page.width() * kColumns[i].share / shares;
        left[i] = right - width[i];
        right = left[i];
    }
    std::array<QTextOption, kColumns.size()> options;
    for (size_t i = 0; i < kColumns.size(); ++i)
        options[i] = cellOption(kColumns[i]);

    // Footer: the dated line, a thin rule under it, then 10 points to the page's foot.
    const QString footerText = QStringLiteral("قائمة صادرة من تطبيق سنبلون بتاريخ: ") +
                               QLocale(QLocale::Arabic).toString(m_today, QStringLiteral("yyyy/MM/dd"));
    const double footerRuleGap = 3 * k;
    const double footerHeight = footerMetrics.height() + footerRuleGap + 10 * k;
    const double footerTop = page.bottom() - footerHeight;
    const double bodyBottom = footerTop - 6 * k;

    const double headerHeight = headerMetrics.height() + 2 * padding;

    auto drawFooter = [&] {
        painter.setFont(footerFont);
        painter.setPen(kGrey);
        QTextOption centred(Qt::AlignHCenter | Qt::AlignTop);
        centred.setTextDirection(Qt::RightToLeft);
        painter.drawText(QRectF(page.left(), footerTop, page.width(), footerMetrics.height()), footerText,
                         centred);
        const double ruleY = footerTop + footerMetrics.height() + footerRuleGap / 2;
        painter.setPen(QPen(kRule, thin));
        painter.drawLine(QPointF(page.left(), ruleY), QPointF(page.right(), ruleY));
    };

    auto drawCellBorders = [&](double top, double height) {
        painter.setPen(QPen(Qt::black, thin));
        painter.setBrush(Qt::NoBrush);
        for (size_t i = 0; i < kColumns.size(); ++i)
            painter.drawRect(QRectF(left[i], top, width[i], height));
    };

    auto drawHeader = [&](double top) {
        painter.fillRect(QRectF(page.left(), top, page.width(), headerHeight), kHeaderFill);
        drawCellBorders(top, headerHeight);
        painter.setFont(headerFont);
        painter.setPen(Qt::black);
        for (size_t i = 0; i < kColumns.size(); ++i) {
            QTextOption o = options[i];
            o.setTextDirection(Qt::RightToLeft);
            painter.drawText(
                QRectF(left[i] + padding, top + padding, width[i] - 2 * padding, headerHeight - 2 * padding),
                QString::fromUtf16(kColumns[i].heading), o);
        }
        return top + headerHeight;
    };

    // First page: the heading block.
    double y = page.top();
    painter.setFont(titleFont);
    painter.setPen(Qt::black);
    {
        const QFontMetricsF m(titleFont, &device);
        QTextOption centred(Qt::AlignHCenter | Qt::AlignTop);
        centred.setTextDirection(Qt::RightToLeft);
        centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        painter.drawText(QRectF(page.left(), y, page.width(), m.height()), title(), centred);
        y += m.height();
        if (!m_search.isEmpty()) {
            const QString line = QStringLiteral("فلتر البحث: \"") + m_search + QStringLiteral("\"");
            const QFontMetricsF sm(searchFont, &device);
            const QRectF bound = sm.boundingRect(QRectF(page.left(), 0, page.width(), 1e9),
                                                 Qt::AlignHCenter | Qt::TextWrapAnywhere, line);
            painter.setFont(searchFont);
            painter.setPen(kGrey);
            painter.drawText(QRectF(page.left(), y, page.width(), bound.height()), line, centred);
            y += bound.height();
        }
        y += 20 * k;
    }

    m_pages = 1;
    drawFooter();
    y = drawHeader(y);

    const double lineHeight = bodyMetrics.height();
    std::array<QString, kColumns.size()> cells;
    for (qsizetype n = 0; n < m_families.size(); ++n) {
        const Subscriber &s = m_families.at(n);
        cells[0] = QString::number(n + 1);
        cells[1] = s.rationCardNumber;
        cells[2] = s.headOfHouseholdName;
        cells[3] = s.phone;
        cells[4] = QString::number(s.familySize());

        // Most cells hold one line; only a text wider than its cell is measured wrapped.
        double textHeight = lineHeight;
        for (size_t i = 1; i < 4; ++i) {
            const double room = width[i] - 2 * padding;
            if (bodyMetrics.horizontalAdvance(cells[i]) > room) {
                const QRectF b = bodyMetrics.boundingRect(
                    QRectF(0, 0, room, 1e9), Qt::TextWrapAnywhere | Qt::AlignRight | Qt::AlignAbsolute,
                    cells[i]);
                textHeight = std::max(textHeight, b.height());
            }
        }
        const double rowHeight = textHeight + 2 * padding;

        if (y + rowHeight > bodyBottom && y > page.top() + headerHeight + 1) {
            device.newPage();
            ++m_pages;
            drawFooter();
            y = drawHeader(page.top());
        }

        drawCellBorders(y, rowHeight);
        painter.setFont(bodyFont);
        painter.setPen(Qt::black);
        for (size_t i = 0; i < kColumns.size(); ++i)
            painter.drawText(QRectF(left[i] + padding, y + padding, width[i] - 2 * padding, textHeight),
                             cells[i], options[i]);
        y += rowHeight;
    }
}

} // namespace printing
