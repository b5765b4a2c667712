/*
 * Chooses the backend for the run and prepares its client. A blank address starts the built-in
 * backend in the data folder; any other must pass the address check before a client exists. Both
 * ways derive a storage key for the session, then create the client and wait for it to start.
 */
#include "services/backend/BackendStartup.h"

#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <cstdio>
#include <stdexcept>

namespace sb {

RunBackend::RunBackend() = default;

RunBackend::~RunBackend()
{
    // Reset by hand because members are destroyed after this body, which would leave the client
    // alive while the built-in backend stops.
    client.reset();
    if (local)
        local->stop();
}

QString sessionStorageKey(const QUrl &url, const QString &anonKey, bool builtIn)
{
    QString identity;
    if (builtIn) {
        // This text cannot equal a configured backend's, which begins with a scheme and "://".
        identity = QStringLiteral("built-in\n") + anonKey;
    } else {
        // Spelled-out differences that name the same place are one backend.
        const QUrl u = url.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments |
                                    QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
        const QString scheme = u.scheme().toLower();
        // Filling in the default port makes an https address with port 443 written out and one
        // without it give the same key. Case in the host and trailing slashes are evened out
        // likewise.
        const int port = u.port(scheme == QLatin1String("https") ? 443 : 80);
        QString path = u.path();
        while (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        identity = scheme + QStringLiteral("://") + u.host().toLower() + QLatin1Char(':') +
                   QString::number(port) + path + QLatin1Char('\n') + anonKey;
    }
    // The first 16 hex digits, 64 bits of the hash, keep the name short and free of the address
    // and the key.
    const QByteArray digest =
        QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return QStringLiteral("sunbulon-") + QString::fromLatin1(digest);
}

bool backendAddressAllowed(const QUrl &url, bool allowInsecureHttp)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    // The host is parsed, not resolved: a name gives a null address, so apart from "localhost"
    // only a literal loopback IP passes as this computer.
    const QHostAddress address(host);
    const bool loopback = host == QLatin1String("localhost") || (!address.isNull() && address.isLoopback());
    return loopback || allowInsecureHttp;
}

QCoro::Task<> startBackend(RunBackend &backend, QString url, QString anonKey, QString dataDir,
                           bool allowInsecureHttp, QString installationId)
{
    // A second call does nothing once a client exists. After a failed built-in start there is
    // none, so calling again makes a new attempt.
    if (backend.client)
        co_return;
    SupabaseClient::Options options;
    options.installationId = installationId;
    if (url.trimmed().isEmpty()) {
        const QString dir =
            dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataDir;
        // The agent's data and its backups: the user's alone, like the files in it.
        QDir().mkpath(dir);
        // Set on each start, so a folder that already existed is narrowed too. The execute right
        // is what lets the owner enter it.
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        sbserver::ServerOptions so;
        so.databasePath = dir + QStringLiteral("/sunbulon.sqlite");
        so.dataDir = dir;
        so.address = QHostAddress::LocalHost;
        backend.local = std::make_unique<sbserver::LocalBackend>(so);
        QString error;
        if (!backend.local->start(&error)) {
            std::fprintf(stderr, "sunbulon: the built-in backend did not start: %s\n", qPrintable(error));
            // Never left empty, since an empty localFailure means that the backend started.
            backend.localFailure = error.isEmpty() ? QStringLiteral("unknown failure") : error;
            backend.localDatabaseDamaged = backend.local->databaseDamaged();
            backend.localDatabasePath = so.databasePath;
            co_return;
        }
        options.url = backend.local->baseUrl();
        options.anonKey = backend.local->anonKey();
        // The port in baseUrl() is no part of the key here, so the session is found again in the
        // next run.
        options.storageKey = sessionStorageKey(options.url, options.anonKey, true);
    } else {
        options.url = QUrl(url.trimmed());
        options.anonKey = anonKey;
        // Checked before the client is made, so neither the public key nor a stored session can go
        // to a refused address.
        if (!backendAddressAllowed(options.url, allowInsecureHttp))
            throw std::runtime_error(
                "refusing the backend address " + options.url.toDisplayString().toStdString() +
                ": only https, or plain http to this computer, unless backend/allowInsecureHttp is set");
        options.storageKey = sessionStorageKey(options.url, options.anonKey, false);
    }
    backend.client = std::make_unique<SupabaseClient>(options);
    co_await backend.client->start();
}

} // namespace sb
