#include "services/backend/BackendStartup.h"
#include "services/backend/SupabaseClient.h"

namespace sb {

QCoro::Task<> startBackend(const QString &url, const QString &anonKey, const QString &dataDir)
{
    SupabaseClient::Options o;
    o.url = QUrl(url);
    o.anonKey = anonKey;
    co_await SupabaseClient::initialize(o);
}

} // namespace sb
