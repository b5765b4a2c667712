/*
 * Sends the HTTP requests of a backend client and turns their replies into values or a
 * BackendError. A call builds its URL with endpoint, waits for an access token, puts it into
 * baseHeaders and hands everything to Private::send, whose HttpReply it then checks; status 0
 * means that no HTTP answer came. The client may be destroyed during the wait for the token, so
 * each call takes what it needs beforehand and checks a QPointer before touching d again. Lists
 * made by stream share one realtime socket, which the client creates and deletes.
 */
#include "services/backend/SupabaseClient.h"

#include "data/FastJson.h"
#include "services/backend/ClientPrivate.h"
#include "services/backend/LiveList.h"
#include "services/backend/RealtimeSocket.h"

#include <QCoroNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <algorithm>
#include <cstring>

namespace sb {

namespace {
const QByteArray kClientInfo = QByteArrayLiteral("sunbulon/0.1 (supabase-compatible)");

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}
} // namespace

// ---------------------------------------------------------------- errors, session

QString Session::userId() const
{
    if (user.is_object()) {
        auto it = user.find("id");
        if (it != user.end() && it->is_string())
            return q(it->get<std::string>());
    }
    return {};
}

QString AuthClient::currentUserId() const
{
    auto s = currentSession();
    return s ? s->userId() : QString();
}

QMetaObject::Connection AuthClient::onAuthStateChange(QObject *context,
                                                      std::function<void(const AuthState &)> listener)
{
    // This must come before the connect, which moves the listener away. It runs before the method
    // returns, so whatever the listener uses has to be ready by then.
    listener(latestState());
    return connect(this, &AuthClient::authStateChanged, context, std::move(listener));
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// Encodes the UTF-8 bytes in the form style, where a space becomes "+": "a é" gives "a+%C3%A9".
QByteArray formEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

static Json parseJson(const QByteArray &body, bool *ok)
{
    return parseJsonFast(body, ok);
}

static QString firstString(const Json &body, std::initializer_list<const char *> keys)
{
    if (!body.is_object())
        return {};
    // Keys are tried in the order given, and values that are not strings are passed over: asked
    // for "code" then "error_code", {"code": 400, "error_code": "x"} gives "x".
    for (const char *k : keys) {
        auto it = body.find(k);
        if (it != body.end() && it->is_string())
            return q(it->get<std::string>());
    }
    return {};
}

// Takes the first text the reply offers: the transport error when no HTTP status came, a message
// field of a JSON object, that object's whole text, the trimmed body, and last the bare status,
// such as "HTTP 502".
BackendError restError(const HttpReply &reply)
{
    if (reply.status == 0)
        return BackendError(0, reply.transportError);
    bool ok = false;
    Json body = parseJson(reply.body, &ok);
    if (ok && body.is_object()) {
        QString message = firstString(body, {"message", "msg", "error_description", "error"});
        if (message.isEmpty())
            message = QString::fromUtf8(reply.body);
        return BackendError(reply.status, message, firstString(body, {"code", "error_code"}), body);
    }
    QString text = QString::fromUtf8(reply.body).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("HTTP %1").arg(reply.status);
    return BackendError(reply.status, text, {}, ok ? body : Json());
}

// ---------------------------------------------------------------- client core

SupabaseClient::Private::Private(SupabaseClient *q_, Options o)
    : q(q_), options(std::move(o)), store(options.storageKey, options.useCredentialStore)
{
}

// The query must come already encoded, and path must start with "/": the parts are joined as bytes
// and only parsed, so "%2C" does not turn into "%252C".
QUrl SupabaseClient::Private::endpoint(const QString &path, const QByteArray &encodedQuery) const
{
    QByteArray base = options.url.toEncoded(QUrl::StripTrailingSlash);
    QByteArray full = base + path.toUtf8();
    if (!encodedQuery.isEmpty())
        full += '?' + encodedQuery;
    return QUrl::fromEncoded(full, QUrl::StrictMode);
}

HeaderList SupabaseClient::Private::baseHeaders(const QString &bearer) const
{
    HeaderList headers = {
        {QByteArrayLiteral("X-Client-Info"), kClientInfo},
        {QByteArrayLiteral("apikey"), options.anonKey.toUtf8()},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer.toUtf8()},
    };
    if (!options.installationId.isEmpty())
        headers.append({QByteArrayLiteral("X-Sunbulon-Installation"), options.installationId.toLatin1()});
    return headers;
}

