#pragma once

// The objects one run shares, and the one place that keeps them: main() makes
// them once and registers them here (a test: its fixture). View-models take
// what they use from here unless a test hands them their own; QML reaches the
// same objects through the singletons declared in qmlsingletons.h.

class AppSettings;
class BackupService;
class DashboardProvider;
class MessageBar;
class NavigationProvider;
class Services;

class AppObjects
{
public:
    struct Set
    {
        AppSettings *settings = nullptr;
        MessageBar *messageBar = nullptr;
        NavigationProvider *navigation = nullptr;
        DashboardProvider *dashboard = nullptr;
        Services *services = nullptr;
    };

    // Registers the objects of the run, replacing earlier ones. The caller
    // keeps ownership. A member left null is made when first asked for
    // (settings read from the default file and the environment; services
    // without a backend client), so a test registers only what it drives.
    static void install(const Set &objects);
    // Registers one object in place of its kind's, keeping the others (a
    // test replaces them one at a time).
    static void install(AppSettings *settings);
    static void install(MessageBar *messageBar);
    static void install(NavigationProvider *navigation);
    static void install(DashboardProvider *dashboard);
    static void install(Services *services);

    static AppSettings *settings();
    static MessageBar *messageBar();
    static NavigationProvider *navigation();
    static DashboardProvider *dashboard();
    static Services *services();

    // The agent's backups; when none is registered, one over the services'
    // client without a built-in backend (export only).
    static void install(BackupService *backups);
    static BackupService *backups();
};
