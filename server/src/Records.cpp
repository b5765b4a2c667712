/*
 * Turns parsed REST queries and JSON bodies into parameterised SQLite statements, and limits them
 * to what the signed-in agent may see or change. A read goes through the projection, the owner
 * condition and the filter condition into one SELECT, whose rows are written out as JSON, whole or
 * in streamed pieces. A write first converts the values, then checks closed rations and ownership,
 * and only then touches the table; each row comes back through RETURNING and a ChangeEvent is
 * added to the caller's list. Update and remove first collect their target rows, because the
 * checks and the events need the old contents. The write methods open no transaction themselves,
 * so undoing a half-done request is up to the caller. All of them share the connection in m_c.
 */
#include "Records.h"

#include "RationLock.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

namespace sbserver {

namespace {

// A date-time without zone in the form PostgreSQL gives back for a timestamp
// column (2024-05-01T00:00:00, fraction without trailing zeros), so that values
// compare in time order as text. An offset or Z is dropped, as timestamp does.
std::optional<std::string> canonicalLocalTime(std::string_view s)
{
    // True when n digits stand at position `at`; the length is checked first, so a short string
    // gives false instead of an out-of-range read.
    auto digits = [&](size_t at, size_t n) {
        if (at + n > s.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(s[at + i])))
                return false;
        return true;
    };
    // The order of the tests matters: the size is known to be at least 10 before s[4] and s[7] are
    // read.
    if (!digits(0, 4) || s.size() < 10 || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2))
        return std::nullopt;
    // The pieces are copied into strings because atoi needs a terminating zero, which a
    // string_view does not have.
    int month = std::atoi(std::string(s.substr(5, 2)).c_str()),
        day = std::atoi(std::string(s.substr(8, 2)).c_str());
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // The date is taken over as it stands. A value with nothing after it gets midnight: 2024-05-01
    // becomes 2024-05-01T00:00:00.
    std::string out(s.substr(0, 10));
    std::string hh = "00", mm = "00", ss = "00", frac;
    // p is the first character not yet read. Each part moves it on, and whatever is left at the
    // end must be a zone.
    size_t p = 10;
    if (p < s.size() && (s[p] == 'T' || s[p] == ' ')) {
        // Hours and minutes come together or not at all: "2024-05-01T08" is refused,
        // "2024-05-01T08:30" gets zero seconds.
        if (!digits(p + 1, 2) || p + 3 >= s.size() || s[p + 3] != ':' || !digits(p + 4, 2))
            return std::nullopt;
        hh = std::string(s.substr(p + 1, 2));
        mm = std::string(s.substr(p + 4, 2));
        p += 6;
        if (p < s.size() && s[p] == ':') {
            if (!digits(p + 1, 2))
                return std::nullopt;
            ss = std::string(s.substr(p + 1, 2));
            p += 3;
            if (p < s.size() && s[p] == '.') {
                ++p;
                size_t start = p;
                while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])))
                    ++p;
                if (p == start)
                    return std::nullopt;
                // At most six digits are kept, cut and not rounded, and then the zeros at the end
                // go: .1200 becomes .12, .1234567 becomes .123456, and .000 leaves no fraction at
                // all. Without this, equal times could differ as text.
                frac = std::string(s.substr(start, std::min<size_t>(p - start, 6)));
                while (!frac.empty() && frac.back() == '0')
                    frac.pop_back();
            }
        }
    }
    if (std::atoi(hh.c_str()) > 24 || std::atoi(mm.c_str()) > 59 || std::atoi(ss.c_str()) > 60)
        return std::nullopt;
    // The zone is checked for its sign and length only, since it is dropped anyway: +02, +0200 and
    // +02:00 all pass. So "2024-05-01 08:30:00.1200+02" gives 2024-05-01T08:30:00.12, with the
    // hour not shifted.
    if (p < s.size()) {
        std::string_view zone = s.substr(p);
        bool ok = zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 3 && zone.size() <= 6);
        if (!ok)
            return std::nullopt;
    }
    // Fixed widths and the T in place of a space make text order equal time order. A time without
    // a fraction is a prefix of the same second with one, so it sorts before it.
    out += 'T' + hh + ':' + mm + ':' + ss;
    if (!frac.empty())
        out += '.' + frac;
    return out;
}

std::string rlsMessage(const Table &t)
{
    return "new row violates row-level security policy for table \"" + t.name + "\"";
}

HttpResponse missingColumn(const Table &t, const std::string &c)
{
    return postgrestError(400, "42703", "column " + t.name + "." + c + " does not exist");
}

// A value sent for a column, converted to what is stored.
Bound storedValue(const Column &c, const json::Value &v)
{
    // A JSON null becomes SQL NULL for every column type, a JSON column included.
    if (v.kind == json::Kind::Null)
        return std::monostate{};
    // Quotes the raw JSON in the error, cut to 200 characters so that a huge body is not sent
    // back.
    auto bad = [&](const char *type) {
        fail(postgrestError(400, "22P02",
                            std::string("invalid input syntax for type ") + type + ": " +
                                std::string(v.raw.substr(0, 200))));
    };
    switch (c.type) {
    case ColType::Json:
        // The raw text is stored unparsed, so numbers and spacing inside the document come back as
        // they were sent.
        return std::string(v.raw);
    case ColType::Text:
        if (c.localTime) {
            // Anything but a JSON string leaves t empty and is refused the same way as a malformed
            // time.
            auto t =
                v.kind == json::Kind::String ? canonicalLocalTime(json::decodeString(v.raw)) : std::nullopt;
            if (!t)
                fail(postgrestError(400, "22007",
                                    "invalid input syntax for type timestamp: " +
                                        std::string(v.raw.substr(0, 100))));
            return *t;
        }
        if (v.kind == json::Kind::String) {
            std::string text = json::decodeString(v.raw);
            // Ids are compared as text in SQL, so a uuid is brought to one spelling here, and
            // filterValue does the same to operands. Text that canonicalUuid does not take goes on
            // as it was sent.
            if (c.pgType == "uuid")
                if (std::optional<std::string> id = canonicalUuid(text))
                    return *id;
            return text;
        }
        // A number sent to a text column keeps its written form: 12.50 is stored as "12.50".
        if (v.kind == json::Kind::Number)
            return std::string(v.raw);
        bad(c.pgType.c_str());
        break;
    case ColType::Number: {
        std::optional<Bound> n;
        if (v.kind == json::Kind::Number)
            n = parseNumber(v.raw);
        else if (v.kind == json::Kind::String)
            n = parseNumber(json::decodeString(v.raw));
        if (!n)
            bad("numeric");
        return *n;
    }
    case ColType::Bool:
        // Booleans are stored as the integers 1 and 0, which the "is" filter in conditionSql
        // compares against.
        if (v.kind == json::Kind::True)
            return int64_t(1);
        if (v.kind == json::Kind::False)
            return int64_t(0);
        if (v.kind == json::Kind::String) {
            std::string s = asciiLower(json::decodeString(v.raw));
            if (s == "true" || s == "t")
                return int64_t(1);
            if (s == "false" || s == "f")
                return int64_t(0);
        }
        bad("boolean");
    }
    return std::monostate{};
}

