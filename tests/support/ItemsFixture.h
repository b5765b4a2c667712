#pragma once

// The real parts the materials tests run on: the built-in backend on a
// temporary folder, and backend clients of agents signed up on it.

#include "services/Services.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <memory>

namespace itemstest {

inline sb::SupabaseClient::Options optionsFor(const sbserver::LocalBackend &server)
{
    sb::SupabaseClient::Options o;
    o.url = server.baseUrl();
    o.anonKey = server.anonKey();
    // Each client its own stored session, in a file of the test's own config folder.
    o.storageKey = QStringLiteral("items-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    o.useCredentialStore = false;
    return o;
}

struct Backend
{
    QTemporaryDir dir;
    std::unique_ptr<sbserver::LocalBackend> server;

    Backend()
    {
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("items.db"));
        o.dataDir = dir.path();
        server = std::make_unique<sbserver::LocalBackend>(o);
        QString error;
        if (!server->start(&error))
            qFatal("backend did not start: %s", qPrintable(error));
    }
};

// The services of `client`, made on first use and gone with the client.
inline Services *servicesOf(sb::SupabaseClient *client)
{
    auto *services = client->findChild<Services *>(QString(), Qt::FindDirectChildrenOnly);
    return services ? services : new Services(client, client);
}

// A client of its own, signed up as a new agent.
inline std::unique_ptr<sb::SupabaseClient> newAgent(const sbserver::LocalBackend &server)
{
    auto client = std::make_unique<sb::SupabaseClient>(optionsFor(server));
    QCoro::waitFor(client->start());
    const QString email = QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral("@example.com");
    QCoro::waitFor(client->auth()->signUp(email, QStringLiteral("secret-pass-1")));
    return client;
}

// Another signed-in client of the same agent, as on a second computer.
inline std::unique_ptr<sb::SupabaseClient> secondClient(const sbserver::LocalBackend &server,
                                                        const QString &email)
{
    auto client = std::make_unique<sb::SupabaseClient>(optionsFor(server));
    QCoro::waitFor(client->start());
    QCoro::waitFor(client->auth()->signInWithPassword(email, QStringLiteral("secret-pass-1")));
    return client;
}

inline QString emailOf(const sb::SupabaseClient &client)
{
    const auto session = client.auth()->currentSession();
    return session ? QString::fromStdString(session->user.value("email", std::string())) : QString();
}

// The rows of `table` that the client may read, as the backend holds them.
inline sb::Json rowsOf(const sb::SupabaseClient &client, const QString &table = QStringLiteral("items"))
{
    return QCoro::waitFor(client.from(table).select().get());
}

inline sb::Json rowById(const sb::SupabaseClient &client, const QString &id)
{
    return QCoro::waitFor(
        client.from(QStringLiteral("items")).select().eq(QStringLiteral("id"), id.toStdString()).single());
}

} // namespace itemstest
