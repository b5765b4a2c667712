#include "printing/FamilyCardsDocument.h"

#include "printing/QrCode.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace printing {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr int kColumns = 2;
constexpr int kRows = 5;
// The printable area's edge: inside what every office printer reaches, and
// outside the cut marks.
constexpr double kMarginMm = 5;
constexpr double kMarkGapMm = 1.5;  // between the cards' edge and a cut mark
constexpr double kMarkLengthMm = 5; // wholly inside the margin's reach

const QColor kGrey(0x61, 0x61, 0x61);
const QColor kOutline(0xBD, 0xBD, 0xBD);

QFont face(const QString &family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QTextOption rightToLeft(Qt::Alignment vertical = Qt::AlignTop)
{
    QTextOption o(Qt::AlignRight | Qt::AlignAbsolute | vertical);
    o.setTextDirection(Qt::RightToLeft);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// The block of ten cards, centred on the sheet, in points from the page's corner.
QRectF block()
{
    const double width = kColumns * FamilyCardsDocument::cardWidthMm * kPointsPerMm;
    const double height = kRows * FamilyCardsDocument::cardHeightMm * kPointsPerMm;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    return QRectF((a4.width() - width) / 2, (a4.height() - height) / 2, width, height);
}

} // namespace

FamilyCardsDocument::FamilyCardsDocument(QList<Subscriber> families, QString agentName)
    : m_families(std::move(families)), m_agentName(std::move(agentName))
{
}

QPageLayout FamilyCardsDocument::pageLayout() const
{
    const double margin = kMarginMm * kPointsPerMm;
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                       QMarginsF(margin, margin, margin, margin), QPageLayout::Point);
}

QString FamilyCardsDocument::jobName() const
{
    if (m_families.size() == 1)
        return QStringLiteral("بطاقة-") + m_families.constFirst().headOfHouseholdName +
               QStringLiteral(".pdf");
    return QStringLiteral("بطاقات العوائل.pdf");
}

QRectF FamilyCardsDocument::cardRect(int index)
{
    const QRectF all = block();
    const double width = cardWidthMm * kPointsPerMm;
    const double height = cardHeightMm * kPointsPerMm;
    // The first card at the sheet's top right, as an Arabic page is read.
    const int row = (index % cardsPerSheet) / kColumns;
    const int column = (index % cardsPerSheet) % kColumns;
    return QRectF(all.right() - (column + 1) * width, all.top() + row * height, width, height);
}

void FamilyCardsDocument::paint(QPainter &painter, QPagedPaintDevice &device) const
{
    loadCairoFonts(); // fails early, before a page is drawn, when the fonts are missing
    const double k = device.logicalDpiY() / 72.0; // device units per point
    const double margin = kMarginMm * kPointsPerMm;
    // Points from the page's corner to device units inside the margins.
    auto at = [&](const QRectF &points) {
        return QRectF((points.left() - margin) * k, (points.top() - margin) * k, points.width() * k,
                      points.height() * k);
    };
    auto atPoint = [&](double x, double y) { return QPointF((x - margin) * k, (y - margin) * k); };

    const QRectF all = block();
    const double gap = kMarkGapMm * kPointsPerMm;
    const double length = kMarkLengthMm * kPointsPerMm;
    auto drawCutMarks = [&] {
        painter.setPen(QPen(Qt::black, 0.5 * k));
        for (int c = 0; c <= kColumns; ++c) {
            const double x = all.left() + c * cardWidthMm * kPointsPerMm;
            painter.drawLine(atPoint(x, all.top() - gap), atPoint(x, all.top() - gap - length));
            painter.drawLine(atPoint(x, all.bottom() + gap), atPoint(x, all.bottom() + gap + length));
        }
        for (int r = 0; r <= kRows; ++r) {
            const double y = all.top() + r * cardHeightMm * kPointsPerMm;
            painter.drawLine(atPoint(all.left() - gap, y), atPoint(all.left() - gap - length, y));
            painter.drawLine(atPoint(all.right() + gap, y), atPoint(all.right() + gap + length, y));
        }
    };

    for (qsizetype i = 0; i < m_families.size(); ++i) {
        if (i % cardsPerSheet == 0) {
            if (i > 0 && !device.newPage())
                throw PrintError(QStringLiteral("تعذّر إضافة صفحة إلى المستند"));
            drawCutMarks();
        }
        paintCard(painter, at(cardRect(int(i))), m_families.at(i), k);
    }
}

