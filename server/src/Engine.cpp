#include "Engine.h"

#include "Json.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace sbserver {

namespace {

struct ApiError {
    HttpResponse response;
};

[[noreturn]] void fail(HttpResponse r)
{
    throw ApiError{std::move(r)};
}

void appendNullable(std::string &out, const std::string &s)
{
    if (s.empty())
        out += "null";
    else
        json::appendString(out, s);
}

bool iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string trimmed(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

using Members = std::vector<std::pair<std::string, json::Value>>;

const json::Value *member(const Members &m, std::string_view key)
{
    for (auto &[k, v] : m)
        if (k == key)
            return &v;
    return nullptr;
}

std::optional<std::string> stringMember(const Members &m, std::string_view key)
{
    const json::Value *v = member(m, key);
    if (!v || v->kind != json::Kind::String)
        return std::nullopt;
    return json::decodeString(v->raw);
}

size_t utf8Length(std::string_view s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool plausibleEmail(const std::string &e)
{
    size_t at = e.find('@');
    if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos || e.size() > 255)
        return false;
    std::string domain = e.substr(at + 1);
    size_t dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.')
        return false;
    for (unsigned char c : e)
        if (c <= ' ' || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"'
            || c == '[' || c == ']' || c == '\\')
            return false;
    return true;
}

// Strict number text: what a JSON number or a PostgreSQL numeric accepts.
std::optional<Bound> parseNumber(std::string_view s)
{
    std::string t = trimmed(s);
    if (t.empty())
        return std::nullopt;
    json::Value v;
    std::string candidate = t;
    if (candidate[0] == '+')
        candidate.erase(0, 1);
    // Accept forms like "5." or ".5" that numeric takes, by normalising them.
    if (!candidate.empty() && candidate.back() == '.')
        candidate += '0';
    if (!candidate.empty() && candidate[0] == '.')
        candidate = "0" + candidate;
    if (candidate.size() > 1 && candidate[0] == '-' && candidate[1] == '.')
        candidate.insert(1, "0");
    if (!json::parse(candidate, v) || v.kind != json::Kind::Number)
        return std::nullopt;
    if (json::isIntegerLiteral(candidate)) {
        int64_t i;
        auto r = std::from_chars(candidate.data(), candidate.data() + candidate.size(), i);
        if (r.ec == std::errc() && r.ptr == candidate.data() + candidate.size())
            return Bound{i};
    }
    double d = std::strtod(candidate.c_str(), nullptr);
    if (!std::isfinite(d))
        return std::nullopt;
    return Bound{d};
}

// A date-time without zone in the form PostgreSQL gives back for a timestamp
// column (2024-05-01T00:00:00, fraction without trailing zeros), so that values
// compare in time order as text. An offset or Z is dropped, as timestamp does.
std::optional<std::string> canonicalLocalTime(std::string_view s)
{
    auto digits = [&](size_t at, size_t n) {
        if (at + n > s.size())
            return false;
        for (size_t i = 0; i < n; ++i)
            if (!std::isdigit(static_cast<unsigned char>(s[at + i])))
                return false;
        return true;
    };
    if (!digits(0, 4) || s.size() < 10 || s[4] != '-' || !digits(5, 2) || s[7] != '-' || !digits(8, 2))
        return std::nullopt;
    int month = std::atoi(std::string(s.substr(5, 2)).c_str()), day = std::atoi(std::string(s.substr(8, 2)).c_str());
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    std::string out(s.substr(0, 10));
    std::string hh = "00", mm = "00", ss = "00", frac;
    size_t p = 10;
    if (p < s.size() && (s[p] == 'T' || s[p] == ' ')) {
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
                frac = std::string(s.substr(start, std::min<size_t>(p - start, 6)));
                while (!frac.empty() && frac.back() == '0')
                    frac.pop_back();
            }
        }
    }
    if (std::atoi(hh.c_str()) > 24 || std::atoi(mm.c_str()) > 59 || std::atoi(ss.c_str()) > 60)
        return std::nullopt;
    if (p < s.size()) {
        std::string_view zone = s.substr(p);
        bool ok = zone == "Z" || ((zone[0] == '+' || zone[0] == '-') && zone.size() >= 3 && zone.size() <= 6);
        if (!ok)
            return std::nullopt;
    }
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

const Column &columnOf(const Table &t, const std::string &name)
{
    int i = t.column(name);
    if (i < 0)
        fail(missingColumn(t, name));
    return t.columns[size_t(i)];
}

// A value sent for a column, converted to what is stored.
Bound storedValue(const Table &t, const Column &c, const json::Value &v)
{
    if (v.kind == json::Kind::Null)
        return std::monostate{};
    auto bad = [&](const char *type) {
        fail(postgrestError(400, "22P02",
                            std::string("invalid input syntax for type ") + type + ": "
                                + std::string(v.raw.substr(0, 200))));
    };
    switch (c.type) {
    case ColType::Json:
        return std::string(v.raw);
    case ColType::Text:
        if (c.localTime) {
            auto t = v.kind == json::Kind::String ? canonicalLocalTime(json::decodeString(v.raw)) : std::nullopt;
            if (!t)
                fail(postgrestError(400, "22007", "invalid input syntax for type timestamp: " + std::string(v.raw.substr(0, 100))));
            return *t;
        }
        if (v.kind == json::Kind::String)
            return json::decodeString(v.raw);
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
        fail(postgrestError(404, "42883", "operator does not exist: jsonb = unknown",
                            {}, "No operator matches the given name and argument types."));
    }
    return v;
}

void conditionSql(const Table &t, const Condition &c, std::string &sql, std::vector<Bound> &binds)
{
    if (c.negate)
        sql += "NOT ";
    if (c.type != Condition::Leaf) {
        if (c.children.empty()) {
            sql += "1";
            return;
        }
        sql += '(';
        for (size_t i = 0; i < c.children.size(); ++i) {
            if (i)
                sql += c.type == Condition::Or ? " OR " : " AND ";
            conditionSql(t, c.children[i], sql, binds);
        }
        sql += ')';
        return;
    }
    const Filter &f = c.filter;
    const Column &col = columnOf(t, f.column);
    std::string name = quoteIdent(col.name);
    if (f.op == "is") {
        if (f.value == "null" || f.value == "unknown") {
            sql += '(' + name + " IS NULL)";
        } else if (f.value == "not_null") {
            sql += '(' + name + " IS NOT NULL)";
        } else {
            if (col.type != ColType::Bool)
                fail(postgrestError(400, "42804", "argument of IS " + f.value + " must be type boolean, not type "
                                                      + col.pgType));
            sql += '(' + name + (f.value == "true" ? " = 1)" : " = 0)");
        }
        return;
    }
    if (f.op == "in") {
        if (f.list.empty()) {
            sql += "(0)";
            return;
        }
        sql += '(' + name + " IN (";
        for (size_t i = 0; i < f.list.size(); ++i) {
            sql += i ? ",?" : "?";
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
        std::replace(pattern.begin(), pattern.end(), '*', '%');
        if (f.op == "ilike") {
            sql += "(lower(" + name + ") LIKE lower(?))";
        } else {
            sql += '(' + name + " LIKE ?)";
        }
        binds.push_back(pattern);
        return;
    }
    static const std::map<std::string, std::string> ops = {
        {"eq", "="}, {"neq", "<>"}, {"gt", ">"}, {"gte", ">="}, {"lt", "<"}, {"lte", "<="}};
    sql += '(' + name + ' ' + ops.at(f.op) + " ?)";
    binds.push_back(filterValue(col, f.value));
}

// The rows an agent may see, as an SQL condition.
std::string ownerSql(const Table &t, const std::string &uid, bool write, std::vector<Bound> &binds)
{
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
        binds.push_back(uid);
        binds.push_back(uid);
        return "(\"subscriber_id\" IN (SELECT id FROM subscribers WHERE user_id = ?) AND "
               "\"ration_id\" IN (SELECT id FROM rations WHERE user_id = ?))";
    case Owner::ReadOnly:
        return write ? "0" : "1";
    }
    return "0";
}

struct Projection {
    std::vector<int> columns;       // table column indexes
    std::vector<std::string> keys;  // "\"name\":" ready to append
};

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

struct Prefer {
    bool representation = false;
    bool merge = false;
    bool ignore = false;
    bool count = false;
};

Prefer parsePrefer(const HttpRequest &r)
{
    Prefer p;
    for (auto &[k, v] : r.headers) {
        if (k != "prefer")
            continue;
        size_t start = 0;
        while (start <= v.size()) {
            size_t comma = v.find(',', start);
            if (comma == std::string::npos)
                comma = v.size();
            std::string tok = trimmed(std::string_view(v).substr(start, comma - start));
            if (tok == "return=representation") p.representation = true;
            else if (tok == "resolution=merge-duplicates") p.merge = true;
            else if (tok == "resolution=ignore-duplicates") p.ignore = true;
            else if (tok.rfind("count=", 0) == 0) p.count = true;
            start = comma + 1;
        }
    }
    return p;
}

bool wantsSingle(const HttpRequest &r)
{
    const std::string *a = r.header("accept");
    return a && a->find("application/vnd.pgrst.object+json") != std::string::npos;
}

HttpResponse jsonResponse(int status, std::string body)
{
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

HttpResponse emptyResponse(int status)
{
    HttpResponse r;
    r.status = status;
    r.contentType.clear();
    return r;
}

HttpResponse singleOrArray(const HttpRequest &req, int status, std::vector<std::string> objects,
                           std::optional<int64_t> total = std::nullopt)
{
    if (wantsSingle(req)) {
        if (objects.size() != 1)
            fail(postgrestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                "The result contains " + std::to_string(objects.size()) + " rows"));
        HttpResponse r = jsonResponse(status, std::move(objects[0]));
        r.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
        return r;
    }
    size_t size = 2;
    for (auto &o : objects)
        size += o.size() + 1;
    std::string body;
    body.reserve(size);
    body += '[';
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i)
            body += ',';
        body += objects[i];
    }
    body += ']';
    HttpResponse r = jsonResponse(status, std::move(body));
    std::string range = objects.empty() ? "*" : "0-" + std::to_string(objects.size() - 1);
    r.headers.emplace_back("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
    return r;
}

} // namespace

