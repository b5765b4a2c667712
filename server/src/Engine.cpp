/*
 * Takes a parsed request through routing, the public key check and a handler, and turns what the
 * handler returns or throws into a response. route splits the path into a kind and a name for
 * refuseEarly, bodyLimit, passwordWork and handle, so they agree on what a request is. open must
 * succeed first, since it makes the token signer and opens the database. handle sets a deadline
 * and the current request in the shared Context and clears them on the way out.
 */
#include "Engine.h"

#include "Api.h"
#include "ChangeLog.h"
#include "DebtBook.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace sbserver {

const std::string *HttpRequest::header(std::string_view lowerName) const
{
    // The comparison is exact, so the caller passes the name in lower case. The pointer is into
    // this request and lives no longer than its headers.
    for (auto &[k, v] : headers)
        if (k == lowerName)
            return &v;
    return nullptr;
}

Engine::Engine() : d(std::make_unique<Context>()) {}

Engine::~Engine() = default;

bool Engine::open(const EngineOptions &options, std::string &error)
{
    // libsodium has to be initialised before its other functions are used, so this precedes the
    // secret and the signer.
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
    m_anonKey =
        d->jwt->sign(R"({"iss":"sunbulon","ref":"local","role":"anon","iat":1765756800,"exp":4102444800})");
    return d->db.open(options.databasePath, error);
}

bool Engine::databaseDamaged() const
{
    return d->db.damaged();
}

void Engine::close()
{
    d->db.close();
}

void Engine::setBaseUrl(const std::string &url)
{
    d->baseUrl = url;
}

bool Engine::checkApiKey(std::string_view key) const
{
    Claims c;
    // False before open has made the signer. A user's own token fails too, since its role is not
    // anon.
    return d->jwt && d->jwt->verify(key, c) == TokenProblem::None && c.role == "anon";
}

TokenProblem Engine::verifyToken(std::string_view token, Claims &claims) const
{
    return d->jwt->verify(token, claims);
}

std::string Engine::outboxPath() const
{
    return d->outboxPath();
}

std::string Engine::demoAccountPath() const
{
    return d->demoAccountPath();
}

namespace {

enum class Kind
{
    Auth,
    Rest,
    Rpc,
    Function,
    None
};

Kind route(const std::string &path, std::string &rest)
{
    auto under = [&](std::string_view prefix) {
        if (path.compare(0, prefix.size(), prefix) != 0)
            return false;
        rest = path.substr(prefix.size());
        // "/rest/v1/items/" and "/rest/v1/items" both leave "items".
        while (!rest.empty() && rest.back() == '/')
            rest.pop_back();
        return true;
    };
    Kind kind = Kind::None;
    // The rpc prefix is tried before "/rest/v1/", with which it also starts; the other way round a
    // procedure call would leave "rpc/name" and be refused for its slash.
    if (under("/auth/v1/"))
        kind = Kind::Auth;
    else if (under("/rest/v1/rpc/"))
        kind = Kind::Rpc;
    else if (under("/rest/v1/"))
        kind = Kind::Rest;
    else if (under("/functions/v1/"))
        kind = Kind::Function;
    if (kind == Kind::None || rest.empty() || rest.find('/') != std::string::npos)
        return Kind::None;
    return kind;
}

} // namespace

std::optional<HttpResponse> Engine::refuseEarly(const HttpRequest &r) const
{
    std::string rest;
    Kind kind = route(r.path, rest);
    if (kind == Kind::None)
        return jsonResponse(404, "{\"message\":\"no Route matched with those values\"}");
    // Every request but the confirmation link carries the public key.
    if (!(kind == Kind::Auth && rest == "verify")) {
        const std::string *key = r.header("apikey");
        if (!key || key->empty())
            return jsonResponse(401, "{\"message\":\"No API key found in request\",\"hint\":\"No `apikey` "
                                     "request header or url param was found.\"}");
        if (!checkApiKey(*key))
            return jsonResponse(401, "{\"message\":\"Invalid API key\",\"hint\":\"Double check your Supabase "
                                     "`anon` or `service_role` API key.\"}");
    }
    return std::nullopt;
}

