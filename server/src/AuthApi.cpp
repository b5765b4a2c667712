// GoTrue-style auth: /auth/v1/{signup,token,user,logout,verify}. Accounts,
// sessions and rotating refresh tokens live in the users, sessions and
// refresh_tokens tables, which no REST request reaches.

#include "Records.h"

#include <fcntl.h>
#include <unistd.h>

namespace sbserver {

namespace {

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

struct User {
    std::string id, email, createdAt, updatedAt, confirmedAt, confirmationSentAt, lastSignInAt, metadata, hash;
};

class Auth
{
public:
    explicit Auth(Context &c) : c(c) {}

    HttpResponse signup(const HttpRequest &r, std::vector<ChangeEvent> &events);
    HttpResponse token(const HttpRequest &r);
    HttpResponse user(const HttpRequest &r);
    HttpResponse logout(const HttpRequest &r);
    HttpResponse verify(const HttpRequest &r);

private:
    std::optional<User> loadUser(const char *where, const std::string &key);
    std::string userJson(const User &u);
    std::string newRefreshToken(const std::string &sessionId);
    std::string accessToken(const User &u, const std::string &sessionId, int64_t now, int64_t exp);
    HttpResponse sessionResponse(const User &u, const std::string &sessionId, const std::string &refresh);
    HttpResponse newSession(User u);
    Members authBody(const HttpRequest &r);
    Claims userClaims(const HttpRequest &r);
    void writeOutbox(const std::string &email, const std::string &link);
    std::string sendConfirmation(const std::string &userId, const std::string &email);

