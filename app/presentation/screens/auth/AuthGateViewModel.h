#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sb {
class AuthClient;
struct AuthState;
} // namespace sb

// Follows the backend's authentication state for the whole run: signed in while
// the latest state carries a session. AuthGate.qml shows the sign-in place or
// the main screen from it.
class AuthGateViewModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)

public:
    // Without `auth`, follows the client of the run's services (none: signed out).
    explicit AuthGateViewModel(QObject *parent = nullptr);
    AuthGateViewModel(sb::AuthClient *auth, QObject *parent);

    bool signedIn() const { return !m_userId.isEmpty(); }
    QString userId() const { return m_userId; }

Q_SIGNALS:
    void userChanged();

private:
    void follow(sb::AuthClient *auth);
    void apply(const sb::AuthState &state);

    QString m_userId;
};
