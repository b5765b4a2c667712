#include "Engine.h"

#include "Api.h"

#include <optional>

namespace sbserver {

const std::string *HttpRequest::header(std::string_view lowerName) const
{
    for (auto &[k, v] : headers)
        if (k == lowerName)
            return &v;
    return nullptr;
}

Engine::Engine() : d(std::make_unique<Context>()) {}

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

void Engine::setBaseUrl(const std::string &url)
{
    d->baseUrl = url;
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
    return d->outboxPath();
}

std::string Engine::demoAccountPath() const
{
    return d->demoAccountPath();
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
    // The procedures only read; everything else but GET may write. This is
    // the only place a request's transaction begins and ends: a handler that
    // returns has its work committed, one that throws has it rolled back
    // (Api.h), and its change events leave only after the commit.
    bool write = r.method != "GET" && r.method != "HEAD" && kind != Rpc;
    const Table *table = kind == Rest ? findTable(rest) : nullptr;
    try {
        std::optional<Transaction> tx;
        if (write)
            tx.emplace(d->db);
        HttpResponse res;
        switch (kind) {
        case Auth: res = serveAuth(*d, r, rest, events); break;
        case Rest: res = serveRest(*d, r, rest, events); break;
        case Rpc: res = serveRpc(*d, r, rest); break;
        case Function: res = serveFunction(*d, r, rest); break;
        case None: break;
        }
        if (tx)
            tx->commit();
        std::string ts = commitTimestamp();
        for (ChangeEvent &e : events)
            e.commitTimestamp = ts;
        return res;
    } catch (ApiError &e) {
        events.clear();
        return std::move(e.response);
    } catch (const DbError &e) {
        events.clear();
        try {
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
