/*
 * Turns row changes into hash-chained entries and later proves the chains whole. recordChanges()
 * filters a request's events, works out once who made them and hands each to recordRow(), which
 * renders the fields, reads the owner's newest entry, hashes and inserts. check() reads the
 * entries back and recomputes each hash through the same entryHash(). Both sides depend on one
 * canonical text, so a change to how a number, string, key order or null is written makes entries
 * already stored fail the check.
 */
#include "ChangeLog.h"

#include "Api.h"
#include "Crypto.h"
#include "Json.h"

#include <charconv>
#include <cmath>
#include <map>

namespace sbserver::changelog {

namespace {

// The order jsonb keeps an object's keys in: the shorter first, then by bytes.
struct KeyOrder
{
    // "b" comes before "aa" because length decides first. Equal lengths compare as unsigned bytes,
    // so ASCII sorts ahead of other UTF-8 characters.
    bool operator()(const std::string &a, const std::string &b) const
    {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    }
};

// Past this, a number's exponent would write thousands of digits; such a
// number keeps the text it came with (PostgreSQL refuses it anyway).
constexpr int kLongestExponent = 1000;

void appendCell(std::string &out, const Column &col, const Cell &c)
{
    switch (c.type) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_INTEGER:
        // SQLite has no boolean type: the column's declared type decides whether a stored 1 is
        // written as true or as 1.
        if (col.type == ColType::Bool) {
            out += c.i ? "true" : "false";
        } else {
            char buf[32];
            auto r = std::to_chars(buf, buf + sizeof buf, c.i);
            // to_chars writes no terminating zero, so the length comes from the pointer it
            // returns.
            out.append(buf, size_t(r.ptr - buf));
        }
        return;
    case SQLITE_FLOAT: {
        // JSON has no way to write infinity or NaN.
        if (!std::isfinite(c.d)) {
            out += "null";
            return;
        }
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, c.d);
        // The shortest form may carry an exponent: 1e22 prints as 1e+22 and is spelled out here as
        // a 1 with 22 zeros.
        out += canonicalNumber(std::string_view(buf, size_t(r.ptr - buf)));
        return;
    }
    default:
        // Stored JSON is parsed and rewritten, so a different key order or spacing alone doesn't
        // count as a change. Text that doesn't parse is recorded as a plain string.
        if (col.type == ColType::Json) {
            json::Value v;
            if (json::parse(c.s, v)) {
                appendCanonical(out, v);
                return;
            }
        }
        json::appendString(out, c.s);
    }
}

// A row's recorded fields as canonical JSON: every one, or (with `other`)
// those whose value differs from the other row's.
std::string fields(const Table &t, const Row &row, const Row *other)
{
    std::map<std::string, std::string, KeyOrder> values;
    for (size_t i = 0; i < t.columns.size() && i < row.size(); ++i) {
        const Column &col = t.columns[i];
        if (col.name == "subscribers_snapshot")
            continue;
        std::string v;
        appendCell(v, col, row[i]);
        // Cells are compared as the text that would be recorded, not as raw values, so an update
        // never lists a field whose two sides look the same. `other` needs a cell for each column
        // visited here.
        if (other) {
            std::string o;
            appendCell(o, col, (*other)[i]);
            if (o == v)
                continue;
        }
        values.emplace(col.name, std::move(v));
    }
    std::string out = "{";
    for (const auto &[k, v] : values) {
        if (out.size() > 1)
            out += ", ";
        json::appendString(out, k);
        out += ": ";
        out += v;
    }
    out += '}';
    return out;
}

// The first 26 characters run through the sixth decimal; cutting there drops the offset, and Z
// stands in for it.
std::string canonicalNow()
{
    // isoNow: 2026-12-15T06:01:02.123456+00:00
    return isoNow().substr(0, 26) + "Z";
}

// Upper-case hex is refused, so callers lower the text first, as installationOf() does.
bool isCanonicalUuid(const std::string &s)
{
    if (s.size() != 36)
        return false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

// The counterpart of "null" in canonicalEntry(): an empty string is stored as NULL, and check()
// reads NULL back as empty, so the hash comes out the same.
void bindNullable(std::vector<Bound> &b, const std::string &s)
{
    if (s.empty())
        b.emplace_back(std::monostate{});
    else
        b.emplace_back(s);
}

} // namespace

