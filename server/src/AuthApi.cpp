// GoTrue-style auth: /auth/v1/{signup,token,user,logout,verify}. Accounts,
// sessions and rotating refresh tokens live in the users, sessions and
// refresh_tokens tables, which no REST request reaches.

#include "Records.h"

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sbserver {

namespace {

// Counts the bytes that do not have the form 10xxxxxx, which in UTF-8 are the ones that start a
// character: "é" is C3 A9 and counts as 1. The text is not validated, so a stray continuation byte
// adds nothing to the count.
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
    // When '@' is the last character the domain is empty. The search for a dot then finds none and
    // the condition stops there, so back() does not run on an empty string.
    std::string domain = e.substr(at + 1);
    size_t dot = domain.find('.');
    if (dot == std::string::npos || dot == 0 || domain.back() == '.')
        return false;
    // The unsigned type matters: with a signed char, the bytes of non-ASCII letters would be
    // negative and fail the comparison with the blank.
    for (unsigned char c : e)
        if (c <= ' ' || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' || c == '"' ||
            c == '[' || c == ']' || c == '\\')
            return false;
    return true;
}

// Seconds since the epoch of a stored time stamp (2026-12-15T06:01:02.123456+00:00);
// 0 when it does not read as one.
int64_t secondsOf(const std::string &iso)
{
    // Zeroed so that the fields sscanf does not fill hold defined values when timegm reads them.
    struct tm t
    {
    };
    // All six numbers must be read. The fraction and the offset after the seconds are ignored, so
    // the stamp is taken as UTC.
    if (std::sscanf(iso.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour,
                    &t.tm_min, &t.tm_sec) != 6)
        return 0;
    // struct tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC, where mktime would apply the machine's own time zone.
    return int64_t(timegm(&t));
}

// The random password behind the hash is not kept. Initialising a static local is thread-safe,
// which matters because runPasswordWork may call this off the serving thread.
const std::string &decoyHash()
{
    // Made once, with the parameters of real hashes, so that checking a
    // password of an unknown e-mail costs what a wrong password costs.
    static const std::string hash = hashPassword(randomToken(16));
    return hash;
}

// Keeps a map of per-key entries from growing with the keys an attacker
// invents: stale entries go first, and if that is not enough, all of them.
template <typename Map, typename Stale> void bound(Map &m, Stale stale)
{
    // Callers run this before they insert, so a map can pass the limit slightly: a failed sign-in
    // may add two keys to a full map and leave 10002. The next call then cleans up.
    constexpr size_t kMaxKeys = 10000;
    if (m.size() <= kMaxKeys)
        return;
    std::erase_if(m, stale);
    if (m.size() > kMaxKeys)
        m.clear();
}

// Shared by passwordWork() and token(), so the client reads the same refusal whichever of them
// notices the limit.
HttpResponse rateLimited()
{
    return authError(429, "over_request_rate_limit", "Request rate limit reached");
}

// A row of users as text, with an empty string standing for NULL. loadUser fills it by position,
// so the order of the members must stay the order of the columns in its SELECT.
struct User
{
    std::string id, email, createdAt, updatedAt, confirmedAt, confirmationSentAt, lastSignInAt, metadata,
        hash;
};

// Lives for one call and holds just a reference to the Context, so what must outlast a request
// goes into the Context's maps or the database. Methods refuse by throwing through fail(), which
// rolls the request's writes back; what they put in the maps stays.
class Auth
{
public:
    explicit Auth(Context &c) : c(c) {}

    HttpResponse signup(const HttpRequest &r, std::vector<ChangeEvent> &events);
    HttpResponse token(const HttpRequest &r);
    HttpResponse user(const HttpRequest &r);
    HttpResponse logout(const HttpRequest &r);
    HttpResponse verify(const HttpRequest &r);
    HttpResponse resend(const HttpRequest &r);

    PasswordWork passwordWork(const HttpRequest &r, const std::string &route,
                              std::optional<HttpResponse> &early);

private:
    // The checked fields of a sign-up. The metadata is JSON text, ready to be stored and later
    // spliced into answers.
    struct SignupForm
    {
        std::string email, password, metadata;
    };
    SignupForm signupForm(const HttpRequest &r);
    bool signInThrottled(const std::string &email, const std::string &peer);
    void recordSignInFailure(const std::string &email, const std::string &peer);
    // Refuses (429) a second confirmation e-mail to one address within the
    // interval; otherwise notes this one.
    void takeMailTurn(const std::string &email);
    PasswordOutcome outcome(const HttpRequest &r, PasswordWork work);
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

// The column name in where becomes part of the SQL text, so it must be a literal from this code
// and not request data; the key is bound as a parameter. A result other than a row, a failed step
// included, comes back as no user.
std::optional<User> Auth::loadUser(const char *where, const std::string &key)
{
    sqlite3_stmt *st =
        c.db.prepare(std::string("SELECT id,email,created_at,updated_at,confirmed_at,confirmation_sent_at,"
                                 "last_sign_in_at,user_metadata,password_hash FROM users WHERE ") +
                     where + " = ?");
    c.db.bind(st, {key});
    std::optional<User> u;
    if (sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int i) {
            // SQLite gives a null pointer for a NULL column, and a std::string must not be built
            // from one.
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(st, i));
            return p ? std::string(p) : std::string();
        };
        u = User{col(0), col(1), col(2), col(3), col(4), col(5), col(6), col(7), col(8)};
    }
    // The column pointers stop being valid here, so the texts had to be copied into the User
    // first.
    sqlite3_reset(st);
    return u;
}

