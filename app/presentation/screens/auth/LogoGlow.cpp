/*
 * Renders an SVG into an image, spreads its alpha with repeated box blurs, paints that alpha in
 * one colour and keeps the result for later paints. Setting a new source, radius or colour drops
 * the kept image, and paint() makes another when none is kept or its pixel size no longer fits.
 * The image is made in device pixels, then drawn over the item's whole box.
 */
#include "presentation/screens/auth/LogoGlow.h"

#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <algorithm>
#include <vector>

namespace {

QString localPath(const QUrl &url)
{
    // QSvgRenderer takes file names: `qrc:/a.svg` has the path `/a.svg` and becomes the resource
    // name `:/a.svg`.
    if (url.scheme() == QLatin1String("qrc"))
        return QLatin1Char(':') + url.path();
    if (url.isLocalFile())
        return url.toLocalFile();
    return url.toString();
}

// One pass of a box blur along one direction over the alpha channel.
void boxBlur(std::vector<int> &alpha, int width, int height, int radius, bool horizontal)
{
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    const int stride = horizontal ? 1 : width;
    const int window = 2 * radius + 1;
    // A copy of the line, because the results overwrite `alpha` while later sums still need the
    // old values.
    std::vector<int> line(length);
    for (int l = 0; l < lines; ++l) {
        const int start = horizontal ? l * width : l;
        for (int i = 0; i < length; ++i)
            line[i] = alpha[start + i * stride];
        int sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            alpha[start + i * stride] = sum / window;
            const int out = i - radius;
            const int in = i + radius + 1;
            sum += (in < length ? line[in] : 0) - (out >= 0 ? line[out] : 0);
        }
    }
}

} // namespace

LogoGlow::LogoGlow(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void LogoGlow::setSource(const QUrl &source)
{
    if (m_source == source)
        return;
    m_source = source;
    invalidate();
    Q_EMIT sourceChanged();
}

void LogoGlow::setRadius(int radius)
{
    radius = std::max(0, radius);
    if (m_radius == radius)
        return;
    m_radius = radius;
    invalidate();
    Q_EMIT radiusChanged();
}

void LogoGlow::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    invalidate();
    Q_EMIT colorChanged();
}

void LogoGlow::invalidate()
{
    m_cache = QImage();
    update();
}

QImage LogoGlow::glow(const QImage &image, const QColor &color, int radius)
{
    // Room around the image for the glow to spread into.
    const int w = image.width() + 2 * radius;
    const int h = image.height() + 2 * radius;
    std::vector<int> alpha(size_t(w) * h, 0);
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < src.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        // Shifted by `radius` to centre the image; its colours are not read.
        for (int x = 0; x < src.width(); ++x)
            alpha[size_t(y + radius) * w + x + radius] = qAlpha(row[x]);
    }
    // Three box passes each way come close to a Gaussian blur.
    const int boxRadius = std::max(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(alpha, w, h, boxRadius, true);
        boxBlur(alpha, w, h, boxRadius, false);
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto *row = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // The colour's own alpha scales the blur: 200 with a colour alpha of 128 gives 200 *
            // 128 / 255 = 100.
            const int a = std::min(255, alpha[size_t(y) * w + x] * color.alpha() / 255);
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), a));
        }
    }
    return out;
}

void LogoGlow::paint(QPainter *painter)
{
    const QSize box = size().toSize();
    if (box.isEmpty() || m_source.isEmpty())
        return;
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const QSize pixels = box * dpr;
    if (m_cache.isNull() || m_cache.size() != pixels) {
        // The image fills the box less the glow's reach on every side.
        const int reach = int(m_radius * dpr);
        // glow() adds `reach` back on each side, so the result has the size tested above. For a
        // box 100 wide, a ratio of 2 and a radius of 16: 200 pixels, reach 32, inner 136, and 136
        // + 64 is 200 again.
        const QSize inner(std::max(1, pixels.width() - 2 * reach), std::max(1, pixels.height() - 2 * reach));
        QSvgRenderer renderer(localPath(m_source));
        if (!renderer.isValid())
            return;
        QImage image(inner, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends the painter before glow() reads the image.
            QPainter p(&image);
            QSize drawn = renderer.defaultSize().scaled(inner, Qt::KeepAspectRatio);
            renderer.render(&p, QRectF(QPointF((inner.width() - drawn.width()) / 2.0,
                                               (inner.height() - drawn.height()) / 2.0),
                                       drawn));
        }
        m_cache = glow(image, m_color, reach);
        m_cache.setDevicePixelRatio(dpr);
    }
    painter->drawImage(QRectF(QPointF(0, 0), QSizeF(box)), m_cache);
}
