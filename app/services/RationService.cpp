#include "services/RationService.h"

#include "data/OffThread.h"
#include "data/models/RecordReading.h"

#include <QCoroFuture>

namespace {
const QString rationsTable = QStringLiteral("rations");

QString idOf(const sb::Json &inserted)
{
    const sb::Json &row = inserted.is_array() ? inserted.at(0) : inserted;
    return records::requiredText(row, "id");
}
} // namespace

const QString RationService::lightColumns =
    QStringLiteral("id,user_id,rationNumber,rationDate,yearMonth,itemQuantities,created_at,closed_at,"
                   "reopened_at,reopen_reason");

RationService::RationService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, rationsTable, parent)
{
}

QCoro::Task<QList<Ration>> RationService::rationsNewestFirst() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("created_at"), false);
    const sb::Json rows = co_await q.get();
    co_return Ration::listFromSupabase(rows);
}

QCoro::Task<std::optional<Ration>> RationService::latestRation() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("created_at"), false)
        .limit(1);
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Ration::fromSupabase(*row);
}

QCoro::Task<QList<Ration>> RationService::rationsNumbered(QString number, QString yearMonth) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .eq(QStringLiteral("rationNumber"), number.toStdString())
        .eq(QStringLiteral("yearMonth"), yearMonth.toStdString())
        .order(QStringLiteral("created_at"), false);
    const sb::Json rows = co_await q.get();
    co_return Ration::listFromSupabase(rows);
}

QCoro::Task<std::optional<Ration>> RationService::rationById(QString rationId) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("id"), rationId.toStdString())
        .eq(QStringLiteral("user_id"), userId.toStdString());
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Ration::fromSupabase(*row);
}

QCoro::Task<std::optional<QString>> RationService::latestRationId() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(QStringLiteral("id"))
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("created_at"), false)
        .limit(1);
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return records::requiredText(*row, "id");
}

QCoro::Task<QList<Ration>> RationService::rationsDatedBetween(QDateTime from, QDateTime until) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .gte(QStringLiteral("rationDate"), records::localIso(from).toStdString())
        .lt(QStringLiteral("rationDate"), records::localIso(until).toStdString())
        .order(QStringLiteral("rationDate"), true);
    const sb::Json rows = co_await q.get();
    co_return Ration::listFromSupabase(rows);
}

QCoro::Task<RationSnapshots> RationService::snapshots(QString rationId)
{
    if (m_cache.contains(rationId)) {
        const RationSnapshots kept = m_cache.value(rationId);
        remember(rationId, kept);
        co_return kept;
    }
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), rationId.toStdString());
    const QByteArray body = co_await q.getRaw();
    // The answer is an array of at most one row; the fast reader takes the row
    // itself, which is the array's text without its brackets.
    const QByteArray rows = body.trimmed();
    const QByteArray row = rows.size() >= 2 ? rows.mid(1, rows.size() - 2).trimmed() : QByteArray();
    if (!rows.startsWith('[') || row.isEmpty())
        throw sb::BackendError(406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                               QStringLiteral("PGRST116"));
    // 10,000 families: decoded off the UI thread.
    auto decode = offThread([row] { return Ration::fromJson(row); });
    const Ration ration = co_await decode;
    RationSnapshots result{ration.itemsSnapshot, ration.subscribersSnapshot};
    remember(rationId, result);
    co_return result;
}

QCoro::Task<sb::Json> RationService::itemsSnapshot(QString rationId) const
{
    if (const auto it = m_cache.constFind(rationId); it != m_cache.cend()) {
        const sb::Json kept = it->items;
        co_return kept;
    }
    sb::Query q = query();
    q.select(QStringLiteral("items_snapshot")).eq(QStringLiteral("id"), rationId.toStdString());
    const sb::Json row = co_await q.single();
    const auto items = row.is_object() ? row.find("items_snapshot") : row.end();
    if (items == row.end() || !items->is_object())
        co_return sb::Json::object();
    const sb::Json snapshot = *items;
    co_return snapshot;
}

void RationService::remember(const QString &rationId, const RationSnapshots &snapshots)
{
    m_recent.removeOne(rationId);
    m_recent.append(rationId);
    m_cache.insert(rationId, snapshots);
    while (m_recent.size() > snapshotCacheSize)
        m_cache.remove(m_recent.takeFirst());
}

QCoro::Task<std::optional<Subscriber>> RationService::familyEntry(QString rationId,
                                                                  QString subscriberId) const
{
    if (const auto it = m_cache.constFind(rationId); it != m_cache.cend()) {
        for (const Subscriber &s : it->families)
            if (s.id == subscriberId)
                co_return s;
        co_return std::nullopt;
    }
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    params["p_subscriber_id"] = subscriberId.toStdString();
    const QString procedure = QStringLiteral("get_ration_subscriber_entry");
    const sb::Json entry = co_await backend().rpc(procedure, params);
    if (!entry.is_object())
        co_return std::nullopt;
    co_return Subscriber::fromSupabase(entry);
}

