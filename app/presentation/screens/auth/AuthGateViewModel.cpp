#include "presentation/screens/auth/AuthGateViewModel.h"

#include "AppObjects.h"
#include "services/Services.h"
#include "services/backend/SupabaseClient.h"

AuthGateViewModel::AuthGateViewModel(QObject *parent) : QObject(parent)
{
    if (auto *client = AppObjects::services()->client())
        follow(client->auth());
}

AuthGateViewModel::AuthGateViewModel(sb::AuthClient *auth, QObject *parent) : QObject(parent)
{
    follow(auth);
}

void AuthGateViewModel::follow(sb::AuthClient *auth)
{
    if (!auth)
        return;
    auth->onAuthStateChange(this, [this](const sb::AuthState &state) { apply(state); });
}

void AuthGateViewModel::apply(const sb::AuthState &state)
{
    // A session whose user has no id counts as no user: nothing could be read for it.
    const QString userId = state.session ? state.session->userId() : QString();
    if (userId == m_userId)
        return;
    m_userId = userId;
    Q_EMIT userChanged();
}
