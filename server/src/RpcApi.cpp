// Remote procedures: POST /rest/v1/rpc/<name> with the arguments as a JSON
// object, answering as the hosted SQL functions do through PostgREST. Each
// reaches only the caller's rows; the table at the end names every procedure,
// whether it writes, and its handler.

#include "ChangeLog.h"
#include "DebtBook.h"
#include "RationLock.h"
#include "Records.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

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

// A total past what a double holds, refused as PostgreSQL refuses the
// float8 arithmetic of the hosted functions.
[[noreturn]] void failOutOfRange()
{
    fail(postgrestError(400, "22003", "value out of range: overflow"));
}

// A float8 total written into an answer, in its shortest form; one past
// what a double holds refused as above.
void appendTotal(std::string &out, double total)
{
    if (!std::isfinite(total))
        failOutOfRange();
    char number[32];
    const auto written = std::to_chars(number, number + sizeof number, total);
    out.append(number, written.ptr);
}

// A ration or agent id argument as the hosted functions read one, through a
// uuid cast: any form of a uuid names the same row.
std::optional<std::string> idArgument(const json::Value &v)
{
    std::optional<std::string> text = textArgument(v);
    if (text)
        if (std::optional<std::string> id = canonicalUuid(*text))
            return id;
    return text;
}

// The arguments of a call, in the order `names` gives: PostgREST finds a
// function by the names of its arguments, so a call with any other set of
// names finds none.
std::vector<const json::Value *> declaredArguments(const Members &m, const std::string &function,
                                                   std::initializer_list<const char *> names)
{
    std::vector<const json::Value *> args;
    std::string list;
    for (const char *name : names) {
        args.push_back(member(m, name));
        list += (list.empty() ? "" : ", ") + std::string(name);
    }
    if (m.size() != names.size() || std::find(args.begin(), args.end(), nullptr) != args.end())
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public." + function + "(" + list +
                                ") in the schema cache",
                            {}, "Perhaps you meant to call the function public." + function));
    return args;
}

// The signed-in agent who calls `function`; no one else may.
std::string callerOf(const Claims &claims, const std::string &function)
{
    std::string uid = uidOf(claims);
    if (uid.empty())
        fail(postgrestError(401, "42501", "permission denied for function " + function));
    return uid;
}

// A procedure's p_rows: the rows of a json array.
std::vector<json::Value> rowsArgument(const json::Value &arg)
{
    std::vector<json::Value> rows;
    if (arg.kind != json::Kind::Array || !json::elements(arg, rows))
        fail(postgrestError(400, "22023", "p_rows must be a json array"));
    return rows;
}

