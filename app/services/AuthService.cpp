/*
 * Forwards sign-up, sign-in and sign-out to the backend client's auth object, and turns a
 * BackendError of the first two into an AuthError with the same status, text and code.
 */
#include "services/AuthService.h"

// The base class is initialized before the members, so it copies the text while `message` is still
// whole; only then is it moved.
AuthError::AuthError(int status, QString message, QString code)
    : std::runtime_error(message.toStdString()), m_status(status), m_message(std::move(message)),
      m_code(std::move(code))
{
}

AuthService::AuthService(sb::SupabaseClient *client, QObject *parent) : QObject(parent), m_client(client) {}

sb::AuthClient *AuthService::auth() const
{
    // The QPointer is also null once the client has been destroyed, not just when none was given.
    if (!m_client)
        throw AuthError(0, QStringLiteral("no backend client"));
    return m_client->auth();
}

QCoro::Task<sb::SignUpResult> AuthService::signUpWithEmailAndPassword(QString email, QString password)
{
    sb::AuthClient *client = auth();
    try {
        co_return co_await client->signUp(std::move(email), std::move(password));
    } catch (const sb::BackendError &e) {
        throw AuthError(e.status(), e.message(), e.code());
    }
}

QCoro::Task<sb::Session> AuthService::signInWithEmailAndPassword(QString email, QString password)
{
    sb::AuthClient *client = auth();
    try {
        co_return co_await client->signInWithPassword(std::move(email), std::move(password));
    } catch (const sb::BackendError &e) {
        throw AuthError(e.status(), e.message(), e.code());
    }
}

QCoro::Task<> AuthService::signOut()
{
    co_await auth()->signOut();
}

std::optional<sb::Json> AuthService::getCurrentUser() const
{
    // Tested here rather than through auth(), which would throw: a missing client reads as nobody
    // signed in.
    if (!m_client)
        return std::nullopt;
    const std::optional<sb::Session> session = m_client->auth()->currentSession();
    if (!session || session->user.is_null())
        return std::nullopt;
    return session->user;
}
