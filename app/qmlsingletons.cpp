/*
 * Holds the instances in QPointers, which turn null when an object is destroyed; a null member
 * leaves that singleton unexposed.
 */
#include "qmlsingletons.h"

void qmlsingletons::expose(const Instances &instances)
{
    AppSettingsForeign::instance = instances.settings;
    MessageBarForeign::instance = instances.messageBar;
    NavigationProviderForeign::instance = instances.navigation;
    DashboardProviderForeign::instance = instances.dashboard;
    ServicesForeign::instance = instances.services;
}
