#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

// A white, blurred copy of a vector image: the glow drawn behind the logo.
// Painted on the CPU, so it shows with every scene-graph backend (the software
// renderer has no shader effects).
class LogoGlow : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    // The blur radius in pixels; the glow reaches this far beyond the image.
    Q_PROPERTY(int radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit LogoGlow(QQuickItem *parent = nullptr);

    QUrl source() const { return m_source; }
    void setSource(const QUrl &source);
    int radius() const { return m_radius; }
    void setRadius(int radius);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);

    void paint(QPainter *painter) override;

    // `image` recoloured to `color` (its alpha kept), then blurred by `radius`.
    static QImage glow(const QImage &image, const QColor &color, int radius);

Q_SIGNALS:
    void sourceChanged();
    void radiusChanged();
    void colorChanged();

private:
    void invalidate();

    QUrl m_source;
    int m_radius = 16;
    QColor m_color = Qt::white;
    QImage m_cache;
};