const std::string *HttpRequest::header(std::string_view lowerName) const
{
    for (auto &[k, v] : headers)
        if (k == lowerName)
            return &v;
    return nullptr;
}

HttpResponse postgrestError(int status, const std::string &code, const std::string &message,
                            const std::string &details, const std::string &hint)
{
    std::string b = "{\"code\":";
    json::appendString(b, code);
    b += ",\"details\":";
    appendNullable(b, details);
    b += ",\"hint\":";
    appendNullable(b, hint);
    b += ",\"message\":";
    json::appendString(b, message);
    b += '}';
    return jsonResponse(status, std::move(b));
}

HttpResponse authError(int status, const std::string &code, const std::string &message)
{
    std::string b = "{\"code\":";
    json::appendString(b, code);
    b += ",\"message\":";
    json::appendString(b, message);
    if (code == "weak_password")
        b += ",\"weak_password\":{\"reasons\":[\"length\"]}";
    b += '}';
    HttpResponse r = jsonResponse(status, std::move(b));
    r.headers.emplace_back("X-Supabase-Api-Version", "2024-01-01");
    r.headers.emplace_back("x-sb-error-code", code);
    return r;
}

// ---------------------------------------------------------------------------

struct Engine::Impl {
    EngineOptions options;
    Db db;
    std::unique_ptr<Jwt> jwt;
    Engine *q = nullptr;
    std::map<std::string, size_t> sizeHints;

    std::string issuer() const { return q->m_baseUrl + "/auth/v1"; }

    // ---- shared helpers ---------------------------------------------------

    Claims requestClaims(const HttpRequest &r, bool authApi)
    {
        Claims c;
        const std::string *auth = r.header("authorization");
        std::string token;
        if (auth && auth->size() > 7 && iequals(auth->substr(0, 7), "bearer "))
            token = trimmed(auth->substr(7));
        else if (const std::string *key = r.header("apikey"))
            token = *key;
        TokenProblem p = jwt->verify(token, c);
        if (p == TokenProblem::None && (c.role == "anon" || (c.role == "authenticated" && !c.sub.empty())))
            return c;
        if (authApi)
            fail(authError(403, "bad_jwt",
                           p == TokenProblem::Expired ? "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"
                                                      : "invalid JWT: unable to parse or verify signature, signature is invalid"));
        HttpResponse e = p == TokenProblem::Expired
            ? postgrestError(401, "PGRST303", "JWT expired")
            : postgrestError(401, "PGRST301", p == TokenProblem::MissingClaims ? "JWT claims are missing or invalid"
                                                                                : "JWT could not be verified");
        e.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        fail(std::move(e));
    }

    static Prefer pref(const HttpRequest &r) { return parsePrefer(r); }

    static std::string uidOf(const Claims &c) { return c.role == "authenticated" ? c.sub : std::string(); }

    Row selectRowById(const Table &t, int64_t rowid)
    {
        sqlite3_stmt *st = db.prepare("SELECT " + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE rowid = ?");
        sqlite3_bind_int64(st, 1, rowid);
        Row r;
        if (sqlite3_step(st) == SQLITE_ROW)
            r = readRow(st, 0, int(t.columns.size()));
        sqlite3_reset(st);
        return r;
    }

    std::string ownerOf(const Table &t, const Row &row)
    {
        switch (t.owner) {
        case Owner::UserId:
            return row[size_t(t.column("user_id"))].s;
        case Owner::Self:
            return row[0].s;
        case Owner::Delivery: {
            sqlite3_stmt *st = db.prepare("SELECT user_id FROM subscribers WHERE id = ?");
            const Cell &c = row[size_t(t.column("subscriber_id"))];
            sqlite3_bind_text(st, 1, c.s.data(), int(c.s.size()), SQLITE_TRANSIENT);
            std::string owner;
            if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_type(st, 0) == SQLITE_TEXT)
                owner = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            sqlite3_reset(st);
            return owner.empty() ? std::string("\x01") : owner; // nobody when orphaned
        }
        case Owner::ReadOnly:
            return {};
        }
        return {};
    }

