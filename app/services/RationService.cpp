/*
 * Reads and writes rations, and keeps the large parts of recently used ones, their item and family
 * snapshots, in a memory cache. List queries ask for light columns; snapshots() fetches and
 * decodes a whole row when the cache has no copy. recordRation() builds the request body off the
 * calling thread, inserts it and offers the new ration's snapshots to the cache. Only remember()
 * adds to the cache, and m_recent and m_cache must hold the same ids. Writes emit written() once
 * the backend has accepted them.
 */
#include "services/RationService.h"

#include "data/OffThread.h"
#include "data/models/RecordReading.h"

#include <QCoroFuture>

namespace {
const QString rationsTable = QStringLiteral("rations");

// A JSON string as the JSON library writes it: UTF-8, with only the quote,
// the backslash and the control characters escaped.
void appendJsonText(QByteArray &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    out.append('"');
    // run marks the first byte not yet copied. Plain bytes are copied in whole stretches, not one
    // by one: for a"b the quote flushes a, then the escape is written, and b goes out with the
    // tail after the loop.
    const char *run = utf8.constData();
    const char *const end = run + utf8.size();
    for (const char *p = run; p < end; ++p) {
        // Unsigned, because the bytes of a multi-byte UTF-8 character are 0x80 and above. As a
        // signed char they would be negative and be taken for control characters.
        const auto c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(run, p - run);
        run = p + 1;
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default: {
            static const char hex[] = "0123456789abcdef";
            const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 6);
        }
        }
    }
    out.append(run, end - run);
    out.append('"');
}

// One family's snapshot entry, as Subscriber::toMap() dumps it.
void appendFamilyEntry(QByteArray &out, const Subscriber &family)
{
    // The keys are written by hand, so a field added to Subscriber::toMap() must be added here
    // too, or rations stored through recordRation() will lack it. Debts are not part of an entry.
    out.append("{\"id\":");
    appendJsonText(out, family.id);
    out.append(",\"user_id\":");
    appendJsonText(out, family.userId);
    out.append(",\"headOfHouseholdName\":");
    appendJsonText(out, family.headOfHouseholdName);
    out.append(",\"phone\":");
    appendJsonText(out, family.phone);
    out.append(",\"rationCardNumber\":");
    appendJsonText(out, family.rationCardNumber);
    out.append(",\"familyMembers\":[");
    for (qsizetype k = 0; k < family.familyMembers.size(); ++k) {
        if (k)
            out.append(',');
        appendJsonText(out, family.familyMembers.at(k));
    }
    out.append("],\"status\":");
    appendJsonText(out, family.status);
    out.append(",\"notes\":");
    appendJsonText(out, family.notes);
    out.append(",\"createdAt\":");
    appendJsonText(out, records::utcIso(family.createdAt, family.createdAtMicros));
    out.append('}');
}

// Accepts the inserted row either alone or as the first element of an array.
QString idOf(const sb::Json &inserted)
{
    const sb::Json &row = inserted.is_array() ? inserted.at(0) : inserted;
    return records::requiredText(row, "id");
}
} // namespace

// Leaves out both snapshots and the arrival notes, so that a list of rations stays small. Rations
// read with these columns carry no families; those come from snapshots().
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
    // Latest by the time the row was created, not by rationDate. latestRationId() uses the same
    // filter and order, so both pick by the same rule.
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
    // Filtering on the user as well turns another agent's ration into nullopt, the same answer as
    // for an id that does not exist.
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
    // A half-open range: from is included, until is not. From 1 March 00:00 until 1 April 00:00
    // takes in 31 March 23:59 and leaves out 1 April 00:00, so adjoining months never share a
    // ration.
    sb::Query q = query();
    q.select(lightColumns)
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .gte(QStringLiteral("rationDate"), records::localIso(from).toStdString())
        .lt(QStringLiteral("rationDate"), records::localIso(until).toStdString())
        .order(QStringLiteral("rationDate"), true);
    const sb::Json rows = co_await q.get();
    co_return Ration::listFromSupabase(rows);
}