QCoro::Task<QString> RationService::addRation(sb::Json row)
{
    sb::Query q = query();
    const QString returning = QStringLiteral("id");
    const sb::Json inserted = co_await q.insert(row, returning);
    Q_EMIT written();
    co_return idOf(inserted);
}

sb::Json RationService::newRationRow(const NewRation &ration, const QList<Item> &items,
                                     const QList<Subscriber> &families)
{
    sb::Json itemsSnapshot = sb::Json::object();
    for (const Item &item : items) {
        sb::Json entry = sb::Json::object();
        entry["name"] = item.name.toStdString();
        // Decimal form whatever form the materials table holds: a snapshot's
        // quotas are always read as real numbers.
        entry["adultQuota"] = double(item.adultQuota);
        entry["childQuota"] = double(item.childQuota);
        entry["unit"] = item.unit.toStdString();
        itemsSnapshot[item.id.toStdString()] = std::move(entry);
    }
    sb::Json familiesSnapshot = sb::Json::array();
    familiesSnapshot.get_ref<sb::Json::array_t &>().reserve(size_t(families.size()));
    for (const Subscriber &family : families)
        familiesSnapshot.push_back(family.toMap());

    sb::Json row = sb::Json::object();
    row["user_id"] = ration.userId.toStdString();
    row["itemQuantities"] = ration.itemQuantities;
    row["rationNumber"] = ration.rationNumber.toStdString();
    row["rationDate"] = ration.rationDate.toStdString();
    row["yearMonth"] = ration.yearMonth.toStdString();
    row["items_snapshot"] = std::move(itemsSnapshot);
    row["subscribers_snapshot"] = std::move(familiesSnapshot);
    return row;
}

QCoro::Task<QString> RationService::recordRation(NewRation ration, QList<Item> items,
                                                 QList<Subscriber> families)
{
    struct Built
    {
        std::shared_ptr<sb::Json> row;
        RationSnapshots snapshots;
    };
    auto build = offThread([ration, items, families]() {
        Built out;
        out.row = std::make_shared<sb::Json>(newRationRow(ration, items, families));
        out.snapshots.items = out.row->at("items_snapshot");
        // What reading the new row back would give: the snapshot entry keeps
        // no debt.
        out.snapshots.families = families;
        for (Subscriber &family : out.snapshots.families) {
            family.debtAmount = 0;
            family.debtNotes.clear();
        }
        return out;
    });
    Built built = co_await build;
    const QString id = co_await addRation(*built.row);
    // The large tree is freed off the UI thread too.
    offThread([row = std::move(built.row)]() mutable { row.reset(); });
    remember(id, built.snapshots);
    co_return id;
}

QCoro::Task<> RationService::updateQuantities(QString rationId, sb::Json itemQuantities)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), rationId.toStdString());
    sb::Json values = sb::Json::object();
    values["itemQuantities"] = itemQuantities;
    co_await q.update(values);
    Q_EMIT written();
    Q_EMIT quantitiesCorrected(rationId, itemQuantities);
}

QCoro::Task<> RationService::closeRation(QString rationId)
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("close_ration");
    co_await backend().rpc(procedure, params);
    Q_EMIT written();
    Q_EMIT stateChanged(rationId, true);
}

QCoro::Task<> RationService::reopenRation(QString rationId, QString reason)
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    params["p_reason"] = reason.toStdString();
    const QString procedure = QStringLiteral("reopen_ration");
    co_await backend().rpc(procedure, params);
    Q_EMIT written();
    Q_EMIT stateChanged(rationId, false);
}

QCoro::Task<> RationService::deleteRation(QString rationId)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), rationId.toStdString());
    co_await q.remove();
    Q_EMIT written();
    m_recent.removeOne(rationId);
    m_cache.remove(rationId);
}

QCoro::Task<QList<Ration>> RationService::rationsByDateNewestFirst() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("rationDate"), false);
    const sb::Json rows = co_await q.get();
    co_return Ration::listFromSupabase(rows);
}

QCoro::Task<Ration> RationService::rationWithItems(QString rationId) const
{
    sb::Query q = query();
    q.select(lightColumns + QStringLiteral(",items_snapshot"))
        .eq(QStringLiteral("id"), rationId.toStdString());
    const sb::Json row = co_await q.single();
    co_return Ration::fromSupabase(row);
}

const QString RationService::withItemsColumns =
    RationService::lightColumns + QStringLiteral(",items_snapshot");

QCoro::Task<QList<Ration>> RationService::rationsWithItemsByDate() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(withItemsColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .order(QStringLiteral("rationDate"), false);
    const QByteArray body = co_await q.getRaw();
    // 120 rations of 30 materials each is a few hundred kilobytes.
    auto decode = offThread([body] { return Ration::listFromSupabase(records::parseJson(body)); });
    co_return co_await decode;
}
