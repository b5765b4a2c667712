#pragma once

// What the protocol handlers share: the engine's state, the error envelopes
// GoTrue and PostgREST clients read, answer builders, reading a request (its
// token, its JSON body) and the number rule the tables and the realtime
// filters both follow.
//
// Each handler parses, validates and authorises, then calls the core
// (Records.h for the tables). Engine::handle owns the one transaction of a
// request: what a handler did is committed when it returns an answer, whatever
// that answer's status, and rolled back when it throws (fail(), DbError). A
// refusal that must keep what it changed therefore returns its error answer
// instead of throwing it.

#include "Engine.h"
#include "Json.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbserver {

struct Context
{
    EngineOptions options;
    Db db;
    std::unique_ptr<Jwt> jwt;
    std::string baseUrl;
    // Answer sizes by statement: the same request shape tends to give the same
    // size of answer, so its buffer is reserved once.
    std::map<std::string, size_t> sizeHints;
    // Failed sign-ins by e-mail ("e:") and by client address ("a:"), as the
    // times they happened; and when each address was last sent a
    // confirmation e-mail. In memory: a restart forgets them.
    std::map<std::string, std::vector<int64_t>> signInFailures;
    std::map<std::string, int64_t> lastConfirmationMail;
    // The installation the request being served names (ChangeLog.h), empty
    // when none: the procedures that keep it with what they write read it here.
    std::string installation;
    // The request being handled, while Engine::handle runs one.
    const HttpRequest *request = nullptr;

    std::string issuer() const { return baseUrl + "/auth/v1"; }
    std::string outboxPath() const { return options.dataDir + "/outbox.txt"; }
    std::string demoAccountPath() const { return options.dataDir + "/demo-account.txt"; }
};

// The handlers, one per protocol: `rest` is what follows the protocol's
// prefix in the path (a table, a procedure, an auth route, a function).
HttpResponse serveRest(Context &c, const HttpRequest &r, const std::string &table,
                       std::vector<ChangeEvent> &events);
HttpResponse serveRpc(Context &c, const HttpRequest &r, const std::string &name,
                      std::vector<ChangeEvent> &events);
// Whether procedure `name` writes (its request then runs in a write transaction).
bool rpcWrites(const std::string &name);
HttpResponse serveAuth(Context &c, const HttpRequest &r, const std::string &route,
                       std::vector<ChangeEvent> &events);
HttpResponse serveFunction(Context &c, const HttpRequest &r, const std::string &name);
// The password work of an auth route (Engine::passwordWork).
PasswordWork authPasswordWork(Context &c, const HttpRequest &r, const std::string &route,
                              std::optional<HttpResponse> &early);
// Whether a user token's session still exists: one primary-key lookup.
bool sessionLive(Context &c, const Claims &claims);

// A refusal on its way out of a handler, already in its protocol's shape.
struct ApiError
{
    HttpResponse response;
};
[[noreturn]] void fail(HttpResponse response);

// Error bodies in the shapes the official client reads.
HttpResponse postgrestError(int status, const std::string &code, const std::string &message,
                            const std::string &details = {}, const std::string &hint = {});
HttpResponse authError(int status, const std::string &code, const std::string &message);
// A database failure as the PostgREST error a client can act on.
[[noreturn]] void failFromDb(const DbError &e, const Table *table);

HttpResponse jsonResponse(int status, std::string body);
HttpResponse emptyResponse(int status);

// The token after "Bearer " in the Authorization header, when there is one.
std::optional<std::string> bearerToken(const HttpRequest &r);
// Who a table or procedure request acts for: the bearer token, else the
// public key. A token that does not verify is refused as PostgREST does, and
// so is a user token whose session has ended.
Claims requestClaims(Context &c, const HttpRequest &r);
// The signed-in agent's id; empty for the public key.
std::string uidOf(const Claims &claims);

using Members = std::vector<std::pair<std::string, json::Value>>;
// The request body as JSON, refused as PostgREST refuses it when it is not.
json::Value parseBody(const HttpRequest &r);
const json::Value *member(const Members &m, std::string_view key);
std::optional<std::string> stringMember(const Members &m, std::string_view key);

void appendNullable(std::string &out, const std::string &s); // empty: null
bool iequals(std::string_view a, std::string_view b);        // ASCII
std::string trimmed(std::string_view s);

// Strict number text: what a JSON number or a PostgreSQL numeric accepts.
std::optional<Bound> parseNumber(std::string_view s);

// A uuid in the form PostgreSQL gives one back (lower case, with hyphens),
// from any form its uuid input takes (either case, braces, hyphens after any
// group of four digits); nothing for a text that is no uuid. Ids are stored
// and compared in this form, so that an id typed in upper case finds its row
// as it does through a hosted project's uuid cast.
std::optional<std::string> canonicalUuid(std::string_view s);

} // namespace sbserver
