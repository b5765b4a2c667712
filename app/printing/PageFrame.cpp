/*
 * Lays tables out over pages from right to left and draws them in two passes. The first pass
 * measures columns and rows and records where every page starts, calling the heading and the
 * ending with drawing off. Only then is the page total known, so the second pass can print it in
 * the footer and draw each page from the recorded starts. Heading and ending must therefore take
 * the same height in both passes. The line helpers support this by returning their height whether
 * or not they draw. Lengths given in points become device units through m_k.
 */
#include "printing/PageFrame.h"

#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <cmath>

namespace printing {

namespace {
const QColor kGrey(0x75, 0x75, 0x75);
const QColor kHeaderFill(0xE6, 0xE6, 0xE6);
const QColor kTotalsFill(0xF2, 0xF2, 0xF2);
const QColor kRule(0x9E, 0x9E, 0x9E);

// A heading stays right to left even over a column whose cells run left to right.
QTextOption cellOption(const FrameColumn &c, bool heading)
{
    QTextOption o(c.align | Qt::AlignVCenter);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    o.setTextDirection(c.leftToRight && !heading ? Qt::LeftToRight : Qt::RightToLeft);
    return o;
}

// One table laid out: its column rectangles, and per row its height.
struct Laid
{
    // Index 0 is the rightmost column, so left.last() is the left edge of the whole table.
    QList<double> left, width;
    QList<double> heights; // per row, device units
    double headerHeight = 0;
};

// Where each page starts: the table and its first row.
struct PageStart
{
    // -1 marks a page without a table: the ending's own page, or the single page made when no
    // tables are given.
    int table;
    int row;
};
} // namespace

QString quantityText(double value)
{
    // Rounds to one decimal with halves going up: 2.25 gives 22.5 + 0.5 = 23 tenths, "2.3", while
    // -2.25 gives "-2.2". The tiny addition catches products that binary fractions leave just
    // under a half.
    const double tenths = std::floor(value * 10 + 0.5 + 1e-9);
    // Whole numbers lose their decimal: 3.04 becomes 30 tenths and prints as "3".
    if (std::fmod(tenths, 10) == 0)
        return QString::number(qint64(tenths / 10));
    return QString::number(tenths / 10, 'f', 1);
}

// The page size and resolution are read here once, so the device needs its page layout set before
// the frame is built. The painter is held by reference and must outlive the frame. Loading the
// fonts can throw PrintError.
PageFrame::PageFrame(QPainter &painter, QPagedPaintDevice &device)
    : m_painter(painter), m_device(device), m_fonts(loadCairoFonts()), m_k(device.logicalDpiY() / 72.0),
      m_page(0, 0, device.width(), device.height())
{
}

QPageLayout PageFrame::a4Portrait()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(30, 30, 30, 30),
                       QPageLayout::Point);
}

