#pragma once

// The shared objects as QML singletons, in one place. Each is the object
// registered in AppObjects: registered on their own classes, QML would make
// objects of its own with the default constructor.

#include "AppObjects.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"

#include <QJSEngine>
#include <QtQml/qqml.h>

namespace qmlsingletons {
// QML must never delete an object of the run.
template <typename T> T *shared(T *object)
{
    QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
    return object;
}
} // namespace qmlsingletons

struct MessageBarForeign
{
    Q_GADGET
    QML_FOREIGN(MessageBar)
    QML_NAMED_ELEMENT(MessageBar)
    QML_SINGLETON
public:
    static MessageBar *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(AppObjects::messageBar());
    }
};

struct NavigationProviderForeign
{
    Q_GADGET
    QML_FOREIGN(NavigationProvider)
    QML_NAMED_ELEMENT(NavigationProvider)
    QML_SINGLETON
public:
    static NavigationProvider *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(AppObjects::navigation());
    }
};

struct DashboardProviderForeign
{
    Q_GADGET
    QML_FOREIGN(DashboardProvider)
    QML_NAMED_ELEMENT(DashboardProvider)
    QML_SINGLETON
public:
    static DashboardProvider *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(AppObjects::dashboard());
    }
};

struct AppSettingsForeign
{
    Q_GADGET
    QML_FOREIGN(AppSettings)
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON
public:
    static AppSettings *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(AppObjects::settings());
    }
};
