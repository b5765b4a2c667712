#pragma once

#include "Limits.h"

#include <QHostAddress>
#include <QString>
#include <QUrl>

#include <memory>

namespace sbserver {

struct ServerOptions {
    QString databasePath;                        // SQLite file, created if missing
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;                            // 0 picks a free port
    QString dataDir;                             // holds the per-install JWT secret
    bool requireEmailConfirmation = false;       // off: accounts are confirmed at once
    int demoFamilies = -1;                       // >= 0: create the demo agent with that many families
    ServerLimits limits;                         // what one client may cost (Limits.h)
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

    QUrl baseUrl() const;      // http://127.0.0.1:PORT
    quint16 port() const;
    QString anonKey() const;   // a JWT with role "anon"
    // Where confirmation links are written when sign-ups need confirming
    // (readable by the owner only), and the demo account's credentials.
    QString outboxPath() const;
    QString demoAccountPath() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace sbserver
