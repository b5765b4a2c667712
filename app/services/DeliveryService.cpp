#include "services/DeliveryService.h"

#include <QCoroFuture>

#include "data/OffThread.h"

namespace {
const QString deliveriesTable = QStringLiteral("monthly_deliveries");
}

DeliveryService::DeliveryService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, deliveriesTable, parent)
{
}

QCoro::Task<QList<DeliveryRecord>> DeliveryService::deliveriesOfRation(QString rationId) const
{
    sb::Query q = query();
    q.select().eq(QStringLiteral("ration_id"), rationId.toStdString());
    const QByteArray body = co_await q.getRaw();
    // A ration may have a record for each of 10,000 families: decoded off the UI thread.
    auto decode = offThread([body] { return DeliveryRecord::listFromSupabase(records::parseJson(body)); });
    co_return co_await decode;
}

QCoro::Task<std::optional<DeliveryRecord>> DeliveryService::deliveryOf(QString rationId, QString subscriberId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString());
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return DeliveryRecord::fromSupabase(*row);
}

QCoro::Task<QList<DeliveryRecord>> DeliveryService::deliveriesOfFamily(QString subscriberId) const
{
    sb::Query q = query();
    q.select().eq(QStringLiteral("subscriber_id"), subscriberId.toStdString());
    const sb::Json rows = co_await q.get();
    co_return DeliveryRecord::listFromSupabase(rows);
}

QCoro::Task<> DeliveryService::deleteDeliveriesOfRation(QString rationId)
{
    sb::Query q = query();
    q.eq(QStringLiteral("ration_id"), rationId.toStdString());
    co_await q.remove();
    Q_EMIT written();
}

QCoro::Task<> DeliveryService::deleteDelivery(QString rationId, QString subscriberId)
{
    sb::Query q = query();
    q.eq(QStringLiteral("ration_id"), rationId.toStdString()).eq(QStringLiteral("subscriber_id"), subscriberId.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
