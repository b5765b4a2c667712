// Figures for the counter's path (printed, never asserted), with 10,000
// families and 120 rations of 10,000-family snapshots on the built-in
// backend, each family served every ration but the newest:
//   card-enter-*    Enter on the card typed into the families list's search
//                   field to the family page drawn with its ready ration;
//   deliver-enter-* the confirming Enter of "تسليم الحصة كاملة" to the
//                   receipt's job handed to the print system (a queue of its
//                   own, when run through with-cups-queue.sh as root; without
//                   one, to the delivery written and the page drawn again);
//   dashboard-*     the dashboard's refresh after one delivery;
// each with the longest stretch the user-interface thread spent without
// returning to its event loop meanwhile.
// Run through scripts/bench-counter.sh.

#include "BenchKit.h"
#include "presentation/screens/subscriber_details/ReceiptPrinter.h"
#include "support/Backend.h"
#include "support/PrintQueue.h"
#include "support/UiWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

// Seeds the backend, opens the real main window and drives it by keyboard through three counter
// visits, printing timings as it goes. Each round takes a different family: search by card number,
// open its page, deliver the one ration it has left, refresh the dashboard, then go back to the
// list. Every step waits for the screen to reach a known state before the next key is sent, since
// a key pressed too early would land on the wrong page or dialog. Whether a print queue exists
// decides if the receipt is timed as a print job or its save dialog is dismissed.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

