/*
 * Reads the materials handed to a family out of a delivery's JSON map, filling gaps from the
 * ration's materials snapshot, and writes an entry back in its full form. The functions in
 * deliveries work on the raw maps without building any DeliveredItem. The last function gives the
 * procedure's text for a list filter.
 */
#include "data/models/DeliveredItem.h"

#include "data/models/FilterOption.h"

using namespace records;

DeliveredItem DeliveredItem::fromEntry(const QString &itemId, const sb::Json &value,
                                       const sb::Json &itemsSnapshot)
{
    DeliveredItem d;
    d.itemId = itemId;
    sb::Json snap;
    if (itemsSnapshot.is_object()) {
        auto it = itemsSnapshot.find(itemId.toStdString());
        if (it != itemsSnapshot.end() && it->is_object())
            snap = *it;
    }
    // The snapshot's values go in first and the entry's own fields then replace them one by one.
    // With adultQuota 3, a bare true gives a quota of 3 and {"quotaUsed": 2} gives 2; a quotaUsed
    // that is no number leaves the 3.
    d.name = optionalText(snap, "name", QStringLiteral("مادة محذوفة"));
    d.unit = optionalText(snap, "unit", {});
    if (snap.is_object() && snap.contains("adultQuota") && snap["adultQuota"].is_number())
        d.quotaUsedJson = snap["adultQuota"];
    if (value.is_object()) {
        d.name = optionalText(value, "name", d.name);
        d.unit = optionalText(value, "unit", d.unit);
        auto q = value.find("quotaUsed");
        if (q != value.end() && q->is_number())
            d.quotaUsedJson = *q;
    }
    // Derived last, so that the double follows whichever JSON number was kept.
    d.quotaUsed = toDouble(d.quotaUsedJson, 0);
    return d;
}

QList<DeliveredItem> DeliveredItem::listFrom(const sb::Json &deliveredItems, const sb::Json &itemsSnapshot)
{
    QList<DeliveredItem> out;
    if (!deliveredItems.is_object())
        return out;
    for (auto it = deliveredItems.begin(); it != deliveredItems.end(); ++it)
        out.append(fromEntry(QString::fromStdString(it.key()), it.value(), itemsSnapshot));
    return out;
}

sb::Json DeliveredItem::toMap() const
{
    sb::Json m = sb::Json::object();
    m["name"] = name.toStdString();
    // The JSON number is written, not the double, so that 2 does not turn into 2.0.
    m["quotaUsed"] = quotaUsedJson;
    m["unit"] = unit.toStdString();
    return m;
}

namespace deliveries {

bool isDelivered(const sb::Json &deliveredItems, const QString &itemId)
{
    // The key alone decides; its value is not looked at.
    return deliveredItems.is_object() && deliveredItems.contains(itemId.toStdString());
}

bool receivedWholeRation(const sb::Json &deliveredItems, const sb::Json &itemsSnapshot)
{
    // Without the empty() test, 0 >= 0 would count a family that received nothing as fully served.
    if (!deliveredItems.is_object() || !itemsSnapshot.is_object() || itemsSnapshot.empty())
        return false;
    return deliveredItems.size() >= itemsSnapshot.size();
}

} // namespace deliveries

QString filterOptionProcedureValue(FilterOption option)
{
    switch (option) {
    case FilterOption::delivered:
        return QStringLiteral("delivered");
    case FilterOption::notDelivered:
        return QStringLiteral("not_delivered");
    default:
        return {};
    }
}