HttpResponse filteredSubscribers(Context &c, const Claims &claims, const Members &m,
                                 std::vector<ChangeEvent> &)
{
    auto filter = stringMember(m, "filter_option");
    auto caller = stringMember(m, "current_user_id");
    auto ration = stringMember(m, "p_ration_id");
    for (std::optional<std::string> *id : {&caller, &ration})
        if (*id)
            if (std::optional<std::string> canonical = canonicalUuid(**id))
                *id = std::move(canonical);
    if (!filter || !caller || !ration || m.size() != 3)
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public.get_filtered_subscribers(current_user_id, "
                            "filter_option, p_ration_id) in the schema cache",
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
    sqlite3_stmt *rs =
        db.prepare("SELECT CASE WHEN json_valid(items_snapshot) AND json_type(items_snapshot) = 'object' "
                   "THEN (SELECT count(*) FROM json_each(items_snapshot)) ELSE 0 END "
                   "FROM rations WHERE id = ? AND user_id = ?");
    db.bind(rs, {*ration, uid});
    bool found = sqlite3_step(rs) == SQLITE_ROW;
    int64_t materials = found ? sqlite3_column_int64(rs, 0) : 0;
    sqlite3_reset(rs);
    if (!found)
        return jsonResponse(200, "[]");
    int64_t needed = materials > 0 ? materials : std::numeric_limits<int64_t>::max();
    std::string sql =
        "SELECT " + columnList(t, "s.") +
        " FROM subscribers s WHERE s.user_id = ?1 "
        "AND s.status IN ('active','suspended') AND " +
        std::string(*filter == "delivered" ? "" : "NOT ") +
        "EXISTS (SELECT 1 FROM monthly_deliveries d WHERE d.subscriber_id = s.id AND d.ration_id = ?2 "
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
HttpResponse rationSubscriberEntry(Context &c, const Claims &claims, const Members &m,
                                   std::vector<ChangeEvent> &)
{
    const auto args = declaredArguments(m, "get_ration_subscriber_entry", {"p_ration_id", "p_subscriber_id"});
    const json::Value *rationArg = args[0], *subscriberArg = args[1];
    const std::string uid = callerOf(claims, "get_ration_subscriber_entry");
    std::optional<std::string> ration = idArgument(*rationArg), subscriber = textArgument(*subscriberArg);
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

// Who collected a hand-over, as a row of p_rows names it in collected_by:
// {"kind": head|collector|other|contractor, "collector_id", "name",
// "contractor_id"}. A row without it (or with null) is the head at the
// counter. The name kept is the one of that moment: the head's, the
// collector's or the contractor's as stored, another person's as typed.
struct Collected
{
    std::string kind = "head";
    std::optional<std::string> collectorId, name, contractorId;
};

// The first column of the first row, when there is one and it is text.
std::optional<std::string> storedText(Db &db, const char *sql, const std::vector<Bound> &values)
{
    sqlite3_stmt *st = db.prepare(sql);
    db.bind(st, values);
    std::optional<std::string> out;
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
        out = std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                          size_t(sqlite3_column_bytes(st, 0)));
    sqlite3_reset(st);
    return out;
}

// Checks a row's collected_by against the caller's collectors and
// contractors, as the hosted function does and in the same order: the
// shape, the kind, then the person named. A collector must be one of the
// row's family.
Collected collectedBy(Db &db, const json::Value *v, const std::optional<std::string> &family,
                      const std::string &uid)
{
    Collected out;
    if (!v || v->kind == json::Kind::Null)
        return out;
    if (v->kind != json::Kind::Object)
        fail(postgrestError(400, "22023", "collected_by must be a json object"));
    const std::optional<std::string> kind = textField(*v, "kind");
    if (!kind || (*kind != "head" && *kind != "collector" && *kind != "other" && *kind != "contractor"))
        fail(postgrestError(400, "22023", "collected_by.kind must be head, collector, other or contractor"));
    out.kind = *kind;
    auto idOf = [&](const char *key, const char *what) {
        const std::optional<std::string> text = textField(*v, key);
        std::optional<std::string> id = text ? canonicalUuid(*text) : std::nullopt;
        if (!id)
            fail(postgrestError(400, "22023", std::string("collected_by.") + key + " must name " + what));
        return *id;
    };
    if (out.kind == "collector") {
        out.collectorId = idOf("collector_id", "a collector");
        sqlite3_stmt *st =
            db.prepare("SELECT subscriber_id, name FROM family_collectors WHERE id = ? AND user_id = ?");
        db.bind(st, {*out.collectorId, uid});
        std::optional<std::string> owner;
        if (sqlite3_step(st) == SQLITE_ROW) {
            owner = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out.name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        }
        sqlite3_reset(st);
        if (!owner)
            fail(postgrestError(403, "42501", "the collector is not one of the agent's"));
        if (!family || canonicalUuid(*family).value_or(*family) != *owner)
            fail(postgrestError(400, "22023", "the collector is not one of this family's"));
    } else if (out.kind == "contractor") {
        out.contractorId = idOf("contractor_id", "a contractor");
        out.name = storedText(db, "SELECT name FROM contractors WHERE id = ? AND user_id = ?",
                              {*out.contractorId, uid});
        if (!out.name)
            fail(postgrestError(403, "42501", "the contractor is not one of the agent's"));
    } else if (out.kind == "other") {
        out.name = textField(*v, "name");
        if (!out.name || out.name->find_first_not_of(' ') == std::string::npos)
            fail(postgrestError(400, "22023", "collected_by.name is required for another person"));
    }
    return out;
}

// Keeps one hand-over (Migrations.cpp, step 5) in the caller's transaction.
void writeHandover(Context &c, const std::string &uid, const std::string &family, const std::string &ration,
                   const char *action, const std::string &items, const Collected *who)
{
    Bound kind, collector, name, contractor, installation;
    std::string via = "counter";
    if (who) {
        kind = who->kind;
        if (who->collectorId)
            collector = *who->collectorId;
        if (who->contractorId)
            contractor = *who->contractorId;
        if (who->kind == "head") {
            if (std::optional<std::string> head = storedText(
                    c.db, "SELECT \"headOfHouseholdName\" FROM subscribers WHERE id = ?", {family}))
                name = *head;
        } else if (who->name)
            name = *who->name;
        if (who->kind == "contractor")
            via = "contractor";
    }
    if (!c.installation.empty())
        installation = c.installation;
    c.db.run("INSERT INTO handovers (id, user_id, subscriber_id, ration_id, action, items, collected_kind, "
             "collector_id, collected_name, contractor_id, via, installation_id, created_at) "
             "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)",
             {randomUuid(), uid, family, ration, std::string(action), items, kind, collector, name,
              contractor, via, installation, isoNow()});
}

// Adds delivered materials to the delivery records of (family, ration) pairs
// in one transaction: what is stored stays, unchanged and first; keys not yet
// there are appended in the order sent (the first of a key sent twice wins);
// nothing is removed. A row without yearMonth keeps the stored month. A row's
// members are read once, the last of a repeated name winning as PostgreSQL's
// json operators take it, and the same values decide who may write the row
// and what is written. The rows of one pair are merged in memory and the
// pair's record written once, with one change event; the read of the stored
// map and the write happen under the request's one write transaction, so a
// writer in between cannot be overwritten. A row the caller may not write
// refuses the whole call. Each pair that gained an entry keeps one
// hand-over (what it gained, who collected: the last collected_by its rows
// sent, else the head), in the same transaction. Answers the number of rows
// taken.
HttpResponse mergeDeliveredItems(Context &c, const Claims &claims, const Members &m,
                                 std::vector<ChangeEvent> &events)
{
    const json::Value *rowsArg = declaredArguments(m, "merge_delivered_items", {"p_rows"})[0];
    const std::string uid = callerOf(claims, "merge_delivered_items");
    std::vector<json::Value> rows = rowsArgument(*rowsArg);
    const ServerLimits &limits = c.options.limits;
    if (int64_t(rows.size()) > limits.maxMergeRows)
        fail(postgrestError(413, "54000",
                            "p_rows has " + std::to_string(rows.size()) + " rows; one call takes at most " +
                                std::to_string(limits.maxMergeRows),
                            {}, "Send the rows in several calls."));

    // Each pair as it will be written: the members of the row that named it
    // first, its month, and its new entries in order with their keys.
    struct Pair
    {
        std::optional<std::string> subscriber, ration; // as sent (the write converts them)
        std::optional<std::string_view> month;         // the last month sent, as its text, when any
        std::vector<std::pair<std::string, std::string_view>> added; // key, value text
        std::unordered_set<std::string> keys;
        Collected who;
    };
    std::vector<Pair> pairs;
    std::unordered_map<std::string, size_t> pairAt;
    int64_t keysSent = 0;
    Members fields, entries;
    for (const json::Value &row : rows) {
        if (row.kind != json::Kind::Object)
            fail(postgrestError(400, "22023", "each row of p_rows must be a json object"));
        fields.clear();
        json::members(row, fields);
        const json::Value *subscriber = nullptr, *ration = nullptr, *month = nullptr, *sent = nullptr,
                          *collected = nullptr;
        for (const auto &[name, value] : fields) {
            if (name == "subscriber_id")
                subscriber = &value;
            else if (name == "ration_id")
                ration = &value;
            else if (name == "yearMonth")
                month = &value;
            else if (name == "deliveredItems")
                sent = &value;
            else if (name == "collected_by")
                collected = &value;
        }
        if (sent && sent->kind != json::Kind::Object && sent->kind != json::Kind::Null)
            fail(postgrestError(400, "22023", "deliveredItems must be a json object"));
        std::optional<std::string> subscriberId = subscriber ? textArgument(*subscriber) : std::nullopt,
                                   rationId = ration ? textArgument(*ration) : std::nullopt;
        const bool names = collected && collected->kind != json::Kind::Null;
        Collected who = collectedBy(c.db, collected, subscriberId, uid);
        // The pair is found by the ids as stored: a uuid in any of its forms
        // names the same record.
        auto canonical = [](const std::optional<std::string> &id) {
            if (!id)
                return std::string("\x01");
            return canonicalUuid(*id).value_or(*id);
        };
        const std::string pairKey = canonical(subscriberId) + '\x1f' + canonical(rationId);
        auto [at, isNew] = pairAt.emplace(pairKey, pairs.size());
        if (isNew) {
            pairs.emplace_back();
            pairs.back().subscriber = subscriberId;
            pairs.back().ration = rationId;
        }
        Pair &pair = pairs[at->second];
        if (month && month->kind != json::Kind::Null)
            pair.month = month->raw;
        if (names)
            pair.who = std::move(who);
        if (sent && sent->kind == json::Kind::Object) {
            entries.clear();
            json::members(*sent, entries);
            keysSent += int64_t(entries.size());
            if (keysSent > limits.maxMergeKeys)
                fail(postgrestError(413, "54000",
                                    "p_rows sends more than " + std::to_string(limits.maxMergeKeys) +
                                        " delivered entries in one call",
                                    {}, "Send the rows in several calls."));
            for (const auto &[key, value] : entries)
                if (pair.keys.insert(key).second)
                    pair.added.emplace_back(key, value.raw);
        }
        if (c.db.pastDeadline())
            throw DbError{SQLITE_INTERRUPT, "interrupted"};
    }

    const Table &t = *findTable("monthly_deliveries");
    const Upsert upsert{{t.column("subscriber_id"), t.column("ration_id")}, false};
    sqlite3_stmt *stored = c.db.prepare(
        "SELECT \"deliveredItems\" FROM monthly_deliveries WHERE subscriber_id = ? AND ration_id = ?");
    Records records(c);
    std::string current, merged, record;
    json::Value currentValue, recordValue;
    Members kept;
    std::unordered_set<std::string_view> storedKeys;
    for (Pair &pair : pairs) {
        current.clear();
        if (pair.subscriber && pair.ration) {
            c.db.bind(stored, {canonicalUuid(*pair.subscriber).value_or(*pair.subscriber),
                               canonicalUuid(*pair.ration).value_or(*pair.ration)});
            if (sqlite3_step(stored) == SQLITE_ROW && sqlite3_column_type(stored, 0) == SQLITE_TEXT)
                current.assign(reinterpret_cast<const char *>(sqlite3_column_text(stored, 0)),
                               size_t(sqlite3_column_bytes(stored, 0)));
            sqlite3_reset(stored);
        }
        kept.clear();
        if (!current.empty() && json::parse(current, currentValue) && currentValue.kind == json::Kind::Object)
            json::members(currentValue, kept);
        storedKeys.clear();
        storedKeys.reserve(kept.size());
        merged.assign("{");
        auto append = [&](std::string_view key, std::string_view value) {
            if (merged.size() > 1)
                merged += ',';
            json::appendString(merged, key);
            merged += ':';
            merged += value;
        };
        for (const auto &[key, value] : kept) {
            append(key, value.raw);
            storedKeys.insert(key);
        }
        std::string gained = "{";
        for (const auto &[key, value] : pair.added)
            if (!storedKeys.count(key)) {
                append(key, value);
                if (gained.size() > 1)
                    gained += ',';
                json::appendString(gained, key);
                gained += ':';
                gained += value;
            }
        merged += '}';
        gained += '}';

        // The record as the upsert of the table API writes it, so ownership,
        // keys and change events follow the one path every write takes.
        record.assign("{");
        auto field = [&](const char *name, std::string_view text) {
            if (record.size() > 1)
                record += ',';
            json::appendString(record, name);
            record += ':';
            record += text;
        };
        std::string subscriberText, rationText;
        if (pair.subscriber) {
            json::appendString(subscriberText, *pair.subscriber);
            field("subscriber_id", subscriberText);
        }
        if (pair.ration) {
            json::appendString(rationText, *pair.ration);
            field("ration_id", rationText);
        }
        if (pair.month)
            field("yearMonth", *pair.month);
        field("deliveredItems", merged);
        record += '}';
        if (!json::parse(record, recordValue))
            fail(postgrestError(400, "22P02", "invalid delivery row"));
        records.insert(t, {recordValue}, std::nullopt, upsert, uid, events);
        // The record was the caller's to write, so both ids are well formed.
        if (gained.size() > 2)
            writeHandover(c, uid, canonicalUuid(*pair.subscriber).value_or(*pair.subscriber),
                          canonicalUuid(*pair.ration).value_or(*pair.ration), "handed", gained, &pair.who);
        if (c.db.pastDeadline())
            throw DbError{SQLITE_INTERRUPT, "interrupted"};
    }
    return jsonResponse(200, std::to_string(rows.size()));
}

// The shape PostgreSQL's uuid type reads: 32 hex digits, in groups 8-4-4-4-12.
bool looksLikeUuid(std::string_view s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i])))
            return false;
    }
    return true;
}

// An agent's spreadsheet brought in, all or nothing: the new families of
// p_new inserted, then the families of p_updates changed, each setting only
// the keys it has among the ones an import writes; an id the caller cannot
// see changes nothing and is not counted. Both go through the table API's one
// path (ownership, checks, change events) inside the request's one write
// transaction, so one refused row refuses the whole call. Answers
// {"added":n,"updated":m}.
HttpResponse importFamilies(Context &c, const Claims &claims, const Members &m,
                            std::vector<ChangeEvent> &events)
{
    const auto args = declaredArguments(m, "import_families", {"p_new", "p_updates"});
    const json::Value *newArg = args[0], *updatesArg = args[1];
    const std::string uid = callerOf(claims, "import_families");
    std::vector<json::Value> added, changed;
    if (newArg->kind != json::Kind::Array || !json::elements(*newArg, added))
        fail(postgrestError(400, "22023", "p_new must be a json array"));
    if (updatesArg->kind != json::Kind::Array || !json::elements(*updatesArg, changed))
        fail(postgrestError(400, "22023", "p_updates must be a json array"));
    for (const std::vector<json::Value> *list : {&added, &changed})
        for (const json::Value &row : *list)
            if (row.kind != json::Kind::Object)
                fail(postgrestError(400, "22023", "each family must be a json object"));

    static const std::vector<std::string> written = {"headOfHouseholdName", "phone",  "rationCardNumber",
                                                     "familyMembers",       "status", "notes",
                                                     "debt_amount"};
    std::vector<std::string> insertColumns = written;
    insertColumns.insert(insertColumns.begin(), "user_id");

    // Ids first, so a call that is refused for a repeated or malformed id
    // writes nothing before it is.
    std::vector<std::optional<std::string>> ids;
    std::set<std::string> seen;
    for (const json::Value &row : changed) {
        std::optional<std::string> id = textField(row, "id");
        if (id && !looksLikeUuid(*id))
            fail(postgrestError(400, "22P02",
                                "invalid input syntax for type uuid: \"" + id->substr(0, 100) + "\""));
        if (id && !seen.insert(*id).second)
            fail(postgrestError(400, "22023", "a family is changed twice"));
        ids.push_back(std::move(id));
    }

    const Table &t = *findTable("subscribers");
    Records records(c);
    if (!added.empty())
        records.insert(t, added, insertColumns, std::nullopt, uid, events);
    size_t updated = 0;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (!ids[i])
            continue;
        Members fields;
        json::members(changed[i], fields);
        std::vector<std::string> present;
        for (const std::string &name : written)
            if (member(fields, name))
                present.push_back(name);
        Query q;
        Condition leaf;
        leaf.type = Condition::Leaf;
        leaf.filter = Filter{"id", "eq", *ids[i], {}};
        q.where.children.push_back(std::move(leaf));
        updated += records.update(t, q, rowValues(t, changed[i], present), uid, events).size();
    }
    return jsonResponse(200, "{\"added\":" + std::to_string(added.size()) +
                                 ",\"updated\":" + std::to_string(updated) + "}");
}

