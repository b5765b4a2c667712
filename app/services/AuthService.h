#pragma once

#include "services/backend/SupabaseClient.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>
#include <stdexcept>

// An authentication failure as the sign-in screen shows it: the backend's own
// message text, or the connection error's text when the backend was not reached
// (status 0).
class AuthError : public std::runtime_error
{
public:
    AuthError(int status, QString message, QString code = {});
    int status() const { return m_status; }
    QString message() const { return m_message; }
    QString code() const { return m_code; }

private:
    int m_status;
    QString m_message;
    QString m_code;
};

// A thin wrapper over the backend's authentication for the screens that sign
// in, sign up and sign out, on the backend client given at construction.
class AuthService : public QObject
{
    Q_OBJECT

public:
    explicit AuthService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Creates the account. The answer carries a session only when the project
    // confirms accounts at once. Throws AuthError.
    QCoro::Task<sb::SignUpResult> signUpWithEmailAndPassword(QString email, QString password);
    // Signs in; the answer is the new session. Throws AuthError.
    QCoro::Task<sb::Session> signInWithEmailAndPassword(QString email, QString password);
    // Ends the session; the local session is dropped even when the server is not reached.
    QCoro::Task<> signOut();
    // The session's user (the backend's user object), or none.
    std::optional<sb::Json> getCurrentUser() const;

private:
    sb::AuthClient *auth() const;

    QPointer<sb::SupabaseClient> m_client;
};
