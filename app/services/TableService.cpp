/*
 * Gives table services guarded access to the backend and to the signed-in agent's rows. Queries
 * and streams go through backend(), which throws without a client, while watching the agent's own
 * rows gives null when nobody is signed in.
 */
#include "services/TableService.h"

#include "services/LiveFeed.h"

TableService::TableService(sb::SupabaseClient *client, QString table, QObject *parent)
    : QObject(parent), m_client(client), m_table(std::move(table))
{
}

QString TableService::currentUserId() const
{
    return m_client ? m_client->auth()->currentUserId() : QString();
}

sb::SupabaseClient &TableService::backend() const
{
    // The QPointer turns null when the client is destroyed, so a service that outlives it throws
    // here.
    if (!m_client)
        throw sb::BackendError(0, QStringLiteral("no backend client"));
    return *m_client;
}

sb::Query TableService::query() const
{
    return backend().from(m_table);
}

QString TableService::requireUserId() const
{
    const QString id = currentUserId();
    if (id.isEmpty())
        throw sb::BackendError(0, QStringLiteral("User not logged in"));
    return id;
}

sb::LiveList *TableService::watchOwnRows(const QString &orderColumn, bool ascending) const
{
    const QString userId = currentUserId();
    // An empty id must stop here: LiveListImpl leaves out the filter when its value is empty, and
    // the list would then ask for the whole table.
    if (userId.isEmpty())
        return nullptr;
    sb::StreamSpec spec;
    spec.table = m_table;
    spec.filterColumn = QStringLiteral("user_id");
    spec.filterValue = userId;
    spec.orderColumn = orderColumn;
    spec.ascending = ascending;
    return backend().stream(spec, nullptr);
}

ChangeFeed *TableService::watchOwnChanges(QObject *parent) const
{
    const QString userId = currentUserId();
    if (userId.isEmpty())
        return nullptr;
    return watchChangesWhere(QStringLiteral("user_id"), userId, parent);
}

ChangeFeed *TableService::watchChangesWhere(const QString &column, const QString &value,
                                            QObject *parent) const
{
    sb::StreamSpec spec;
    spec.table = m_table;
    spec.filterColumn = column;
    spec.filterValue = value;
    // The feed announces changes without reading the table.
    spec.readRows = false;
    return new ChangeFeed(backend().stream(spec, nullptr), parent);
}
