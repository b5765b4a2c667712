#pragma once

// Test support: a backend started in-process on a temporary folder, a small
// blocking HTTP/1.1 client, a realtime client, and token helpers.

#include "LocalBackend.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QTemporaryDir>
#include <QWebSocket>
#include <memory>

struct Reply
{
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QJsonValue json() const;
};

class HttpClient
{
public:
    explicit HttpClient(QUrl base) : m_base(std::move(base)) {}
    ~HttpClient();
    Reply request(const QByteArray &method, const QByteArray &pathAndQuery,
                  const QList<QPair<QByteArray, QByteArray>> &headers = {}, const QByteArray &body = {});

private:
    QUrl m_base;
    class QTcpSocket *m_socket = nullptr;
};

struct Agent
{
    QString id;
    QString email;
    QString accessToken;
    QString refreshToken;
};

class Backend
{
public:
    explicit Backend(bool confirmEmail = false, const sbserver::ServerLimits &limits = {});
    ~Backend();
    sbserver::LocalBackend &server() { return *m_server; }
    QString dir() const { return m_dir.path(); }
    QByteArray anonKey() const { return m_server->anonKey().toUtf8(); }
    QUrl url() const { return m_server->baseUrl(); }
    QByteArray secret() const; // the per-install secret, read from its file

    // Request with the public key and, when given, the bearer token.
    Reply call(const QByteArray &method, const QByteArray &path, const QByteArray &token = {},
               const QByteArray &body = {}, const QList<QPair<QByteArray, QByteArray>> &extra = {});
    Agent signUp(const QString &email, const QString &password = QStringLiteral("secret123"));
    // Inserts one row and returns its id.
    QString insert(const Agent &a, const QByteArray &table, const QJsonObject &row);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sbserver::LocalBackend> m_server;
    std::unique_ptr<HttpClient> m_http;
};

// HS256 token signed with `secret` over the given payload; alg may be "none".
QByteArray makeToken(const QByteArray &secret, const QJsonObject &payload, const QByteArray &alg = "HS256");

// A realtime connection speaking the Phoenix channel protocol.
class RealtimeClient
{
public:
    RealtimeClient(const QUrl &base, const QByteArray &apikey);
    bool isOpen() const;
    // Sends a join and waits for its reply; returns the reply payload.
    QJsonObject join(const QString &topic, const QJsonArray &changes, const QByteArray &token);
    void send(const QJsonArray &message);
    // A heartbeat round trip: everything the server sent before is in.
    void sync();
    QList<QJsonArray> take(const QString &event);
    QList<QJsonArray> messages;

private:
    std::unique_ptr<QWebSocket> m_ws;
    int m_ref = 1;
};
