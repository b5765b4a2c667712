/*
 * Builds a family's debt statement for a period and prints it either as an A4 table or as one
 * continuous 80 mm roll. DebtStatementData::period() turns the whole book into an opening balance
 * plus sorted entries, and both layouts derive their running balances from those two. A4 goes
 * through PageFrame with callbacks for cells, heading and ending. The roll needs its page height
 * before painting starts, so the constructor runs layOutRoll() without a painter, pageLayout()
 * turns the result into a page size, and paint() runs the same layout again with a painter.
 */
#include "printing/DebtStatementDocument.h"

#include "data/MoneyText.h"
#include "printing/PageFrame.h"
#include "printing/RollText.h"

#include <QBuffer>
#include <QLocale>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

namespace printing {

namespace {
const QColor kGrey(0x75, 0x75, 0x75);
} // namespace

double DebtStatementData::closing() const
{
    // With no entries the closing balance is the opening one. An opening of 100 with signed
    // amounts +50 and -30 closes at 120.
    double balance = opening;
    for (const DebtEntry &e : entries)
        balance += e.signedAmount();
    return balance;
}

// Both ends of the period are inclusive. For 1 to 31 March, an entry of 28 February goes into the
// opening balance, one of 31 March is listed, and one of 1 April is dropped. Only the dates,
// opening and entries are set here; the names and card number are the caller's to fill in.
DebtStatementData DebtStatementData::period(const QList<DebtEntry> &book, QDate from, QDate to)
{
    DebtStatementData d;
    d.from = from;
    d.to = to;
    for (const DebtEntry &e : book) {
        if (e.date < from)
            d.opening += e.signedAmount();
        else if (e.date <= to)
            d.entries.append(e);
    }
    // The order matters because a balance is printed after each entry. Entries of one day go by
    // creation time, and full ties keep their order in the book.
    std::stable_sort(d.entries.begin(), d.entries.end(), [](const DebtEntry &a, const DebtEntry &b) {
        return a.date != b.date ? a.date < b.date : a.createdAt < b.createdAt;
    });
    return d;
}

DebtStatementDocument::DebtStatementDocument(DebtStatementData data, Format format)
    : m_data(std::move(data)), m_format(format)
{
    if (m_format != Format::Roll80)
        return;
    // The roll is as tall as what it holds: measured once at the PDF's resolution.
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    // Nothing is painted on this writer; it only supplies text metrics at the measuring
    // resolution.
    QPdfWriter measure(&sink);
    measure.setResolution(roll::kMeasureDpi);
    const double k = roll::kMeasureDpi / 72.0;
    // The printable width, from millimetres through points to device units. It has to match the
    // width paint() passes, because a different width would wrap lines differently and the
    // measured height would no longer fit.
    const double width = (roll::kRollWidthMm - 2 * roll::kMarginMm) * roll::kPointsPerMm * k;
    m_rollHeightPoints = layOutRoll(nullptr, measure, k, width) / k;
}

QString DebtStatementDocument::kindText(DebtEntry::Kind kind)
{
    switch (kind) {
    case DebtEntry::Kind::Opening:
        return QStringLiteral("رصيد سابق");
    case DebtEntry::Kind::Charge:
        return QStringLiteral("دين");
    case DebtEntry::Kind::Payment:
        return QStringLiteral("تسديد");
    }
    // Reached only by a value outside the three kinds. With no default label, the compiler can
    // warn when a new kind lacks a text.
    return {};
}

QString DebtStatementDocument::dateText(const QDate &date)
{
    return QLocale(QLocale::Arabic).toString(date, QStringLiteral("yyyy/MM/dd"));
}

QString DebtStatementDocument::jobName() const
{
    return QStringLiteral("كشف-حساب-") + m_data.familyName + QStringLiteral(".pdf");
}

QPageLayout DebtStatementDocument::pageLayout() const
{
    if (m_format == Format::A4)
        return PageFrame::a4Portrait();
    // The measured height covers the content alone, so the top and bottom margins are added.
    // ExactMatch below keeps Qt from replacing this custom size with a similar standard one.
    const double heightMm = m_rollHeightPoints / roll::kPointsPerMm + 2 * roll::kMarginMm;
    return QPageLayout(QPageSize(QSizeF(roll::kRollWidthMm, heightMm), QPageSize::Millimeter, QString(),
                                 QPageSize::ExactMatch),
                       QPageLayout::Portrait,
                       QMarginsF(roll::kMarginMm, roll::kMarginMm, roll::kMarginMm, roll::kMarginMm),
                       QPageLayout::Millimeter);
}

void DebtStatementDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    if (m_format == Format::A4) {
        paintA4(painter, device);
        return;
    }
    // Device units per point: 2 at 144 dpi, for instance.
    const double k = device.logicalDpiY() / 72.0;
    painter.setPen(Qt::black);
    layOutRoll(&painter, device, k, device.width());
}

