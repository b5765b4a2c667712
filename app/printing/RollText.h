#pragma once

// What the documents on an 80 mm roll share (the delivery receipt, the debt
// statement): the roll's size, the faces, and paragraphs set right to left
// in the roll's width, measured before they are drawn so that a page is as
// tall as what it holds.

#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>

namespace printing::roll {

constexpr double kRollWidthMm = 80;
constexpr double kMarginMm = 5;
constexpr double kPointsPerMm = 72.0 / 25.4;
// The resolution the PDF is written at (PrintDocument.cpp): the height is
// measured at the same one, so the page fits the painting exactly.
constexpr int kMeasureDpi = 1200;

inline QFont face(const QString &family, double points, bool bold)
{
    QFont f(family);
    f.setPointSizeF(points);
    f.setWeight(bold ? QFont::Bold : QFont::Normal);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

enum class Align
{
    Start,
    Centre,
    End
};

// One paragraph set in a given width: wraps at word boundaries, and inside a
// word only when the word alone is wider than the line (a long name is never
// cut off at the roll's edge).
class Paragraph
{
public:
    Paragraph(const QString &text, const QFont &font, Align align, const QPaintDevice &device, double width,
              Qt::LayoutDirection direction = Qt::RightToLeft)
        : m_layout(text, font, const_cast<QPaintDevice *>(&device))
    {
        Qt::Alignment a = Qt::AlignAbsolute;
        switch (align) {
        case Align::Start:
            a |= direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
            break;
        case Align::Centre:
            a = Qt::AlignHCenter;
            break;
        case Align::End:
            a |= direction == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight;
            break;
        }
        QTextOption option(a);
        option.setTextDirection(direction);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.setCacheEnabled(true);
        m_layout.beginLayout();
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, m_height));
            m_height += line.height();
            m_naturalWidth = std::max(m_naturalWidth, line.naturalTextWidth());
        }
        m_layout.endLayout();
    }

    double height() const { return m_height; }
    double naturalWidth() const { return m_naturalWidth; }
    void draw(QPainter *painter, QPointF at) const
    {
        if (painter)
            m_layout.draw(painter, at);
    }

private:
    QTextLayout m_layout;
    double m_height = 0;
    double m_naturalWidth = 0;
};

} // namespace printing::roll
