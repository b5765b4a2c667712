#include "services/backend/BackendStartup.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <cstdio>
#include <memory>

namespace sb {

namespace {
// The built-in backend lives as long as the application.
std::unique_ptr<sbserver::LocalBackend> g_localBackend;
}

QCoro::Task<> startBackend(const QString &url, const QString &anonKey, const QString &dataDir)
{
    if (SupabaseClient::instance())
        co_return;
    SupabaseClient::Options options;
    if (url.trimmed().isEmpty()) {
        const QString dir = dataDir.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) : dataDir;
        QDir().mkpath(dir);
        sbserver::ServerOptions so;
        so.databasePath = dir + QStringLiteral("/sunbulon.sqlite");
        so.dataDir = dir;
        so.address = QHostAddress::LocalHost;
        g_localBackend = std::make_unique<sbserver::LocalBackend>(so);
        QString error;
        if (!g_localBackend->start(&error)) {
            // A start-up diagnostic: the application then shows its sign-in
            // screen and every request fails with the transport's message.
            std::fprintf(stderr, "sunbulon: the built-in backend did not start: %s\n", qPrintable(error));
        }
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] {
            if (g_localBackend)
                g_localBackend->stop();
        });
        options.url = g_localBackend->baseUrl();
        options.anonKey = g_localBackend->anonKey();
    } else {
        options.url = QUrl(url.trimmed());
        options.anonKey = anonKey;
    }
    co_await SupabaseClient::initialize(options);
}

} // namespace sb
