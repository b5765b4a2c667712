/*
 * Reads, merges, undoes and deletes hand-over records, by filtering the table or by calling
 * backend procedures that do the reckoning. Answers that may be long are awaited as raw bytes and
 * decoded through offThread; shorter ones arrive as a JSON tree and are checked in place. What
 * owedToFamily returns can pass through mergesFor into mergeDeliveries or mergeHandOver, and
 * undoDeliveries takes the same rows to reverse that merge. Methods that change records emit
 * written() after the awaited request, so one that throws announces nothing.
 */
#include "services/DeliveryService.h"

#include "data/FastJson.h"
#include "data/OffThread.h"
#include "data/models/RecordReading.h"

#include <QCoroFuture>

namespace {
const QString deliveriesTable = QStringLiteral("monthly_deliveries");

// simdjson's string views point into memory the parser owns and reuses at its next parse, so text
// has to be copied into a QString before it is kept.
QString qstr(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

// Rows of {subscriber_id, deliveredItems}; a missing or null map has no keys.
QList<DeliveredKeys> deliveredKeysFrom(const QByteArray &body)
{
    namespace dom = simdjson::dom;
    dom::element root;
    if (sb::jsonParser().parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    dom::array rows;
    if (root.get(rows) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    QList<DeliveredKeys> result;
    result.reserve(qsizetype(rows.size()));
    for (dom::element e : rows) {
        dom::object row;
        if (e.get(row) != simdjson::SUCCESS)
            throw RecordError(QStringLiteral("الصف ليس كائناً"));
        DeliveredKeys keys;
        std::string_view id;
        // A row without a text id fails the whole answer rather than being dropped, so a caller
        // never takes a short list for a complete one.
        if (row["subscriber_id"].get(id) != simdjson::SUCCESS)
            throw RecordError(QStringLiteral("subscriber_id: قيمة مفقودة أو غير نصية"));
        keys.subscriberId = qstr(id);
        dom::object items;
        // The failure of this read is deliberately no error: the family is still appended, with no
        // keys, because having a record and having received something are different facts.
        if (row["deliveredItems"].get(items) == simdjson::SUCCESS)
            for (auto field : items)
                keys.itemIds.append(qstr(field.key));
        result.append(std::move(keys));
    }
    return result;
}
} // namespace

DeliveryService::DeliveryService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, deliveriesTable, parent)
{
}

QCoro::Task<QList<DeliveryRecord>> DeliveryService::deliveriesOfRation(QString rationId) const
{
    // No coroutine of its own: it passes on the task of recordsWhere, which takes both strings by
    // value and so keeps its own copies across the request.
    return recordsWhere(QStringLiteral("ration_id"), rationId);
}

QCoro::Task<QList<DeliveryRecord>> DeliveryService::recordsWhere(QString column, QString value) const
{
    sb::Query q = query();
    q.select().eq(column, value.toStdString());
    const QByteArray body = co_await q.getRaw();
    // A ration may have a record for each of 10,000 families, a family one
    // for each of years of rations, each with its materials: decoded off the
    // UI thread, which would otherwise stall while a family's page opens.
    auto decode = offThread([body] { return DeliveryRecord::listFromSupabase(records::parseJson(body)); });
    // The lambda holds its own copy of the byte array, so the bytes stay alive for as long as the
    // worker reads them. The parse belongs inside the lambda too; done before it, that cost would
    // fall on the calling thread.
    co_return co_await decode;
}

QCoro::Task<QList<DeliveredKeys>> DeliveryService::deliveredKeysOfRation(QString rationId) const
{
    sb::Query q = query();
    q.select(QStringLiteral("subscriber_id,deliveredItems"))
        .eq(QStringLiteral("ration_id"), rationId.toStdString());
    const QByteArray body = co_await q.getRaw();
    auto decode = offThread([body] { return deliveredKeysFrom(body); });
    co_return co_await decode;
}

QCoro::Task<std::optional<DeliveryRecord>> DeliveryService::deliveryOf(QString rationId,
                                                                       QString subscriberId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString());
    // No matching row is an ordinary answer here and becomes nullopt: the family has no record for
    // this ration yet.
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return DeliveryRecord::fromSupabase(*row);
}

QCoro::Task<QList<DeliveryRecord>> DeliveryService::deliveriesOfFamily(QString subscriberId) const
{
    return recordsWhere(QStringLiteral("subscriber_id"), subscriberId);
}

QCoro::Task<> DeliveryService::deleteDeliveriesOfRation(QString rationId)
{
    sb::Query q = query();
    // This filter is all that confines the delete to one ration; it must be set before remove() is
    // awaited.
    q.eq(QStringLiteral("ration_id"), rationId.toStdString());
    co_await q.remove();
    Q_EMIT written();
}

QCoro::Task<> DeliveryService::deleteDelivery(QString rationId, QString subscriberId)
{
    sb::Query q = query();
    // Both filters are needed: the ration alone would take the records of its other families, the
    // family alone its records for other rations.
    q.eq(QStringLiteral("ration_id"), rationId.toStdString())
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString());
    co_await q.remove();
    Q_EMIT written();
}