// Builds the user object by hand, in a fixed order. The password hash is left out. An unset time
// is written as null, which is how a client sees that an address is unconfirmed.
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
    // Spliced in unescaped, so the stored text must already be valid JSON. signupForm ensures that
    // by keeping either "{}" or the text of an object that has been parsed.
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

// Only the SHA-256 of the token is stored, so the table cannot give back a usable token; token()
// hashes what a client presents and looks that up. The session row must exist first, because that
// lookup joins it.
std::string Auth::newRefreshToken(const std::string &sessionId)
{
    std::string token = randomToken(24);
    c.db.run("INSERT INTO refresh_tokens (token_hash, session_id, created_at) VALUES (?,?,?)",
             {sha256Hex(token), sessionId, isoNow()});
    return token;
}

// Signs the claims that later requests are judged by: userClaims checks role and sub, and user()
// and logout() use session_id. E-mail and metadata are copied in at signing, so a token keeps
// showing them as they were then.
std::string Auth::accessToken(const User &u, const std::string &sessionId, int64_t now, int64_t exp)
{
    std::string p = "{\"aud\":\"authenticated\",\"exp\":" + std::to_string(exp) +
                    ",\"iat\":" + std::to_string(now) + ",\"iss\":";
    json::appendString(p, c.issuer());
    p += ",\"sub\":";
    json::appendString(p, u.id);
    p += ",\"email\":";
    json::appendString(p, u.email);
    p += ",\"phone\":\"\",\"app_metadata\":{\"provider\":\"email\",\"providers\":[\"email\"]},\"user_"
         "metadata\":";
    p += u.metadata.empty() ? "{}" : u.metadata;
    p += ",\"role\":\"authenticated\",\"aal\":\"aal1\",\"amr\":[{\"method\":\"password\",\"timestamp\":" +
         std::to_string(now) + "}],\"session_id\":";
    json::appendString(p, sessionId);
    p += ",\"is_anonymous\":false}";
    return c.jwt->sign(p);
}

HttpResponse Auth::sessionResponse(const User &u, const std::string &sessionId, const std::string &refresh)
{
    // The clock is read once so that the times in the token and in the answer agree: at 1000, iat
    // is 1000 and both exp and expires_at are 4600.
    int64_t now = nowSeconds();
    // The same 3600 is written out as expires_in below; change the two together.
    int64_t exp = now + 3600;
    std::string o = "{\"access_token\":";
    json::appendString(o, accessToken(u, sessionId, now, exp));
    o += ",\"token_type\":\"bearer\",\"expires_in\":3600,\"expires_at\":" + std::to_string(exp) +
         ",\"refresh_token\":";
    json::appendString(o, refresh);
    o += ",\"user\":" + userJson(u) + "}";
    return jsonResponse(200, std::move(o));
}

