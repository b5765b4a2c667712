#pragma once

#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

namespace printing {

// A QR code of a short text (a ration card number), made by libqrencode, at
// the error correction that survives a worn card (level M).
class QrCode
{
public:
    // Throws PrintError when the text cannot be encoded.
    static QrCode of(const QString &text);

    // Modules on a side, without the quiet zone.
    int size() const { return m_size; }
    bool dark(int x, int y) const { return m_dark[size_t(y) * size_t(m_size) + size_t(x)]; }

    // Paints the code in the square of side min(width, height) centred in
    // `area`, a quiet zone of four modules included, on a white ground.
    void paint(QPainter &painter, const QRectF &area) const;

private:
    int m_size = 0;
    std::vector<bool> m_dark;
};

} // namespace printing
