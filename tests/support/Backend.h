#pragma once

// The real local backend started in this test process once, on a temporary
// folder removed at exit, the application's backend client pointed at it, and
// the services of that client. Each test signs up a fresh agent, so tests
// share the server but never each other's rows. A test that stops or
// restarts its server makes a backend of its own (Backend(Backend::Own)).

#include "ProcessTempDir.h"
#include "Seed.h"
#include "data/models/Subscriber.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
// What the tests on this fixture use with it: waiting on a client call,
// QTest, fresh names.
#include <QCoreApplication>
#include <QCoroTask>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <memory>

namespace support {

class Backend
{
public:
    // The process's backend, started on first use.
    static Backend &get();
    // A backend of the caller's own, on a folder of its own, with its main
    // client started (no agent signed in).
    enum OwnTag
    {
        Own
    };
    explicit Backend(OwnTag);
    ~Backend();
    Backend(const Backend &) = delete;
    Backend &operator=(const Backend &) = delete;

    sb::SupabaseClient *client() const { return m_client.get(); }
    Services *services() const { return m_services.get(); }
    sbserver::LocalBackend &server() { return *m_server; }
    // The server's SQLite file, for bulk copies straight into it (Seed.h).
    QString databasePath() const;

    // Signs out whoever was signed in and signs up a new agent; returns its id.
    QString newAgent();

    // Client options for `server`, each with a stored session of its own in
    // the test's config folder and no credential store.
    static sb::SupabaseClient::Options optionsFor(const sbserver::LocalBackend &server);
    // Another started client on the same server, signed in as `email` when one
    // is given, as on a second computer.
    std::unique_ptr<sb::SupabaseClient> secondClient(const QString &email = QString());
    // A started client on the same server keeping its session under
    // `storageKey` (a client made later with the same key finds it), in the
    // credential store when `credentialStore` is set.
    std::unique_ptr<sb::SupabaseClient> newClient(const QString &storageKey, bool credentialStore = false)
    {
        return startClient(*m_server, storageKey, credentialStore);
    }
    // The same on any server.
    static std::unique_ptr<sb::SupabaseClient> startClient(const sbserver::LocalBackend &server,
                                                           const QString &storageKey,
                                                           bool credentialStore = false);
    // The e-mail of the agent signed in on the main client.
    QString email() const;

    // The rows of `table` the main client may read.
    sb::Json rows(const QString &table) const { return rowsOf(*client(), table); }

    // Row writers on the main client (see Seed.h).
    using Family = support::Family;
    QString addFamily(const Family &f) { return support::addFamily(*client(), f); }
    QString addRation(const QStringList &itemKeys) { return support::addRation(*client(), itemKeys); }
    void deliver(const QString &familyId, const QString &rationId, const QStringList &itemKeys)
    {
        support::deliver(*client(), familyId, rationId, itemKeys);
    }
    Families addFamilies(int count, int members = 1, const std::function<std::string(int)> &name = {},
                         const std::function<const char *(int)> &status = {})
    {
        return support::addFamilies(*client(), count, members, name, status);
    }
    std::string addRationRow(const RationRow &ration) { return support::addRationRow(*client(), ration); }
    sb::Json family(const QString &id) { return familyRow(*client(), id); }
    sb::Json familiesOfAgent() { return support::familiesOfAgent(*client()); }

    static constexpr const char *password = "secret-pass-1";

protected:
    Backend(); // the process's: starts the server and the client; never destroyed

private:
    ProcessTempDir m_dir;
    std::unique_ptr<sbserver::LocalBackend> m_server;
    std::unique_ptr<sb::SupabaseClient> m_client;
    std::unique_ptr<Services> m_services;
};

} // namespace support
