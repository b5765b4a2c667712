#pragma once

// The protocol core of the built-in backend: GoTrue-style auth, PostgREST-style
// tables, the remote procedures and the delete-user function, over SQLite.
// It takes a parsed HTTP request and gives the answer plus the row changes it
// committed; the network side (Server, Realtime) lives elsewhere. The
// handlers behind it: RestApi, AuthApi, RpcApi, FunctionApi (Api.h).

#include "Crypto.h"
#include "Db.h"
#include "Query.h"
#include "Schema.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbserver {

struct Context;

struct HttpRequest {
    std::string method;
    std::string path;    // decoded, without the query
    std::string query;   // raw, percent-encoded
    std::vector<std::pair<std::string, std::string>> headers; // names in lower case
    std::string body;
    const std::string *header(std::string_view lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "application/json; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct ChangeEvent {
    const Table *table = nullptr;
    std::string type;           // INSERT, UPDATE, DELETE
    Row record;                 // INSERT, UPDATE
    Row oldRecord;              // UPDATE, DELETE
    std::string owner;          // the agent who may see it; empty: every signed-in agent
    std::string commitTimestamp;
};

struct EngineOptions {
    std::string databasePath;
    std::string dataDir;
    bool requireEmailConfirmation = false;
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

    std::string anonKey() const { return m_anonKey; }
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
