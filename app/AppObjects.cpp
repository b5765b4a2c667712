#include "AppObjects.h"

#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"
#include "services/BackupService.h"
#include "services/Services.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcessEnvironment>

namespace {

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

} // namespace

void AppObjects::install(const Set &objects)
{
    install(objects.settings);
    install(objects.messageBar);
    install(objects.navigation);
    install(objects.dashboard);
    install(objects.services);
}

void AppObjects::install(AppSettings *settings)
{
    registry().settings = settings;
}
void AppObjects::install(MessageBar *messageBar)
{
    registry().messageBar = messageBar;
}
void AppObjects::install(NavigationProvider *navigation)
{
    registry().navigation = navigation;
}
void AppObjects::install(DashboardProvider *dashboard)
{
    registry().dashboard = dashboard;
}
void AppObjects::install(Services *services)
{
    registry().services = services;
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

DashboardProvider *AppObjects::dashboard()
{
    return orMade(registry().dashboard, [] { return new DashboardProvider(qApp); });
}

Services *AppObjects::services()
{
    return orMade(registry().services, [] { return new Services(nullptr, qApp); });
}

void AppObjects::install(BackupService *backups)
{
    registry().backups = backups;
}

BackupService *AppObjects::backups()
{
    return orMade(registry().backups, [] { return new BackupService(services()->client(), nullptr, qApp); });
}