    bool ownsRow(const std::string &table, const std::string &id, const std::string &uid)
    {
        sqlite3_stmt *st = db.prepare("SELECT 1 FROM " + quoteIdent(table) + " WHERE id = ? AND user_id = ?");
        sqlite3_bind_text(st, 1, id.data(), int(id.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, uid.data(), int(uid.size()), SQLITE_TRANSIENT);
        bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
        return found;
    }

    void translateDbError(const DbError &e, const Table *t)
    {
        std::string name = t ? t->name : "table";
        switch (e.code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            fail(postgrestError(409, "23505", "duplicate key value violates unique constraint \"" + name + "_key\"",
                                e.message));
        case SQLITE_CONSTRAINT_FOREIGNKEY:
            fail(postgrestError(409, "23503", "insert or update on table \"" + name + "\" violates foreign key constraint",
                                e.message));
        case SQLITE_CONSTRAINT_CHECK:
            fail(postgrestError(400, "23514", "new row for relation \"" + name + "\" violates check constraint", e.message));
        case SQLITE_CONSTRAINT_NOTNULL:
            fail(postgrestError(400, "23502", "null value violates not-null constraint", e.message));
        case SQLITE_ERROR:
        case SQLITE_TOOBIG:
        case SQLITE_RANGE:
            // Raised while preparing: the request's shape (filters, lists) is
            // beyond what one statement takes.
            fail(postgrestError(400, "54001", "the request is too complex", e.message));
        case SQLITE_FULL:
            fail(postgrestError(507, "53100", "could not write: disk full"));
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            fail(postgrestError(503, "55P03", "the database is busy, try again"));
        default:
            fail(postgrestError(500, "XX000", "internal database error"));
        }
    }

    // ---- REST --------------------------------------------------------------

    HttpResponse rest(const HttpRequest &r, const std::string &tableName, std::vector<ChangeEvent> &events)
    {
        Claims claims = requestClaims(r, false);
        const Table *t = findTable(tableName);
        if (!t)
            fail(postgrestError(404, "PGRST205", "Could not find the table 'public." + tableName + "' in the schema cache"));
        Query query;
        QueryError qe;
        if (!parseQuery(r.query, query, qe))
            fail(postgrestError(400, qe.code, qe.message, qe.details));
        std::string uid = uidOf(claims);
        // Table rights come before row checks: the public key alone has none,
        // and a few tables are read-only or cannot lose rows through the API.
        int right = r.method == "GET" || r.method == "HEAD" ? Read
            : r.method == "POST"                           ? Insert
            : r.method == "PATCH"                          ? Update
            : r.method == "DELETE"                         ? Delete
                                                           : 0;
        if (right && (uid.empty() || !(t->rights & right)))
            fail(postgrestError(uid.empty() ? 401 : 403, "42501", "permission denied for table " + t->name));
        if (right == Insert && (pref(r).merge || pref(r).ignore) && !(t->rights & Update))
            fail(postgrestError(403, "42501", "permission denied for table " + t->name));
        if (r.method == "GET" || r.method == "HEAD")
            return select(r, *t, query, uid);
        if (r.method == "POST")
            return insert(r, *t, query, uid, events);
        if (r.method == "PATCH")
            return update(r, *t, query, uid, events);
        if (r.method == "DELETE")
            return remove(r, *t, query, uid, events);
        fail(postgrestError(405, "PGRST117", "Unsupported HTTP method: " + r.method));
    }

    void orderSql(const Table &t, const Query &q, std::string &sql)
    {
        sql += " ORDER BY ";
        for (const OrderItem &o : q.order) {
            const Column &c = columnOf(t, o.column);
            sql += quoteIdent(c.name);
            sql += o.descending ? " DESC" : " ASC";
            bool nullsFirst = o.nulls == OrderItem::Default ? o.descending : o.nulls == OrderItem::First;
            sql += nullsFirst ? " NULLS FIRST, " : " NULLS LAST, ";
        }
        sql += "rowid";
    }

    HttpResponse select(const HttpRequest &r, const Table &t, const Query &q, const std::string &uid)
    {
        Projection p = projection(t, q.select);
        std::vector<Bound> binds;
        std::string where = ownerSql(t, uid, false, binds);
        std::string cond;
        std::vector<Bound> condBinds;
        conditionSql(t, q.where, cond, condBinds);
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
        if (q.limit || q.offset) {
            sql += " LIMIT ? OFFSET ?";
            binds.push_back(q.limit ? *q.limit : int64_t(-1));
            binds.push_back(q.offset ? *q.offset : int64_t(0));
        }
        std::optional<int64_t> total;
        Prefer pref = parsePrefer(r);
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        std::string body;
        // The same request shape tends to give the same size of answer.
        size_t &hint = sizeHints[sql];
        body.reserve(hint + hint / 8 + 4096);
        body += '[';
        size_t n = 0;
        int rc;
        const size_t cols = p.columns.size();
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (n++)
                body += ',';
            body += '{';
            for (size_t k = 0; k < cols; ++k) {
                if (k)
                    body += ',';
                body += p.keys[k];
                appendColumn(body, t.columns[size_t(p.columns[k])].type, st, int(k));
            }
            body += '}';
        }
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
        body += ']';
        hint = body.size();
        if (pref.count) {
            std::vector<Bound> cb(binds.begin(), binds.end() - ((q.limit || q.offset) ? 2 : 0));
            sqlite3_stmt *cs = db.prepare("SELECT count(*)" + from);
            db.bind(cs, cb);
            if (sqlite3_step(cs) == SQLITE_ROW)
                total = sqlite3_column_int64(cs, 0);
            sqlite3_reset(cs);
        }
        if (wantsSingle(r)) {
            if (n != 1)
                fail(postgrestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                                    "The result contains " + std::to_string(n) + " rows"));
            HttpResponse res = jsonResponse(200, body.substr(1, body.size() - 2));
            res.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
            return res;
        }
        HttpResponse res = jsonResponse(200, std::move(body));
        int64_t first = q.offset ? *q.offset : 0;
        std::string range = n ? std::to_string(first) + "-" + std::to_string(first + int64_t(n) - 1) : "*";
        res.headers.emplace_back("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
        if (r.method == "HEAD")
            res.body.clear();
        return res;
    }

    using Values = std::vector<std::pair<int, Bound>>; // column index, value

