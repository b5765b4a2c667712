#pragma once

#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <memory>

namespace sbserver {
class LocalBackend;
}

namespace sb {

class SupabaseClient;

// The backend of one run: the client every service uses and, when no backend
// address is configured, the built-in backend it talks to. The client goes
// before the built-in backend it may still be talking to.
struct RunBackend
{
    RunBackend();
    ~RunBackend();
    std::unique_ptr<sbserver::LocalBackend> local; // none for a configured address
    std::unique_ptr<SupabaseClient> client;        // none when the built-in backend did not start
    // Why the built-in backend did not start (empty when it did), and whether
    // it is because its database file is damaged.
    QString localFailure;
    bool localDatabaseDamaged = false;
    QString localDatabasePath;
};

// Fills `backend` before the first screen. With an empty `url` it starts the
// built-in backend in-process on 127.0.0.1, its SQLite file under `dataDir`
// (the user's data folder when empty). The client's stored session is restored
// before this returns. When the built-in backend cannot start, `localFailure`
// says why and no client is made: there is nothing for it to talk to.
// Refuses (throws std::runtime_error, nothing sent) an address the
// application may not talk to (backendAddressAllowed).
// `installationId` goes with every request (SupabaseClient::Options).
QCoro::Task<> startBackend(RunBackend &backend, QString url, QString anonKey, QString dataDir = {},
                           bool allowInsecureHttp = false, QString installationId = {});

// Where the session made on a backend is kept: one place per backend, so that
// a session (its refresh token above all) is only ever sent back to the
// backend that made it. A configured backend is known by its address and
// public key; the built-in one, whose port changes from run to run, by the
// public key of its installation.
QString sessionStorageKey(const QUrl &url, const QString &anonKey, bool builtIn);

// https anywhere, plain http only to this computer (loopback), unless the
// settings allow plain http explicitly.
bool backendAddressAllowed(const QUrl &url, bool allowInsecureHttp);

} // namespace sb
