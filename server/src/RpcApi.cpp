// Remote procedures: POST /rest/v1/rpc/<name> with the arguments as a JSON
// object, answering as the hosted SQL functions do through PostgREST. Each
// reaches only the caller's rows; merge_delivered_items is the one that writes.

#include "Records.h"

#include <algorithm>
#include <limits>

namespace sbserver {

namespace {

// An argument as PostgREST hands it to a text parameter: a string decoded,
// any other JSON value as its text, null as SQL null.
std::optional<std::string> textArgument(const json::Value &v)
{
    if (v.kind == json::Kind::Null)
        return std::nullopt;
    if (v.kind == json::Kind::String)
        return json::decodeString(v.raw);
    return std::string(v.raw);
}

// What `value ->> key` gives in PostgreSQL for a json value: the last member
// of that name (json keeps duplicate keys), a string decoded, any other value
// as its text; nothing for a non-object, a missing key or a JSON null.
std::optional<std::string> textField(const json::Value &value, std::string_view key)
{
    if (value.kind != json::Kind::Object)
        return std::nullopt;
    Members m;
    json::members(value, m);
    for (auto it = m.rbegin(); it != m.rend(); ++it)
        if (it->first == key)
            return textArgument(it->second);
    return std::nullopt;
}

HttpResponse filteredSubscribers(Context &c, const Claims &claims, const Members &m)
{
    auto filter = stringMember(m, "filter_option");
    auto caller = stringMember(m, "current_user_id");
    auto ration = stringMember(m, "p_ration_id");
    if (!filter || !caller || !ration || m.size() != 3)
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public.get_filtered_subscribers(current_user_id, filter_option, p_ration_id) in the schema cache",
                            {}, "Perhaps you meant to call the function public.get_filtered_subscribers"));
    std::string uid = uidOf(claims);
    if (uid.empty())
        fail(postgrestError(401, "42501", "permission denied for function get_filtered_subscribers"));
    if (*caller != uid)
        fail(postgrestError(403, "42501", "current_user_id does not match the signed-in user"));
    if (*filter != "delivered" && *filter != "not_delivered")
        fail(postgrestError(400, "22023", "filter_option must be 'delivered' or 'not_delivered'"));
    const Table &t = *findTable("subscribers");
    // The ration's materials are counted once; a family has the whole
    // ration when its delivery row has at least that many keys. An empty
    // or malformed snapshot makes nobody "delivered".
    Db &db = c.db;
    sqlite3_stmt *rs = db.prepare("SELECT CASE WHEN json_valid(items_snapshot) AND json_type(items_snapshot) = 'object' "
                                  "THEN (SELECT count(*) FROM json_each(items_snapshot)) ELSE 0 END "
                                  "FROM rations WHERE id = ? AND user_id = ?");
    db.bind(rs, {*ration, uid});
    bool found = sqlite3_step(rs) == SQLITE_ROW;
    int64_t materials = found ? sqlite3_column_int64(rs, 0) : 0;
    sqlite3_reset(rs);
    if (!found)
        return jsonResponse(200, "[]");
    int64_t needed = materials > 0 ? materials : std::numeric_limits<int64_t>::max();
    std::string sql = "SELECT " + columnList(t, "s.") + " FROM subscribers s WHERE s.user_id = ?1 "
        "AND s.status IN ('active','suspended') AND "
        + std::string(*filter == "delivered" ? "" : "NOT ")
        + "EXISTS (SELECT 1 FROM monthly_deliveries d WHERE d.subscriber_id = s.id AND d.ration_id = ?2 "
          "AND json_valid(d.\"deliveredItems\") AND json_type(d.\"deliveredItems\") = 'object' "
          "AND (SELECT count(*) FROM json_each(d.\"deliveredItems\")) >= ?3) "
          "ORDER BY s.\"headOfHouseholdName\" ASC NULLS LAST, s.rowid";
    sqlite3_stmt *st = db.prepare(sql);
    db.bind(st, {uid, *ration, needed});
    Projection p = projection(t, {});
    size_t &hint = c.sizeHints[sql];
    std::string out;
    out.reserve(hint + hint / 8 + 4096);
    out += '[';
    bool first = true;
    while (sqlite3_step(st) == SQLITE_ROW) {
        if (!first)
            out += ',';
        first = false;
        out += '{';
        for (size_t k = 0; k < t.columns.size(); ++k) {
            if (k)
                out += ',';
            out += p.keys[k];
            appendColumn(out, t.columns[k].type, st, int(k));
        }
        out += '}';
    }
    sqlite3_reset(st);
    out += ']';
    hint = out.size();
    return jsonResponse(200, std::move(out));
}