// A delivered-items map as stored: its members in order; a missing, null or
// non-object value is an empty map.
Members storedEntries(const json::Value &items)
{
    Members m;
    if (items.kind == json::Kind::Object)
        json::members(items, m);
    return m;
}

// Takes back what one delivery wrote: for each (family, ration) pair of p_rows,
// the entries sent are removed from its record, provided every one of them is
// still stored under its key with the same text; entries added since by
// anyone else stay. All or nothing: one record missing (or not the caller's)
// or one entry changed, and nothing is written and the answer is false. A
// record left without entries is deleted. The checks and the writes share the
// request's one write transaction, so no merge lands in between. Each pair
// that gave entries back keeps a hand-over of what it gave back.
HttpResponse undoDeliveredItems(Context &c, const Claims &claims, const Members &m,
                                std::vector<ChangeEvent> &events)
{
    const json::Value *rowsArg = declaredArguments(m, "undo_delivered_items", {"p_rows"})[0];
    const std::string uid = callerOf(claims, "undo_delivered_items");
    std::vector<json::Value> rows = rowsArgument(*rowsArg);

    const Table &t = *findTable("monthly_deliveries");
    Records records(c);
    struct Pending
    {
        Query query;
        std::string remaining; // "{}" when nothing stays
        bool empty = true;
        std::string family, ration, taken;
    };
    std::vector<Pending> pending;
    for (const json::Value &row : rows) {
        if (row.kind != json::Kind::Object)
            fail(postgrestError(400, "22023", "each row of p_rows must be a json object"));
        Members fields;
        json::members(row, fields);
        const json::Value *sent = member(fields, "deliveredItems");
        if (!sent || sent->kind != json::Kind::Object)
            fail(postgrestError(400, "22023", "deliveredItems must be a json object"));
        std::optional<std::string> subscriber = textField(row, "subscriber_id"),
                                   ration = textField(row, "ration_id");
        if (!subscriber || !ration)
            return jsonResponse(200, "false");

        Pending p;
        p.query.select = {SelectItem{"deliveredItems", "deliveredItems"}};
        for (const auto &[column, value] :
             {std::pair{"subscriber_id", *subscriber}, std::pair{"ration_id", *ration}}) {
            Condition leaf;
            leaf.type = Condition::Leaf;
            leaf.filter = Filter{column, "eq", value, {}};
            p.query.where.children.push_back(std::move(leaf));
        }
        // Read as the table API reads it: a record the caller may not see is missing.
        const Records::Page page = records.select(t, p.query, uid, false);
        json::Value list;
        std::vector<json::Value> found;
        if (page.rows != 1 || !json::parse(page.body, list) || !json::elements(list, found) ||
            found.size() != 1)
            return jsonResponse(200, "false");
        Members column;
        json::members(found[0], column);
        const json::Value *items = member(column, "deliveredItems");
        const Members stored = items ? storedEntries(*items) : Members{};
        const Members taken = storedEntries(*sent);
        for (const auto &entry : taken) {
            const auto at = std::find_if(stored.begin(), stored.end(),
                                         [&](const auto &e) { return e.first == entry.first; });
            if (at == stored.end() || at->second.raw != entry.second.raw)
                return jsonResponse(200, "false");
        }
        p.remaining = "{";
        for (const auto &entry : stored)
            if (std::none_of(taken.begin(), taken.end(),
                             [&](const auto &e) { return e.first == entry.first; })) {
                if (p.remaining.size() > 1)
                    p.remaining += ',';
                json::appendString(p.remaining, entry.first);
                p.remaining += ':';
                p.remaining += entry.second.raw;
                p.empty = false;
            }
        p.remaining += '}';
        p.query.select.clear();
        if (!taken.empty()) {
            p.family = canonicalUuid(*subscriber).value_or(*subscriber);
            p.ration = canonicalUuid(*ration).value_or(*ration);
            p.taken = sent->raw;
        }
        pending.push_back(std::move(p));
    }

    for (Pending &p : pending) {
        if (!p.taken.empty())
            writeHandover(c, uid, p.family, p.ration, "taken_back", p.taken, nullptr);
        if (p.empty) {
            records.remove(t, p.query, uid, events);
            continue;
        }
        json::Value value;
        const std::string body = "{\"deliveredItems\":" + p.remaining + '}';
        if (!json::parse(body, value))
            fail(postgrestError(400, "22P02", "invalid delivery row"));
        records.update(t, p.query, rowValues(t, value, std::nullopt), uid, events);
    }
    return jsonResponse(200, "true");
}

