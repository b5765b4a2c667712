#pragma once

// The protocol core of the built-in backend: GoTrue-style auth, PostgREST-style
// tables, the remote procedures and the delete-user function, over SQLite.
// It takes a parsed HTTP request and gives the answer plus the row changes it
// committed; the network side (Server, Realtime) lives elsewhere. The
// handlers behind it: RestApi, AuthApi, RpcApi, FunctionApi (Api.h).

#include "Crypto.h"
#include "Db.h"
#include "Limits.h"
#include "Query.h"
#include "Schema.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbserver {

struct Context;

// A password to check against a stored hash, or to hash for a new account.
// Done off the serving thread (argon2id takes a fraction of a second and
// 64 MiB): see runPasswordWork.
struct PasswordWork
{
    enum Kind
    {
        None,
        Verify,
        Hash
    } kind = None;
    std::string password;
    std::string hash; // Verify: the account's hash; empty for an unknown e-mail
};

struct PasswordOutcome
{
    bool verified = false;   // Verify: the password matched `checkedHash`
    std::string checkedHash; // Verify: the hash it was checked against
    std::string newHash;     // Hash
};

// Touches nothing shared: safe on any thread. An unknown e-mail is checked
// against a decoy hash, so it costs what a wrong password costs.
PasswordOutcome runPasswordWork(const PasswordWork &work);

class BodyStream;

struct HttpRequest
{
    std::string method;
    std::string path;                                         // decoded, without the query
    std::string query;                                        // raw, percent-encoded
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    std::string peer; // the client's address, for sign-in throttling
    // Set when the password work of this request was done beforehand.
    std::shared_ptr<const PasswordOutcome> password;
    // Where the connection takes a large answer piece by piece; none: whole.
    BodyStream *stream = nullptr;
    const std::string *header(std::string_view lowerName) const;
};

struct HttpResponse
{
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool streamed = false; // head and body went through the request's stream
};

// A large answer sent as it is made, so that neither it nor a copy of it is
// held whole and the client reads while the rest is made: the head, the
// body's pieces, the end. Nothing else may be sent on the connection between
// begin() and end(); if the answer fails in between, the connection is cut.
class BodyStream
{
public:
    virtual ~BodyStream() = default;
    virtual void begin(const HttpResponse &head) = 0;
    virtual void write(std::string_view piece) = 0;
    virtual void end() = 0;
};

struct ChangeEvent
{
    const Table *table = nullptr;
    std::string type;  // INSERT, UPDATE, DELETE
    Row record;        // INSERT, UPDATE
    Row oldRecord;     // UPDATE, DELETE
    std::string owner; // the agent who may see it; empty: every signed-in agent
    std::string commitTimestamp;
};

struct EngineOptions
{
    std::string databasePath;
    std::string dataDir;
    bool requireEmailConfirmation = false;
    ServerLimits limits;
};

class Engine
{
public:
    Engine();
    ~Engine();

    bool open(const EngineOptions &options, std::string &error);
    void close();
    void setBaseUrl(const std::string &url);

    // Answers one request in one transaction, committed before this returns
    // or rolled back when the request is refused (a refusal that must keep a
    // change, a reused refresh token ending its session, commits it too).
    // `events` receives the committed changes, stamped with the commit time.
    HttpResponse handle(const HttpRequest &request, std::vector<ChangeEvent> &events);

    // The answer a request gets from its head alone (an unknown route, a
    // missing or wrong public key), so that its body need not be read.
    std::optional<HttpResponse> refuseEarly(const HttpRequest &head) const;
    // The most a request's body may hold, from its head: kMaxBody, or
    // ServerLimits::maxRationBody for a new ration sent with a valid user
    // token.
    int64_t bodyLimit(const HttpRequest &head) const;

    // The password work a request needs before handle(), to be done off the
    // serving thread; or, in `early`, its answer without that work (a
    // throttled sign-in). Kind None: nothing to do beforehand.
    PasswordWork passwordWork(const HttpRequest &request, std::optional<HttpResponse> &early);

    // Whether the session a user token names still exists (not signed out,
    // not ended by refresh-token reuse, not deleted with its account).
    bool sessionLive(const Claims &claims);

    std::string anonKey() const { return m_anonKey; }
    // The database file was refused at open() because it is damaged.
    bool databaseDamaged() const;
    bool checkApiKey(std::string_view key) const;
    TokenProblem verifyToken(std::string_view token, Claims &claims) const;
    std::string outboxPath() const;
    std::string demoAccountPath() const;

    // Creates the demo agent with `families` families (once per database).
    bool createDemo(int families, std::string &error);

    static constexpr size_t kMaxBody = 32 * 1024 * 1024;

private:
    std::unique_ptr<Context> d;
    std::string m_anonKey;
};

} // namespace sbserver
