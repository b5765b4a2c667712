/*
 * Signs the agent up, in and out over HTTP and keeps the run's session fresh. A change of session
 * is made in memory first, then announced to the realtime socket and to listeners, and last
 * written to or cleared from the store. restore() comes first, as it starts the ticker that asks
 * for later refreshes. Requests take their bearer token from accessToken(), which refreshes a
 * session near its end. Coroutines that go on using the object after a request first check a
 * QPointer to it, since it may be destroyed meanwhile.
 */
#include "data/FastJson.h"
#include "services/backend/ClientPrivate.h"
#include "services/backend/RealtimeSocket.h"

#include <QCoroSignal>
#include <QCryptographicHash>
#include <QDateTime>
#include <QPointer>
#include <QRandomGenerator>

namespace sb {

namespace {

// Arguments of awaited calls are kept in named values: GCC 12 mishandles
// temporaries that live across a suspension.
const QByteArray kPost = QByteArrayLiteral("POST");

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

Json parseJson(const QByteArray &body, bool *ok)
{
    return parseJsonFast(body, ok);
}

// A missing key, a value of another type and a body that is not an object all give an empty
// string, so callers test for emptiness alone.
QString str(const Json &o, const char *key)
{
    if (!o.is_object())
        return {};
    auto it = o.find(key);
    return it != o.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Truth as JavaScript has it: null, an empty string, 0 and false count as absent, while an object
// or array counts even when empty. An expires_in of 0 therefore makes a token answer unusable.
bool truthy(const Json &o, const char *key)
{
    if (!o.is_object())
        return false;
    auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return false;
    if (it->is_string())
        return !it->get<std::string>().empty();
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_boolean())
        return it->get<bool>();
    return true;
}

// Uses the field names of a token answer, so that sessionFrom can read the stored form as well.
// expires_at is what counts on restoring; expires_in is right only at the moment of writing and is
// held at 0 for an expired session.
Json sessionJson(const Session &s)
{
    Json j = Json::object();
    j["access_token"] = s.accessToken.toStdString();
    j["token_type"] = "bearer";
    j["expires_in"] = std::max<qint64>(0, s.expiresAt - nowSeconds());
    j["expires_at"] = s.expiresAt;
    j["refresh_token"] = s.refreshToken.toStdString();
    j["user"] = s.user;
    return j;
}

QByteArray randomUrlSafe(int bytes)
{
    // The generator fills whole 32-bit words, so `bytes` has to be a multiple of 4. The 56 bytes
    // of the sign-up verifier are 14 words and give 75 characters: 448 bits at 6 bits each,
    // rounded up, without padding.
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(raw.data()),
                                         reinterpret_cast<quint32 *>(raw.data() + (bytes / 4) * 4));
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

BackendError authError(const HttpReply &reply)
{
    if (reply.status == 0)
        return BackendError(0, reply.transportError);
    bool ok = false;
    Json body = parseJson(reply.body, &ok);
    // A body that is not JSON, such as a proxy's error page, becomes the message as it stands; an
    // empty one with status 502 gives "HTTP 502".
    if (!ok) {
        const QString text = QString::fromUtf8(reply.body).trimmed();
        return BackendError(reply.status,
                            text.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.status) : text);
    }
    QString code;
    const QByteArray version = reply.header("X-Supabase-Api-Version");
    // Dates written year first compare correctly as bytes. Without a new enough version header, or
    // when `code` is not a string, the code is taken from error_code instead, so a numeric `code`
    // is never used as one.
    if (!version.isEmpty() && version >= "2024-01-01" && body.is_object() && body.contains("code") &&
        body["code"].is_string())
        code = str(body, "code");
    else
        code = str(body, "error_code");
    QString message;
    // The first non-empty text wins, so the order of the keys matters. When none has text, the
    // whole body is shown rather than an empty message.
    for (const char *k : {"msg", "message", "error_description", "error"}) {
        message = str(body, k);
        if (!message.isEmpty())
            break;
    }
    if (message.isEmpty())
        message = QString::fromStdString(body.dump());
    return BackendError(reply.status, message, code, body);
}

AuthClientImpl::AuthClientImpl(SupabaseClient *client, SupabaseClient::Private *priv)
    : AuthClient(client), m_client(client), d(priv)
{
    // The client keeps its own session fresh: a look every 30 s, a refresh when
    // 90 s or less remain (the application has no timers of its own).
    m_ticker.setInterval(30000);
    connect(&m_ticker, &QTimer::timeout, this, &AuthClientImpl::tick);
}

bool AuthClientImpl::expiresSoon() const
{
    // An expired session counts too, since the difference is then negative. With a look every 30
    // s, the last 90 s leave room for more than one attempt before the token ends.
    return m_session && m_session->expiresAt - nowSeconds() < 90;
}

// `body` must be an object, because value() throws on anything else; callers make sure of it by
// testing access_token with truthy first. An absolute expires_at is preferred. Without it the end
// is counted from now: at second 1000 an expires_in of 600 gives 1600, and with neither field an
// hour is assumed.
Session AuthClientImpl::sessionFrom(const Json &body) const
{
    Session s;
    s.accessToken = str(body, "access_token");
    s.refreshToken = str(body, "refresh_token");
    const auto it = body.find("expires_at");
    if (it != body.end() && it->is_number())
        s.expiresAt = it->get<qint64>();
    else
        s.expiresAt = nowSeconds() + body.value("expires_in", Json(3600)).get<qint64>();
    if (body.contains("user") && body["user"].is_object())
        s.user = body["user"];
    return s;
}

void AuthClientImpl::announce(AuthEvent event)
{
    // m_latest and the realtime token are set before the signal, so a listener that asks for the
    // latest state or uses the socket already finds the new session. Without a session the socket
    // falls back to the public key.
    m_latest = AuthState{event, m_session};
    if (d->realtime)
        d->realtime->setAccessToken(m_session ? m_session->accessToken : d->options.anonKey);
    Q_EMIT authStateChanged(m_latest);
}

QCoro::Task<> AuthClientImpl::setSession(std::optional<Session> session, AuthEvent event)
{
    // Listeners hear of the change before the store is touched, so the interface does not wait for
    // the write. Whoever awaits this resumes after the store is done.
    m_session = std::move(session);
    announce(event);
    QPointer<AuthClientImpl> self(this);
    if (m_session) {
        const QByteArray data = QByteArray::fromStdString(sessionJson(*m_session).dump());
        co_await d->store.save(data);
    } else
        co_await d->store.clear();
}

QCoro::Task<> AuthClientImpl::restore()
{
    const QByteArray stored = co_await d->store.load();
    bool ok = false;
    const Json j = parseJson(stored, &ok);
    // A stored session lacking either token or a numeric expires_at is ignored, and the run starts
    // signed out. An expired one is still taken, because its refresh token may yet renew it.
    if (ok && truthy(j, "access_token") && truthy(j, "refresh_token") && j.contains("expires_at") &&
        j["expires_at"].is_number()) {
        m_session = sessionFrom(j);
    }
    // Announced without a session as well, so listeners learn that restoring is over.
    announce(AuthEvent::InitialSession);
    m_ticker.start();
    if (m_session)
        backgroundRefresh(); // not awaited: the first screen does not wait for it
}

QCoro::Task<> AuthClientImpl::backgroundRefresh()
{
    QPointer<AuthClientImpl> self(this);
    try {
        co_await refreshSession();
    } catch (const BackendError &) {
        // Kept or dropped by refreshSession; an unreachable backend is tried again later.
    }
}

void AuthClientImpl::tick()
{
    // While a refresh is under way another call would merely wait for the same answer, so none is
    // started.
    if (m_session && expiresSoon() && !m_refreshing)
        backgroundRefresh();
}

QCoro::Task<Session> AuthClientImpl::refreshSession()
{
    QPointer<AuthClientImpl> self(this);
    // Later callers wait for the running request and take its stored outcome, so the same refresh
    // token is not sent twice at once.
    if (m_refreshing) {
        co_await qCoro(this, &AuthClientImpl::refreshDone);
        if (!self)
            throw BackendError(0, QStringLiteral("client closed"));
        if (m_refreshResult)
            co_return Session(*m_refreshResult); // a copy: QCoro moves from lvalues it returns
        throw m_refreshError.value_or(BackendError(0, QStringLiteral("Auth session missing!")));
    }
    if (!m_session)
        throw BackendError(400, QStringLiteral("Auth session missing!"), QStringLiteral("session_not_found"));
    m_refreshing = true;
    m_refreshResult.reset();
    m_refreshError.reset();
    // Kept aside to tell, once the answer is in, whether the session is still the one that was
    // sent. m_session may have been reset or replaced by then.
    const QString refreshToken = m_session->refreshToken;
    HeaderList h = d->baseHeaders(d->options.anonKey);
    addHeader(h, "X-Supabase-Api-Version", "2024-01-01");
    addHeader(h, "Content-Type", "application/json;charset=UTF-8");
    Json body = {{"refresh_token", refreshToken.toStdString()}};
    const QUrl url = d->endpoint(QStringLiteral("/auth/v1/token"), "grant_type=refresh_token");
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const HttpReply r = co_await d->send(kPost, url, h, payload);
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    bool ok = false;
    const Json reply = parseJson(r.body, &ok);
    // A success status is not enough: without both tokens and a lifetime there is nothing to keep
    // the session going with.
    if (r.status >= 200 && r.status <= 299 && ok && truthy(reply, "access_token") &&
        truthy(reply, "refresh_token") && truthy(reply, "expires_in")) {
        Session s = sessionFrom(reply);
        // The answer may leave out the user; the one already known is then carried over.
        if (!s.user.is_object() && m_session)
            s.user = m_session->user;
        m_refreshResult = s;
        // A sign-out while the refresh was under way wins.
        if (m_session && m_session->refreshToken == refreshToken)
            co_await setSession(s, AuthEvent::TokenRefreshed);
    } else {
        m_refreshError = r.status >= 200 && r.status <= 299
                             ? BackendError(500, QStringLiteral("Auth session missing!"))
                             : authError(r);
        // No answer, or a 5xx status, says nothing about the token, so the session stays for a
        // later attempt. A 401 with ten minutes left on the access token also keeps it for now;
        // the same answer after expiry signs the agent out. A 2xx answer without usable tokens is
        // treated like a refusal.
        const bool retryable = r.status == 0 || (r.status >= 500 && r.status <= 599);
        // The refresh token was refused: the session ends once its access token
        // can no longer be used either.
        if (!retryable && m_session && m_session->refreshToken == refreshToken &&
            m_session->expiresAt <= nowSeconds())
            co_await setSession(std::nullopt, AuthEvent::SignedOut);
    }
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    // Cleared before the signal: a waiter that resumes and asks for another refresh then starts
    // one, instead of waiting for a signal that has already passed.
    m_refreshing = false;
    Q_EMIT refreshDone();
    if (m_refreshResult)
        co_return Session(*m_refreshResult); // a copy: QCoro moves from lvalues it returns
    throw *m_refreshError;
}

QCoro::Task<QString> AuthClientImpl::accessToken()
{
    if (!m_session)
        co_return QString(d->options.anonKey);
    if (expiresSoon()) {
        QPointer<AuthClientImpl> self(this);
        // A failed refresh is not passed on. The old token is used while the session lasts, and
        // the request itself shows whether the backend still accepts it.
        try {
            co_await refreshSession();
        } catch (const BackendError &) {
        }
        if (!self)
            co_return QString();
        // The refresh may have ended the session, or the agent may have signed out while it ran.
        if (!m_session)
            co_return QString(d->options.anonKey);
    }
    co_return QString(m_session->accessToken);
}

QCoro::Task<SignUpResult> AuthClientImpl::signUp(QString email, QString password)
{
    QPointer<AuthClientImpl> self(this);
    // PKCE: the challenge goes with the sign-up; the verifier would confirm an
    // e-mail link opened in this run.
    m_codeVerifier = QString::fromLatin1(randomUrlSafe(56));
    // Only the hash of the verifier is sent, in the URL-safe unpadded form that the "s256" method
    // calls for.
    const QByteArray challenge =
        QCryptographicHash::hash(m_codeVerifier.toLatin1(), QCryptographicHash::Sha256)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["data"] = Json::object();
    body["gotrue_meta_security"] = Json::object();
    body["code_challenge"] = challenge.toStdString();
    body["code_challenge_method"] = "s256";
    HeaderList h = d->baseHeaders(d->options.anonKey);
    addHeader(h, "X-Supabase-Api-Version", "2024-01-01");
    addHeader(h, "Content-Type", "application/json;charset=UTF-8");
    const QUrl url = d->endpoint(QStringLiteral("/auth/v1/signup"));
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const HttpReply r = co_await d->send(kPost, url, h, payload);
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    if (r.status < 200 || r.status > 299)
        throw authError(r);
    bool ok = false;
    const Json reply = parseJson(r.body, &ok);
    if (!ok)
        throw BackendError(r.status, QString::fromUtf8(r.body));
    SignUpResult result;
    // Three shapes are understood: a full session, an object holding `user`, and the bare user,
    // known by its `id`. The last two create the user without signing in, so result.session stays
    // empty and no event is announced.
    if (truthy(reply, "access_token") && truthy(reply, "refresh_token") && truthy(reply, "expires_in")) {
        result.session = sessionFrom(reply);
        result.user = result.session->user;
    } else if (reply.is_object() && reply.contains("user") && reply["user"].is_object()) {
        result.user = reply["user"];
    } else if (reply.is_object() && reply.contains("id")) {
        result.user = reply;
    }
    if (result.session)
        co_await setSession(result.session, AuthEvent::SignedIn);
    co_return result;
}

QCoro::Task<Session> AuthClientImpl::signInWithPassword(QString email, QString password)
{
    QPointer<AuthClientImpl> self(this);
    Json body = Json::object();
    body["email"] = email.toStdString();
    body["password"] = password.toStdString();
    body["gotrue_meta_security"] = Json::object();
    HeaderList h = d->baseHeaders(d->options.anonKey);
    addHeader(h, "X-Supabase-Api-Version", "2024-01-01");
    addHeader(h, "Content-Type", "application/json;charset=UTF-8");
    const QUrl url = d->endpoint(QStringLiteral("/auth/v1/token"), "grant_type=password");
    const QByteArray payload = QByteArray::fromStdString(body.dump());
    const HttpReply r = co_await d->send(kPost, url, h, payload);
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    if (r.status < 200 || r.status > 299)
        throw authError(r);
    bool ok = false;
    const Json reply = parseJson(r.body, &ok);
    // The tokens are tested first, which also rules out a reply that is not an object. Unlike a
    // refresh, a sign-in has no earlier user to fall back on, so a missing one is an error.
    if (!ok || !truthy(reply, "access_token") || !truthy(reply, "refresh_token") ||
        !truthy(reply, "expires_in") || !reply.contains("user") || !reply["user"].is_object())
        throw BackendError(500, QStringLiteral("Auth session or user missing"));
    Session s = sessionFrom(reply);
    co_await setSession(s, AuthEvent::SignedIn);
    co_return s;
}

QCoro::Task<> AuthClientImpl::signOut()
{
    if (!m_session) {
        // The store is cleared even without a session, so nothing left there is restored in the
        // next run.
        co_await d->store.clear();
        co_return;
    }
    // Copied before the session is reset, because the logout request has to carry it as its bearer
    // token.
    const QString token = m_session->accessToken;
    QPointer<AuthClientImpl> self(this);
    // Signed out here at once; the server is told afterwards. Whatever it
    // answers (401/403/404 for a session it no longer knows, or nothing when
    // unreachable), this run stays signed out.
    m_session.reset();
    announce(AuthEvent::SignedOut);
    co_await d->store.clear();
    if (!self)
        co_return;
    HeaderList h = d->baseHeaders(token);
    addHeader(h, "X-Supabase-Api-Version", "2024-01-01");
    addHeader(h, "Content-Type", "application/json;charset=UTF-8");
    const QUrl url = d->endpoint(QStringLiteral("/auth/v1/logout"), "scope=global");
    // send() reports failures in its reply instead of throwing, so ignoring the reply is enough to
    // let the sign-out stand.
    co_await d->send(kPost, url, h);
}

} // namespace sb