// A filter operand converted for comparison with a column.
Bound filterValue(const Column &c, const std::string &v)
{
    switch (c.type) {
    case ColType::Text:
        if (c.localTime) {
            auto t = canonicalLocalTime(v);
            if (!t)
                fail(postgrestError(400, "22007", "invalid input syntax for type timestamp: \"" + v + "\""));
            return *t;
        }
        if (c.pgType == "uuid")
            if (std::optional<std::string> id = canonicalUuid(v))
                return *id;
        return v;
    case ColType::Number: {
        auto n = parseNumber(v);
        if (!n)
            fail(postgrestError(400, "22P02", "invalid input syntax for type numeric: \"" + v + "\""));
        return *n;
    }
    case ColType::Bool: {
        std::string s = asciiLower(v);
        if (s == "true" || s == "t")
            return int64_t(1);
        if (s == "false" || s == "f")
            return int64_t(0);
        fail(postgrestError(400, "22P02", "invalid input syntax for type boolean: \"" + v + "\""));
    }
    case ColType::Json:
        // JSON columns have no comparison, so eq, lt and the like end here with an error. The "is"
        // filter never calls this function and works on them.
        fail(postgrestError(404, "42883", "operator does not exist: jsonb = unknown", {},
                            "No operator matches the given name and argument types."));
    }
    return v;
}

// Declared ahead because the two functions call each other: a group joins its children, and a
// child may be a group.
void conditionSql(const Table &t, const Condition &c, std::string &sql, std::vector<Bound> &binds);

// Children [from, to) of an and= or or= joined in halves: a long list becomes
// a tree as deep as its logarithm, where one chain of a thousand members
// would pass SQLite's limit on the depth of an expression.
void joinedSql(const Table &t, const Condition &c, size_t from, size_t to, std::string &sql,
               std::vector<Bound> &binds)
{
    if (to - from == 1) {
        conditionSql(t, c.children[from], sql, binds);
        return;
    }
    const size_t middle = from + (to - from) / 2;
    sql += '(';
    joinedSql(t, c, from, middle, sql, binds);
    sql += c.type == Condition::Or ? " OR " : " AND ";
    joinedSql(t, c, middle, to, sql, binds);
    sql += ')';
}

void conditionSql(const Table &t, const Condition &c, std::string &sql, std::vector<Bound> &binds)
{
    // What follows is a single parenthesised term or a bare 1, so NOT covers the whole condition
    // and not just its first part.
    if (c.negate)
        sql += "NOT ";
    if (c.type != Condition::Leaf) {
        // A group without children accepts every row. It has to leave some text, because callers
        // put " AND " in front of it.
        if (c.children.empty()) {
            sql += "1";
            return;
        }
        sql += '(';
        joinedSql(t, c, 0, c.children.size(), sql, binds);
        sql += ')';
        return;
    }
    const Filter &f = c.filter;
    // Looking the column up both rejects unknown names and gives the name from the schema, so the
    // text from the request never gets into the SQL.
    const Column &col = columnOf(t, f.column);
    std::string name = quoteIdent(col.name);
    // These tests take no bind: the operand is a keyword that picks a fixed piece of SQL.
    if (f.op == "is") {
        if (f.value == "null" || f.value == "unknown") {
            sql += '(' + name + " IS NULL)";
        } else if (f.value == "not_null") {
            sql += '(' + name + " IS NOT NULL)";
        } else {
            // At this point "true" is the one value told apart; any other is treated as false.
            if (col.type != ColType::Bool)
                fail(postgrestError(400, "42804",
                                    "argument of IS " + f.value + " must be type boolean, not type " +
                                        col.pgType));
            sql += '(' + name + (f.value == "true" ? " = 1)" : " = 0)");
        }
        return;
    }
    if (f.op == "in") {
        // An empty list matches no row, and under NOT it matches all of them.
        if (f.list.empty()) {
            sql += "(0)";
            return;
        }
        sql += '(' + name + " IN (";
        for (size_t i = 0; i < f.list.size(); ++i) {
            sql += i ? ",?" : "?";
            // The word null in a list means NULL except for a text column, where it is the four
            // letters. For a numeric column in.(1,null) binds 1 and NULL. By SQL's rules the NULL
            // equals nothing, and under NOT it keeps every row from matching.
            binds.push_back(f.list[i] == "null" && col.type != ColType::Text ? Bound{std::monostate{}}
                                                                             : filterValue(col, f.list[i]));
        }
        sql += "))";
        return;
    }
    if (f.op == "like" || f.op == "ilike") {
        if (col.type != ColType::Text)
            fail(postgrestError(404, "42883", "operator does not exist: " + col.pgType + " ~~ unknown"));
        std::string pattern = f.value;
        // In a URL the star stands for the percent sign, so "ab*" searches for "ab%". An
        // underscore stays LIKE's wildcard for one character.
        std::replace(pattern.begin(), pattern.end(), '*', '%');
        if (f.op == "ilike") {
            sql += "(lower(" + name + ") LIKE lower(?))";
        } else {
            sql += '(' + name + " LIKE ?)";
        }
        binds.push_back(pattern);
        return;
    }
    static const std::map<std::string, std::string> ops = {{"eq", "="},   {"neq", "<>"}, {"gt", ">"},
                                                           {"gte", ">="}, {"lt", "<"},   {"lte", "<="}};
    // The operator is taken from the table above, never from the request; at() throws for a name
    // that is not in it. The operand is always bound.
    sql += '(' + name + ' ' + ops.at(f.op) + " ?)";
    binds.push_back(filterValue(col, f.value));
}

