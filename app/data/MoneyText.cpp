#include "data/MoneyText.h"

#include <QLocale>
#include <cmath>

namespace money {

QString text(double amount)
{
    const double rounded = std::round(amount * 1000) / 1000;
    // No "-0" for an amount that rounds to nothing.
    return QLocale(QLocale::Arabic, QLocale::Iraq)
        .toString(rounded == 0 ? 0.0 : rounded, 'f', QLocale::FloatingPointShortest);
}

QString withCurrency(double amount)
{
    return text(amount) + QStringLiteral(" د.ع");
}

} // namespace money
