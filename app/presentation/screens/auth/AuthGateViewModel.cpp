#include "presentation/screens/auth/AuthGateModel.h"

#include "services/backend/SupabaseClient.h"

AuthGateModel::AuthGateModel(QObject *parent) : QObject(parent)
{
    if (auto *client = sb::SupabaseClient::instance())
        follow(client->auth());
}

AuthGateModel::AuthGateModel(sb::AuthClient *auth, QObject *parent) : QObject(parent)
{
    follow(auth);
}

void AuthGateModel::follow(sb::AuthClient *auth)
{
    if (!auth)
        return;
    auth->onAuthStateChange(this, [this](const sb::AuthState &state) { apply(state); });
}

void AuthGateModel::apply(const sb::AuthState &state)
{
    // A session whose user has no id counts as no user: nothing could be read for it.
    const QString userId = state.session ? state.session->userId() : QString();
    if (userId == m_userId)
        return;
    m_userId = userId;
    Q_EMIT userChanged();
}
