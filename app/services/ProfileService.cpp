/*
 * Reads and updates the signed-in agent's own profile row and asks the backend to delete the
 * account. Each method starts with requireUserId(), and the table queries filter on that id, never
 * on one from the caller. getProfile() and updateProfile() put a prefix before the backend's text;
 * the other methods let failures through as they come. The two updating methods emit written()
 * after the backend has accepted the change.
 */
#include "services/ProfileService.h"

#include <exception>
#include <optional>

namespace {
const QString profilesTable = QStringLiteral("profiles");

// The same failure, its text behind the operation's prefix.
sb::BackendError prefixed(const QString &prefix, const sb::BackendError &e)
{
    return sb::BackendError(e.status(), prefix + e.message(), e.code(), e.details());
}

// A failure that is not a BackendError has no status to carry over, so it gets 0.
sb::BackendError prefixed(const QString &prefix, const std::exception &e)
{
    return sb::BackendError(0, prefix + QString::fromUtf8(e.what()));
}
} // namespace

ProfileService::ProfileService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, profilesTable, parent)
{
}

QCoro::Task<Profile> ProfileService::getProfile() const
{
    // Outside the try block, so that the failure of a missing login keeps its own text without the
    // prefix.
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), userId.toStdString());
    std::optional<sb::Json> row;
    std::optional<sb::BackendError> failure;
    // No co_await inside a catch block: remember the failure and rethrow after.
    try {
        row = co_await q.single();
    } catch (const sb::BackendError &e) {
        failure = prefixed(QStringLiteral("Failed to fetch profile: "), e);
    } catch (const std::exception &e) {
        failure = prefixed(QStringLiteral("Failed to fetch profile: "), e);
    }
    if (failure)
        throw *failure;
    // Past the check above, row holds a value: the try block either set it or left a failure.
    // Decoding has its own try block, because a row can arrive and still not make a valid profile.
    Profile profile;
    try {
        profile = Profile::fromSupabase(*row);
    } catch (const sb::BackendError &e) {
        throw prefixed(QStringLiteral("Failed to fetch profile: "), e);
    }
    co_return profile;
}

QCoro::Task<> ProfileService::updateProfile(Profile profile)
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.eq(QStringLiteral("id"), userId.toStdString());
    const sb::Json values = profile.toMapForUpdate();
    std::optional<sb::BackendError> failure;
    try {
        co_await q.update(values);
    } catch (const sb::BackendError &e) {
        failure = prefixed(QStringLiteral("Failed to update profile: "), e);
    } catch (const std::exception &e) {
        failure = prefixed(QStringLiteral("Failed to update profile: "), e);
    }
    if (failure)
        throw *failure;
    // Reached only when the update went through; listeners are not told of a failed one.
    Q_EMIT written();
}

QCoro::Task<bool> ProfileService::hasSeenSetupDialog() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select(QStringLiteral("has_seen_setup_dialog")).eq(QStringLiteral("id"), userId.toStdString());
    const std::optional<sb::Json> row = co_await q.maybeSingle();
    if (!row || !row->is_object())
        co_return false;
    // The type is tested before the value is read, since get<bool>() throws on a null column.
    const auto seen = row->find("has_seen_setup_dialog");
    co_return seen != row->end() && seen->is_boolean() && seen->get<bool>();
}

QCoro::Task<> ProfileService::markSetupDialogSeen()
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.eq(QStringLiteral("id"), userId.toStdString());
    // The JSON library reads a list of pairs that start with a string as an object:
    // {"has_seen_setup_dialog": true}. No other column is sent.
    const sb::Json values = {{"has_seen_setup_dialog", true}};
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> ProfileService::deleteAccount() const
{
    // Called only for its exception when nobody is signed in. The id itself is not sent.
    requireUserId();
    const QString function = QStringLiteral("delete-user");
    auto call = backend().invoke(function);
    co_await call;
}