constexpr int kFamilies = 10000;
constexpr int kRations = 120;
constexpr int kMaterials = 30;
// Also the number of families given past deliveries: round n uses family n, so this must not
// exceed kFamilies.
constexpr int kRounds = 3;

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();

    QElapsedTimer setup;
    setup.start();
    const support::Families seeded = fx.addFamilies(kFamilies, 3);
    const std::vector<std::string> &ids = seeded.ids;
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
    ration.families = seeded.snapshot;
    // Only this ration is sent with its full snapshot; the others are copied from it inside the
    // database.
    const std::string newest = fx.addRationRow(ration);
    std::vector<std::string> older;
    std::vector<support::RationCopy> copies;
    // Makes 119 copies, each a month older: r = 1 is dated 2026-11-01 and r = 119 is dated
    // 2017-01-01. Their ids are kept so that deliveries can point at them.
    for (int r = 1; r < kRations; ++r) {
        const QDate month = QDate(2026, 12, 1).addMonths(-r);
        const std::string id = "copy-" + std::to_string(r);
        older.push_back(id);
        copies.push_back({id,
                          std::to_string(r + 1),
                          month.toString(QStringLiteral("yyyy-MM-dd")).toStdString() + "T00:00:00.000",
                          {}});
    }
    support::copyRation(fx.databasePath(), newest, copies);
    // The families of the rounds received every older ration in full.
    for (int f = 0; f < kRounds; ++f) {
        // One insert per family holding 119 rows, one for each older ration, which leaves only the
        // newest ration ready on that family's page.
        sb::Json rows = sb::Json::array();
        for (const std::string &r : older) {
            sb::Json delivered = sb::Json::object();
            for (int k = 0; k < kMaterials; ++k)
                delivered["item-" + std::to_string(k)] = {
                    {"name", "مادة " + std::to_string(k)}, {"quotaUsed", 1 + k % 3}, {"unit", "كغم"}};
            rows.push_back({{"subscriber_id", ids[size_t(f)]},
                            {"ration_id", r},
                            {"yearMonth", "2026-01"},
                            {"deliveredItems", delivered}});
        }
        QCoro::waitFor(fx.client()->from(QStringLiteral("monthly_deliveries")).insert(rows));
    }
    std::printf("setup-s %.1f\nfamilies %d\nrations %d\nmaterials-per-ration %d\n", setup.elapsed() / 1000.0,
                kFamilies, kRations, kMaterials);
    std::fflush(stdout);

    // A fresh choices file keeps the printer settings made below out of any saved ones. The
    // directory is declared before the run's objects so that it is removed after them.
    QTemporaryDir choices;
    AppSettings::Values values = uitest::runSettings();
    values.choicesFile = choices.filePath(QStringLiteral("choices.ini"));
    uitest::RunObjects run(fx.services(), values);
    // Fixed once for the whole run; every later branch on the receipt follows it.
    const bool printing = !printqueue::printer().isEmpty();
    if (printing) {
        run.settings.setReceiptPrinter(printqueue::printer());
        run.settings.setPrintAfterDelivery(true);
    }
    std::printf("print-queue %s\n", printing ? qPrintable(printqueue::printer()) : "none");
    QQmlApplicationEngine engine;
    sbui::setUpEngine(engine);
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
    if (!QTest::qWaitForWindowExposed(window))
        qFatal("the window was not shown");
    std::printf("window %dx%d\n", window->width(), window->height());
    const auto find = [&](const QString &name) {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    };
    // Yields the item only when it is visible, so an item that exists but is hidden counts as not
    // shown.
    const auto shown = [&](const QString &name) {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    };
    // Keeps the event loop turning while it polls, since the screens advance only through events.
    // After 60 seconds it aborts the run, so no figures are printed for a step that never
    // finished.
    const auto waitFor = [&](const std::function<bool()> &ready) {
        QElapsedTimer t;
        t.start();
        while (!ready() && t.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!ready())
            qFatal("the screen did not get there");
    };
    // True once the page stack has finished its transition; keys sent during one may not reach the
    // page they are meant for.
    const auto settled = [&] {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    };
    // A popup's opened property turns true only after its enter transition, so a dialog still
    // animating in does not count.
    const auto dialogOpen = [&](const char *name) {
        for (QObject *o : window->findChildren<QObject *>(QLatin1String(name)))
            if (o->property("opened").toBool())
                return true;
        return false;
    };
    bench::StallProbe probe;
    QElapsedTimer clock;
    // The receipts the queue writes are the run's own: removed at the end.
    const QStringList jobsBefore = printqueue::jobFiles();

    waitFor([&] { return shown(QStringLiteral("familyRow0")) && settled(); });
    for (int round = 0; round < kRounds; ++round) {
        // Read from the backend by id to get the card number the search needs.
        const Subscriber family =
            Subscriber::fromSupabase(fx.family(QString::fromStdString(ids[size_t(round)])));
        QQuickItem *search = find(QStringLiteral("searchField"));
        search->forceActiveFocus();
        search->setProperty("text", family.rationCardNumber);
        // A first row with no second shows that the filter has taken effect and left a single
        // family for Enter to open.
        waitFor([&] { return shown(QStringLiteral("familyRow0")) && !shown(QStringLiteral("familyRow1")); });
        // Lets the filtered list be drawn first, so that its frame is not charged to opening the
        // page.
        uitest::nextFrame(window);

        probe.start();
        clock.start();
        QTest::keyClick(window, Qt::Key_Return);
        // Both the button and the ready ration must be visible, so a page drawn before its rations
        // have loaded does not stop the clock.
        const double open = bench::untilDrawn(window, clock, [&] {
            return shown(QStringLiteral("deliverAllButton")) && shown(QStringLiteral("readyRation0"));
        });
        const double openStall = probe.stopMs();
        std::printf("card-enter-to-page-drawn-ms[%d] %.1f\ncard-enter-longest-ui-stretch-ms[%d] %.1f\n",
                    round, open, round, openStall);
        std::fflush(stdout);
        waitFor(settled);

        // This Enter only opens the confirmation and is not timed; the one after it confirms the
        // delivery.
        QTest::keyClick(window, Qt::Key_Return);
        waitFor([&] { return dialogOpen("deliverAllDialog"); });
        // Looked up again each round, because the details page is gone from the window by the end
        // of the previous one.
        auto *printer = find(QStringLiteral("SubscriberDetailsScreen"))->findChild<ReceiptPrinter *>();
        // Connected before the confirming key, otherwise a signal sent early would be missed and
        // the wait below would run into its time limit.
        QSignalSpy printed(printer, &ReceiptPrinter::printed);
        probe.start();
        clock.start();
        QTest::keyClick(window, Qt::Key_Return);
        double handed = 0;
        if (printing) {
            waitFor([&] { return printed.count() > 0; });
            handed = clock.nsecsElapsed() / 1e6;
        }
        // Uses the same clock as the print job. With a queue this check begins only after the job
        // is handed over, so the drawn figure cannot be the smaller one.
        const double drawn =
            bench::untilDrawn(window, clock, [&] { return shown(QStringLiteral("noReadyText")) != nullptr; });
        const double deliverStall = probe.stopMs();
        if (printing)
            std::printf("deliver-enter-to-print-job-ms[%d] %.1f\n", round, handed);
        std::printf("deliver-enter-to-page-drawn-ms[%d] %.1f\ndeliver-enter-longest-ui-stretch-ms[%d] %.1f\n",
                    round, drawn, round, deliverStall);
        std::fflush(stdout);

        // The dashboard's figures after that delivery.
        probe.start();
        clock.start();
        QSignalSpy changed(&run.dashboard, &DashboardProvider::changed);
        run.dashboard.refresh();
        waitFor([&] { return !run.dashboard.isLoading(); });
        const double dashboard = clock.nsecsElapsed() / 1e6;
        std::printf("dashboard-refresh-ms[%d] %.1f\ndashboard-refresh-longest-ui-stretch-ms[%d] %.1f\n",
                    round, dashboard, round, probe.stopMs());
        std::fflush(stdout);

        // Without a queue the receipt asks where to save it: not this run's question.
        if (!printing) {
            waitFor([&] {
                for (QObject *o : window->findChildren<QObject *>(QStringLiteral("receiptSaveDialog")))
                    if (o->property("opened").toBool())
                        return true;
                return false;
            });
            // Sent only once the save dialog is fully open, so that Escape dismisses the dialog
            // and not the page.
            QTest::keyClick(window, Qt::Key_Escape);
        }
        // Tests visible rather than opened, because a popup stays visible during its exit
        // transition. Both dialogs must be completely gone before the next Escape, which is meant
        // for the page.
        waitFor([&] {
            for (QObject *o : window->findChildren<QObject *>(QStringLiteral("receiptSaveDialog")))
                if (o->property("visible").toBool())
                    return false;
            for (QObject *o : window->findChildren<QObject *>(QStringLiteral("deliverAllDialog")))
                if (o->property("visible").toBool())
                    return false;
            return settled();
        });
        QTest::keyClick(window, Qt::Key_Escape);
        // The next round searches in the families list, so the details page has to be gone and the
        // stack at rest first.
        waitFor([&] { return !find(QStringLiteral("SubscriberDetailsScreen")) && settled(); });
    }
    if (printing) {
        // cups-pdf writes each file a moment after the job is handed over.
        QElapsedTimer t;
        t.start();
        // With 2 files there before and 3 rounds this waits for 5. Running past 20 seconds is not
        // an error: whatever has arrived by then is cleaned up.
        while (printqueue::jobFiles().size() < jobsBefore.size() + kRounds && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QStringList jobs = printqueue::jobFiles();
        for (const QString &f : jobs)
            if (!jobsBefore.contains(f))
                QFile::remove(f);
    }
    return 0;
}
