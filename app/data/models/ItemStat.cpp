/*
 * Joins a ration's materials snapshot with the totals handed out and the number of persons into
 * one set of figures per material, and flattens such a set into a map for QML.
 */
#include "data/models/ItemStat.h"

QList<ItemStat> ItemStat::forRation(const Ration &ration, const QHash<QString, double> &handedOut,
                                    int totalPersons, const QString &userId)
{
    // lostQuantity and foundQuantity stay 0 here. Set them before calling toVariantMap, which
    // works out adjustedQuantity and remainingQuantity at that moment.
    QList<ItemStat> out;
    const QList<Item> items = ration.snapshotItems(userId);
    out.reserve(items.size());
    for (const Item &item : items) {
        ItemStat stat;
        stat.item = item;
        stat.receivedQuantity = ration.quantityOf(item.id);
        stat.distributedQuantity = handedOut.value(item.id, 0);
        // A quota of 2.5 and 40 persons give 100; childQuota plays no part.
        stat.requiredQuantity = item.adultQuota * totalPersons;
        out.append(stat);
    }
    return out;
}

QVariantMap ItemStat::toVariantMap() const
{
    return {
        {QStringLiteral("itemId"), item.id},
        {QStringLiteral("name"), item.name},
        {QStringLiteral("unit"), item.unit},
        {QStringLiteral("adultQuota"), item.adultQuota},
        {QStringLiteral("receivedQuantity"), receivedQuantity},
        {QStringLiteral("distributedQuantity"), distributedQuantity},
        {QStringLiteral("requiredQuantity"), requiredQuantity},
        {QStringLiteral("adjustedQuantity"), adjustedQuantity()},
        {QStringLiteral("remainingQuantity"), remainingQuantity()},
    };
}