void DebtStatementDocument::paintA4(QPainter &painter, QPagedPaintDevice &device) const
{
    PageFrame frame(painter, device);
    FrameTable table;
    table.columns = {
        {QStringLiteral("التاريخ"), 1.3, Qt::AlignHCenter, false, false},
        {QStringLiteral("البيان"), 2.6, Qt::AlignRight | Qt::AlignAbsolute, false, true},
        {QStringLiteral("دين"), 1.2, Qt::AlignHCenter, false, false},
        {QStringLiteral("تسديد"), 1.2, Qt::AlignHCenter, false, false},
        {QStringLiteral("الرصيد"), 1.3, Qt::AlignHCenter, false, false},
    };
    // The balance before the period, its entries, the balance at its end.
    const int entries = int(m_data.entries.size());
    // Row 0 is the opening balance and the last row the closing one, so entry i sits in row i + 1.
    // Three entries make five rows; an empty period still makes two.
    table.rows = entries + 2;
    // Cells are asked for by row and column, so the running balances are worked out beforehand. An
    // opening of 100 with +50 and -30 gives 150 and 120, the last equal to closing().
    QList<double> balances;
    double balance = m_data.opening;
    for (const DebtEntry &e : m_data.entries) {
        balance += e.signedAmount();
        balances.append(balance);
    }
    table.cell = [this, entries, balances](int row, int column) -> QString {
        if (row == 0 || row == entries + 1) {
            const bool first = row == 0;
            switch (column) {
            case 0:
                return dateText(first ? m_data.from : m_data.to);
            case 1:
                return first ? QStringLiteral("الرصيد في بداية المدة")
                             : QStringLiteral("الرصيد في نهاية المدة");
            case 4:
                return money::text(first ? m_data.opening : m_data.closing());
            default:
                return {};
            }
        }
        const DebtEntry &e = m_data.entries.at(row - 1);
        switch (column) {
        case 0:
            return dateText(e.date);
        case 1:
            return e.note.isEmpty() ? kindText(e.kind) : kindText(e.kind) + QStringLiteral(": ") + e.note;
        case 2:
            // The column shows the direction, so e.amount is printed rather than signedAmount().
            // Anything but a payment, a carried-over balance included, counts as debt here.
            return e.kind == DebtEntry::Kind::Payment ? QString() : money::text(e.amount);
        case 3:
            return e.kind == DebtEntry::Kind::Payment ? money::text(e.amount) : QString();
        default:
            return money::text(balances.at(row - 1));
        }
    };
    // Must pick the same two rows that the cell callback treats as balances.
    table.emphasised = [entries](int row) { return row == 0 || row == entries + 1; };
    const QFont titleFont = frame.font(22, true);
    const QFont lineFont = frame.font(12, false);
    const auto heading = [&](PageFrame &f, double top, int page, int, int, bool draw) {
        if (page != 1)
            return 0.0;
        double y = top;
        y += f.centredLine(QStringLiteral("كشف حساب الدين"), y, titleFont, Qt::black, draw);
        y += f.centredLine(m_data.agentName, y, lineFont, kGrey, draw);
        y += 8 * f.k();
        y += f.rightLine(QStringLiteral("اسم رب الأسرة: ") + m_data.familyName, y, lineFont, draw);
        if (!m_data.cardNumber.isEmpty())
            y +=
                f.rightLine(QStringLiteral("رقم البطاقة التموينية: ") + m_data.cardNumber, y, lineFont, draw);
        y += f.rightLine(QStringLiteral("المدة: من ") + dateText(m_data.from) + QStringLiteral(" إلى ") +
                             dateText(m_data.to),
                         y, lineFont, draw);
        return y - top + 14 * f.k();
    };
    // The 12-point gap above the line is part of the returned height.
    const auto ending = [&](PageFrame &f, double top, bool draw) {
        double y = top + 12 * f.k();
        y += f.rightLine(QStringLiteral("المبلغ المتبقي بذمة العائلة: ") +
                             money::withCurrency(m_data.closing()),
                         y, frame.font(14, true), draw);
        return y - top;
    };
    const QString footer = QStringLiteral("كشف صادر من تطبيق سنبلون بتاريخ: ") + dateText(m_data.printedOn);
    frame.paint({table}, heading, footer, ending);
}

