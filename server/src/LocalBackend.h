#pragma once

#include "Limits.h"

#include <QDateTime>
#include <QHostAddress>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

namespace sbserver {

struct ServerOptions
{
    QString databasePath; // SQLite file, created if missing
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;                      // 0 picks a free port
    QString dataDir;                       // holds the per-install JWT secret
    bool requireEmailConfirmation = false; // off: accounts are confirmed at once
    int demoFamilies = -1;                 // >= 0: create the demo agent with that many families
    ServerLimits limits;                   // what one client may cost (Limits.h)
    // The day's snapshot of the database into "backups" beside it (Backup.h),
    // first checked this long after start, then every hour.
    bool dailySnapshots = true;
    int firstSnapshotDelayMs = 60 * 1000;
    std::function<QDateTime()> clock; // local time; the system's when empty
};

// The built-in backend, serving the Supabase protocols on one port from its own
// thread. start() returns once it listens (or failed).
class LocalBackend
{
public:
    explicit LocalBackend(ServerOptions options);
    ~LocalBackend();
    LocalBackend(const LocalBackend &) = delete;
    LocalBackend &operator=(const LocalBackend &) = delete;

    bool start(QString *error = nullptr);
    // The last start() failed because the database file is damaged (it was
    // left as it is).
    bool databaseDamaged() const;
    void stop();
    bool isRunning() const;

    QUrl baseUrl() const; // http://127.0.0.1:PORT
    quint16 port() const;
    QString anonKey() const; // a JWT with role "anon"
    // Where confirmation links are written when sign-ups need confirming
    // (readable by the owner only), and the demo account's credentials.
    QString outboxPath() const;
    QString demoAccountPath() const;

    // Backups (Backup.h). These may be called from any one thread at a time,
    // not the one serving, and take as long as the copy does.
    QString databasePath() const;
    QString backupsFolder() const;
    // Replaces the database with the one in a backup file after every check,
    // the current one kept first in the backups folder (its path in `kept`),
    // and serves again on the same port. A refused file changes nothing and
    // leaves the backend serving. Messages in Arabic.
    bool restore(const QString &file, QString *kept, QString *error,
                 const std::function<void(double)> &progress = {});
    // Imports a hosted project's export as the rows of the account `userId`.
    bool importExport(const QString &file, const QString &userId, QString *error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sbserver
