// Figures for the rations record (printed, never asserted):
//   the record list of 120 rations, each with a 10,000-family snapshot, from
//   the push of its screen to its first drawn frame;
//   a tap on a ration card to the drawn details of that ration, which has
//   10,000 delivery records, with the longest stretch the user-interface
//   thread spent without returning to its event loop meanwhile; first with
//   the snapshots not yet read, then again with them kept;
//   a tap on the summary's first line to its dialog listing all 10,000
//   families, first (the families snapshot read then) and again.
// Run through scripts/bench-rations.sh.

#include "BenchKit.h"
#include "services/DeliveryService.h"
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

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();

    // 10,000 families, in the table (the records refer to them) and in the snapshot.
    QElapsedTimer setup;
    setup.start();
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    const std::vector<std::string> &ids = seeded.ids;
    const sb::Json &snapshot = seeded.snapshot;
    sb::Json items = sb::Json::object();
    sb::Json quantities = sb::Json::object();
    const char *names[] = {"طحين", "رز", "سكر", "زيت", "عدس", "شاي", "حليب", "صابون"};
    for (int k = 0; k < 8; ++k) {
        const std::string id = "item-" + std::to_string(k);
        items[id] = {{"name", names[k]}, {"adultQuota", 1 + k % 3}, {"childQuota", 0.5}, {"unit", "كغم"}};
        quantities[id] = 50000 + k;
    }
    support::RationRow ration;
    ration.date = "2026-01-01T00:00:00.000";
    ration.items = items;
    ration.quantities = quantities;
    ration.families = snapshot;
    const std::string firstId = fx.addRationRow(ration);

    // The other rations are copies made straight in the database (older ones).
    std::vector<support::RationCopy> copies;
    for (int r = 1; r < kRations; ++r)
        copies.push_back({"copy-" + std::to_string(r),
                          std::to_string(r + 1),
                          {},
                          QStringLiteral("2025-01-01T00:%1:%2.000Z")
                              .arg(r / 60, 2, 10, QLatin1Char('0'))
                              .arg(r % 60, 2, 10, QLatin1Char('0'))
                              .toStdString()});
    support::copyRation(fx.databasePath(), firstId, copies);

    // 10,000 records of the newest ration.
    support::addDeliveries(*fx.client(), firstId, ids, "2026-01", [&](int i) {
        sb::Json delivered = sb::Json::object();
        for (int k = 0; k < 8; ++k)
            if ((i + k) % 4 != 0)
                delivered["item-" + std::to_string(k)] = {
                    {"name", names[k]}, {"quotaUsed", 1 + k % 3}, {"unit", "كغم"}};
        return delivered;
    });
    std::printf("setup-s %.1f\nrations %d\nfamilies-per-snapshot %d\ndelivery-records %d\n",
                setup.elapsed() / 1000.0, kRations, kFamilies, kFamilies);
    std::fflush(stdout);

    // The two reads behind the details, alone.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        sb::Query q = fx.client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("subscriber_id,deliveredItems")).eq(QStringLiteral("ration_id"), firstId);
        const QByteArray body = QCoro::waitFor(q.getRaw());
        const double rawMs = t.nsecsElapsed() / 1e6;
        t.start();
        const auto keys = QCoro::waitFor(
            fx.services()->deliveries()->deliveredKeysOfRation(QString::fromStdString(firstId)));
        std::printf(
            "records-response-ms %.1f\nrecords-response-bytes %lld\nrecords-read-and-decoded-ms %.1f\n",
            rawMs, static_cast<long long>(body.size()), t.nsecsElapsed() / 1e6);
    }
    // What the details read in their place: the backend's reckoning.
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        sb::Json params = sb::Json::object();
        params["p_ration_id"] = firstId;
        const sb::Json answer =
            QCoro::waitFor(fx.client()->rpc(QStringLiteral("get_ration_distribution"), params));
        const double rawMs = t.nsecsElapsed() / 1e6;
        std::printf("distribution-response-ms %.1f\ndistribution-response-bytes %lld\n", rawMs,
                    static_cast<long long>(answer.dump().size()));
    }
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
            function open() {
                AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/rations/RationsRecordScreen.qml"), {}, null)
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
    const auto openList = [&](int round) {
        probe.start();
        clock.start();
        QMetaObject::invokeMethod(opener.get(), "open");
        const double ms =
            bench::untilDrawn(window, clock, [&] { return shown(QStringLiteral("rationCard0")) != nullptr; });
        const double stall = probe.stopMs();
        if (ms < 0)
            if (QQuickItem *error = find(QStringLiteral("recordError")))
                std::printf("list-error %s\n", qPrintable(error->property("text").toString()));
        std::printf("list-open-ms[%d] %.1f\nlist-longest-ui-stretch-ms[%d] %.1f\n", round, ms, round, stall);
        std::fflush(stdout);
        settle();
    };
    const auto closeTop = [&] {
        QMetaObject::invokeMethod(opener.get(), "back");
        settle();
    };
    // Tap on the summary's first line until its dialog shows every family.
    const auto openFamiliesList = [&](const char *label) {
        QQuickItem *row = shown(QStringLiteral("totalRow"));
        if (!row)
            qFatal("no summary line");
        probe.start();
        clock.start();
        uitest::tap(row);
        const double ms = bench::untilDrawn(window, clock, [&] {
            QQuickItem *list = shown(QStringLiteral("familiesList"));
            return list && list->property("count").toInt() == kFamilies &&
                   !shown(QStringLiteral("familiesBusy"));
        });
        const double stall = probe.stopMs();
        std::printf("families-list-%s-ms %.1f\nfamilies-list-%s-longest-ui-stretch-ms %.1f\n", label, ms,
                    label, stall);
        std::fflush(stdout);
        if (QQuickItem *close = shown(QStringLiteral("closeFamiliesButton")))
            uitest::tap(close);
        QElapsedTimer t;
        t.start();
        while (shown(QStringLiteral("familiesList")) && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    // Tap on card `index` until its summary is drawn with every family counted.
    const auto openDetails = [&](int index, const char *label, bool withList = false) {
        QQuickItem *list = shown(QStringLiteral("rationsList"));
        if (list)
            QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, index), Q_ARG(int, 0));
        QCoreApplication::processEvents();
        QQuickItem *card = shown(QStringLiteral("rationCard%1").arg(index));
        if (!card)
            qFatal("no ration card %d", index);
        probe.start();
        clock.start();
        uitest::tap(card);
        const double ms = bench::untilDrawn(window, clock, [&] {
            QQuickItem *count = shown(QStringLiteral("totalRowCount"));
            return count && count->property("text").toString() == QString::number(kFamilies);
        });
        const double stall = probe.stopMs();
        std::printf("details-%s-ms %.1f\ndetails-%s-longest-ui-stretch-ms %.1f\n", label, ms, label, stall);
        std::fflush(stdout);
        settle();
        if (withList) {
            openFamiliesList("first");
            openFamiliesList("again");
        }
        closeTop();
    };

    for (int round = 0; round < 3; ++round) {
        openList(round);
        closeTop();
    }
    openList(3);
    // An older copy (10,000 families, no record) first: the details screen
    // is made for the first time in the run.
    openDetails(1, "first-screen-copy1-snapshots-not-kept");
    // The newest ration: 10,000 families and 10,000 records.
    openDetails(0, "records-snapshots-not-kept", true);
    openDetails(0, "records-snapshots-kept");
    // Other copies, each read for the first time.
    openDetails(2, "copy2-snapshots-not-kept");
    openDetails(3, "copy3-snapshots-not-kept");
    closeTop();
    return 0;
}