// Starts a session after a sign-up or a password sign-in; a refresh keeps its old one. The user is
// taken by value so that the new sign-in time can be put in the copy, and the answer shows it
// without another read.
HttpResponse Auth::newSession(User u)
{
    std::string sid = randomUuid();
    std::string now = isoNow();
    c.db.run("INSERT INTO sessions (id, user_id, created_at) VALUES (?,?,?)", {sid, u.id, now});
    c.db.run("UPDATE users SET last_sign_in_at = ? WHERE id = ?", {now, u.id});
    u.lastSignInAt = now;
    return sessionResponse(u, sid, newRefreshToken(sid));
}

// Valid JSON that is not an object, such as an array or a number, is refused like broken JSON,
// since the routes look up members by name.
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

// Counts failures in a sliding window and discards the expired ones on the way. With a window of
// 60 seconds at time 1000, a failure at 940 is dropped and one at 941 counts. It records nothing
// itself, so it can be asked more than once per request.
bool Auth::signInThrottled(const std::string &email, const std::string &peer)
{
    const ServerLimits &l = c.options.limits;
    int64_t since = nowSeconds() - l.signInWindowSeconds;
    auto count = [&](const std::string &key) {
        auto it = c.signInFailures.find(key);
        if (it == c.signInFailures.end())
            return 0;
        std::erase_if(it->second, [since](int64_t t) { return t <= since; });
        // Taken before the erase below, which makes the iterator invalid.
        int n = int(it->second.size());
        if (n == 0)
            c.signInFailures.erase(it);
        return n;
    };
    // A request without a peer address is judged by its e-mail alone; otherwise all such requests
    // would share one key.
    return count("e:" + email) >= l.signInFailuresPerEmail ||
           (!peer.empty() && count("a:" + peer) >= l.signInFailuresPerAddress);
}

// Kept in memory on purpose of order: token() throws right after this call, and the rollback that
// follows undoes database writes but not this note.
void Auth::recordSignInFailure(const std::string &email, const std::string &peer)
{
    int64_t now = nowSeconds();
    int64_t since = now - c.options.limits.signInWindowSeconds;
    // Times are appended as they happen, so the last one is the newest, and a key is stale once
    // that one has left the window.
    bound(c.signInFailures, [since](const auto &e) { return e.second.empty() || e.second.back() <= since; });
    c.signInFailures["e:" + email].push_back(now);
    if (!peer.empty())
        c.signInFailures["a:" + peer].push_back(now);
}

void Auth::takeMailTurn(const std::string &email)
{
    int64_t now = nowSeconds();
    int interval = c.options.limits.confirmationIntervalSeconds;
    // Cleaned before the lookup, because the cleaning may erase the very entry an iterator would
    // point to.
    bound(c.lastConfirmationMail, [&](const auto &e) { return e.second + interval <= now; });
    auto it = c.lastConfirmationMail.find(email);
    // With an interval of 60 and a mail noted at 1000, a request at 1045 is told to wait 15
    // seconds and one at 1060 passes.
    if (it != c.lastConfirmationMail.end() && it->second + interval > now)
        fail(authError(429, "over_email_send_rate_limit",
                       "For security purposes, you can only request this after " +
                           std::to_string(it->second + interval - now) + " seconds."));
    // Noted before the mail is written, so a delivery that then fails still uses up the turn.
    c.lastConfirmationMail[email] = now;
}

// When the request already carries an outcome, the work passed in is ignored. That outcome may
// rest on an older read of the account, which is why token() compares checkedHash with the hash it
// has just loaded.
PasswordOutcome Auth::outcome(const HttpRequest &r, PasswordWork work)
{
    // Done beforehand off the serving thread when the request came through
    // the server; done here otherwise.
    if (r.password)
        return *r.password;
    return runPasswordWork(work);
}

