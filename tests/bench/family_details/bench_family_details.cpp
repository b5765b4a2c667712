// Figures for one family's page (printed, never asserted), with 120 rations
// of 10,000-family snapshots on the built-in backend and the family's
// records of most of them:
//   naive-*        every ration read with both snapshots and decoded, plus
//                  the family's records, and the two lists reckoned: what a
//                  page that reads whole rations moves on every open;
//   page-load-*    the page's own reading (the view-model's load);
//   screen-open-*  the push of the real screen to its drawn lists, with the
//                  longest stretch the user-interface thread spent without
//                  returning to its event loop meanwhile;
//   select-*       a tap on a ready ration to its drawn quantities (the
//                  family's entry of that ration's snapshot).
// Run through scripts/bench-family-details.sh.

#include "BenchKit.h"
#include "data/FastJson.h"
#include "presentation/screens/subscriber_details/FamilyRations.h"
#include "presentation/screens/subscriber_details/SubscriberDetailsViewModel.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const int kFamilies = bench::familiesAsked();
constexpr int kRations = 120;
constexpr int kMaterials = 30;
constexpr int kCompleted = 100; // of the family's rations, received in full
constexpr int kPartial = 10;    // partly; the rest without a record

struct NaiveResult
{
    qint64 bytes = 0;
    int ready = 0;
    int completed = 0;
};

