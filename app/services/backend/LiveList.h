#pragma once

// The live list behind SupabaseClient::stream(): one Realtime channel
// joined on the client's socket (RealtimeSocket.h), a full read through
// PostgREST, and the change records applied in place.

#include "services/backend/ClientPrivate.h"

#include <QPointer>
#include <QTimer>
#include <optional>
#include <string>
#include <vector>

namespace sb {

class RealtimeSocket;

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
    bool readsRows() const { return m_spec.readRows; }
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