// Appends one line per message: address, tab, link. A failure throws, so the token hash that
// sendConfirmation has just stored is rolled back with the request.
void Auth::writeOutbox(const std::string &email, const std::string &link)
{
    std::string path = c.outboxPath();
    // Nobody empties the outbox: past its size, only its newest lines stay.
    struct stat info
    {
    };
    // When the file does not exist yet, stat fails and the trimming is skipped.
    if (::stat(path.c_str(), &info) == 0 && info.st_size > c.options.limits.maxOutboxBytes) {
        std::string text;
        if (int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC); in >= 0) {
            char buf[65536];
            ssize_t n;
            while ((n = ::read(in, buf, sizeof buf)) > 0)
                text.append(buf, size_t(n));
            ::close(in);
        }
        // Cutting to half the limit leaves room for many messages before the next rewrite. With a
        // limit of 1000, a file of 1001 bytes shrinks to under 500.
        size_t keep = size_t(c.options.limits.maxOutboxBytes / 2);
        if (text.size() > keep) {
            // The cut moves forward to the next line break, so the kept text starts with a whole
            // line; without one, nothing is kept.
            size_t from = text.find('\n', text.size() - keep);
            text = from == std::string::npos ? std::string() : text.substr(from + 1);
        }
        // The shortened text goes to a second file that then replaces the outbox by rename, so a
        // reader finds either the old file or the complete new one. The fsync before it puts the
        // data on disk before the name points to it.
        std::string tmp = path + ".tmp";
        int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        bool ok =
            out >= 0 && ::write(out, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(out) == 0;
        if (out >= 0)
            ::close(out);
        if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
            ::unlink(tmp.c_str());
            fail(authError(500, "unexpected_failure", "Error sending confirmation email"));
        }
    }
    // Opened after the trimming, since the rename has put a new file under this path. Mode 0600
    // limits a newly created file to its owner, because the links in it confirm accounts.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        fail(authError(500, "unexpected_failure", "Error sending confirmation email"));
    std::string line = email + "\t" + link + "\n";
    // A short write counts as a failure too, as half a link is of no use.
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        fail(authError(500, "unexpected_failure", "Error sending confirmation email"));
}

// Replaces the stored hash, so a link sent earlier stops working. Returns the time it stored,
// which lets the caller show it without loading the user again.
std::string Auth::sendConfirmation(const std::string &userId, const std::string &email)
{
    std::string token = randomToken(24);
    std::string now = isoNow();
    c.db.run("UPDATE users SET confirmation_token_hash = ?, confirmation_sent_at = ? WHERE id = ?",
             {sha256Hex(token), now, userId});
    // The plain token appears only in this link; verify() finds the account by its hash.
    writeOutbox(email, c.baseUrl + "/auth/v1/verify?token=" + token + "&type=signup");
    return now;
}

// Called by passwordWork() and again by signup(), so a bad form is refused before any hash is
// computed and both see the same values.
Auth::SignupForm Auth::signupForm(const HttpRequest &r)
{
    Members m = authBody(r);
    SignupForm f;
    // Trimmed and lower-cased as in token() and resend(), so that one address leads to one account
    // however it was typed.
    f.email = asciiLower(trimmed(stringMember(m, "email").value_or("")));
    f.password = stringMember(m, "password").value_or("");
    if (f.email.empty())
        fail(authError(400, "validation_failed", "To signup, please provide your email"));
    if (f.password.empty())
        fail(authError(400, "validation_failed", "Signup requires a valid password"));
    if (!plausibleEmail(f.email))
        fail(authError(400, "validation_failed", "Unable to validate email address: invalid format"));
    // The minimum counts characters and the maximum below counts bytes: 40 Arabic letters of two
    // bytes each make 80 and are refused.
    if (utf8Length(f.password) < 6)
        fail(authError(422, "weak_password", "Password should be at least 6 characters."));
    if (f.password.size() > 72)
        fail(authError(422, "validation_failed", "Password cannot be longer than 72 characters"));
    // A data member that is missing or not an object is ignored rather than refused, and the
    // account starts with an empty object.
    f.metadata = "{}";
    if (const json::Value *data = member(m, "data"); data && data->kind == json::Kind::Object)
        f.metadata = std::string(data->raw);
    return f;
}