// Every ration with both snapshots, then the family's records, then the two
// lists: the whole-ration reading, decoded with the application's fast reader.
NaiveResult naiveOpen(sb::SupabaseClient *client, Services *services, const Subscriber &family)
{
    sb::Query q = client->from(QStringLiteral("rations"));
    q.select()
        .eq(QStringLiteral("user_id"), client->auth()->currentUserId().toStdString())
        .order(QStringLiteral("rationDate"), false);
    const QByteArray body = QCoro::waitFor(q.getRaw());
    QList<Ration> rations;
    {
        simdjson::dom::parser parser;
        simdjson::dom::element root = parser.parse(body.constData(), size_t(body.size()));
        for (simdjson::dom::element row : root.get_array()) {
            const std::string text = simdjson::to_string(row);
            rations.append(Ration::fromJson(QByteArray::fromRawData(text.data(), qsizetype(text.size()))));
        }
    }
    const QList<DeliveryRecord> records =
        QCoro::waitFor(services->deliveries()->deliveriesOfFamily(family.id));
    QHash<QString, int> counts;
    for (const DeliveryRecord &r : records)
        counts.insert(r.rationId, r.deliveredItems.is_object() ? int(r.deliveredItems.size()) : 0);
    const familyrations::Split split = familyrations::split(rations, counts, family.createdAt);
    return {body.size(), int(split.ready.size()), int(split.completed.size())};
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    const std::string agent = fx.client()->auth()->currentUserId().toStdString();

    QElapsedTimer setup;
    setup.start();
    // 10,000 families in the table and in the snapshot; the first is the one
    // whose page is opened.
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    const std::vector<std::string> &ids = seeded.ids;
    const sb::Json &snapshot = seeded.snapshot;
    sb::Json items = sb::Json::object();
    sb::Json quantities = sb::Json::object();
    for (int k = 0; k < kMaterials; ++k) {
        const std::string id = "item-" + std::to_string(k);
        items[id] = {{"name", "مادة " + std::to_string(k)},
                     {"adultQuota", 1 + k % 3},
                     {"childQuota", 0.5},
                     {"unit", "كغم"}};
        quantities[id] = 50000 + k;
    }
    support::RationRow ration;
    ration.date = "2026-12-01T00:00:00.000";
    ration.items = items;
    ration.quantities = quantities;
    ration.families = snapshot;
    const std::string firstId = fx.addRationRow(ration);

    // The other 119, one a month back from the first, copied straight in the
    // database (recorded after the families, as the first).
    std::vector<std::string> rationIds{firstId};
    std::vector<support::RationCopy> copies;
    for (int r = 1; r < kRations; ++r) {
        const QDate month = QDate(2026, 12, 1).addMonths(-r);
        const std::string id = "copy-" + std::to_string(r);
        rationIds.push_back(id);
        copies.push_back({id,
                          std::to_string(r + 1),
                          month.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T00:00:00.000",
                          {}});
    }
    support::copyRation(fx.databasePath(), firstId, copies);

    // The family's records: most rations in full, some in part, the newest without.
    {
        sb::Json rows = sb::Json::array();
        for (int r = kRations - 1; r >= kRations - kCompleted - kPartial; --r) {
            const bool full = r >= kRations - kCompleted;
            sb::Json delivered = sb::Json::object();
            for (int k = 0; k < (full ? kMaterials : kMaterials / 3); ++k)
                delivered["item-" + std::to_string(k)] = {
                    {"name", "مادة " + std::to_string(k)}, {"quotaUsed", 1 + k % 3}, {"unit", "كغم"}};
            rows.push_back({{"subscriber_id", ids[0]},
                            {"ration_id", rationIds[size_t(r)]},
                            {"yearMonth", "2026-01"},
                            {"deliveredItems", delivered}});
        }
        QCoro::waitFor(fx.client()->from(QStringLiteral("monthly_deliveries")).insert(rows));
    }
    const Subscriber family = Subscriber::fromSupabase(fx.family(QString::fromStdString(ids[0])));
    std::printf(
        "setup-s %.1f\nrations %d\nfamilies-per-snapshot %d\nmaterials-per-ration %d\nfamily-records %d\n",
        setup.elapsed() / 1000.0, kRations, kFamilies, kMaterials, kCompleted + kPartial);
    std::fflush(stdout);

    // The two readings, alternately, in the same run.
    std::vector<double> naiveMs;
    std::vector<double> oursMs;
    // BENCH_NAIVE_ROUNDS=0 leaves the naive reading out (at 100,000
    // families it reads gigabytes each round).
    const int naiveRounds = qEnvironmentVariableIsSet("BENCH_NAIVE_ROUNDS")
                                ? qEnvironmentVariableIntValue("BENCH_NAIVE_ROUNDS")
                                : 3;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        if (round < naiveRounds) {
            const NaiveResult naive = naiveOpen(fx.client(), fx.services(), family);
            naiveMs.push_back(t.nsecsElapsed() / 1e6);
            std::printf(
                "naive-open-ms[%d] %.1f\nnaive-response-bytes %lld\nnaive-ready %d\nnaive-completed %d\n",
                round, naiveMs.back(), static_cast<long long>(naive.bytes), naive.ready, naive.completed);
            std::fflush(stdout);
        }

        SubscriberDetailsViewModel vm;
        vm.setServices(fx.services());
        vm.setSubscriber(family);
        t.start();
        QCoro::waitFor(vm.loadAllRationData());
        oursMs.push_back(t.nsecsElapsed() / 1e6);
        std::printf("page-load-ms[%d] %.1f\npage-ready %lld\npage-completed %lld\n", round, oursMs.back(),
                    static_cast<long long>(vm.readyIds().size()),
                    static_cast<long long>(vm.completedIds().size()));
        std::fflush(stdout);
    }
    {
        sb::Query q = fx.client()->from(QStringLiteral("rations"));
        q.select(RationService::withItemsColumns)
            .eq(QStringLiteral("user_id"), agent)
            .order(QStringLiteral("rationDate"), false);
        const QByteArray body = QCoro::waitFor(q.getRaw());
        std::printf("page-rations-response-bytes %lld\n", static_cast<long long>(body.size()));
    }
    const double naive = bench::median(naiveMs);
    const double ours = bench::median(oursMs);
    std::printf("naive-open-median-ms %.1f\npage-load-median-ms %.1f\nratio-naive-over-page %.1f\n", naive,
                ours, ours > 0 ? naive / ours : 0.0);
    std::fflush(stdout);

    // The real screen.
    // The run's objects for the screens, made as the run makes them: just before its window.
    uitest::RunObjects run(fx.services(), uitest::runSettings());
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    window->resize(420, 780);
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("the window was not shown");
    QQmlComponent helper(&engine);
    helper.setData(R"(
        import QtQuick
        import Sunbulon
        QtObject {
            function open(family) {
                AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/subscriber_details/SubscriberDetailsScreen.qml"),
                                  { subscriber: family }, null)
            }
            function back() { AppNavigator.back() }
        })",
                   QUrl());
    std::unique_ptr<QObject> opener(helper.create());
    const auto find = [&](const QString &name) {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    };
    const auto shown = [&](const QString &name) {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    };
    const auto settle = [&] {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            QQuickItem *stack = find(QStringLiteral("appStack"));
            if (stack && !stack->property("busy").toBool())
                break;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    bench::StallProbe probe;
    QElapsedTimer clock;
    const int expectedReady = kRations - kCompleted;

    // The floor under the figures below: the window redrawn over and over
    // with nothing else to do (the software renderer draws on this thread).
    {
        probe.start();
        clock.start();
        while (clock.elapsed() < 500) {
            window->update();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        std::printf("idle-redraw-longest-ui-stretch-ms %.1f\n", probe.stopMs());
        std::fflush(stdout);
    }
    for (int round = 0; round < 3; ++round) {
        probe.start();
        clock.start();
        QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QVariant, QVariant::fromValue(family)));
        const double push = clock.nsecsElapsed() / 1e6;
        const double ms = bench::untilDrawn(window, clock, [&] {
            return shown(QStringLiteral("readyRation%1").arg(expectedReady - 1)) != nullptr;
        });
        const double stall = probe.stopMs();
        std::printf(
            "screen-push-ms[%d] %.1f\nscreen-open-ms[%d] %.1f\nscreen-open-longest-ui-stretch-ms[%d] %.1f\n"
            "screen-open-longest-ui-stretch-ended-at-ms[%d] %.1f\nscreen-open-longest-ui-stretch-cpu-ms[%d] "
            "%.1f\n",
            round, push, round, ms, round, stall, round, probe.longestEndMs(), round, probe.longestCpuMs());
        std::fflush(stdout);
        settle();

        // A ready ration's quantities: its snapshot's entry for the family.
        QQuickItem *card = shown(QStringLiteral("readyRation1"));
        if (card) {
            probe.start();
            clock.start();
            uitest::tap(card);
            const double sel = bench::untilDrawn(
                window, clock, [&] { return shown(QStringLiteral("quantityAmount0")) != nullptr; });
            const double selStall = probe.stopMs();
            std::printf("select-ms[%d] %.1f\nselect-longest-ui-stretch-ms[%d] %.1f\n", round, sel, round,
                        selStall);
            std::fflush(stdout);
        }
        QMetaObject::invokeMethod(opener.get(), "back");
        settle();
    }
    return 0;
}