    // The columns a write may set, from one JSON object of the body.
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
            if (only && std::find(only->begin(), only->end(), k) == only->end())
                continue;
            int i = t.column(k);
            if (i < 0)
                fail(postgrestError(400, "PGRST204", "Could not find the '" + k + "' column of '" + t.name
                                                         + "' in the schema cache"));
            const Column &c = t.columns[size_t(i)];
            if (c.serverTime)
                continue;
            Bound b = storedValue(t, c, v);
            if (c.name == "id" && !std::holds_alternative<std::string>(b))
                fail(postgrestError(400, "22P02", "invalid input syntax for type uuid: " + std::string(v.raw.substr(0, 100))));
            if (seen.insert(i).second)
                out.emplace_back(i, std::move(b));
            else
                for (auto &[ci, cb] : out)
                    if (ci == i)
                        cb = std::move(b);
        }
        return out;
    }

    static const Bound *valueOf(const Values &vals, int col)
    {
        for (auto &[c, b] : vals)
            if (c == col)
                return &b;
        return nullptr;
    }

    static bool isText(const Bound *b, std::string *out = nullptr)
    {
        if (!b || !std::holds_alternative<std::string>(*b))
            return false;
        if (out)
            *out = std::get<std::string>(*b);
        return true;
    }

    // Checks that the values keep the row with its agent (the check row-level
    // security makes in a hosted project), and that links point to his rows.
    void checkNewValues(const Table &t, Values &vals, const std::string &uid, bool inserting)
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
            for (auto [col, table] : {std::pair{"subscriber_id", "subscribers"}, std::pair{"ration_id", "rations"}}) {
                const Bound *b = valueOf(vals, t.column(col));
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
            if (isText(b, &v) && !ownsRow("contractors", v, uid))
                fail(postgrestError(409, "23503",
                                    "insert or update on table \"subscribers\" violates foreign key constraint \"subscribers_contractor_id_fkey\"",
                                    "Key (contractor_id)=(" + v + ") is not present in table \"contractors\"."));
        }
    }

    Row insertRow(const Table &t, Values vals)
    {
        if (!valueOf(vals, 0))
            vals.emplace_back(0, randomUuid());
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
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        return stepReturningRow(st, t);
    }

    // Runs an INSERT or UPDATE ... RETURNING that yields exactly one row.
    Row stepReturningRow(sqlite3_stmt *st, const Table &t)
    {
        int rc = sqlite3_step(st);
        if (rc != SQLITE_ROW) {
            DbError e{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
            sqlite3_reset(st);
            throw e;
        }
        Row row = readRow(st, 0, int(t.columns.size()));
        rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
        return row;
    }

    Row updateRow(const Table &t, int64_t rowid, const Values &vals)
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
        if (!any)
            return selectRowById(t, rowid);
        sql += " WHERE rowid = ? RETURNING " + columnList(t);
        binds.push_back(rowid);
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        return stepReturningRow(st, t);
    }

    json::Value parseBody(const HttpRequest &r)
    {
        json::Value v;
        std::string err;
        if (r.body.empty() || !json::parse(r.body, v, &err))
            fail(postgrestError(400, "PGRST102", "Empty or invalid json", err));
        return v;
    }

    void addEvent(std::vector<ChangeEvent> &events, const Table &t, const char *type, Row rec, Row old)
    {
        ChangeEvent e;
        e.table = &t;
        e.type = type;
        e.owner = ownerOf(t, rec.empty() ? old : rec);
        e.record = std::move(rec);
        e.oldRecord = std::move(old);
        events.push_back(std::move(e));
    }

    std::vector<int> conflictColumns(const Table &t, const Query &q)
    {
        std::vector<std::string> names = q.onConflict ? *q.onConflict : t.uniqueKeys[0];
        for (const std::string &n : names)
            columnOf(t, n);
        for (const auto &key : t.uniqueKeys) {
            if (key.size() != names.size())
                continue;
            if (std::is_permutation(key.begin(), key.end(), names.begin())) {
                std::vector<int> cols;
                for (const std::string &n : names)
                    cols.push_back(t.column(n));
                return cols;
            }
        }
        fail(postgrestError(400, "42P10", "there is no unique or exclusion constraint matching the ON CONFLICT specification"));
    }

    HttpResponse insert(const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                        std::vector<ChangeEvent> &events)
    {
        Prefer pref = parsePrefer(r);
        Projection p = projection(t, q.select);
        if (q.columns)
            for (const std::string &c : *q.columns)
                if (t.column(c) < 0)
                    fail(postgrestError(400, "PGRST204", "Could not find the '" + c + "' column of '" + t.name
                                                             + "' in the schema cache"));
        json::Value body = parseBody(r);
        std::vector<json::Value> objects;
        if (body.kind == json::Kind::Array)
            json::elements(body, objects);
        else
            objects.push_back(body);
        bool upsert = pref.merge || pref.ignore;
        std::vector<int> conflict;
        if (upsert)
            conflict = conflictColumns(t, q);
        else if (q.onConflict)
            conflictColumns(t, q);

        std::vector<Row> rows;
        std::vector<ChangeEvent> local;
        for (const json::Value &o : objects) {
            Values vals = rowValues(t, o, q.columns);
            checkNewValues(t, vals, uid, true);
            if (upsert) {
                std::optional<std::pair<int64_t, Row>> existing = findConflict(t, conflict, vals);
                if (existing) {
                    if (!rowVisible(t, existing->first, uid))
                        fail(postgrestError(403, "42501", "new row violates row-level security policy (USING expression) for table \""
                                                              + t.name + "\""));
                    if (pref.ignore)
                        continue;
                    Values changes;
                    for (auto &[c, b] : vals)
                        if (std::find(conflict.begin(), conflict.end(), c) == conflict.end())
                            changes.emplace_back(c, b);
                    Row row = updateRow(t, existing->first, changes);
                    rows.push_back(row);
                    addEvent(local, t, "UPDATE", std::move(row), std::move(existing->second));
                    continue;
                }
            }
            Row row = insertRow(t, std::move(vals));
            rows.push_back(row);
            addEvent(local, t, "INSERT", std::move(row), {});
        }
        HttpResponse res = emptyResponse(201);
        if (pref.representation) {
            std::vector<std::string> objs;
            for (const Row &row : rows) {
                std::string s;
                appendProjected(s, t, p, row);
                objs.push_back(std::move(s));
            }
            res = singleOrArray(r, 201, std::move(objs));
        } else {
            res.headers.emplace_back("Content-Range", "*/*");
        }
        for (auto &e : local)
            events.push_back(std::move(e));
        return res;
    }

    std::optional<std::pair<int64_t, Row>> findConflict(const Table &t, const std::vector<int> &cols, const Values &vals)
    {
        std::string sql = "SELECT rowid," + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE ";
        std::vector<Bound> binds;
        for (size_t k = 0; k < cols.size(); ++k) {
            const Bound *b = valueOf(vals, cols[k]);
            if (!b || std::holds_alternative<std::monostate>(*b))
                return std::nullopt;
            if (k)
                sql += " AND ";
            sql += quoteIdent(t.columns[size_t(cols[k])].name) + " = ?";
            binds.push_back(*b);
        }
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        std::optional<std::pair<int64_t, Row>> out;
        if (sqlite3_step(st) == SQLITE_ROW)
            out.emplace(sqlite3_column_int64(st, 0), readRow(st, 1, int(t.columns.size())));
        sqlite3_reset(st);
        return out;
    }

    bool rowVisible(const Table &t, int64_t rowid, const std::string &uid)
    {
        std::vector<Bound> binds;
        std::string sql = "SELECT 1 FROM " + quoteIdent(t.name) + " WHERE rowid = ? AND " + ownerSql(t, uid, true, binds);
        binds.insert(binds.begin(), rowid);
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
        return found;
    }

    // The rows of the agent that the filters select, with their rowids.
    std::vector<std::pair<int64_t, Row>> matching(const Table &t, const Query &q, const std::string &uid)
    {
        std::vector<Bound> binds;
        std::string sql = "SELECT rowid," + columnList(t) + " FROM " + quoteIdent(t.name) + " WHERE "
            + ownerSql(t, uid, true, binds) + " AND ";
        conditionSql(t, q.where, sql, binds);
        if (!q.order.empty())
            orderSql(t, q, sql);
        if (q.limit) {
            sql += " LIMIT ? OFFSET ?";
            binds.push_back(*q.limit);
            binds.push_back(q.offset ? *q.offset : int64_t(0));
        }
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        std::vector<std::pair<int64_t, Row>> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out.emplace_back(sqlite3_column_int64(st, 0), readRow(st, 1, int(t.columns.size())));
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
        return out;
    }

    HttpResponse writeResult(const HttpRequest &r, const Table &t, const Query &q, const std::vector<Row> &rows)
    {
        Prefer pref = parsePrefer(r);
        if (!pref.representation) {
            HttpResponse res = emptyResponse(204);
            res.headers.emplace_back("Content-Range", rows.empty() ? "*/*" : "0-" + std::to_string(rows.size() - 1) + "/*");
            return res;
        }
        Projection p = projection(t, q.select);
        std::vector<std::string> objs;
        for (const Row &row : rows) {
            std::string s;
            appendProjected(s, t, p, row);
            objs.push_back(std::move(s));
        }
        return singleOrArray(r, 200, std::move(objs));
    }

    HttpResponse update(const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                        std::vector<ChangeEvent> &events)
    {
        projection(t, q.select);
        if (q.where.children.empty())
            fail(postgrestError(400, "21000", "UPDATE requires a WHERE clause"));
        json::Value body = parseBody(r);
        if (body.kind != json::Kind::Object)
            fail(postgrestError(400, "PGRST102", "Empty or invalid json", "An update takes one JSON object"));
        Values vals = rowValues(t, body, q.columns);
        std::vector<std::pair<int64_t, Row>> targets = matching(t, q, uid);
        if (!targets.empty())
            checkNewValues(t, vals, uid, false);
        std::vector<Row> rows;
        std::vector<ChangeEvent> local;
        for (auto &[rowid, old] : targets) {
            Row row = updateRow(t, rowid, vals);
            rows.push_back(row);
            if (!vals.empty())
                addEvent(local, t, "UPDATE", std::move(row), std::move(old));
        }
        HttpResponse res = writeResult(r, t, q, rows);
        for (auto &e : local)
            events.push_back(std::move(e));
        return res;
    }

    HttpResponse remove(const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                        std::vector<ChangeEvent> &events)
    {
        projection(t, q.select);
        if (q.where.children.empty())
            fail(postgrestError(400, "21000", "DELETE requires a WHERE clause"));
        std::vector<std::pair<int64_t, Row>> targets = matching(t, q, uid);
        std::vector<Row> rows;
        std::vector<ChangeEvent> local;
        const Table *subs = findTable("subscribers");
        for (auto &[rowid, old] : targets) {
            // Families linked to a deleted contractor lose the link; their
            // watchers see that as an update.
            std::vector<std::pair<int64_t, Row>> linked;
            if (t.name == "contractors") {
                sqlite3_stmt *st = db.prepare("SELECT rowid," + columnList(*subs) + " FROM subscribers WHERE contractor_id = ?");
                sqlite3_bind_text(st, 1, old[0].s.data(), int(old[0].s.size()), SQLITE_TRANSIENT);
                while (sqlite3_step(st) == SQLITE_ROW)
                    linked.emplace_back(sqlite3_column_int64(st, 0), readRow(st, 1, int(subs->columns.size())));
                sqlite3_reset(st);
            }
            std::string owner = ownerOf(t, old);
            sqlite3_stmt *st = db.prepare("DELETE FROM " + quoteIdent(t.name) + " WHERE rowid = ?");
            sqlite3_bind_int64(st, 1, rowid);
            int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
            rows.push_back(old);
            ChangeEvent e;
            e.table = &t;
            e.type = "DELETE";
            e.owner = owner;
            e.oldRecord = std::move(old);
            local.push_back(std::move(e));
            for (auto &[lrow, lold] : linked)
                addEvent(local, *subs, "UPDATE", selectRowById(*subs, lrow), std::move(lold));
        }
        HttpResponse res = writeResult(r, t, q, rows);
        for (auto &e : local)
            events.push_back(std::move(e));
        return res;
    }

    // ---- RPC ---------------------------------------------------------------

    HttpResponse rpc(const HttpRequest &r, const std::string &name)
    {
        Claims claims = requestClaims(r, false);
        if (name != "get_filtered_subscribers")
            fail(postgrestError(404, "PGRST202", "Could not find the function public." + name + " without parameters in the schema cache"));
        if (r.method != "POST")
            fail(postgrestError(405, "PGRST101", "Only POST is served for this function"));
        json::Value body = parseBody(r);
        Members m;
        if (body.kind != json::Kind::Object)
            fail(postgrestError(400, "PGRST102", "Empty or invalid json", "The arguments must be a JSON object"));
        json::members(body, m);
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
        size_t &hint = sizeHints[sql];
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

    // ---- functions ----------------------------------------------------------

    HttpResponse function(const HttpRequest &r, const std::string &name, std::vector<ChangeEvent> &events)
    {
        if (name != "delete-user")
            return jsonResponse(404, "{\"error\":\"Function not found\"}");
        if (r.method != "POST")
            return jsonResponse(405, "{\"error\":\"Method not allowed\"}");
        Claims c;
        const std::string *auth = r.header("authorization");
        std::string token = auth && auth->size() > 7 && iequals(auth->substr(0, 7), "bearer ") ? trimmed(auth->substr(7)) : std::string();
        if (jwt->verify(token, c) != TokenProblem::None || c.role != "authenticated" || c.sub.empty())
            return jsonResponse(401, "{\"error\":\"Unauthorized: a signed-in user is required\"}");
        const std::string &uid = c.sub;
        // The user's rows go first, then the account and its sessions.
        static const char *steps[] = {
            "DELETE FROM monthly_deliveries WHERE subscriber_id IN (SELECT id FROM subscribers WHERE user_id = ?1) "
            "OR ration_id IN (SELECT id FROM rations WHERE user_id = ?1)",
            "DELETE FROM subscribers WHERE user_id = ?1",
            "DELETE FROM rations WHERE user_id = ?1",
            "DELETE FROM items WHERE user_id = ?1",
            "DELETE FROM contractors WHERE user_id = ?1",
            "DELETE FROM profiles WHERE id = ?1",
            "DELETE FROM users WHERE id = ?1",
        };
        for (const char *s : steps) {
            sqlite3_stmt *st = db.prepare(s);
            db.bind(st, {uid});
            int rc = sqlite3_step(st);
            sqlite3_reset(st);
            if (rc != SQLITE_DONE)
                throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
        }
        (void)events;
        return jsonResponse(200, "{\"message\":\"User deleted\"}");
    }

    // ---- auth ----------------------------------------------------------------

    struct User {
        std::string id, email, createdAt, updatedAt, confirmedAt, confirmationSentAt, lastSignInAt, metadata, hash;
    };

    std::optional<User> loadUser(const char *where, const std::string &key)
    {
        sqlite3_stmt *st = db.prepare(std::string("SELECT id,email,created_at,updated_at,confirmed_at,confirmation_sent_at,"
                                                  "last_sign_in_at,user_metadata,password_hash FROM users WHERE ")
                                      + where + " = ?");
        db.bind(st, {key});
        std::optional<User> u;
        if (sqlite3_step(st) == SQLITE_ROW) {
            auto col = [&](int i) {
                auto p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
                return p ? std::string(p) : std::string();
            };
            u = User{col(0), col(1), col(2), col(3), col(4), col(5), col(6), col(7), col(8)};
        }
        sqlite3_reset(st);
        return u;
    }

    std::string userJson(const User &u)
    {
        auto field = [](std::string &o, const char *k, const std::string &v) {
            o += ",\"";
            o += k;
            o += "\":";
            appendNullable(o, v);
        };
        std::string o = "{\"id\":";
        json::appendString(o, u.id);
        o += ",\"aud\":\"authenticated\",\"role\":\"authenticated\",\"email\":";
        json::appendString(o, u.email);
        field(o, "email_confirmed_at", u.confirmedAt);
        o += ",\"phone\":\"\"";
        field(o, "confirmation_sent_at", u.confirmationSentAt);
        field(o, "confirmed_at", u.confirmedAt);
        field(o, "last_sign_in_at", u.lastSignInAt);
        o += ",\"app_metadata\":{\"provider\":\"email\",\"providers\":[\"email\"]},\"user_metadata\":";
        o += u.metadata.empty() ? "{}" : u.metadata;
        o += ",\"identities\":[{\"identity_id\":";
        json::appendString(o, u.id);
        o += ",\"id\":";
        json::appendString(o, u.id);
        o += ",\"user_id\":";
        json::appendString(o, u.id);
        o += ",\"identity_data\":{\"email\":";
        json::appendString(o, u.email);
        o += ",\"email_verified\":";
        o += u.confirmedAt.empty() ? "false" : "true";
        o += ",\"phone_verified\":false,\"sub\":";
        json::appendString(o, u.id);
        o += "},\"provider\":\"email\"";
        field(o, "last_sign_in_at", u.lastSignInAt);
        field(o, "created_at", u.createdAt);
        field(o, "updated_at", u.updatedAt);
        o += ",\"email\":";
        json::appendString(o, u.email);
        o += '}';
        o += ']';
        field(o, "created_at", u.createdAt);
        field(o, "updated_at", u.updatedAt);
        o += ",\"is_anonymous\":false}";
        return o;
    }

    void run(const char *sql, const std::vector<Bound> &binds)
    {
        sqlite3_stmt *st = db.prepare(sql);
        db.bind(st, binds);
        int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            throw DbError{sqlite3_extended_errcode(db.handle()), sqlite3_errmsg(db.handle())};
    }

    std::string newRefreshToken(const std::string &sessionId)
    {
        std::string token = randomToken(24);
        run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?,?,?)",
            {sha256Hex(token), sessionId, isoNow()});
        return token;
    }

    std::string accessToken(const User &u, const std::string &sessionId, int64_t now, int64_t exp)
    {
        std::string p = "{\"aud\":\"authenticated\",\"exp\":" + std::to_string(exp) + ",\"iat\":" + std::to_string(now)
            + ",\"iss\":";
        json::appendString(p, issuer());
        p += ",\"sub\":";
        json::appendString(p, u.id);
        p += ",\"email\":";
        json::appendString(p, u.email);
        p += ",\"phone\":\"\",\"app_metadata\":{\"provider\":\"email\",\"providers\":[\"email\"]},\"user_metadata\":";
        p += u.metadata.empty() ? "{}" : u.metadata;
        p += ",\"role\":\"authenticated\",\"aal\":\"aal1\",\"amr\":[{\"method\":\"password\",\"timestamp\":"
            + std::to_string(now) + "}],\"session_id\":";
        json::appendString(p, sessionId);
        p += ",\"is_anonymous\":false}";
        return jwt->sign(p);
    }

    HttpResponse sessionResponse(const User &u, const std::string &sessionId, const std::string &refresh)
    {
        int64_t now = nowSeconds();
        int64_t exp = now + 3600;
        std::string o = "{\"access_token\":";
        json::appendString(o, accessToken(u, sessionId, now, exp));
        o += ",\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":" + std::to_string(exp) + ",\"refresh_token\":";
        json::appendString(o, refresh);
        o += ",\"user\":" + userJson(u) + "}";
        return jsonResponse(200, std::move(o));
    }

    HttpResponse newSession(User u)
    {
        std::string sid = randomUuid();
        std::string now = isoNow();
        run("INSERT INTO sessions (id, user_id, created_at) VALUES (?,?,?)", {sid, u.id, now});
        run("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {now, u.id});
        u.lastSignInAt = now;
        return sessionResponse(u, sid, newRefreshToken(sid));
    }

    Members authBody(const HttpRequest &r)
    {
        json::Value v;
        std::string err;
        if (!json::parse(r.body, v, &err) || v.kind != json::Kind::Object)
            fail(authError(400, "bad_json", "Could not parse request body as JSON: " + err));
        Members m;
        json::members(v, m);
        return m;
    }

    void writeOutbox(const std::string &email, const std::string &link)
    {
        std::string path = q->outboxPath();
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            fail(authError(500, "unexpected_failure", "Error sending confirmation email"));
        std::string line = email + "\t" + link + "\n";
        bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
        ::fsync(fd);
        ::close(fd);
        if (!ok)
            fail(authError(500, "unexpected_failure", "Error sending confirmation email"));
    }

    std::string sendConfirmation(const std::string &userId, const std::string &email)
    {
        std::string token = randomToken(24);
        std::string now = isoNow();
        run("UPDATE users SET confirmation_token_hash = ?, confirmation_sent_at = ? WHERE id = ?",
            {sha256Hex(token), now, userId});
        writeOutbox(email, q->m_baseUrl + "/auth/v1/verify?token=" + token + "&type=signup");
        return now;
    }

    HttpResponse signup(const HttpRequest &r, std::vector<ChangeEvent> &events)
    {
        Members m = authBody(r);
        std::string email = asciiLower(trimmed(stringMember(m, "email").value_or("")));
        std::string password = stringMember(m, "password").value_or("");
        if (email.empty())
            fail(authError(400, "validation_failed", "To signup, please provide your email"));
        if (password.empty())
            fail(authError(400, "validation_failed", "Signup requires a valid password"));
        if (!plausibleEmail(email))
            fail(authError(400, "validation_failed", "Unable to validate email address: invalid format"));
        if (utf8Length(password) < 6)
            fail(authError(422, "weak_password", "Password should be at least 6 characters."));
        if (password.size() > 72)
            fail(authError(422, "validation_failed", "Password cannot be longer than 72 characters"));
        std::string metadata = "{}";
        if (const json::Value *data = member(m, "data"); data && data->kind == json::Kind::Object)
            metadata = std::string(data->raw);

        if (std::optional<User> existing = loadUser("email", email)) {
            if (!options.requireEmailConfirmation)
                fail(authError(422, "user_already_exists", "User already registered"));
            if (existing->confirmedAt.empty()) {
                existing->confirmationSentAt = sendConfirmation(existing->id, email);
                return jsonResponse(200, userJson(*existing));
            }
            // Confirmed already: answer as for a new account, revealing nothing.
            User fake = *existing;
            fake.id = randomUuid();
            fake.confirmedAt.clear();
            fake.lastSignInAt.clear();
            std::string o = userJson(fake);
            size_t at = o.find(",\"identities\":[");
            size_t end = o.find("],\"created_at\"", at);
            o = o.substr(0, at) + ",\"identities\":[" + o.substr(end);
            return jsonResponse(200, o);
        }
        std::string hash = hashPassword(password);
        if (hash.empty())
            fail(authError(500, "unexpected_failure", "Could not hash the password"));
        User u;
        u.id = randomUuid();
        u.email = email;
        u.createdAt = u.updatedAt = isoNow();
        u.metadata = metadata;
        if (!options.requireEmailConfirmation)
            u.confirmedAt = u.createdAt;
        run("INSERT INTO users (id,email,password_hash,created_at,updated_at,confirmed_at,user_metadata) VALUES (?,?,?,?,?,?,?)",
            {u.id, u.email, hash, u.createdAt, u.updatedAt,
             u.confirmedAt.empty() ? Bound{std::monostate{}} : Bound{u.confirmedAt}, u.metadata});
        const Table &profiles = *findTable("profiles");
        Row profile = insertRow(profiles, {{0, u.id}});
        addEvent(events, profiles, "INSERT", std::move(profile), {});
        if (options.requireEmailConfirmation) {
            u.confirmationSentAt = sendConfirmation(u.id, email);
            return jsonResponse(200, userJson(u));
        }
        return newSession(u);
    }

    HttpResponse token(const HttpRequest &r)
    {
        std::string grant;
        for (auto &[k, v] : splitQuery(r.query))
            if (k == "grant_type")
                grant = v;
        Members m = authBody(r);
        if (grant == "password") {
            std::string email = asciiLower(trimmed(stringMember(m, "email").value_or("")));
            std::string password = stringMember(m, "password").value_or("");
            std::optional<User> u = email.empty() ? std::nullopt : loadUser("email", email);
            if (!u || password.empty() || !verifyPassword(u->hash, password))
                fail(authError(400, "invalid_credentials", "Invalid login credentials"));
            if (u->confirmedAt.empty())
                fail(authError(400, "email_not_confirmed", "Email not confirmed"));
            return newSession(*u);
        }
        if (grant == "refresh_token") {
            std::string rt = stringMember(m, "refresh_token").value_or("");
            sqlite3_stmt *st = db.prepare("SELECT t.session_id, t.revoked, s.user_id FROM refresh_tokens t "
                                          "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
            db.bind(st, {sha256Hex(rt)});
            std::string sid, uid;
            int revoked = -1;
            if (!rt.empty() && sqlite3_step(st) == SQLITE_ROW) {
                sid = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                revoked = sqlite3_column_int(st, 1);
                uid = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
            }
            sqlite3_reset(st);
            if (revoked < 0)
                fail(authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"));
            if (revoked) {
                // A rotated token used again: someone may hold a copy, so the
                // whole session ends.
                run("DELETE FROM sessions WHERE id = ?", {sid});
                db.commit();
                db.begin();
                fail(authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used"));
            }
            std::optional<User> u = loadUser("id", uid);
            if (!u)
                fail(authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"));
            run("UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?", {sha256Hex(rt)});
            return sessionResponse(*u, sid, newRefreshToken(sid));
        }
        fail(authError(400, "validation_failed", "unsupported_grant_type"));
    }

    Claims userClaims(const HttpRequest &r)
    {
        const std::string *auth = r.header("authorization");
        std::string token = auth && auth->size() > 7 && iequals(auth->substr(0, 7), "bearer ") ? trimmed(auth->substr(7)) : std::string();
        Claims c;
        TokenProblem p = jwt->verify(token, c);
        if (token.empty())
            fail(authError(401, "no_authorization", "This endpoint requires a valid Bearer token"));
        if (p != TokenProblem::None)
            fail(authError(403, "bad_jwt", p == TokenProblem::Expired
                                               ? "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"
                                               : "invalid JWT: unable to parse or verify signature, signature is invalid"));
        if (c.role != "authenticated" || c.sub.empty())
            fail(authError(403, "bad_jwt", "invalid claim: missing sub claim"));
        return c;
    }

    HttpResponse user(const HttpRequest &r)
    {
        Claims c = userClaims(r);
        sqlite3_stmt *st = db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?");
        db.bind(st, {c.sessionId, c.sub});
        bool live = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_reset(st);
        if (!live)
            fail(authError(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
        std::optional<User> u = loadUser("id", c.sub);
        if (!u)
            fail(authError(403, "user_not_found", "User from sub claim in JWT does not exist"));
        return jsonResponse(200, userJson(*u));
    }

    HttpResponse logout(const HttpRequest &r)
    {
        Claims c = userClaims(r);
        std::string scope = "global";
        for (auto &[k, v] : splitQuery(r.query))
            if (k == "scope")
                scope = v;
        if (scope == "local")
            run("DELETE FROM sessions WHERE id = ? AND user_id = ?", {c.sessionId, c.sub});
        else if (scope == "others")
            run("DELETE FROM sessions WHERE user_id = ? AND id <> ?", {c.sub, c.sessionId});
        else if (scope == "global")
            run("DELETE FROM sessions WHERE user_id = ?", {c.sub});
        else
            fail(authError(400, "validation_failed", "Unsupported logout scope"));
        return emptyResponse(204);
    }

    HttpResponse verify(const HttpRequest &r)
    {
        std::string token, type;
        for (auto &[k, v] : splitQuery(r.query)) {
            if (k == "token")
                token = v;
            else if (k == "type")
                type = v;
        }
        HttpResponse page;
        page.contentType = "text/plain; charset=utf-8";
        std::optional<User> u;
        if (!token.empty() && type == "signup")
            u = loadUser("confirmation_token_hash", sha256Hex(token));
        if (!u) {
            page.status = 403;
            page.body = "رابط التأكيد غير صالح أو انتهت صلاحيته.\n";
            return page;
        }
        std::string now = isoNow();
        run("UPDATE users SET confirmed_at = ?, confirmation_token_hash = NULL, updated_at = ? WHERE id = ?",
            {now, now, u->id});
        page.body = "تم تأكيد البريد الإلكتروني. يمكنك الآن تسجيل الدخول.\n";
        return page;
    }

    HttpResponse auth(const HttpRequest &r, const std::string &route, std::vector<ChangeEvent> &events)
    {
        if (route == "signup" && r.method == "POST")
            return signup(r, events);
        if (route == "token" && r.method == "POST")
            return token(r);
        if (route == "user" && r.method == "GET")
            return user(r);
        if (route == "logout" && r.method == "POST")
            return logout(r);
        if (route == "verify" && r.method == "GET")
            return verify(r);
        fail(authError(404, "not_found", "Not found"));
    }
};

Engine::Engine() : d(std::make_unique<Impl>())
{
    d->q = this;
}

Engine::~Engine() = default;

bool Engine::open(const EngineOptions &options, std::string &error)
{
    if (!cryptoInit()) {
        error = "cannot initialise libsodium";
        return false;
    }
    d->options = options;
    std::string secret;
    if (!loadOrCreateSecret(options.dataDir + "/jwt-secret", secret, error))
        return false;
    d->jwt = std::make_unique<Jwt>(secret);
    // The public key is derived from the per-install secret; it is stable
    // across restarts and differs between installations.
    m_anonKey = d->jwt->sign(R"({"iss":"sunbulon","ref":"local","role":"anon","iat":1765756800,"exp":4102444800})");
    return d->db.open(options.databasePath, error);
}

void Engine::close()
{
    d->db.close();
}

bool Engine::checkApiKey(std::string_view key) const
{
    Claims c;
    return d->jwt && d->jwt->verify(key, c) == TokenProblem::None && c.role == "anon";
}

TokenProblem Engine::verifyToken(std::string_view token, Claims &claims) const
{
    return d->jwt->verify(token, claims);
}

std::string Engine::outboxPath() const
{
    return d->options.dataDir + "/outbox.txt";
}

std::string Engine::demoAccountPath() const
{
    return d->options.dataDir + "/demo-account.txt";
}

HttpResponse Engine::handle(const HttpRequest &r, std::vector<ChangeEvent> &events)
{
    const std::string &path = r.path;
    auto under = [&](std::string_view prefix, std::string &rest) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        rest = path.substr(prefix.size());
        while (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        return true;
    };
    std::string rest;
    enum { Auth, Rest, Rpc, Function, None } kind = None;
    if (under("/auth/v1/", rest))
        kind = Auth;
    else if (under("/rest/v1/rpc/", rest))
        kind = Rpc;
    else if (under("/rest/v1/", rest))
        kind = Rest;
    else if (under("/functions/v1/", rest))
        kind = Function;
    if (kind == None || rest.empty() || rest.find('/') != std::string::npos)
        return jsonResponse(404, "{\"message\":\"no Route matched with those values\"}");

    // Every request but the confirmation link carries the public key.
    if (!(kind == Auth && rest == "verify")) {
        const std::string *key = r.header("apikey");
        if (!key || key->empty())
            return jsonResponse(401, "{\"message\":\"No API key found in request\",\"hint\":\"No `apikey` request header or url param was found.\"}");
        if (!checkApiKey(*key))
            return jsonResponse(401, "{\"message\":\"Invalid API key\",\"hint\":\"Double check your Supabase `anon` or `service_role` API key.\"}");
    }

    d->db.trimCache();
    if (d->sizeHints.size() > 1000)
        d->sizeHints.clear();
    // The procedure only reads; everything else but GET may write.
    bool write = r.method != "GET" && r.method != "HEAD" && kind != Rpc;
    const Table *table = kind == Rest ? findTable(rest) : nullptr;
    try {
        if (write)
            d->db.begin();
        HttpResponse res;
        switch (kind) {
        case Auth: res = d->auth(r, rest, events); break;
        case Rest: res = d->rest(r, rest, events); break;
        case Rpc: res = d->rpc(r, rest); break;
        case Function: res = d->function(r, rest, events); break;
        case None: break;
        }
        if (write)
            d->db.commit();
        std::string ts = commitTimestamp();
        for (ChangeEvent &e : events)
            e.commitTimestamp = ts;
        return res;
    } catch (ApiError &e) {
        d->db.rollback();
        events.clear();
        if (write && e.response.status < 500 && kind == Auth) {
            // Refresh-token reuse ends its session even though the request fails.
        }
        return std::move(e.response);
    } catch (const DbError &e) {
        d->db.rollback();
        events.clear();
        try {
            d->translateDbError(e, table);
        } catch (ApiError &api) {
            return std::move(api.response);
        }
    } catch (const std::exception &) {
        // Nothing a request sends may take the server down.
        d->db.rollback();
        events.clear();
    }
    return postgrestError(500, "XX000", "internal error");
}

// ---------------------------------------------------------------------------

bool filterMatches(const Filter &f, const Table &t, const Row &row)
{
    int i = t.column(f.column);
    if (i < 0 || size_t(i) >= row.size())
        return false;
    const Column &col = t.columns[size_t(i)];
    const Cell &c = row[size_t(i)];
    auto compare = [&](const std::string &v, int &out) -> bool {
        if (c.type == SQLITE_NULL)
            return false;
        if (col.type == ColType::Text || col.type == ColType::Json) {
            if (c.type != SQLITE_TEXT)
                return false;
            out = c.s.compare(v);
            out = out < 0 ? -1 : out > 0;
            return true;
        }
        if (col.type == ColType::Bool) {
            std::string s = asciiLower(v);
            int want = (s == "true" || s == "t") ? 1 : (s == "false" || s == "f") ? 0 : -1;
            if (want < 0)
                return false;
            out = int(c.i) - want;
            return true;
        }
        auto n = parseNumber(v);
        if (!n)
            return false;
        double want = std::holds_alternative<int64_t>(*n) ? double(std::get<int64_t>(*n)) : std::get<double>(*n);
        double have = c.type == SQLITE_INTEGER ? double(c.i) : c.d;
        out = have < want ? -1 : have > want;
        return true;
    };
    int cmp = 0;
    if (f.op == "in") {
        for (const std::string &v : f.list)
            if (compare(v, cmp) && cmp == 0)
                return true;
        return false;
    }
    if (!compare(f.value, cmp))
        return false;
    if (f.op == "eq") return cmp == 0;
    if (f.op == "neq") return cmp != 0;
    if (f.op == "gt") return cmp > 0;
    if (f.op == "gte") return cmp >= 0;
    if (f.op == "lt") return cmp < 0;
    if (f.op == "lte") return cmp <= 0;
    return false;
}

std::string changePayload(const ChangeEvent &e, const std::vector<long long> &ids)
{
    const Table &t = *e.table;
    std::string o = "{\"ids\":[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            o += ',';
        o += std::to_string(ids[i]);
    }
    o += "],\"data\":{\"schema\":\"public\",\"table\":";
    json::appendString(o, t.name);
    o += ",\"commit_timestamp\":";
    json::appendString(o, e.commitTimestamp);
    o += ",\"type\":";
    json::appendString(o, e.type);
    o += ",\"columns\":[";
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (i)
            o += ',';
        o += "{\"name\":";
        json::appendString(o, t.columns[i].name);
        o += ",\"type\":";
        json::appendString(o, t.columns[i].pgType);
        o += '}';
    }
    o += "],\"errors\":null";
    if (e.type != "DELETE")
        o += ",\"record\":" + rowJson(t, e.record);
    if (e.type != "INSERT")
        o += ",\"old_record\":" + rowJson(t, e.oldRecord);
    o += "}}";
    return o;
}

} // namespace sbserver

// ---------------------------------------------------------------------------
// Demo data: one agent with realistic families, materials, rations and
// deliveries, for demonstrations and benchmarks.

#include <random>

namespace sbserver {

bool Engine::createDemo(int families, std::string &error)
{
    const std::string email = "demo@sunbulon.local";
    Impl &x = *d;
    if (x.loadUser("email", email))
        return true;
    static const char *first[] = {"محمد", "علي", "حسين", "أحمد", "عباس", "حسن", "كاظم", "جاسم", "كريم", "سعد",
                                  "مصطفى", "حيدر", "عمر", "خالد", "ياسين", "فاطمة", "زينب", "مريم", "نور", "سارة"};
    static const char *father[] = {"جبار", "عبد الله", "ناصر", "هادي", "صالح", "رحيم", "مهدي", "فاضل", "سلمان", "طالب"};
    static const char *family[] = {"الساعدي", "الموسوي", "الجبوري", "العبيدي", "الخفاجي", "التميمي", "الربيعي",
                                   "الزبيدي", "الشمري", "الدليمي", "الحسيني", "الكعبي"};
    struct Material { const char *name; const char *adult; const char *child; const char *unit; };
    static const Material materials[] = {{"طحين", "9", "9", "كيلو"}, {"رز", "3", "3", "كيلو"},
                                         {"سكر", "2", "2", "كيلو"}, {"زيت", "1", "1", "لتر"},
                                         {"معجون طماطم", "0.5", "0.5", "علبة"}};
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    std::string password = randomToken(12);
    try {
        x.db.begin();
        std::string now = isoNow();
        std::string uid = randomUuid();
        x.run("INSERT INTO users (id,email,password_hash,created_at,updated_at,confirmed_at) VALUES (?,?,?,?,?,?)",
              {uid, email, hashPassword(password), now, now, now});
        x.run("INSERT INTO profiles (id,full_name,phone_number,agency_number,address,has_seen_setup_dialog) "
              "VALUES (?,?,?,?,?,1)",
              {uid, std::string("وكيل تجريبي"), std::string("07700000000"), std::string("1024"),
               std::string("بغداد - الكرادة")});
        std::vector<std::string> itemIds;
        std::string itemsSnapshot = "{", quantities = "{";
        for (const Material &m : materials) {
            std::string id = randomUuid();
            itemIds.push_back(id);
            x.run("INSERT INTO items (id,user_id,name,\"adultQuota\",\"childQuota\",unit,created_at) VALUES (?,?,?,?,?,?,?)",
                  {id, uid, std::string(m.name), *parseNumber(m.adult), *parseNumber(m.child), std::string(m.unit), isoNow()});
            if (itemsSnapshot.size() > 1) {
                itemsSnapshot += ',';
                quantities += ',';
            }
            json::appendString(itemsSnapshot, id);
            itemsSnapshot += ":{\"name\":";
            json::appendString(itemsSnapshot, m.name);
            itemsSnapshot += std::string(",\"adultQuota\":") + m.adult + ",\"childQuota\":" + m.child + ",\"unit\":";
            json::appendString(itemsSnapshot, m.unit);
            itemsSnapshot += '}';
            json::appendString(quantities, id);
            quantities += ':' + std::to_string(int(std::strtod(m.adult, nullptr) * 7 * families + 10));
        }
        itemsSnapshot += '}';
        quantities += '}';
        std::vector<std::string> contractors;
        for (const char *name : {"مقاول حي الزهراء", "مقاول السوق", "مقاول المحلة ٥٢"}) {
            std::string id = randomUuid();
            contractors.push_back(id);
            x.run("INSERT INTO contractors (id,user_id,name,created_at) VALUES (?,?,?,?)", {id, uid, std::string(name), isoNow()});
        }
        struct Family { std::string id, status; int persons; };
        std::vector<Family> list;
        std::string snapshot = "[";
        sqlite3_stmt *st = x.db.prepare(
            "INSERT INTO subscribers (id,user_id,\"headOfHouseholdName\",phone,\"rationCardNumber\",\"familyMembers\",status,"
            "notes,debt_amount,debt_notes,contractor_id,\"createdAt\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < families; ++i) {
            Family f{randomUuid(), "active", 1 + pick(12)};
            int r = pick(100);
            if (r < 5) f.status = "suspended";
            else if (r < 8) f.status = "inactive";
            std::string name = std::string(first[pick(20)]) + " " + father[pick(10)] + " " + family[pick(12)];
            std::string phone = "07" + std::to_string(700000000 + pick(99999999));
            std::string card = std::to_string(100000 + i);
            std::string members = "[";
            for (int k = 1; k < f.persons; ++k) {
                if (k > 1)
                    members += ',';
                json::appendString(members, "فرد " + std::to_string(k));
            }
            members += ']';
            bool debt = pick(100) < 10;
            Bound contractor = pick(100) < 15 ? Bound{contractors[size_t(pick(3))]} : Bound{std::monostate{}};
            std::string created = isoNow();
            x.db.bind(st, {f.id, uid, name, phone, card, members, f.status, std::string(), debt ? Bound{int64_t(5000 * (1 + pick(20)))} : Bound{int64_t(0)},
                           debt ? Bound{std::string("دين من الشهر الماضي")} : Bound{std::string()}, contractor, created});
            if (sqlite3_step(st) != SQLITE_DONE)
                throw DbError{sqlite3_extended_errcode(x.db.handle()), sqlite3_errmsg(x.db.handle())};
            sqlite3_reset(st);
            if (i)
                snapshot += ',';
            snapshot += "{\"id\":";
            json::appendString(snapshot, f.id);
            snapshot += ",\"user_id\":";
            json::appendString(snapshot, uid);
            snapshot += ",\"headOfHouseholdName\":";
            json::appendString(snapshot, name);
            snapshot += ",\"phone\":";
            json::appendString(snapshot, phone);
            snapshot += ",\"rationCardNumber\":";
            json::appendString(snapshot, card);
            snapshot += ",\"familyMembers\":" + members + ",\"status\":";
            json::appendString(snapshot, f.status);
            snapshot += ",\"notes\":\"\",\"createdAt\":";
            json::appendString(snapshot, created.substr(0, 23) + "Z");
            snapshot += '}';
            list.push_back(std::move(f));
        }
        snapshot += ']';
        const char *months[] = {"2026-10", "2026-11", "2026-12"};
        for (int m = 0; m < 3; ++m) {
            std::string rid = randomUuid();
            x.run("INSERT INTO rations (id,user_id,\"rationNumber\",\"rationDate\",\"yearMonth\",\"itemQuantities\","
                  "items_snapshot,subscribers_snapshot,created_at) VALUES (?,?,?,?,?,?,?,?,?)",
                  {rid, uid, std::to_string(m + 10), std::string(months[m]) + "-01T00:00:00", std::string(months[m]),
                   quantities, itemsSnapshot, snapshot, isoNow()});
            // Older rations mostly handed out, the latest one about half.
            int share = m == 2 ? 50 : 90;
            for (const Family &f : list) {
                if (f.status != "active" || pick(100) >= share)
                    continue;
                size_t count = pick(100) < 85 ? itemIds.size() : size_t(1 + pick(int(itemIds.size()) - 1));
                std::string delivered = "{";
                for (size_t k = 0; k < count; ++k) {
                    if (k)
                        delivered += ',';
                    json::appendString(delivered, itemIds[k]);
                    delivered += ":{\"name\":";
                    json::appendString(delivered, materials[k].name);
                    delivered += std::string(",\"quotaUsed\":") + materials[k].adult + ",\"unit\":";
                    json::appendString(delivered, materials[k].unit);
                    delivered += '}';
                }
                delivered += '}';
                x.run("INSERT INTO monthly_deliveries (id,subscriber_id,ration_id,\"yearMonth\",\"deliveredItems\",created_at) "
                      "VALUES (?,?,?,?,?,?)",
                      {randomUuid(), f.id, rid, std::string(months[m]), delivered, isoNow()});
            }
        }
        x.db.commit();
    } catch (const DbError &e) {
        x.db.rollback();
        error = "cannot create the demo data: " + e.message;
        return false;
    }
    // The demo password is random and written for the owner only.
    std::string path = demoAccountPath();
    ::unlink(path.c_str());
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + path;
        return false;
    }
    std::string line = email + "\t" + password + "\n";
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace sbserver