// A per-person quantity as the application reads one: a JSON number, or a
// text holding only a decimal number (blanks around it allowed); anything
// else is none.
std::optional<double> quantityOf(int sqliteType, sqlite3_stmt *st, int column)
{
    if (sqliteType == SQLITE_INTEGER || sqliteType == SQLITE_FLOAT)
        return sqlite3_column_double(st, column);
    if (sqliteType != SQLITE_TEXT)
        return std::nullopt;
    std::string text(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                     size_t(sqlite3_column_bytes(st, column)));
    const size_t from = text.find_first_not_of(" \t\r\n"), to = text.find_last_not_of(" \t\r\n");
    if (from == std::string::npos)
        return std::nullopt;
    text = text.substr(from, to - from + 1);
    if (text.find_first_not_of("0123456789.+-eE") != std::string::npos ||
        text.find_first_of("0123456789") == std::string::npos)
        return std::nullopt;
    char *end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// How much of each material of ration p_ration_id was handed out: for every
// delivery record of a family found in the ration's families snapshot (its
// first entry), each delivered material adds its per-person quantity times
// the family's persons then (its members plus one). The per-person quantity is
// the entry's quotaUsed when the entry is a map, the snapshot's adult quota
// when it is bare true, 0 otherwise. The answer is a map from item id to total,
// {} for a ration the caller cannot see: a few hundred bytes in place of every
// record of the ration.
HttpResponse rationDeliveredTotals(Context &c, const Claims &claims, const Members &m,
                                   std::vector<ChangeEvent> &)
{
    const json::Value *rationArg = declaredArguments(m, "get_ration_delivered_totals", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "get_ration_delivered_totals");
    std::optional<std::string> ration = idArgument(*rationArg);
    if (!ration)
        return jsonResponse(200, "{}");

    // The snapshot's adult quota of each material, for entries given as true.
    std::map<std::string, double> adultQuota;
    sqlite3_stmt *items = c.db.prepare(
        "SELECT i.key, json_extract(i.value, '$.adultQuota') FROM rations r, "
        "json_each(CASE WHEN json_valid(r.items_snapshot) AND json_type(r.items_snapshot) = 'object' "
        "THEN r.items_snapshot ELSE '{}' END) i "
        "WHERE r.id = ?1 AND r.user_id = ?2 AND i.type = 'object'");
    c.db.bind(items, {*ration, uid});
    while (sqlite3_step(items) == SQLITE_ROW) {
        const std::string key(reinterpret_cast<const char *>(sqlite3_column_text(items, 0)),
                              size_t(sqlite3_column_bytes(items, 0)));
        if (!adultQuota.count(key))
            adultQuota[key] = quantityOf(sqlite3_column_type(items, 1), items, 1).value_or(0);
    }
    sqlite3_reset(items);

    sqlite3_stmt *st = c.db.prepare(
        "WITH persons AS ("
        "  SELECT json_extract(e.value, '$.id') AS id, min(e.key) AS first,"
        "         CASE WHEN json_type(e.value, '$.familyMembers') = 'array'"
        "              THEN json_array_length(e.value, '$.familyMembers') ELSE 0 END + 1 AS n"
        "    FROM rations r, json_each(CASE WHEN json_valid(r.subscribers_snapshot) AND "
        "json_type(r.subscribers_snapshot) = 'array'"
        "                                   THEN r.subscribers_snapshot ELSE '[]' END) e"
        "   WHERE r.id = ?1 AND r.user_id = ?2 AND e.type = 'object' AND json_type(e.value, '$.id') = 'text'"
        "   GROUP BY 1)"
        // Each family of the snapshot finds its record through the unique
        // (subscriber_id, ration_id) index; the other way round would scan
        // the snapshot's families once per record.
        " SELECT d.key, d.type, json_extract(CASE WHEN d.type = 'object' THEN d.value END, '$.quotaUsed'), "
        "p.n"
        "   FROM persons p CROSS JOIN monthly_deliveries m ON m.subscriber_id = p.id AND m.ration_id = ?1,"
        "        json_each(CASE WHEN json_valid(m.\"deliveredItems\") AND json_type(m.\"deliveredItems\") = "
        "'object'"
        "                       THEN m.\"deliveredItems\" ELSE '{}' END) d"
        "  WHERE m.subscriber_id IN (SELECT s.id FROM subscribers s WHERE s.user_id = ?2)");
    c.db.bind(st, {*ration, uid});
    std::vector<std::pair<std::string, double>> totals;
    std::map<std::string, size_t> at;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string key(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                              size_t(sqlite3_column_bytes(st, 0)));
        const std::string_view type(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
        double perPerson = 0;
        if (type == "object")
            perPerson = quantityOf(sqlite3_column_type(st, 2), st, 2).value_or(0);
        else if (type == "true")
            if (auto q = adultQuota.find(key); q != adultQuota.end())
                perPerson = q->second;
        auto [it, added] = at.emplace(key, totals.size());
        if (added)
            totals.emplace_back(key, 0.0);
        totals[it->second].second += perPerson * double(sqlite3_column_int64(st, 3));
    }
    sqlite3_reset(st);

    std::string out = "{";
    for (const auto &[key, total] : totals) {
        if (out.size() > 1)
            out += ',';
        json::appendString(out, key);
        out += ':';
        appendTotal(out, total);
    }
    out += '}';
    return jsonResponse(200, std::move(out));
}

// How ration p_ration_id was handed out, for its details screen: the number of
// entries of its families snapshot, the positions of the entries whose family
// has a record of the ration, and per material met in those records (in the
// order first met) every key counted at the materials snapshot's adult quota
// (0 unless a number) times the family's persons then. A record of a family
// outside the snapshot counts for nothing; {} for a ration the caller cannot
// see. A few kilobytes in place of every record and the whole snapshot.
HttpResponse rationDistribution(Context &c, const Claims &claims, const Members &m,
                                std::vector<ChangeEvent> &)
{
    const json::Value *rationArg = declaredArguments(m, "get_ration_distribution", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "get_ration_distribution");
    std::optional<std::string> ration = idArgument(*rationArg);
    if (!ration)
        return jsonResponse(200, "{}");

    sqlite3_stmt *head = c.db.prepare(
        "SELECT items_snapshot, subscribers_snapshot FROM rations WHERE id = ?1 AND user_id = ?2");
    c.db.bind(head, {*ration, uid});
    if (sqlite3_step(head) != SQLITE_ROW) {
        sqlite3_reset(head);
        return jsonResponse(200, "{}");
    }
    const auto columnText = [](sqlite3_stmt *st, int column) {
        if (sqlite3_column_type(st, column) != SQLITE_TEXT)
            return std::string();
        return std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                           size_t(sqlite3_column_bytes(st, column)));
    };
    const std::string itemsText = columnText(head, 0);
    const std::string familiesText = columnText(head, 1);
    sqlite3_reset(head);

    // The snapshot (3 MB at 10,000 families) is read here in one pass: SQLite's
    // json_each would parse it again for every function applied to it.
    json::Value snapshot;
    std::vector<json::Value> entries;
    if (json::parse(familiesText, snapshot) && snapshot.kind == json::Kind::Array)
        json::elements(snapshot, entries);

    // Every record of the ration the caller may read, by family.
    std::unordered_map<std::string, std::string> records;
    if (!entries.empty()) {
        sqlite3_stmt *st =
            c.db.prepare("SELECT m.subscriber_id, m.\"deliveredItems\" FROM monthly_deliveries m"
                         // The ration's records first (none for a ration nobody received
                         // yet), each family then checked by its key.
                         " CROSS JOIN subscribers s ON s.id = m.subscriber_id"
                         " WHERE m.ration_id = ?1 AND s.user_id = ?2");
        c.db.bind(st, {*ration, uid});
        while (sqlite3_step(st) == SQLITE_ROW)
            records.emplace(columnText(st, 0), columnText(st, 1));
        sqlite3_reset(st);
    }

    std::string delivered = "[";
    std::vector<std::pair<std::string, int64_t>> persons; // per material, in the order first met
    std::map<std::string, size_t> at;
    Members fields, keys;
    std::vector<json::Value> members;
    for (size_t position = 0; position < entries.size() && !records.empty(); ++position) {
        if (entries[position].kind != json::Kind::Object)
            continue;
        fields.clear();
        json::members(entries[position], fields);
        // As `->` reads a json map: the last member of a name.
        const json::Value *id = nullptr, *familyMembers = nullptr;
        for (const auto &[name, value] : fields) {
            if (name == "id")
                id = &value;
            else if (name == "familyMembers")
                familyMembers = &value;
        }
        if (!id || id->kind != json::Kind::String)
            continue;
        const auto record = records.find(json::decodeString(id->raw));
        if (record == records.end())
            continue;
        if (delivered.size() > 1)
            delivered += ',';
        delivered += std::to_string(position);
        int64_t n = 1;
        if (familyMembers && familyMembers->kind == json::Kind::Array) {
            members.clear();
            json::elements(*familyMembers, members);
            n += int64_t(members.size());
        }
        json::Value items;
        keys.clear();
        if (!json::parse(record->second, items) || items.kind != json::Kind::Object ||
            !json::members(items, keys))
            continue;
        for (const auto &entry : keys) {
            auto [it, added] = at.emplace(entry.first, persons.size());
            if (added)
                persons.emplace_back(entry.first, 0);
            persons[it->second].second += n;
        }
    }
    delivered += ']';
    const int64_t families = int64_t(entries.size());

    // What `items -> key -> 'adultQuota'` gives: the last member of each name.
    std::map<std::string, double> adultQuota;
    json::Value items;
    Members itemEntries;
    if (json::parse(itemsText, items) && json::members(items, itemEntries))
        for (const auto &[key, entry] : itemEntries) {
            double quota = 0;
            if (entry.kind == json::Kind::Object) {
                Members quotaFields;
                json::members(entry, quotaFields);
                for (auto f = quotaFields.rbegin(); f != quotaFields.rend(); ++f)
                    if (f->first == "adultQuota") {
                        if (f->second.kind == json::Kind::Number)
                            quota = std::strtod(std::string(f->second.raw).c_str(), nullptr);
                        break;
                    }
            }
            adultQuota[key] = quota;
        }

    std::string out =
        "{\"families\":" + std::to_string(families) + ",\"delivered\":" + delivered + ",\"distributed\":[";
    bool first = true;
    for (const auto &[key, n] : persons) {
        if (!first)
            out += ',';
        first = false;
        out += '[';
        json::appendString(out, key);
        out += ',';
        const auto quota = adultQuota.find(key);
        appendTotal(out, quota == adultQuota.end() ? 0.0 : quota->second * double(n));
        out += ']';
    }
    out += "]}";
    return jsonResponse(200, std::move(out));
}

// Who of ration p_ration_id's families snapshot is still owed some of it, for
// the distribution week's open list. Per material of the materials snapshot
// (its keys in order) a family is owed its persons then (familyMembers plus
// one) times the material's adultQuota (0 unless a number), unless its record
// of the ration has that key, whatever the key's value. A family of the
// snapshot is listed, at its position, when it is owed at least one material:
// "none" when its record has none of the ration's materials (or it has no
// record), "part" otherwise. Beside the list, per material: what was handed
// out to the snapshot's families and what the listed ones are still owed.
// Names and card numbers are the snapshot's; phone and contractor are the
// family's as it stands now (null once it is gone). {} for a ration the
// caller cannot see. Entries that are not maps or have no text id are never
// listed, nor is a record of a family outside the snapshot counted.
HttpResponse rationOutstanding(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &)
{
    const json::Value *rationArg = declaredArguments(m, "get_ration_outstanding", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "get_ration_outstanding");
    std::optional<std::string> ration = textArgument(*rationArg);
    if (!ration)
        return jsonResponse(200, "{}");

    const auto columnText = [](sqlite3_stmt *st, int column) -> std::optional<std::string> {
        if (sqlite3_column_type(st, column) != SQLITE_TEXT)
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                           size_t(sqlite3_column_bytes(st, column)));
    };
    sqlite3_stmt *head = c.db.prepare(
        "SELECT items_snapshot, subscribers_snapshot FROM rations WHERE id = ?1 AND user_id = ?2");
    c.db.bind(head, {*ration, uid});
    if (sqlite3_step(head) != SQLITE_ROW) {
        sqlite3_reset(head);
        return jsonResponse(200, "{}");
    }
    const std::string itemsText = columnText(head, 0).value_or(std::string());
    const std::string familiesText = columnText(head, 1).value_or(std::string());
    sqlite3_reset(head);

    // The materials in snapshot order, each with its quota of one person.
    std::vector<std::string> materials;
    std::vector<double> quota;
    json::Value items;
    Members itemEntries;
    if (json::parse(itemsText, items) && items.kind == json::Kind::Object &&
        json::members(items, itemEntries))
        for (const auto &[key, entry] : itemEntries) {
            double q = 0;
            if (entry.kind == json::Kind::Object) {
                Members fields;
                json::members(entry, fields);
                for (auto f = fields.rbegin(); f != fields.rend(); ++f)
                    if (f->first == "adultQuota") {
                        if (f->second.kind == json::Kind::Number)
                            q = std::strtod(std::string(f->second.raw).c_str(), nullptr);
                        break;
                    }
            }
            materials.push_back(key);
            quota.push_back(std::isfinite(q) ? q : 0.0);
        }

    json::Value snapshot;
    std::vector<json::Value> entries;
    if (json::parse(familiesText, snapshot) && snapshot.kind == json::Kind::Array)
        json::elements(snapshot, entries);

    std::unordered_map<std::string, std::string> records;
    struct Now
    {
        std::optional<std::string> phone, contractor;
    };
    std::unordered_map<std::string, Now> current;
    if (!entries.empty()) {
        sqlite3_stmt *st =
            c.db.prepare("SELECT m.subscriber_id, m.\"deliveredItems\" FROM monthly_deliveries m"
                         " CROSS JOIN subscribers s ON s.id = m.subscriber_id"
                         " WHERE m.ration_id = ?1 AND s.user_id = ?2");
        c.db.bind(st, {*ration, uid});
        while (sqlite3_step(st) == SQLITE_ROW)
            records.emplace(columnText(st, 0).value_or(std::string()),
                            columnText(st, 1).value_or(std::string()));
        sqlite3_reset(st);
        sqlite3_stmt *people =
            c.db.prepare("SELECT id, phone, contractor_id FROM subscribers WHERE user_id = ?1");
        c.db.bind(people, {uid});
        while (sqlite3_step(people) == SQLITE_ROW)
            current.emplace(columnText(people, 0).value_or(std::string()),
                            Now{columnText(people, 1), columnText(people, 2)});
        sqlite3_reset(people);
    }

    const auto number = [](std::string &out, double v) {
        char text[32];
        const auto written = std::to_chars(text, text + sizeof text, std::isfinite(v) ? v : 0.0);
        out.append(text, written.ptr);
    };
    const auto textOrNull = [](std::string &out, const std::optional<std::string> &v) {
        if (v)
            json::appendString(out, *v);
        else
            out += "null";
    };

    std::vector<double> handedOut(materials.size(), 0.0), owedTotal(materials.size(), 0.0);
    std::vector<char> has(materials.size());
    std::unordered_map<std::string_view, size_t> index;
    for (size_t i = 0; i < materials.size(); ++i)
        index.emplace(materials[i], i);
    std::string list = "[";
    Members fields, keys;
    std::vector<json::Value> members;
    for (size_t position = 0; position < entries.size() && !materials.empty(); ++position) {
        if (entries[position].kind != json::Kind::Object)
            continue;
        fields.clear();
        json::members(entries[position], fields);
        const json::Value *id = nullptr, *familyMembers = nullptr, *name = nullptr, *card = nullptr;
        for (const auto &[field, value] : fields) {
            if (field == "id")
                id = &value;
            else if (field == "familyMembers")
                familyMembers = &value;
            else if (field == "headOfHouseholdName")
                name = &value;
            else if (field == "rationCardNumber")
                card = &value;
        }
        if (!id || id->kind != json::Kind::String)
            continue;
        const std::string familyId = json::decodeString(id->raw);
        int64_t persons = 1;
        if (familyMembers && familyMembers->kind == json::Kind::Array) {
            members.clear();
            json::elements(*familyMembers, members);
            persons += int64_t(members.size());
        }
        std::fill(has.begin(), has.end(), 0);
        size_t got = 0;
        if (const auto record = records.find(familyId); record != records.end()) {
            json::Value delivered;
            keys.clear();
            if (json::parse(record->second, delivered) && delivered.kind == json::Kind::Object &&
                json::members(delivered, keys))
                for (const auto &entry : keys)
                    if (const auto at = index.find(entry.first); at != index.end() && !has[at->second]) {
                        has[at->second] = 1;
                        ++got;
                        handedOut[at->second] += quota[at->second] * double(persons);
                    }
        }
        if (got == materials.size())
            continue;
        if (list.size() > 1)
            list += ',';
        list += "{\"position\":" + std::to_string(position) + ",\"id\":";
        json::appendString(list, familyId);
        // As `->>` reads a field: a text decoded, another value as its text.
        const auto field = [](const json::Value *v) -> std::optional<std::string> {
            if (!v || v->kind == json::Kind::Null)
                return std::nullopt;
            return v->kind == json::Kind::String ? json::decodeString(v->raw) : std::string(v->raw);
        };
        list += ",\"name\":";
        textOrNull(list, field(name));
        list += ",\"card\":";
        textOrNull(list, field(card));
        list += ",\"persons\":" + std::to_string(persons);
        const auto now = current.find(familyId);
        list += ",\"phone\":";
        textOrNull(list, now == current.end() ? std::nullopt : now->second.phone);
        list += ",\"contractor\":";
        textOrNull(list, now == current.end() ? std::nullopt : now->second.contractor);
        list += got == 0 ? ",\"received\":\"none\",\"owed\":[" : ",\"received\":\"part\",\"owed\":[";
        for (size_t i = 0; i < materials.size(); ++i) {
            if (i)
                list += ',';
            const double owed = has[i] ? 0.0 : quota[i] * double(persons);
            owedTotal[i] += owed;
            number(list, owed);
        }
        list += "]}";
    }
    list += ']';

    std::string out = "{\"materials\":[";
    for (size_t i = 0; i < materials.size(); ++i) {
        if (i)
            out += ',';
        json::appendString(out, materials[i]);
    }
    out += "],\"handedOut\":[";
    for (size_t i = 0; i < materials.size(); ++i) {
        if (i)
            out += ',';
        number(out, handedOut[i]);
    }
    out += "],\"owed\":[";
    for (size_t i = 0; i < materials.size(); ++i) {
        if (i)
            out += ',';
        number(out, owedTotal[i]);
    }
    out += "],\"families\":" + list + '}';
    return jsonResponse(200, std::move(out));
}