// The rows an agent may see, as an SQL condition.
std::string ownerSql(const Table &t, const std::string &uid, bool write, std::vector<Bound> &binds)
{
    // Without a signed-in agent no row matches, not even in read-only tables.
    if (uid.empty())
        return "0";
    switch (t.owner) {
    case Owner::UserId:
        binds.push_back(uid);
        return "(\"user_id\" = ?)";
    case Owner::Self:
        binds.push_back(uid);
        return "(\"id\" = ?)";
    case Owner::Delivery:
        // The agent is bound twice, once for each subquery. Both links must be his, so a delivery
        // with a missing subscriber or ration is seen by nobody.
        binds.push_back(uid);
        binds.push_back(uid);
        return "(\"subscriber_id\" IN (SELECT id FROM subscribers WHERE user_id = ?) AND "
               "\"ration_id\" IN (SELECT id FROM rations WHERE user_id = ?))";
    case Owner::ReadOnly:
        // Anyone signed in may read such a table, but a search for rows to change finds none.
        return write ? "0" : "1";
    }
    return "0";
}

void orderSql(const Table &t, const Query &q, std::string &sql)
{
    sql += " ORDER BY ";
    for (const OrderItem &o : q.order) {
        const Column &c = columnOf(t, o.column);
        sql += quoteIdent(c.name);
        sql += o.descending ? " DESC" : " ASC";
        // The default follows PostgreSQL, where NULL counts as larger than any value: last when
        // ascending, first when descending. SQLite does the opposite, so the place is always
        // spelled out.
        bool nullsFirst = o.nulls == OrderItem::Default ? o.descending : o.nulls == OrderItem::First;
        sql += nullsFirst ? " NULLS FIRST, " : " NULLS LAST, ";
    }
    // The rowid settles ties, so the order is complete and pages cut by LIMIT and OFFSET neither
    // repeat nor skip rows of unchanged data. It also ends the list after the trailing comma.
    sql += "rowid";
}

// Returns null when the column was not sent, which differs from a column sent as NULL. The pointer
// goes into `vals` and is lost as soon as something is appended to it.
const Bound *valueOf(const Values &vals, int col)
{
    for (auto &[c, b] : vals)
        if (c == col)
            return &b;
    return nullptr;
}

// False for a column that was not sent, for NULL and for numbers alike, so one call covers every
// case in which there is no id to look up.
bool isText(const Bound *b, std::string *out = nullptr)
{
    if (!b || !std::holds_alternative<std::string>(*b))
        return false;
    if (out)
        *out = std::get<std::string>(*b);
    return true;
}

} // namespace

// The returned reference lives in the table's own column list; an unknown name ends the request
// with error 42703.
const Column &columnOf(const Table &t, const std::string &name)
{
    int i = t.column(name);
    if (i < 0)
        fail(missingColumn(t, name));
    return t.columns[size_t(i)];
}

// Prepares the output once for all rows: the column indexes, and beside them the finished JSON
// keys with their colon, such as "name":, so that no name is escaped again per row. The two lists
// must stay equally long. A column may occur more than once, as with a star next to a name.
Projection projection(const Table &t, const std::vector<SelectItem> &select)
{
    Projection p;
    auto add = [&](int i, const std::string &alias) {
        p.columns.push_back(i);
        std::string k;
        json::appendString(k, alias);
        k += ':';
        p.keys.push_back(std::move(k));
    };
    if (select.empty()) {
        for (size_t i = 0; i < t.columns.size(); ++i)
            add(int(i), t.columns[i].name);
        return p;
    }
    for (const SelectItem &s : select) {
        if (s.column == "*") {
            for (size_t i = 0; i < t.columns.size(); ++i)
                add(int(i), t.columns[i].name);
            continue;
        }
        int i = t.column(s.column);
        if (i < 0)
            fail(missingColumn(t, s.column));
        add(i, s.alias);
    }
    return p;
}

// For rows already in memory, which hold all columns in table order; the projection's indexes
// therefore point straight into the row. select does the same directly from its statement.
void appendProjected(std::string &out, const Table &t, const Projection &p, const Row &row)
{
    out += '{';
    for (size_t k = 0; k < p.columns.size(); ++k) {
        if (k)
            out += ',';
        out += p.keys[k];
        appendCell(out, t.columns[size_t(p.columns[k])].type, row[size_t(p.columns[k])]);
    }
    out += '}';
}

