/*
 * Changes the tab and the pending action as a pair: both are set before changed() goes out, so a
 * listener never sees a new tab with an old action.
 */
#include "providers/NavigationProvider.h"

NavigationProvider::NavigationProvider(QObject *parent) : QObject(parent) {}

NavigationProvider::~NavigationProvider() = default;

void NavigationProvider::setIndex(int index)
{
    if (index < HomeTab || index > HistoryTab)
        return;
    m_selectedIndex = index;
    m_pendingAction = SubscriberAction::View;
    Q_EMIT changed();
}

void NavigationProvider::setActionAndNavigate(SubscriberAction action)
{
    m_pendingAction = action;
    m_selectedIndex = SubscribersTab;
    Q_EMIT changed();
}
