#include "services/backend/BackendStartup.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>

#include <QDir>
#include <QStandardPaths>

#include <cstdio>

namespace sb {

RunBackend::RunBackend() = default;

RunBackend::~RunBackend()
{
    client.reset();
    if (local)
        local->stop();
}

QCoro::Task<> startBackend(RunBackend &backend, QString url, QString anonKey, QString dataDir)
{
    if (backend.client)
        co_return;
    SupabaseClient::Options options;
    if (url.trimmed().isEmpty()) {
        const QString dir = dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataDir;
        QDir().mkpath(dir);
        sbserver::ServerOptions so;
        so.databasePath = dir + QStringLiteral("/sunbulon.sqlite");
        so.dataDir = dir;
        so.address = QHostAddress::LocalHost;
        backend.local = std::make_unique<sbserver::LocalBackend>(so);
        QString error;
        if (!backend.local->start(&error)) {
            // A start-up diagnostic: the application then shows its sign-in
            // screen and every request fails with the transport's message.
            std::fprintf(stderr, "sunbulon: the built-in backend did not start: %s\n", qPrintable(error));
        }
        options.url = backend.local->baseUrl();
        options.anonKey = backend.local->anonKey();
    } else {
        options.url = QUrl(url.trimmed());
        options.anonKey = anonKey;
    }
    backend.client = std::make_unique<SupabaseClient>(options);
    co_await backend.client->start();
}

} // namespace sb
