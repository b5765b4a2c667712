#pragma once

// The network side of the built-in backend: HTTP/1.1 with keep-alive on a
// QTcpServer (each request handled by Engine), and the broker that hands each
// committed change to the realtime clients (Realtime.h). Lives in the backend
// thread.

#include "Engine.h"
#include "Realtime.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace sbserver {

struct ServerOptions;
class Server;

// One HTTP/1.1 connection. What it may cost is bounded: the head and a body
// already announced are the most it buffers, it stops reading while its
// answers wait unread, and a request that stops arriving or a connection left
// idle is closed. A request that needs a password hashed waits for it (in the
// server's hashing pool) without holding up the serving thread.
class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, Server *server);
    ~HttpConnection() override;
    // The password work of the waiting request is done: answer it, go on.
    void resume(const PasswordOutcome &outcome);

private:
    void pump();
    bool processOne();
    bool readMore();
    void answer(HttpRequest &request, bool close);
    void send(const HttpResponse &response, bool close);
    void releaseBody();
    void finishRequest();
    void onTimeout();

    QTcpSocket *m_socket;
    Server *m_server;
    QByteArray m_buffer;
    bool m_started = false;
    bool m_closing = false;
    bool m_shutDown = false;
    bool m_headDone = false;
    qint64 m_discard = 0;
    // What the buffer must hold for the request in progress (head and body);
    // the most it is filled to.
    qint64 m_need = 0;
    qint64 m_reservedBody = 0; // counted in the server's body budget
    bool m_inRequest = false;
    QElapsedTimer m_since; // since the request in progress began
    bool m_waiting = false;
    HttpRequest m_pending;
    bool m_pendingClose = false;
    QTimer m_timer;
    // What the timer waits for: a client busy with a request or its answers
    // (each step restarts it), a head (a fixed time from its first byte), or
    // the next request of an idle connection.
    enum class Wait
    {
        Busy,
        Head,
        Idle
    } m_wait = Wait::Head;
};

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
