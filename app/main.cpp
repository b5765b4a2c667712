#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/Services.h"
#include "services/backend/BackendStartup.h"
#include "startup/AppSetup.h"
#include "startup/SelfTest.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

// QCoro's waitFor() never returns when the awaited task throws (its inner loop
// is quit only on success), so the failure is caught inside and handed back.
QCoro::Task<QString> startBackendReportingFailure(sb::RunBackend &backend, QString url, QString anonKey,
                                                  QString dataDir, bool allowInsecureHttp,
                                                  QString installationId)
{
    try {
        co_await sb::startBackend(backend, url, anonKey, dataDir, allowInsecureHttp, installationId);
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 startedAtMs = QDateTime::currentMSecsSinceEpoch();
    QElapsedTimer sinceMain;
    sinceMain.start();

    // 1. The toolkit first: preferences, paths and link opening work from here on.
    // A widgets application, so that the platform's print dialog can be shown.
    QApplication app(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Sunbulon"));
    QGuiApplication::setApplicationName(QStringLiteral("sunbulon"));
    sbui::setUpApplication(app);

    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
                                      QStringLiteral("Load every screen, then quit."));
    const QCommandLineOption benchStartup(QStringLiteral("bench-startup"),
                                          QStringLiteral("Print the time to the first frame, then quit."));
    parser.addOption(selfTest);
    parser.addOption(benchStartup);
    parser.process(app);

    AppSettings settings(
        AppSettings::read(AppSettings::defaultFile(), QProcessEnvironment::systemEnvironment()));

    // 2. The backend client, with its stored session, before the first screen.
    sb::RunBackend backend;
    const QString startFailure = QCoro::waitFor(
        startBackendReportingFailure(backend, settings.backendUrl(), settings.anonKey(), settings.dataDir(),
                                     settings.allowInsecureHttp(), AppSettings::installationId()));
    if (!startFailure.isEmpty()) {
        std::fprintf(stderr, "sunbulon: the backend could not be started: %s\n", qPrintable(startFailure));
        return 1;
    }
    if (!backend.localFailure.isEmpty()) {
        // The agent's own data cannot be opened: say so on screen, in his
        // language, rather than open screens whose every request fails.
        QQmlApplicationEngine failureEngine;
        sbui::setUpEngine(failureEngine);
        failureEngine.setInitialProperties({{QStringLiteral("damaged"), backend.localDatabaseDamaged},
                                            {QStringLiteral("databasePath"), backend.localDatabasePath}});
        failureEngine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/StartFailureWindow.qml")));
        if (!failureEngine.rootObjects().isEmpty() && !parser.isSet(selfTest) && !parser.isSet(benchStartup))
            app.exec();
        return 1;
    }

    // 3. The run's objects, each given its collaborators; QML reaches them
    // through the singletons of qmlsingletons.h, screens hand them on to their
    // view-models.
    Services services(backend.client.get(), backend.local.get());
    NavigationProvider navigation;
    DashboardProvider dashboard(&services);
    MessageBar messageBar;
    qmlsingletons::expose({&settings, &messageBar, &navigation, &dashboard, &services});

    // 4. The application root.
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    if (parser.isSet(selfTest)) {
        // Every screen on its own first, so that one broken file shows its own errors.
        const QStringList failures = sbui::selfTestScreens(engine);
        for (const QString &f : failures)
            std::fprintf(stderr, "self-test: %s\n", qPrintable(f));
        if (!failures.isEmpty())
            return 1;
    }
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());

    if (parser.isSet(benchStartup) && window) {
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app,
            [&] {
                std::printf("first-frame-epoch-ms %lld\nmain-to-first-frame-ms %lld\n",
                            static_cast<long long>(QDateTime::currentMSecsSinceEpoch()),
                            static_cast<long long>(sinceMain.elapsed()));
                std::printf("started-epoch-ms %lld\n", static_cast<long long>(startedAtMs));
                std::fflush(stdout);
                QTimer::singleShot(0, &app, &QCoreApplication::quit);
            },
            Qt::SingleShotConnection);
    }

    if (parser.isSet(selfTest)) {
        QTimer::singleShot(0, &app, [&] {
            // Walk the tabs through the shared object, as the tab bar does.
            for (int i : {0, 1, 2, 3, 1}) {
                navigation.setIndex(i);
                QCoreApplication::processEvents();
            }
            std::printf("self-test: passed\n");
            std::fflush(stdout);
            app.exit(0);
        });
    }

    return app.exec();
}
