#include "providers/NavigationProvider.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace {
QPointer<NavigationProvider> s_instance;
} // namespace

NavigationProvider::NavigationProvider(QObject *parent) : QObject(parent)
{
    // The latest one made is the one of the run (one per run; tests make a fresh one each).
    s_instance = this;
}

NavigationProvider::~NavigationProvider() = default;

NavigationProvider *NavigationProvider::instance()
{
    if (!s_instance)
        s_instance = new NavigationProvider(qApp);
    return s_instance;
}

NavigationProvider *NavigationProviderQml::create(QQmlEngine *, QJSEngine *)
{
    NavigationProvider *provider = NavigationProvider::instance();
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}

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
