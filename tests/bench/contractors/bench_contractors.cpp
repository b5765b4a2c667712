// Figures for the contractors tab (printed, never asserted), with 200
// contractors over 10,000 families and 120 rations of 10,000 families:
//   the tab's first drawn list of cards, from the tap on the tab;
//   the requests sent per emission of the contractors' feed (its first list,
//   then one change), counted on the wire by a relay in front of the backend;
//   the delivery dialog for a contractor of 100 families: from the tap on his
//   deliver button to the drawn dialog, and from choosing the newest ration
//   (10,000 delivery records, 50 of them his families') to the drawn panels;
// each with the longest stretch the user-interface thread spent without
// returning to its event loop meanwhile.
// Run through scripts/bench-contractors.sh.

#include "BenchKit.h"
#include "ContractorsFixture.h"
#include "presentation/screens/contractors/ContractorsViewModel.h"
#include "providers/NavigationProvider.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <functional>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const int kFamilies = bench::familiesAsked();
constexpr int kContractors = 200;
constexpr int kBigGroup = 100; // the families of the contractor the dialog opens for
constexpr int kRations = 120;

std::string idOf(const sb::Json &inserted)
{
    return (inserted.is_array() ? inserted.at(0) : inserted).at("id").get<std::string>();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    sb::SupabaseClient *client = fx.client();
    const std::string agent = client->auth()->currentUserId().toStdString();
    const QString email =
        QString::fromStdString(client->auth()->currentSession()->user.at("email").get<std::string>());

    QElapsedTimer setup;
    setup.start();
    // 10,000 families, one in 17 suspended.
    const support::Families seeded =
        fx.addFamilies(kFamilies, 2, {}, [](int i) { return i % 17 == 0 ? "suspended" : "active"; });
    const std::vector<std::string> &ids = seeded.ids;
    const sb::Json &snapshot = seeded.snapshot;
    // 199 contractors, then the one of 100 families (the newest: the first card).
    sb::Json contractorRows = sb::Json::array();
    for (int c = 0; c < kContractors - 1; ++c)
        contractorRows.push_back({{"user_id", agent}, {"name", "متعهد " + std::to_string(c)}});
    const sb::Json contractors = QCoro::waitFor(
        client->from(QStringLiteral("contractors")).insert(contractorRows, QStringLiteral("id")));
    QTest::qWait(20);
    const std::string big = idOf(
        QCoro::waitFor(client->from(QStringLiteral("contractors"))
                           .insert({{"user_id", agent}, {"name", "متعهد المئة"}}, QStringLiteral("id"))));
    // Links: the first 100 families to the big one, the rest spread over the others.
    const QString dbPath = fx.databasePath();
    std::string links = "BEGIN;";
    for (int i = 0; i < kFamilies; ++i) {
        const std::string owner =
            i < kBigGroup ? big : contractors.at(size_t(i % (kContractors - 1))).at("id").get<std::string>();
        links +=
            "UPDATE subscribers SET contractor_id = '" + owner + "' WHERE id = '" + ids[size_t(i)] + "';";
    }
    links += "COMMIT;";
    support::execSql(dbPath, links);

    // 120 rations of 10,000 families: one written, the others copied in the database (older dates).
    sb::Json items = sb::Json::object();
    const char *names[] = {"طحين", "رز", "سكر", "زيت", "عدس", "شاي", "حليب", "صابون"};
    for (int k = 0; k < 8; ++k)
        items["item-" + std::to_string(k)] = {
            {"name", names[k]}, {"adultQuota", 1 + k % 3}, {"childQuota", 0.5}, {"unit", "كغم"}};
    support::RationRow ration;
    ration.number = "120";
    ration.date = "2026-12-01T00:00:00.000";
    ration.items = items;
    ration.families = snapshot;
    const std::string newest = fx.addRationRow(ration);
    std::vector<support::RationCopy> copies;
    for (int r = 1; r < kRations; ++r) {
        const QString date = QDate(2026, 12, 1).addMonths(-r).toString(QStringLiteral("yyyy-MM-dd"));
        copies.push_back({"copy-" + std::to_string(r), std::to_string(120 - r),
                          date.toStdString() + "T00:00:00.000", "2025-01-01T00:00:00.000Z"});
    }
    support::copyRation(dbPath, newest, copies);
    // 10,000 records of the newest ration, every other family of the big group among them.
    support::addDeliveries(*client, newest, ids, "2026-12", [&](int i) {
        if (i < kBigGroup && i % 2 == 1)
            return sb::Json();
        sb::Json delivered = sb::Json::object();
        for (int k = 0; k < 8; ++k)
            if ((i + k) % 3 != 0)
                delivered["item-" + std::to_string(k)] = {
                    {"name", names[k]}, {"quotaUsed", 1 + k % 3}, {"unit", "كغم"}};
        return delivered;
    });
    std::printf("setup-s %.1f\ncontractors %d\nfamilies %d\nrations %d\nfamilies-per-snapshot %d\n"
                "families-of-dialog-contractor %d\n",
                setup.elapsed() / 1000.0, kContractors, kFamilies, kRations, kFamilies, kBigGroup);
    std::fflush(stdout);

    // Requests per emission, counted by a relay in front of the backend on a
    // second client of the same agent (the timings below go direct).
    {
        contractors::RequestRelay relay(fx.server().port());
        sb::SupabaseClient::Options options;
        options.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(relay.port()));
        options.anonKey = fx.server().anonKey();
        options.storageKey = QStringLiteral("bench-contractors-relay");
        options.useCredentialStore = false;
        sb::SupabaseClient counted(options);
        QCoro::waitFor(counted.start());
        QCoro::waitFor(counted.auth()->signInWithPassword(email, QStringLiteral("secret-pass-1")));
        Services services(&counted);
        const auto tableRequests = [&] {
            int n = 0;
            for (const QString &r : relay.requests())
                n += r.contains(QLatin1String(" /rest/v1/contractors")) ||
                     r.contains(QLatin1String(" /rest/v1/subscribers"));
            return n;
        };
        ContractorsViewModel vm;
        vm.setServices(&services);
        relay.clear();
        QSignalSpy listed(&vm, &ContractorsViewModel::listChanged);
        vm.subscribe();
        QElapsedTimer t;
        t.start();
        while (vm.contractorRows().size() < kContractors && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("requests-first-emission %d\n", tableRequests());
        relay.clear();
        QCoro::waitFor(client->from(QStringLiteral("contractors"))
                           .insert({{"user_id", agent}, {"name", "متعهد إضافي"}}));
        t.start();
        while (vm.contractorRows().size() < kContractors + 1 && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::printf("requests-change-emission %d\n", tableRequests());
        std::fflush(stdout);
        sb::Query q = client->from(QStringLiteral("contractors"));
        q.eq(QStringLiteral("name"), "متعهد إضافي");
        QCoro::waitFor(q.remove());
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
    const auto find = [&](const QString &name) {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    };
    const auto shown = [&](const QString &name) {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    };
    const auto wait = [&](const std::function<bool()> &done, const char *what = "") {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!done())
            std::printf("timed-out %s\n", what);
    };
    // From the history tab each round. The tab keeps its screen once made: round 0
    // is its first drawing, the later rounds show it again.
    NavigationProvider *nav = &run.navigation;

    bench::StallProbe probe;
    QElapsedTimer clock;
    for (int round = 0; round < 3; ++round) {
        nav->setIndex(3);
        wait([&] { return shown(QStringLiteral("ContractorsListScreen")) == nullptr; },
             "contractors-tab-hidden");
        wait([&] { return shown(QStringLiteral("HistoryScreen")) != nullptr; }, "history-tab");
        probe.start();
        clock.start();
        nav->setIndex(2);
        const double ms = bench::untilDrawn(
            window, clock, [&] { return shown(QStringLiteral("contractorCard0")) != nullptr; });
        const double stall = probe.stopMs();
        if (ms < 0)
            if (QQuickItem *message = find(QStringLiteral("contractorsMessage")))
                std::printf("list-message %s\n", qPrintable(message->property("text").toString()));
        std::printf("tab-first-list-ms[%d] %.1f\ntab-longest-ui-stretch-ms[%d] %.1f\n", round, ms, round,
                    stall);
        std::fflush(stdout);
    }

    for (int round = 0; round < 3; ++round) {
        // The rations are in once the tab has loaded them.
        wait(
            [&] {
                QQuickItem *screen = find(QStringLiteral("ContractorsListScreen"));
                const auto models =
                    screen ? screen->findChildren<ContractorsViewModel *>() : QList<ContractorsViewModel *>();
                return !models.isEmpty() && !models.first()->rationsLoading() &&
                       !models.first()->rations().isEmpty();
            },
            "contractors-rations");
        QQuickItem *card = shown(QStringLiteral("contractorCard0"));
        QQuickItem *deliver = uitest::find<QQuickItem>(card, QStringLiteral("deliverButton"));
        probe.start();
        clock.start();
        uitest::tap(deliver);
        const double openMs =
            bench::untilDrawn(window, clock, [&] { return shown(QStringLiteral("rationCombo")) != nullptr; });
        const double openStall = probe.stopMs();
        QQuickItem *combo = shown(QStringLiteral("rationCombo"));
        QObject *dialog =
            uitest::find<QObject>(window->contentItem(), QStringLiteral("contractorDeliveryDialog"));
        wait([&] { return dialog && dialog->property("opened").toBool(); });
        probe.start();
        clock.start();
        combo->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Down); // the first ration: the newest
        const double chooseMs = bench::untilDrawn(window, clock, [&] {
            QQuickItem *last = shown(QStringLiteral("familyPanel0"));
            QQuickItem *busy = find(QStringLiteral("deliveryBusy"));
            return last && busy && !busy->isVisible();
        });
        const double chooseStall = probe.stopMs();
        std::printf(
            "dialog-open-ms[%d] %.1f\ndialog-open-longest-ui-stretch-ms[%d] %.1f\n"
            "dialog-ration-chosen-to-drawn-ms[%d] %.1f\ndialog-ration-longest-ui-stretch-ms[%d] %.1f\n",
            round, openMs, round, openStall, round, chooseMs, round, chooseStall);
        std::fflush(stdout);
        QMetaObject::invokeMethod(dialog, "close");
        wait([&] {
            return uitest::find<QObject>(window->contentItem(), QStringLiteral("contractorDeliveryDialog")) ==
                   nullptr;
        });
    }
    return 0;
}
