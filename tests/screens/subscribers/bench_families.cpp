// Figures for the families tab at 10,000 families (printed, never asserted):
//   --screen  tab creation to the first drawn list, one search keystroke
//             (the model's re-filter alone, and up to the next drawn frame),
//             and one change of the feed from its frame to the list model;
//   --pdf     building the 10,000-family PDF: time and peak memory.
// Run through scripts/bench-families.sh.

#include "../../bench/BenchKit.h"
#include "Backend.h"
#include "UiWindow.h"
#include "presentation/screens/subscribers/SubscriberListModel.h"
#include "presentation/screens/subscribers/SubscribersViewModel.h"
#include "printing/FamilyListDocument.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/LiveFeed.h"
#include "services/backend/ClientPrivate.h"
#include "services/backend/RealtimeSocket.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QWebSocket>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

const int kFamilies = bench::familiesAsked();

long peakKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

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

int pdf()
{
    QList<Subscriber> list;
    for (int i = 0; i < kFamilies; ++i) {
        Subscriber s;
        s.id = QString::number(i);
        s.headOfHouseholdName = nameFor(i);
        s.rationCardNumber = QString::number(100000 + i);
        s.phone = QStringLiteral("0770%1").arg(i, 7, 10, QLatin1Char('0'));
        s.familyMembers = Subscriber::membersForSize(1 + i % 9);
        list << s;
    }
    printing::loadCairoFonts();
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    printing::FamilyListDocument doc(list, FilterOption::all, {});
    const QByteArray bytes = printing::toPdf(doc);
    const qint64 ms = t.elapsed();
    std::printf("pdf-families %d\npdf-pages %d\npdf-bytes %lld\npdf-build-ms %lld\npdf-peak-rss-mb "
                "%.1f\npdf-peak-rss-growth-mb %.1f\n",
                kFamilies, doc.pageCount(), static_cast<long long>(bytes.size()), static_cast<long long>(ms),
                peakKb() / 1024.0, (peakKb() - before) / 1024.0);
    return 0;
}

bool waitFrame(QQuickWindow *w, int timeout = 5000)
{
    bool swapped = false;
    auto c = QObject::connect(w, &QQuickWindow::frameSwapped, w, [&] { swapped = true; });
    w->update();
    QElapsedTimer t;
    t.start();
    while (!swapped && t.elapsed() < timeout)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    QObject::disconnect(c);
    return swapped;
}

struct Spread
{
    double median = 0, max = 0;
};
Spread spread(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.back()};
}