// A payment or a charge written in a family's debt book: the family's debt
// moves by the amount from what is stored when the call runs (a charge adds,
// a payment takes off), in the request's one write transaction, so two
// computers paying at once both count. p_date null: today; p_note as sent.
// Answers {"id": the entry's id, "balance_after": the new debt}.
HttpResponse addDebtEntry(Context &c, const Claims &claims, const Members &m,
                          std::vector<ChangeEvent> &events)
{
    const auto args =
        declaredArguments(m, "add_debt_entry", {"p_subscriber_id", "p_kind", "p_amount", "p_date", "p_note"});
    const std::string uid = callerOf(claims, "add_debt_entry");
    std::optional<std::string> family = textArgument(*args[0]);
    if (family) {
        std::optional<std::string> canonical = canonicalUuid(*family);
        if (!canonical)
            fail(postgrestError(400, "22P02",
                                "invalid input syntax for type uuid: \"" + family->substr(0, 100) + "\""));
        family = std::move(canonical);
    }
    std::optional<Bound> amount;
    if (args[2]->kind != json::Kind::Null) {
        const std::string text = args[2]->kind == json::Kind::String ? json::decodeString(args[2]->raw)
                                                                     : std::string(args[2]->raw);
        amount = parseNumber(text);
        if (!amount)
            fail(postgrestError(400, "22P02",
                                "invalid input syntax for type numeric: \"" + text.substr(0, 100) + "\""));
    }
    std::string date = debtbook::today();
    if (std::optional<std::string> sent = textArgument(*args[3])) {
        bool outOfRange = false;
        if (!debtbook::validDate(*sent, outOfRange))
            fail(
                outOfRange
                    ? postgrestError(400, "22008",
                                     "date/time field value out of range: \"" + sent->substr(0, 100) + "\"")
                    : postgrestError(400, "22007",
                                     "invalid input syntax for type date: \"" + sent->substr(0, 100) + "\""));
        date = *sent;
    }
    const std::optional<std::string> kind = textArgument(*args[1]);
    if (kind != "charge" && kind != "payment")
        fail(postgrestError(400, "22023", "p_kind must be 'charge' or 'payment'"));
    if (!amount || std::visit(
                       [](const auto &v) {
                           using V = std::decay_t<decltype(v)>;
                           if constexpr (std::is_same_v<V, int64_t> || std::is_same_v<V, double>)
                               return !(v > 0);
                           else
                               return true;
                       },
                       *amount))
        fail(postgrestError(400, "22023", "p_amount must be greater than 0"));
    const std::optional<std::string> note = textArgument(*args[4]);
    bool mine = false;
    if (family) {
        sqlite3_stmt *own = c.db.prepare("SELECT 1 FROM subscribers WHERE id = ? AND user_id = ?");
        c.db.bind(own, {*family, uid});
        mine = sqlite3_step(own) == SQLITE_ROW;
        sqlite3_reset(own);
    }
    if (!mine)
        fail(postgrestError(400, "P0002", "no such family"));
    std::string actor = uid, installation;
    if (c.request)
        changelog::requestIdentity(c, *c.request, actor, installation);
    const Bound noteValue = note ? Bound{*note} : Bound{std::monostate{}};
    debtbook::Moved moved =
        debtbook::moveBalance(c.db, *family, *kind, *amount, date, noteValue, actor, installation);
    const Table &entries = debtbook::table();
    const Table &subs = *findTable("subscribers");
    const std::string id = moved.entry[0].s;
    std::string answer = "{\"id\":";
    json::appendString(answer, id);
    answer += ",\"balance_after\":";
    const Cell &balance = moved.entry[size_t(entries.column("balance_after"))];
    answer += balance.type == SQLITE_INTEGER ? std::to_string(balance.i) : changelog::canonicalNumber([&] {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, balance.d);
        return std::string(buf, size_t(r.ptr - buf));
    }());
    answer += '}';
    Records records(c);
    records.addEvent(events, subs, "UPDATE", std::move(moved.familyAfter), std::move(moved.familyBefore));
    records.addEvent(events, entries, "INSERT", std::move(moved.entry), {});
    return jsonResponse(200, std::move(answer));
}

// The two procedures below read "owed" as a family's page decides which
// rations it can still be given: every ration of the agent recorded at or
// after the family was registered (the two timestamps as stored), unless its
// materials snapshot is not empty and the family's record names at least as
// many keys.

// The keys of a json object, once each (the first of a repeated name), in
// their order; none for anything else.
std::vector<std::string> objectKeys(std::string_view text)
{
    std::vector<std::string> keys;
    json::Value v;
    Members m;
    if (!json::parse(text, v) || v.kind != json::Kind::Object || !json::members(v, m))
        return keys;
    std::unordered_set<std::string> seen;
    for (const auto &entry : m)
        if (seen.insert(entry.first).second)
            keys.push_back(entry.first);
    return keys;
}

std::optional<std::string> columnTextOf(sqlite3_stmt *st, int column)
{
    if (sqlite3_column_type(st, column) != SQLITE_TEXT)
        return std::nullopt;
    return std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                       size_t(sqlite3_column_bytes(st, column)));
}

