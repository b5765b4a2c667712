#include "providers/DashboardProvider.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace {
QPointer<DashboardProvider> s_instance;
} // namespace

DashboardProvider::DashboardProvider(QObject *parent) : QObject(parent)
{
    // The latest one made is the one of the run (one per run; tests make a fresh one each).
    s_instance = this;
}

DashboardProvider::~DashboardProvider() = default;

DashboardProvider *DashboardProvider::instance()
{
    if (!s_instance)
        s_instance = new DashboardProvider(qApp);
    return s_instance;
}

DashboardProvider *DashboardProviderQml::create(QQmlEngine *, QJSEngine *)
{
    DashboardProvider *provider = DashboardProvider::instance();
    QJSEngine::setObjectOwnership(provider, QJSEngine::CppOwnership);
    return provider;
}