// Turns one JSON object into pairs of column index and value, with each column at most once;
// insertRow and updateRow write a pair for each entry and rely on that.
Values rowValues(const Table &t, const json::Value &obj, const std::optional<std::vector<std::string>> &only)
{
    if (obj.kind != json::Kind::Object)
        fail(postgrestError(400, "PGRST102", "All object keys must match",
                            "Every element of the body must be a JSON object"));
    Members m;
    json::members(obj, m);
    Values out;
    std::set<int> seen;
    for (auto &[k, v] : m) {
        // When the request lists its columns, other keys are passed over before the lookup, so
        // even an unknown name among them is no error.
        if (only && std::find(only->begin(), only->end(), k) == only->end())
            continue;
        int i = t.column(k);
        if (i < 0)
            fail(postgrestError(400, "PGRST204",
                                "Could not find the '" + k + "' column of '" + t.name +
                                    "' in the schema cache"));
        const Column &c = t.columns[size_t(i)];
        // Times kept by the server are dropped without an error, so that a client can send back a
        // row as it read it.
        if (c.serverTime)
            continue;
        Bound b = storedValue(c, v);
        // An id may be left out, in which case insertRow makes one, but it may not be null or a
        // number.
        if (c.name == "id" && !std::holds_alternative<std::string>(b))
            fail(postgrestError(400, "22P02",
                                "invalid input syntax for type uuid: " + std::string(v.raw.substr(0, 100))));
        // When a key is repeated the last value wins, in the place of the first: {"a":1,"a":2}
        // stores 2.
        if (seen.insert(i).second)
            out.emplace_back(i, std::move(b));
        else
            for (auto &[ci, cb] : out)
                if (ci == i)
                    cb = std::move(b); // NOLINT(bugprone-use-after-move): `out` holds column i once
    }
    return out;
}

// Finds the unique key that an upsert goes by, or the table's first one when none is named.
// Unknown names fail first, with a clearer error than a missing key.
std::vector<int> conflictColumns(const Table &t, const Query &q)
{
    std::vector<std::string> names = q.onConflict ? *q.onConflict : t.uniqueKeys[0];
    for (const std::string &n : names)
        columnOf(t, n);
    for (const auto &key : t.uniqueKeys) {
        if (key.size() != names.size())
            continue;
        // The order of the names does not matter: b,a finds the key (a,b). Equal sizes were
        // checked above, as this form of is_permutation requires.
        if (std::is_permutation(key.begin(), key.end(), names.begin())) {
            std::vector<int> cols;
            for (const std::string &n : names)
                cols.push_back(t.column(n));
            return cols;
        }
    }
    fail(postgrestError(400, "42P10",
                        "there is no unique or exclusion constraint matching the ON CONFLICT specification"));
}

// ---- reads -------------------------------------------------------------------

namespace {

// An answer that came to this much last time is streamed, in pieces of
// about kPiece.
constexpr size_t kStreamFrom = 1 << 20;
// Large enough to keep the number of writes low, small enough that a big answer is never held in
// memory as a whole.
constexpr size_t kPiece = 256 * 1024;

// Counting first and then reading see the same rows.
class ReadTransaction
{
public:
    // SQLite does not nest BEGIN, so a streamed select must not be started inside an open
    // transaction.
    explicit ReadTransaction(Db &db) : m_db(db) { m_db.exec("BEGIN"); }
    // There is nothing to commit after reading, so a rollback ends it on every way out, including
    // an exception.
    ~ReadTransaction() { m_db.rollback(); }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;

private:
    Db &m_db;
};

int64_t countOf(Db &db, const std::string &sql, const std::vector<Bound> &binds)
{
    sqlite3_stmt *cs = db.prepare(sql);
    db.bind(cs, binds);
    const int64_t n = sqlite3_step(cs) == SQLITE_ROW ? sqlite3_column_int64(cs, 0) : 0;
    // The statement is reset, not finalised; until then it would keep its read open on the
    // connection.
    sqlite3_reset(cs);
    return n;
}

} // namespace

Records::Page Records::select(const Table &t, const Query &q, const std::string &uid, bool countTotal,
                              const Stream *stream)
{
    Projection p = projection(t, q.select);
    std::vector<Bound> binds;
    std::string where = ownerSql(t, uid, false, binds);
    std::string cond;
    std::vector<Bound> condBinds;
    conditionSql(t, q.where, cond, condBinds);
    // The filter's binds go behind the owner's, as its text does in the WHERE clause.
    binds.insert(binds.end(), condBinds.begin(), condBinds.end());
    std::string sql = "SELECT ";
    for (size_t i = 0; i < p.columns.size(); ++i) {
        if (i)
            sql += ',';
        sql += quoteIdent(t.columns[size_t(p.columns[i])].name);
    }
    std::string from = " FROM " + quoteIdent(t.name) + " WHERE " + where + " AND " + cond;
    sql += from;
    orderSql(t, q, sql);
    const bool paged = q.limit || q.offset;
    if (paged) {
        sql += " LIMIT ? OFFSET ?";
        // SQLite has no OFFSET without LIMIT; a limit of -1 means none.
        binds.push_back(q.limit ? *q.limit : int64_t(-1));
        binds.push_back(q.offset ? *q.offset : int64_t(0));
    }
    Db &db = m_c.db;
    Page page;
    // The size of the last answer for the same SQL text. Operands are question marks in that text,
    // so agents and filter values share one hint. It is a guess that decides on streaming and the
    // first allocation, never on the content.
    size_t &hint = m_c.sizeHints[sql];
    std::optional<ReadTransaction> reading;
    if (stream && hint >= kStreamFrom) {
        // The head goes first, and it tells the rows: they are counted.
        reading.emplace(db);
        // The last two binds are LIMIT and OFFSET, which the count over all matching rows does not
        // have.
        const std::vector<Bound> whereBinds(binds.begin(), binds.end() - (paged ? 2 : 0));
        // The rows of this page, not of the whole result: with 1000 matches, limit 100 and offset
        // 950 this gives 50, while the total is 1000.
        const int64_t rows =
            paged ? countOf(db, "SELECT count(*) FROM (SELECT 1" + from + " LIMIT ? OFFSET ?)", binds)
                  : countOf(db, "SELECT count(*)" + from, whereBinds);
        if (countTotal)
            page.total = paged ? countOf(db, "SELECT count(*)" + from, whereBinds) : rows;
        stream->begin(size_t(rows), page.total);
        page.streamed = true;
    }
    sqlite3_stmt *st = db.prepare(sql);
    db.bind(st, binds);
    std::string &body = page.body;
    // When streaming, a piece may pass kPiece by its last row, hence a quarter more. Otherwise the
    // last size plus an eighth is reserved: a hint of 800000 gives 800000 + 100000 + 4096 = 904096
    // bytes.
    body.reserve(page.streamed ? kPiece + kPiece / 4 : hint + hint / 8 + 4096);
    size_t made = 0;
    body += '[';
    int rc;
    const size_t cols = p.columns.size();
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        // Counts the row and puts a comma before all but the first. The count goes on across
        // pieces, so a new piece does not lose its comma.
        if (page.rows++)
            body += ',';
        body += '{';
        for (size_t k = 0; k < cols; ++k) {
            if (k)
                body += ',';
            body += p.keys[k];
            appendColumn(body, t.columns[size_t(p.columns[k])].type, st, int(k));
        }
        body += '}';
        // A piece is cut only between rows. clear() normally keeps the memory, so the next piece
        // needs no new allocation.
        if (page.streamed && body.size() >= kPiece) {
            made += body.size();
            stream->write(body);
            body.clear();
        }
    }
    sqlite3_reset(st);
    // The loop also ends on an error, which must not pass for the end of the data.
    if (rc != SQLITE_DONE)
        throw db.lastError();
    body += ']';
    made += body.size();
    // Counts the pieces already sent as well, so a large answer keeps being streamed, and one that
    // has shrunk below kStreamFrom goes back to being collected.
    hint = made;
    if (page.streamed) {
        // The closing bracket goes out here, with the rows left since the last full piece.
        stream->write(body);
        body.clear();
    } else if (countTotal) {
        std::vector<Bound> cb(binds.begin(), binds.end() - (paged ? 2 : 0));
        page.total = countOf(db, "SELECT count(*)" + from, cb);
    }
    return page;
}

