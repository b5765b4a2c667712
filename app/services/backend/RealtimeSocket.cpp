#include "services/backend/RealtimeSocket.h"

#include "services/backend/LiveList.h"

#include <QElapsedTimer>
#include <algorithm>
#include <utility>

namespace sb {

namespace {

const int kBackoffMs[] = {1000, 2000, 5000, 10000};

QString str(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

} // namespace

int RealtimeSocket::backoff(int tries)
{
    return kBackoffMs[std::min(tries, 3)];
}

RealtimeSocket::RealtimeSocket(SupabaseClient *client, SupabaseClient::Private *priv)
    : QObject(nullptr), m_client(client), d(priv), m_token(priv->options.anonKey)
{
    m_heartbeat.setInterval(25000);
    connect(&m_heartbeat, &QTimer::timeout, this, &RealtimeSocket::heartbeat);
    m_reconnect.setSingleShot(true);
    connect(&m_reconnect, &QTimer::timeout, this, &RealtimeSocket::connectNow);
    // The socket closes a while after its last channel went away.
    m_idleClose.setSingleShot(true);
    m_idleClose.setInterval(50000);
    connect(&m_idleClose, &QTimer::timeout, this, [this] {
        if (m_channels.isEmpty())
            m_ws.close();
    });
    // A child, so that a benchmark can find it and time a change from its frame.
    m_ws.setParent(this);
    connect(&m_ws, &QWebSocket::connected, this, &RealtimeSocket::onConnected);
    connect(&m_ws, &QWebSocket::disconnected, this, &RealtimeSocket::onDisconnected);
    connect(&m_ws, &QWebSocket::textMessageReceived, this, &RealtimeSocket::onMessage);
    // A connection that never opened may end with an error and no disconnect.
    connect(&m_ws, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
            [this](QAbstractSocket::SocketError) {
                if (m_connecting && !m_open) {
                    m_ws.abort();
                    onDisconnected();
                }
            });
}

RealtimeSocket::~RealtimeSocket()
{
    const auto channels = m_channels;
    for (LiveListImpl *c : channels)
        c->socketGone();
    m_channels.clear();
    m_ws.disconnect(this);
    m_ws.abort();
}

void RealtimeSocket::attach(LiveListImpl *channel)
{
    m_channels.append(channel);
    m_idleClose.stop();
    if (m_open)
        channel->socketOpened();
    else if (!m_connecting && !m_reconnect.isActive())
        connectNow();
}

void RealtimeSocket::detach(LiveListImpl *channel)
{
    m_channels.removeAll(channel);
    if (m_channels.isEmpty()) {
        m_reconnect.stop();
        if (m_open)
            m_idleClose.start();
    }
}

QString RealtimeSocket::nextRef()
{
    return QString::number(++m_ref);
}

void RealtimeSocket::send(const Json &frame)
{
    if (m_open)
        m_ws.sendTextMessage(QString::fromStdString(frame.dump()));
}

void RealtimeSocket::setAccessToken(const QString &token)
{
    if (token == m_token)
        return;
    m_token = token;
    for (LiveListImpl *c : std::as_const(m_channels))
        if (c->isJoined())
            send(Json::array({c->joinRef().toStdString(), nextRef().toStdString(), c->topic().toStdString(),
                              "access_token", Json{{"access_token", token.toStdString()}}}));
}

void RealtimeSocket::connectNow()
{
    if (m_open || m_connecting || m_channels.isEmpty())
        return;
    QUrl url = d->options.url;
    url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/realtime/v1/websocket"));
    url.setQuery(QString::fromLatin1("apikey=" + formEncode(d->options.anonKey) + "&vsn=2.0.0"));
    m_connecting = true;
    m_ws.open(url);
}

void RealtimeSocket::onConnected()
{
    m_connecting = false;
    m_open = true;
    m_tries = 0;
    m_pendingHeartbeat.clear();
    m_heartbeat.start();
    const auto channels = m_channels;
    for (LiveListImpl *c : channels)
        c->socketOpened();
}

void RealtimeSocket::onDisconnected()
{
    // What came before the close is handled before it.
    drainInbox(-1);
    m_connecting = false;
    const bool wasOpen = m_open;
    m_open = false;
    m_heartbeat.stop();
    const auto channels = m_channels;
    for (LiveListImpl *c : channels)
        c->socketClosed();
    if (!m_channels.isEmpty())
        scheduleReconnect();
    Q_UNUSED(wasOpen)
}

void RealtimeSocket::scheduleReconnect()
{
    if (m_reconnect.isActive())
        return;
    m_reconnect.start(backoff(m_tries++));
}

void RealtimeSocket::heartbeat()
{
    if (!m_open)
        return;
    if (!m_pendingHeartbeat.isEmpty()) {
        // No answer to the last beat: the connection is dead; start over.
        m_pendingHeartbeat.clear();
        m_ws.close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("heartbeat timeout"));
        return;
    }
    m_pendingHeartbeat = nextRef();
    send(Json::array({nullptr, m_pendingHeartbeat.toStdString(), "phoenix", "heartbeat", Json::object()}));
}

// A burst of changes (an import writes thousands of rows in one
// transaction) arrives in a few reads of the socket, each handing over
// thousands of frames in one turn of the event loop. The frames are queued and
// handled in order, a few milliseconds' worth per turn, so that the window
// keeps drawing while a live list follows them.
void RealtimeSocket::onMessage(const QString &text)
{
    m_inbox.append(text);
    if (m_inbox.size() - m_inboxHead == 1)
        QTimer::singleShot(0, this, [this] { drainInbox(4); });
}

void RealtimeSocket::drainInbox(qint64 budgetMs)
{
    QElapsedTimer spent;
    spent.start();
    while (m_inboxHead < m_inbox.size() && (budgetMs < 0 || spent.elapsed() < budgetMs)) {
        const QString text = std::exchange(m_inbox[m_inboxHead], QString());
        ++m_inboxHead;
        handleMessage(text);
    }
    if (m_inboxHead < m_inbox.size()) {
        QTimer::singleShot(0, this, [this] { drainInbox(4); });
        return;
    }
    m_inbox.clear();
    m_inboxHead = 0;
}

void RealtimeSocket::handleMessage(const QString &text)
{
    // A change of a ration carries its snapshots, megabytes at 10,000
    // families: for a channel that takes no rows, the frame's lead (join ref,
    // ref, topic, event: short texts without commas) is all that is read.
    if (text.size() > 65536) {
        const qsizetype headEnd = [&] {
            qsizetype at = -1;
            for (int commas = 0; commas < 4; ++commas)
                if ((at = text.indexOf(QLatin1Char(','), at + 1)) < 0 || at > 1024)
                    return qsizetype(-1);
            return at;
        }();
        const Json head =
            headEnd < 0 ? Json()
                        : Json::parse((text.left(headEnd) + QLatin1Char(']')).toStdString(), nullptr, false);
        if (head.is_array() && head.size() == 4 && str(head[3]) == QLatin1String("postgres_changes")) {
            const QString topic = str(head[2]);
            const auto channels = m_channels;
            for (LiveListImpl *c : channels)
                if (c->topic() == topic && !c->readsRows()) {
                    c->handle(head[0], head[1], str(head[3]), Json::object());
                    return;
                }
        }
    }
    const Json frame = Json::parse(text.toStdString(), nullptr, false);
    if (!frame.is_array() || frame.size() != 5)
        return;
    const QString topic = str(frame[2]);
    const QString event = str(frame[3]);
    if (topic == QLatin1String("phoenix")) {
        if (event == QLatin1String("phx_reply") && str(frame[1]) == m_pendingHeartbeat)
            m_pendingHeartbeat.clear();
        return;
    }
    const auto channels = m_channels;
    for (LiveListImpl *c : channels)
        if (c->topic() == topic)
            c->handle(frame[0], frame[1], event, frame[4]);
}

} // namespace sb