namespace {

// A request body read from its pieces in place: the network layer takes it in
// slices of its own choosing, and may go back to the start to send it again.
class PiecesDevice : public QIODevice
{
public:
    explicit PiecesDevice(BodyPieces pieces) : m_pieces(std::move(pieces))
    {
        for (const QByteArray &piece : std::as_const(m_pieces))
            m_size += piece.size();
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    bool seek(qint64 to) override
    {
        if (to < 0 || to > m_size || !QIODevice::seek(to))
            return false;
        m_piece = 0;
        m_offset = to;
        // Turns the position in the whole body into a piece and an offset within it. The >= also
        // steps over empty pieces: with sizes 3, 0 and 4, seek(3) ends at piece 2, offset 0, and
        // seek(7) ends past the last piece, where a read gives 0 bytes.
        while (m_piece < m_pieces.size() && m_offset >= m_pieces.at(m_piece).size()) {
            m_offset -= m_pieces.at(m_piece).size();
            ++m_piece;
        }
        return true;
    }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // One read may span pieces: with sizes 3 and 4 and maxSize 5 it copies 3 bytes, then 2,
        // and leaves piece 1 at offset 2 for the next read.
        qint64 done = 0;
        while (done < maxSize && m_piece < m_pieces.size()) {
            const QByteArray &piece = m_pieces.at(m_piece);
            const qint64 n = std::min(maxSize - done, piece.size() - m_offset);
            std::memcpy(data + done, piece.constData() + m_offset, size_t(n));
            done += n;
            m_offset += n;
            if (m_offset == piece.size()) {
                ++m_piece;
                m_offset = 0;
            }
        }
        return done;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const BodyPieces m_pieces;
    qint64 m_size = 0;
    qsizetype m_piece = 0; // where the next read starts
    qint64 m_offset = 0;
};

} // namespace

// Returns whatever came, failures included, and leaves it to the caller to throw. Redirects are
// not followed, so a 3xx comes back as a status, which the calls below treat as a failure. A
// transfer that stalls for 30 seconds is aborted.
QCoro::Task<HttpReply> SupabaseClient::Private::send(QByteArray method, QUrl url, HeaderList headers,
                                                     std::optional<QByteArray> body, BodyPieces pieces)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(30000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasAccept = false;
    for (const auto &h : headers) {
        req.setRawHeader(h.first, h.second);
        hasAccept = hasAccept || h.first.compare("Accept", Qt::CaseInsensitive) == 0;
    }
    if (!hasAccept)
        req.setRawHeader("Accept", "*/*");
    QPointer<QNetworkReply> reply;
    // The order decides which body is sent: a GET ignores both, a given body, even an empty one,
    // wins over pieces, and a POST with neither still goes out with an empty body.
    if (method == "GET")
        reply = nam.get(req);
    else if (body)
        reply = nam.sendCustomRequest(req, method, *body);
    else if (!pieces.isEmpty()) {
        auto *device = new PiecesDevice(std::move(pieces));
        req.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        reply = nam.sendCustomRequest(req, method, device);
        // The request reads from the device until it ends, so the device is freed with the reply
        // and not before.
        device->setParent(reply);
    } else if (method == "POST")
        reply = nam.post(req, QByteArray());
    else
        reply = nam.sendCustomRequest(req, method);
    co_await reply.data();
    HttpReply out;
    // The reply belongs to nam and can be deleted with it during the wait. The result then has
    // status 0 and no error text. From here on only locals are used, since this may be gone too.
    if (!reply)
        co_return out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    if (out.status == 0) {
        out.transportError = reply->errorString();
        if (out.transportError.isEmpty())
            out.transportError = QStringLiteral("Network error");
    }
    reply->deleteLater();
    co_return out;
}

SupabaseClient::SupabaseClient(Options options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, std::move(options)))
{
    d->auth = new AuthClientImpl(this, d.get());
    d->realtime = new RealtimeSocket(this, d.get());
}

// The socket has no QObject parent and keeps a raw pointer to d, so it must be deleted here, while
// d still exists. Its destructor tells each attached list that the socket is gone.
SupabaseClient::~SupabaseClient()
{
    // Lists still alive stop using this client's socket.
    delete d->realtime;
    d->realtime = nullptr;
}

QCoro::Task<> SupabaseClient::start()
{
    // A second call returns at once, even while the first is still restoring the session.
    if (d->started)
        co_return;
    d->started = true;
    co_await d->auth->restore();
}

