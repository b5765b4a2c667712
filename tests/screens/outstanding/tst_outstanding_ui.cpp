// "من لم يستلم بعد" against the real local backend: what the view-model shows
// of the backend's reckoning (totals beside the store, the shortfall, the
// search and the filters), and on the real screens the list shrinking as a
// family is served at the counter.

#include "Backend.h"
#include "UiWindow.h"
#include "presentation/FamilyNoticeSender.h"
#include "presentation/RationSheetPrinter.h"
#include "presentation/screens/outstanding/OutstandingViewModel.h"
#include "qmlsingletons.h"
#include "services/FamilyNotices.h"
#include "services/NoticeService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/SubscriberService.h"

#include <QDesktopServices>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Builds families, rations and deliveries on the backend and checks what becomes of them at two
// levels. Some tests drive OutstandingViewModel, FamilyNoticeSender or RationSheetPrinter directly
// and wait for their signals; the others open screens in the one window made by initTestCase() and
// tap through them. That window, the run objects and the message bar are shared by all tests, so
// each begins with a new agent, whose data is its own, and those that open pages close them again
// at the end. The expected quantities follow from the quotas in addRation(), times the persons of
// a family.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

namespace {
// What a test remembers of a family it has added: enough to write it into a ration's snapshot, to
// address its deliveries by id and to compare the names and cards shown later.
struct SnapshotFamily
{
    QString id;
    QString name;
    QString card;
    int persons = 1;
};
} // namespace

// What the desktop was asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order of opening, so a test can tell the first chat from the second by index.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices calls this by the name given to setUrlHandler(), so it has to stay a slot
    // taking one QUrl.
    void open(const QUrl &url) { opened << url; }
};

class TestOutstandingUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // A small QML object whose functions let C++ drive the navigator; made in initTestCase().
    std::unique_ptr<QObject> opener;
    QQuickWindow *window = nullptr;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }
    // Asked anew on each call, as newAgent() changes the signed-in user between tests.
    QString agent() const { return client()->auth()->currentUserId(); }

    // Adds the family to the backend and returns it with the id given there. The phone goes to the
    // family's own row only; the snapshot written by addRation() carries a fixed number.
    SnapshotFamily family(const QString &name, const QString &card, int persons,
                          const QString &phone = QStringLiteral("07700000000"))
    {
        return {Fixture::get().addFamily({name, card, persons, QStringLiteral("active"), 0, phone}), name,
                card, persons};
    }

    // Rice (quota 2) and flour (quota 9), with `received` in store.
    Ration addRation(const sb::Json &received, const QList<SnapshotFamily> &families)
    {
        // The ration keeps its own copy of the families it was made for, each under the id of its
        // row in subscribers, which is what ties deliveries and notices to it.
        sb::Json snapshot = sb::Json::array();
        for (const SnapshotFamily &f : families) {
            sb::Json members = sb::Json::array();
            // The expected figures count each of these members at the adult quota: 3 persons are
            // due 3 x 2 = 6 of rice and 3 x 9 = 27 of flour.
            for (const QString &m : Subscriber::membersForSize(f.persons))
                members.push_back(m.toStdString());
            snapshot.push_back({{"id", f.id.toStdString()},
                                {"user_id", agent().toStdString()},
                                {"headOfHouseholdName", f.name.toStdString()},
                                {"phone", "07700000000"},
                                {"rationCardNumber", f.card.toStdString()},
                                {"familyMembers", members},
                                {"status", "active"},
                                {"createdAt", "2026-01-01T00:00:00.000Z"}});
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = "7";
        row["rationDate"] = "2026-12-01T00:00:00.000";
        row["yearMonth"] = "2026-12";
        // Keyed by the same item keys as items_snapshot, rice and flour; a quantity under another
        // key would match no item.
        row["itemQuantities"] = received;
        row["items_snapshot"] = sb::Json::parse(R"({
            "rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"}})");
        row["subscribers_snapshot"] = snapshot;
        QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row));
        // Read back through the service so that the test holds a Ration as the application sees
        // it, with its id. Taking the first is right because a test adds one ration to an agent
        // who had none.
        return QCoro::waitFor(Fixture::get().services()->rations()->rationsNewestFirst()).constFirst();
    }

    // Records a delivery in which each item is either handed over or not. An item left out of the
    // flags stays owed, so {"rice": true} leaves the family's flour outstanding.
    void deliver(const QString &familyId, const QString &rationId, const sb::Json &delivered)
    {
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    // One field of every line, as text. Booleans come out as "true" and "false", which is what the
    // checks of "short" compare with.
    static QStringList column(const QVariantList &lines, const char *key)
    {
        QStringList out;
        for (const QVariant &l : lines)
            out << l.toMap().value(QLatin1String(key)).toString();
        return out;
    }

    // In row order, so comparing the result checks the sorting along with the filtering.
    static QStringList names(const OutstandingListModel *m)
    {
        QStringList out;
        for (const auto &r : m->rows())
            out << r.name;
        return out;
    }

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    // Null both for a missing item and for a hidden one, so it can serve as the condition of a
    // polling check before the same item is tapped.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // The page on top of the stack, or null while there is no stack or no page; callers test it
    // before asking for its name.
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // False while the stack runs a push or pop transition, when pages are still moving and a tap
    // could miss its target.
    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    // Searches objects and not items, because a popup is no item itself and find() would miss it.
    // Several dialogs may share the name, so one that is open is enough.
    bool dialogOpen(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("opened").toBool())
                return true;
        return false;
    }

    // Stricter than dialogOpen() being false: a popup stops being opened when its closing
    // transition begins but stays visible until that ends. True as well when no such dialog
    // exists.
    bool dialogGone() const
    {
        for (QObject *o : window->findChildren<QObject *>(QStringLiteral("deliveryDialog")))
            if (o->property("visible").toBool())
                return false;
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // Made before the engine, whose Main.qml uses these objects while loading, and released
        // after it in cleanupTestCase().
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 820);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Made in the same engine as the window: QML singletons exist once per engine, so a
        // navigator from another one would not move these pages.
        QQmlComponent helper(engine.get());
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                function open(ration) {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/outstanding/OutstandingScreen.qml"),
                                      { ration: ration }, null)
                }
                function closeAll() { AppNavigator.closeAll() }
            })",
                       QUrl());
        opener.reset(helper.create());
        // A mistake in the inline QML shows up here with its errors, rather than later as pages
        // that never open.
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    void cleanupTestCase()
    {
        // The helper goes first, then the engine it was created in, and last the objects that the
        // QML is bound to.
        opener.reset();
        engine.reset();
        run.reset();
    }

    // The totals still owed beside the store (received less handed out), a
    // shortfall marked where the store cannot cover them; the search (Arabic
    // folding) and the three filters.
    void figuresAndFilters()
    {
        Fixture::get().newAgent();
        const SnapshotFamily a = family(QStringLiteral("أحمد كاظم"), QStringLiteral("501"), 3);
        const SnapshotFamily b = family(QStringLiteral("زينب علي"), QStringLiteral("502"), 2);
        const SnapshotFamily c = family(QStringLiteral("مرتضى جبار"), QStringLiteral("503"), 1);
        const SnapshotFamily d = family(QStringLiteral("هدى سلمان"), QStringLiteral("504"), 4);
        const Ration ration = addRation(sb::Json::parse(R"({"rice": 20, "flour": 60})"), {a, b, c, d});
        deliver(b.id, ration.id, sb::Json::parse(R"({"rice": true})"));
        deliver(d.id, ration.id, sb::Json::parse(R"({"rice": true, "flour": true})"));
        // C goes through a contractor.
        const sb::Json contractor = QCoro::waitFor(
            client()
                ->from(QStringLiteral("contractors"))
                .insert({{"user_id", agent().toStdString()}, {"name", "أبو علي"}}, QStringLiteral("id")));
        sb::Json link = sb::Json::object();
        // The insert may answer with an array of rows or with a single object; the id is taken
        // from either.
        link["contractor_id"] = (contractor.is_array() ? contractor.at(0) : contractor).at("id");
        sb::Query q = client()->from(QStringLiteral("subscribers"));
        q.eq(QStringLiteral("id"), c.id.toStdString());
        QCoro::waitFor(q.update(link));

        OutstandingViewModel vm;
        vm.setMessageBar(&run->messageBar);
        vm.setRation(ration);
        // In place before setServices(), after which the load is awaited, so its end cannot slip
        // by unseen. The ration is set by then too.
        QSignalSpy ended(&vm, &OutstandingViewModel::loadEnded);
        vm.setServices(Fixture::get().services());
        QVERIFY(ended.wait(20000));
        // Three of four: the delivery to D covered both items, so nothing is owed to it.
        QCOMPARE(vm.openCount(), 3);
        QCOMPARE(names(vm.families()), (QStringList{a.name, b.name, c.name}));
        // Row 1 is B, two persons with the rice already taken, which leaves 2 x 9 = 18 of flour.
        QCOMPARE(vm.families()->data(vm.families()->index(1), OutstandingListModel::OwedRole).toString(),
                 QStringLiteral("طحين 18 كغم"));
        QCOMPARE(vm.families()->data(vm.families()->index(0), OutstandingListModel::StateRole).toString(),
                 QStringLiteral("لم يستلم شيئاً"));
        QCOMPARE(vm.families()->data(vm.families()->index(1), OutstandingListModel::StateRole).toString(),
                 QStringLiteral("استلم جزءاً"));
        // Rice: owed 6 + 2 = 8; handed out 4 + 8 = 12, so 8 left: covered.
        // Flour: owed 27 + 18 + 9 = 54; handed out 36, so 24 left: 30 short.
        QCOMPARE(column(vm.totals(), "name"), (QStringList{"رز", "طحين"}));
        QCOMPARE(column(vm.totals(), "owed"), (QStringList{"8 كغم", "54 كغم"}));
        QCOMPARE(column(vm.totals(), "left"), (QStringList{"8 كغم", "24 كغم"}));
        QCOMPARE(column(vm.totals(), "short"), (QStringList{"false", "true"}));
        QCOMPARE(column(vm.totals(), "shortBy").at(1), QStringLiteral("30 كغم"));

        // Searching folds the hamza: "احمد" finds "أحمد"; a card number too.
        vm.setSearchText(QStringLiteral("احمد"));
        QCOMPARE(names(vm.families()), QStringList{a.name});
        vm.setSearchText(QStringLiteral("503"));
        QCOMPARE(names(vm.families()), QStringList{c.name});
        // Cleared before the filters are tried, as a card number left in the search would narrow
        // their results as well.
        vm.setSearchText(QString());
        vm.setFilter(OutstandingViewModel::ReceivedPart);
        QCOMPARE(names(vm.families()), QStringList{b.name});
        vm.setFilter(OutstandingViewModel::ReceivedNothing);
        // A and C have no delivery at all. B is left out although it is still owed flour, since
        // part of its share was taken.
        QCOMPARE(names(vm.families()), (QStringList{a.name, c.name}));
        vm.setFilter(OutstandingViewModel::ThroughContractor);
        // Setting a filter replaces the one before. C also received nothing, so the two groups
        // overlap: the filters do not divide the list into separate parts.
        QCOMPARE(names(vm.families()), QStringList{c.name});
        // Counts the ration's open families, whatever the filter leaves in view: one row here,
        // still three open.
        QCOMPARE(vm.openCount(), 3);
    }

    // From the list to the counter and back: the family served in full is
    // gone from the list, which followed the delivery by itself.
    void shrinksWhenServedAtTheCounter()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        const SnapshotFamily a = family(QStringLiteral("علي حسين"), QStringLiteral("601"), 3);
        const SnapshotFamily b = family(QStringLiteral("فاطمة كريم"), QStringLiteral("602"), 2);
        const SnapshotFamily c = family(QStringLiteral("مهدي صالح"), QStringLiteral("603"), 1);
        const Ration ration = addRation(sb::Json::parse(R"({"rice": 50, "flour": 40})"), {a, b, c});
        deliver(b.id, ration.id, sb::Json::parse(R"({"rice": true})"));

        // A QML function without parameter types takes QVariant, so the ration is wrapped in one
        // and the argument declared as such.
        QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QVariant, QVariant::fromValue(ration)));
        // Rows are numbered from 0, so the third one showing means that all three families have
        // arrived.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("outstandingRow2")), 20000);
        QTRY_VERIFY(settled());
        // Three rows although B has its rice: a partly served family stays on the list until the
        // last item is handed over.
        QCOMPARE(find(QStringLiteral("outstandingList"))->property("count").toInt(), 3);
        QVERIFY(shown(QStringLiteral("totalLine1")));
        QVERIFY(uitest::shoot(window, QStringLiteral("outstanding-list.png")));

        // The first row is علي حسين: to the counter, everything handed over.
        QCOMPARE(find(QStringLiteral("outstandingRow0"))->property("name").toString(), a.name);
        QVERIFY(uitest::tap(shown(QStringLiteral("outstandingRow0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("SubscriberDetailsScreen"),
                                 20000);
        QTRY_VERIFY(settled());
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deliverButton0")), 20000);
        QVERIFY(uitest::tap(shown(QStringLiteral("deliverButton0"))));
        QTRY_VERIFY(dialogOpen(QStringLiteral("deliveryDialog")));
        QTRY_VERIFY(find(QStringLiteral("selectAllBox")));
        QVERIFY(uitest::tap(find(QStringLiteral("selectAllBox"))));
        // The box has to reach Checked before confirming. A partial state, or a confirmation sent
        // too early, would record less than the full share and the family would rightly stay on
        // the list.
        QTRY_COMPARE(find(QStringLiteral("selectAllBox"))->property("checkState").toInt(), int(Qt::Checked));
        QVERIFY(uitest::tap(find(QStringLiteral("confirmDeliveryButton"))));
        // The bar was hidden at the start of the test, so this text comes from the delivery just
        // confirmed.
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم تحديث حالة التسليم بنجاح."),
                                  20000);

        // The dialog's closing transition over (until then it takes the clicks).
        QTRY_VERIFY_WITH_TIMEOUT(!dialogOpen(QStringLiteral("deliveryDialog")) && dialogGone(), 20000);
        // Looked up below the top page only, because the list page waits underneath in the stack
        // and may hold a button of the same name.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("OutstandingScreen"), 20000);
        QTRY_VERIFY(settled());
        // The test asks for no reload; the list has to drop the row on its own, which may take a
        // round trip to the backend.
        QTRY_COMPARE_WITH_TIMEOUT(find(QStringLiteral("outstandingList"))->property("count").toInt(), 2,
                                  20000);
        // The remaining rows move up and are renumbered; a drawn frame lets that finish before
        // they are read by index.
        QVERIFY(uitest::nextFrame(window));
        QCOMPARE(find(QStringLiteral("outstandingRow0"))->property("name").toString(), b.name);
        QCOMPARE(find(QStringLiteral("outstandingRow1"))->property("name").toString(), c.name);
        QVERIFY(uitest::shoot(window, QStringLiteral("outstanding-after-counter.png")));
        // Leaves the shared window on its main page for the next test.
        QMetaObject::invokeMethod(opener.get(), "closeAll");
    }

    // "التالي" opens one chat after another down the list shown, passes over
    // a family without a number a chat can take, marks each family told with
    // its time and keeps the notice with it; a list opened again shows the
    // marks, and the walk has nobody left to tell.
    void walkOpensChatsInOrder()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        // Three kinds of phone text: a local number with spaces, words instead of a number, and a
        // foreign number with its country code.
        const SnapshotFamily a =
            family(QStringLiteral("كاظم جواد"), QStringLiteral("701"), 2, "0770 111 2222");
        const SnapshotFamily b =
            family(QStringLiteral("سلمى هادي"), QStringLiteral("702"), 1, QStringLiteral("لا يوجد رقم"));
        const SnapshotFamily c =
            family(QStringLiteral("ليث نعمة"), QStringLiteral("703"), 3, "+46 70 123 45 67");
        const Ration ration = addRation(sb::Json::parse(R"({"rice": 50, "flour": 90})"), {a, b, c});

        UrlCatcher catcher;
        // From here on an https address opened through QDesktopServices lands in the catcher and
        // not in a browser.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        // handlerQuery() gives access to a replaceable function; the present one is kept to be put
        // back.
        const notices::HandlerQuery kept = notices::handlerQuery();
        // Answers that only https can be opened, so the outcome does not depend on what is
        // installed on the test machine.
        notices::handlerQuery() = [](const QString &scheme) { return scheme == QLatin1String("https"); };
        // A failed check returns from the test at once, so the clean-up cannot stand at its end.
        // Declared after the catcher, the guard runs before it is destroyed and no handler is left
        // pointing at it.
        const auto restore = qScopeGuard([&] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            notices::handlerQuery() = kept;
        });

        QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QVariant, QVariant::fromValue(ration)));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("outstandingRow2")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(find(QStringLiteral("walkLabel"))->property("text").toString(),
                 QStringLiteral("إبلاغ العوائل بوصول الحصة، التالي: ") + a.name);

        QVERIFY(uitest::tap(shown(QStringLiteral("tellNextButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 1, 20000);
        // The address carries the message percent-encoded as UTF-8, so the expected text is
        // encoded the same way. Two persons are due 2 x 2 = 4 of rice and 2 x 9 = 18 of flour.
        const QString firstText = QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral(
            "السلام عليكم كاظم جواد، وصلت الحصة رقم 7، يرجى الحضور لاستلامها: رز 4 كغم، طحين 18 كغم.")));
        // The local number loses its spaces and its leading 0 and gains the country code: 0770 111
        // 2222 becomes 9647701112222.
        QCOMPARE(QString::fromLatin1(catcher.opened.at(0).toEncoded()),
                 QStringLiteral("https://wa.me/9647701112222?text=") + firstText);
        QTRY_VERIFY_WITH_TIMEOUT(
            uitest::find<QQuickItem>(find(QStringLiteral("outstandingRow0")), QStringLiteral("toldLabel"))
                ->isVisible(),
            20000);
        // The label names B although it has no usable number; that it must be skipped is only
        // found at the next tap.
        QTRY_COMPARE(find(QStringLiteral("walkLabel"))->property("text").toString(),
                     QStringLiteral("إبلاغ العوائل بوصول الحصة، التالي: ") + b.name);

        // سلمى has no number: passed over, and said so; ليث is told.
        QVERIFY(uitest::tap(shown(QStringLiteral("tellNextButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(catcher.opened.size(), 2, 20000);
        // A number that already has a country code keeps it and loses only the plus sign and the
        // spaces, so no 964 is put before 46.
        QVERIFY(
            catcher.opened.at(1).toString().startsWith(QStringLiteral("https://wa.me/46701234567?text=")));
        QVERIFY(run->messageBar.text().contains(b.name));
        QTRY_VERIFY_WITH_TIMEOUT(
            uitest::find<QQuickItem>(find(QStringLiteral("outstandingRow2")), QStringLiteral("toldLabel"))
                ->isVisible(),
            20000);
        // Passing over a family is not telling it: its row stays unmarked.
        QVERIFY(
            !uitest::find<QQuickItem>(find(QStringLiteral("outstandingRow1")), QStringLiteral("toldLabel"))
                 ->isVisible());
        // The walk has passed B and reached the end of the list, so the button is off even though
        // B was never told.
        QTRY_VERIFY(!find(QStringLiteral("tellNextButton"))->isEnabled());
        QVERIFY(uitest::shoot(window, QStringLiteral("outstanding-walk.png")));

        // Kept with the families, on the backend.
        const auto told = QCoro::waitFor(Fixture::get().services()->notices()->toldOfRation(ration.id));
        QCOMPARE(told.size(), 2);
        QVERIFY(told.contains(a.id) && told.contains(c.id));
        const QList<FamilyNotice> ofA =
            QCoro::waitFor(Fixture::get().services()->notices()->noticesOfFamily(a.id));
        QCOMPARE(ofA.size(), 1);
        QCOMPARE(ofA.at(0).rationId, ration.id);
        QVERIFY(ofA.at(0).message.startsWith(QStringLiteral("السلام عليكم كاظم جواد")));

        // Opened again: the marks come from the backend; nobody is told twice.
        QMetaObject::invokeMethod(opener.get(), "closeAll");
        // The old page has to be gone first, or its rows would satisfy the wait below before the
        // new page had loaded anything.
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("OutstandingScreen")), 20000);
        QMetaObject::invokeMethod(opener.get(), "open", Q_ARG(QVariant, QVariant::fromValue(ration)));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("outstandingRow2")), 20000);
        QTRY_VERIFY(settled());
        // Not polled: once the rows are shown and the page has settled, the marks are expected to
        // be on them.
        QVERIFY(uitest::find<QQuickItem>(find(QStringLiteral("outstandingRow0")), QStringLiteral("toldLabel"))
                    ->isVisible());
        // The walk starts at B again. Only the notices are kept, not the fact that a family was
        // passed over.
        QCOMPARE(find(QStringLiteral("walkLabel"))->property("text").toString(),
                 QStringLiteral("إبلاغ العوائل بوصول الحصة، التالي: ") + b.name);
        QMetaObject::invokeMethod(opener.get(), "closeAll");
    }

    // From the family page, one notice at a time: what it is still due of
    // the latest ration, what it received of it, its debt; each opened as a
    // chat (SMS where only SMS is there) and kept with the family.
    void noticeFromTheFamilyPage()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        const SnapshotFamily a = family(QStringLiteral("رنا فالح"), QStringLiteral("801"), 2, "07801234567");
        const Ration ration = addRation(sb::Json::parse(R"({"rice": 50, "flour": 90})"), {a});
        deliver(a.id, ration.id, sb::Json::parse(R"({"rice": true})"));
        sb::Query q = client()->from(QStringLiteral("subscribers"));
        q.eq(QStringLiteral("id"), a.id.toStdString());
        // Written before the family is read below, so that the Subscriber handed to the sender
        // carries the debt.
        QCoro::waitFor(q.update({{"debt_amount", 25000}}));
        const Subscriber subscriber =
            QCoro::waitFor(Fixture::get().services()->subscribers()->familyById(a.id));

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("sms"), &catcher, "open");
        const notices::HandlerQuery kept = notices::handlerQuery();
        // The replaced query captures this list by reference, so changing it later in the test
        // changes what the sender believes can be opened. It is declared before the guard, which
        // puts the old query back while the list still exists.
        QStringList handlers{QStringLiteral("https")};
        notices::handlerQuery() = [&handlers](const QString &scheme) { return handlers.contains(scheme); };
        const auto restore = qScopeGuard([&] {
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            QDesktopServices::unsetUrlHandler(QStringLiteral("sms"));
            notices::handlerQuery() = kept;
        });

        FamilyNoticeSender sender;
        sender.setMessageBar(&run->messageBar);
        sender.setServices(Fixture::get().services());
        sender.setSettings(&run->settings);
        QSignalSpy sent(&sender, &FamilyNoticeSender::sent);
        // Takes the text after the first "=", which fits both forms of address, "?text=" for the
        // chat and "?body=" for SMS. Working on the encoded form keeps a "=" inside the message
        // from being mistaken for that one.
        const auto textOf = [](const QUrl &url) {
            const QString query = QString::fromLatin1(url.toEncoded());
            return QUrl::fromPercentEncoding(query.mid(query.indexOf(QLatin1Char('=')) + 1).toLatin1());
        };

        // The rice was handed over above, so the notice names the flour alone: 2 x 9 = 18.
        sender.send(QVariant::fromValue(subscriber), FamilyNoticeSender::RationArrived);
        // Each wait() needs a further emission, so the three notices are sent strictly one after
        // the other and the addresses can be read by index.
        QVERIFY(sent.wait(20000));
        QVERIFY(
            catcher.opened.at(0).toString().startsWith(QStringLiteral("https://wa.me/9647801234567?text=")));
        QCOMPARE(
            textOf(catcher.opened.at(0)),
            QStringLiteral("السلام عليكم رنا فالح، وصلت الحصة رقم 7، يرجى الحضور لاستلامها: طحين 18 كغم."));

        // The opposite view of the same delivery: what was taken, 2 x 2 = 4 of rice, without the
        // flour.
        sender.send(QVariant::fromValue(subscriber), FamilyNoticeSender::DeliverySummary);
        QVERIFY(sent.wait(20000));
        QCOMPARE(textOf(catcher.opened.at(1)),
                 QStringLiteral("السلام عليكم رنا فالح، تم تسليمكم من الحصة رقم 7: رز 4 كغم. شكراً لكم."));

        // With https no longer on offer the sender has to fall back to SMS, where the number keeps
        // its plus sign.
        handlers = QStringList{QStringLiteral("sms")};
        sender.send(QVariant::fromValue(subscriber), FamilyNoticeSender::DebtReminder);
        QVERIFY(sent.wait(20000));
        QVERIFY(catcher.opened.at(2).toString().startsWith(QStringLiteral("sms:+9647801234567?body=")));
        QVERIFY(textOf(catcher.opened.at(2)).contains(QStringLiteral("د.ع")));

        const QList<FamilyNotice> all =
            QCoro::waitFor(Fixture::get().services()->notices()->noticesOfFamily(a.id));
        QCOMPARE(all.size(), 3);
        // Gathered in a set, so the check does not rely on the order in which the notices come
        // back.
        QSet<int> kinds;
        for (const FamilyNotice &n : all)
            kinds.insert(int(n.kind));
        QCOMPARE(kinds, (QSet<int>{0, 1, 2}));
        const auto debt = std::find_if(all.begin(), all.end(), [](const FamilyNotice &n) {
            return n.kind == FamilyNotice::Kind::DebtReminder;
        });
        QCOMPARE(int(debt->channel), int(FamilyNotice::Channel::Sms));
        // A debt belongs to the family and not to one ration, so this notice names none.
        QVERIFY(debt->rationId.isEmpty());
        // The "arrived" notice counts as told of that ration.
        QVERIFY(QCoro::waitFor(Fixture::get().services()->notices()->toldOfRation(ration.id)).contains(a.id));
    }

    // The sheets gather the families asked for: all of the ration's with
    // what each is due, those still left with what each is still owed, one
    // contractor's, and after a pass only what his families took in it.
    void sheetsGatherTheirFamilies()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        // The families are added out of card order, 903, 901, 902, so a sheet that kept the order
        // of adding would fail the checks by card.
        const SnapshotFamily a = family(QStringLiteral("حسين علوان"), QStringLiteral("903"), 2);
        const SnapshotFamily b = family(QStringLiteral("بتول ناصر"), QStringLiteral("901"), 3);
        const SnapshotFamily c = family(QStringLiteral("جعفر صادق"), QStringLiteral("902"), 1);
        const Ration ration = addRation(sb::Json::parse(R"({"rice": 50, "flour": 90})"), {a, b, c});
        deliver(a.id, ration.id, sb::Json::parse(R"({"rice": true, "flour": true})"));
        deliver(b.id, ration.id, sb::Json::parse(R"({"rice": true})"));
        // Exists in memory only and is handed straight to the printer. Its subscribers carry
        // nothing but their ids, so the cards and quantities on the sheets cannot have come from
        // them.
        Contractor contractor;
        contractor.id = QStringLiteral("k");
        contractor.name = QStringLiteral("أبو حيدر");
        for (const SnapshotFamily &f : {a, c}) {
            Subscriber s;
            s.id = f.id;
            contractor.subscribers.append(s);
        }

        RationSheetPrinter printer;
        printer.setMessageBar(&run->messageBar);
        printer.setServices(Fixture::get().services());
        QSignalSpy ready(&printer, &RationSheetPrinter::documentReady);
        using Doc = printing::RationSheetDocument;
        // Turns the latest document into one line per family, card first and then rice and flour:
        // "901:6,27". It reads lastDocument() at each call, so it is used only after documentReady
        // has arrived for the sheet in question.
        const auto rows = [&] {
            QStringList out;
            for (const Doc::Family &f : printer.lastDocument()->families()) {
                QStringList q;
                for (double v : f.quantities)
                    q << QString::number(v);
                out << f.card + QLatin1Char(':') + q.join(QLatin1Char(','));
            }
            return out;
        };

        printer.printSignatureSheet(QVariant::fromValue(ration), RationSheetPrinter::AllFamilies,
                                    RationSheetPrinter::ByCard, true);
        QVERIFY(ready.wait(20000));
        // Deliveries do not count here: 903 is listed with its full share of 4 and 18 although it
        // has taken everything.
        QCOMPARE(rows(), (QStringList{"901:6,27", "902:2,9", "903:4,18"}));

        printer.printSignatureSheet(QVariant::fromValue(ration), RationSheetPrinter::StillLeft,
                                    RationSheetPrinter::ByCard, true);
        QVERIFY(ready.wait(20000));
        // 903 has left the sheet, and 901 shows 0 for the rice it took. The item keeps its column,
        // so the quantities stay under the right heading.
        QCOMPARE(rows(), (QStringList{"901:0,27", "902:2,9"}));

        printer.printContractorSignatureSheet(QVariant::fromValue(ration), QVariant::fromValue(contractor),
                                              true);
        QVERIFY(ready.wait(20000));
        QCOMPARE(printer.lastDocument()->title(), QStringLiteral("كشف التوقيع"));
        // His two families, 902 and 903, and not 901. The full share is listed, also for 903,
        // which was served before.
        QCOMPARE(rows(), (QStringList{"902:2,9", "903:4,18"}));

        // What was taken in the pass comes in as item keys per family id: here C with rice only.
        printer.printHandOver(QVariant::fromValue(ration), QVariant::fromValue(contractor),
                              {{c.id, QStringList{QStringLiteral("rice")}}}, true);
        QVERIFY(ready.wait(20000));
        QCOMPARE(printer.lastDocument()->title(), QStringLiteral("كشف تسليم المتعهد"));
        // C's 2 of rice and 0 for the flour it did not take. 903 is his family too but has no
        // entry in the pass, so it has no line.
        QCOMPARE(rows(), QStringList{"902:2,0"});
    }

    // The home screen's figures of the latest ration lead to its open list.
    void reachedFromTheHomeScreen()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        const SnapshotFamily a = family(QStringLiteral("نادية حمزة"), QStringLiteral("1001"), 2);
        addRation(sb::Json::parse(R"({"rice": 50, "flour": 90})"), {a});
        // A new agent's first visit asks him to set up; this one has.
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        // The home tab is chosen before the refresh, so that its body is there to show the
        // figures.
        run->navigation.setIndex(NavigationProvider::HomeTab);
        // The dashboard outlives the change of agent and could still hold an earlier one's
        // figures, so it is told to load again.
        run->dashboard.refresh();
        // The figures of this agent's ration drawn (the body is made again after each load).
        QTRY_VERIFY_WITH_TIMEOUT(!run->dashboard.isLoading() && shown(QStringLiteral("statsTitle")) &&
                                     shown(QStringLiteral("statsTitle"))->property("text").toString() ==
                                         QStringLiteral("متابعة توزيع الحصة رقم 7"),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("outstandingButton")), 20000);
        QTRY_VERIFY(settled());
        // The button may have been made only just now; after a drawn frame it has its final place
        // and the tap hits it.
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(shown(QStringLiteral("outstandingButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("OutstandingScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("outstandingRow0")), 20000);
        QCOMPARE(find(QStringLiteral("outstandingRow0"))->property("name").toString(), a.name);
        QMetaObject::invokeMethod(opener.get(), "closeAll");
        // Back to the families tab, so the shared navigation is not left on the home tab.
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
    }
};

QTEST_MAIN(TestOutstandingUi)
#include "tst_outstanding_ui.moc"
