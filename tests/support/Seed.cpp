#include "Seed.h"

#include "services/SubscriberService.h"

#include <QCoroTask>

namespace support {

namespace {
QString idOf(const sb::Json &out)
{
    return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
}
} // namespace

QString addFamily(sb::SupabaseClient &client, const Family &f)
{
    SubscriberService::Fields fields;
    fields.userId = client.auth()->currentUserId();
    fields.name = f.name;
    fields.phone = f.phone;
    fields.cardNumber = f.card;
    fields.persons = f.persons;
    fields.status = f.status;
    fields.debt = f.debt;
    const sb::Json row = SubscriberService::row(fields);
    const QString returning = QStringLiteral("id");
    return idOf(QCoro::waitFor(client.from(QStringLiteral("subscribers")).insert(row, returning)));
}

QString addRation(sb::SupabaseClient &client, const QStringList &itemKeys)
{
    sb::Json items = sb::Json::object();
    for (const QString &k : itemKeys)
        items[k.toStdString()] = {{"name", "مادة " + k.toStdString()}, {"adultQuota", 2}, {"unit", "كغم"}};
    sb::Json row = sb::Json::object();
    row["user_id"] = client.auth()->currentUserId().toStdString();
    row["rationNumber"] = "1";
    row["rationDate"] = "2026-12-01T10:00:00";
    row["yearMonth"] = "2026-12";
    row["itemQuantities"] = sb::Json::object();
    row["items_snapshot"] = items;
    row["subscribers_snapshot"] = sb::Json::array();
    const QString returning = QStringLiteral("id");
    return idOf(QCoro::waitFor(client.from(QStringLiteral("rations")).insert(row, returning)));
}

void deliver(sb::SupabaseClient &client, const QString &familyId, const QString &rationId,
             const QStringList &itemKeys)
{
    sb::Json delivered = sb::Json::object();
    for (const QString &k : itemKeys)
        delivered[k.toStdString()] = {{"name", "مادة " + k.toStdString()}, {"quotaUsed", 2}, {"unit", "كغم"}};
    sb::Json row = sb::Json::object();
    row["subscriber_id"] = familyId.toStdString();
    row["ration_id"] = rationId.toStdString();
    row["yearMonth"] = "2026-12";
    row["deliveredItems"] = delivered;
    QCoro::waitFor(client.from(QStringLiteral("monthly_deliveries")).insert(row));
}

sb::Json rowsOf(const sb::SupabaseClient &client, const QString &table)
{
    return QCoro::waitFor(client.from(table).select().get());
}

sb::Json familyRow(const sb::SupabaseClient &client, const QString &id)
{
    sb::Query q = client.from(QStringLiteral("subscribers"));
    q.select().eq(QStringLiteral("id"), id.toStdString());
    return QCoro::waitFor(q.single());
}

sb::Json familiesOfAgent(const sb::SupabaseClient &client)
{
    sb::Query q = client.from(QStringLiteral("subscribers"));
    q.select().eq(QStringLiteral("user_id"), client.auth()->currentUserId().toStdString());
    return QCoro::waitFor(q.get());
}

} // namespace support
