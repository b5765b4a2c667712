// The application's memory with the demo agent of N families (three rations,
// each with its family snapshot, and their delivery records), stage by stage:
// the objects of main() over the built-in backend in this process, its window
// (Main.qml) shown, each tab opened, a ration recorded. At each stage it
// prints the resident memory (all, anonymous, file-backed: the database's
// mapped pages), the bytes malloc holds in use, and the resident memory once
// malloc has given back what it holds free. Not a test: it prints, it asserts
// nothing.
//   bench_memory [FAMILIES]   (scripts/bench-memory.sh)

#include "BenchKit.h"
#include "presentation/screens/record_ration/RationRecorder.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/Services.h"
#include "services/backend/SupabaseClient.h"
#include "startup/AppSetup.h"
#include "support/UiWindow.h"

#include <LocalBackend.h>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

long statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    return -1;
}

void runFor(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool runUntil(const std::function<bool()> &ready, int timeoutMs = 300000)
{
    QElapsedTimer t;
    t.start();
    while (!ready() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return ready();
}

// BENCH_MEMORY_STOP_AT names a stage: the process ends there at once, its
// memory still held, so that a heap profiler lists what each stage keeps.
void report(const char *stage)
{
    // The pool's threads finish their decoding; then the figures.
    runFor(1500);
    const long rss = statusKb("VmRSS:"), anon = statusKb("RssAnon:"), file = statusKb("RssFile:");
    const struct mallinfo2 m = mallinfo2();
    const double inUse = double(m.uordblks) / 1048576.0;
    malloc_trim(0);
    const long trimmed = statusKb("VmRSS:");
    std::printf(
        "%-34s resident %7.1f MB (anonymous %7.1f, file %6.1f); malloc heap in use %7.1f MB; resident "
        "after trim %7.1f MB\n",
        stage, rss / 1024.0, anon / 1024.0, file / 1024.0, inUse, trimmed / 1024.0);
    std::fflush(stdout);
    if (qEnvironmentVariable("BENCH_MEMORY_STOP_AT") == QLatin1String(stage))
        std::_Exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    const int families = argc > 1 ? std::max(1, atoi(argv[1])) : bench::familiesAsked();
    qputenv("TZ", "Asia/Baghdad");
    QTemporaryDir dir;
    sbserver::ServerOptions options;
    options.databasePath = dir.path() + QStringLiteral("/sunbulon.sqlite");
    options.dataDir = dir.path();
    options.dailySnapshots = false;
    std::printf("seeding the demo agent with %d families...\n", families);
    std::fflush(stdout);
    // Seeded by another process, as an earlier run of the application would
    // have left the database: what the seeding costs is not this process's.
    if (const pid_t seeder = fork(); seeder == 0) {
        QCoreApplication seeding(argc, argv);
        sbserver::ServerOptions seed = options;
        seed.demoFamilies = families;
        sbserver::LocalBackend server(seed);
        QString error;
        const bool ok = server.start(&error);
        if (!ok)
            std::fprintf(stderr, "the seeding backend did not start: %s\n", qPrintable(error));
        server.stop();
        std::_Exit(ok ? 0 : 1);
    } else {
        int status = 0;
        if (seeder < 0 || waitpid(seeder, &status, 0) != seeder || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return 1;
    }

    QApplication app(argc, argv);
    sbui::setUpApplication(app);
    QStandardPaths::setTestModeEnabled(true);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    const QByteArray load = loadavg.open(QIODevice::ReadOnly) ? loadavg.readAll().trimmed() : QByteArray("?");
    std::printf("machine: %d cores, load %s\n", QThread::idealThreadCount(), load.constData());
    sbserver::LocalBackend server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    QFile account(server.demoAccountPath());
    if (!account.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no demo account\n");
        return 1;
    }
    const QList<QByteArray> credentials = account.readAll().trimmed().split('\t');
    sb::SupabaseClient::Options clientOptions;
    clientOptions.url = server.baseUrl();
    clientOptions.anonKey = server.anonKey();
    clientOptions.storageKey = QStringLiteral("bench-memory-") + QUuid::createUuid().toString(QUuid::Id128);
    clientOptions.useCredentialStore = false;
    sb::SupabaseClient client(clientOptions);
    QCoro::waitFor(client.start());
    QCoro::waitFor(client.auth()->signInWithPassword(QString::fromUtf8(credentials.value(0)),
                                                     QString::fromUtf8(credentials.value(1))));
    report("signed in, no window");

    // As main() makes them.
    AppSettings settings{AppSettings::Values{}};
    Services services(&client, &server);
    NavigationProvider navigation;
    DashboardProvider dashboard(&services);
    MessageBar messageBar;
    qmlsingletons::expose({&settings, &messageBar, &navigation, &dashboard, &services});
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    QElapsedTimer clock;
    clock.start();
    bench::untilDrawn(window, clock, [&] { return !dashboard.isLoading(); });
    report("home tab (dashboard loaded)");

    navigation.setIndex(1);
    QQuickItem *list = nullptr;
    runUntil([&] {
        list = uitest::find(window->contentItem(), QStringLiteral("familyList"));
        return list && list->property("count").toInt() > 0;
    });
    bench::untilDrawn(window, clock, [] { return true; });
    std::printf("  families listed: %d\n", list ? list->property("count").toInt() : -1);
    report("families tab");

    for (int tab : {2, 3}) {
        navigation.setIndex(tab);
        bench::untilDrawn(window, clock, [] { return true; });
    }
    report("every tab opened once");
    navigation.setIndex(0);
    bench::untilDrawn(window, clock, [] { return true; });
    runUntil([&] { return !dashboard.isLoading(); });
    report("back on the home tab");

    {
        RationRecorder recorder;
        recorder.setDashboard(&dashboard);
        recorder.setMessageBar(&messageBar);
        recorder.setServices(&services);
        bool ready = false;
        QObject::connect(&recorder, &RationRecorder::formReady, [&] { ready = true; });
        recorder.begin();
        runUntil([&] { return ready; });
        QStringList quantities;
        for (int m = 0; m < recorder.materials().size(); ++m)
            quantities << QString::number(10 * families);
        bool done = false, stored = false;
        QObject::connect(&recorder, &RationRecorder::finished, [&](bool ok) {
            done = true;
            stored = ok;
        });
        QObject::connect(
            &recorder, &RationRecorder::warningRaised, &recorder, [&] { recorder.answerWarning(true); },
            Qt::QueuedConnection);
        recorder.confirm(QStringLiteral("77"), quantities);
        runUntil([&] { return done; });
        std::printf("  ration recorded: %s\n", stored ? "yes" : "no");
    }
    report("after recording a ration");
    return 0;
}