QCoro::Task<QHash<QString, double>> DeliveryService::deliveredTotalsOfRation(QString rationId) const
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_ration_delivered_totals");
    const sb::Json totals = co_await backend().rpc(procedure, params);
    // The answer is one object whose keys are item ids, so {"a": 12.5, "b": 4} becomes a hash of
    // two entries. An empty object is valid and gives an empty hash.
    if (!totals.is_object())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    QHash<QString, double> out;
    for (auto it = totals.begin(); it != totals.end(); ++it)
        out.insert(QString::fromStdString(it.key()), records::toDouble(it.value(), 0));
    co_return out;
}

QCoro::Task<RationDistribution> DeliveryService::distributionOfRation(QString rationId) const
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_ration_distribution");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    if (!answer.is_object())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    // PGRST116 is the code PostgREST gives when a single-row read finds no row, so callers can
    // treat a missing ration here as they would in a plain read. Any object without "families"
    // takes this path; outstandingFrom is stricter and takes it for an empty object alone.
    const auto families = answer.find("families");
    // {}: the ration is gone, or is not the agent's.
    if (families == answer.end())
        throw sb::BackendError(406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                               QStringLiteral("PGRST116"));
    const auto delivered = answer.find("delivered");
    const auto distributed = answer.find("distributed");
    // The order of these tests matters: each iterator is compared with end() before it is
    // dereferenced.
    if (!families->is_number_integer() || delivered == answer.end() || !delivered->is_array() ||
        distributed == answer.end() || !distributed->is_array())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    RationDistribution out;
    out.families = families->get<int>();
    out.delivered.reserve(qsizetype(delivered->size()));
    for (const sb::Json &position : *delivered) {
        if (!position.is_number_integer())
            throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
        const int p = position.get<int>();
        // Positions index the ration's families snapshot, so with 3 families 0 to 2 pass and 3 is
        // refused. Whoever looks up an entry by position relies on this, provided the snapshot has
        // that many entries.
        if (p < 0 || p >= out.families)
            throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
        out.delivered.append(p);
    }
    for (const sb::Json &total : *distributed) {
        // Each total is a pair such as ["a", 12.5]. Pairs in an array, unlike the keys of a QHash,
        // keep the order in which the backend sent them, and the list built here keeps it too.
        if (!total.is_array() || total.size() != 2 || !total[0].is_string())
            throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
        out.distributed.append(
            {QString::fromStdString(total[0].get<std::string>()), records::toDouble(total[1], 0)});
    }
    co_return out;
}