// Without required confirmation, a new address gets a session at once and a known one is refused.
// With it, a new or unconfirmed address is sent a link, and the answer carries a user but no
// tokens.
HttpResponse Auth::signup(const HttpRequest &r, std::vector<ChangeEvent> &events)
{
    SignupForm form = signupForm(r);
    const std::string &email = form.email;
    // Every valid sign-up costs one hash, an existing address included, so
    // its answer time tells nothing about which addresses have accounts.
    std::string hash = outcome(r, {PasswordWork::Hash, form.password, {}}).newHash;
    // Stops an account from being written without a password hash.
    if (hash.empty())
        fail(authError(500, "unexpected_failure", "Could not hash the password"));

    if (std::optional<User> existing = loadUser("email", email)) {
        if (!c.options.requireEmailConfirmation)
            fail(authError(422, "user_already_exists", "User already registered"));
        // Taken even for a confirmed address, which gets no mail, so that a quick second sign-up
        // meets the same 429 there as elsewhere.
        takeMailTurn(email);
        // The account keeps the password and metadata of its first sign-up; only the link is new.
        if (existing->confirmedAt.empty()) {
            existing->confirmationSentAt = sendConfirmation(existing->id, email);
            return jsonResponse(200, userJson(*existing));
        }
        // Confirmed already: answer as for a new account, revealing nothing.
        User fake = *existing;
        // The real id and dates would show that the account is older, so random and current ones
        // replace them in this copy, which is not stored.
        fake.id = randomUuid();
        fake.confirmedAt.clear();
        fake.lastSignInAt.clear();
        fake.createdAt = fake.updatedAt = fake.confirmationSentAt = isoNow();
        fake.metadata = form.metadata;
        std::string o = userJson(fake);
        size_t at = o.find(",\"identities\":[");
        size_t end = o.find("],\"created_at\"", at);
        o = o.substr(0, at) + ",\"identities\":[" + o.substr(end);
        return jsonResponse(200, o);
    }
    if (c.options.requireEmailConfirmation)
        takeMailTurn(email);
    User u;
    u.id = randomUuid();
    u.email = email;
    u.createdAt = u.updatedAt = isoNow();
    u.metadata = form.metadata;
    // token() refuses accounts without a confirmation time, so one that needs no confirmation gets
    // it at creation.
    if (!c.options.requireEmailConfirmation)
        u.confirmedAt = u.createdAt;
    // An unconfirmed account stores NULL, not an empty text, as its confirmation time.
    c.db.run("INSERT INTO users (id,email,password_hash,created_at,updated_at,confirmed_at,user_metadata) "
             "VALUES (?,?,?,?,?,?,?)",
             {u.id, u.email, hash, u.createdAt, u.updatedAt,
              u.confirmedAt.empty() ? Bound{std::monostate{}} : Bound{u.confirmedAt}, u.metadata});
    // The result is dereferenced unchecked: the schema must have a profiles table.
    const Table &profiles = *findTable("profiles");
    Records records(c);
    // The profile is made from the account's id in the same transaction as the user row, so a
    // failure later in the sign-up leaves neither behind.
    Row profile = records.insertRow(profiles, {{0, u.id}});
    records.addEvent(events, profiles, "INSERT", std::move(profile), {});
    if (c.options.requireEmailConfirmation) {
        u.confirmationSentAt = sendConfirmation(u.id, email);
        return jsonResponse(200, userJson(u));
    }
    return newSession(u);
}