QFont PageFrame::font(double points, bool bold) const
{
    QFont f(bold ? m_fonts.bold : m_fonts.regular);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

double PageFrame::centredLine(const QString &text, double top, const QFont &font, const QColor &colour,
                              bool draw)
{
    // The metrics are tied to the device; without it they would be at the screen's resolution and
    // would not match what is drawn.
    const QFontMetricsF m(font, &m_device);
    const QRectF bound = m.boundingRect(QRectF(m_page.left(), 0, m_page.width(), 1e9),
                                        Qt::AlignHCenter | Qt::TextWordWrap, text);
    // The measuring box is practically endless in height, so wrapped text reports its full height;
    // an empty text still takes one line.
    const double height = std::max(m.height(), bound.height());
    if (draw) {
        QTextOption centred(Qt::AlignHCenter | Qt::AlignTop);
        centred.setTextDirection(Qt::RightToLeft);
        centred.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_painter.setFont(font);
        m_painter.setPen(colour);
        m_painter.drawText(QRectF(m_page.left(), top, m_page.width(), height), text, centred);
    }
    return height;
}

double PageFrame::rightLine(const QString &text, double top, const QFont &font, bool draw)
{
    const QFontMetricsF m(font, &m_device);
    // AlignAbsolute keeps the right side right: in right-to-left text a plain AlignRight is
    // mirrored to the left.
    const QRectF bound = m.boundingRect(QRectF(m_page.left(), 0, m_page.width(), 1e9),
                                        Qt::AlignRight | Qt::AlignAbsolute | Qt::TextWordWrap, text);
    const double height = std::max(m.height(), bound.height());
    if (draw) {
        QTextOption o(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
        o.setTextDirection(Qt::RightToLeft);
        o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_painter.setFont(font);
        m_painter.setPen(Qt::black);
        m_painter.drawText(QRectF(m_page.left(), top, m_page.width(), height), text, o);
    }
    return height;
}

QString PageFrame::pageText(int page, int pages)
{
    return QStringLiteral("صفحة %1 من %2").arg(page).arg(pages);
}

// Returns the number of pages drawn. The cell callbacks of wrapping columns run in both passes and
// must give the same text, or the row heights no longer fit what is drawn in them.
int PageFrame::paint(const QList<FrameTable> &tables, const Heading &heading, const QString &footer,
                     const Ending &ending, bool numberInFooter)
{
    const QFont bodyFont = font(11, false);
    const QFont totalsFont = font(11, true);
    const QFont footerFont = font(9, false);
    const QFontMetricsF bodyMetrics(bodyFont, &m_device);
    const QFontMetricsF footerMetrics(footerFont, &m_device);
    const double padding = 5 * m_k;
    const double thin = 0.5 * m_k;
    const double lineHeight = bodyMetrics.height();

    // Footer: the line, a thin rule under it, then 10 points to the page's foot.
    const double footerRuleGap = 3 * m_k;
    // Worked out from the page's foot upwards, so the space left for rows is the same on every
    // page, whatever the heading takes.
    const double footerTop = m_page.bottom() - (footerMetrics.height() + footerRuleGap + 10 * m_k);
    const double bodyBottom = footerTop - 6 * m_k;

    // Columns and row heights, measured once.
    QList<Laid> laid;
    laid.reserve(tables.size());
    for (const FrameTable &t : tables) {
        Laid l;
        double shares = 0;
        for (const FrameColumn &c : t.columns)
            shares += c.share;
        double right = m_page.right();
        const QFontMetricsF headerMetrics(font(t.headerPoints, true), &m_device);
        double headerText = headerMetrics.height();
        for (const FrameColumn &c : t.columns) {
            // Shares count only against each other: 1 and 3 give a quarter and three quarters of
            // the page. The columns fill the width exactly, which lets the row fills span the
            // whole page.
            const double w = m_page.width() * c.share / shares;
            l.width.append(w);
            l.left.append(right - w);
            right -= w;
            if (headerMetrics.horizontalAdvance(c.heading) > w - 2 * padding)
                headerText =
                    std::max(headerText, headerMetrics
                                             .boundingRect(QRectF(0, 0, w - 2 * padding, 1e9),
                                                           Qt::TextWordWrap | Qt::AlignHCenter, c.heading)
                                             .height());
        }
        l.headerHeight = headerText + 2 * padding;
        l.heights.reserve(t.rows);
        // A row is at least one line with its padding, or the table's own minimum when that is
        // larger.
        const double minimum = std::max(lineHeight + 2 * padding, t.minRowPoints * m_k);
        for (int r = 0; r < t.rows; ++r) {
            double textHeight = lineHeight;
            for (int c = 0; c < t.columns.size(); ++c) {
                // Columns that don't wrap cannot raise the row, so their cells are not even asked
                // for here.
                if (!t.columns[c].wraps)
                    continue;
                const double room = l.width[c] - 2 * padding;
                const QString text = t.cell(r, c);
                // Wrapping is worked out only for text wider than its cell, which spares most of
                // the measuring in a long list.
                if (bodyMetrics.horizontalAdvance(text) > room)
                    textHeight = std::max(
                        textHeight,
                        bodyMetrics
                            .boundingRect(QRectF(0, 0, room, 1e9),
                                          Qt::TextWrapAnywhere | Qt::AlignRight | Qt::AlignAbsolute, text)
                            .height());
            }
            l.heights.append(std::max(minimum, textHeight + 2 * padding));
        }
        laid.append(std::move(l));
    }

    // Page breaks: each table from a new page, its header row on each of its pages.
    QList<PageStart> starts;
    bool endsAlone = false; // the ending has a page of its own
    {
        int page = 0;
        double y = 0;
        for (int t = 0; t < tables.size(); ++t) {
            ++page;
            starts.append({t, 0});
            // The total is passed as 0 because it is not known yet; a heading may print it, but
            // its height must not depend on it.
            y = m_page.top() + heading(*this, m_page.top(), page, 0, t, false) + laid[t].headerHeight;
            for (int r = 0; r < tables[t].rows; ++r) {
                const double h = laid[t].heights[r];
                // A row that would cross the body's bottom opens a new page, unless it is the
                // first on its page. Without that second test, a row taller than a page would
                // leave a page with a header and no rows before it.
                if (y + h > bodyBottom && r > starts.last().row) {
                    ++page;
                    starts.append({t, r});
                    y = m_page.top() + heading(*this, m_page.top(), page, 0, t, false) + laid[t].headerHeight;
                }
                y += h;
            }
        }
        // With no tables there is still one page, for the heading and the ending.
        if (starts.isEmpty()) {
            starts.append({-1, 0});
            y = m_page.top() + heading(*this, m_page.top(), 1, 0, -1, false);
        }
        // y is now the bottom of the last table, or of the heading when there is none. An ending
        // that does not fit below it moves whole to an extra page and is not split.
        if (ending && y + ending(*this, y, false) > bodyBottom) {
            starts.append({-1, 0});
            endsAlone = true;
        }
    }
    const int pages = int(starts.size());

    for (int p = 0; p < pages; ++p) {
        // The painter already stands on the first page, so a new one is asked for only from the
        // second on.
        if (p > 0)
            m_device.newPage();
        const int number = p + 1;
        // Footer.
        m_painter.setFont(footerFont);
        m_painter.setPen(kGrey);
        QTextOption centred(Qt::AlignHCenter | Qt::AlignTop);
        centred.setTextDirection(Qt::RightToLeft);
        const QRectF footerBox(m_page.left(), footerTop, m_page.width(), footerMetrics.height());
        m_painter.drawText(footerBox, footer, centred);
        if (numberInFooter) {
            // At the page's left end, apart from the line, so each reads on its own.
            QTextOption atLeft(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop);
            atLeft.setTextDirection(Qt::RightToLeft);
            m_painter.drawText(footerBox, pageText(number, pages), atLeft);
        }
        const double ruleY = footerTop + footerMetrics.height() + footerRuleGap / 2;
        m_painter.setPen(QPen(kRule, thin));
        m_painter.drawLine(QPointF(m_page.left(), ruleY), QPointF(m_page.right(), ruleY));

        const int t = starts[p].table;
        // The same call as in the first pass, now drawing and with the real total; the height it
        // returns puts the table where the page breaks assumed it.
        double y = m_page.top() + heading(*this, m_page.top(), number, pages, t, true);
        if (t < 0) {
            // Covers an ending on its own page and one that follows no table; an ending below a
            // table is drawn after the table's rules.
            if (ending && (endsAlone || tables.isEmpty()) && p == pages - 1)
                ending(*this, y, true);
            continue;
        }
        const FrameTable &table = tables[t];
        const Laid &l = laid[t];
        const int columns = int(table.columns.size());
        QList<QTextOption> options, headingOptions;
        for (const FrameColumn &c : table.columns) {
            options.append(cellOption(c, false));
            headingOptions.append(cellOption(c, true));
        }
        // The rules are drawn once the page's rows are: a line under each row
        // and one down each column edge, not a frame per cell (a sheet of
        // 10,000 families has thousands of pages).
        const double tableTop = y;
        // Collects the top, the header's bottom and the bottom of each row, so 3 rows give 5
        // horizontal lines.
        QList<double> rowEdges{y};
        const auto rules = [&](double bottom) {
            m_painter.setPen(QPen(Qt::black, thin));
            for (double edge : std::as_const(rowEdges))
                m_painter.drawLine(QPointF(l.left.last(), edge),
                                   QPointF(l.left.first() + l.width.first(), edge));
            for (int c = 0; c < columns; ++c)
                m_painter.drawLine(QPointF(l.left[c] + l.width[c], tableTop),
                                   QPointF(l.left[c] + l.width[c], bottom));
            // The loop draws the right edge of each column, so the table's left edge is still to
            // be closed. Reading first() and last() means a table needs at least one column.
            m_painter.drawLine(QPointF(l.left.last(), tableTop), QPointF(l.left.last(), bottom));
        };
        // The header row.
        m_painter.fillRect(QRectF(m_page.left(), y, m_page.width(), l.headerHeight), kHeaderFill);
        m_painter.setFont(font(table.headerPoints, true));
        m_painter.setPen(Qt::black);
        for (int c = 0; c < columns; ++c)
            m_painter.drawText(QRectF(l.left[c] + padding, y + padding, l.width[c] - 2 * padding,
                                      l.headerHeight - 2 * padding),
                               table.columns[c].heading, headingOptions[c]);
        y += l.headerHeight;
        rowEdges.append(y);

        // Rows run up to the next page's first row if that page continues this table, otherwise to
        // the table's end. With starts (0, 0), (0, 40), (1, 0), the first page draws rows 0 to 39
        // and the second the rest from 40.
        const int last = p + 1 < pages && starts[p + 1].table == t ? starts[p + 1].row : table.rows;
        m_painter.setFont(bodyFont);
        // Remembers which font is set, so it changes only where emphasis begins or ends and not on
        // every row.
        bool boldNow = false;
        for (int r = starts[p].row; r < last; ++r) {
            const double h = l.heights[r];
            const bool bold = table.emphasised && table.emphasised(r);
            // The fill goes down before the text, which it would otherwise cover.
            if (bold)
                m_painter.fillRect(QRectF(m_page.left(), y, m_page.width(), h), kTotalsFill);
            if (bold != boldNow) {
                m_painter.setFont(bold ? totalsFont : bodyFont);
                boldNow = bold;
            }
            m_painter.setPen(Qt::black);
            for (int c = 0; c < columns; ++c) {
                const QString text = table.cell(r, c);
                if (text.isEmpty())
                    continue;
                m_painter.drawText(
                    QRectF(l.left[c] + padding, y + padding, l.width[c] - 2 * padding, h - 2 * padding), text,
                    options[c]);
            }
            y += h;
            rowEdges.append(y);
        }
        // Drawn after the rows because their fills would paint over the lines, and because only
        // now is the bottom edge known.
        rules(y);
        if (boldNow)
            m_painter.setFont(bodyFont);
        if (ending && !endsAlone && p == pages - 1)
            ending(*this, y, true);
    }
    return pages;
}

// Splits a table too wide for one page into bands of column indexes. The lead columns repeat in
// every band, the tail columns go in the first only, and the spread columns are dealt out in
// order. Indexes count lead, then spread, then tail. With leads of 100 and 50, five spread columns
// of at least 100, a tail of 60 and a page of 510, the first band has room for 300: 0, 1, 2, 3, 4,
// 7. The second has 360 and takes what remains: 0, 1, 5, 6.
QList<QList<int>> PageFrame::bands(const QList<double> &leadPoints, int spread, double minPoints,
                                   const QList<double> &tailPoints, double pagePoints)
{
    double lead = 0, tail = 0;
    for (double w : leadPoints)
        lead += w;
    for (double w : tailPoints)
        tail += w;
    const int leadCount = int(leadPoints.size());
    QList<QList<int>> out;
    int next = 0;
    // The body runs once even with no spread columns, so the lead and tail columns still get a
    // band.
    do {
        const double room = pagePoints - lead - (out.isEmpty() ? tail : 0);
        // At least one spread column goes into a band even when the room is too small, or the loop
        // would not end. minPoints must be above zero, since it divides.
        const int fit = std::max(1, int(std::floor(room / minPoints)));
        QList<int> band;
        for (int i = 0; i < leadCount; ++i)
            band.append(i);
        for (int i = 0; i < fit && next < spread; ++i, ++next)
            band.append(leadCount + next);
        if (out.isEmpty())
            for (int i = 0; i < tailPoints.size(); ++i)
                band.append(leadCount + spread + i);
        out.append(band);
    } while (next < spread);
    return out;
}

} // namespace printing
