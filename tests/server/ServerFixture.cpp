/*
 * Starts a real backend for a test and talks to it as a client would, over HTTP and over the
 * realtime websocket. Backend starts the server, and its requests go through call(), which adds
 * the key and token headers and hands them to one HttpClient with a kept-open connection. signUp()
 * yields the Agent whose token insert() sends. RealtimeClient collects incoming messages in one
 * list, which join() and sync() search for the answer to their own reference number and take()
 * empties by event. Failures mostly come back as empty values, so the calling test has to check
 * them.
 */
#include "ServerFixture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <sodium.h>

// A body that is not JSON, or is empty, gives a null value. Callers chaining toObject() or
// toArray() then get empty results, not an error.
QJsonValue Reply::json() const
{
    QJsonParseError err;
    QJsonDocument d = QJsonDocument::fromJson(body, &err);
    if (d.isArray())
        return d.array();
    if (d.isObject())
        return d.object();
    return {};
}

HttpClient::~HttpClient()
{
    // The socket is created without a parent, so the client has to delete it.
    delete m_socket;
}

// Sends one request and blocks until the reply is whole. The connection is kept for the next
// request, and the server may have closed it meanwhile, so a try that brings back no bytes is
// repeated once. After such a try the server may see the same request twice. If no connection can
// be made, a Reply without status or body is returned.
Reply HttpClient::request(const QByteArray &method, const QByteArray &pathAndQuery,
                          const QList<QPair<QByteArray, QByteArray>> &headers, const QByteArray &body)
{
    Reply r;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
            delete m_socket;
            m_socket = new QTcpSocket;
            m_socket->connectToHost(m_base.host(), quint16(m_base.port()));
            if (!m_socket->waitForConnected(5000))
                return r;
        }
        QByteArray out =
            method + ' ' + pathAndQuery + " HTTP/1.1\r\nHost: " + m_base.host().toUtf8() + "\r\n";
        for (auto &[k, v] : headers)
            out += k + ": " + v + "\r\n";
        // The length is sent even when it is 0, so the server knows where the request ends on a
        // connection that stays open.
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        m_socket->write(out);
        QByteArray buf;
        qsizetype headEnd = -1;
        qint64 length = -1;
        while (true) {
            // The head is parsed once, when its blank line has arrived; later rounds only wait for
            // the body.
            if (headEnd < 0) {
                headEnd = buf.indexOf("\r\n\r\n");
                if (headEnd >= 0) {
                    const QList<QByteArray> lines = buf.left(headEnd).split('\n');
                    // "HTTP/1.1 200 OK" split at spaces gives 200 as its second part; a malformed
                    // line gives 0.
                    r.status = lines.value(0).split(' ').value(1).toInt();
                    for (qsizetype i = 1; i < lines.size(); ++i) {
                        QByteArray l = lines[i].trimmed();
                        qsizetype c = l.indexOf(':');
                        // Names are stored in lower case, which the lookups below rely on.
                        if (c > 0)
                            r.headers.insert(l.left(c).toLower(), l.mid(c + 1).trimmed());
                    }
                    // A missing Content-Length reads as 0, so such a reply ends with its head and
                    // has no body.
                    length = r.headers.value("content-length").toLongLong();
                }
            }
            if (headEnd >= 0 && r.headers.value("transfer-encoding") == "chunked") {
                // Pieces until the empty one; their sizes in hexadecimal.
                QByteArray body;
                // Decoding starts again from the first piece whenever bytes arrive. For "5",
                // "hello", "0", each ended by CRLF, the first round takes 5 bytes and steps over
                // their CRLF, and the second finds size 0 and stops.
                qsizetype at = headEnd + 4;
                bool whole = false;
                while (true) {
                    const qsizetype eol = buf.indexOf("\r\n", at);
                    if (eol < 0)
                        break;
                    bool ok = false;
                    const qsizetype size = buf.mid(at, eol - at).toLongLong(&ok, 16);
                    // A piece counts only when its bytes and closing CRLF are all in the buffer;
                    // otherwise the loop leaves to read more.
                    if (!ok || buf.size() < eol + 2 + size + 2)
                        break;
                    if (size == 0) {
                        whole = true;
                        break;
                    }
                    body += buf.mid(eol + 2, size);
                    at = eol + 2 + size + 2;
                }
                if (whole) {
                    r.body = body;
                    if (r.headers.value("connection") == "close")
                        m_socket->disconnectFromHost();
                    return r;
                }
            } else if (headEnd >= 0 && buf.size() >= headEnd + 4 + length) {
                r.body = buf.mid(headEnd + 4, length);
                if (r.headers.value("connection") == "close")
                    m_socket->disconnectFromHost();
                return r;
            }
            // Fails after 30 seconds without data or when the connection closes.
            if (!m_socket->waitForReadyRead(30000))
                break;
            buf += m_socket->readAll();
        }
        // Part of a reply has arrived, so the request reached the server and is not sent again.
        // What was parsed so far is returned, without a body.
        if (!buf.isEmpty())
            return r;
        r = Reply{};
    }
    return r;
}