// Works on the bytes alone and touches no member, which lets outstandingOfRation run it on another
// thread. Either the whole answer is decoded or it throws; no partial result gets out.
RationOutstanding DeliveryService::outstandingFrom(const QByteArray &body)
{
    namespace dom = simdjson::dom;
    // Builds the error without throwing it, so that each check below ends in a visible throw.
    const auto refused = [] { return RecordError(QStringLiteral("رد غير صالح من الخادم")); };
    dom::element root;
    dom::object answer;
    if (sb::jsonParser().parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS ||
        root.get(answer) != simdjson::SUCCESS)
        throw refused();
    dom::array materials, handedOut, owed, families;
    // Missing materials mean two things: an entirely empty object is a ration that cannot be read,
    // while an object with other keys is a malformed answer. The two get different errors.
    if (answer["materials"].get(materials) != simdjson::SUCCESS) {
        if (answer.size() == 0) // {}: the ration is gone, or is not the agent's
            throw sb::BackendError(406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                                   QStringLiteral("PGRST116"));
        throw refused();
    }
    if (answer["handedOut"].get(handedOut) != simdjson::SUCCESS ||
        answer["owed"].get(owed) != simdjson::SUCCESS ||
        answer["families"].get(families) != simdjson::SUCCESS)
        throw refused();
    // Appends a list of numbers to `out` in order. simdjson also reads a whole number as a double,
    // so 12 is accepted as 12.0, but a null or a text refuses the answer, since skipping it would
    // shift the later figures onto the wrong materials.
    const auto figures = [&](dom::array list, QList<double> &out) {
        out.reserve(qsizetype(list.size()));
        for (dom::element v : list) {
            double d = 0;
            if (v.get(d) != simdjson::SUCCESS)
                throw refused();
            out.append(d);
        }
    };
    RationOutstanding out;
    for (dom::element m : materials) {
        std::string_view key;
        if (m.get(key) != simdjson::SUCCESS)
            throw refused();
        out.materials.append(qstr(key));
    }
    figures(handedOut, out.handedOut);
    figures(owed, out.owed);
    // The three lists are read by a shared index: handedOut[i] and owed[i] belong to materials[i].
    // Three materials with two owed figures are therefore refused here, before anyone can index
    // past the end.
    if (out.handedOut.size() != out.materials.size() || out.owed.size() != out.materials.size())
        throw refused();
    // For the fields that may be absent: a missing or null value gives a null QString instead of
    // an error. Fields a family cannot do without are checked below and throw.
    const auto text = [](dom::object row, const char *key) {
        std::string_view v;
        return row[key].get(v) == simdjson::SUCCESS ? qstr(v) : QString();
    };
    out.families.reserve(qsizetype(families.size()));
    for (dom::element e : families) {
        dom::object row;
        int64_t position = 0, persons = 0;
        std::string_view id, received;
        dom::array owedOfFamily;
        // The row has to be read first, since the later tests look keys up in it; the || chain
        // stops at the first failure, so they never run on an unfilled row.
        if (e.get(row) != simdjson::SUCCESS || row["position"].get(position) != simdjson::SUCCESS ||
            row["id"].get(id) != simdjson::SUCCESS || row["persons"].get(persons) != simdjson::SUCCESS ||
            row["received"].get(received) != simdjson::SUCCESS ||
            row["owed"].get(owedOfFamily) != simdjson::SUCCESS)
            throw refused();
        OutstandingFamily f;
        f.position = int(position);
        f.id = qstr(id);
        f.name = text(row, "name");
        f.card = text(row, "card");
        f.persons = int(persons);
        f.phone = text(row, "phone");
        f.contractorId = text(row, "contractor");
        // Any text other than "part" leaves the flag false, which stands for a family that has
        // received none of the ration.
        f.receivedPart = received == "part";
        figures(owedOfFamily, f.owed);
        // The family's figures follow the same index as `materials`, with 0 for what it has
        // received. For materials a, b and c, [0, 4, 2] means a is settled, and a list of two is
        // refused.
        if (f.owed.size() != out.materials.size())
            throw refused();
        out.families.append(std::move(f));
    }
    return out;
}

QCoro::Task<RationOutstanding> DeliveryService::outstandingOfRation(QString rationId) const
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_ration_outstanding");
    // rpcRaw leaves the answer as bytes, where rpc would hand back a finished JSON tree; that is
    // what allows the parsing to move into the worker below.
    const QByteArray body = co_await backend().rpcRaw(procedure, params);
    auto decode = offThread([body] { return outstandingFrom(body); });
    co_return co_await decode;
}

QCoro::Task<> DeliveryService::mergeDeliveries(QList<DeliveryMerge> rows)
{
    // Returns without a request and without written(), as nothing has changed.
    if (rows.isEmpty())
        co_return;
    sb::Json list = sb::Json::array();
    // Each row names its own collector from m.collectedBy, unlike mergeHandOver, which applies one
    // collector to all. A deliveredItems that is not an object is sent as {}, which still asks for
    // a record, only an empty one.
    for (const DeliveryMerge &m : rows)
        list.push_back(
            {{"subscriber_id", m.subscriberId.toStdString()},
             {"ration_id", m.rationId.toStdString()},
             {"yearMonth", m.yearMonth.toStdString()},
             {"deliveredItems", m.deliveredItems.is_object() ? m.deliveredItems : sb::Json::object()},
             {"collected_by", m.collectedBy.json()}});
    sb::Json params = sb::Json::object();
    params["p_rows"] = std::move(list);
    const QString procedure = QStringLiteral("merge_delivered_items");
    co_await backend().rpc(procedure, params);
    Q_EMIT written();
}

