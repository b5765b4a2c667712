#pragma once

// The network side of the built-in backend: HTTP/1.1 with keep-alive on a
// QTcpServer (each request handled by Engine), and the broker that hands each
// committed change to the realtime clients (Realtime.h). Lives in the backend
// thread.

#include "Engine.h"
#include "Realtime.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QTcpServer;
class QTcpSocket;
class QWebSocketServer;

namespace sbserver {

struct ServerOptions;
class Server;

class HttpConnection : public QObject
{
    Q_OBJECT
public:
    HttpConnection(QTcpSocket *socket, Server *server);

private:
    void onReadyRead();
    bool processOne();
    void send(const HttpResponse &response, bool close);

    QTcpSocket *m_socket;
    Server *m_server;
    QByteArray m_buffer;
    bool m_started = false;
    qint64 m_discard = 0;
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

    quint16 port() const { return m_port; }
    QString error() const { return m_error; }
    Engine &engine() { return m_engine; }

    void handleUpgrade(QTcpSocket *socket);
    void dispatch(std::vector<ChangeEvent> &events);
    void forget(RealtimeClient *client);

private:
    Engine m_engine;
    QTcpServer *m_tcp = nullptr;
    QWebSocketServer *m_ws = nullptr;
    std::vector<QPointer<RealtimeClient>> m_clients;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace sbserver
