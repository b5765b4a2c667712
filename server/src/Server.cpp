/*
 * Runs the network side of the backend: it opens the engine, accepts TCP connections, and gives
 * each to an HttpConnection or, after an upgrade, to a RealtimeClient. Password hashing goes to a
 * thread pool, and its outcome comes back to the server's thread through the event loop. Counters
 * for buffered bodies, queued hashes and connections are held against the limits in m_limits.
 * Shutting down goes in a set order, from the pool through the sockets to the engine.
 */
#include "Server.h"

#include "HttpConnection.h"
#include "Query.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>

namespace sbserver {

Server::Server()
{
    // Half the cores, but at least one thread: 8 cores give 4, while a single core would otherwise
    // give 0.
    m_hashing.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

bool Server::reserveBody(qint64 bytes)
{
    // Reaching the limit exactly is allowed: with a limit of 100 and 90 held, 10 more fit and 11
    // do not. A refusal leaves the count as it was.
    if (m_bufferedBodies + bytes > m_limits.maxBufferedBodies)
        return false;
    m_bufferedBodies += bytes;
    return true;
}

// False means the queue is full and resume will not be called. After true the outcome arrives
// later from the event loop, never during this call.
bool Server::startPasswordWork(HttpConnection *connection, const PasswordWork &work)
{
    if (m_queuedHashes >= m_limits.maxQueuedPasswordChecks)
        return false;
    ++m_queuedHashes;
    // The connection may be deleted while its hash is computed; the pointer then turns null. It is
    // tested only back on the server's thread.
    QPointer<HttpConnection> target(connection);
    m_hashing.start([this, target, work] {
        PasswordOutcome outcome = runPasswordWork(work);
        QMetaObject::invokeMethod(
            this,
            [this, target, outcome] {
                // Lowered before the test, so a job whose connection has gone still frees its
                // place.
                --m_queuedHashes;
                if (target)
                    target->resume(outcome);
            },
            Qt::QueuedConnection);
    });
    return true;
}

Server::~Server()
{
    shutdown();
}

namespace {
constexpr int kDecoyDelayMs = 5000;
} // namespace

bool Server::start(const QString &databasePath, const QString &dataDir, const QHostAddress &address,
                   quint16 port, bool confirmEmail, int demoFamilies)
{
    EngineOptions o;
    o.limits = m_limits;
    o.databasePath = databasePath.toStdString();
    o.dataDir = dataDir.toStdString();
    o.requireEmailConfirmation = confirmEmail;
    std::string err;
    if (!m_engine.open(o, err)) {
        m_error = QString::fromStdString(err);
        return false;
    }
    m_tcp = new QTcpServer(this);
    if (!m_tcp->listen(address, port)) {
        m_error = m_tcp->errorString();
        shutdown();
        return false;
    }
    // Read back from the socket, since port 0 lets the system choose one; the base URL needs the
    // real number.
    m_port = m_tcp->serverPort();
    // NOLINTNEXTLINE(misc-redundant-expression): two different special addresses
    QString host = address == QHostAddress::Any || address == QHostAddress::AnyIPv4
                       ? QStringLiteral("127.0.0.1")
                       : address.toString();
    // An IPv6 address needs brackets in a URL, or its colons would run into the port: ::1 becomes
    // [::1].
    if (address.protocol() == QAbstractSocket::IPv6Protocol && host != QStringLiteral("127.0.0.1"))
        host = QLatin1Char('[') + host + QLatin1Char(']');
    m_engine.setBaseUrl(QStringLiteral("http://%1:%2").arg(host).arg(m_port).toStdString());
    // A negative count means no demo; zero still calls createDemo.
    if (demoFamilies >= 0 && !m_engine.createDemo(demoFamilies, err)) {
        m_error = QString::fromStdString(err);
        shutdown();
        return false;
    }
    // The decoy hash an unknown e-mail is checked against, made ahead, but
    // not while the application around this server opens its window: the
    // hash's memory is mapped in one go, and that holds every other thread's
    // allocations and page faults meanwhile.
    QTimer::singleShot(kDecoyDelayMs, m_tcp, [this] {
        m_hashing.start([] { runPasswordWork({PasswordWork::Verify, "-", {}}); });
    });
    // This server does not listen itself; its sockets come from handleUpgrade.
    m_ws = new QWebSocketServer(QStringLiteral("sunbulon"), QWebSocketServer::NonSecureMode, this);
    m_ws->setHandshakeTimeout(std::chrono::milliseconds(m_limits.requestTimeoutMs));
    connect(m_ws, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *s = m_ws->nextPendingConnection()) {
            auto *c = new RealtimeClient(s, this);
            m_clients.emplace_back(c);
        }
    });
    connect(m_tcp, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = m_tcp->nextPendingConnection()) {
            if (m_connections >= m_limits.maxConnections) {
                s->abort();
                delete s;
                continue;
            }
            new HttpConnection(s, this);
        }
    });
    return true;
}