// What family p_subscriber_id is still owed, oldest ration first (by
// rationDate, then by when it was recorded): for each ration it can still be
// given (above) that has a material its record lacks, {ration (id),
// number, month (yearMonth), date (rationDate), persons, items}: per material
// of the snapshot not in the record, in snapshot order, {id (the key), entry
// (the snapshot's entry exactly as stored), owed (the entry's adultQuota, 0
// unless a number, times the persons)}. The persons are those of the family's
// entry in the ration's families snapshot (its familyMembers plus one), else
// those of the family today. [] for a family the caller cannot see.
HttpResponse familyOwed(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &)
{
    const json::Value *familyArg = declaredArguments(m, "get_family_owed", {"p_subscriber_id"})[0];
    const std::string uid = callerOf(claims, "get_family_owed");
    std::optional<std::string> family = idArgument(*familyArg);
    if (!family)
        return jsonResponse(200, "[]");
    sqlite3_stmt *who = c.db.prepare(
        "SELECT \"createdAt\", \"familyMembers\" FROM subscribers WHERE id = ?1 AND user_id = ?2");
    c.db.bind(who, {*family, uid});
    if (sqlite3_step(who) != SQLITE_ROW) {
        sqlite3_reset(who);
        return jsonResponse(200, "[]");
    }
    const std::string registered = columnTextOf(who, 0).value_or(std::string());
    const auto countMembers = [](const std::optional<std::string> &text) {
        json::Value v;
        std::vector<json::Value> list;
        if (text && json::parse(*text, v) && v.kind == json::Kind::Array && json::elements(v, list))
            return int64_t(list.size());
        return int64_t(0);
    };
    const int64_t personsToday = countMembers(columnTextOf(who, 1)) + 1;
    sqlite3_reset(who);

    sqlite3_stmt *st = c.db.prepare(
        "SELECT r.id, r.\"rationNumber\", r.\"yearMonth\", r.\"rationDate\", r.items_snapshot, "
        "d.\"deliveredItems\","
        " d.id IS NOT NULL FROM rations r LEFT JOIN monthly_deliveries d"
        " ON d.ration_id = r.id AND d.subscriber_id = ?1"
        " WHERE r.user_id = ?2 AND r.created_at >= ?3 ORDER BY r.\"rationDate\", r.created_at, r.id");
    c.db.bind(st, {*family, uid, registered});
    struct Owed
    {
        std::string id, number, month, date;
        std::vector<std::pair<std::string, std::string>> items; // key, entry text
        std::vector<double> quota;
    };
    std::vector<Owed> owed;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const std::string items = columnTextOf(st, 4).value_or(std::string());
        json::Value itemsValue;
        Members entries;
        if (!json::parse(items, itemsValue) || itemsValue.kind != json::Kind::Object ||
            !json::members(itemsValue, entries))
            entries.clear();
        std::vector<std::string> materials;
        std::unordered_map<std::string, const json::Value *> entryOf;
        for (const auto &[key, value] : entries)
            if (entryOf.emplace(key, &value).second)
                materials.push_back(key);
        const bool hasRecord = sqlite3_column_int(st, 6) != 0;
        const std::vector<std::string> delivered =
            hasRecord ? objectKeys(columnTextOf(st, 5).value_or(std::string())) : std::vector<std::string>{};
        if (hasRecord && !materials.empty() && delivered.size() >= materials.size())
            continue; // completed
        const std::unordered_set<std::string> got(delivered.begin(), delivered.end());
        Owed o;
        for (const std::string &key : materials) {
            if (got.count(key))
                continue;
            const json::Value &entry = *entryOf.at(key);
            double q = 0;
            if (entry.kind == json::Kind::Object) {
                Members fields;
                json::members(entry, fields);
                for (auto f = fields.rbegin(); f != fields.rend(); ++f)
                    if (f->first == "adultQuota") {
                        if (f->second.kind == json::Kind::Number)
                            q = std::strtod(std::string(f->second.raw).c_str(), nullptr);
                        break;
                    }
            }
            o.items.emplace_back(key, std::string(entry.raw));
            o.quota.push_back(std::isfinite(q) ? q : 0.0);
        }
        if (o.items.empty())
            continue;
        o.id = columnTextOf(st, 0).value_or(std::string());
        o.number = columnTextOf(st, 1).value_or(std::string());
        o.month = columnTextOf(st, 2).value_or(std::string());
        o.date = columnTextOf(st, 3).value_or(std::string());
        owed.push_back(std::move(o));
    }
    sqlite3_reset(st);

    // The persons of the month: only the rations still owed are searched for
    // the family's entry, each snapshot read in place.
    sqlite3_stmt *snap = c.db.prepare("SELECT subscribers_snapshot FROM rations WHERE id = ?1");
    const std::optional<std::string> wanted = textArgument(*familyArg);
    std::string out = "[";
    for (const Owed &o : owed) {
        int64_t persons = personsToday;
        c.db.bind(snap, {o.id});
        if (sqlite3_step(snap) == SQLITE_ROW && sqlite3_column_type(snap, 0) == SQLITE_TEXT) {
            std::string_view text(reinterpret_cast<const char *>(sqlite3_column_text(snap, 0)),
                                  size_t(sqlite3_column_bytes(snap, 0)));
            json::Value list;
            std::vector<json::Value> entries;
            if (json::parse(text, list) && list.kind == json::Kind::Array && json::elements(list, entries))
                for (const json::Value &e : entries)
                    if (textField(e, "id") == *family || (wanted && textField(e, "id") == *wanted)) {
                        Members fields;
                        json::members(e, fields);
                        persons = 1;
                        for (auto f = fields.rbegin(); f != fields.rend(); ++f)
                            if (f->first == "familyMembers") {
                                std::vector<json::Value> people;
                                if (f->second.kind == json::Kind::Array && json::elements(f->second, people))
                                    persons += int64_t(people.size());
                                break;
                            }
                        break;
                    }
        }
        sqlite3_reset(snap);
        if (out.size() > 1)
            out += ',';
        out += "{\"ration\":";
        json::appendString(out, o.id);
        out += ",\"number\":";
        json::appendString(out, o.number);
        out += ",\"month\":";
        json::appendString(out, o.month);
        out += ",\"date\":";
        json::appendString(out, o.date);
        out += ",\"persons\":" + std::to_string(persons) + ",\"items\":[";
        for (size_t i = 0; i < o.items.size(); ++i) {
            if (i)
                out += ',';
            out += "{\"id\":";
            json::appendString(out, o.items[i].first);
            out += ",\"entry\":" + o.items[i].second + ",\"owed\":";
            appendTotal(out, o.quota[i] * double(persons));
            out += '}';
        }
        out += "]}";
    }
    out += ']';
    return jsonResponse(200, std::move(out));
}

// The families owed from a ration older than ration p_ration_id (by
// rationDate, then by when it was recorded), or, when it is null, older than
// the agent's newest ration: "owed" as the family's page reads it
// (above), a ration whose materials snapshot is empty owing nothing.
// [{id, rations (how many such rations owe it)}], by id; [] for a ration the
// caller cannot see. Reads the records' keys, never a families snapshot.
HttpResponse familiesInArrears(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &)
{
    const json::Value *rationArg = declaredArguments(m, "get_families_in_arrears", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "get_families_in_arrears");
    const bool newest = rationArg->kind == json::Kind::Null;
    std::optional<std::string> cutoffId = newest ? std::nullopt : idArgument(*rationArg);

    struct Held
    {
        std::string id, date, createdAt;
        size_t materials = 0;
    };
    std::vector<Held> rations;
    sqlite3_stmt *st = c.db.prepare(
        "SELECT id, \"rationDate\", created_at, CASE WHEN json_valid(items_snapshot) AND"
        " json_type(items_snapshot) = 'object' THEN items_snapshot END FROM rations WHERE user_id = ?1");
    c.db.bind(st, {uid});
    while (sqlite3_step(st) == SQLITE_ROW)
        rations.push_back({columnTextOf(st, 0).value_or(std::string()),
                           columnTextOf(st, 1).value_or(std::string()),
                           columnTextOf(st, 2).value_or(std::string()),
                           objectKeys(columnTextOf(st, 3).value_or(std::string())).size()});
    sqlite3_reset(st);
    const auto order = [](const Held &a, const Held &b) {
        return std::tie(a.date, a.createdAt, a.id) < std::tie(b.date, b.createdAt, b.id);
    };
    std::sort(rations.begin(), rations.end(), order);
    const auto at = newest ? (rations.empty() ? rations.end() : rations.end() - 1)
                           : std::find_if(rations.begin(), rations.end(),
                                          [&](const Held &r) { return cutoffId && r.id == *cutoffId; });
    if (at == rations.end())
        return jsonResponse(200, "[]");
    // The rations before this position count; those of the same date and
    // time as the cutoff are not older.
    const size_t cutoff =
        size_t(std::lower_bound(rations.begin(), at, *at,
                                [](const Held &a, const Held &b) {
                                    return std::tie(a.date, a.createdAt) < std::tie(b.date, b.createdAt);
                                }) -
               rations.begin());
    std::unordered_map<std::string, const Held *> earlier;
    std::vector<std::string> createdTimes; // of the earlier rations that owe anything, sorted
    for (size_t i = 0; i < cutoff; ++i)
        if (rations[i].materials > 0) {
            earlier.emplace(rations[i].id, &rations[i]);
            createdTimes.push_back(rations[i].createdAt);
        }
    std::sort(createdTimes.begin(), createdTimes.end());
    if (earlier.empty())
        return jsonResponse(200, "[]");

    // Per family: the earlier rations recorded since it was registered, less
    // those its records complete.
    std::map<std::string, std::string> families; // id -> registered
    sqlite3_stmt *people = c.db.prepare("SELECT id, \"createdAt\" FROM subscribers WHERE user_id = ?1");
    c.db.bind(people, {uid});
    while (sqlite3_step(people) == SQLITE_ROW)
        families.emplace(columnTextOf(people, 0).value_or(std::string()),
                         columnTextOf(people, 1).value_or(std::string()));
    sqlite3_reset(people);
    std::unordered_map<std::string, int64_t> completed;
    sqlite3_stmt *records =
        c.db.prepare("SELECT d.subscriber_id, d.ration_id, CASE WHEN json_valid(d.\"deliveredItems\") AND"
                     " json_type(d.\"deliveredItems\") = 'object' THEN d.\"deliveredItems\" END"
                     " FROM monthly_deliveries d JOIN rations r ON r.id = d.ration_id WHERE r.user_id = ?1");
    c.db.bind(records, {uid});
    while (sqlite3_step(records) == SQLITE_ROW) {
        const auto ration = earlier.find(columnTextOf(records, 1).value_or(std::string()));
        if (ration == earlier.end())
            continue;
        const std::string familyId = columnTextOf(records, 0).value_or(std::string());
        const auto family = families.find(familyId);
        if (family == families.end() || ration->second->createdAt < family->second)
            continue;
        if (objectKeys(columnTextOf(records, 2).value_or(std::string())).size() >= ration->second->materials)
            ++completed[familyId];
        if (c.db.pastDeadline())
            throw DbError{SQLITE_INTERRUPT, "interrupted"};
    }
    sqlite3_reset(records);

    std::string out = "[";
    for (const auto &[id, registered] : families) {
        const int64_t since = int64_t(createdTimes.end() -
                                      std::lower_bound(createdTimes.begin(), createdTimes.end(), registered));
        const auto done = completed.find(id);
        const int64_t owing = since - (done == completed.end() ? 0 : done->second);
        if (owing <= 0)
            continue;
        if (out.size() > 1)
            out += ',';
        out += "{\"id\":";
        json::appendString(out, id);
        out += ",\"rations\":" + std::to_string(owing) + '}';
    }
    out += ']';
    return jsonResponse(200, std::move(out));
}

