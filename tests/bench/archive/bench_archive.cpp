// Figures for the archive tab at 10,000 families (printed, never asserted):
// choosing a ration whose snapshot holds 10,000 families, with 10,000
// delivery records, up to the drawn list (first choice of a ration, and a
// ration whose snapshots were read before), its parts on their own, and one
// search keystroke up to the next drawn frame.
// Run through scripts/bench-archive.sh.

#include "../BenchKit.h"
#include "presentation/screens/history/HistoryReport.h"
#include "presentation/screens/history/HistoryViewModel.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "support/Backend.h"
#include "support/UiWindow.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <vector>

// Everything runs on the user-interface thread: the program seeds the fixture's backend, times the
// services one by one, then loads the history screen and drives its view model and search field
// directly. Waiting is done by loops that turn the event loop themselves and check a condition
// between turns, so handlers and bindings run inside the measured time. The waits for data also
// feed longestTurnMs, which has to be zeroed before each choice it is reported for. A screen that
// does not load, or a month or ration whose data does not come, ends the run with exit code 1.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const int kFamilies = bench::familiesAsked();
constexpr int kRations = 5; // more than the snapshot cache keeps, so each first choice reads

QString nameFor(int i)
{
    static const QStringList first{QStringLiteral("محمد"), QStringLiteral("علي"),  QStringLiteral("حسين"),
                                   QStringLiteral("عباس"), QStringLiteral("كاظم"), QStringLiteral("جاسم"),
                                   QStringLiteral("زينب"), QStringLiteral("فاطمة")};
    static const QStringList last{QStringLiteral("الموسوي"), QStringLiteral("الربيعي"),
                                  QStringLiteral("التميمي"), QStringLiteral("الجبوري"),
                                  QStringLiteral("العبيدي")};
    return first[i % first.size()] + QLatin1Char(' ') + last[(i / 8) % last.size()] + QLatin1Char(' ') +
           QString::number(i);
}

// Returns false when no frame was swapped in time. The callers here don't check that, so a frame
// that never comes shows up as a figure about 5 seconds too long, not as a failure.
bool waitFrame(QQuickWindow *w, int timeout = 5000)
{
    bool swapped = false;
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
    // Asks for a frame even if nothing in the scene changed; without it a still window might never
    // swap and the loop would run to its timeout.
    w->update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < timeout)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(c);
    return swapped;
}

// The longest time the event loop was held by one turn while waiting: the
// longest the window could not draw.
double longestTurnMs = 0;

template <typename Pred> bool waitUntil(Pred pred, int timeout = 60000)
{
    QElapsedTimer t, turn;
    t.start();
    while (!pred() && t.elapsed() < timeout) {
        turn.start();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        longestTurnMs = std::max(longestTurnMs, turn.nsecsElapsed() / 1e6);
    }
    return pred();
}

struct Spread
{
    double median = 0, min = 0, max = 0;
};
// Takes a copy, since it sorts. With an even number of samples the median is the upper of the
// middle two: ten samples give index 5, the sixth smallest. No samples give all zeros.
Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// 10,000 families, then kRations rations of May 2024 each holding all of them
// in its snapshot, and a delivery record of every family for every ration.
QStringList seed(support::Backend &fx)
{
    const support::Families seeded =
        fx.addFamilies(kFamilies, 2, [](int i) { return nameFor(i).toStdString(); });
    sb::Json snapshot = sb::Json::array();
    for (const sb::Json &row : seeded.rows)
        snapshot.push_back(Subscriber::fromSupabase(row).toMap());
    QStringList rations;
    for (int r = 0; r < kRations; ++r) {
        support::RationRow ration;
        ration.number = std::to_string(r + 1);
        ration.date = "2024-05-" + std::to_string(10 + r) + "T09:00:00";
        ration.items = {{"flour", {{"name", "طحين"}, {"adultQuota", 9}, {"unit", "كغم"}}},
                        {"rice", {{"name", "رز"}, {"adultQuota", 3}, {"unit", "كغم"}}}};
        ration.families = snapshot;
        const std::string id = fx.addRationRow(ration);
        rations << QString::fromStdString(id);
        support::addDeliveries(*fx.client(), id, seeded.ids, "2024-05", [](int) {
            return sb::Json{{"flour", {{"name", "طحين"}, {"quotaUsed", 27}, {"unit", "كغم"}}}};
        });
    }
    return rations;
}