// Answers from the cache if it can, otherwise fetches the full row and caches the result. The id
// is taken by value, as in the other coroutines here: a reference could dangle once the coroutine
// is suspended and the caller has gone on.
QCoro::Task<RationSnapshots> RationService::snapshots(QString rationId)
{
    if (m_cache.contains(rationId)) {
        // A copy, because remember() removes the entry before it inserts it again. Calling it on a
        // hit moves the ration to the newest end of m_recent, so it is dropped last.
        const RationSnapshots kept = m_cache.value(rationId);
        remember(rationId, kept);
        co_return kept;
    }
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), rationId.toStdString());
    // The raw text, so that no JSON tree is built here before the decoding moves to another
    // thread.
    const QByteArray body = co_await q.getRaw();
    // The answer is an array of at most one row; the fast reader takes the row
    // itself, which is the array's text without its brackets.
    const QByteArray rows = body.trimmed();
    // [{"id":"a"}] becomes {"id":"a"}, and [] becomes empty and ends in the error below. The size
    // test covers a body too short to hold both brackets.
    const QByteArray row = rows.size() >= 2 ? rows.mid(1, rows.size() - 2).trimmed() : QByteArray();
    // Status 406 with PGRST116 is what PostgREST answers when a single row was asked for and none
    // was found. A missing ration therefore looks like it would in a single-row request.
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
    // A hit does not count as a use: this method is const and leaves the order in m_recent alone.
    // On a miss only the items are fetched, and they are not cached, since an entry has to hold
    // the families too.
    if (const auto it = m_cache.constFind(rationId); it != m_cache.cend()) {
        const sb::Json kept = it->items;
        co_return kept;
    }
    sb::Query q = query();
    q.select(QStringLiteral("items_snapshot")).eq(QStringLiteral("id"), rationId.toStdString());
    const sb::Json row = co_await q.single();
    // A row that is not an object gives end() too, so the next test covers both cases. It must
    // compare with end() before it looks through the iterator.
    const auto items = row.is_object() ? row.find("items_snapshot") : row.end();
    if (items == row.end() || !items->is_object())
        co_return sb::Json::object();
    const sb::Json snapshot = *items;
    co_return snapshot;
}

// Puts the entry at the newest end and drops the oldest until both limits hold: the number of
// rations and the number of families in all of them together. m_recent runs from oldest to newest.
void RationService::remember(const QString &rationId, const RationSnapshots &snapshots)
{
    // Any earlier copy goes first, so an id is never listed twice and its families are not counted
    // twice. This also happens when the new copy turns out to be too large to keep.
    m_recent.removeOne(rationId);
    m_cache.remove(rationId);
    // A ration over the family limit on its own would push out all the others and still not fit.
    if (snapshots.families.size() > snapshotCacheFamilies)
        return;
    m_recent.append(rationId);
    m_cache.insert(rationId, snapshots);
    qsizetype families = 0;
    for (const RationSnapshots &kept : std::as_const(m_cache))
        families += kept.families.size();
    // With a limit of 10,000 families and rations of 4,000, 4,000 and 5,000 added in turn, the
    // total is 13,000; dropping the first leaves 9,000. The family limit never drops the newest
    // entry, which fits by itself.
    while (m_recent.size() > snapshotCacheSize || families > snapshotCacheFamilies) {
        const QString oldest = m_recent.takeFirst();
        // The families are counted off before the entry is removed, since its size cannot be read
        // afterwards.
        families -= m_cache.value(oldest).families.size();
        m_cache.remove(oldest);
    }
}

QCoro::Task<std::optional<Subscriber>> RationService::familyEntry(QString rationId,
                                                                  QString subscriberId) const
{
    // A cached ration settles the question: if the family is not in it, the answer is nullopt and
    // the backend is not asked.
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

// Inserts a row that is already a JSON tree, such as newRationRow() gives. Unlike recordRation()
// it leaves the cache alone, so the first snapshots() call for the new id fetches the row.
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
        // Keyed by the item's id, so a second item with the same id would replace the first.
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
    // The key is left out altogether when there are no notes, rather than sent as null or {}.
    if (ration.arrivalNotes.is_object() && !ration.arrivalNotes.empty())
        row["arrival_notes"] = ration.arrivalNotes;
    // Last, always: newRationBody writes the families in its place.
    row["subscribers_snapshot"] = std::move(familiesSnapshot);
    return row;
}

