#include "services/ProfileService.h"

namespace {
const QString profilesTable = QStringLiteral("profiles");
}

ProfileService::ProfileService(sb::SupabaseClient *client, QObject *parent) : TableService(client, profilesTable, parent) {}

QCoro::Task<std::optional<Profile>> ProfileService::profile() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), userId.toStdString());
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row)
        co_return std::nullopt;
    co_return Profile::fromSupabase(*row);
}

QCoro::Task<> ProfileService::updateProfile(Profile profile)
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.eq(QStringLiteral("id"), userId.toStdString());
    const sb::Json values = profile.toMapForUpdate();
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> ProfileService::deleteAccount() const
{
    requireUserId();
    const QString function = QStringLiteral("delete-user");
    co_await backend().invoke(function);
    co_await backend().auth()->signOut();
}
