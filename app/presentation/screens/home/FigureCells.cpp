#include "presentation/screens/home/FigureCells.h"

#include "data/QuantityText.h"
#include "data/QuotaText.h"

#include <QVariantMap>
#include <cmath>

namespace homefigures {

namespace {
// Due, handed out and remaining: one decimal, a negative value keeping its sign.
QString tenths(double value)
{
    return quantity::tenths(value);
}
} // namespace

QList<Cell> cells(const QList<ItemStat> &stats)
{
    QList<Cell> out;
    out.reserve(stats.size() * columns);
    for (const ItemStat &s : stats) {
        const QString &unit = s.item.unit;
        out.append({QString(), s.item.name, false, false});
        // Received: the shortest form that reads back as the same number.
        // Received and due are compared as the table writes them: 44.96 for
        // 45.0 due is short, a difference below a hundredth of the unit not.
        const bool shortfall = s.requiredQuantity - s.receivedQuantity > 0.005;
        out.append({quota::format(s.receivedQuantity), unit, false, true, shortfall});
        out.append({tenths(s.requiredQuantity), unit, false, true});
        out.append({tenths(s.distributedQuantity), unit, false, true});
        out.append({tenths(s.adjustedQuantity()), unit, false, true});
        out.append({tenths(s.remainingQuantity()), unit, true, true});
    }
    return out;
}

QVariantList cellsForQml(const QVariantList &stats)
{
    QList<ItemStat> figures;
    figures.reserve(stats.size());
    for (const QVariant &entry : stats) {
        const QVariantMap map = entry.toMap();
        ItemStat s;
        s.item.name = map.value(QStringLiteral("name")).toString();
        s.item.unit = map.value(QStringLiteral("unit")).toString();
        s.receivedQuantity = map.value(QStringLiteral("receivedQuantity")).toDouble();
        s.requiredQuantity = map.value(QStringLiteral("requiredQuantity")).toDouble();
        s.distributedQuantity = map.value(QStringLiteral("distributedQuantity")).toDouble();
        const double adjusted = map.value(QStringLiteral("adjustedQuantity")).toDouble();
        (adjusted < 0 ? s.lostQuantity : s.foundQuantity) = std::abs(adjusted);
        figures.append(s);
    }
    QVariantList out;
    const QList<Cell> all = cells(figures);
    out.reserve(all.size());
    for (const Cell &c : all)
        out.append(QVariantMap{{QStringLiteral("number"), c.number},
                               {QStringLiteral("unit"), c.unit},
                               {QStringLiteral("bold"), c.bold},
                               {QStringLiteral("numeric"), c.numeric},
                               {QStringLiteral("shortfall"), c.shortfall}});
    return out;
}

} // namespace homefigures