// The calling agent's chain of changes walked (ChangeLog.h): whole, or the
// first entry that does not fit.
HttpResponse checkChangeLog(Context &c, const Claims &claims, const Members &, std::vector<ChangeEvent> &)
{
    const std::string uid = callerOf(claims, "check_change_log");
    return jsonResponse(200, changelog::checkJson(changelog::check(c.db, uid)));
}

// get_ration_persons(p_ration_id): the persons of the ration's families
// snapshot, as its dues are reckoned: every entry that is a map counts its
// familyMembers (when a list) plus one. {} for a ration the caller cannot see.
HttpResponse rationPersons(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &)
{
    const json::Value *rationArg = declaredArguments(m, "get_ration_persons", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "get_ration_persons");
    std::optional<std::string> ration = idArgument(*rationArg);
    if (!ration)
        return jsonResponse(200, "{}");
    sqlite3_stmt *head =
        c.db.prepare("SELECT subscribers_snapshot FROM rations WHERE id = ?1 AND user_id = ?2");
    c.db.bind(head, {*ration, uid});
    if (sqlite3_step(head) != SQLITE_ROW) {
        sqlite3_reset(head);
        return jsonResponse(200, "{}");
    }
    std::string familiesText;
    if (sqlite3_column_type(head, 0) == SQLITE_TEXT)
        familiesText.assign(reinterpret_cast<const char *>(sqlite3_column_text(head, 0)),
                            size_t(sqlite3_column_bytes(head, 0)));
    sqlite3_reset(head);
    json::Value snapshot;
    std::vector<json::Value> entries;
    if (json::parse(familiesText, snapshot) && snapshot.kind == json::Kind::Array)
        json::elements(snapshot, entries);
    int64_t persons = 0;
    Members fields;
    std::vector<json::Value> members;
    for (const json::Value &entry : entries) {
        if (entry.kind != json::Kind::Object)
            continue;
        fields.clear();
        json::members(entry, fields);
        // As `->` reads a json map: the last member of a name.
        const json::Value *familyMembers = nullptr;
        for (const auto &[name, value] : fields)
            if (name == "familyMembers")
                familyMembers = &value;
        persons += 1;
        if (familyMembers && familyMembers->kind == json::Kind::Array) {
            members.clear();
            json::elements(*familyMembers, members);
            persons += int64_t(members.size());
        }
    }
    return jsonResponse(200, "{\"persons\":" + std::to_string(persons) + "}");
}

// The ration a state procedure names, as its uuid parameter reads it: a text
// that is no uuid is refused as the cast refuses it; null names nothing.
std::optional<std::string> rationIdArgument(const json::Value &v)
{
    std::optional<std::string> text = textArgument(v);
    if (!text)
        return std::nullopt;
    std::optional<std::string> id = canonicalUuid(*text);
    if (!id)
        fail(postgrestError(400, "22P02", "invalid input syntax for type uuid: \"" + *text + "\""));
    return id;
}

// The agent's ration `id` with its state column; refused when he has none.
Row rationForState(Context &c, const std::optional<std::string> &id, const std::string &uid)
{
    Row state;
    if (id) {
        sqlite3_stmt *st = c.db.prepare("SELECT closed_at FROM rations WHERE id = ? AND user_id = ?");
        c.db.bind(st, {*id, uid});
        if (sqlite3_step(st) == SQLITE_ROW)
            state = readRow(st, 0, 1);
        sqlite3_reset(st);
    }
    if (state.empty())
        fail(postgrestError(404, "P0002", "ration not found"));
    return state;
}

// Closes the agent's ration (RationLock.h): from now on nothing that names
// it is written until it is reopened. Answers true (closed).
HttpResponse closeRation(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &events)
{
    const json::Value *rationArg = declaredArguments(m, "close_ration", {"p_ration_id"})[0];
    const std::string uid = callerOf(claims, "close_ration");
    const std::optional<std::string> id = rationIdArgument(*rationArg);
    if (rationForState(c, id, uid)[0].type != SQLITE_NULL)
        fail(postgrestError(400, rationlock::kClosedCode, rationlock::kClosedMessage, {},
                            rationlock::kClosedHint));
    const Table &t = *findTable("rations");
    Records(c).setRationState(*id, {{t.column("closed_at"), isoNow()}, {t.column("closed_by"), uid}}, uid,
                              events);
    return jsonResponse(200, "true");
}

// Reopens the agent's closed ration, for the reason he gives (blanks around
// it dropped; none at all is refused). Answers false (open).
HttpResponse reopenRation(Context &c, const Claims &claims, const Members &m,
                          std::vector<ChangeEvent> &events)
{
    const std::vector<const json::Value *> args =
        declaredArguments(m, "reopen_ration", {"p_ration_id", "p_reason"});
    const std::string uid = callerOf(claims, "reopen_ration");
    const std::optional<std::string> id = rationIdArgument(*args[0]);
    const std::string given = textArgument(*args[1]).value_or(std::string());
    const size_t first = given.find_first_not_of(" \t\r\n");
    const std::string reason = first == std::string::npos
                                   ? std::string()
                                   : given.substr(first, given.find_last_not_of(" \t\r\n") + 1 - first);
    if (reason.empty())
        fail(postgrestError(400, "22023", "a reason is required to reopen a ration"));
    if (rationForState(c, id, uid)[0].type == SQLITE_NULL)
        fail(postgrestError(400, "P0001", "ration is not closed"));
    const Table &t = *findTable("rations");
    Records(c).setRationState(*id,
                              {{t.column("closed_at"), std::monostate{}},
                               {t.column("closed_by"), std::monostate{}},
                               {t.column("reopened_at"), isoNow()},
                               {t.column("reopened_by"), uid},
                               {t.column("reopen_reason"), reason}},
                              uid, events);
    return jsonResponse(200, "false");
}

// A timestamptz argument as the record keeps `at` (2027-01-02T03:04:05.123456Z):
// a date, a date and time, with Z or an offset (none: UTC, the session's
// zone). Refused as PostgreSQL refuses text that is no time.
std::string changeTimeArgument(const std::string &text)
{
    const auto refuse = [&]() -> std::string {
        fail(postgrestError(400, "22007",
                            "invalid input syntax for type timestamp with time zone: \"" + text + "\""));
    };
    size_t p = 0;
    const auto number = [&](size_t digits) -> int {
        if (p + digits > text.size())
            refuse();
        int v = 0;
        for (size_t i = 0; i < digits; ++i) {
            const char c = text[p + i];
            if (c < '0' || c > '9')
                refuse();
            v = v * 10 + (c - '0');
        }
        p += digits;
        return v;
    };
    const auto expect = [&](char c) {
        if (p >= text.size() || text[p] != c)
            refuse();
        ++p;
    };
    int year = number(4);
    expect('-');
    int month = number(2);
    expect('-');
    int day = number(2);
    int hour = 0, minute = 0, second = 0, micro = 0, offset = 0;
    if (p < text.size() && (text[p] == 'T' || text[p] == ' ')) {
        ++p;
        hour = number(2);
        expect(':');
        minute = number(2);
        if (p < text.size() && text[p] == ':') {
            ++p;
            second = number(2);
            if (p < text.size() && text[p] == '.') {
                ++p;
                int digits = 0;
                while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
                    if (digits < 6)
                        micro = micro * 10 + (text[p] - '0');
                    ++digits;
                    ++p;
                }
                if (digits == 0)
                    refuse();
                for (; digits < 6; ++digits)
                    micro *= 10;
            }
        }
    }
    if (p < text.size() && (text[p] == 'Z' || text[p] == 'z')) {
        ++p;
    } else if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        const int sign = text[p] == '-' ? -1 : 1;
        ++p;
        int minutes = number(2) * 60;
        if (p < text.size() && text[p] == ':')
            ++p;
        if (p < text.size())
            minutes += number(2);
        offset = sign * minutes;
    }
    static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (p != text.size() || month < 1 || month > 12 || day < 1 || day > kDays[month - 1] || hour > 23 ||
        minute > 59 || second > 59)
        refuse();
    // Days from 1970-01-01 of the civil date (proleptic Gregorian).
    const auto daysFrom = [](int y, int m, int d) {
        y -= m <= 2;
        const int era = (y >= 0 ? y : y - 399) / 400;
        const int yoe = y - era * 400;
        const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return int64_t(era) * 146097 + doe - 719468;
    };
    int64_t minutes = (daysFrom(year, month, day) * 24 + hour) * 60 + minute - offset;
    int64_t days = minutes >= 0 ? minutes / 1440 : (minutes - 1439) / 1440;
    minutes -= days * 1440;
    // Back to a civil date.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp + (mp < 10 ? 3 : -9);
    const int64_t y = yoe + era * 400 + (m <= 2);
    char out[128];
    std::snprintf(out, sizeof out, "%04lld-%02lld-%02lldT%02lld:%02lld:%02d.%06dZ", static_cast<long long>(y),
                  static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(minutes / 60),
                  static_cast<long long>(minutes % 60), second, micro);
    return out;
}

