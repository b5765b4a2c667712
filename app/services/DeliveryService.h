#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "data/models/DeliveryRecord.h"
#include "services/TableService.h"

// The only code that reads and writes table `monthly_deliveries`. Its rows
// carry no owner: the backend lets an agent see the rows of his own families
// and rations only.
class DeliveryService : public TableService
{
    Q_OBJECT

public:
    explicit DeliveryService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Every record of ration `rationId`, in backend order.
    QCoro::Task<QList<DeliveryRecord>> deliveriesOfRation(QString rationId) const;
    // When each family received ration `rationId`: subscriber id -> the
    // record's created_at as stored (its own offset kept). Reads those two
    // columns only, straight from the response bytes, since a ration may have
    // 10,000 records.
    QCoro::Task<QHash<QString, QDateTime>> deliveryTimesOfRation(QString rationId) const;
    // The record of one family for one ration, if any.
    QCoro::Task<std::optional<DeliveryRecord>> deliveryOf(QString rationId, QString subscriberId) const;
    // Every record of one family, in backend order.
    QCoro::Task<QList<DeliveryRecord>> deliveriesOfFamily(QString subscriberId) const;
    // Removes every record of ration `rationId` (before the ration itself goes).
    QCoro::Task<> deleteDeliveriesOfRation(QString rationId);
    // Removes the record of one family for one ration.
    QCoro::Task<> deleteDelivery(QString rationId, QString subscriberId);
};
