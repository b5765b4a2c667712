#pragma once

// Change feeds over the Realtime protocol (Phoenix channels, serializer 2.0.0:
// frames are JSON arrays [join_ref, ref, topic, event, payload]). One socket
// per client; one channel per live list.

#include "services/backend/ClientPrivate.h"

#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <optional>
#include <string>

namespace sb {

class LiveListImpl;

class RealtimeSocket : public QObject
{
    Q_OBJECT
public:
    RealtimeSocket(SupabaseClient *client, SupabaseClient::Private *d);
    ~RealtimeSocket() override;

    void attach(LiveListImpl *channel);
    void detach(LiveListImpl *channel);
    bool isOpen() const { return m_open; }
    QString nextRef();
    void send(const Json &frame);
    void setAccessToken(const QString &token);
    QString accessToken() const { return m_token; }
    SupabaseClient *client() const { return m_client; }

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void heartbeat();
    void scheduleReconnect();

    SupabaseClient *m_client;
    SupabaseClient::Private *d;
    QWebSocket m_ws;
    bool m_open = false;
    bool m_connecting = false;
    quint64 m_ref = 0;
    QString m_pendingHeartbeat;
    QTimer m_heartbeat;
    QTimer m_reconnect;
    QTimer m_idleClose;
    int m_tries = 0;
    QString m_token;
    QList<LiveListImpl *> m_channels;
};

class LiveListImpl : public LiveList
{
    Q_OBJECT
public:
    LiveListImpl(SupabaseClient *client, RealtimeSocket *socket, StreamSpec spec, QObject *parent);
    ~LiveListImpl() override;

    const Json &rows() const override { return m_rows; }
    bool isReady() const override { return m_ready; }

    // From the socket.
    QString topic() const { return m_topic; }
    bool isJoined() const { return m_joined; }
    QString joinRef() const { return m_joinRef; }
    void socketOpened();
    void socketClosed();
    void socketGone();
    void handle(const Json &joinRef, const Json &ref, const QString &event, const Json &payload);

private:
    QCoro::Task<> join();
    QCoro::Task<> read();
    void channelFailed();
    // Applies one change record to m_rows; nothing when it changes nothing.
    std::optional<RowChange> apply(const Json &data);
    void sortAll();
    const Json *orderKey(const Json &row) const;
    int compareKeys(const Json *a, const Json *b) const; // in list order
    static std::size_t idHash(const Json &id);
    static std::size_t rowIdHash(const Json &row);
    void hashAllIds();
    qsizetype indexOfId(const Json &id) const;
    Json binding() const;

    QPointer<SupabaseClient> m_client;
    RealtimeSocket *m_socket;
    StreamSpec m_spec;
    std::string m_orderColumn; // empty: backend order
    QString m_topic;
    QString m_joinRef;
    bool m_joined = false;
    bool m_joining = false;
    std::vector<qint64> m_ids;
    Json m_rows = Json::array();
    std::vector<std::size_t> m_idHashes; // of each row's "id", in the order of m_rows
    bool m_ready = false;
    bool m_reading = false;
    bool m_readAgain = false;
    std::vector<Json> m_pending; // changes that arrived during a read
    QTimer m_rejoin;
    QTimer m_joinTimeout;
    QTimer m_retryRead;
    int m_joinTries = 0;
    int m_readTries = 0;
};

} // namespace sb