QString OwedMaterial::name() const
{
    // The fallback covers a name that is missing or not text. A name stored as an empty string is
    // returned as it stands.
    if (entry.is_object()) {
        const auto it = entry.find("name");
        if (it != entry.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return QStringLiteral("مادة محذوفة");
}

QString OwedMaterial::unit() const
{
    if (entry.is_object()) {
        const auto it = entry.find("unit");
        if (it != entry.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
    }
    return QString();
}

// Turns the get_family_owed answer into rations, keeping their order. It is strict about the outer
// shape, since a non-array answer or a non-object ration throws, and lenient inside a ration,
// where missing fields keep the defaults of their struct.
QList<OwedRation> DeliveryService::owedFrom(const sb::Json &answer)
{
    if (!answer.is_array())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    const auto text = [](const sb::Json &o, const char *key) {
        const auto it = o.find(key);
        return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    QList<OwedRation> out;
    for (const sb::Json &r : answer) {
        if (!r.is_object())
            throw RecordError(QStringLiteral("الصف ليس كائناً"));
        OwedRation o;
        o.rationId = text(r, "ration");
        o.number = text(r, "number");
        o.yearMonth = text(r, "month");
        o.date = text(r, "date");
        // Without a number here the struct's default of 1 person stays, never 0.
        if (const auto p = r.find("persons"); p != r.end() && p->is_number())
            o.persons = p->get<int>();
        if (const auto items = r.find("items"); items != r.end() && items->is_array())
            for (const sb::Json &i : *items) {
                // A malformed item is passed over and the rest of its ration kept, whereas a
                // malformed ration above throws.
                if (!i.is_object())
                    continue;
                OwedMaterial m;
                m.id = text(i, "id");
                if (const auto e = i.find("entry"); e != i.end())
                    m.entry = *e;
                if (const auto q = i.find("owed"); q != i.end() && q->is_number())
                    m.owed = q->get<double>();
                o.items.append(m);
            }
        // Keeps the rule that OwedRation::items is never empty. A ration without items would also
        // become a row with an empty map in mergesFor, and merging that makes an empty record.
        if (!o.items.isEmpty())
            out.append(o);
    }
    return out;
}

QCoro::Task<QList<OwedRation>> DeliveryService::owedToFamily(QString subscriberId) const
{
    sb::Json params = sb::Json::object();
    params["p_subscriber_id"] = subscriberId.toStdString();
    const QString procedure = QStringLiteral("get_family_owed");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    co_return owedFrom(answer);
}

// Builds the rows without sending them. The owed quantity is not carried over: an entry holds the
// quota of one person, which readers multiply by the family's size. collectedBy keeps its default,
// so a caller that knows the collector sets it or uses mergeHandOver.
QList<DeliveryMerge> DeliveryService::mergesFor(const QString &subscriberId, const QList<OwedRation> &owed)
{
    QList<DeliveryMerge> rows;
    for (const OwedRation &r : owed) {
        DeliveryMerge m;
        m.subscriberId = subscriberId;
        m.rationId = r.rationId;
        m.yearMonth = r.yearMonth;
        // Assigned by key, so an id met twice in one ration leaves a single entry, the later one.
        for (const OwedMaterial &i : r.items)
            m.deliveredItems[i.id.toStdString()] = deliveredEntry(i.entry);
        rows.append(m);
    }
    return rows;
}

QCoro::Task<QHash<QString, int>> DeliveryService::familiesInArrears(QString beforeRationId) const
{
    sb::Json params = sb::Json::object();
    // An empty id is sent as JSON null, which asks for the rations before the agent's newest one.
    params["p_ration_id"] = beforeRationId.isEmpty() ? sb::Json() : sb::Json(beforeRationId.toStdString());
    const QString procedure = QStringLiteral("get_families_in_arrears");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    QHash<QString, int> out;
    if (!answer.is_array())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    // An entry without a text id is skipped. One with an id but no count still marks the family as
    // in arrears, so it counts as 1: {"id": "f1"} gives f1 -> 1, and {"id": "f1", "rations": 3}
    // gives f1 -> 3.
    for (const sb::Json &f : answer)
        if (f.is_object() && f.contains("id") && f["id"].is_string())
            out.insert(QString::fromStdString(f["id"].get<std::string>()),
                       f.contains("rations") && f["rations"].is_number() ? f["rations"].get<int>() : 1);
    co_return out;
}

// Calls the same procedure as mergeDeliveries, but the collector comes from the argument: a
// collectedBy set on the rows themselves is not read here.
QCoro::Task<> DeliveryService::mergeHandOver(QList<DeliveryMerge> rows, sb::Json collectedBy)
{
    if (rows.isEmpty())
        co_return;
    sb::Json list = sb::Json::array();
    for (const DeliveryMerge &m : rows) {
        sb::Json row = {
            {"subscriber_id", m.subscriberId.toStdString()},
            {"ration_id", m.rationId.toStdString()},
            {"yearMonth", m.yearMonth.toStdString()},
            {"deliveredItems", m.deliveredItems.is_object() ? m.deliveredItems : sb::Json::object()}};
        // Without a collector the key is left out altogether rather than sent as null.
        if (collectedBy.is_object())
            row["collected_by"] = collectedBy;
        list.push_back(std::move(row));
    }
    sb::Json params = sb::Json::object();
    params["p_rows"] = std::move(list);
    const QString procedure = QStringLiteral("merge_delivered_items");
    co_await backend().rpc(procedure, params);
    Q_EMIT written();
}

QCoro::Task<bool> DeliveryService::undoDeliveries(QList<DeliveryMerge> rows)
{
    // Nothing to take back counts as done, so the answer is true, but no request is made and
    // written() stays silent.
    if (rows.isEmpty())
        co_return true;
    // Pass the rows with the same deliveredItems the merge sent, since the backend compares them
    // with what is stored. The month and the collector play no part in that and are left out.
    sb::Json list = sb::Json::array();
    for (const DeliveryMerge &m : rows)
        list.push_back(
            {{"subscriber_id", m.subscriberId.toStdString()},
             {"ration_id", m.rationId.toStdString()},
             {"deliveredItems", m.deliveredItems.is_object() ? m.deliveredItems : sb::Json::object()}});
    sb::Json params = sb::Json::object();
    params["p_rows"] = std::move(list);
    const QString procedure = QStringLiteral("undo_delivered_items");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    if (!answer.is_boolean())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    const bool undone = answer.get<bool>();
    // False means the backend changed nothing, so there is no write to announce.
    if (undone)
        Q_EMIT written();
    co_return undone;
}

// Copies three keys and renames one: {"name": "Rice", "adultQuota": 2, "unit": "kg"} becomes
// {"name": "Rice", "quotaUsed": 2, "unit": "kg"}. Other keys of the snapshot are dropped, and an
// entry that is not an object gives {}. undoDeliveries relies on entries being stored as sent, so
// a change to this shape affects it too.
sb::Json DeliveryService::deliveredEntry(const sb::Json &itemsSnapshotEntry)
{
    sb::Json entry = sb::Json::object();
    if (!itemsSnapshotEntry.is_object())
        return entry;
    for (const auto &[from, to] :
         {std::pair{"name", "name"}, std::pair{"adultQuota", "quotaUsed"}, std::pair{"unit", "unit"}})
        if (const auto it = itemsSnapshotEntry.find(from); it != itemsSnapshotEntry.end())
            entry[to] = *it;
    return entry;
}

QCoro::Task<QList<DeliveredKeys>> DeliveryService::deliveredKeysOfFamilies(QString rationId,
                                                                           QStringList subscriberIds) const
{
    QList<DeliveredKeys> out;
    // The ids go in the request's address, whose head a server takes up to
    // 64 KiB (some 1,700 ids): asked a few hundred families a request.
    constexpr qsizetype kIdsPerRequest = 500;
    // For 1,200 ids the loop starts at 0, 500 and 1,000 and asks for 500, 500 and 200, as mid()
    // stops at the end of the list. An empty list never enters it.
    for (qsizetype from = 0; from < subscriberIds.size(); from += kIdsPerRequest) {
        sb::Json ids = sb::Json::array();
        for (const QString &id : subscriberIds.mid(from, kIdsPerRequest))
            ids.push_back(id.toStdString());
        sb::Query q = query();
        q.select(QStringLiteral("subscriber_id,deliveredItems"))
            .eq(QStringLiteral("ration_id"), rationId.toStdString())
            .in(QStringLiteral("subscriber_id"), ids);
        const QByteArray body = co_await q.getRaw();
        auto decode = offThread([body] { return deliveredKeysFrom(body); });
        // Each batch is awaited before the next is asked, so the results follow the order of the
        // batches. If one fails, the exception leaves the method and the batches already read are
        // discarded.
        out += co_await decode;
    }
    co_return out;
}