// The rows of the agent that the filters select, with their rowids.
std::vector<std::pair<int64_t, Row>> Records::matching(const Table &t, const Query &q, const std::string &uid)
{
    std::vector<Bound> binds;
    std::string sql = "SELECT rowid," + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE " +
                      ownerSql(t, uid, true, binds) + " AND ";
    conditionSql(t, q.where, sql, binds);
    if (!q.order.empty())
        orderSql(t, q, sql);
    if (q.limit) {
        sql += " LIMIT ? OFFSET ?";
        binds.push_back(*q.limit);
        binds.push_back(q.offset ? *q.offset : int64_t(0));
    }
    Db &db = m_c.db;
    sqlite3_stmt *st = db.prepare(sql);
    db.bind(st, binds);
    std::vector<std::pair<int64_t, Row>> out;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        out.emplace_back(sqlite3_column_int64(st, 0), readRow(st, 1, int(t.columns.size())));
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw db.lastError();
    return out;
}

// Looks for the stored row that has the same key, whoever owns it; the caller must check with
// rowVisible before changing it.
std::optional<std::pair<int64_t, Row>> Records::findConflict(const Table &t, const std::vector<int> &cols,
                                                             const Values &vals)
{
    std::string sql = "SELECT rowid," + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE ";
    std::vector<Bound> binds;
    for (size_t k = 0; k < cols.size(); ++k) {
        const Bound *b = valueOf(vals, cols[k]);
        // A unique key treats NULLs as different from one another, so a missing or null part means
        // that there can be no conflict.
        if (!b || std::holds_alternative<std::monostate>(*b))
            return std::nullopt;
        if (k)
            sql += " AND ";
        sql += quoteIdent(t.columns[size_t(cols[k])].name) + " = ?";
        binds.push_back(*b);
    }
    sqlite3_stmt *st = m_c.db.prepare(sql);
    m_c.db.bind(st, binds);
    std::optional<std::pair<int64_t, Row>> out;
    if (sqlite3_step(st) == SQLITE_ROW)
        out.emplace(sqlite3_column_int64(st, 0), readRow(st, 1, int(t.columns.size())));
    sqlite3_reset(st);
    return out;
}

bool Records::rowVisible(const Table &t, int64_t rowid, const std::string &uid)
{
    std::vector<Bound> binds;
    std::string sql =
        "SELECT 1 FROM " + quoteIdent(t.name) + " WHERE rowid = ? AND " + ownerSql(t, uid, true, binds);
    // The rowid's question mark stands before those of the owner condition, so its value has to go
    // to the front.
    binds.insert(binds.begin(), rowid);
    sqlite3_stmt *st = m_c.db.prepare(sql);
    m_c.db.bind(st, binds);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return found;
}

