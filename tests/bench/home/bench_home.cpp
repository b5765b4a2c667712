// Prints, for an agent with 10,000 families, 30 materials and a latest ration
// whose family snapshot holds all of them and which has a delivery record for
// each family:
//   - loadDashboardStats: total time, and the longest stretch during which
//     the UI thread's event loop could not turn (cold: snapshots not yet
//     read; warm: read before);
//   - recording a ration, from "تأكيد" to the dashboard titled with the new
//     number: total time and the longest stretch.
// The backend is the built-in one, in this process on its own thread.
//   bench_home [FAMILIES] [RUNS] [MATERIALS HANDED OVER PER RECORD, 30]

#include "BenchKit.h"
#include "data/models/Item.h"
#include "presentation/screens/record_ration/RationRecorder.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/ItemService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Turns a nested event loop until the task is done and returns its result, so timers and network
// replies on this thread go on meanwhile. It needs the application object to exist.
template <typename T> T wait(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and std::max raises that to 1, so the later
    // medians and maxima have at least one run to work on.
    const int families = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const int materials = 30;
    // Held within 0 to 30 because it picks that many from the front of the materials list; 0 gives
    // delivery records with no material.
    const int handedOver = argc > 3 ? std::clamp(atoi(argv[3]), 0, materials) : materials;
    // Set before anything below handles a date, so the run does not depend on the machine's own
    // time zone.
    qputenv("TZ", "Asia/Baghdad");
    // Keeps what goes through QStandardPaths in Qt's test directories, apart from the user's real
    // settings and data.
    QStandardPaths::setTestModeEnabled(true);

    // Declared ahead of the server and the client, so it is destroyed after them: the directory is
    // removed only once the objects using it are gone.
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
    // A new UUID in each run, so that two runs never share a storage key.
    clientOptions.storageKey = QStringLiteral("bench-home-") + QUuid::createUuid().toString(QUuid::Id128);
    clientOptions.useCredentialStore = false;
    sb::SupabaseClient client(clientOptions);
    wait(client.start());
    Services services(&client);
    DashboardProvider dashboard(&services);
    MessageBar bar;

    // The sign-up comes before the seeding because the rows written below carry the id of the
    // agent signed in.
    wait(client.auth()->signUp(QStringLiteral("bench-home@example.org"), QStringLiteral("secret-pass-1")));
    const QString userId = client.auth()->currentUserId();

    // Seed: families (every 13th suspended, every 17th inactive), materials,
    // a ration recorded over them, and one full delivery record per family.
    std::fprintf(stdout, "seeding %d families, %d materials, a ration and %d delivery records...\n", families,
                 materials, families);
    // The seeding can take long; without the flush the message could sit in the buffer when the
    // output goes to a pipe or a file.
    std::fflush(stdout);
    support::insertRows(client, QStringLiteral("subscribers"), families, [&](int i) {
        SubscriberService::Fields f;
        f.userId = userId;
        f.name = QStringLiteral("رب الأسرة %1").arg(i);
        // Adding to 1000000 keeps the number at eleven digits: family 5 gets 07701000005.
        f.phone = QStringLiteral("0770%1").arg(1000000 + i);
        f.cardNumber = QString::number(300000 + i);
        f.persons = 1 + i % 7;
        // The test for 17 comes first, so a family whose number divides by both is inactive: 221 =
        // 13 × 17 is inactive, 26 is suspended, and 0 is inactive too.
        f.status = i % 17 == 0   ? QStringLiteral("inactive")
                   : i % 13 == 0 ? QStringLiteral("suspended")
                                 : QStringLiteral("active");
        f.notes = i % 10 == 0 ? QStringLiteral("ملاحظة") : QString();
        f.debt = i % 8 == 0 ? 1500.5 : 0;
        return SubscriberService::row(f);
    });
    {
        sb::Json rows = sb::Json::array();
        for (int m = 0; m < materials; ++m) {
            Item item;
            item.userId = userId;
            item.name = QStringLiteral("مادة %1").arg(m + 1);
            // The adult quota goes round 0.5, 1.5, 2.5 and 3.5: material index 5 gets 1.5.
            item.adultQuota = 0.5 + m % 4;
            item.childQuota = 0.25;
            item.unit = QStringLiteral("كغم");
            rows.push_back(item.toMapForInsert());
        }
        wait(client.from(QStringLiteral("items")).insert(rows));
    }
    // Read back because the rows were sent without ids, and the ids are the keys of the ration's
    // quantities and of the delivered materials.
    const QList<Item> items = wait(services.items()->currentItems());
    const QList<Subscriber> all = wait(services.subscribers()->everyFamily());
    QString rationId;
    {
        NewRation ration;
        ration.userId = userId;
        for (const Item &item : items)
            ration.itemQuantities[item.id.toStdString()] = 5000;
        ration.rationNumber = QStringLiteral("1");
        ration.rationDate = QStringLiteral("2026-11-01T00:00:00.000");
        ration.yearMonth = QStringLiteral("2026-11");
        // The row is made from every family and material just read back, so the seeding of both
        // has to be finished by now.
        const sb::Json row = RationService::newRationRow(ration, items, all);
        const sb::Json out = wait(client.from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        // The answer may be the row itself or an array holding it; the id is taken from either.
        // at() throws when it is missing, which ends the run before any delivery is written for a
        // ration that does not exist.
        rationId = QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }
    std::vector<std::string> familyIds;
    for (const Subscriber &s : all)
        familyIds.push_back(s.id.toStdString());
    support::addDeliveries(client, rationId.toStdString(), familyIds, "2026-11", [&](int) {
        // Every family gets the same object, since its index is ignored: the first `handedOver`
        // materials, keyed by id.
        sb::Json delivered = sb::Json::object();
        for (const Item &item : items.mid(0, handedOver))
            delivered[item.id.toStdString()] = {{"name", item.name.toStdString()},
                                                {"quotaUsed", item.adultQuota},
                                                {"unit", item.unit.toStdString()}};
        return delivered;
    });

    bench::StallProbe meter;
    // The elapsed time is read before the probe is stopped, so stopping it is not counted. As
    // everywhere in this program, stopMs() comes first and longestWorkMs() is read after it.
    const auto measureLoad = [&](double *total, double *stall, double *work) {
        QElapsedTimer t;
        meter.start();
        t.start();
        wait(dashboard.loadDashboardStats());
        *total = double(t.nsecsElapsed()) / 1e6;
        *stall = meter.stopMs();
        *work = meter.longestWorkMs();
    };

    std::printf("machine: %d cores\n", QThread::idealThreadCount());
    std::printf(
        "== loadDashboardStats (%d families, %d materials, %d delivery records of %d materials each)\n",
        families, materials, int(all.size()), handedOver);
    // Waits until the dashboard has stopped loading. `changed` may also come while it still loads,
    // so the flag is tested again after each signal. No event is handled between the test and the
    // connect, so a signal from this thread cannot slip in between.
    const auto settle = [&] {
        while (dashboard.isLoading()) {
            QEventLoop loop;
            QObject::connect(&dashboard, &DashboardProvider::changed, &loop, &QEventLoop::quit);
            loop.exec();
        }
    };
    {
        // Cold: a fresh set of services, whose cache holds no snapshot; taking
        // it starts the load for the agent signed in.
        std::vector<double> totals, stalls, works;
        for (int r = 0; r < runs; ++r) {
            Services cold(&client);
            QElapsedTimer t;
            meter.start();
            t.start();
            // The clock and the probe already run here, because this call is what starts the load
            // being measured.
            dashboard.setServices(&cold);
            settle();
            totals.push_back(double(t.nsecsElapsed()) / 1e6);
            stalls.push_back(meter.stopMs());
            works.push_back(meter.longestWorkMs());
            // `cold` is destroyed at the end of this round, so the dashboard has to be moved off
            // it first. The load this starts is waited for outside the measurement; otherwise it
            // would run on into the next round's figures.
            dashboard.setServices(&services);
            settle();
        }
        std::printf(
            "cold (snapshots read):  total median %.1f ms; longest UI gap median %.1f ms, worst %.1f ms; "
            "longest UI work stretch median %.1f ms, worst %.1f ms\n",
            bench::median(totals), bench::median(stalls), *std::max_element(stalls.begin(), stalls.end()),
            bench::median(works), *std::max_element(works.begin(), works.end()));
    }
    {
        std::vector<double> totals, stalls, works;
        // One load that is not counted, so that the first measured round already finds the
        // snapshots in the cache of `services`.
        wait(dashboard.loadDashboardStats());
        for (int r = 0; r < runs; ++r) {
            double total = 0, stall = 0, work = 0;
            measureLoad(&total, &stall, &work);
            totals.push_back(total);
            stalls.push_back(stall);
            works.push_back(work);
        }
        std::printf(
            "warm (snapshots kept):  total median %.1f ms; longest UI gap median %.1f ms, worst %.1f ms; "
            "longest UI work stretch median %.1f ms, worst %.1f ms\n",
            bench::median(totals), bench::median(stalls), *std::max_element(stalls.begin(), stalls.end()),
            bench::median(works), *std::max_element(works.begin(), works.end()));
        // Printed so that a reader can see the timed loads brought real figures; with no ration
        // loaded it says "none".
        const auto &latest = dashboard.latestRation();
        std::printf("  figures: %d families, %d persons, %d materials, ration %s\n",
                    dashboard.totalFamilies(), dashboard.totalPersons(), int(dashboard.itemStats().size()),
                    latest ? qPrintable(latest->rationNumber) : "none");
    }

    {
        // What the network client alone costs the UI thread for the delivery
        // answer: its bytes read, nothing decoded.
        std::vector<double> totals, works;
        qint64 size = 0;
        for (int r = 0; r < runs; ++r) {
            sb::Query q = client.from(QStringLiteral("monthly_deliveries"));
            // Limited to the seeded ration, for which one record per family was written.
            q.select().eq(QStringLiteral("ration_id"), rationId.toStdString());
            QElapsedTimer t;
            meter.start();
            t.start();
            const QByteArray body = wait(q.getRaw());
            totals.push_back(double(t.nsecsElapsed()) / 1e6);
            // The gap itself is not wanted here, but the probe has to be stopped before the work
            // stretch is read.
            meter.stopMs();
            works.push_back(meter.longestWorkMs());
            size = body.size();
        }
        std::printf("delivery answer alone (%.1f MB, bytes only): total median %.1f ms; longest UI work "
                    "stretch median "
                    "%.1f ms\n",
                    double(size) / 1e6, bench::median(totals), bench::median(works));
    }

    std::printf("== recording a ration (\"تأكيد\" to the dashboard titled with its number)\n");
    {
        std::vector<double> totals, stalls, works;
        // Each round records one more ration, so later rounds work over a database that has grown
        // by the earlier ones.
        for (int r = 0; r < runs; ++r) {
            RationRecorder recorder;
            recorder.setDashboard(&dashboard);
            recorder.setMessageBar(&bar);
            recorder.setServices(&services);
            {
                QEventLoop loop;
                // Connected before begin(), so that the signal is not missed however early it
                // comes; the loop then holds until the form is ready. None of this is in the
                // measured time.
                QObject::connect(&recorder, &RationRecorder::formReady, &loop, &QEventLoop::quit);
                recorder.begin();
                loop.exec();
            }
            // One quantity for each material the form lists, in the same order: 100, 101 and so
            // on, up to 129 for 30 materials. They are kept low so that the warning is raised and
            // answered as part of the recording.
            QStringList quantities;
            for (int m = 0; m < recorder.materials().size(); ++m)
                quantities << QString::number(100 + m);
            // A number of its own for each round, 100, 101 and so on, so that the check at the end
            // cannot be met by the ration of an earlier round.
            const QString number = QStringLiteral("%1").arg(100 + r);
            QEventLoop loop;
            bool stored = false;
            QObject::connect(&recorder, &RationRecorder::finished, &loop, [&](bool ok) {
                stored = ok;
                loop.quit();
            });
            // Below what thousands of families are due: the question is answered at once.
            const auto answering = QObject::connect(
                &recorder, &RationRecorder::warningRaised, &recorder, [&] { recorder.answerWarning(true); },
                Qt::QueuedConnection);
            // The answer to the warning is connected as queued: it is given from the event loop,
            // after the code that raised the warning has returned, not from inside the signal.
            QElapsedTimer t;
            meter.start();
            t.start();
            // A refused input ends the program here, before the loop below starts waiting for
            // `finished`.
            if (!recorder.confirm(number, quantities)) {
                std::fprintf(stderr, "the form refused its input\n");
                return 1;
            }
            loop.exec();
            QObject::disconnect(answering);
            const double total = double(t.nsecsElapsed()) / 1e6;
            const double stall = meter.stopMs();
            const auto &latest = dashboard.latestRation();
            // A `finished` that reports success is not enough: the dashboard must by now show this
            // round's number, or the time would not cover the whole way to the new title.
            if (!stored || !latest || latest->rationNumber != number) {
                std::fprintf(stderr, "the ration was not recorded\n");
                return 1;
            }
            totals.push_back(total);
            stalls.push_back(stall);
            works.push_back(meter.longestWorkMs());
        }
        std::printf("total median %.1f ms, worst %.1f ms; longest UI gap median %.1f ms, worst %.1f ms; "
                    "longest UI work stretch median %.1f ms, worst %.1f ms\n",
                    bench::median(totals), *std::max_element(totals.begin(), totals.end()),
                    bench::median(stalls), *std::max_element(stalls.begin(), stalls.end()),
                    bench::median(works), *std::max_element(works.begin(), works.end()));
    }
    {
        // Where a recording's time goes, one part after another as the form
        // runs them (the body built on the pool, as the service builds it).
        QElapsedTimer t;
        t.start();
        // Read again inside the measured time, though `all` holds the families already, because
        // reading them is the first part of a recording. This list hides the count of the same
        // name within the block.
        const QList<Subscriber> families = wait(services.subscribers()->everyFamily());
        const double read = double(t.nsecsElapsed()) / 1e6;
        NewRation ration;
        ration.userId = userId;
        for (const Item &item : items)
            ration.itemQuantities[item.id.toStdString()] = 5000;
        ration.rationNumber = QStringLiteral("parts");
        ration.rationDate = QStringLiteral("2026-12-01T00:00:00.000");
        ration.yearMonth = QStringLiteral("2026-12");
        // The clock starts anew before each part, so the printed times do not overlap; filling in
        // the ration's fields above belongs to none of them.
        t.restart();
        QList<QByteArray> body = RationService::newRationBody(ration, items, families);
        const double built = double(t.nsecsElapsed()) / 1e6;
        qint64 bytes = 0;
        // The pieces and their bytes are counted now because the body is moved into the insert
        // below and must not be read after that.
        const int pieces = int(body.size());
        for (const QByteArray &piece : std::as_const(body))
            bytes += piece.size();
        t.restart();
        const QString returning = QStringLiteral("id");
        wait(client.from(QStringLiteral("rations")).insert(std::move(body), returning));
        const double sent = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // Loaded after the insert has been answered, so this part includes the ration just stored.
        wait(dashboard.loadDashboardStats());
        const double reloaded = double(t.nsecsElapsed()) / 1e6;
        std::printf(
            "parts: every family read and decoded %.1f ms; body written %.1f ms (%.1f MB in %d pieces); "
            "sent and stored %.1f ms; dashboard reloaded %.1f ms\n",
            read, built, double(bytes) / 1e6, pieces, sent, reloaded);
    }
    // The goals are only printed for comparison: the program returns 0 whether or not the figures
    // meet them.
    std::printf("goals: dashboard load's longest UI stretch <= 16.7 ms; recording <= 1000 ms with stretches "
                "<= 50 ms\n"
                "(a gap includes waiting for a core on a loaded machine; a work stretch is the UI thread's "
                "own CPU time)\n");
    return 0;
}
