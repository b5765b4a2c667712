#include "services/SubscriberService.h"

#include "data/OffThread.h"

#include <QCoroFuture>

namespace {
const QString subscribersTable = QStringLiteral("subscribers");
}

SubscriberService::SubscriberService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, subscribersTable, parent)
{
}

sb::Json SubscriberService::row(const Fields &f)
{
    sb::Json members = sb::Json::array();
    for (const QString &m : Subscriber::membersForSize(f.persons))
        members.push_back(m.toStdString());
    sb::Json row = sb::Json::object();
    row["user_id"] = f.userId.toStdString();
    row["headOfHouseholdName"] = f.name.trimmed().toStdString();
    row["phone"] = f.phone.trimmed().toStdString();
    row["rationCardNumber"] = f.cardNumber.trimmed().toStdString();
    row["familyMembers"] = std::move(members);
    row["status"] = f.status.toStdString();
    row["notes"] = f.notes.trimmed().toStdString();
    if (f.debt)
        row["debt_amount"] = *f.debt;
    return row;
}

LiveFeed<Subscriber> *SubscriberService::watchListedFamilies(QObject *parent) const
{
    sb::LiveList *live = watchOwnRows(QStringLiteral("headOfHouseholdName"), true);
    return new LiveFeed<Subscriber>(
        live, &Subscriber::fromSupabase,
        [](const Subscriber &s) { return s.status != QLatin1String("inactive"); }, parent);
}

QCoro::Task<QList<Subscriber>> SubscriberService::familiesByDelivery(FilterOption filter,
                                                                     QString rationId) const
{
    const QString userId = requireUserId();
    sb::Json params = sb::Json::object();
    params["filter_option"] = filterOptionProcedureValue(filter).toStdString();
    params["current_user_id"] = userId.toStdString();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_filtered_subscribers");
    const sb::Json result = co_await backend().rpc(procedure, params);
    co_return Subscriber::listFromSupabase(result);
}

QCoro::Task<QList<Subscriber>> SubscriberService::listedFamilies() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("user_id"), userId.toStdString()).neq(QStringLiteral("status"), "inactive");
    const QByteArray body = co_await q.getRaw();
    co_return Subscriber::listFromJson(body);
}

QCoro::Task<QList<Subscriber>> SubscriberService::servedFamilies() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .in(QStringLiteral("status"), sb::Json::array({"active", "suspended"}));
    const QByteArray body = co_await q.getRaw();
    auto decode = offThread([body] { return Subscriber::listFromJson(body); });
    co_return co_await decode;
}

QCoro::Task<QList<Subscriber>> SubscriberService::everyFamily() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("user_id"), userId.toStdString());
    const QByteArray body = co_await q.getRaw();
    auto decode = offThread([body] { return Subscriber::listFromJson(body); });
    co_return co_await decode;
}

QCoro::Task<> SubscriberService::addFamily(sb::Json row)
{
    sb::Query q = query();
    co_await q.insert(row);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::updateFamily(QString id, sb::Json row)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.update(row);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::archiveFamily(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    values["status"] = "inactive";
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::setContractor(QStringList ids, QString contractorId)
{
    if (ids.isEmpty())
        co_return;
    sb::Json idList = sb::Json::array();
    for (const QString &id : ids)
        idList.push_back(id.toStdString());
    sb::Query q = query();
    q.in(QStringLiteral("id"), idList);
    sb::Json values = sb::Json::object();
    values["contractor_id"] =
        contractorId.isEmpty() ? sb::Json(nullptr) : sb::Json(contractorId.toStdString());
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<Subscriber> SubscriberService::familyById(QString id) const
{
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), id.toStdString());
    const sb::Json row = co_await q.single();
    co_return Subscriber::fromSupabase(row);
}

QCoro::Task<std::optional<Subscriber>> SubscriberService::familyByCard(QString cardNumber) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .eq(QStringLiteral("rationCardNumber"), cardNumber.trimmed().toStdString())
        .neq(QStringLiteral("status"), "inactive")
        .order(QStringLiteral("createdAt"), true)
        .limit(1);
    const sb::Json rows = co_await q.get();
    if (!rows.is_array() || rows.empty())
        co_return std::nullopt;
    co_return Subscriber::fromSupabase(rows.front());
}

QCoro::Task<> SubscriberService::setDebt(QString id, double amount, QString notes)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    values["debt_amount"] = amount;
    values["debt_notes"] = notes.toStdString();
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::activateFamily(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    values["status"] = "active";
    co_await q.update(values);
    Q_EMIT written();
}
