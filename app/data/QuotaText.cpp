/*
 * Writes a number as its shortest round-trip decimal, adding ".0" to whole values; infinity and
 * NaN give "0.0".
 */
#include "data/QuotaText.h"

#include <QLocale>
#include <cmath>

namespace quota {

QString format(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.0");
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace quota
