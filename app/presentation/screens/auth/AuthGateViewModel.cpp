#include "presentation/screens/auth/AuthGateViewModel.h"

#include "services/Services.h"
#include "services/backend/SupabaseClient.h"

AuthGateViewModel::AuthGateViewModel(QObject *parent) : ScreenViewModel(parent) {}

void AuthGateViewModel::start()
{
    // Other services: their client's state from now on, not the earlier one's.
    QObject::disconnect(m_following);
    auto *client = services()->client();
    if (!client) {
        apply({});
        return;
    }
    m_following =
        client->auth()->onAuthStateChange(this, [this](const sb::AuthState &state) { apply(state); });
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
