#pragma once

#include "presentation/ScreenViewModel.h"

#include <QMetaObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sb {
struct AuthState;
} // namespace sb

// Follows the backend's authentication state for the whole run: signed in while
// the latest state carries a session. AuthGate.qml shows the sign-in place or
// the main screen from it. Services without a client: signed out.
class AuthGateViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)

public:
    explicit AuthGateViewModel(QObject *parent = nullptr);

    bool signedIn() const { return !m_userId.isEmpty(); }
    QString userId() const { return m_userId; }

Q_SIGNALS:
    void userChanged();

protected:
    void start() override;

private:
    void apply(const sb::AuthState &state);

    QMetaObject::Connection m_following;
    QString m_userId;
};
