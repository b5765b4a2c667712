#pragma once

// The real local backend started in this test process once, on a temporary
// folder removed at exit, the application's backend client pointed at it, and
// the services of that client. Each test signs up a fresh agent, so tests
// share the server but never each other's rows.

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

    sb::SupabaseClient *client() const { return m_client.get(); }
    Services *services() const { return m_services.get(); }
    sbserver::LocalBackend &server() { return *m_server; }

    // Signs out whoever was signed in and signs up a new agent; returns its id.
    QString newAgent();

    // Client options for `server`, each with a stored session of its own in
    // the test's config folder and no credential store.
    static sb::SupabaseClient::Options optionsFor(const sbserver::LocalBackend &server);
    // Another started client on the same server, signed in as `email` when one
    // is given, as on a second computer.
    std::unique_ptr<sb::SupabaseClient> secondClient(const QString &email = QString());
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
    sb::Json family(const QString &id) { return familyRow(*client(), id); }
    sb::Json familiesOfAgent() { return support::familiesOfAgent(*client()); }

    static constexpr const char *password = "secret-pass-1";

protected:
    Backend(); // starts the server and the client; never destroyed

private:
    ProcessTempDir m_dir;
    std::unique_ptr<sbserver::LocalBackend> m_server;
    std::unique_ptr<sb::SupabaseClient> m_client;
    std::unique_ptr<Services> m_services;
};

} // namespace support