// Finds out which hashing a request will need, so that it can be done before the handler runs. An
// empty result means there is none to do. It changes no table, and the handler reads and checks
// the request again.
PasswordWork Auth::passwordWork(const HttpRequest &r, const std::string &route,
                                std::optional<HttpResponse> &early)
{
    if (r.method != "POST")
        return {};
    if (route == "signup")
        return {PasswordWork::Hash, signupForm(r).password, {}};
    if (route != "token")
        return {};
    // A refresh involves no password, so it leaves here.
    for (auto &[k, v] : splitQuery(r.query))
        if (k == "grant_type" && v != "password")
            return {};
    Members m = authBody(r);
    std::string email = asciiLower(trimmed(stringMember(m, "email").value_or("")));
    std::string password = stringMember(m, "password").value_or("");
    if (email.empty() || password.empty())
        return {};
    // Throttled before any hashing: a flood costs no hashes.
    if (signInThrottled(email, r.peer)) {
        early = rateLimited();
        return {};
    }
    // For an unknown e-mail the hash is empty, which runPasswordWork answers by checking against
    // the decoy.
    std::optional<User> u = loadUser("email", email);
    return {PasswordWork::Verify, password, u ? u->hash : std::string()};
}

// Serves two grants: a password opens a new session, and a refresh token continues its session
// with a new pair of tokens.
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
        if (email.empty() || password.empty())
            fail(authError(400, "invalid_credentials", "Invalid login credentials"));
        // Asked again although passwordWork() did so, because other failures may have been
        // recorded since, and a request may arrive without that step.
        if (signInThrottled(email, r.peer))
            fail(rateLimited());
        std::optional<User> u = loadUser("email", email);
        PasswordOutcome checked = outcome(r, {PasswordWork::Verify, password, u ? u->hash : std::string()});
        // The hash checked beforehand must still be the account's.
        if (!u || !checked.verified || checked.checkedHash != u->hash) {
            recordSignInFailure(email, r.peer);
            fail(authError(400, "invalid_credentials", "Invalid login credentials"));
        }
        // Only the e-mail's failures are forgotten. Those of the address stay, so signing in to
        // one account does not clear guesses made at others.
        c.signInFailures.erase("e:" + email);
        // Checked after the password, so only someone who knows it learns that the account is
        // unconfirmed.
        if (u->confirmedAt.empty())
            fail(authError(400, "email_not_confirmed", "Email not confirmed"));
        return newSession(*u);
    }
    if (grant == "refresh_token") {
        std::string rt = stringMember(m, "refresh_token").value_or("");
        // Because of the join, a refresh token whose session was deleted is simply not found.
        sqlite3_stmt *st = c.db.prepare("SELECT t.session_id, t.revoked, s.user_id FROM refresh_tokens t "
                                        "JOIN sessions s ON s.id = t.session_id WHERE t.token_hash = ?");
        c.db.bind(st, {sha256Hex(rt)});
        std::string sid, uid;
        // Stays -1 when no row is found; 0 is a usable token and another value a revoked one.
        int revoked = -1;
        if (!rt.empty() && sqlite3_step(st) == SQLITE_ROW) {
            sid = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            revoked = sqlite3_column_int(st, 1);
            uid = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
        }
        // Done before the refusals and writes below, so the statement is released on each way out.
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
        // The old token is marked rather than deleted, which is what lets a second use be told
        // from a token that was never issued.
        c.db.run("UPDATE refresh_tokens SET revoked = 1 WHERE token_hash = ?", {sha256Hex(rt)});
        return sessionResponse(*u, sid, newRefreshToken(sid));
    }
    fail(authError(400, "validation_failed", "unsupported_grant_type"));
}

// A missing token gives 401 and a bad one 403. The role check turns away tokens that verify but
// belong to no signed-in user. Whether the session still exists is not looked up here.
Claims Auth::userClaims(const HttpRequest &r)
{
    std::string token = bearerToken(r).value_or("");
    Claims claims;
    TokenProblem p = c.jwt->verify(token, claims);
    if (token.empty())
        fail(authError(401, "no_authorization", "This endpoint requires a valid Bearer token"));
    if (p != TokenProblem::None)
        fail(authError(403, "bad_jwt",
                       p == TokenProblem::Expired
                           ? "invalid JWT: unable to parse or verify signature, token has invalid claims: "
                             "token is expired"
                           : "invalid JWT: unable to parse or verify signature, signature is invalid"));
    if (claims.role != "authenticated" || claims.sub.empty())
        fail(authError(403, "bad_jwt", "invalid claim: missing sub claim"));
    return claims;
}