// An integer argument; null stays null.
std::optional<int64_t> integerArgument(const json::Value &v, const char *type)
{
    const std::optional<std::string> text = textArgument(v);
    if (!text)
        return std::nullopt;
    int64_t out = 0;
    const char *end = text->data() + text->size();
    const auto [ptr, ec] = std::from_chars(text->data(), end, out);
    if (ec != std::errc() || ptr != end)
        fail(postgrestError(400, "22P02",
                            std::string("invalid input syntax for type ") + type + ": \"" + *text + "\""));
    return out;
}

// One page of the calling agent's change record, newest first, by family, by
// ration, by time, by a family's name or card (as it stands, as it was added,
// or as it was when deleted) and below a number, with the
// families and rations it names as they stand (the hosted
// get_change_history, supabase/migrations).
HttpResponse changeHistory(Context &c, const Claims &claims, const Members &m, std::vector<ChangeEvent> &)
{
    const auto args = declaredArguments(
        m, "get_change_history",
        {"p_subscriber_id", "p_ration_id", "p_from", "p_to", "p_search", "p_before_seq", "p_limit"});
    const std::string uid = callerOf(claims, "get_change_history");
    const auto lowered = [](std::optional<std::string> id) {
        if (id)
            std::transform(id->begin(), id->end(), id->begin(),
                           [](unsigned char ch) { return char(std::tolower(ch)); });
        return id;
    };
    const std::optional<std::string> family = lowered(textArgument(*args[0]));
    const std::optional<std::string> ration = lowered(textArgument(*args[1]));
    std::optional<std::string> from = textArgument(*args[2]), to = textArgument(*args[3]);
    if (from)
        from = changeTimeArgument(*from);
    if (to)
        to = changeTimeArgument(*to);
    std::optional<std::string> search = textArgument(*args[4]);
    if (search && search->empty())
        search.reset();
    const std::optional<int64_t> before = integerArgument(*args[5], "bigint");
    const std::optional<int64_t> limit = integerArgument(*args[6], "integer");
    const int64_t size = !limit || *limit < 1 ? 50 : std::min<int64_t>(*limit, 500);

    // Only the filters given enter the statement, so that it reads the index
    // of the one asked for; their values are always bound.
    std::string sql = "SELECT c.seq, c.at, c.actor_id, c.installation_id, c.table_name, c.row_id, c.action,"
                      " c.fields_before, c.fields_after, c.subscriber_id, c.ration_id"
                      " FROM change_log c";
    // A search names its families first (a family's additions and deletions
    // read through their own index, not all its changes), then their entries
    // are read through the families' index, which a page in the record's
    // order would not use (tests/bench/history).
    sql += search ? " INDEXED BY change_log_family WHERE c.user_id = ?1" : " WHERE c.user_id = ?1";
    std::vector<Bound> values{uid};
    const auto where = [&](const char *condition, Bound value) {
        values.push_back(std::move(value));
        sql += std::string(" AND ") + condition + std::to_string(values.size());
    };
    if (family)
        where("c.subscriber_id = ?", *family);
    if (ration)
        where("c.ration_id = ?", *ration);
    if (from)
        where("c.at >= ?", *from);
    if (to)
        where("c.at < ?", *to);
    if (before)
        where("c.seq < ?", *before);
    if (search) {
        values.push_back(*search);
        const std::string n = "?" + std::to_string(values.size());
        const auto holds = [&](const std::string &field) { return "instr(" + field + ", " + n + ") > 0"; };
        sql += " AND c.subscriber_id IN (SELECT s.id FROM subscribers s WHERE s.user_id = ?1 AND (" +
               holds("s.\"headOfHouseholdName\"") + " OR " + holds("s.\"rationCardNumber\"") +
               ") UNION SELECT f.row_id FROM change_log f INDEXED BY change_log_kind WHERE f.user_id = ?1"
               " AND f.table_name = 'subscribers'"
               " AND f.action IN ('insert', 'delete') AND (" +
               holds("json_extract(f.fields_after, '$.headOfHouseholdName')") + " OR " +
               holds("json_extract(f.fields_before, '$.headOfHouseholdName')") + " OR " +
               holds("json_extract(f.fields_after, '$.rationCardNumber')") + " OR " +
               holds("json_extract(f.fields_before, '$.rationCardNumber')") + "))";
    }
    values.emplace_back(size);
    sql += " ORDER BY c.seq DESC LIMIT ?" + std::to_string(values.size());

    const auto columnText = [](sqlite3_stmt *st, int column) -> std::optional<std::string> {
        if (sqlite3_column_type(st, column) == SQLITE_NULL)
            return std::nullopt;
        return std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                           size_t(sqlite3_column_bytes(st, column)));
    };
    const auto textOrNull = [](std::string &out, const std::optional<std::string> &v) {
        if (v)
            json::appendString(out, *v);
        else
            out += "null";
    };

    std::string out = "{\"entries\":[";
    std::vector<std::string> families, rations;
    sqlite3_stmt *st = c.db.prepare(sql);
    c.db.bind(st, values);
    bool first = true;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        out += first ? "{\"seq\":" : ",{\"seq\":";
        first = false;
        out += std::to_string(sqlite3_column_int64(st, 0));
        static const char *const texts[] = {"at",         "actor_id", "installation_id",
                                            "table_name", "row_id",   "action"};
        for (int i = 0; i < 6; ++i) {
            out += std::string(",\"") + texts[i] + "\":";
            textOrNull(out, columnText(st, 1 + i));
        }
        out += ",\"before\":";
        out += columnText(st, 7).value_or("null");
        out += ",\"after\":";
        out += columnText(st, 8).value_or("null");
        const std::optional<std::string> about = columnText(st, 9), rationOf = columnText(st, 10);
        out += ",\"subscriber_id\":";
        textOrNull(out, about);
        out += ",\"ration_id\":";
        textOrNull(out, rationOf);
        out += '}';
        if (about && std::find(families.begin(), families.end(), *about) == families.end())
            families.push_back(*about);
        if (rationOf && std::find(rations.begin(), rations.end(), *rationOf) == rations.end())
            rations.push_back(*rationOf);
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw c.db.lastError();

    // The families and rations named, as they stand now.
    const auto named = [&](const char *key, const std::vector<std::string> &ids, const char *query,
                           const char *firstName, const char *secondName) {
        out += std::string(",\"") + key + "\":{";
        bool none = true;
        sqlite3_stmt *one = c.db.prepare(query);
        for (const std::string &id : ids) {
            c.db.bind(one, {id, uid});
            if (sqlite3_step(one) == SQLITE_ROW) {
                if (!none)
                    out += ',';
                none = false;
                json::appendString(out, id);
                out += std::string(":{\"") + firstName + "\":";
                textOrNull(out, columnText(one, 0));
                out += std::string(",\"") + secondName + "\":";
                textOrNull(out, columnText(one, 1));
                out += '}';
            }
            sqlite3_reset(one);
        }
        out += '}';
    };
    out += ']';
    named("families", families,
          "SELECT \"headOfHouseholdName\", \"rationCardNumber\" FROM subscribers WHERE id = ?1 AND user_id = "
          "?2",
          "name", "card");
    named("rations", rations,
          "SELECT \"rationNumber\", \"rationDate\" FROM rations WHERE id = ?1 AND user_id = ?2", "number",
          "date");
    out += '}';
    return jsonResponse(200, std::move(out));
}

// Every procedure served, one entry each. `writes`: its request runs in a
// write transaction (Engine::handle) and its change events go out after the
// commit; the others read only, outside any transaction.
struct Procedure
{
    std::string_view name;
    bool writes;
    HttpResponse (*run)(Context &, const Claims &, const Members &, std::vector<ChangeEvent> &);
};

constexpr Procedure kProcedures[] = {
    {"get_filtered_subscribers", false, filteredSubscribers},
    {"get_ration_subscriber_entry", false, rationSubscriberEntry},
    {"get_ration_delivered_totals", false, rationDeliveredTotals},
    {"get_ration_distribution", false, rationDistribution},
    {"get_ration_outstanding", false, rationOutstanding},
    {"get_ration_persons", false, rationPersons},
    {"merge_delivered_items", true, mergeDeliveredItems},
    {"import_families", true, importFamilies},
    {"check_change_log", false, checkChangeLog},
    {"get_change_history", false, changeHistory},
    {"undo_delivered_items", true, undoDeliveredItems},
    {"close_ration", true, closeRation},
    {"reopen_ration", true, reopenRation},
    {"add_debt_entry", true, addDebtEntry},
    {"get_family_owed", false, familyOwed},
    {"get_families_in_arrears", false, familiesInArrears},
};

const Procedure *findProcedure(std::string_view name)
{
    for (const Procedure &p : kProcedures)
        if (p.name == name)
            return &p;
    return nullptr;
}

} // namespace

bool rpcWrites(const std::string &name)
{
    const Procedure *p = findProcedure(name);
    return p && p->writes;
}

HttpResponse serveRpc(Context &c, const HttpRequest &r, const std::string &name,
                      std::vector<ChangeEvent> &events)
{
    Claims claims = requestClaims(c, r);
    const Procedure *procedure = findProcedure(name);
    if (!procedure)
        fail(postgrestError(404, "PGRST202",
                            "Could not find the function public." + name +
                                " without parameters in the schema cache"));
    if (r.method != "POST")
        fail(postgrestError(405, "PGRST101", "Only POST is served for this function"));
    json::Value body = parseBody(r);
    if (body.kind != json::Kind::Object)
        fail(postgrestError(400, "PGRST102", "Empty or invalid json", "The arguments must be a JSON object"));
    Members m;
    json::members(body, m);
    c.installation = changelog::installationOf(r);
    return procedure->run(c, claims, m, events);
}

} // namespace sbserver
