/*
 * Gives request handling its common ground: it builds JSON answers, turns database errors into
 * them, works out who is asking, and reads values out of headers and bodies. Refusals travel as
 * exceptions: an answer is built first and fail throws it, so code after requestClaims or
 * parseBody runs only when they succeeded. requestClaims chains the identity steps, from the
 * bearer token or the apikey header through the signature check to the session row, and uidOf then
 * reduces the claims to a user id.
 */
#include "Api.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace sbserver {

// Never returns: the finished answer leaves as an ApiError. That is why the cases of failFromDb
// need no break and requestClaims can end on a call to it.
void fail(HttpResponse response)
{
    throw ApiError{std::move(response)};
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

// Empty details or hint become JSON null, not "". The disk-full error, for example, reads
// {"code":"53100","details":null,"hint":null,"message":"could not write: disk full"}.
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

// The code goes out twice, in the body and in a header, so both have to stay the same text.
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

// Translates SQLite's extended result codes into an HTTP status and a PostgreSQL error code, and
// always throws. `t` may be null; the messages then say "table".
void failFromDb(const DbError &e, const Table *t)
{
    std::string name = t ? t->name : "table";
    switch (e.code) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
        fail(postgrestError(
            409, "23505", "duplicate key value violates unique constraint \"" + name + "_key\"", e.message));
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        fail(postgrestError(409, "23503",
                            "insert or update on table \"" + name + "\" violates foreign key constraint",
                            e.message));
    case SQLITE_CONSTRAINT_CHECK:
        fail(postgrestError(400, "23514", "new row for relation \"" + name + "\" violates check constraint",
                            e.message));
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
    case SQLITE_INTERRUPT:
        // The request's time budget ran out (Db::setDeadline).
        fail(postgrestError(500, "57014", "canceling statement due to statement timeout", {},
                            "Send the work in smaller requests."));
    case SQLITE_NOMEM:
        fail(postgrestError(500, "53200", "out of memory", {}, "Send the work in smaller requests."));
    // The low byte of an extended code is its primary code: a trigger's refusal, 1811, gives 1811
    // & 0xff = 19, which is SQLITE_CONSTRAINT. Constraint kinds without a case of their own are
    // caught this way.
    default:
        // A rule of the database refused the change as a whole, for instance
        // one that a delete cascades into: the client learns which, as it
        // would from PostgreSQL, and nothing was changed.
        if ((e.code & 0xff) == SQLITE_CONSTRAINT)
            fail(postgrestError(409, "23000",
                                "the change to \"" + name + "\" was refused by a constraint of the database",
                                e.message, "Nothing was changed."));
        fail(postgrestError(500, "XX000", "internal database error", e.message));
    }
}

// Brings the accepted spellings of a UUID to one, lower case in groups of 8-4-4-4-12, so that
// equal ids compare equal as text. Anything but exactly 32 hex digits gives nullopt.
std::optional<std::string> canonicalUuid(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}')
        s = s.substr(1, s.size() - 2);
    std::string hex;
    hex.reserve(32);
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        // A hyphen may stand only after a multiple of four digits, and not first, last or doubled.
        // "1234-5" passes this test, while in "12345-6" five digits precede it, so it falls
        // through to the digit test and is refused.
        if (c == '-' && hex.size() % 4 == 0 && !hex.empty() && hex.size() < 32 && i + 1 < s.size() &&
            s[i + 1] != '-')
            continue;
        if (!std::isxdigit(static_cast<unsigned char>(c)) || hex.size() == 32)
            return std::nullopt;
        hex += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (hex.size() != 32)
        return std::nullopt;
    return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' + hex.substr(16, 4) +
           '-' + hex.substr(20);
}

// The scheme is matched in any case: "BEARER abc" gives "abc". The length test keeps a bare scheme
// with nothing after it from counting as a token.
std::optional<std::string> bearerToken(const HttpRequest &r)
{
    const std::string *auth = r.header("authorization");
    if (auth && auth->size() > 7 && iequals(auth->substr(0, 7), "bearer "))
        return trimmed(auth->substr(7));
    return std::nullopt;
}

bool sessionLive(Context &c, const Claims &claims)
{
    if (claims.sessionId.empty() || claims.sub.empty())
        return false;
    sqlite3_stmt *st = c.db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?");
    c.db.bind(st, {claims.sessionId, claims.sub});
    int rc = sqlite3_step(st);
    // Resetting ends the read whether or not a row was found; a statement left on its row would
    // keep its read transaction open.
    sqlite3_reset(st);
    // A failed read throws instead of returning false, which would tell a signed-in client that
    // its session has ended.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw c.db.lastError();
    return rc == SQLITE_ROW;
}

