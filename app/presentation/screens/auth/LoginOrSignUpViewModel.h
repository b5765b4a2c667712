#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/AppSettings.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The state and steps of the sign-in / sign-up screen. The screen creates it
// and it lives exactly as long as the screen (the gate replaces the screen
// when a session arrives). The support button reads the run's settings.
class LoginOrSignUpViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppSettings *settings READ settings WRITE setSettings NOTIFY settingsChanged REQUIRED)
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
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

    explicit LoginOrSignUpViewModel(QObject *parent = nullptr);
    ~LoginOrSignUpViewModel() override;

    AppSettings *settings() const { return m_settings; }
    void setSettings(AppSettings *settings);
    Mode mode() const { return m_mode; }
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
    void settingsChanged();
    void modeChanged();
    void termsAcceptedChanged();
    void emailChanged();
    void passwordChanged();
    void errorsChanged();
    // A sign-up succeeded without a session: show the e-mail confirmation
    // dialog and call confirmationClosed() when it closes.
    void confirmationRequested();

private:
    void setMode(Mode mode);
    bool validate();

    QPointer<AppSettings> m_settings;
    Mode m_mode = SignIn;
    bool m_confirmationPending = false;
    bool m_termsAccepted = false;
    QString m_email;
    QString m_password;
    QString m_emailError;
    QString m_passwordError;
};