// One family's entry of a ration's families snapshot, so the counter can show
// a family without fetching a snapshot of thousands. The answer is the entry
// exactly as stored, or null for anything the caller may not or cannot see.
HttpResponse rationSubscriberEntry(Context &c, const Claims &claims, const Members &m)
{
    const json::Value *rationArg = member(m, "p_ration_id");
    const json::Value *subscriberArg = member(m, "p_subscriber_id");
    if (!rationArg || !subscriberArg || m.size() != 2)
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public.get_ration_subscriber_entry(p_ration_id, p_subscriber_id) in the schema cache",
                            {}, "Perhaps you meant to call the function public.get_ration_subscriber_entry"));
    std::string uid = uidOf(claims);
    if (uid.empty())
        fail(postgrestError(401, "42501", "permission denied for function get_ration_subscriber_entry"));
    std::optional<std::string> ration = textArgument(*rationArg), subscriber = textArgument(*subscriberArg);
    HttpResponse none = jsonResponse(200, "null");
    if (!ration || !subscriber)
        return none;
    sqlite3_stmt *st = c.db.prepare("SELECT subscribers_snapshot FROM rations WHERE id = ? AND user_id = ?");
    c.db.bind(st, {*ration, uid});
    std::string entry;
    bool found = false;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT) {
        // Read in place: the snapshot can be megabytes, the answer is one entry.
        std::string_view snapshot(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                                  size_t(sqlite3_column_bytes(st, 0)));
        json::Value list;
        std::vector<json::Value> entries;
        if (json::parse(snapshot, list) && json::elements(list, entries))
            for (const json::Value &e : entries)
                if (textField(e, "id") == subscriber) {
                    entry.assign(e.raw);
                    found = true;
                    break;
                }
    }
    sqlite3_reset(st);
    return found ? jsonResponse(200, std::move(entry)) : none;
}

// A delivered-items map as stored, for merging: its members in order; a
// missing, null or non-object value is an empty map.
Members storedEntries(const json::Value &items)
{
    Members m;
    if (items.kind == json::Kind::Object)
        json::members(items, m);
    return m;
}