// Works on the text alone, never through a double, so no digit is lost to rounding. It gathers all
// digits in one string, counts those before the point, and lets the exponent move the point. Text
// that isn't wholly a number is returned unchanged.
std::string canonicalNumber(std::string_view text)
{
    bool negative = false;
    size_t p = 0;
    if (p < text.size() && (text[p] == '-' || text[p] == '+'))
        negative = text[p++] == '-';
    std::string digits;
    long long whole = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        digits += text[p++];
        ++whole;
    }
    if (p < text.size() && text[p] == '.') {
        ++p;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9')
            digits += text[p++];
    }
    long long exponent = 0;
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
        ++p;
        // from_chars doesn't accept a leading plus, so it is stepped over. An exponent without
        // digits fails here and the text stays as it came.
        auto r = std::from_chars(text.data() + p + (p < text.size() && text[p] == '+'),
                                 text.data() + text.size(), exponent);
        if (r.ec != std::errc() || exponent > kLongestExponent || exponent < -kLongestExponent)
            return std::string(text);
        p = size_t(r.ptr - text.data());
    }
    if (p != text.size() || digits.empty())
        return std::string(text);
    // As PostgreSQL's numeric prints it: the digits after the point that the
    // text had, less the exponent, and never fewer than none.
    const long long point = whole + exponent; // digits before the point
    const auto size = static_cast<long long>(digits.size());
    std::string integer, decimals;
    // Three places for the point. 1.0e-2 has digits "10" and point 1 - 2 = -1, so one zero goes in
    // front: decimals "010", printed 0.010. 1e2 has digit "1" and point 3, so two zeros follow:
    // 100. 2.50 has digits "250" and point 1, which splits into 2 and 50.
    if (point <= 0) {
        decimals = std::string(size_t(-point), '0') + digits;
    } else if (point >= size) {
        integer = digits + std::string(size_t(point - size), '0');
    } else {
        integer = digits.substr(0, size_t(point));
        decimals = digits.substr(size_t(point));
    }
    // Turns 007 into 7, and an integer part that is empty or all zeros into a single 0.
    const size_t lead = integer.find_first_not_of('0');
    integer = lead == std::string::npos ? "0" : integer.substr(lead);
    // Looks at all digits, not just the integer part: -0.00 loses its sign, -0.05 keeps it.
    const bool zero = digits.find_first_not_of('0') == std::string::npos;
    std::string out = negative && !zero ? "-" : "";
    out += integer;
    if (!decimals.empty())
        out += '.' + decimals;
    return out;
}

void appendCanonical(std::string &out, const json::Value &v)
{
    switch (v.kind) {
    case json::Kind::Null:
    case json::Kind::True:
    case json::Kind::False:
        out += v.raw;
        return;
    case json::Kind::Number:
        out += canonicalNumber(v.raw);
        return;
    case json::Kind::String:
        json::appendString(out, json::decodeString(v.raw));
        return;
    case json::Kind::Array: {
        std::vector<json::Value> items;
        json::elements(v, items);
        out += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i)
                out += ", ";
            appendCanonical(out, items[i]);
        }
        out += ']';
        return;
    }
    case json::Kind::Object: {
        std::vector<std::pair<std::string, json::Value>> members;
        json::members(v, members);
        std::map<std::string, json::Value, KeyOrder> sorted;
        // emplace leaves a key that is already there alone, so the walk goes from the back:
        // {"a":1,"a":2} keeps 2.
        for (auto it = members.rbegin(); it != members.rend(); ++it)
            sorted.emplace(it->first, it->second); // the last of a repeated key stays
        out += '{';
        bool first = true;
        for (const auto &[k, value] : sorted) {
            if (!first)
                out += ", ";
            first = false;
            json::appendString(out, k);
            out += ": ";
            appendCanonical(out, value);
        }
        out += '}';
        return;
    }
    }
}

// The keys are written out by hand in the order KeyOrder would give, from "at" with two letters to
// "installation_id" with fifteen. A new key has to go in at its sorted place, and would change the
// hash of entries already stored.
std::string canonicalEntry(const Entry &e)
{
    auto nullable = [](std::string &out, const std::string &s) {
        if (s.empty())
            out += "null";
        else
            json::appendString(out, s);
    };
    std::string out = "{\"at\": ";
    json::appendString(out, e.at);
    out += ", \"seq\": " + std::to_string(e.seq);
    out += ", \"after\": ";
    // before and after are already canonical JSON and go in as they are; quoting them would turn
    // the objects into strings.
    out += e.after.empty() ? "null" : e.after;
    out += ", \"action\": ";
    json::appendString(out, e.action);
    out += ", \"before\": ";
    out += e.before.empty() ? "null" : e.before;
    out += ", \"row_id\": ";
    json::appendString(out, e.rowId);
    out += ", \"user_id\": ";
    json::appendString(out, e.userId);
    out += ", \"actor_id\": ";
    nullable(out, e.actorId);
    out += ", \"table_name\": ";
    json::appendString(out, e.table);
    out += ", \"installation_id\": ";
    nullable(out, e.installationId);
    out += '}';
    return out;
}

std::string entryHash(const Entry &e)
{
    // The previous hash is part of the hashed text, so each hash depends on every earlier entry of
    // its chain.
    return sha256Hex(e.previousHash + canonicalEntry(e));
}