// One change of the feed at 10,000 families, timed from the arrival of its
// frame on the socket to the list model's row signal: the live list puts the
// row in place, the typed feed decodes that one row, the model shows it.
void feedChanges(support::Backend &fx, const QString &agent)
{
    QObject owner;
    sb::StreamSpec spec;
    spec.table = QStringLiteral("subscribers");
    spec.filterValue = agent;
    spec.orderColumn = QStringLiteral("headOfHouseholdName");
    sb::LiveList *live = fx.client()->stream(spec, &owner);
    // Each stage's clock is connected before the next stage's slots, so it
    // reads the time its stage finished.
    QElapsedTimer sinceFrame;
    double atList = 0, atFeed = 0, atModel = 0;
    bool shown = false;
    QObject::connect(live, &sb::LiveList::rowChanged, &owner,
                     [&] { atList = sinceFrame.nsecsElapsed() / 1e6; });
    LiveFeed<Subscriber> feed(
        live, &Subscriber::fromSupabase,
        [](const Subscriber &s) { return s.status != QLatin1String("inactive"); }, &owner);
    for (auto signal : {&LiveFeedBase::inserted, &LiveFeedBase::removed, &LiveFeedBase::updated})
        QObject::connect(&feed, signal, &owner, [&] { atFeed = sinceFrame.nsecsElapsed() / 1e6; });
    QObject::connect(&feed, &LiveFeedBase::moved, &owner, [&] { atFeed = sinceFrame.nsecsElapsed() / 1e6; });
    SubscriberListModel model;
    // As the families view-model wires them.
    QObject::connect(&feed, &LiveFeedBase::reset, &model, [&] { model.setSource(feed.records()); });
    QObject::connect(&feed, &LiveFeedBase::inserted, &model,
                     [&](int row) { model.insertSource(row, feed.records().at(row)); });
    QObject::connect(&feed, &LiveFeedBase::removed, &model, [&](int row) { model.removeSource(row); });
    QObject::connect(&feed, &LiveFeedBase::moved, &model,
                     [&](int from, int to) { model.moveSource(from, to, feed.records().at(to)); });
    QObject::connect(&feed, &LiveFeedBase::updated, &model,
                     [&](int row) { model.updateSource(row, feed.records().at(row)); });
    // The last row signal of the model ends the clock.
    const auto modelDone = [&] {
        atModel = sinceFrame.nsecsElapsed() / 1e6;
        shown = true;
    };
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, &owner, modelDone);
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &owner, modelDone);
    QObject::connect(&model, &QAbstractItemModel::rowsMoved, &owner, modelDone);
    QObject::connect(&model, &QAbstractItemModel::dataChanged, &owner, modelDone);

    QElapsedTimer ready;
    ready.start();
    while (!feed.isReady() && ready.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    if (!feed.isReady() || !feed.error().isEmpty()) {
        std::fprintf(stderr, "the feed did not arrive: %s\n", qPrintable(feed.error()));
        return;
    }
    auto *socket = sb::SupabaseClient::Private::of(fx.client())->realtime->findChild<QWebSocket *>();
    QObject::connect(socket, &QWebSocket::textFrameReceived, &owner, [&] { sinceFrame.start(); });

    sb::Query q = fx.client()->from(QStringLiteral("subscribers"));
    q.select(QStringLiteral("id")).eq(QStringLiteral("user_id"), agent.toStdString());
    const sb::Json ids = QCoro::waitFor(q.get());
    auto idAt = [&](int i) { return ids.at(size_t(i) * 997 % ids.size()).at("id").get<std::string>(); };

    const int kRounds = 15;
    std::vector<std::string> added;
    const struct
    {
        const char *name;
        std::function<void(int)> write;
    } kinds[] = {
        {"rename-moves",
         [&](int i) {
             QCoro::waitFor(fx.client()
                                ->from(QStringLiteral("subscribers"))
                                .eq(QStringLiteral("id"), idAt(i))
                                .update({{"headOfHouseholdName", nameFor(i * 7919 + 3).toStdString()}}));
         }},
        {"update-in-place",
         [&](int i) {
             QCoro::waitFor(fx.client()
                                ->from(QStringLiteral("subscribers"))
                                .eq(QStringLiteral("id"), idAt(i + 100))
                                .update({{"phone", "0780" + std::to_string(i)}}));
         }},
        {"insert",
         [&](int i) {
             added.push_back(fx.addFamily({nameFor(i * 31 + 11), QString::number(900000 + i)}).toStdString());
         }},
        {"delete",
         [&](int i) {
             QCoro::waitFor(fx.client()
                                ->from(QStringLiteral("subscribers"))
                                .eq(QStringLiteral("id"), added.at(size_t(i)))
                                .remove());
         }},
    };
    std::vector<double> all;
    for (const auto &kind : kinds) {
        std::vector<double> list, decoded, total;
        for (int i = 0; i < kRounds; ++i) {
            shown = false;
            kind.write(i);
            QElapsedTimer wait;
            wait.start();
            while (!shown && wait.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (!shown)
                continue;
            list.push_back(atList);
            decoded.push_back(atFeed);
            total.push_back(atModel);
        }
        all.insert(all.end(), total.begin(), total.end());
        const Spread l = spread(list), f = spread(decoded), t = spread(total);
        std::printf("live-change-%s frame-to-model-ms median %.3f max %.3f (live list %.3f, feed %.3f; %zu "
                    "changes, %lld shown)\n",
                    kind.name, t.median, t.max, l.median, f.median, total.size(),
                    static_cast<long long>(model.count()));
    }
    const Spread a = spread(all);
    std::printf("live-change-frame-to-model-ms median %.3f max %.3f (%zu changes)\n", a.median, a.max,
                all.size());
}

int screen()
{
    uitest::setUpOnce();
    support::Backend &fx = support::Backend::get();
    fx.newAgent();
    const std::string agent = fx.client()->auth()->currentUserId().toStdString();
    for (int start = 0; start < kFamilies; start += 1000) {
        sb::Json rows = sb::Json::array();
        for (int i = start; i < start + 1000; ++i) {
            rows.push_back({{"user_id", agent},
                            {"headOfHouseholdName", nameFor(i).toStdString()},
                            {"phone", "07700000000"},
                            {"rationCardNumber", std::to_string(100000 + i)},
                            {"familyMembers", {"فرد 1", "فرد 2"}},
                            {"status", i % 50 == 0 ? "suspended" : "active"},
                            {"notes", ""},
                            {"debt_amount", i % 7 == 0 ? 2500 : 0}});
        }
        QCoro::waitFor(fx.client()->from(QStringLiteral("subscribers")).insert(rows));
    }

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

    QElapsedTimer t;
    t.start();
    view.setSource(
        QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/screens/subscribers/SubscribersScreen.qml")));
    if (view.status() != QQuickView::Ready) {
        std::fprintf(stderr, "%s\n", qPrintable(uitest::describe(view.errors())));
        return 1;
    }
    QQuickItem *list = uitest::find(view.rootObject(), QStringLiteral("familyList"));
    while (!(list && list->isVisible() && list->property("count").toInt() > 0) && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    waitFrame(&view);
    std::printf("families %d\ntab-to-first-drawn-list-ms %lld\n", list->property("count").toInt(),
                static_cast<long long>(t.elapsed()));

    auto *vm = view.rootObject()->findChild<SubscribersViewModel *>();
    QQuickItem *field = uitest::find(view.rootObject(), QStringLiteral("searchField"));
    SubscriberListModel *model = vm->families();
    std::printf("search-index-bytes %lld (%.1f per family)\n", static_cast<long long>(model->searchBytes()),
                double(model->searchBytes()) / std::max(1, int(model->sourceCount())));
    // A search too long for a frame ends on the thread pool: its rows are
    // drawn at the frame after it ended.
    const auto settled = [&] {
        QElapsedTimer wait;
        wait.start();
        while (model->searching() && wait.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    bench::StallProbe probe;
    // One keystroke through the field: the time the field's change took on
    // this thread, to the next drawn frame, to the frame showing its rows,
    // and the longest stretch this thread stayed away from its event loop.
    const auto keystroke = [&](const QString &text, double model) {
        waitFrame(&view);
        probe.start();
        QElapsedTimer k;
        k.start();
        field->setProperty("text", text);
        const double modelViaField = k.nsecsElapsed() / 1e6;
        waitFrame(&view);
        const double toFrame = k.nsecsElapsed() / 1e6;
        if (vm->families()->searching()) {
            settled();
            waitFrame(&view);
        }
        const double toShown = k.nsecsElapsed() / 1e6;
        const double stretch = probe.stopMs();
        std::printf("keystroke \"%s\" shown %d re-filter-ms %.2f field-ms %.2f to-next-frame-ms %.2f "
                    "to-rows-drawn-ms %.2f longest-ui-stretch-ms %.2f\n",
                    qPrintable(text), vm->families()->count(), model, modelViaField, toFrame, toShown,
                    stretch);
    };
    // Each from an empty field: the whole list searched.
    const QStringList typed{
        QStringLiteral("ع"),     QStringLiteral("عل"), QStringLiteral("علي"), QStringLiteral("علي "),
        QStringLiteral("علي ا"), QStringLiteral("1"),  QStringLiteral("12"),  QString(),
        QStringLiteral("x")};
    for (const QString &text : typed) {
        QElapsedTimer k;
        k.start();
        vm->setSearch(text);
        const double model = k.nsecsElapsed() / 1e6;
        settled();
        vm->setSearch(QString()); // back, then the same keystroke through the field and a frame
        keystroke(text, model);
        field->setProperty("text", QString());
        settled();
        waitFrame(&view);
    }
    // Typed one character after another, then taken back one by one: each
    // keystroke narrows or widens the one before.
    std::printf("== typed in a row\n");
    const QString word = QStringLiteral("محمد الر");
    for (qsizetype n = 1; n <= word.size(); ++n)
        keystroke(word.left(n), 0);
    for (qsizetype n = word.size() - 1; n >= 0; --n)
        keystroke(word.left(n), 0);

    // The whole list again (a reconnection, or "all" chosen again) under a
    // search: the texts folded anew and searched on this thread.
    {
        const QList<Subscriber> all = model->shown();
        for (const QString &text : {QString(), QStringLiteral("علي")}) {
            field->setProperty("text", text);
            settled();
            waitFrame(&view);
            QElapsedTimer r;
            r.start();
            model->setSource(all);
            std::printf("new-source search \"%s\" shown %d set-source-ms %.2f\n", qPrintable(text),
                        model->count(), r.nsecsElapsed() / 1e6);
        }
        field->setProperty("text", QString());
        settled();
        waitFrame(&view);
    }

    // A family written elsewhere: from the write to the list showing it, through the change feed.
    {
        const int before = vm->families()->count();
        QElapsedTimer w;
        w.start();
        fx.addFamily({QStringLiteral("عائلة جديدة"), QStringLiteral("999999")});
        const qint64 written = w.elapsed();
        while (vm->families()->count() == before && w.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        waitFrame(&view);
        std::printf("live-insert write-ms %lld to-drawn-ms %lld\n", static_cast<long long>(written),
                    static_cast<long long>(w.elapsed()));
    }
    // What a change costs a reader of the whole list: all rows read into
    // records, inactive ones dropped, sorted by name (the figure to compare
    // with the one-change figures below).
    {
        sb::Query q = fx.client()->from(QStringLiteral("subscribers"));
        q.select().eq(QStringLiteral("user_id"), agent);
        const sb::Json rows = QCoro::waitFor(q.get());
        QElapsedTimer r;
        r.start();
        QList<Subscriber> list = Subscriber::listFromSupabase(rows);
        list.removeIf([](const Subscriber &s) { return s.status == QLatin1String("inactive"); });
        sortSubscribersByName(list);
        std::printf("live-change-read-and-sort-ms %.2f (%lld rows)\n", r.nsecsElapsed() / 1e6,
                    static_cast<long long>(list.size()));
    }
    view.setSource({}); // the screen's own feed stops competing for the thread
    feedChanges(fx, QString::fromStdString(agent));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--pdf")))
        return pdf();
    return screen();
}
