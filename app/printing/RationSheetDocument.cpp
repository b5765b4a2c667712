/*
 * Builds the ration's paper as tables for PageFrame, one per band of columns, each with a row per
 * family and a totals row. The constructor fixes the order of the families and adds up the
 * materials, so painting only reads them. While painting, column widths and cell functions are
 * prepared for each band, then handed over with a heading and an ending that PageFrame calls back
 * to measure and to draw. The page and band counts are kept as a by-product of painting and stay 0
 * until then.
 */
#include "printing/RationSheetDocument.h"

#include "printing/PageFrame.h"

#include <QCollator>
#include <QLocale>
#include <QPainter>
#include <algorithm>

namespace printing {

namespace {

// Widths in points of the columns that name a family, right to left.
constexpr double kSeq = 30, kName = 120, kCard = 56, kPersons = 40;
constexpr double kSign = 90;        // the signature sheet's cell to sign in
constexpr double kMaterialMin = 44; // a material's column at its narrowest
constexpr double kSignRow = 24;     // a row tall enough to sign in

QString dateText(const QDateTime &when, const char *format)
{
    return QLocale(QLocale::Arabic).toString(when, QString::fromLatin1(format));
}
} // namespace

RationSheetDocument::RationSheetDocument(Kind kind, Header header, QList<Material> materials,
                                         QList<Family> families, Order order)
    : m_kind(kind), m_header(std::move(header)), m_materials(std::move(materials)),
      m_families(std::move(families))
{
    // The collator's numeric mode puts card 9 before card 10. The sort is stable, so families with
    // equal keys keep the order they were given in.
    if (order != Order::AsGiven) {
        QCollator collator{QLocale(QLocale::Arabic)};
        collator.setNumericMode(true);
        std::stable_sort(m_families.begin(), m_families.end(), [&](const Family &a, const Family &b) {
            return order == Order::ByName ? collator.compare(a.name, b.name) < 0
                                          : collator.compare(a.card, b.card) < 0;
        });
    }
    // A family with fewer quantities than there are materials adds nothing for the missing ones,
    // and surplus quantities are ignored.
    m_totals.fill(0, m_materials.size());
    for (const Family &f : std::as_const(m_families))
        for (qsizetype i = 0; i < m_materials.size() && i < f.quantities.size(); ++i)
            m_totals[i] += f.quantities[i];
}

QString RationSheetDocument::title() const
{
    return m_kind == Kind::Signature ? QStringLiteral("كشف التوقيع") : QStringLiteral("كشف تسليم المتعهد");
}

QPageLayout RationSheetDocument::pageLayout() const
{
    return PageFrame::a4Portrait();
}

QString RationSheetDocument::jobName() const
{
    // The contractor's name joins the file name so that hand-over sheets of one ration for
    // different contractors do not share a name.
    QString name = title() + QStringLiteral("-حصة-") + m_header.rationNumber;
    if (m_kind == Kind::ContractorHandOver)
        name += QLatin1Char('-') + m_header.contractor;
    return name + QStringLiteral(".pdf");
}

void RationSheetDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    PageFrame frame(painter, device);
    const bool signature = m_kind == Kind::Signature;
    const double pagePoints = frame.page().width() / frame.k();
    // The band indexes run over family columns, then materials, then the signature cell. With
    // three materials, 0 to 3 name the family, 4 to 6 are materials and 7 is the cell to sign in,
    // which the hand-over sheet does not have.
    const QList<QList<int>> bands =
        PageFrame::bands({kSeq, kName, kCard, kPersons}, int(m_materials.size()), kMaterialMin,
                         signature ? QList<double>{kSign} : QList<double>{}, pagePoints);
    m_bands = int(bands.size());
    constexpr int lead = 4; // sequence, name, card, persons
    const int materialCount = int(m_materials.size());
    // The totals row is there even without families, when it is row 0.
    const int rows = int(m_families.size()) + 1; // and the totals

