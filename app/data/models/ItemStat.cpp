#include "data/models/ItemStat.h"

#include <QHash>

using namespace records;

namespace deliveries {

double quotaPerPerson(const QString &itemId, const sb::Json &value, const sb::Json &itemsSnapshot)
{
    if (value.is_object()) {
        const auto q = value.find("quotaUsed");
        return q == value.end() ? 0 : toDouble(*q, 0);
    }
    if (value.is_boolean() && value.get<bool>()) {
        if (!itemsSnapshot.is_object())
            return 0;
        const auto entry = itemsSnapshot.find(itemId.toStdString());
        if (entry == itemsSnapshot.end() || !entry->is_object())
            return 0;
        const auto quota = entry->find("adultQuota");
        return quota == entry->end() ? 0 : toDouble(*quota, 0);
    }
    return 0;
}

} // namespace deliveries

QList<ItemStat> ItemStat::forRation(const Ration &ration, const QList<DeliveryRecord> &records, int totalPersons,
                                    const QString &userId)
{
    // Persons by family id, from the first snapshot entry of each id: a family
    // counts as it was when the ration was recorded, not as it is today.
    QHash<QString, int> personsThen;
    personsThen.reserve(ration.subscribersSnapshot.size());
    for (const Subscriber &s : ration.subscribersSnapshot)
        if (!personsThen.contains(s.id))
            personsThen.insert(s.id, s.familySize());

    QHash<QString, double> handedOut;
    for (const DeliveryRecord &record : records) {
        const auto family = personsThen.constFind(record.subscriberId);
        if (family == personsThen.cend())
            continue; // a family added after the ration was recorded
        if (!record.deliveredItems.is_object())
            continue;
        for (auto it = record.deliveredItems.begin(); it != record.deliveredItems.end(); ++it) {
            const QString itemId = QString::fromStdString(it.key());
            handedOut[itemId] += deliveries::quotaPerPerson(itemId, it.value(), ration.itemsSnapshot) * *family;
        }
    }

    QList<ItemStat> out;
    const QList<Item> items = ration.snapshotItems(userId);
    out.reserve(items.size());
    for (const Item &item : items) {
        ItemStat stat;
        stat.item = item;
        stat.receivedQuantity = ration.quantityOf(item.id);
        stat.distributedQuantity = handedOut.value(item.id, 0);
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
        {QStringLiteral("remainingQuantity"), remainingQuantity()},
    };
}
