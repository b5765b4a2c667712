#include "providers/DashboardProvider.h"

DashboardProvider::DashboardProvider(QObject *parent) : QObject(parent) {}

DashboardProvider::~DashboardProvider() = default;