    Context &c;
};

std::optional<User> Auth::loadUser(const char *where, const std::string &key)
{
    sqlite3_stmt *st = c.db.prepare(std::string("SELECT id,email,created_at,updated_at,confirmed_at,confirmation_sent_at,"
                                                "last_sign_in_at,user_metadata,password_hash FROM users WHERE ")
                                    + where + " = ?");
    c.db.bind(st, {key});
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

std::string Auth::userJson(const User &u)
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

std::string Auth::newRefreshToken(const std::string &sessionId)
{
    std::string token = randomToken(24);
    c.db.run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?,?,?)",
             {sha256Hex(token), sessionId, isoNow()});
    return token;
}

std::string Auth::accessToken(const User &u, const std::string &sessionId, int64_t now, int64_t exp)
{
    std::string p = "{\"aud\":\"authenticated\",\"exp\":" + std::to_string(exp) + ",\"iat\":" + std::to_string(now)
        + ",\"iss\":";
    json::appendString(p, c.issuer());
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
    return c.jwt->sign(p);
}

HttpResponse Auth::sessionResponse(const User &u, const std::string &sessionId, const std::string &refresh)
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

HttpResponse Auth::newSession(User u)
{
    std::string sid = randomUuid();
    std::string now = isoNow();
    c.db.run("INSERT INTO sessions (id, user_id, created_at) VALUES (?,?,?)", {sid, u.id, now});
    c.db.run("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {now, u.id});
    u.lastSignInAt = now;
    return sessionResponse(u, sid, newRefreshToken(sid));
}

Members Auth::authBody(const HttpRequest &r)
{
    json::Value v;
    std::string err;
    if (!json::parse(r.body, v, &err) || v.kind != json::Kind::Object)
        fail(authError(400, "bad_json", "Could not parse request body as JSON: " + err));
    Members m;
    json::members(v, m);
    return m;
}

void Auth::writeOutbox(const std::string &email, const std::string &link)
{
    std::string path = c.outboxPath();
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

std::string Auth::sendConfirmation(const std::string &userId, const std::string &email)
{
    std::string token = randomToken(24);
    std::string now = isoNow();
    c.db.run("UPDATE users SET confirmation_token_hash = ?, confirmation_sent_at = ? WHERE id = ?",
             {sha256Hex(token), now, userId});
    writeOutbox(email, c.baseUrl + "/auth/v1/verify?token=" + token + "&type=signup");
    return now;
}

HttpResponse Auth::signup(const HttpRequest &r, std::vector<ChangeEvent> &events)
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
        if (!c.options.requireEmailConfirmation)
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
    if (!c.options.requireEmailConfirmation)
        u.confirmedAt = u.createdAt;
    c.db.run("INSERT INTO users (id,email,password_hash,created_at,updated_at,confirmed_at,user_metadata) VALUES (?,?,?,?,?,?,?)",
             {u.id, u.email, hash, u.createdAt, u.updatedAt,
              u.confirmedAt.empty() ? Bound{std::monostate{}} : Bound{u.confirmedAt}, u.metadata});
    const Table &profiles = *findTable("profiles");
    Records records(c);
    Row profile = records.insertRow(profiles, {{0, u.id}});
    records.addEvent(events, profiles, "INSERT", std::move(profile), {});
    if (c.options.requireEmailConfirmation) {
        u.confirmationSentAt = sendConfirmation(u.id, email);
        return jsonResponse(200, userJson(u));
    }
    return newSession(u);
}

HttpResponse Auth::token(const HttpRequest &r)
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
        sqlite3_stmt *st = c.db.prepare("SELECT t.session_id, t.revoked, s.user_id FROM refresh_tokens t "
                                        "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
        c.db.bind(st, {sha256Hex(rt)});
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
            // whole session ends, and stays ended although the answer is a
            // refusal: returned rather than thrown, so the request commits.
            c.db.run("DELETE FROM sessions WHERE id = ?", {sid});
            return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
        }
        std::optional<User> u = loadUser("id", uid);
        if (!u)
            fail(authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found"));
        c.db.run("UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?", {sha256Hex(rt)});
        return sessionResponse(*u, sid, newRefreshToken(sid));
    }
    fail(authError(400, "validation_failed", "unsupported_grant_type"));
}

Claims Auth::userClaims(const HttpRequest &r)
{
    std::string token = bearerToken(r).value_or("");
    Claims claims;
    TokenProblem p = c.jwt->verify(token, claims);
    if (token.empty())
        fail(authError(401, "no_authorization", "This endpoint requires a valid Bearer token"));
    if (p != TokenProblem::None)
        fail(authError(403, "bad_jwt", p == TokenProblem::Expired
                                           ? "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired"
                                           : "invalid JWT: unable to parse or verify signature, signature is invalid"));
    if (claims.role != "authenticated" || claims.sub.empty())
        fail(authError(403, "bad_jwt", "invalid claim: missing sub claim"));
    return claims;
}

HttpResponse Auth::user(const HttpRequest &r)
{
    Claims claims = userClaims(r);
    sqlite3_stmt *st = c.db.prepare("SELECT 1 FROM sessions WHERE id = ? AND user_id = ?");
    c.db.bind(st, {claims.sessionId, claims.sub});
    bool live = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_reset(st);
    if (!live)
        fail(authError(403, "session_not_found", "Session from session_id claim in JWT does not exist"));
    std::optional<User> u = loadUser("id", claims.sub);
    if (!u)
        fail(authError(403, "user_not_found", "User from sub claim in JWT does not exist"));
    return jsonResponse(200, userJson(*u));
}

HttpResponse Auth::logout(const HttpRequest &r)
{
    Claims claims = userClaims(r);
    std::string scope = "global";
    for (auto &[k, v] : splitQuery(r.query))
        if (k == "scope")
            scope = v;
    if (scope == "local")
        c.db.run("DELETE FROM sessions WHERE id = ? AND user_id = ?", {claims.sessionId, claims.sub});
    else if (scope == "others")
        c.db.run("DELETE FROM sessions WHERE user_id = ? AND id <> ?", {claims.sub, claims.sessionId});
    else if (scope == "global")
        c.db.run("DELETE FROM sessions WHERE user_id = ?", {claims.sub});
    else
        fail(authError(400, "validation_failed", "Unsupported logout scope"));
    return emptyResponse(204);
}

HttpResponse Auth::verify(const HttpRequest &r)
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
    c.db.run("UPDATE users SET confirmed_at = ?, confirmation_token_hash = NULL, updated_at = ? WHERE id = ?",
             {now, now, u->id});
    page.body = "تم تأكيد البريد الإلكتروني. يمكنك الآن تسجيل الدخول.\n";
    return page;
}

} // namespace

HttpResponse serveAuth(Context &c, const HttpRequest &r, const std::string &route, std::vector<ChangeEvent> &events)
{
    Auth auth(c);
    if (route == "signup" && r.method == "POST")
        return auth.signup(r, events);
    if (route == "token" && r.method == "POST")
        return auth.token(r);
    if (route == "user" && r.method == "GET")
        return auth.user(r);
    if (route == "logout" && r.method == "POST")
        return auth.logout(r);
    if (route == "verify" && r.method == "GET")
        return auth.verify(r);
    fail(authError(404, "not_found", "Not found"));
}

} // namespace sbserver
