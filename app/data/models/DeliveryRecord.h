#pragma once

#include "data/models/RecordReading.h"

#include <QDateTime>
#include <QList>
#include <QString>

// One family's record of what it received of one ration (a `monthly_deliveries` row).
struct DeliveryRecord
{
    QString id;
    QString subscriberId;
    QString rationId;
    QString yearMonth;
    sb::Json deliveredItems = sb::Json::object(); // item id -> entry (see DeliveredItem)
    QDateTime createdAt;

    // Throws RecordError when id, subscriber_id, ration_id or created_at is missing or mistyped.
    static DeliveryRecord fromSupabase(const sb::Json &row);
    static QList<DeliveryRecord> listFromSupabase(const sb::Json &rows);
};
