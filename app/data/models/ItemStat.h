#pragma once

#include "data/models/Item.h"
#include "data/models/Ration.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

// The figures of one material of a ration: received, due and handed out.
struct ItemStat
{
    Item item; // as the ration's materials snapshot recorded it
    double receivedQuantity = 0;
    double distributedQuantity = 0;
    double requiredQuantity = 0; // adult quota × today's persons
    // The ration's adjustments of the material: lost and found since it came.
    double lostQuantity = 0;
    double foundQuantity = 0;

    // What is left in store: received − handed out − lost + found.
    double remainingQuantity() const
    {
        return receivedQuantity - distributedQuantity - lostQuantity + foundQuantity;
    }
    double adjustedQuantity() const { return foundQuantity - lostQuantity; }

    // One figure per material of `ration`'s materials snapshot, in snapshot
    // order. `handedOut` is what was handed out per item id, reckoned on the
    // families as the ration recorded them (DeliveryService::
    // deliveredTotalsOfRation); what is due is reckoned on `totalPersons`, the
    // persons of today.
    static QList<ItemStat> forRation(const Ration &ration, const QHash<QString, double> &handedOut,
                                     int totalPersons, const QString &userId = {});

    // itemId, name, unit, adultQuota, receivedQuantity, distributedQuantity,
    // requiredQuantity, adjustedQuantity and remainingQuantity, for QML.
    QVariantMap toVariantMap() const;
};