void FamilyCardsDocument::paintCard(QPainter &painter, const QRectF &card, const Subscriber &family,
                                    double k) const
{
    const CairoFonts fonts = loadCairoFonts();
    const double mm = kPointsPerMm * k;
    const double padding = 4 * mm;

    // A faint outline for scissors; the cut marks give the exact line.
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(kOutline, 0.5 * k));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(card.adjusted(0.5 * mm, 0.5 * mm, -0.5 * mm, -0.5 * mm), 3 * mm, 3 * mm);

    const QRectF inner = card.adjusted(padding, padding, -padding, -padding);

    // Heading: what the card is, and whose agency it belongs to.
    const QFont headingFont = face(fonts.bold, 8.5, true);
    const QFontMetricsF headingMetrics(headingFont, painter.device());
    const QString heading = m_agentName.trimmed().isEmpty()
                                ? QStringLiteral("بطاقة العائلة")
                                : QStringLiteral("بطاقة العائلة — ") + m_agentName.trimmed();
    painter.setFont(headingFont);
    painter.setPen(kGrey);
    painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), headingMetrics.height()),
                     headingMetrics.elidedText(heading, Qt::ElideLeft, inner.width()), rightToLeft());
    const double bodyTop = inner.top() + headingMetrics.height() + 1.5 * mm;
    painter.setPen(QPen(kOutline, 0.5 * k));
    painter.drawLine(QPointF(inner.left(), bodyTop - 0.75 * mm), QPointF(inner.right(), bodyTop - 0.75 * mm));

    // The code at the card's end (its left), as large as the body allows.
    const QRectF body(inner.left(), bodyTop, inner.width(), inner.bottom() - bodyTop);
    const double codeSide = std::min(body.height(), 32 * mm);
    const QRectF code(body.left(), body.top() + (body.height() - codeSide) / 2, codeSide, codeSide);
    QrCode::of(family.rationCardNumber).paint(painter, code);

    // The text at its start (its right).
    const QRectF text(code.right() + 3 * mm, body.top() + 1 * mm, body.right() - code.right() - 3 * mm,
                      body.height() - 1 * mm);
    const QFont lineFont = face(fonts.regular, 10, false);
    const QFont numberFont = face(fonts.bold, 13, true);
    const QFontMetricsF lineMetrics(lineFont, painter.device());
    const QFontMetricsF numberMetrics(numberFont, painter.device());

    double y = text.top();
    painter.setPen(Qt::black);
    // The whole name on two lines at most: a long one is set smaller, down to
    // a size still read at arm's length, and only then cut.
    QFont nameFont;
    QRectF nameArea;
    double nameHeight = 0;
    for (const double points : {12.0, 10.5, 9.0}) {
        nameFont = face(fonts.bold, points, true);
        const QFontMetricsF m(nameFont, painter.device());
        nameArea = QRectF(text.left(), y, text.width(), 2 * m.height());
        const QRectF used = m.boundingRect(QRectF(text.left(), y, text.width(), 1e9),
                                           Qt::AlignRight | Qt::TextWordWrap, family.headOfHouseholdName);
        nameHeight = std::min(used.height(), nameArea.height());
        if (used.height() <= nameArea.height())
            break;
    }
    painter.setFont(nameFont);
    painter.save();
    painter.setClipRect(QRectF(nameArea.left(), nameArea.top(), nameArea.width(), nameHeight));
    painter.drawText(QRectF(nameArea.left(), y, nameArea.width(), nameHeight), family.headOfHouseholdName,
                     rightToLeft());
    painter.restore();
    y += nameHeight + 1.5 * mm;

    // The card number on one line behind its label, the figure large and left to right.
    const QString label = QStringLiteral("رقم البطاقة: ");
    const double labelWidth = lineMetrics.horizontalAdvance(label);
    const double lineTop = y + (numberMetrics.height() - lineMetrics.height()) * 0.6;
    painter.setFont(lineFont);
    painter.setPen(kGrey);
    painter.drawText(QRectF(text.left(), lineTop, text.width(), lineMetrics.height()), label, rightToLeft());
    painter.setFont(numberFont);
    painter.setPen(Qt::black);
    QTextOption number(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    number.setTextDirection(Qt::LeftToRight);
    const double numberWidth = text.width() - labelWidth;
    painter.drawText(QRectF(text.left(), y, numberWidth, numberMetrics.height()),
                     numberMetrics.elidedText(family.rationCardNumber, Qt::ElideRight, numberWidth), number);
    y += numberMetrics.height() + 1 * mm;

    painter.setFont(lineFont);
    painter.drawText(QRectF(text.left(), y, text.width(), lineMetrics.height()),
                     QStringLiteral("عدد الأفراد: ") + QString::number(family.familySize()), rightToLeft());
}

} // namespace printing
