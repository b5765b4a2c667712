#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

#include "data/models/DeliveryRecord.h"
#include "data/models/Item.h"
#include "data/models/Ration.h"

// The figures of one material of a ration: received, due and handed out.
struct ItemStat {
    Item item;                     // as the ration's materials snapshot recorded it
    double receivedQuantity = 0;
    double distributedQuantity = 0;
    double requiredQuantity = 0;   // adult quota × today's persons

    double remainingQuantity() const { return receivedQuantity - distributedQuantity; }

    // One figure per material of `ration`'s snapshot, in snapshot order.
    // `ration` must carry both snapshots: what was handed out is reckoned on
    // the families as the ration recorded them, while what is due is
    // reckoned on `totalPersons`, the persons of today.
    static QList<ItemStat> forRation(const Ration &ration, const QList<DeliveryRecord> &deliveries, int totalPersons,
                                     const QString &userId = {});

    // itemId, name, unit, adultQuota, receivedQuantity, distributedQuantity,
    // requiredQuantity and remainingQuantity, for QML.
    QVariantMap toVariantMap() const;
};

namespace deliveries {
// The quantity of one person in one value of a `deliveredItems` map: a map's
// `quotaUsed` (0 without one), the bare value true the materials snapshot's
// adult quota of `itemId`, anything else 0. Unlike DeliveredItem::fromEntry,
// which fills gaps from the snapshot for display, a map without `quotaUsed`
// and the value false hand over nothing.
double quotaPerPerson(const QString &itemId, const sb::Json &value, const sb::Json &itemsSnapshot);
}