// Lays the roll out from top to bottom and returns the height used, in device units. A null
// painter makes it a measuring pass. Every step must advance y equally in both passes, or the page
// would be cut short or too long.
double DebtStatementDocument::layOutRoll(QPainter *painter, const QPaintDevice &device, double k,
                                         double width) const
{
    using roll::Align;
    using roll::Paragraph;
    const CairoFonts fonts = loadCairoFonts();
    const QFont title = roll::face(fonts.bold, 16, true);
    const QFont bold11 = roll::face(fonts.bold, 11, true);
    const QFont text10 = roll::face(fonts.regular, 10, false);
    const QFont text9 = roll::face(fonts.regular, 9, false);

    double y = 0;
    const auto gap = [&](double points) { y += points * k; };
    const auto line = [&](const QString &text, const QFont &font, Align align) {
        const Paragraph p(text, font, align, device, width);
        p.draw(painter, QPointF(0, y));
        y += p.height();
    };
    const auto dashes = [&] {
        if (painter) {
            QPen pen(Qt::black, 1.2 * k);
            pen.setCapStyle(Qt::FlatCap);
            // Dash lengths are multiples of the pen width, so dashes and gaps are 2.4 points each.
            // Qt's default square cap would lengthen each dash and narrow the gaps, hence the flat
            // cap.
            pen.setDashPattern({2, 2});
            painter->save();
            painter->setPen(pen);
            painter->drawLine(QPointF(0, y + 5 * k), QPointF(width, y + 5 * k));
            painter->restore();
        }
        // Added outside the painter check, so the measuring pass counts the rule as well; the line
        // sits halfway down these 10 points.
        y += 10 * k;
    };
    // A text at the start and a figure at the end of one line.
    const auto row = [&](const QString &start, const QString &end, const QFont &font) {
        // Laid out once at full width only to learn how wide the figure is. It then gets that
        // width plus a point of slack, at most half the line, and the text gets the rest less a
        // 4-point gap. With k = 1, width 200 and a figure 50 wide, the figure takes 51 from the
        // left edge and the text 145, starting at x = 55.
        const Paragraph tail(end, font, Align::End, device, width);
        const double tailWidth = std::min(tail.naturalWidth() + k, width / 2);
        const double room = width - tailWidth - 4 * k;
        const Paragraph tailSet(end, font, Align::End, device, tailWidth);
        const Paragraph head(start, font, Align::Start, device, room);
        head.draw(painter, QPointF(width - room, y));
        tailSet.draw(painter, QPointF(0, y));
        // Either side may wrap, so the taller one decides where the next line starts.
        y += std::max(head.height(), tailSet.height());
    };

    line(QStringLiteral("كشف حساب الدين"), title, Align::Centre);
    line(m_data.agentName, text10, Align::Centre);
    gap(4);
    line(QStringLiteral("العائلة: ") + m_data.familyName, bold11, Align::Start);
    if (!m_data.cardNumber.isEmpty())
        line(QStringLiteral("رقم البطاقة: ") + m_data.cardNumber, text10, Align::Start);
    line(QStringLiteral("من ") + dateText(m_data.from) + QStringLiteral(" إلى ") + dateText(m_data.to),
         text10, Align::Start);
    dashes();
    row(QStringLiteral("الرصيد في بداية المدة"), money::text(m_data.opening), bold11);
    dashes();
    double balance = m_data.opening;
    for (const DebtEntry &e : m_data.entries) {
        balance += e.signedAmount();
        // The amount carries no column to tell its direction, so the kind's text beside it does;
        // the balance row below shows its effect.
        row(dateText(e.date) + QLatin1Char(' ') + kindText(e.kind), money::text(e.amount), text10);
        if (!e.note.isEmpty())
            line(e.note, text9, Align::Start);
        row(QStringLiteral("الرصيد"), money::text(balance), text9);
        gap(4);
    }
    if (m_data.entries.isEmpty())
        line(QStringLiteral("لا قيود في هذه المدة"), text10, Align::Centre);
    dashes();
    row(QStringLiteral("الرصيد في نهاية المدة"), money::withCurrency(m_data.closing()), bold11);
    gap(8);
    line(QStringLiteral("صدر بتاريخ ") + dateText(m_data.printedOn), text9, Align::Centre);
    line(QStringLiteral("تطبيق سنبلون"), text9, Align::Centre);
    // Still in device units; the constructor divides by k to store points.
    return y;
}

} // namespace printing