int64_t Engine::bodyLimit(const HttpRequest &head) const
{
    std::string rest;
    if (head.method != "POST" || route(head.path, rest) != Kind::Rest || rest != "rations")
        return int64_t(kMaxBody);
    // The signature and expiry are checked here; whether the session still
    // lives, and the row's owner, when the request is answered.
    Claims claims;
    const std::optional<std::string> bearer = bearerToken(head);
    if (!bearer || d->jwt->verify(*bearer, claims) != TokenProblem::None || claims.role != "authenticated" ||
        claims.sub.empty())
        return int64_t(kMaxBody);
    // The larger of the two, so a configured ration limit below kMaxBody does not lower the usual
    // one.
    return std::max(int64_t(kMaxBody), d->options.limits.maxRationBody);
}

PasswordWork Engine::passwordWork(const HttpRequest &r, std::optional<HttpResponse> &early)
{
    std::string rest;
    // A request that refuseEarly turns down costs no hashing; handle gives the same refusal.
    if (route(r.path, rest) != Kind::Auth || refuseEarly(r))
        return {};
    try {
        return authPasswordWork(*d, r, rest, early);
    } catch (ApiError &) {
        // A malformed request: handle() gives its answer, without hashing.
    } catch (const DbError &) {
    }
    return {};
}

bool Engine::sessionLive(const Claims &claims)
{
    try {
        return sbserver::sessionLive(*d, claims);
    } catch (const DbError &) {
        // A session that cannot be looked up counts as ended.
        return false;
    }
}

HttpResponse Engine::handle(const HttpRequest &r, std::vector<ChangeEvent> &events)
{
    if (std::optional<HttpResponse> refusal = refuseEarly(r))
        return std::move(*refusal);
    std::string rest;
    const Kind kind = route(r.path, rest);

    d->db.trimCache();
    if (d->sizeHints.size() > 1000)
        d->sizeHints.clear();
    // Procedures only read unless rpcWrites says otherwise; everything else
    // but GET may write. This is
    // the only place a request's transaction begins and ends: a handler that
    // returns has its work committed, one that throws has it rolled back
    // (Api.h), and its change events leave only after the commit.
    bool write = r.method != "GET" && r.method != "HEAD" && (kind != Kind::Rpc || rpcWrites(rest));
    // Used when a database error is turned into an answer, and null for anything but a table
    // request.
    const Table *table = kind == Kind::Rest ? findTable(rest) : nullptr;
    // A destructor does the clearing so that it happens on every way out. It is declared outside
    // the try block, so the transaction has already ended when the deadline and the request
    // pointer are cleared.
    struct Budget
    {
        Context &c;
        ~Budget()
        {
            c.db.setDeadline(0);
            c.db.releaseStatements();
            c.request = nullptr;
        }
    } budget{*d};
    d->request = &r;
    // The deadline is a point on the steady clock, so a change of the system time neither shortens
    // nor extends it.
    d->db.setDeadline(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count() +
                      d->options.limits.requestBudgetMs);
    try {
        std::optional<Transaction> tx;
        if (write)
            tx.emplace(d->db);
        HttpResponse res;
        switch (kind) {
        case Kind::Auth:
            res = serveAuth(*d, r, rest, events);
            break;
        case Kind::Rest:
            res = serveRest(*d, r, rest, events);
            break;
        case Kind::Rpc:
            res = serveRpc(*d, r, rest, events);
            break;
        case Kind::Function:
            res = serveFunction(*d, r, rest);
            break;
        case Kind::None:
            break;
        }
        if (tx) {
            // The debt entries come first, because they add events that the change log then sees.
            // Both run before the commit, so an error in either undoes the request's work.
            debtbook::recordChanges(*d, r, events);
            changelog::recordChanges(*d, r, events);
            tx->commit();
        }
        std::string ts = commitTimestamp();
        for (ChangeEvent &e : events)
            e.commitTimestamp = ts;
        return res;
    } catch (ApiError &e) {
        // The caller must not publish changes of a request that failed.
        events.clear();
        return std::move(e.response);
    } catch (const DbError &e) {
        events.clear();
        try {
            // failFromDb gives its answer by throwing an ApiError, which needs its own try here:
            // the handlers beside this one do not catch what is thrown inside it.
            failFromDb(e, table);
        } catch (ApiError &api) {
            return std::move(api.response);
        }
    } catch (const std::exception &) {
        // Nothing a request sends may take the server down.
        events.clear();
    }
    return postgrestError(500, "XX000", "internal error");
}

} // namespace sbserver