// Writes the row as JSON text cut into pieces, without building a tree for the families. The
// pieces are no JSON on their own; joined in order they form one object.
QList<QByteArray> RationService::newRationBody(const NewRation &ration, const QList<Item> &items,
                                               const QList<Subscriber> &families, qsizetype pieceBytes)
{
    // The small part through the JSON library, so that its numbers are
    // written as a tree would write them; the family snapshot is the last
    // key, its entries written in its place.
    const std::string head = newRationRow(ration, items, {}).dump();
    static const std::string emptyEnd = "[]}";
    // The cut below depends on this ending, which holds while subscribers_snapshot is the last key
    // written and its list is empty.
    Q_ASSERT(head.size() > emptyEnd.size() && head.compare(head.size() - 3, 3, emptyEnd) == 0);
    QList<QByteArray> pieces;
    // Drops the closing ]} and keeps the open bracket, so the text ends in
    // "subscribers_snapshot":[ and the entries can follow directly.
    QByteArray piece = QByteArray::fromStdString(head.substr(0, head.size() - 2));
    // The extra room is there because the size is checked after an entry is added, so a piece may
    // run past pieceBytes by part of that entry.
    piece.reserve(pieceBytes + 4096);
    for (qsizetype i = 0; i < families.size(); ++i) {
        // The comma goes before every entry but the first, also at the start of a new piece. If
        // each of three families fills a piece, the pieces end up as head and entry, comma and
        // entry, comma and entry, and ]}.
        if (i)
            piece.append(',');
        appendFamilyEntry(piece, families.at(i));
        if (piece.size() >= pieceBytes) {
            pieces.append(std::move(piece));
            piece = QByteArray();
            piece.reserve(pieceBytes + 4096);
        }
    }
    // Always added, so with no families the result is one piece ending in []}.
    piece.append("]}");
    pieces.append(std::move(piece));
    return pieces;
}

// Stores a new ration and caches its snapshots under the id the backend gives it. If the insert
// fails, the exception leaves before anything is emitted or cached.
QCoro::Task<QString> RationService::recordRation(NewRation ration, QList<Item> items,
                                                 QList<Subscriber> families)
{
    struct Built
    {
        QList<QByteArray> body;
        RationSnapshots snapshots;
    };
    auto build = offThread([ration, items, families]() {
        Built out;
        out.body = newRationBody(ration, items, families);
        // Taken from the same function that writes the row, so the cached items equal the stored
        // ones. The empty family list spares building the large part again.
        out.snapshots.items = newRationRow(ration, items, {}).at("items_snapshot");
        // What reading the new row back would give: the snapshot entry keeps
        // no debt.
        out.snapshots.families = families;
        // Changing the entries detaches this list from the captured one, so the caller's families
        // keep their debts.
        for (Subscriber &family : out.snapshots.families) {
            family.debtAmount = 0;
            family.debtNotes.clear();
        }
        return out;
    });
    Built built = co_await build;
    // Sent as the writer left it, piece after piece.
    sb::Query q = query();
    const QString returning = QStringLiteral("id");
    const sb::Json inserted = co_await q.insert(std::move(built.body), returning);
    Q_EMIT written();
    const QString id = idOf(inserted);
    remember(id, built.snapshots);
    co_return id;
}

QCoro::Task<> RationService::updateQuantities(QString rationId, sb::Json itemQuantities)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), rationId.toStdString());
    sb::Json values = sb::Json::object();
    values["itemQuantities"] = itemQuantities;
    // The cache needs no change here, as it holds snapshots and no quantities.
    co_await q.update(values);
    Q_EMIT written();
    Q_EMIT quantitiesCorrected(rationId, itemQuantities);
}

QCoro::Task<int> RationService::personsOfRation(QString rationId) const
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_ration_persons");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    if (!answer.is_object())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    // An answer without persons is told apart from a malformed one: {} gives the not-found error,
    // while null or 12.0 is no integer and gives a RecordError.
    const auto persons = answer.find("persons");
    // {}: the ration is gone, or is not the agent's.
    if (persons == answer.end())
        throw sb::BackendError(406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                               QStringLiteral("PGRST116"));
    if (!persons->is_number_integer())
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    co_return persons->get<int>();
}

QCoro::Task<sb::Json> RationService::arrivalNotes(QString rationId) const
{
    sb::Query q = query();
    q.select(QStringLiteral("arrival_notes")).eq(QStringLiteral("id"), rationId.toStdString());
    const sb::Json row = co_await q.single();
    // Notes that are null or not an object come back as {}, so callers can look up keys without a
    // test. A missing ration is left to single().
    const auto notes = row.is_object() ? row.find("arrival_notes") : row.end();
    if (notes == row.end() || !notes->is_object())
        co_return sb::Json::object();
    sb::Json kept = *notes;
    co_return kept;
}

QCoro::Task<> RationService::closeRation(QString rationId)
{
    sb::Json params = sb::Json::object();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("close_ration");
    // A refusal throws here, so neither signal goes out unless the ration was closed.
    // reopenRation() follows the same order and emits false.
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
    // Both go together, or snapshots() would go on answering for the deleted ration and m_recent
    // would name an entry that m_cache lacks.
    m_recent.removeOne(rationId);
    m_cache.remove(rationId);
}

// Sorted by the ration's own date, unlike rationsNewestFirst(). A March ration entered after
// April's comes first there but below April's here.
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

// Has to stay below lightColumns: statics in one source file are initialised from top to bottom,
// and this one reads the other.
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
