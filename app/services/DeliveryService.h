#pragma once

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
    // The record of one family for one ration, if any.
    QCoro::Task<std::optional<DeliveryRecord>> deliveryOf(QString rationId, QString subscriberId) const;
    // Every record of one family, in backend order.
    QCoro::Task<QList<DeliveryRecord>> deliveriesOfFamily(QString subscriberId) const;
    // Removes every record of ration `rationId` (before the ration itself goes).
    QCoro::Task<> deleteDeliveriesOfRation(QString rationId);
    // Removes the record of one family for one ration.
    QCoro::Task<> deleteDelivery(QString rationId, QString subscriberId);
};