void Server::handleUpgrade(QTcpSocket *socket)
{
    // The public key is checked before the upgrade, as the hosted gateway does.
    QByteArray peek = socket->peek(kMaxHttpHead);
    qsizetype end = peek.indexOf("\r\n\r\n");
    HttpHead h = parseHttpHead(std::string_view(peek.constData(), size_t(std::max<qsizetype>(end + 2, 0))));
    std::string path = h.target.substr(0, h.target.find('?'));
    std::string key;
    if (size_t qm = h.target.find('?'); qm != std::string::npos)
        for (auto &[k, v] : splitQuery(std::string_view(h.target).substr(qm + 1)))
            if (k == "apikey")
                key = v;
    if (key.empty())
        if (const std::string *hk = h.header("apikey"))
            key = *hk;
    std::string refusal;
    int status = 0;
    if (path != "/realtime/v1/websocket") {
        status = 404;
        refusal = "{\"message\":\"no Route matched with those values\"}";
    } else if (!m_engine.checkApiKey(key)) {
        status = 401;
        refusal = "{\"message\":\"Invalid API key\"}";
    }
    if (status) {
        std::string out =
            "HTTP/1.1 " + std::to_string(status) + " " + httpReason(status) +
            "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(refusal.size()) +
            "\r\nConnection: close\r\n\r\n" + refusal;
        // Owned by the server from here, so shutdown's sweep of children removes it if the peer
        // never disconnects.
        socket->setParent(this);
        socket->readAll();
        socket->write(out.data(), qint64(out.size()));
        // Connected before the disconnect, which may emit the signal at once when nothing is left
        // to write.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        return;
    }
    m_ws->handleConnection(socket);
}

void Server::dispatch(std::vector<ChangeEvent> &events)
{
    // Iterates over a copy, so a forget() during delivery cannot shift the list under the loop.
    auto clients = m_clients;
    for (auto &c : clients)
        if (c)
            for (const ChangeEvent &e : events)
                c->deliver(e);
}

void Server::forget(RealtimeClient *client)
{
    std::erase_if(m_clients, [client](const QPointer<RealtimeClient> &p) { return !p || p == client; });
}

void Server::shutdown()
{
    // Jobs not yet started are dropped and running ones waited for, as they still use this object.
    m_hashing.clear();
    m_hashing.waitForDone();
    if (m_ws) {
        // Moved out first, so a forget() set off by abort() does not touch the list being walked.
        auto clients = std::move(m_clients);
        m_clients.clear();
        for (auto &c : clients)
            if (c)
                c->socket()->abort();
        delete m_ws;
        m_ws = nullptr;
    }
    if (m_tcp) {
        m_tcp->close();
        delete m_tcp;
        m_tcp = nullptr;
    }
    // Delete remaining connections (children) now, in this thread.
    const auto kids = children();
    for (QObject *o : kids)
        delete o;
    m_engine.close();
}

} // namespace sbserver
