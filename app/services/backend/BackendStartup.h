#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>

namespace sbserver {
class LocalBackend;
}

namespace sb {

class SupabaseClient;

// The backend of one run: the client every service uses and, when no backend
// address is configured, the built-in backend it talks to. The client goes
// before the built-in backend it may still be talking to.
struct RunBackend {
    RunBackend();
    ~RunBackend();
    std::unique_ptr<sbserver::LocalBackend> local; // none for a configured address
    std::unique_ptr<SupabaseClient> client;
};

// Fills `backend` before the first screen. With an empty `url` it starts the
// built-in backend in-process on 127.0.0.1, its SQLite file under `dataDir`
// (the user's data folder when empty). The client's stored session is restored
// before this returns.
QCoro::Task<> startBackend(RunBackend &backend, QString url, QString anonKey, QString dataDir = {});

} // namespace sb
