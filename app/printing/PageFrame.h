#pragma once

// The A4 page every printed list shares (the family list, the signature sheet,
// the contractor's hand-over sheet): margins of 30 points, right to left,
// Cairo; a heading at the top of each page (the document's own), a footer
// line and "صفحة x من y" on every page, and tables whose header row starts
// every page they run over. A table too wide for the page is printed in bands
// of columns, one after another, each band starting on a new page with the
// columns that name a row repeated.
//
// Pages are laid out first (every row measured once), then painted, so each
// page knows how many there are.

#include "printing/PrintDocument.h"

#include <QFont>
#include <QList>
#include <QPageLayout>
#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QPagedPaintDevice;

namespace printing {

// A quantity as the printed documents write it: no decimals when whole,
// otherwise one, an exact half rounding up (12, 7.5, 3.25 -> 3.3).
QString quantityText(double value);

struct FrameColumn
{
    QString heading;
    double share = 1; // of the table's width
    Qt::Alignment align = Qt::AlignHCenter;
    bool leftToRight = false; // numbers and codes read left to right inside the page
    bool wraps = false;       // may hold a text wider than its cell: measured, and wrapped
};

struct FrameTable
{
    QList<FrameColumn> columns; // from the right edge of the page to the left
    int rows = 0;
    std::function<QString(int row, int column)> cell;
    // Rows drawn bold on a grey ground (totals).
    std::function<bool(int row)> emphasised;
    double minRowPoints = 0;  // a row at least this tall (room to sign)
    double headerPoints = 12; // the header row's text (bold)
};

class PageFrame
{
public:
    // The heading of page `page` (from 1) of `pages`, which shows table
    // `table` (-1: none), drawn from `top` when `draw` is true, measured only
    // otherwise (`pages` is then 0); returns its height in device units, the
    // same in both calls.
    using Heading =
        std::function<double(PageFrame &frame, double top, int page, int pages, int table, bool draw)>;
    // What follows the last table (lines to sign on), drawn from `top` when
    // `draw` is true; returns its height. It goes to a page of its own when
    // it does not fit under the table.
    using Ending = std::function<double(PageFrame &frame, double top, bool draw)>;

    PageFrame(QPainter &painter, QPagedPaintDevice &device);

    static QPageLayout a4Portrait();

    QPainter &painter() { return m_painter; }
    QPagedPaintDevice &device() { return m_device; }
    double k() const { return m_k; }              // device units per point
    const QRectF &page() const { return m_page; } // the area inside the margins
    QFont font(double points, bool bold) const;
    // Draws `text` centred across the page from `top` (right to left); returns its height.
    double centredLine(const QString &text, double top, const QFont &font, const QColor &colour, bool draw);
    // Draws "label value" lines: `text` at the right edge, wrapped; returns its height.
    double rightLine(const QString &text, double top, const QFont &font, bool draw);

    // Lays out and paints the tables one after another, each from a new page
    // (the first from the first page), with `heading` on every page and the
    // footer line `footer` centred at the foot of every page, "صفحة x من y"
    // at its left end (left out when the heading numbers the pages). Returns
    // the number of pages.
    int paint(const QList<FrameTable> &tables, const Heading &heading, const QString &footer,
              const Ending &ending = {}, bool numberInFooter = true);
    // "صفحة x من y".
    static QString pageText(int page, int pages);

    // Splits columns into bands that fit the page: `lead` columns (naming the
    // row) start every band, `spread` columns (each at least `minPoints` wide)
    // are dealt out in order, `tail` columns end the first band only. Each band
    // is a list of indexes into lead + spread + tail, right to left.
    static QList<QList<int>> bands(const QList<double> &leadPoints, int spread, double minPoints,
                                   const QList<double> &tailPoints, double pagePoints);

private:
    QPainter &m_painter;
    QPagedPaintDevice &m_device;
    CairoFonts m_fonts;
    double m_k;
    QRectF m_page;
};

} // namespace printing
