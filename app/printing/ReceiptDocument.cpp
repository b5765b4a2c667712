/*
 * Sets one family's delivery receipt as a single column from top to bottom, on a page cut to that
 * column's height. One pass, layOut, serves twice: the constructor runs it without a painter to
 * learn the height, and paint runs it again to draw. pageLayout turns the stored height into the
 * page size, so both passes must see the same data and take the same steps. The static helpers
 * turn record values into printable text and touch no document state.
 */
#include "printing/ReceiptDocument.h"

#include "data/MoneyText.h"
#include "data/QuantityText.h"
#include "printing/QrCode.h"
#include "printing/RollText.h"

#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <cmath>

namespace printing {

using namespace roll;

// The delivered map gives just the keys; its values are not read, and the quantities printed later
// come from quota times persons.
QList<ReceiptData::Material> ReceiptData::materialsOf(const sb::Json &deliveredItems,
                                                      const sb::Json &itemsSnapshot)
{
    QList<Material> out;
    if (!deliveredItems.is_object())
        return out;
    for (auto it = deliveredItems.begin(); it != deliveredItems.end(); ++it) {
        // Stays null when the snapshot is no object, lacks the key or holds something other than
        // an object under it. The material is still appended, with a quota of 0, so no delivered
        // key drops off the receipt.
        sb::Json entry;
        if (itemsSnapshot.is_object()) {
            const auto found = itemsSnapshot.find(it.key());
            if (found != itemsSnapshot.end() && found->is_object())
                entry = *found;
        }
        Material m;
        m.name = records::optionalText(entry, "name", QStringLiteral("مادة محذوفة"));
        m.unit = records::optionalText(entry, "unit", {});
        if (entry.is_object()) {
            const auto quota = entry.find("adultQuota");
            if (quota != entry.end())
                m.quota = records::toDouble(*quota, 0);
        }
        out.append(m);
    }
    return out;
}

QString ReceiptData::agentNameOr(const QString &fullName)
{
    return fullName.isEmpty() ? QStringLiteral("الوكيل") : fullName;
}

ReceiptDocument::ReceiptDocument(ReceiptData data) : m_data(std::move(data))
{
    // The page is as tall as what it holds: measured once on a device of the
    // PDF's resolution.
    QBuffer sink;
    // The writer needs a device, though nothing is painted here. The buffer is declared first so
    // that it outlives the writer using it.
    sink.open(QIODevice::WriteOnly);
    QPdfWriter measure(&sink);
    measure.setResolution(kMeasureDpi);
    // Dots per point: 1200 / 72 is about 16.67. The 70 mm between the margins are then about 198.4
    // points, or 3307 dots.
    const double k = kMeasureDpi / 72.0;
    const double width = (kRollWidthMm - 2 * kMarginMm) * kPointsPerMm * k;
    m_contentHeightPoints = layOut(nullptr, measure, k, width) / k;
}

// The result shows Iraq's clock but is still marked as UTC, so it serves for printing and not for
// comparing instants. 21:30 UTC becomes 00:30 of the next day.
QDateTime ReceiptDocument::iraqTime(const QDateTime &instant)
{
    // Shifted by hand rather than through a zone database: the computer's
    // zone data may be missing or old, and Iraq keeps UTC+3 all year.
    return instant.toUTC().addSecs(3 * 3600);
}

QString ReceiptDocument::formatTime(const QDateTime &instant)
{
    return QLocale(QLocale::Arabic).toString(iraqTime(instant), QStringLiteral("yyyy/MM/dd - hh:mm a"));
}

// The product is rounded, not the quota: 0.25 for 5 persons is 1.25 and prints as 1.3, where
// rounding first would give 1.5.
QString ReceiptDocument::formatQuantity(double quota, int persons)
{
    // The page of the family writes the same product the same way.
    return quantity::wholeOrTenths(quota * persons);
}

QString ReceiptDocument::formatDebt(double amount)
{
    return money::text(amount);
}

QString ReceiptDocument::jobNameOf(const ReceiptData &data)
{
    return QStringLiteral("وصل-") + data.familyName + QStringLiteral("-حصة-") + data.rationNumber +
           QStringLiteral(".pdf");
}

QPageLayout ReceiptDocument::pageLayout() const
{
    // The measured height leaves out the margins, so the top and bottom ones are added: 400 points
    // are about 141.1 mm and give a page of 151.1 mm.
    const double heightMm = m_contentHeightPoints / kPointsPerMm + 2 * kMarginMm;
    return QPageLayout(
        QPageSize(QSizeF(kRollWidthMm, heightMm), QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
        QPageLayout::Millimeter);
}

void ReceiptDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    const double k = device.logicalDpiY() / 72.0;
    painter.setPen(Qt::black);
    layOut(&painter, device, k, device.width());
}

// Every step moves y by the same amount with or without a painter. A step that advanced y only
// while drawing would make the content outgrow the measured page.
double ReceiptDocument::layOut(QPainter *painter, const QPaintDevice &device, double k, double width) const
{
    const CairoFonts fonts = loadCairoFonts();
    const QFont title = face(fonts.bold, 18, true);
    const QFont bold12 = face(fonts.bold, 12, true);
    const QFont bold11 = face(fonts.bold, 11, true);
    const QFont text11 = face(fonts.regular, 11, false);
    const QFont text10 = face(fonts.regular, 10, false);

    double y = 0;
    const auto gap = [&](double points) { y += points * k; };
    const auto line = [&](const QString &text, const QFont &font, Align align,
                          Qt::LayoutDirection direction = Qt::RightToLeft) {
        const Paragraph p(text, font, align, device, width, direction);
        p.draw(painter, QPointF(0, y));
        y += p.height();
    };
    // Dashes and gaps of 3 points, 1.5 points thick, across a band of 12 points.
    const auto dashes = [&] {
        if (painter) {
            QPen pen(Qt::black, 1.5 * k);
            // A square cap would lengthen each dash by half a pen width at both ends, leaving 1.5
            // points of the 3-point gap.
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern({2, 2}); // in pen widths
            painter->save();
            painter->setPen(pen);
            const double mid = y + 6 * k;
            painter->drawLine(QPointF(0, mid), QPointF(width, mid));
            painter->restore();
        }
        y += 12 * k;
    };
    // A name at the start taking the free width, a figure at the end.
    const auto row = [&](const QString &start, const QFont &startFont, const QString &end,
                         const QFont &endFont) {
        // Set once in the full width just to learn how wide the figure is; tailSet below is the
        // one drawn.
        const Paragraph tail(end, endFont, Align::End, device, width);
        // A hair of room over its own width, so it is set on one line.
        const double tailWidth = std::min(tail.naturalWidth() + k, width / 2);
        // With 198.4 points of width and a tail of 41, the 4-point gutter leaves 153.4 for the
        // name, which starts 45 points from the left edge.
        const double room = width - tailWidth - 4 * k;
        const Paragraph tailSet(end, endFont, Align::End, device, tailWidth);
        const Paragraph head(start, startFont, Align::Start, device, room);
        head.draw(painter, QPointF(width - room, y));
        tailSet.draw(painter, QPointF(0, y));
        y += std::max(head.height(), tailSet.height());
    };

    line(QStringLiteral("وصل استلام"), title, Align::Centre);
    gap(10);
    line(m_data.agentName, bold12, Align::Centre);
    gap(5);
    line(QStringLiteral("التاريخ: ") + formatTime(m_data.recordedAt), text10, Align::Start);
    line(QStringLiteral("رقم الحصة: ") + m_data.rationNumber, text10, Align::Start);
    dashes();
    line(QStringLiteral("المستلم: ") + m_data.familyName, bold12, Align::Start);
    line(QStringLiteral("رقم البطاقة: ") + m_data.cardNumber, text11, Align::Start);
    line(QStringLiteral("عدد الأفراد: ") + QString::number(m_data.persons), text11, Align::Start);
    dashes();
    row(QStringLiteral("المادة"), bold11, QStringLiteral("الكمية"), bold11);
    gap(5);
    for (const ReceiptData::Material &m : m_data.materials) {
        gap(2);
        // A material without a unit leaves a trailing space here, which trimmed() removes below.
        const QString quantity = formatQuantity(m.quota, m_data.persons) + QLatin1Char(' ') + m.unit;
        row(m.name, text11, quantity.trimmed(), bold11);
        gap(2);
    }
    dashes();
    // The notes belong to the debt: without a positive amount they are not printed either, and
    // neither is the closing rule.
    if (m_data.debtAmount > 0) {
        line(QStringLiteral("الدين السابق: ") + formatDebt(m_data.debtAmount) + QStringLiteral(" د.ع"),
             bold12, Align::Start);
        if (!m_data.debtNotes.isEmpty())
            line(QStringLiteral("ملاحظات الدين: ") + m_data.debtNotes, text10, Align::Start);
        dashes();
    }
    // Set left to right so that a leading plus sign stays in front of the digits.
    if (!m_data.agentPhone.isEmpty())
        line(QLatin1Char(' ') + m_data.agentPhone, text10, Align::Centre, Qt::LeftToRight);
    if (!m_data.agentAddress.isEmpty())
        line(m_data.agentAddress, text10, Align::Centre);
    gap(10);
    line(QStringLiteral("شكراً لكم"), text10, Align::Centre);
    line(QStringLiteral("تطبيق سنبلون"), text10, Align::Centre);
    if (!m_data.collectedBy.isEmpty()) {
        dashes();
        line(QStringLiteral("استلمها: ") + m_data.collectedBy + QStringLiteral(" نيابة عن رب الأسرة"), bold11,
             Align::Start);
    }
    // The family card's code: the counter's scanner reads the receipt as it
    // reads the card.
    if (!m_data.cardNumber.isEmpty()) {
        gap(8);
        const double side = 20 * kPointsPerMm * k;
        // The code is built only when drawing; its 20 mm are added to y in both passes.
        if (painter)
            QrCode::of(m_data.cardNumber).paint(*painter, QRectF((width - side) / 2, y, side, side));
        y += side;
    }
    gap(20);
    return y;
}

} // namespace printing