Backend::Backend(bool confirmEmail, const sbserver::ServerLimits &limits)
{
    sbserver::ServerOptions o;
    o.limits = limits;
    o.databasePath = m_dir.filePath(QStringLiteral("test.db"));
    o.dataDir = m_dir.path();
    o.requireEmailConfirmation = confirmEmail;
    m_server = std::make_unique<sbserver::LocalBackend>(o);
    QString err;
    if (!m_server->start(&err))
        qFatal("backend did not start: %s", qPrintable(err));
    // The client is built after start() because it needs the address of the running server.
    m_http = std::make_unique<HttpClient>(m_server->baseUrl());
}

Backend::~Backend()
{
    // Dropping the client first closes its kept connection before the server stops.
    m_http.reset();
    m_server->stop();
}

QByteArray Backend::secret() const
{
    // The file lies in the directory given to the server as dataDir, and is read afresh at each
    // call.
    QFile f(m_dir.filePath(QStringLiteral("jwt-secret")));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

Reply Backend::call(const QByteArray &method, const QByteArray &path, const QByteArray &token,
                    const QByteArray &body, const QList<QPair<QByteArray, QByteArray>> &extra)
{
    // Without a token the anonymous key also serves as the bearer, which makes the call one of a
    // visitor not signed in.
    QList<QPair<QByteArray, QByteArray>> h = {
        {"apikey", anonKey()}, {"Authorization", "Bearer " + (token.isEmpty() ? anonKey() : token)}};
    if (!body.isEmpty())
        h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    h += extra;
    return m_http->request(method, path, h, body);
}

Agent Backend::signUp(const QString &email, const QString &password)
{
    Reply r = call(
        "POST", "/auth/v1/signup", {},
        QJsonDocument(QJsonObject{{"email", email}, {"password", password}}).toJson(QJsonDocument::Compact));
    QJsonObject o = r.json().toObject();
    Agent a;
    a.email = email;
    // A reply without a session leaves these strings empty; nothing fails here.
    a.accessToken = o.value("access_token").toString();
    a.refreshToken = o.value("refresh_token").toString();
    a.id = o.value("user").toObject().value("id").toString();
    return a;
}

QString Backend::insert(const Agent &a, const QByteArray &table, const QJsonObject &row)
{
    // The Prefer header asks for the stored row back and select=id cuts it down to its id. A
    // refused insert has no such row and gives an empty string.
    Reply r = call("POST", "/rest/v1/" + table + "?select=id", a.accessToken.toUtf8(),
                   QJsonDocument(row).toJson(QJsonDocument::Compact), {{"Prefer", "return=representation"}});
    return r.json().toArray().at(0).toObject().value("id").toString();
}

// Builds a JWT: header and payload in base64url without padding, joined by a dot, then the
// signature over exactly that text. `alg` is written into the header as given, but the signature
// is HMAC-SHA256 whatever it says, except for "none", which leaves the part after the last dot
// empty.
QByteArray makeToken(const QByteArray &secret, const QJsonObject &payload, const QByteArray &alg)
{
    auto b64 = [](const QByteArray &b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    QByteArray input = b64(QJsonDocument(QJsonObject{{"alg", QString::fromUtf8(alg)}, {"typ", "JWT"}})
                               .toJson(QJsonDocument::Compact)) +
                       '.' + b64(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    if (alg == "none")
        return input + '.';
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    crypto_auth_hmacsha256_state st;
    crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char *>(secret.constData()),
                                size_t(secret.size()));
    crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char *>(input.constData()),
                                  size_t(input.size()));
    crypto_auth_hmacsha256_final(&st, mac);
    // The 32 bytes of the MAC become 43 characters.
    return input + '.' + b64(QByteArray(reinterpret_cast<char *>(mac), sizeof mac));
}

RealtimeClient::RealtimeClient(const QUrl &base, const QByteArray &apikey)
    : m_ws(std::make_unique<QWebSocket>())
{
    QObject::connect(m_ws.get(), &QWebSocket::textMessageReceived, m_ws.get(), [this](const QString &t) {
        // Text that is not a JSON array is kept as an empty array, which matches no reference or
        // event name.
        messages.append(QJsonDocument::fromJson(t.toUtf8()).array());
    });
    QUrl u = base;
    u.setScheme(QStringLiteral("ws"));
    u.setPath(QStringLiteral("/realtime/v1/websocket"));
    u.setQuery(QStringLiteral("apikey=%1&vsn=2.0.0").arg(QString::fromUtf8(apikey)));
    // Both spies exist before open(), so neither outcome can be missed. The wait lasts about five
    // seconds at most and ends early on either; isOpen() tells which it was.
    QSignalSpy spy(m_ws.get(), &QWebSocket::connected);
    QSignalSpy refused(m_ws.get(), &QWebSocket::disconnected);
    m_ws->open(u);
    for (int i = 0; i < 500 && spy.isEmpty() && refused.isEmpty(); ++i)
        QTest::qWait(10);
}

bool RealtimeClient::isOpen() const
{
    return m_ws->state() == QAbstractSocket::ConnectedState;
}

void RealtimeClient::send(const QJsonArray &message)
{
    m_ws->sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

QJsonObject RealtimeClient::join(const QString &topic, const QJsonArray &changes, const QByteArray &token)
{
    // A number not used before on this client, so an older reply still in the list cannot be taken
    // for this one.
    QString ref = QString::number(++m_ref);
    QJsonObject payload{{"config", QJsonObject{{"broadcast", QJsonObject{{"ack", false}, {"self", false}}},
                                               {"presence", QJsonObject{{"key", ""}, {"enabled", false}}},
                                               {"postgres_changes", changes},
                                               {"private", false}}}};
    if (!token.isEmpty())
        payload.insert("access_token", QString::fromUtf8(token));
    send(QJsonArray{ref, ref, topic, "phx_join", payload});
    // qWait runs the event loop, which is how messages arrive. After about five seconds without a
    // reply an empty object is returned; a found reply stays in the list.
    for (int i = 0; i < 500; ++i) {
        for (const QJsonArray &m : std::as_const(messages))
            if (m.at(1).toString() == ref && m.at(3).toString() == "phx_reply")
                return m.at(4).toObject();
        QTest::qWait(10);
    }
    return {};
}

// Sends a heartbeat and waits for its answer. A websocket delivers in order, so what the server
// sent before that answer is in the list by then. After roughly two and a half seconds it returns
// without a sign that no answer came.
void RealtimeClient::sync()
{
    QString ref = QString::number(++m_ref);
    send(QJsonArray{QJsonValue(), ref, "phoenix", "heartbeat", QJsonObject{}});
    for (int i = 0; i < 500; ++i) {
        for (const QJsonArray &m : std::as_const(messages))
            if (m.at(1).toString() == ref)
                return;
        QTest::qWait(5);
    }
}

QList<QJsonArray> RealtimeClient::take(const QString &event)
{
    // Both lists keep the order of arrival. Messages of other events stay for a later call, while
    // those returned are gone from the client.
    QList<QJsonArray> out, keep;
    for (const QJsonArray &m : std::as_const(messages))
        (m.at(3).toString() == event ? out : keep).append(m);
    messages = keep;
    return out;
}