// The parts of one first choice on their own, on a client of their own (an
// empty snapshot cache): the snapshot read and decoded, the delivery times
// read, and the report built and sorted.
void parts(support::Backend &fx, const QString &rationId)
{
    Services services(fx.client());
    QElapsedTimer t;
    t.start();
    const RationSnapshots snapshots = QCoro::waitFor(services.rations()->snapshots(rationId));
    const double snapshotMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const QHash<QString, QDateTime> times =
        QCoro::waitFor(services.deliveries()->deliveryTimesOfRation(rationId));
    const double timesMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const QList<history::HistoryResult> results = history::buildResults(snapshots.families, times);
    const double buildMs = t.nsecsElapsed() / 1e6;
    t.restart();
    const QList<DeliveryRecord> whole = QCoro::waitFor(services.deliveries()->deliveriesOfRation(rationId));
    const double wholeMs = t.nsecsElapsed() / 1e6;
    std::printf("part snapshot-read-and-decode-ms %.1f (%lld families)\n", snapshotMs,
                static_cast<long long>(snapshots.families.size()));
    std::printf(
        "part delivery-times-read-ms %.1f (%lld records; every column through the tree reader: %.1f ms)\n",
        timesMs, static_cast<long long>(times.size()), wholeMs);
    std::printf("part build-and-sort-ms %.1f (%lld results)\n", buildMs,
                static_cast<long long>(results.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    QElapsedTimer seeding;
    seeding.start();
    const QStringList rations = seed(fx);
    std::printf("seeded %d families, %d rations with %d delivery records each in %lld ms\n", kFamilies,
                kRations, kFamilies, static_cast<long long>(seeding.elapsed()));
    parts(fx, rations.first());

    // The run's objects for the screens, made as the run makes them: just before its window.
    uitest::RunObjects run(fx.services(), uitest::runSettings());
    QQuickView view;
    sbui::setUpEngine(*view.engine());
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(420, 780);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        std::fprintf(stderr, "the window was never exposed\n");
        return 1;
    }
    view.setSource(
        QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/screens/history/HistoryScreen.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "%s\n", qPrintable(uitest::describe(view.errors())));
        return 1;
    }
    auto *vm = view.rootObject()->findChild<HistoryViewModel *>();
    QQuickItem *list = uitest::find(view.rootObject(), QStringLiteral("resultList"));
    vm->chooseMonth(2024, 5);
    if (!waitUntil([&] { return !vm->loading() && vm->rationLabels().size() == kRations; })) {
        std::fprintf(stderr, "the month's rations did not come\n");
        return 1;
    }

    // Each choice (the drop-down's call) is timed up to the first frame drawn
    // with the whole list; a choice empties the list before its answer comes.
    std::vector<double> cold, warm, turns;
    double blocked = 0;
    for (int round = 0; round < 2 * kRations; ++round) {
        const int index = round % kRations;
        longestTurnMs = 0;
        QElapsedTimer t;
        t.start();
        vm->chooseRation(index);
        const double callMs = t.nsecsElapsed() / 1e6; // the UI thread is held at least this long
        if (!waitUntil([&] { return list->isVisible() && list->property("count").toInt() == kFamilies; })) {
            std::fprintf(stderr, "the list did not come (round %d)\n", round);
            return 1;
        }
        waitFrame(&view);
        const double ms = t.nsecsElapsed() / 1e6;
        blocked = std::max(blocked, callMs);
        (round < kRations ? cold : warm).push_back(ms);
        turns.push_back(longestTurnMs);
        std::printf("choose-ration %d %s to-drawn-list-ms %.1f longest-event-loop-turn-ms %.1f\n", index + 1,
                    round < kRations ? "first" : "again", ms, longestTurnMs);
    }
    const Spread c = spread(cold), w = spread(warm);
    std::printf("choose-ration-to-drawn-list-ms first-choice median %.1f min %.1f max %.1f (%zu rations)\n",
                c.median, c.min, c.max, cold.size());
    std::printf("choose-ration-to-drawn-list-ms snapshots-kept median %.1f min %.1f max %.1f (%zu rations)\n",
                w.median, w.min, w.max, warm.size());
    const Spread turn = spread(turns);
    std::printf(
        "choose-ration call-ms max %.2f; longest event-loop turn while choosing median %.1f max %.1f ms\n",
        blocked, turn.median, turn.max);

    QQuickItem *field = uitest::find(view.rootObject(), QStringLiteral("searchField"));
    const QStringList typed{QStringLiteral("م"),     QStringLiteral("مح"),     QStringLiteral("محمد"),
                            QStringLiteral("محمد "), QStringLiteral("محمد ا"), QStringLiteral("1"),
                            QStringLiteral("10"),    QStringLiteral("100"),    QString(),
                            QStringLiteral("x")};
    std::vector<double> frames;
    for (const QString &text : typed) {
        QElapsedTimer k;
        k.start();
        vm->setSearchText(text);
        const double model = k.nsecsElapsed() / 1e6;
        vm->setSearchText(QString());
        waitFrame(&view);
        k.restart();
        field->setProperty("text", text);
        const double viaField = k.nsecsElapsed() / 1e6;
        waitFrame(&view);
        const double toFrame = k.nsecsElapsed() / 1e6;
        frames.push_back(toFrame);
        std::printf("keystroke \"%s\" shown %d re-filter-ms %.2f field-ms %.2f to-next-frame-ms %.2f\n",
                    qPrintable(text), vm->results()->count(), model, viaField, toFrame);
        field->setProperty("text", QString());
        waitFrame(&view);
    }
    const Spread f = spread(frames);
    std::printf("keystroke-to-next-frame-ms median %.2f max %.2f (%zu keystrokes over %d results)\n",
                f.median, f.max, frames.size(), kFamilies);
    return 0;
}
