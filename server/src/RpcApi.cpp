// Remote procedures: POST /rest/v1/rpc/<name> with the arguments as a JSON
// object, answering as the hosted SQL functions do through PostgREST. Both
// only read, and only the caller's rows.

#include "Records.h"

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

HttpResponse serveRpc(Context &c, const HttpRequest &r, const std::string &name)
{
    Claims claims = requestClaims(c, r);
    Procedure run = procedure(name);
    if (!run)
        fail(postgrestError(404, "PGRST202", "Could not find the function public." + name + " without parameters in the schema cache"));
    if (r.method != "POST")
        fail(postgrestError(405, "PGRST101", "Only POST is served for this function"));
    json::Value body = parseBody(r);
    if (body.kind != json::Kind::Object)
        fail(postgrestError(400, "PGRST102", "Empty or invalid json", "The arguments must be a JSON object"));
    Members m;
    json::members(body, m);
    return run(c, claims, m);
}

} // namespace sbserver
