#pragma once

#include "services/backend/SupabaseClient.h"

class ChangeFeed;

#include <QObject>
#include <QPointer>
#include <QString>

// What every table service shares: the backend client it was given and the
// signed-in agent. A service owns one table: its name, its column lists, its
// row builders, its queries and its live feed; nothing else reads or writes
// that table. Failures of the backend reach the caller unchanged, as
// sb::BackendError.
class TableService : public QObject
{
    Q_OBJECT

public:
    sb::SupabaseClient *client() const { return m_client; }
    // The signed-in agent's user id, or empty.
    QString currentUserId() const;

    // Every change of the signed-in agent's rows of the table, as a signal
    // without the rows, on this computer or another. Null when nobody is
    // signed in. The feed belongs to `parent`.
    ChangeFeed *watchOwnChanges(QObject *parent) const;

Q_SIGNALS:
    // A write of this service succeeded, for what follows this computer's own
    // changes without a change feed. It comes before the writer's own caller
    // resumes.
    void written();

protected:
    TableService(sb::SupabaseClient *client, QString table, QObject *parent);

    // The client, or BackendError when there is none.
    sb::SupabaseClient &backend() const;
    // A query on the service's own table.
    sb::Query query() const;
    // The signed-in agent's id, or BackendError when nobody is signed in.
    QString requireUserId() const;
    const QString &table() const { return m_table; }
    // The signed-in agent's rows of the table as a change feed, ordered by
    // `orderColumn` (empty: backend order); null when nobody is signed in.
    sb::LiveList *watchOwnRows(const QString &orderColumn = {}, bool ascending = true) const;
    // Changes of the rows whose `column` equals `value`, without the rows.
    ChangeFeed *watchChangesWhere(const QString &column, const QString &value, QObject *parent) const;

private:
    QPointer<sb::SupabaseClient> m_client;
    QString m_table;
};
