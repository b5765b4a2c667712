// Figures (printed, never asserted) for the home tab following the counter:
// an agent with 10,000 families (BENCH_FAMILIES), 30 materials and 120 rations of
// snapshots of them all, the latest with records for nine tenths of them. A
// second computer of the same agent merges one family's delivery; measured
// on the real home screen, from the merge's request to
//   followed  the dashboard's quiet reload ended (its figures changed),
//   drawn     the frame showing one family fewer still to serve,
// with the longest stretch the user-interface thread stayed away from its
// event loop (gap, waits for a core included) and the longest work stretch
// (its own processor time). The second computer's client runs on this thread
// too, as nothing else would send its request: its own share is in the figures.
//   bench_dashboard_live [RUNS]   (BENCH_FAMILIES: how many families, 10,000 unless set)

#include "BenchKit.h"
#include "providers/DashboardProvider.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/DeliveryService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QDate>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QThread>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const int kFamilies = bench::familiesAsked();
constexpr int kRations = 120;
constexpr int kMaterials = 30;
const int kServed = kFamilies / 10 * 9; // families of the latest ration with a record

// Turns the event loop for `ms`.
void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    QCoro::waitFor(fx.services()->profiles()->markSetupDialogSeen());

    std::printf("seeding %d families, %d rations of %d-family snapshots, %d records...\n", kFamilies,
                kRations, kFamilies, kServed);
    std::fflush(stdout);
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    sb::Json items = sb::Json::object();
    sb::Json quantities = sb::Json::object();
    for (int k = 0; k < kMaterials; ++k) {
        const std::string id = "item-" + std::to_string(k);
        items[id] = {{"name", "مادة " + std::to_string(k)}, {"adultQuota", 1 + k % 3}, {"unit", "كغم"}};
        quantities[id] = 50000 + k;
    }
    support::RationRow ration;
    ration.number = "120";
    ration.date = "2026-12-01T00:00:00.000";
    ration.items = items;
    ration.quantities = quantities;
    ration.families = seeded.snapshot;
    const std::string latestId = fx.addRationRow(ration);
    // The 119 older ones, recorded before it.
    std::vector<support::RationCopy> copies;
    for (int r = 1; r < kRations; ++r) {
        const QDate month = QDate(2026, 12, 1).addMonths(-r);
        const std::string date = month.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        copies.push_back({"copy-" + std::to_string(r), std::to_string(kRations - r), date + "T00:00:00.000",
                          date + "T08:00:00.000+00:00"});
    }
    support::copyRation(fx.databasePath(), latestId, copies);
    sb::Json full = sb::Json::object();
    for (int k = 0; k < kMaterials; ++k)
        full["item-" + std::to_string(k)] = {
            {"name", "مادة " + std::to_string(k)}, {"quotaUsed", 1 + k % 3}, {"unit", "كغم"}};
    support::addDeliveries(*fx.client(), latestId, seeded.ids, "2026-12",
                           [&](int i) { return i < kServed ? full : sb::Json(); });

    // The real main window on the home tab.
    uitest::RunObjects run(fx.services(), uitest::runSettings());
    run.navigation.setIndex(NavigationProvider::HomeTab);
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    if (!window) {
        std::fprintf(stderr, "no main window\n");
        return 1;
    }
    window->resize(1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return 1;
    DashboardProvider &dashboard = run.dashboard;
    const auto toServeText = [&]() -> QString {
        QQuickItem *value = uitest::find(window->contentItem(), QStringLiteral("toServeCountValue"));
        return value ? value->property("text").toString() : QString();
    };
    {
        QElapsedTimer t;
        t.start();
        while ((dashboard.isLoading() || !dashboard.isFollowing() || dashboard.familiesToServe() < 0) &&
               t.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle(2000); // the reloads of the feeds' first joins
    }
    if (dashboard.familiesToServe() != kFamilies - kServed) {
        std::fprintf(stderr, "the dashboard shows %d families to serve, not %d\n",
                     dashboard.familiesToServe(), kFamilies - kServed);
        return 1;
    }

    std::unique_ptr<sb::SupabaseClient> second = fx.secondClient(fx.email());
    Services there(second.get());

    bench::StallProbe probe;
    std::vector<double> followedMs, drawnMs, gaps, works;
    for (int r = 0; r < runs; ++r) {
        const int expected = kFamilies - kServed - r - 1;
        const QString expectedText = QString::number(expected) + QStringLiteral(" من ") +
                                     QString::number(kFamilies) + QStringLiteral(" عائلة");
        DeliveryMerge merge;
        merge.subscriberId = QString::fromStdString(seeded.ids[size_t(kServed) + size_t(r)]);
        merge.rationId = QString::fromStdString(latestId);
        merge.yearMonth = QStringLiteral("2026-12");
        merge.deliveredItems = full;
        double followedAt = -1;
        QElapsedTimer clock;
        auto c = QObject::connect(&dashboard, &DashboardProvider::followed, &dashboard, [&] {
            if (followedAt < 0 && dashboard.familiesToServe() == expected)
                followedAt = clock.nsecsElapsed() / 1e6;
        });
        probe.start();
        clock.start();
        auto task = there.deliveries()->mergeDeliveries({merge});
        const double drawn = bench::untilDrawn(window, clock, [&] { return toServeText() == expectedText; });
        const double gap = probe.stopMs();
        QObject::disconnect(c);
        QCoro::waitFor(std::move(task));
        if (drawn < 0 || followedAt < 0) {
            std::fprintf(stderr, "run %d: the figures did not follow (shown: %s)\n", r,
                         qPrintable(toServeText()));
            return 1;
        }
        followedMs.push_back(followedAt);
        drawnMs.push_back(drawn);
        gaps.push_back(gap);
        works.push_back(probe.longestWorkMs());
        // Past the throttle's interval, so that each run is a first change.
        settle(DashboardProvider::liveInterval + 200);
    }
    // What one reload is made of, each read alone.
    {
        Services *services = fx.services();
        const QString rationId = QString::fromStdString(latestId);
        const auto timed = [&](const char *what, auto &&call) {
            std::vector<double> ms, work;
            for (int r = 0; r < 5; ++r) {
                QElapsedTimer t;
                probe.start();
                t.start();
                call();
                ms.push_back(t.nsecsElapsed() / 1e6);
                probe.stopMs();
                work.push_back(probe.longestWorkMs());
            }
            std::printf("  %-34s median %6.1f ms; longest UI work stretch %5.1f ms\n", what,
                        bench::median(ms), bench::median(work));
        };
        std::printf("one reload, read by read:\n");
        timed("families served (persons)",
              [&] { QCoro::waitFor(services->subscribers()->servedFamilies()); });
        timed("latest ration (light)", [&] { QCoro::waitFor(services->rations()->latestRation()); });
        timed("ration with its materials",
              [&] { QCoro::waitFor(services->rations()->rationWithItems(rationId)); });
        timed("handed-out totals",
              [&] { QCoro::waitFor(services->deliveries()->deliveredTotalsOfRation(rationId)); });
        timed("families with a record",
              [&] { QCoro::waitFor(services->deliveries()->distributionOfRation(rationId)); });
    }
    const auto worst = [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); };
    std::printf("machine: %d cores; %d runs, window 1280x800\n", QThread::idealThreadCount(), runs);
    std::printf("one delivery by another computer -> figures reloaded: median %.1f ms, worst %.1f ms\n",
                bench::median(followedMs), worst(followedMs));
    std::printf("                                 -> drawn:            median %.1f ms, worst %.1f ms\n",
                bench::median(drawnMs), worst(drawnMs));
    std::printf("longest UI gap median %.1f ms, worst %.1f ms; longest UI work stretch median %.1f ms, worst "
                "%.1f ms\n",
                bench::median(gaps), worst(gaps), bench::median(works), worst(works));
    std::printf("goals: drawn <= 200 ms; no stretch over a frame (16.7 ms)\n");
    return 0;
}
