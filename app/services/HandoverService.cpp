/*
 * Translates hand-overs between the backend's JSON and the program's types. CollectedBy::json()
 * builds the object that goes out, and fromRow() turns a stored row into a Handover for both
 * queries. The two directions share the kind names, so kindName() and kindOf() have to stay each
 * other's inverse.
 */
#include "services/HandoverService.h"

#include "data/models/RecordReading.h"

namespace {
const QString handoversTable = QStringLiteral("handovers");

sb::Json idOrNull(const QString &id)
{
    return id.isEmpty() ? sb::Json() : sb::Json(id.toStdString());
}
} // namespace

QString CollectedBy::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Collector:
        return QStringLiteral("collector");
    case Kind::Other:
        return QStringLiteral("other");
    case Kind::Contractor:
        return QStringLiteral("contractor");
    case Kind::Head:
        break;
    }
    return QStringLiteral("head");
}

// An unknown or empty name reads as Head, so a row without collected_kind still decodes. A new
// kind missing here would come back as Head.
CollectedBy::Kind CollectedBy::kindOf(const QString &name)
{
    if (name == QLatin1String("collector"))
        return Kind::Collector;
    if (name == QLatin1String("other"))
        return Kind::Other;
    if (name == QLatin1String("contractor"))
        return Kind::Contractor;
    return Kind::Head;
}

// The four keys are present whatever the kind, and those that do not belong to it are null. With
// kind Collector, an id and no name, the result has kind and collector_id set, name and
// contractor_id null; a contractorId left over from an earlier choice is not sent.
sb::Json CollectedBy::json() const
{
    sb::Json out = sb::Json::object();
    out["kind"] = kindName(kind).toStdString();
    out["collector_id"] = kind == Kind::Collector ? idOrNull(collectorId) : sb::Json();
    out["name"] = kind == Kind::Head || name.isEmpty() ? sb::Json() : sb::Json(name.toStdString());
    out["contractor_id"] = kind == Kind::Contractor ? idOrNull(contractorId) : sb::Json();
    return out;
}

HandoverService::HandoverService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, handoversTable, parent)
{
}

// Only id and created_at are read as required; the other fields have a default. An action other
// than "taken_back", or none, reads as a hand-over.
Handover HandoverService::fromRow(const sb::Json &row)
{
    Handover h;
    h.id = records::requiredText(row, "id");
    h.subscriberId = records::optionalText(row, "subscriber_id", QString());
    h.rationId = records::optionalText(row, "ration_id", QString());
    h.takenBack = records::optionalText(row, "action", QString()) == QLatin1String("taken_back");
    h.kind = CollectedBy::kindOf(records::optionalText(row, "collected_kind", QString()));
    h.collectedName = records::optionalText(row, "collected_name", QString());
    h.collectorId = records::optionalText(row, "collector_id", QString());
    h.contractorId = records::optionalText(row, "contractor_id", QString());
    h.viaContractor = records::optionalText(row, "via", QString()) == QLatin1String("contractor");
    h.items = records::optionalObject(row, "items");
    h.at = records::requiredDateTime(row, "created_at");
    return h;
}

QCoro::Task<QList<Handover>> HandoverService::handoversOfFamily(QString subscriberId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString())
        .order(QStringLiteral("created_at"), false);
    const sb::Json rows = co_await q.get();
    QList<Handover> out;
    // If fromRow() throws on one row, the whole call fails and no partial list is returned.
    for (const sb::Json &r : rows)
        out.append(fromRow(r));
    co_return out;
}

QCoro::Task<std::optional<Handover>> HandoverService::lastHandover(QString rationId,
                                                                   QString subscriberId) const
{
    sb::Query q = query();
    // The filter on the action belongs in the query: with limit(1), a newer "taken_back" row would
    // otherwise take the only place. A later undo is not looked at, so a hand-over that was taken
    // back can still be returned.
    q.select()
        .eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString())
        .eq(QStringLiteral("action"), "handed")
        .order(QStringLiteral("created_at"), false)
        .limit(1);
    const sb::Json rows = co_await q.get();
    std::optional<Handover> out;
    if (rows.is_array() && !rows.empty())
        out = fromRow(rows.at(0));
    co_return out;
}