// Adds delivered materials to the delivery records of (family, ration) pairs
// in one transaction: what is stored stays, unchanged and first; keys not yet
// there are appended in the order sent; nothing is removed. The read of the
// stored map and the write happen under the request's one write transaction,
// so a writer in between cannot be overwritten. A row the caller may not write
// refuses the whole call. Answers the number of records written.
HttpResponse mergeDeliveredItems(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &events)
{
    const json::Value *rowsArg = member(m, "p_rows");
    if (!rowsArg || m.size() != 1)
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public.merge_delivered_items(p_rows) in the schema cache",
                            {}, "Perhaps you meant to call the function public.merge_delivered_items"));
    std::string uid = uidOf(claims);
    if (uid.empty())
        fail(postgrestError(401, "42501", "permission denied for function merge_delivered_items"));
    std::vector<json::Value> rows;
    if (rowsArg->kind != json::Kind::Array || !json::elements(*rowsArg, rows))
        fail(postgrestError(400, "22023", "p_rows must be a json array"));

    const Table &t = *findTable("monthly_deliveries");
    const Upsert upsert{{t.column("subscriber_id"), t.column("ration_id")}, false};
    sqlite3_stmt *stored = c.db.prepare("SELECT \"deliveredItems\" FROM monthly_deliveries WHERE subscriber_id = ? AND ration_id = ?");
    Records records(c);
    for (const json::Value &row : rows) {
        if (row.kind != json::Kind::Object)
            fail(postgrestError(400, "22023", "each row of p_rows must be a json object"));
        Members fields;
        json::members(row, fields);
        std::optional<std::string> subscriber = textField(row, "subscriber_id"), ration = textField(row, "ration_id");
        const json::Value *sent = member(fields, "deliveredItems");
        if (sent && sent->kind != json::Kind::Object && sent->kind != json::Kind::Null)
            fail(postgrestError(400, "22023", "deliveredItems must be a json object"));

        std::string current;
        if (subscriber && ration) {
            c.db.bind(stored, {*subscriber, *ration});
            if (sqlite3_step(stored) == SQLITE_ROW && sqlite3_column_type(stored, 0) == SQLITE_TEXT)
                current.assign(reinterpret_cast<const char *>(sqlite3_column_text(stored, 0)),
                               size_t(sqlite3_column_bytes(stored, 0)));
            sqlite3_reset(stored);
        }
        json::Value currentValue;
        if (current.empty() || !json::parse(current, currentValue))
            currentValue = json::Value{};
        const Members kept = storedEntries(currentValue);
        const Members added = sent ? storedEntries(*sent) : Members{};

        std::string merged = "{";
        std::vector<std::string> keys;
        auto append = [&](const std::string &key, const json::Value &value) {
            if (merged.size() > 1)
                merged += ',';
            json::appendString(merged, key);
            merged += ':';
            merged += value.raw;
        };
        for (const auto &[key, value] : kept) {
            append(key, value);
            keys.push_back(key);
        }
        for (const auto &[key, value] : added)
            if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
                append(key, value);
                keys.push_back(key);
            }
        merged += '}';

        // The record as the upsert of the table API writes it, so ownership,
        // keys and change events follow the one path every write takes.
        std::string record = "{";
        for (const char *name : {"subscriber_id", "ration_id", "yearMonth"})
            if (const json::Value *v = member(fields, name)) {
                if (record.size() > 1)
                    record += ',';
                json::appendString(record, name);
                record += ':';
                record += v->raw;
            }
        if (record.size() > 1)
            record += ',';
        record += "\"deliveredItems\":" + merged + '}';
        json::Value recordValue;
        if (!json::parse(record, recordValue))
            fail(postgrestError(400, "22P02", "invalid delivery row"));
        records.insert(t, {recordValue}, std::nullopt, upsert, uid, events);
    }
    return jsonResponse(200, std::to_string(rows.size()));
}

using Procedure = HttpResponse (*)(Context &, const Claims &, const Members &);

Procedure procedure(const std::string &name)
{
    if (name == "get_filtered_subscribers")
        return filteredSubscribers;
    if (name == "get_ration_subscriber_entry")
        return rationSubscriberEntry;
    return nullptr;
}

} // namespace

bool rpcWrites(const std::string &name)
{
    return name == "merge_delivered_items";
}

HttpResponse serveRpc(Context &c, const HttpRequest &r, const std::string &name, std::vector<ChangeEvent> &events)
{
    Claims claims = requestClaims(c, r);
    Procedure run = procedure(name);
    if (!run && !rpcWrites(name))
        fail(postgrestError(404, "PGRST202", "Could not find the function public." + name + " without parameters in the schema cache"));
    if (r.method != "POST")
        fail(postgrestError(405, "PGRST101", "Only POST is served for this function"));
    json::Value body = parseBody(r);
    if (body.kind != json::Kind::Object)
        fail(postgrestError(400, "PGRST102", "Empty or invalid json", "The arguments must be a JSON object"));
    Members m;
    json::members(body, m);
    if (!run)
        return mergeDeliveredItems(c, claims, m, events);
    return run(c, claims, m);
}

} // namespace sbserver
