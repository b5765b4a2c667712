#pragma once

// The network side of the built-in backend: listening on a QTcpServer, with
// each connection served by an HttpConnection (HttpConnection.h) and each
// request by Engine, the WebSocket upgrade, the shared budgets and the
// password pool, and the broker that hands each committed change to the
// realtime clients (Realtime.h). Lives in the backend thread.

#include "Engine.h"
#include "Realtime.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace sbserver {

struct ServerOptions;
class HttpConnection; // HttpConnection.h

class Server : public QObject
{
    Q_OBJECT
public:
    Server();
    ~Server() override;

    Q_INVOKABLE bool start(const QString &databasePath, const QString &dataDir, const QHostAddress &address,
                           quint16 port, bool confirmEmail, int demoFamilies);
    Q_INVOKABLE void shutdown();
    // Before start(); not changed while serving.
    void setLimits(const ServerLimits &limits) { m_limits = limits; }
    const ServerLimits &limits() const { return m_limits; }

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    Engine &engine() { return m_engine; }

    void handleUpgrade(QTcpSocket *socket);
    void dispatch(std::vector<ChangeEvent> &events);
    void forget(RealtimeClient *client);

    // Connections past the cap are refused at once.
    void connectionOpened() { ++m_connections; }
    void connectionClosed() { --m_connections; }
    // Room in the budget of request bodies being received; false: none.
    bool reserveBody(qint64 bytes);
    void releaseBody(qint64 bytes) { m_bufferedBodies -= bytes; }
    // Runs the password work off this thread, then resumes the connection;
    // false when too many wait already.
    bool startPasswordWork(HttpConnection *connection, const PasswordWork &work);

private:
    ServerLimits m_limits;
    QThreadPool m_hashing;
    int m_queuedHashes = 0;
    int m_connections = 0;
    qint64 m_bufferedBodies = 0;
    Engine m_engine;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    std::vector<QPointer<RealtimeClient>> m_clients;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace sbserver
