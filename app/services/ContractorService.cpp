#include "services/ContractorService.h"

#include "data/models/RecordReading.h"

namespace {
const QString contractorsTable = QStringLiteral("contractors");
}

ContractorService::ContractorService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, contractorsTable, parent)
{
}

LiveFeed<Contractor> *ContractorService::watchContractors(QObject *parent) const
{
    sb::LiveList *live = watchOwnRows(QStringLiteral("created_at"), false);
    return new LiveFeed<Contractor>(
        live, [](const sb::Json &row) { return Contractor::fromSupabase(row); }, {}, parent);
}

QCoro::Task<QString> ContractorService::addContractor(QString name)
{
    sb::Json row = sb::Json::object();
    row["user_id"] = requireUserId().toStdString();
    row["name"] = name.toStdString();
    sb::Query q = query();
    const QString returning = QStringLiteral("id");
    const sb::Json inserted = co_await q.insert(row, returning);
    Q_EMIT written();
    co_return records::requiredText(inserted.is_array() ? inserted.at(0) : inserted, "id");
}

QCoro::Task<> ContractorService::renameContractor(QString id, QString name)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    values["name"] = name.toStdString();
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> ContractorService::deleteContractor(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
