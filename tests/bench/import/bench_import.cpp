// Prints, for an agent with FAMILIES families importing a sheet of as many
// rows (half of them his families, with another phone; the rest new):
//   - reading the sheet and the agent's families, then the preview;
//   - a column's mapping changed and the preview made again;
//   - the write of the whole import in one call;
//   - the families tab's list catching up with the change feed;
// each with its time and the longest stretch during which the UI thread's
// event loop could not turn. The backend is the built-in one, in this process
// on its own thread.
//   bench_import SHEET.xlsx [FAMILIES]

#include "BenchKit.h"
#include "presentation/screens/import/ImportViewModel.h"
#include "providers/MessageBar.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <cstdio>

namespace {

template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Turns the event loop until `done()` holds; the milliseconds it took, -1 after two minutes.
double until(const QElapsedTimer &clock, const std::function<bool()> &done)
{
    while (!done()) {
        if (clock.elapsed() > 120000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return clock.nsecsElapsed() / 1e6;
}

void print(const char *phase, double ms, bench::StallProbe &probe)
{
    const double stall = probe.stopMs();
    std::printf("%-34s %9.1f ms   longest UI stretch %6.1f ms (on the processor %5.1f ms)\n", phase, ms,
                stall, probe.longestCpuMs());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_import SHEET.xlsx [FAMILIES]\n");
        return 2;
    }
    const QString sheet = QString::fromLocal8Bit(argv[1]);
    const int families = argc > 2 ? std::max(1, atoi(argv[2])) : 10000;
    QStandardPaths::setTestModeEnabled(true);

    QTemporaryDir dir;
    sbserver::ServerOptions options;
    options.databasePath = dir.path() + QStringLiteral("/db.sqlite");
    options.dataDir = dir.path();
    sbserver::LocalBackend server(options);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "backend did not start: %s\n", qPrintable(error));
        return 1;
    }
    sb::SupabaseClient::Options clientOptions;
    clientOptions.url = server.baseUrl();
    clientOptions.anonKey = server.anonKey();
    clientOptions.storageKey = QStringLiteral("bench-import-") + QUuid::createUuid().toString(QUuid::Id128);
    clientOptions.useCredentialStore = false;
    sb::SupabaseClient client(clientOptions);
    wait(client.start());
    Services services(&client);
    MessageBar bar;
    wait(client.auth()->signUp(QStringLiteral("bench-import@example.org"), QStringLiteral("secret-pass-1")));
    support::addFamilies(client, families, 2);

    // The families tab, open behind the import as in a run.
    LiveFeed<Subscriber> *tab = services.subscribers()->watchListedFamilies(&app);
    QElapsedTimer clock;
    clock.start();
    until(clock, [&] { return tab->isReady() && tab->records().size() == families; });

    ImportViewModel vm;
    vm.setServices(&services);
    vm.setMessageBar(&bar);
    bench::StallProbe probe;

    probe.start();
    clock.start();
    vm.openFile(sheet);
    const double read = until(clock, [&] { return vm.stage() == QLatin1String("preview") && !vm.busy(); });
    print("read, families, preview", read, probe);
    if (read < 0 || !bar.text().isEmpty()) {
        std::fprintf(stderr, "no preview: %s\n", qPrintable(bar.text()));
        return 1;
    }
    QStringList counts;
    for (const QVariant &c : vm.counts())
        counts.append(c.toString());
    std::printf("  preview: new, changed, unchanged, refused, repeated, missing = %s\n",
                qPrintable(counts.join(QStringLiteral(", "))));

    // The area column joined into the notes: every row's notes change.
    probe.start();
    clock.start();
    vm.setMapping(5, int(familyimport::Field::IntoNotes)); // busy from here to the new preview
    const double remapped = until(clock, [&] { return !vm.busy(); });
    print("mapping changed, preview again", remapped, probe);

    probe.start();
    clock.start();
    vm.importNow();
    const double written = until(clock, [&] { return vm.stage() != QLatin1String("writing"); });
    print("write (one call)", written, probe);
    std::printf("  %s\n", qPrintable(vm.stage() == QLatin1String("done") ? vm.summary() : bar.text()));

    const int expected = families + vm.counts().at(0).toInt();
    probe.start();
    const double caught = until(clock, [&] {
        if (tab->records().size() != expected)
            return false;
        for (const Subscriber &s : tab->records())
            if (s.rationCardNumber == QLatin1String("100000"))
                return s.phone == QLatin1String("07800000000");
        return false;
    });
    print("families tab caught up (from the call)", caught, probe);
    return 0;
}