bool recorded(const Table &t)
{
    return t.name == "subscribers" || t.name == "items" || t.name == "rations" ||
           t.name == "monthly_deliveries" || t.name == "contractors" || t.name == "stock_adjustments" ||
           t.name == "family_collectors" || t.name == "debt_entries";
}

// Which of the two rows is empty decides the action. The sequence number comes from the newest
// stored entry, so reading it and inserting the next must happen in one transaction, or two
// writers could continue from the same head.
bool recordRow(Db &db, const Table &t, const std::string &owner, const std::string &actor,
               const std::string &installation, const Row &before, const Row &after)
{
    Entry e;
    if (!before.empty() && !after.empty()) {
        e.action = "update";
        e.before = fields(t, before, &after);
        // Both calls of fields() compare the same pair, so before and after name the same columns.
        // An empty object means nothing recorded changed, and returning here uses up no sequence
        // number.
        if (e.before == "{}")
            return false; // written as it was
        e.after = fields(t, after, &before);
    } else if (!after.empty()) {
        e.action = "insert";
        e.after = fields(t, after, nullptr);
    } else if (!before.empty()) {
        e.action = "delete";
        e.before = fields(t, before, nullptr);
    } else {
        return false;
    }
    const int idColumn = t.column("id");
    // A deleted row has its id only in `before`. The table must have an id column, as the index is
    // used directly.
    e.rowId = (after.empty() ? before : after)[size_t(idColumn)].s;
    e.table = t.name;
    e.userId = owner;
    e.actorId = actor;
    e.installationId = installation;
    e.at = canonicalNow();
    sqlite3_stmt *head =
        db.prepare("SELECT seq, hash FROM change_log WHERE user_id = ? ORDER BY seq DESC LIMIT 1");
    db.bind(head, {owner});
    // These stand when the owner has no entry yet. With a head at seq 7 the new entry gets 8 and
    // that head's hash.
    e.seq = 1;
    e.previousHash = kFirstPrevious;
    int rc = sqlite3_step(head);
    if (rc == SQLITE_ROW) {
        e.seq = sqlite3_column_int64(head, 0) + 1;
        e.previousHash = reinterpret_cast<const char *>(sqlite3_column_text(head, 1));
    }
    sqlite3_reset(head);
    // DONE is an empty chain, but any other code is a failed read; going on would start a second
    // chain at 1.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw db.lastError();
    // Values are bound by position, so the order built from here to the end of the loop below must
    // stay that of the column list in the INSERT.
    std::vector<Bound> values = {e.userId, e.seq, e.at};
    bindNullable(values, e.actorId);
    bindNullable(values, e.installationId);
    values.insert(values.end(), {e.table, e.rowId, e.action});
    bindNullable(values, e.before);
    bindNullable(values, e.after);
    values.emplace_back(e.previousHash);
    values.emplace_back(entryHash(e));
    // What the entry is about, for the history screens (Migrations.cpp, migrateTo9):
    // a family's or a ration's own row, else the family and ration the row names.
    for (const auto &[own, column] :
         {std::pair{"subscribers", "subscriber_id"}, std::pair{"rations", "ration_id"}}) {
        std::string about;
        if (t.name == own) {
            about = e.rowId;
        } else if (const int at = t.column(column); at >= 0) {
            // The new row is asked first, so a row moved to another family is filed under the new
            // one; a delete falls back to the old row. If neither names one, NULL is stored.
            for (const Row *row : {&after, &before})
                if (about.empty() && !row->empty() && (*row)[size_t(at)].type == SQLITE_TEXT)
                    about = (*row)[size_t(at)].s;
        }
        bindNullable(values, about);
    }
    db.run("INSERT INTO change_log (user_id, seq, at, actor_id, installation_id, table_name, row_id, action, "
           "fields_before, fields_after, prev_hash, hash, subscriber_id, ration_id) "
           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
           values);
    return true;
}

// A missing or malformed header gives an empty result rather than an error, so it doesn't stop the
// change from being recorded.
std::string installationOf(const HttpRequest &r)
{
    std::string installation;
    if (const std::string *h = r.header(kInstallationHeader)) {
        installation = asciiLower(*h);
        if (!isCanonicalUuid(installation))
            installation.clear();
    }
    return installation;
}

void requestIdentity(Context &c, const HttpRequest &r, std::string &actor, std::string &installation)
{
    actor.clear();
    // A request without a valid sign-in still gets its entries, with no actor. Only ApiError is
    // absorbed here; other exceptions reach the caller.
    try {
        actor = uidOf(requestClaims(c, r));
    } catch (const ApiError &) {
    }
    installation = installationOf(r);
}