    QList<FrameTable> tables;
    for (const QList<int> &band : bands) {
        FrameTable t;
        t.rows = rows;
        t.minRowPoints = signature ? kSignRow : 0;
        t.headerPoints = 10;
        int materialsHere = 0;
        // Width already taken in this band. The signature cell is added only where the band holds
        // it, so materials in later bands share more room.
        double fixed = kSeq + kName + kCard + kPersons;
        for (int c : band) {
            if (c >= lead && c < lead + materialCount)
                ++materialsHere;
            else if (c >= lead + materialCount)
                fixed += kSign;
        }
        // The materials share what the family's columns leave; without any,
        // the name takes it.
        const double materialPoints = materialsHere ? (pagePoints - fixed) / materialsHere : 0;
        // For example, on 535 points a signature band with four materials has 535 - 336 = 199
        // left, 49.75 for each. A band without materials gives the remainder to the name, which
        // also avoids dividing by zero.
        const double spareForName = materialsHere ? 0 : pagePoints - fixed;
        for (int c : band) {
            if (c == 0)
                t.columns.append({QStringLiteral("ت"), kSeq, Qt::AlignHCenter, false, false});
            else if (c == 1)
                t.columns.append({QStringLiteral("اسم رب الأسرة"), kName + spareForName,
                                  Qt::AlignRight | Qt::AlignAbsolute, false, true});
            else if (c == 2)
                t.columns.append({QStringLiteral("رقم البطاقة"), kCard, Qt::AlignHCenter, true, true});
            else if (c == 3)
                t.columns.append({QStringLiteral("الأفراد"), kPersons, Qt::AlignHCenter, false, false});
            else if (c < lead + materialCount) {
                const Material &m = m_materials.at(c - lead);
                t.columns.append(
                    {m.unit.isEmpty() ? m.name : m.name + QStringLiteral(" (") + m.unit + QLatin1Char(')'),
                     materialPoints, Qt::AlignHCenter, true, false});
            } else
                t.columns.append(
                    {QStringLiteral("التوقيع أو البصمة"), kSign, Qt::AlignHCenter, false, false});
        }
        const int families = int(m_families.size());
        // PageFrame calls this after the loop has moved on, so the band and the counts are
        // captured by value. The column it receives is a position within the band, and band.at()
        // turns it into the index shared by all bands.
        t.cell = [this, band, families, materialCount](int row, int column) -> QString {
            const int c = band.at(column);
            if (row == families) { // the totals
                if (c == 1)
                    return QStringLiteral("المجموع");
                if (c >= lead && c < lead + materialCount)
                    return quantityText(m_totals.at(c - lead));
                return QString();
            }
            const Family &f = m_families.at(row);
            switch (c) {
            case 0:
                // Numbered in printed order, so a family has the same number in every band.
                return QString::number(row + 1);
            case 1:
                return f.name;
            case 2:
                return f.card;
            case 3:
                return QString::number(f.persons);
            default:
                // value() yields 0 for a quantity the family does not have, matching how the
                // totals were summed.
                if (c < lead + materialCount)
                    return quantityText(f.quantities.value(c - lead));
                return QString();
            }
        };
        t.emphasised = [families](int row) { return row == families; };
        tables.append(std::move(t));
    }

    const QFont titleFont = frame.font(16, true);
    const QFont lineFont = frame.font(10, false);
    const QString agent = QStringLiteral("الوكيل: ") +
                          (m_header.agentName.isEmpty() ? QStringLiteral("الوكيل") : m_header.agentName) +
                          QStringLiteral("    رقم الوكالة: ") + m_header.agencyNumber;
    QString ration = QStringLiteral("الحصة رقم: ") + m_header.rationNumber + QStringLiteral("    بتاريخ: ") +
                     dateText(m_header.rationDate, "yyyy/MM/dd");
    if (!signature)
        ration += QStringLiteral("    المتعهد: ") + m_header.contractor;
    const int bandTotal = int(bands.size());
    // Called to measure and to draw, and both calls must return the same height. The text
    // therefore has the same parts each time, and y advances by the returned heights whether or
    // not anything is drawn.
    const auto heading = [&](PageFrame &f, double top, int page, int pages, int table, bool draw) {
        double y = top;
        y += f.centredLine(title(), y, titleFont, Qt::black, draw);
        y += f.rightLine(agent, y, lineFont, draw);
        y += f.rightLine(ration, y, lineFont, draw);
        QString third = m_header.scope;
        // Each band is its own table, so the table index plus one is the part number. A page
        // without a table has index -1 and shows no part.
        if (bandTotal > 1 && table >= 0)
            third += QStringLiteral("    الجزء %1 من %2").arg(table + 1).arg(bandTotal);
        // While measuring, the page count is not known and arrives as 0; the page's own number
        // stands in for it so the text is still about as long as the final one.
        third += QStringLiteral("    ") +
                 (pages ? PageFrame::pageText(page, pages) : PageFrame::pageText(page, page));
        y += f.rightLine(third, y, lineFont, draw);
        return y - top + 6 * f.k();
    };
    // The signature sheet needs no ending, as its rows hold the cells to sign in. It returns 0.0,
    // not 0, because both returns of the lambda must have the same type.
    const auto ending = [&](PageFrame &f, double top, bool draw) {
        if (signature)
            return 0.0;
        // The gaps of 24 points are part of the returned height, so they count when deciding
        // whether the block fits under the table.
        double y = top + 24 * f.k();
        y += f.rightLine(QStringLiteral("تاريخ ووقت التسليم: ") +
                             dateText(m_header.printedAt, "yyyy/MM/dd hh:mm"),
                         y, lineFont, draw);
        y += 24 * f.k();
        y += f.rightLine(QStringLiteral("توقيع المتعهد: ") + QString(40, QLatin1Char('.')), y,
                         frame.font(11, false), draw);
        y += 24 * f.k();
        y += f.rightLine(QStringLiteral("توقيع الوكيل: ") + QString(40, QLatin1Char('.')), y,
                         frame.font(11, false), draw);
        return y - top;
    };
    const QString footer =
        QStringLiteral("صادر من تطبيق سنبلون بتاريخ: ") + dateText(m_header.printedAt, "yyyy/MM/dd hh:mm");
    // The last argument turns off the footer's page number, which the heading already prints.
    m_pages = frame.paint(tables, heading, footer, ending, false);
}

} // namespace printing