// Gives an empty row when the rowid does not exist.
Row Records::rowById(const Table &t, int64_t rowid)
{
    sqlite3_stmt *st =
        m_c.db.prepare("SELECT " + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE rowid = ?");
    sqlite3_bind_int64(st, 1, rowid);
    Row r;
    if (sqlite3_step(st) == SQLITE_ROW)
        r = readRow(st, 0, int(t.columns.size()));
    sqlite3_reset(st);
    return r;
}

// ---- who owns what -------------------------------------------------------------

std::string Records::ownerOf(const Table &t, const Row &row)
{
    switch (t.owner) {
    case Owner::UserId:
        return row[size_t(t.column("user_id"))].s;
    case Owner::Self:
        // In these tables the row is the agent himself, and its id is the first column.
        return row[0].s;
    case Owner::Delivery: {
        sqlite3_stmt *st = m_c.db.prepare("SELECT user_id FROM subscribers WHERE id = ?");
        const Cell &c = row[size_t(t.column("subscriber_id"))];
        sqlite3_bind_text(st, 1, c.s.data(), int(c.s.size()), SQLITE_TRANSIENT);
        std::string owner;
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
            owner = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_reset(st);
        // An empty owner is what read-only tables give, so an orphaned delivery needs a value of
        // its own that equals no agent's id.
        return owner.empty() ? std::string("\x01") : owner; // nobody when orphaned
    }
    case Owner::ReadOnly:
        return {};
    }
    return {};
}

// An id that does not exist and one that belongs to another agent give the same answer, so the
// caller's error does not tell them apart. The table must have the columns id and user_id.
bool Records::ownsRow(const std::string &table, const std::string &id, const std::string &uid)
{
    sqlite3_stmt *st = m_c.db.prepare("SELECT 1 FROM " + quoteIdent(table) + " WHERE id = ? AND user_id = ?");
    sqlite3_bind_text(st, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, uid.data(), int(uid.size()), SQLITE_TRANSIENT);
    bool found = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return found;
}

// Checks that the values keep the row with its agent (the check row-level
// security makes in a hosted project), and that links point to his rows.
void Records::checkNewValues(const Table &t, Values &vals, const std::string &uid, bool inserting)
{
    if (uid.empty() || t.owner == Owner::ReadOnly)
        fail(postgrestError(uid.empty() ? 401 : 403, "42501", rlsMessage(t)));
    auto requireOwn = [&](const char *col) {
        int i = t.column(col);
        const Bound *b = valueOf(vals, i);
        if (!b) {
            if (inserting)
                vals.emplace_back(i, uid);
            return;
        }
        std::string v;
        // A null or a number counts as a foreign owner, so a row cannot be given away or left
        // without an agent.
        if (!isText(b, &v) || v != uid)
            fail(postgrestError(403, "42501", rlsMessage(t)));
    };
    switch (t.owner) {
    case Owner::UserId:
        requireOwn("user_id");
        break;
    case Owner::Self:
        requireOwn("id");
        break;
    case Owner::Delivery:
        for (auto [col, table] :
             {std::pair{"subscriber_id", "subscribers"}, std::pair{"ration_id", "rations"}}) {
            const Bound *b = valueOf(vals, t.column(col));
            // On insert a link left out is refused further down, because isText is false for it;
            // on update it simply stays as stored.
            if (!b && !inserting)
                continue;
            std::string v;
            if (!isText(b, &v) || !ownsRow(table, v, uid))
                fail(postgrestError(403, "42501", rlsMessage(t)));
        }
        break;
    case Owner::ReadOnly:
        break;
    }
    if (t.name == "subscribers") {
        std::string v;
        const Bound *b = valueOf(vals, t.column("contractor_id"));
        // The contractor is optional: missing or null passes. One that is not the agent's is
        // reported like a key that does not exist.
        if (isText(b, &v) && !ownsRow("contractors", v, uid))
            fail(postgrestError(409, "23503",
                                "insert or update on table \"subscribers\" violates foreign key constraint "
                                "\"subscribers_contractor_id_fkey\"",
                                "Key (contractor_id)=(" + v + ") is not present in table \"contractors\"."));
    }
    // An adjustment belongs to one of the agent's rations, and is written by
    // the account signed in (the hosted policies' checks).
    if (t.name == "stock_adjustments") {
        requireOwn("created_by");
        std::string v;
        // Looked up only after requireOwn, which may have appended to `vals` and so moved its
        // elements.
        const Bound *b = valueOf(vals, t.column("ration_id"));
        // Required on insert and checked on update when sent; null is refused in both cases.
        if ((b || inserting) && (!isText(b, &v) || !ownsRow("rations", v, uid)))
            fail(postgrestError(403, "42501", rlsMessage(t)));
    }
    // A notice may name a ration, which must be the agent's own too (the
    // hosted policy's check).
    if (t.name == "family_notices") {
        std::string v;
        const Bound *b = valueOf(vals, t.column("ration_id"));
        if (isText(b, &v) && !ownsRow("rations", v, uid))
            fail(postgrestError(403, "42501", rlsMessage(t)));
    }
}

// ---- a closed ration -------------------------------------------------------------

bool Records::rationClosed(const std::string &rationId, const std::string &uid)
{
    // Only the agent's own rations count, as a hosted project's check reads
    // them under row-level security: another agent's is refused as his.
    sqlite3_stmt *st =
        m_c.db.prepare("SELECT 1 FROM rations WHERE id = ? AND user_id = ? AND closed_at IS NOT NULL");
    sqlite3_bind_text(st, 1, rationId.data(), int(rationId.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, uid.data(), int(uid.size()), SQLITE_TRANSIENT);
    const bool closed = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    return closed;
}

// Called before each write by a client: `old` is null for an insert and `vals` is null for a
// delete. It ends the request when a closed ration would be touched, and otherwise does nothing.
void Records::guardRation(const Table &t, const Row *old, const Values *vals, const std::string &uid)
{
    const auto refuse = [] {
        fail(postgrestError(400, rationlock::kClosedCode, rationlock::kClosedMessage, {},
                            rationlock::kClosedHint));
    };
    if (t.name == "rations") {
        const int closedAt = t.column("closed_at");
        // A closed ration can be neither changed nor deleted, whatever the values are.
        if (old && (*old)[size_t(closedAt)].type != SQLITE_NULL)
            refuse();
        if (!vals)
            return;
        // A state column may be sent as it stands (a whole row written
        // back), never changed.
        for (const auto &[c, b] : *vals) {
            if (!rationlock::stateColumn(t.columns[size_t(c)].name))
                continue;
            const Cell *stored = old ? &(*old)[size_t(c)] : nullptr;
            // NULL equals a stored NULL, or a row that does not exist yet; text must match
            // exactly. So a new ration may name its state columns only as null.
            const bool same = std::holds_alternative<std::monostate>(b)
                                  ? !stored || stored->type == SQLITE_NULL
                                  : stored && stored->type == SQLITE_TEXT && isText(&b) &&
                                        std::get<std::string>(b) == stored->s;
            if (!same)
                fail(postgrestError(403, "42501", rationlock::kStateMessage));
        }
        return;
    }
    if (rationlock::guarded(t)) {
        const int col = t.column("ration_id");
        // Both ends are checked: a record may neither leave a closed ration nor be moved into one.
        if (old && (*old)[size_t(col)].type == SQLITE_TEXT && rationClosed((*old)[size_t(col)].s, uid))
            refuse();
        std::string named;
        if (vals && isText(valueOf(*vals, col), &named) && rationClosed(named, uid))
            refuse();
    }
    // A family removed takes its records with it (a cascading key): not
    // while one of them belongs to a closed ration.
    if (t.name == "subscribers" && old && !vals)
        for (const Table &g : tables()) {
            if (!rationlock::guarded(g) || g.column("subscriber_id") < 0)
                continue;
            sqlite3_stmt *st = m_c.db.prepare("SELECT 1 FROM " + quoteIdent(g.name) +
                                              " AS g JOIN rations r ON r.id = g.ration_id WHERE "
                                              "g.subscriber_id = ? AND r.closed_at IS NOT NULL "
                                              "LIMIT 1");
            const std::string &family = (*old)[0].s;
            sqlite3_bind_text(st, 1, family.data(), int(family.size()), SQLITE_TRANSIENT);
            const bool found = sqlite3_step(st) == SQLITE_ROW;
            sqlite3_reset(st);
            if (found)
                refuse();
        }
}

// The way past guardRation: it writes the state columns that a client may not, so `vals` must come
// from the server's own logic. Ownership still counts: a ration that is missing or another agent's
// gives nullopt, with nothing written and no event.
std::optional<Row> Records::setRationState(const std::string &rationId, const Values &vals,
                                           const std::string &uid, std::vector<ChangeEvent> &events)
{
    const Table &t = *findTable("rations");
    Query q;
    Condition leaf;
    leaf.type = Condition::Leaf;
    leaf.filter = Filter{"id", "eq", rationId, {}};
    q.where.children.push_back(std::move(leaf));
    std::vector<std::pair<int64_t, Row>> targets = matching(t, q, uid);
    if (targets.empty())
        return std::nullopt;
    Row row = updateRow(t, targets[0].first, vals);
    addEvent(events, t, "UPDATE", row, std::move(targets[0].second));
    return row;
}

// ---- writes ------------------------------------------------------------------

std::vector<Row> Records::insert(const Table &t, const std::vector<json::Value> &objects,
                                 const std::optional<std::vector<std::string>> &columns,
                                 const std::optional<Upsert> &upsert, const std::string &uid,
                                 std::vector<ChangeEvent> &events)
{
    std::vector<Row> rows;
    for (const json::Value &o : objects) {
        Values vals = rowValues(t, o, columns);
        // At this point it is not known whether a row exists, so only the new values are checked;
        // an upsert that finds a row is checked again against it below.
        guardRation(t, nullptr, &vals, uid);
        checkNewValues(t, vals, uid, true);
        if (upsert) {
            std::optional<std::pair<int64_t, Row>> existing = findConflict(t, upsert->conflict, vals);
            if (existing) {
                // The key may belong to another agent's row. It must be refused here, or the
                // upsert would overwrite that row.
                if (!rowVisible(t, existing->first, uid))
                    fail(postgrestError(
                        403, "42501",
                        "new row violates row-level security policy (USING expression) for table \"" +
                            t.name + "\""));
                // The existing row stays as it is; it is not among the returned rows and makes no
                // event.
                if (upsert->ignore)
                    continue;
                // The key columns are left out, as they are what the row was found by.
                Values changes;
                for (auto &[c, b] : vals)
                    if (std::find(upsert->conflict.begin(), upsert->conflict.end(), c) ==
                        upsert->conflict.end())
                        changes.emplace_back(c, b);
                guardRation(t, &existing->second, &changes, uid);
                Row row = updateRow(t, existing->first, changes);
                // Copied before the move on the next line hands the row over to the event.
                rows.push_back(row);
                addEvent(events, t, "UPDATE", std::move(row), std::move(existing->second));
                continue;
            }
        }
        Row row = insertRow(t, std::move(vals));
        rows.push_back(row);
        addEvent(events, t, "INSERT", std::move(row), {});
    }
    return rows;
}

std::vector<Row> Records::update(const Table &t, const Query &q, Values vals, const std::string &uid,
                                 std::vector<ChangeEvent> &events)
{
    std::vector<std::pair<int64_t, Row>> targets = matching(t, q, uid);
    // All targets are checked before the first is written, so one closed ration among them refuses
    // the request with no row changed.
    for (const auto &target : targets)
        guardRation(t, &target.second, &vals, uid);
    // When nothing matched the values are not checked, and the answer is an empty list, not an
    // error.
    if (!targets.empty())
        checkNewValues(t, vals, uid, false);
    std::vector<Row> rows;
    for (auto &[rowid, old] : targets) {
        Row row = updateRow(t, rowid, vals);
        rows.push_back(row);
        // Without values updateRow only reads the row back, so there is no change to report.
        if (!vals.empty())
            addEvent(events, t, "UPDATE", std::move(row), std::move(old));
    }
    return rows;
}

std::vector<Row> Records::remove(const Table &t, const Query &q, const std::string &uid,
                                 std::vector<ChangeEvent> &events)
{
    std::vector<std::pair<int64_t, Row>> targets = matching(t, q, uid);
    std::vector<Row> rows;
    Db &db = m_c.db;
    const Table *subs = findTable("subscribers");
    for (const auto &target : targets)
        guardRation(t, &target.second, nullptr, uid);
    for (auto &[rowid, old] : targets) {
        // Families linked to a deleted contractor lose the link; their
        // watchers see that as an update.
        std::vector<std::pair<int64_t, Row>> linked;
        // Collected before the delete, because afterwards contractor_id no longer leads to these
        // families.
        if (t.name == "contractors") {
            sqlite3_stmt *st =
                db.prepare("SELECT rowid," + columnList(*subs) + " FROM subscribers WHERE contractor_id = ?");
            sqlite3_bind_text(st, 1, old[0].s.data(), int(old[0].s.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                linked.emplace_back(sqlite3_column_int64(st, 0), readRow(st, 1, int(subs->columns.size())));
            sqlite3_reset(st);
        }
        // Taken while `old` is still whole; the events of the ration's adjustments use the same
        // owner.
        std::string owner = ownerOf(t, old);
        // A ration's adjustments go with it, each recorded as removed (as a
        // hosted project's cascade fires their trigger).
        if (t.name == "rations") {
            const Table *adjustments = findTable("stock_adjustments");
            sqlite3_stmt *st = db.prepare("SELECT rowid," + columnList(*adjustments) +
                                          " FROM stock_adjustments WHERE ration_id = ?");
            sqlite3_bind_text(st, 1, old[0].s.data(), int(old[0].s.size()), SQLITE_TRANSIENT);
            std::vector<std::pair<int64_t, Row>> gone;
            // All adjustments are read before the first is deleted, so the SELECT is finished and
            // reset by the time its table changes.
            while (sqlite3_step(st) == SQLITE_ROW)
                gone.emplace_back(sqlite3_column_int64(st, 0),
                                  readRow(st, 1, int(adjustments->columns.size())));
            sqlite3_reset(st);
            for (auto &[arow, aold] : gone) {
                sqlite3_stmt *del = db.prepare("DELETE FROM stock_adjustments WHERE rowid = ?");
                sqlite3_bind_int64(del, 1, arow);
                const int drc = sqlite3_step(del);
                sqlite3_reset(del);
                if (drc != SQLITE_DONE)
                    throw db.lastError();
                ChangeEvent e;
                e.table = adjustments;
                e.type = "DELETE";
                e.owner = owner;
                e.oldRecord = std::move(aold);
                events.push_back(std::move(e));
            }
        }
        sqlite3_stmt *st = db.prepare("DELETE FROM " + quoteIdent(t.name) + " WHERE rowid = ?");
        sqlite3_bind_int64(st, 1, rowid);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw db.lastError();
        // Copied first, since the event below takes the contents of `old`.
        rows.push_back(old);
        ChangeEvent e;
        e.table = &t;
        e.type = "DELETE";
        e.owner = owner;
        e.oldRecord = std::move(old);
        events.push_back(std::move(e));
        // Read again after the delete, so the event shows the families without their link, next to
        // the row as it was. These events follow the contractor's own.
        for (auto &[lrow, lold] : linked)
            addEvent(events, *subs, "UPDATE", rowById(*subs, lrow), std::move(lold));
    }
    return rows;
}

// Expects values that have passed the checks. RETURNING gives back the stored row, with the
// defaults the database filled in for columns not sent.
Row Records::insertRow(const Table &t, Values vals)
{
    // Column 0 is the id; one sent by the client is kept.
    if (!valueOf(vals, 0))
        vals.emplace_back(0, randomUuid());
    // Cannot name a column twice, because rowValues has left these columns out.
    for (size_t i = 0; i < t.columns.size(); ++i)
        if (t.columns[i].serverTime)
            vals.emplace_back(int(i), isoNow());
    std::string sql = "INSERT INTO " + quoteIdent(t.name) + " (";
    std::string qs;
    std::vector<Bound> binds;
    for (size_t k = 0; k < vals.size(); ++k) {
        if (k) {
            sql += ',';
            qs += ',';
        }
        sql += quoteIdent(t.columns[size_t(vals[k].first)].name);
        qs += '?';
        binds.push_back(vals[k].second);
    }
    sql += ") VALUES (" + qs + ") RETURNING " + columnList(t);
    sqlite3_stmt *st = m_c.db.prepare(sql);
    m_c.db.bind(st, binds);
    return stepReturningRow(st, t);
}

Row Records::updateRow(const Table &t, int64_t rowid, const Values &vals)
{
    std::string sql = "UPDATE " + quoteIdent(t.name) + " SET ";
    std::vector<Bound> binds;
    bool any = false;
    for (auto &[c, b] : vals) {
        if (any)
            sql += ',';
        any = true;
        sql += quoteIdent(t.columns[size_t(c)].name) + " = ?";
        binds.push_back(b);
    }
    // An UPDATE with an empty SET list is not valid SQL; the row is read as it stands, so the
    // caller still gets one back.
    if (!any)
        return rowById(t, rowid);
    sql += " WHERE rowid = ? RETURNING " + columnList(t);
    // Bound last, because its question mark comes after those of the SET list.
    binds.push_back(rowid);
    sqlite3_stmt *st = m_c.db.prepare(sql);
    m_c.db.bind(st, binds);
    return stepReturningRow(st, t);
}

// Runs an INSERT or UPDATE ... RETURNING that yields exactly one row.
Row Records::stepReturningRow(sqlite3_stmt *st, const Table &t)
{
    int rc = sqlite3_step(st);
    if (rc != SQLITE_ROW) {
        // The error is taken before the reset, so it describes the failed step, such as a violated
        // constraint.
        DbError e = m_c.db.lastError();
        sqlite3_reset(st);
        throw e;
    }
    Row row = readRow(st, 0, int(t.columns.size()));
    // The second step brings the statement to its end; a reset while a row is still pending would
    // leave it unfinished. The row was copied out before, as its column data does not outlive the
    // step.
    rc = sqlite3_step(st);
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw m_c.db.lastError();
    return row;
}

void Records::addEvent(std::vector<ChangeEvent> &events, const Table &t, const char *type, Row rec, Row old)
{
    ChangeEvent e;
    e.table = &t;
    e.type = type;
    // The owner must be worked out before the two moves below empty the rows. The new row decides;
    // the old one is used only when there is no new one.
    e.owner = ownerOf(t, rec.empty() ? old : rec);
    e.record = std::move(rec);
    e.oldRecord = std::move(old);
    events.push_back(std::move(e));
}

} // namespace sbserver
