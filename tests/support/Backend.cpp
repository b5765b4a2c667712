/*
 * Runs a real server inside the test process and builds a client, then the services, on top of it.
 * That order is fixed: the client's options need the started server's address and key, and the
 * services are made from the client. Clients made here take their options from optionsFor(), and
 * client calls are waited for with QCoro::waitFor, so callers receive clients whose start() has
 * finished.
 */
#include "Backend.h"

#include <QCoroTask>
#include <QStandardPaths>
#include <QUuid>

namespace support {

Backend &Backend::get()
{
    // Held by pointer and never deleted, so the destructor does not run during static destruction,
    // after the Qt application object may have gone.
    static Backend *backend = new Backend;
    return *backend;
}

Backend::Backend(OwnTag) : Backend() {}

// Clients and services before the server they talk to.
Backend::~Backend()
{
    m_services.reset();
    m_client.reset();
    m_server.reset();
}

QString Backend::databasePath() const
{
    return m_dir.path() + QStringLiteral("/db.sqlite");
}

Backend::Backend()
{
    // Comes before any client is made, so standard paths looked up later resolve to Qt's test
    // locations and not the user's own folders.
    QStandardPaths::setTestModeEnabled(true);
    sbserver::ServerOptions options;
    options.databasePath = databasePath();
    options.dataDir = m_dir.path();
    m_server = std::make_unique<sbserver::LocalBackend>(options);
    QString error;
    if (!m_server->start(&error))
        qFatal("backend did not start: %s", qPrintable(error));
    m_client = std::make_unique<sb::SupabaseClient>(optionsFor(*m_server));
    QCoro::waitFor(m_client->start());
    m_services = std::make_unique<Services>(m_client.get());
}

QString Backend::newAgent()
{
    QCoro::waitFor(client()->auth()->signOut());
    // Twelve hex digits of a random UUID keep addresses distinct without a counter.
    const QString email =
        QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString secret = QString::fromLatin1(password);
    QCoro::waitFor(client()->auth()->signUp(email, secret));
    return client()->auth()->currentUserId();
}

sb::SupabaseClient::Options Backend::optionsFor(const sbserver::LocalBackend &server)
{
    sb::SupabaseClient::Options o;
    o.url = server.baseUrl();
    o.anonKey = server.anonKey();
    // A random key per call keeps two clients from picking up each other's stored session.
    o.storageKey = QStringLiteral("test-") + QUuid::createUuid().toString(QUuid::Id128);
    o.useCredentialStore = false;
    return o;
}

std::unique_ptr<sb::SupabaseClient> Backend::startClient(const sbserver::LocalBackend &server,
                                                         const QString &storageKey, bool credentialStore)
{
    sb::SupabaseClient::Options o = optionsFor(server);
    o.storageKey = storageKey;
    o.useCredentialStore = credentialStore;
    auto c = std::make_unique<sb::SupabaseClient>(o);
    QCoro::waitFor(c->start());
    return c;
}

std::unique_ptr<sb::SupabaseClient> Backend::secondClient(const QString &email)
{
    auto second = std::make_unique<sb::SupabaseClient>(optionsFor(*m_server));
    QCoro::waitFor(second->start());
    if (!email.isEmpty()) {
        const QString secret = QString::fromLatin1(password);
        QCoro::waitFor(second->auth()->signInWithPassword(email, secret));
    }
    return second;
}

QString Backend::email() const
{
    const auto session = client()->auth()->currentSession();
    return session ? QString::fromStdString(session->user.value("email", std::string())) : QString();
}

} // namespace support