AuthClient *SupabaseClient::auth() const
{
    return d->auth;
}
QUrl SupabaseClient::url() const
{
    return d->options.url;
}
QString SupabaseClient::installationId() const
{
    return d->options.installationId;
}
QString SupabaseClient::anonKey() const
{
    return d->options.anonKey;
}

LiveList *SupabaseClient::stream(const StreamSpec &spec, QObject *parent) const
{
    return new LiveListImpl(const_cast<SupabaseClient *>(this), d->realtime, spec, parent);
}

QCoro::Task<Json> SupabaseClient::rpc(const QString &function, const Json &params) const
{
    // Written before the first wait: the caller's arguments may be gone by then.
    const QByteArray payload =
        params.is_null() ? QByteArrayLiteral("{}") : QByteArray::fromStdString(params.dump());
    // Not a coroutine itself: rpcText starts running right away and uses function before its first
    // wait, so that reference need not outlive this call.
    return rpcText(function, payload);
}

QCoro::Task<Json> SupabaseClient::rpcText(const QString &function, QByteArray payload) const
{
    // Everything the request needs is taken before the first wait.
    QPointer<const SupabaseClient> self(this);
    const QUrl url = d->endpoint(QStringLiteral("/rest/v1/rpc/") + function);
    const QByteArray post = QByteArrayLiteral("POST");
    const QString bearer = co_await d->auth->accessToken();
    // The client, and d with it, may be gone after the wait, so self is checked before d is used
    // again. The wait for the reply needs no such check, because only r is used after it.
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    HeaderList h = d->baseHeaders(bearer);
    addHeader(h, "Content-Profile", "public");
    addHeader(h, "Content-Type", "application/json");
    const HttpReply r = co_await d->send(post, url, h, payload);
    if (r.status < 200 || r.status > 299)
        throw restError(r);
    // A 2xx reply with an empty or blank body gives a null Json instead of a parse error.
    if (r.body.trimmed().isEmpty())
        co_return Json();
    bool ok = false;
    Json j = parseJson(r.body, &ok);
    if (!ok)
        throw BackendError(r.status, QString::fromUtf8(r.body));
    co_return j;
}

// Takes the same steps as rpcText, but a 2xx body is returned as it came: an empty one stays
// empty, and broken JSON shows only when the caller decodes it.
QCoro::Task<QByteArray> SupabaseClient::rpcRaw(const QString &function, const Json &params) const
{
    QPointer<const SupabaseClient> self(this);
    const QUrl url = d->endpoint(QStringLiteral("/rest/v1/rpc/") + function);
    const QByteArray payload =
        params.is_null() ? QByteArrayLiteral("{}") : QByteArray::fromStdString(params.dump());
    const QByteArray post = QByteArrayLiteral("POST");
    const QString bearer = co_await d->auth->accessToken();
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    HeaderList h = d->baseHeaders(bearer);
    addHeader(h, "Content-Profile", "public");
    addHeader(h, "Content-Type", "application/json");
    const HttpReply r = co_await d->send(post, url, h, payload);
    if (r.status < 200 || r.status > 299)
        throw restError(r);
    co_return r.body;
}

QCoro::Task<FunctionResponse> SupabaseClient::invoke(const QString &function) const
{
    QPointer<const SupabaseClient> self(this);
    const QUrl url = d->endpoint(QStringLiteral("/functions/v1/") + function);
    const QByteArray post = QByteArrayLiteral("POST");
    const QString bearer = co_await d->auth->accessToken();
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    const HeaderList h = d->baseHeaders(bearer);
    const HttpReply r = co_await d->send(post, url, h);
    if (r.status == 0)
        throw BackendError(0, r.transportError);
    // The x-relay-error header marks a failure reported by the relay in front of the function, so
    // even a 200 that carries it throws.
    if (r.status < 200 || r.status > 299 || r.header("x-relay-error") == "true") {
        bool ok = false;
        Json details = parseJson(r.body, &ok);
        // A body that is not JSON is kept whole as a JSON string. firstString finds nothing in it,
        // so the message below becomes the raw text; an empty body, or JSON without a known
        // message key, gets the fixed sentence instead.
        if (!ok)
            details = r.body.isEmpty() ? Json() : Json(r.body.toStdString());
        QString message = firstString(details, {"error", "message", "msg"});
        if (message.isEmpty())
            message = ok || r.body.isEmpty() ? QStringLiteral("Edge Function returned a non-2xx status code")
                                             : QString::fromUtf8(r.body);
        throw BackendError(r.status, message, firstString(details, {"code"}), details);
    }
    co_return FunctionResponse{r.status, r.body};
}

} // namespace sb
