#include "data/QuantityText.h"

#include <QLocale>
#include <cmath>

namespace quantity {

namespace {

// The value in tenths, rounded half away from zero on its decimal digits, and
// whether those digits held a fraction at all.
struct Tenths
{
    qint64 tenths = 0;
    bool whole = true;
};

Tenths round(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e15)
        return {};
    // Six decimals written out clear the binary noise: 0.34999999999999997
    // reads "0.350000".
    const QString text = QString::number(std::fabs(value), 'f', 6);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    bool ok = false;
    qint64 tenths = text.left(point).toLongLong(&ok) * 10;
    const QStringView fraction = QStringView(text).mid(point + 1);
    tenths += fraction.at(0).digitValue();
    if (fraction.at(1).digitValue() >= 5)
        ++tenths;
    bool whole = true;
    for (const QChar c : fraction)
        whole = whole && c == QLatin1Char('0');
    return {value < 0 ? -tenths : tenths, whole};
}

QString written(qint64 tenths)
{
    const qint64 magnitude = tenths < 0 ? -tenths : tenths;
    QString text = QString::number(magnitude / 10) + QLatin1Char('.') + QString::number(magnitude % 10);
    if (tenths < 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

} // namespace

QString tenths(double value)
{
    return written(round(value).tenths);
}

QString wholeOrTenths(double value)
{
    const Tenths t = round(value);
    if (t.whole)
        return QString::number(t.tenths / 10);
    return written(t.tenths);
}

} // namespace quantity
