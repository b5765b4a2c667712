#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sb {
class SupabaseClient;
}
class AuthService;

// The state and steps of the sign-in / sign-up screen. The screen creates it
// and it lives exactly as long as the screen; every step after a request
// checks that it still exists.
class LoginOrSignUpViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY termsAcceptedChanged)
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    // The message under each field after the last press of the main button; empty: none.
    Q_PROPERTY(QString emailError READ emailError NOTIFY errorsChanged)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY errorsChanged)

public:
    enum Mode
    {
        SignIn,
        SignUp
    };
    Q_ENUM(Mode)

    // With the services of the run.
    explicit LoginOrSignUpViewModel(QObject *parent = nullptr);
    // On a client of its own (tests, tools).
    explicit LoginOrSignUpViewModel(sb::SupabaseClient *client, QObject *parent = nullptr);
    ~LoginOrSignUpViewModel() override;

    Mode mode() const { return m_mode; }
    bool busy() const { return m_busy; }
    bool termsAccepted() const { return m_termsAccepted; }
    QString email() const { return m_email; }
    QString password() const { return m_password; }
    QString emailError() const { return m_emailError; }
    QString passwordError() const { return m_passwordError; }

    void setTermsAccepted(bool accepted);
    void setEmail(const QString &email);
    void setPassword(const QString &password);

    // Field checks, first failing rule first; empty when the field passes.
    static QString emailMessage(const QString &email);
    static QString passwordMessage(const QString &password);
    // The Arabic text for an authentication failure's message: the first
    // matching fragment, else the message unchanged.
    static QString authErrorText(const QString &backendMessage);

    // Switches between sign-in and sign-up; the fields and the checkbox stay.
    Q_INVOKABLE void switchMode();
    // The main button: validates, then signs in or signs up.
    Q_INVOKABLE void submit();
    // The e-mail confirmation dialog was closed: back to sign-in, fields kept.
    Q_INVOKABLE void confirmationClosed();
    // The support button: the chat with technical support, or the bar saying it cannot open.
    Q_INVOKABLE bool contactSupport();

    // The whole submission, for callers that wait for its end.
    QCoro::Task<> submitTask();

Q_SIGNALS:
    void modeChanged();
    void busyChanged();
    void termsAcceptedChanged();
    void emailChanged();
    void passwordChanged();
    void errorsChanged();
    // A sign-up succeeded without a session: show the e-mail confirmation
    // dialog and call confirmationClosed() when it closes.
    void confirmationRequested();

private:
    void setBusy(bool busy);
    void setMode(Mode mode);
    bool validate();

    QPointer<AuthService> m_auth;
    Mode m_mode = SignIn;
    bool m_busy = false;
    bool m_confirmationPending = false;
    bool m_termsAccepted = false;
    QString m_email;
    QString m_password;
    QString m_emailError;
    QString m_passwordError;
};
