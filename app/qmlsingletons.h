#pragma once

// The run's shared objects as QML singletons, in one place. main() makes each
// object and exposes it here before the first screen loads (an interface test
// exposes its own); QML reaches them by type name (`MessageBar.failure(...)`,
// `services: Services`). Registered on their own classes, QML would make
// objects of its own with the default constructor; here an engine asking for
// one that was never exposed is a wiring mistake and stops the program.
//
// Only QML reads these: a view-model gets its collaborators as properties.

#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"
#include "services/Services.h"

#include <QJSEngine>
#include <QPointer>
#include <QtQml/qqml.h>

namespace qmlsingletons {

struct Instances
{
    AppSettings *settings = nullptr;
    MessageBar *messageBar = nullptr;
    NavigationProvider *navigation = nullptr;
    DashboardProvider *dashboard = nullptr;
    Services *services = nullptr;
};

// Replaces what engines created from now on are given. The caller keeps
// ownership and keeps the objects alive while an engine uses them.
void expose(const Instances &instances);

// QML must never delete an object of the run.
template <typename T> T *shared(const QPointer<T> &object, const char *name)
{
    if (!object)
        qFatal("QML asked for the singleton %s, which was never exposed (qmlsingletons::expose)", name);
    QJSEngine::setObjectOwnership(object.data(), QJSEngine::CppOwnership);
    return object.data();
}

} // namespace qmlsingletons

struct MessageBarForeign
{
    Q_GADGET
    QML_FOREIGN(MessageBar)
    QML_NAMED_ELEMENT(MessageBar)
    QML_SINGLETON
public:
    static inline QPointer<MessageBar> instance;
    static MessageBar *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(instance, "MessageBar");
    }
};

struct NavigationProviderForeign
{
    Q_GADGET
    QML_FOREIGN(NavigationProvider)
    QML_NAMED_ELEMENT(NavigationProvider)
    QML_SINGLETON
public:
    static inline QPointer<NavigationProvider> instance;
    static NavigationProvider *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(instance, "NavigationProvider");
    }
};

struct DashboardProviderForeign
{
    Q_GADGET
    QML_FOREIGN(DashboardProvider)
    QML_NAMED_ELEMENT(DashboardProvider)
    QML_SINGLETON
public:
    static inline QPointer<DashboardProvider> instance;
    static DashboardProvider *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(instance, "DashboardProvider");
    }
};

struct AppSettingsForeign
{
    Q_GADGET
    QML_FOREIGN(AppSettings)
    QML_NAMED_ELEMENT(AppSettings)
    QML_SINGLETON
public:
    static inline QPointer<AppSettings> instance;
    static AppSettings *create(QQmlEngine *, QJSEngine *)
    {
        return qmlsingletons::shared(instance, "AppSettings");
    }
};

struct ServicesForeign
{
    Q_GADGET
    QML_FOREIGN(Services)
    QML_NAMED_ELEMENT(Services)
    QML_SINGLETON
public:
    static inline QPointer<Services> instance;
    static Services *create(QQmlEngine *, QJSEngine *) { return qmlsingletons::shared(instance, "Services"); }
};