void recordChanges(Context &c, const HttpRequest &r, const std::vector<ChangeEvent> &events)
{
    // Looks for a recorded table first, so requests that touch none skip the work of reading the
    // claims.
    bool any = false;
    for (const ChangeEvent &e : events)
        any = any || (e.table && recorded(*e.table));
    if (!any)
        return;
    std::string actor, installation;
    requestIdentity(c, r, actor, installation);
    for (const ChangeEvent &e : events) {
        // A delivery whose family is gone has no agent ("\x01").
        if (!e.table || !recorded(*e.table) || e.owner.empty() || e.owner == "\x01")
            continue;
        // recordRow() tells the action by the empty row, so the side that doesn't apply is blanked
        // whatever the event carries. Events are written in their given order, which becomes their
        // order in the chain.
        recordRow(c.db, *e.table, e.owner, actor, installation, e.type == "INSERT" ? Row{} : e.oldRecord,
                  e.type == "DELETE" ? Row{} : e.record);
    }
}

CheckResult check(Db &db, const std::string &userId)
{
    CheckResult out;
    sqlite3_stmt *exists =
        db.prepare("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'change_log'");
    const bool there = sqlite3_step(exists) == SQLITE_ROW;
    sqlite3_reset(exists);
    // A database without the table has nothing to check and passes with zero entries.
    if (!there)
        return out;
    std::string sql = "SELECT id, user_id, seq, at, actor_id, installation_id, table_name, row_id, action, "
                      "fields_before, fields_after, prev_hash, hash FROM change_log";
    if (!userId.empty())
        sql += " WHERE user_id = ?";
    // Sorting by user keeps each chain together, so one pass with a single running state is
    // enough. The id settles the order of equal sequence numbers, and the second of them is then
    // reported.
    sql += " ORDER BY user_id, seq, id";
    sqlite3_stmt *st = db.prepare(sql);
    if (!userId.empty())
        db.bind(st, {userId});
    auto text = [&](int i) {
        const unsigned char *p = sqlite3_column_text(st, i);
        // The length comes from SQLite, so text with a zero byte inside is hashed whole.
        return p ? std::string(reinterpret_cast<const char *>(p), size_t(sqlite3_column_bytes(st, i)))
                 : std::string();
    };
    std::string user, previous;
    int64_t expected = 0;
    bool chainBroken = false;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++out.entries;
        Entry e;
        const int64_t id = sqlite3_column_int64(st, 0);
        e.userId = text(1);
        // The count is tested too because the first row's user could be empty and so equal the
        // initial `user`.
        if (out.chains == 0 || e.userId != user) {
            ++out.chains;
            user = e.userId;
            previous = kFirstPrevious;
            expected = 1;
            chainBroken = false;
        }
        // Once a link is broken, later entries can't be judged against it. They still count in
        // `entries`, but only the first misfit of a chain is considered.
        if (chainBroken)
            continue;
        e.seq = sqlite3_column_int64(st, 2);
        e.at = text(3);
        e.actorId = text(4);
        e.installationId = text(5);
        e.table = text(6);
        e.rowId = text(7);
        e.action = text(8);
        e.before = text(9);
        e.after = text(10);
        e.previousHash = text(11);
        const std::string hash = text(12);
        const char *reason = nullptr;
        // With seq 1, 2, 4 the third entry is out_of_sequence, as 3 was expected. An entry edited
        // in place keeps its links but fails "hash". The column type is tested because SQLite
        // would quietly convert a text "3" to the number 3.
        if (sqlite3_column_type(st, 2) != SQLITE_INTEGER || e.seq != expected)
            reason = "out_of_sequence";
        else if (e.previousHash != previous)
            reason = "previous_hash";
        else if (entryHash(e) != hash)
            reason = "hash";
        if (reason) {
            chainBroken = true;
            // Chains are walked by user, not by id, so a later chain may hold the lower one: after
            // a misfit at id 40, one at id 12 replaces it.
            if (out.ok || id < out.badId) {
                out.ok = false;
                out.badId = id;
                out.badUser = e.userId;
                out.badSeq = e.seq;
                out.reason = reason;
            }
            continue;
        }
        // Reached only by an entry that fits; its stored hash is what the next one must name.
        previous = hash;
        ++expected;
    }
    sqlite3_reset(st);
    // The loop also ends on a read error, and a partial walk must not be returned as a result.
    if (rc != SQLITE_DONE)
        throw db.lastError();
    return out;
}

// The id, seq and reason appear only when the check failed.
std::string checkJson(const CheckResult &r)
{
    std::string out = "{\"ok\":";
    out += r.ok ? "true" : "false";
    out += ",\"entries\":" + std::to_string(r.entries);
    if (!r.ok) {
        out += ",\"id\":" + std::to_string(r.badId);
        out += ",\"seq\":" + std::to_string(r.badSeq);
        out += ",\"reason\":";
        json::appendString(out, r.reason);
    }
    out += '}';
    return out;
}

} // namespace sbserver::changelog
