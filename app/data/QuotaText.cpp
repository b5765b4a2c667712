#include "data/QuotaText.h"

#include <QLocale>
#include <QRegularExpression>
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

double parse(const QString &text)
{
    // [0-9], not \d: other scripts' digits are not ASCII notation.
    static const QRegularExpression decimal(
        QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?\\s*$"));
    if (!decimal.match(text).hasMatch())
        return 0;
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    // JSON has no form for infinity: a quota that overflows is no number.
    if (!ok || !std::isfinite(value))
        return 0;
    return value == 0 ? 0 : value; // no "-0"
}

} // namespace quota
