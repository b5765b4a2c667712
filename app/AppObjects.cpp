/*
 * Keeps one process-wide set of the objects a run shares and hands them to C++ callers and to QML.
 * Registering an object fills its slot in the registry and passes the current set to QML again; an
 * accessor returns the slot's object, or makes one there when the slot is empty. Backups have a
 * slot too, but an empty one falls back to the services' own. The slots are weak pointers, so
 * nothing here deletes a registered object.
 */
#include "AppObjects.h"

#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/BackupService.h"
#include "services/Services.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>

namespace {

// A slot turns null by itself when its object is destroyed, so the next accessor sees an empty
// slot and not a dangling pointer.
struct Registered
{
    QPointer<AppSettings> settings;
    QPointer<MessageBar> messageBar;
    QPointer<NavigationProvider> navigation;
    QPointer<DashboardProvider> dashboard;
    QPointer<Services> services;
    QPointer<BackupService> backups;
};

Registered &registry()
{
    static Registered r;
    return r;
}

// Objects made on first use belong to the application object.
template <typename T, typename Make> T *orMade(QPointer<T> &slot, Make make)
{
    if (!slot)
        slot = make();
    return slot;
}

// Until every view-model takes its collaborators as properties, what is
// registered here is what QML is given too.
// The figures load as soon as they are made: made only when QML asks.
void exposeRegistered(bool makeDashboard = false)
{
    // Going through the accessors makes settings, message bar, navigation and services at once
    // when their slots are empty; the dashboard slot is read directly, so null may be passed for
    // it.
    qmlsingletons::expose({AppObjects::settings(), AppObjects::messageBar(), AppObjects::navigation(),
                           makeDashboard ? AppObjects::dashboard() : registry().dashboard.data(),
                           AppObjects::services()});
}

} // namespace

namespace qmlsingletons {
void exposeAppObjects()
{
    exposeRegistered(true);
}
} // namespace qmlsingletons

// A null member empties its slot, dropping what was registered there; the backups slot is left as
// it is.
void AppObjects::install(const Set &objects)
{
    registry().settings = objects.settings;
    registry().messageBar = objects.messageBar;
    registry().navigation = objects.navigation;
    registry().dashboard = objects.dashboard;
    registry().services = objects.services;
    exposeRegistered();
}

void AppObjects::install(AppSettings *settings)
{
    registry().settings = settings;
    exposeRegistered();
}
void AppObjects::install(MessageBar *messageBar)
{
    registry().messageBar = messageBar;
    exposeRegistered();
}
void AppObjects::install(NavigationProvider *navigation)
{
    registry().navigation = navigation;
    exposeRegistered();
}
void AppObjects::install(DashboardProvider *dashboard)
{
    registry().dashboard = dashboard;
    exposeRegistered();
}
void AppObjects::install(Services *services)
{
    registry().services = services;
    exposeRegistered();
}

AppSettings *AppObjects::settings()
{
    return orMade(registry().settings, [] {
        return new AppSettings(
            AppSettings::read(AppSettings::defaultFile(), QProcessEnvironment::systemEnvironment()), qApp);
    });
}

MessageBar *AppObjects::messageBar()
{
    return orMade(registry().messageBar, [] { return new MessageBar(qApp); });
}

NavigationProvider *AppObjects::navigation()
{
    return orMade(registry().navigation, [] { return new NavigationProvider(qApp); });
}

// The services are taken when the dashboard is made; installing others later does not rebuild it.
DashboardProvider *AppObjects::dashboard()
{
    return orMade(registry().dashboard, [] { return new DashboardProvider(services(), qApp); });
}

Services *AppObjects::services()
{
    return orMade(registry().services, [] { return new Services(nullptr, qApp); });
}

void AppObjects::install(BackupService *backups)
{
    registry().backups = backups;
    exposeRegistered();
}

BackupService *AppObjects::backups()
{
    return registry().backups ? registry().backups.data() : services()->backups();
}
