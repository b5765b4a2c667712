#pragma once

#include <QObject>

// The selected tab of the main screen and what a tap on a family in the
// families list does. One object for the whole run; every change notifies.
class NavigationProvider : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY changed)
    Q_PROPERTY(SubscriberAction pendingAction READ pendingAction NOTIFY changed)

public:
    enum class SubscriberAction
    {
        View,
        Edit,
        Delete
    };
    Q_ENUM(SubscriberAction)

    enum Tab
    {
        HomeTab = 0,
        SubscribersTab = 1,
        ContractorsTab = 2,
        HistoryTab = 3
    };
    Q_ENUM(Tab)

    explicit NavigationProvider(QObject *parent = nullptr);
    ~NavigationProvider() override;

    int selectedIndex() const { return m_selectedIndex; }
    SubscriberAction pendingAction() const { return m_pendingAction; }

    // The bottom tab bar: selects `index` and puts the families list back to `View`,
    // also when `index` is the tab already shown. An index outside the tabs is ignored.
    Q_INVOKABLE void setIndex(int index);
    // Opens the families tab with a tap on a family meaning `action`.
    Q_INVOKABLE void setActionAndNavigate(NavigationProvider::SubscriberAction action);

Q_SIGNALS:
    void changed();

private:
    int m_selectedIndex = SubscribersTab;
    SubscriberAction m_pendingAction = SubscriberAction::View;
};

using SubscriberAction = NavigationProvider::SubscriberAction;
