#pragma once

// The realtime side: one client per WebSocket speaking Phoenix channels
// (2.0.0 array frames, or 1.0.0 object frames for older clients) with
// postgres_changes bindings. Each channel keeps its
// token and bindings; the server hands it every committed change and the
// client pushes it to the channels whose agent may see the row and whose
// filter accepts it.

#include "Engine.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <map>
#include <optional>
#include <string>
#include <vector>

class QWebSocket;

namespace sbserver {

class Server;

struct RealtimeBinding
{
    std::string event, schema, table, filterText;
    std::optional<Filter> filter;
    long long id = 0;
};

struct RealtimeChannel
{
    std::string topic;
    std::string joinRef;
    std::vector<RealtimeBinding> bindings;
    Claims claims;
    bool signedIn = false;
};

class RealtimeClient : public QObject
{
    Q_OBJECT
public:
    RealtimeClient(QWebSocket *socket, Server *server);
    ~RealtimeClient() override;
    // Pushes a committed change to the channels entitled to it.
    void deliver(const ChangeEvent &event);
    QWebSocket *socket() const { return m_socket; }

private:
    enum class Framing
    {
        Unknown,
        Arrays,
        Objects
    };

    void onMessage(const QString &text);
    void send(const std::string &joinRef, const std::string &ref, const std::string &topic,
              const std::string &event, const std::string &payload);
    // Whether the client keeps up; one that lets its pushes pile up unread
    // is disconnected (it reconnects and fetches afresh).
    bool keepingUp();
    void reply(const std::string &joinRef, const std::string &ref, const std::string &topic,
               const std::string &status, const std::string &response);
    void push(const std::string &joinRef, const std::string &topic, const std::string &event,
              const std::string &payload);
    void closeChannel(const std::string &topic, const std::string &message);

    QWebSocket *m_socket;
    Server *m_server;
    std::map<std::string, RealtimeChannel> m_channels;
    Framing m_framing = Framing::Unknown;
    QTimer m_idle;
};

// Whether a subscription filter accepts a row (the new row; the old one for
// a DELETE), compared as the column's type compares.
bool filterMatches(const Filter &filter, const Table &table, const Row &row);
// The postgres_changes payload of a change for the bindings `ids` it matched.
std::string changePayload(const ChangeEvent &event, const std::vector<long long> &ids);

} // namespace sbserver