HttpResponse Auth::user(const HttpRequest &r)
{
    Claims claims = userClaims(r);
    // A signed token still verifies after its session is deleted, until it expires, so the table
    // has to be asked. Matching user_id as well ties the session to the token's own user.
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

// Deleting a session also stops its refresh tokens, since token() finds them only through the
// session row. Without a scope the user's sessions all end, and the answer is 204 even if no row
// matched.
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

// Opened from the mailed link, so it answers in plain text rather than JSON, and refuses by
// returning a page instead of throwing.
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
    // A link is good once, and for a day from when it was sent.
    if (!u ||
        secondsOf(u->confirmationSentAt) + c.options.limits.confirmationLifetimeSeconds <= nowSeconds()) {
        // An unknown, used or expired link gets the same page. With a lifetime of 86400, a link
        // sent at 1000 works at 87399 and no longer at 87400. A stamp that secondsOf cannot read
        // counts as 0 and so as expired.
        page.status = 403;
        page.body = "رابط التأكيد غير صالح أو انتهت صلاحيته.\n";
        return page;
    }
    std::string now = isoNow();
    // Clearing the hash is what makes the link work once. No session is opened here; the user
    // signs in afterwards.
    c.db.run("UPDATE users SET confirmed_at = ?, confirmation_token_hash = NULL, updated_at = ? WHERE id = ?",
             {now, now, u->id});
    page.body = "تم تأكيد البريد الإلكتروني. يمكنك الآن تسجيل الدخول.\n";
    return page;
}

// Shares its waiting time with signup(), so asking again right after signing up is refused until
// the interval has passed.
HttpResponse Auth::resend(const HttpRequest &r)
{
    Members m = authBody(r);
    std::string email = asciiLower(trimmed(stringMember(m, "email").value_or("")));
    if (stringMember(m, "type").value_or("") != "signup")
        fail(authError(400, "validation_failed",
                       "Missing one of these types: signup, email_change, sms, phone_change"));
    if (!plausibleEmail(email))
        fail(authError(400, "validation_failed", "Unable to validate email address: invalid format"));
    // Every address gets the same answer, and the same wait between two.
    takeMailTurn(email);
    // An unknown or confirmed address falls through to the same empty object, so the body does not
    // tell the cases apart.
    if (std::optional<User> u = loadUser("email", email);
        u && u->confirmedAt.empty() && c.options.requireEmailConfirmation)
        sendConfirmation(u->id, email);
    return jsonResponse(200, "{}");
}

} // namespace

// Uses only its argument, not the Context or the database, which is what allows it to run off the
// serving thread.
PasswordOutcome runPasswordWork(const PasswordWork &work)
{
    PasswordOutcome o;
    if (work.kind == PasswordWork::Hash) {
        o.newHash = hashPassword(work.password);
    } else if (work.kind == PasswordWork::Verify) {
        o.checkedHash = work.hash;
        // The decoy's result is dropped: verified is set only from a check against an account's
        // hash.
        if (work.hash.empty())
            verifyPassword(decoyHash(), work.password);
        else
            o.verified = verifyPassword(work.hash, work.password);
    }
    return o;
}

PasswordWork authPasswordWork(Context &c, const HttpRequest &r, const std::string &route,
                              std::optional<HttpResponse> &early)
{
    return Auth(c).passwordWork(r, route, early);
}

// Route and method are matched together, so a known route with another method is also a 404. Only
// signup() receives the events, as it alone writes a row outside the account tables.
HttpResponse serveAuth(Context &c, const HttpRequest &r, const std::string &route,
                       std::vector<ChangeEvent> &events)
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
    if (route == "resend" && r.method == "POST")
        return auth.resend(r);
    fail(authError(404, "not_found", "Not found"));
}

} // namespace sbserver