Claims requestClaims(Context &c, const HttpRequest &r)
{
    Claims claims;
    std::string token;
    if (std::optional<std::string> bearer = bearerToken(r))
        token = std::move(*bearer);
    else if (const std::string *key = r.header("apikey"))
        token = *key;
    // The authorization header has won over apikey by now. An anon token is enough by itself,
    // while an authenticated one also needs a user id and a live session.
    TokenProblem p = c.jwt->verify(token, claims);
    if (p == TokenProblem::None && claims.role == "anon")
        return claims;
    if (p == TokenProblem::None && claims.role == "authenticated" && !claims.sub.empty()) {
        // Signed out, or ended by a reused refresh token: the token is dead
        // although its signature and expiry still hold.
        if (sessionLive(c, claims))
            return claims;
        HttpResponse e = postgrestError(401, "PGRST301", "JWT session has ended");
        e.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        fail(std::move(e));
    }
    // A valid token with some other role also arrives here, with no problem set, and is answered
    // as one that could not be verified.
    HttpResponse e = p == TokenProblem::Expired ? postgrestError(401, "PGRST303", "JWT expired")
                                                : postgrestError(401, "PGRST301",
                                                                 p == TokenProblem::MissingClaims
                                                                     ? "JWT claims are missing or invalid"
                                                                     : "JWT could not be verified");
    e.headers.emplace_back("WWW-Authenticate", "Bearer error=\"invalid_token\"");
    fail(std::move(e));
}

std::string uidOf(const Claims &claims)
{
    return claims.role == "authenticated" ? claims.sub : std::string();
}

json::Value parseBody(const HttpRequest &r)
{
    json::Value v;
    std::string err;
    if (r.body.empty() || !json::parse(r.body, v, &err))
        fail(postgrestError(400, "PGRST102", "Empty or invalid json", err));
    return v;
}

// Searches in order, so the first of two equal keys wins. The pointer leads into `m` and lasts
// only as long as its entries stay put.
const json::Value *member(const Members &m, std::string_view key)
{
    for (auto &[k, v] : m)
        if (k == key)
            return &v;
    return nullptr;
}

// A missing key, a null and a number all give nullopt. The raw text still carries its JSON
// escapes, hence the decoding.
std::optional<std::string> stringMember(const Members &m, std::string_view key)
{
    const json::Value *v = member(m, key);
    if (!v || v->kind != json::Kind::String)
        return std::nullopt;
    return json::decodeString(v->raw);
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
    // The cast matters: tolower is undefined for the negative values a plain char can hold.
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

std::optional<Bound> parseNumber(std::string_view s)
{
    std::string t = trimmed(s);
    if (t.empty())
        return std::nullopt;
    json::Value v;
    std::string candidate = t;
    // JSON takes no leading plus and no bare point, so these steps rewrite the text first: "+.5"
    // becomes "0.5", "5." becomes "5.0" and "-.5" becomes "-0.5". The plus goes first so that the
    // point behind it is seen.
    if (candidate[0] == '+')
        candidate.erase(0, 1);
    // Accept forms like "5." or ".5" that numeric takes, by normalising them.
    if (!candidate.empty() && candidate.back() == '.')
        candidate += '0';
    if (!candidate.empty() && candidate[0] == '.')
        candidate = "0" + candidate;
    if (candidate.size() > 1 && candidate[0] == '-' && candidate[1] == '.')
        candidate = "-0" + candidate.substr(1);
    if (!json::parse(candidate, v) || v.kind != json::Kind::Number)
        return std::nullopt;
    // Integers stay exact as long as they fit 64 bits. 9223372036854775808 is one too large, so
    // from_chars reports an error and the value goes on as a double.
    if (json::isIntegerLiteral(candidate)) {
        int64_t i;
        auto r = std::from_chars(candidate.data(), candidate.data() + candidate.size(), i);
        if (r.ec == std::errc() && r.ptr == candidate.data() + candidate.size())
            return Bound{i};
    }
    double d = std::strtod(candidate.c_str(), nullptr);
    // An exponent such as 1e999 overflows to infinity and is refused.
    if (!std::isfinite(d))
        return std::nullopt;
    return Bound{d};
}

} // namespace sbserver
