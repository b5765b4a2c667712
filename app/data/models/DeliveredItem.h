#pragma once

#include "data/models/RecordReading.h"

#include <QList>
#include <QString>

// One value of a delivery row's `deliveredItems` map: the material handed over,
// with its quota of one person. The value is either {name, quotaUsed, unit} or
// the bare value true, in which case the ration's materials snapshot supplies
// the name, unit and quota (its adultQuota).
struct DeliveredItem
{
    QString itemId;
    QString name;
    double quotaUsed = 0;
    sb::Json quotaUsedJson = 0; // as written, integer or decimal
    QString unit;

    // `itemsSnapshot` is the ration's `items_snapshot` (may be empty or null).
    static DeliveredItem fromEntry(const QString &itemId, const sb::Json &value,
                                   const sb::Json &itemsSnapshot);
    // Every entry of a `deliveredItems` map, in its order; a map that is not an
    // object reads as none.
    static QList<DeliveredItem> listFrom(const sb::Json &deliveredItems, const sb::Json &itemsSnapshot);

    // The entry as written: {"name", "quotaUsed", "unit"}.
    sb::Json toMap() const;
    // Quantity handed over to a family of `familySize` persons.
    double quantityFor(int familySize) const { return quotaUsed * familySize; }
};

namespace deliveries {
// Whether the material `itemId` is among the handed-over materials.
bool isDelivered(const sb::Json &deliveredItems, const QString &itemId);
// The family received the whole ration: as many keys as the ration's
// materials snapshot (or more), and that snapshot is not empty.
bool receivedWholeRation(const sb::Json &deliveredItems, const sb::Json &itemsSnapshot);
} // namespace deliveries
