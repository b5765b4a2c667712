#pragma once

// Change feeds over the Realtime protocol (Phoenix channels, serializer 2.0.0:
// frames are JSON arrays [join_ref, ref, topic, event, payload]). One socket
// per client; one channel per live list.

#include "services/backend/ClientPrivate.h"

#include <QList>
#include <QString>
#include <QTimer>
#include <QWebSocket>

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
    // The wait before the next try after `tries` failed ones, for reconnecting
    // this socket, rejoining a channel and reading a list again alike.
    static int backoff(int tries);

private:
    void connectNow();
    void onConnected();
    void onDisconnected();
    void onMessage(const QString &text);
    void handleMessage(const QString &text);
    void drainInbox(qint64 budgetMs);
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
    // Frames received and not yet handled, oldest first (see onMessage).
    QList<QString> m_inbox;
    qsizetype m_inboxHead = 0;
};

} // namespace sb
