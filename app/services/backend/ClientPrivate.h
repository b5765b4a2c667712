#pragma once

// Inner parts of the backend client, shared by its source files only.

#include "services/backend/SessionStore.h"
#include "services/backend/SupabaseClient.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <vector>

namespace sb {

class RealtimeSocket;

struct HttpReply
{
    int status = 0; // 0: the backend was not reached
    QByteArray body;
    QString transportError; // set when status is 0
    QByteArray header(const QByteArray &name) const;
    QList<QPair<QByteArray, QByteArray>> headers;
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;
using BodyPieces = QList<QByteArray>;
inline void addHeader(HeaderList &h, const QByteArray &name, const QByteArray &value)
{
    h.append(qMakePair(name, value));
}

class AuthClientImpl : public AuthClient
{
    Q_OBJECT
public:
    AuthClientImpl(SupabaseClient *client, SupabaseClient::Private *d);

    QCoro::Task<SignUpResult> signUp(QString email, QString password) override;
    QCoro::Task<Session> signInWithPassword(QString email, QString password) override;
    QCoro::Task<> signOut() override;
    std::optional<Session> currentSession() const override { return m_session; }
    AuthState latestState() const override { return m_latest; }

    // Restores the stored session (no request), announcing InitialSession.
    QCoro::Task<> restore();
    // Refreshes the session now; failures throw. Concurrent calls share one request.
    QCoro::Task<Session> refreshSession();
    // The bearer token for a request: the session's access token, refreshed
    // first when it expires within 90 s, or the public key without a session.
    QCoro::Task<QString> accessToken();

Q_SIGNALS:
    void refreshDone();

private:
    QCoro::Task<> backgroundRefresh();
    QCoro::Task<> setSession(std::optional<Session> session, AuthEvent event);
    void announce(AuthEvent event);
    void tick();
    Session sessionFrom(const Json &body) const;
    bool expiresSoon() const;

    SupabaseClient *m_client;
    SupabaseClient::Private *d;
    std::optional<Session> m_session;
    AuthState m_latest;
    QTimer m_ticker;
    bool m_refreshing = false;
    std::optional<BackendError> m_refreshError;
    std::optional<Session> m_refreshResult;
    QString m_codeVerifier;
};

struct SupabaseClient::Private
{
    SupabaseClient *q = nullptr;
    Options options;
    QNetworkAccessManager nam;
    AuthClientImpl *auth = nullptr;
    RealtimeSocket *realtime = nullptr;
    SessionStore store;
    bool started = false;

    Private(SupabaseClient *q, Options o);
    static Private *of(const SupabaseClient *client) { return client->d.get(); }

    QUrl endpoint(const QString &path, const QByteArray &encodedQuery = {}) const;
    HeaderList baseHeaders(const QString &bearer) const;
    // One HTTP exchange; never throws. A body in `pieces` (when `body` is
    // none) is sent one piece after another, never joined into one buffer.
    QCoro::Task<HttpReply> send(QByteArray method, QUrl url, HeaderList headers,
                                std::optional<QByteArray> body = std::nullopt, BodyPieces pieces = {});
};

// Error from a PostgREST answer (non-2xx).
BackendError restError(const HttpReply &reply);
// Error from a GoTrue answer (non-2xx or unreachable).
BackendError authError(const HttpReply &reply);

// application/x-www-form-urlencoded, as URLSearchParams writes it.
QByteArray formEncode(const QString &text);

} // namespace sb
