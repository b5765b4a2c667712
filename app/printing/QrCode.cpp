/*
 * Turns a text into a square grid of dark and light modules and paints that grid as one filled
 * shape. The grid is copied out of libqrencode's result once, so painting needs no library call
 * and can be repeated at any size.
 */
#include "printing/QrCode.h"

#include "printing/PrintDocument.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

namespace printing {

QrCode QrCode::of(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QRcode *code = QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M);
    if (!code)
        throw PrintError(QStringLiteral("تعذّر إنشاء رمز الاستجابة السريعة"));
    QrCode out;
    out.m_size = code->width;
    out.m_dark.resize(size_t(code->width) * size_t(code->width));
    // Only the lowest bit of each libqrencode byte tells dark from light; the other bits describe
    // the module's role.
    for (size_t i = 0; i < out.m_dark.size(); ++i)
        out.m_dark[i] = (code->data[i] & 1) != 0;
    QRcode_free(code);
    return out;
}

void QrCode::paint(QPainter &painter, const QRectF &area) const
{
    constexpr int quiet = 4;
    const double side = std::min(area.width(), area.height());
    // The quiet zone counts on both sides: a 21-module code divides the side by 29.
    const double module = side / (m_size + 2 * quiet);
    const QPointF origin(area.center().x() - side / 2 + quiet * module,
                         area.center().y() - side / 2 + quiet * module);

    // Each row's dark runs in one path: no hairline seams between modules
    // when a reader's rasteriser smooths the edges.
    QPainterPath dark;
    dark.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m_size; ++y) {
        int x = 0;
        while (x < m_size) {
            // Written with this-> because the local path named dark hides the method.
            if (!this->dark(x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < m_size && this->dark(x, y))
                ++x;
            // A little over one module high, so rows overlap instead of touching.
            dark.addRect(QRectF(origin.x() + start * module, origin.y() + y * module, (x - start) * module,
                                module * 1.02));
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // White goes down first, covering the quiet zone too.
    painter.fillRect(QRectF(area.center().x() - side / 2, area.center().y() - side / 2, side, side),
                     Qt::white);
    painter.fillPath(dark, Qt::black);
    painter.restore();
}

} // namespace printing
