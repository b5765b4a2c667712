// The rations record and one ration's details against the real local backend:
// the figures reckoned from the ration's snapshots and its delivery records,
// the correction written back in integer or decimal form, the deletion that
// takes every record with the ration or leaves everything when it fails, and
// the whole road through the real screens.

#include "Backend.h"
#include "UiWindow.h"
#include "presentation/screens/rations/RationDetailsViewModel.h"
#include "presentation/screens/rations/RationFigures.h"
#include "presentation/screens/rations/RationsRecordViewModel.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/DeliveryService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/SubscriberService.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <sqlite3.h>

// Runs the ration view models, and then the QML screens that use them, against one local backend
// reached through Fixture::get(). A test signs in a new agent, seeds families, rations and
// delivery records straight into the tables, lets a view model or a screen act, then checks both
// what is shown and what the tables hold. The window, the engine, the dashboard and the message
// bar are built once in initTestCase() and shared by the tests, so a message or an open screen can
// outlast the test that caused it. Requests are asynchronous: a result is read only after waiting
// for a signal, a loading flag or a screen state.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

namespace {

// One family in the two places a test needs it: its row in the backend and its entry in a ration's
// snapshot. Tests get it from family(), so the id is that of a stored row and can be used for
// deliver() as well as for addRation().
struct SnapshotFamily
{
    QString id;
    QString name;
    QString card;
    // The head count the expected figures rest on: a delivered material counts as its adult quota
    // times this number, so 3 persons at quota 2 take 6 of rice.
    int persons = 1;
    QString status = QStringLiteral("active");
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase() first and
// cleanupTestCase() last. Each test calls newAgent() before it seeds anything, so its counts and
// lists start from nothing although the backend is shared. A failed check returns only from the
// function it stands in, so a failure inside a helper marks the test as failed but does not stop
// its caller.
class TestRationsUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after run, so that even without cleanupTestCase() the engine and its QML objects
    // are destroyed before the objects in run.
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QObject> opener;
    // Owned by the engine as its root object, so it is not deleted here and must not be used once
    // the engine is reset.
    QQuickWindow *window = nullptr;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }
    // Asked of the client at each call and not kept, since every newAgent() changes the answer.
    // Rows seeded afterwards then belong to the agent now signed in.
    QString agent() const { return client()->auth()->currentUserId(); }

    // A ration whose materials snapshot holds rice (quota 2) and flour (quota 9),
    // and whose families snapshot holds `families`; returns its id.
    QString addRation(const QString &number, const QString &date, const sb::Json &quantities,
                      const QList<SnapshotFamily> &families)
    {
        // The entries keep the order of the given list, and a family given twice is written twice.
        // The tests of list order and of duplicates depend on this.
        sb::Json snapshot = sb::Json::array();
        for (const SnapshotFamily &f : families) {
            // The snapshot holds the members themselves and no head count, so the number of
            // persons is spread out into a list of that many members.
            sb::Json members = sb::Json::array();
            for (const QString &m : Subscriber::membersForSize(f.persons))
                members.push_back(m.toStdString());
            snapshot.push_back({{"id", f.id.toStdString()},
                                {"user_id", agent().toStdString()},
                                {"headOfHouseholdName", f.name.toStdString()},
                                {"phone", "07700000000"},
                                {"rationCardNumber", f.card.toStdString()},
                                {"familyMembers", members},
                                {"status", f.status.toStdString()},
                                {"notes", ""},
                                {"createdAt", "2026-01-01T00:00:00.000Z"}});
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = number.toStdString();
        // The date is stored as midnight with no time zone, and its first seven characters give
        // the month: 2026-10-01 becomes 2026-10-01T00:00:00.000 and 2026-10.
        row["rationDate"] = (date + QStringLiteral("T00:00:00.000")).toStdString();
        row["yearMonth"] = date.left(7).toStdString();
        row["itemQuantities"] = quantities;
        // Only these two materials have a name, a quota and a unit. A quantity stored under
        // another key, such as gone, therefore stands for a material that was deleted since. The
        // key order, rice before flour, is also the order in which the tests expect lines and form
        // fields.
        row["items_snapshot"] = sb::Json::parse(R"({
            "rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"}})");
        row["subscribers_snapshot"] = snapshot;
        // The second argument asks for the new row's id in the reply; it is the handle by which
        // the tests find the ration again.
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        // Accepts the reply as a list of rows or as the bare row. A reply without an id throws
        // here instead of handing on a wrong one.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    void deliver(const QString &familyId, const QString &rationId, const sb::Json &delivered)
    {
        // Written straight to the table and not through the delivery service, so a test can store
        // values such as false, or a key the snapshot lacks. The ration must be open, because the
        // backend refuses a record for a closed one.
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        // The same month whatever the ration's date; the record is tied to its ration by ration_id
        // alone in these tests.
        row["yearMonth"] = "2026-10";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    // A delivery record written for the family: what refused it (the text a
    // screen shows), or "accepted". Caught inside, since waitFor() never
    // returns from a task that throws.
    static QCoro::Task<QString> refusal(sb::SupabaseClient *client, QString familyId, QString rationId)
    {
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = sb::Json::parse(R"({"rice": true})");
        try {
            const QString table = QStringLiteral("monthly_deliveries");
            // A named local lives in the coroutine's frame, so the query is still there while the
            // insert is awaited. The two ids are taken by value for the same reason.
            sb::Query q = client->from(table);
            co_await q.insert(row);
        } catch (const std::exception &e) {
            // Only the refusal for a closed ration is turned into the screen's words. Another
            // error comes back as its raw text, so a comparison that fails shows what really went
            // wrong.
            co_return sb::isRationClosed(e) ? sb::errorText(e) : QString::fromUtf8(e.what());
        }
        co_return QStringLiteral("accepted");
    }

    SnapshotFamily family(const QString &name, const QString &card, int persons,
                          const QString &status = QStringLiteral("active"))
    {
        // Stores a real row for the signed-in agent first, then returns the same values with the
        // new id, so that the snapshot and the stored family agree.
        const QString id = Fixture::get().addFamily({name, card, persons, status});
        return {id, name, card, persons, status};
    }

    Ration rationNamed(const QString &id)
    {
        // Reads the list from the service at each call, so fields such as closed() and the reason
        // are those of this moment. Despite the name the match is on the id. The ration comes as
        // the list gives it, which is also what a tapped card passes on to the details.
        const QList<Ration> all = QCoro::waitFor(Fixture::get().services()->rations()->rationsNewestFirst());
        for (const Ration &r : all)
            if (r.id == id)
                return r;
        // Ends the whole run, not just this test: there is no Ration to return, and the callers
        // use the result unchecked.
        qFatal("ration %s is not listed", qPrintable(id));
    }

    int recordsOf(const QString &rationId)
    {
        // Counts in the table itself, so the result does not depend on what a view model believes
        // it deleted or kept.
        sb::Query q = client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("id")).eq(QStringLiteral("ration_id"), rationId.toStdString());
        return int(QCoro::waitFor(q.get()).size());
    }

    bool rationExists(const QString &rationId)
    {
        sb::Query q = client()->from(QStringLiteral("rations"));
        q.select(QStringLiteral("id")).eq(QStringLiteral("id"), rationId.toStdString());
        return !QCoro::waitFor(q.get()).empty();
    }

    sb::Json storedQuantities(const QString &rationId)
    {
        sb::Query q = client()->from(QStringLiteral("rations"));
        q.select(QStringLiteral("itemQuantities")).eq(QStringLiteral("id"), rationId.toStdString());
        // single() expects the one row with this id, so the ration must still exist. The value is
        // the stored one, free of anything a view model holds in memory.
        return QCoro::waitFor(q.single()).at("itemQuantities");
    }

    // The details of `ration`, loaded.
    std::unique_ptr<RationDetailsViewModel> details(const Ration &ration)
    {
        // Each call makes a new view model, but the dashboard and the message bar are the run's
        // own, so a test can check what an action did to them. Everything is set before load(),
        // which needs the services and the ration.
        auto vm = std::make_unique<RationDetailsViewModel>();
        vm->setDashboard(&run->dashboard);
        vm->setMessageBar(&run->messageBar);
        vm->setServices(Fixture::get().services());
        vm->setRation(ration);
        vm->load();
        // The QTRY macros leave by a plain return, which a function with a return value cannot
        // contain, hence the lambda. On a timeout only the lambda ends: the test is marked as
        // failed and the view model is returned still loading.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20000); }();
        return vm;
    }

    static QStringList column(const QVariantList &lines, const char *key)
    {
        // Takes one field out of each line, in order, so a whole card can be compared with one
        // list. A line without the key gives an empty text, which then shows up as a difference in
        // the comparison.
        QStringList out;
        for (const QVariant &l : lines)
            out << l.toMap().value(QLatin1String(key)).toString();
        return out;
    }

    // The SQLite file of the fixture's backend.
    QString databasePath() const
    {
        return QFileInfo(Fixture::get().server().outboxPath()).dir().filePath(QStringLiteral("db.sqlite"));
    }

    void execOnDatabase(const char *sql)
    {
        // A second connection to the file, beside the one the backend has open. It lets a test
        // change the schema, which the client calls used here do not do.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(databasePath().toUtf8().constData(), &db), SQLITE_OK);
        // The backend may hold a lock at this moment; wait up to 5 seconds for it instead of
        // failing at once as busy.
        sqlite3_busy_timeout(db, 5000);
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
        // Copied before sqlite3_free() releases the text. The result is checked only after the
        // connection is closed, because a failed check returns at once and would leave it open.
        const QString message = error ? QString::fromUtf8(error) : QString();
        sqlite3_free(error);
        sqlite3_close(db);
        QVERIFY2(rc == SQLITE_OK, qPrintable(message));
    }

    // ---- screens ----

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        // Searches the whole window, pages that lie under the current one included. Where a name
        // occurs on several pages, the tests search below top() instead.
        return uitest::find<T>(window->contentItem(), name);
    }

    QQuickItem *shown(const QString &name) const
    {
        // Null stands for both missing and hidden, so one expression can be polled until an item
        // appears. isVisible() is also false when a parent is hidden, so a button on a covered
        // page that is not drawn does not count.
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    // A dialog is no item: it is found among its screen's objects. Its
    // buttons and fields are items of the overlay, found like any other.
    QObject *openDialog(const QString &name) const
    {
        // opened becomes true only when the enter transition is over, so a dialog returned from
        // here can take a tap. One still fading in or out gives null.
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
    }
    // Closed, its exit transition over (until then it still takes the clicks).
    bool dialogGone(const QString &name) const
    {
        // A dialog that cannot be found counts as not gone. A wrong name, or a screen that has
        // already left, therefore lets the wait run out instead of passing it.
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        return dialog && !dialog->property("visible").toBool();
    }

    QString textOf(const QString &name) const
    {
        // A missing item gives a text that names it, so the failed comparison explains itself.
        // Visibility is not looked at: where it matters the tests also ask shown().
        QQuickItem *item = uitest::find<QQuickItem>(window->contentItem(), name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    QQuickItem *top() const
    {
        // May be null while the window is being built or changed, which is why the waits test
        // top() before they ask for its objectName.
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }

    bool settled() const
    {
        // busy is true while a page slides in or out. During that time two pages are present and a
        // tap could miss its target, so the tests wait for this after each change of page and
        // before they go on.
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }

    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        // Signs in an agent before Main.qml is loaded, so the application starts with a user.
        Fixture::get().newAgent();
        // Created before the engine and released after it: the QML side works with the dashboard
        // and the message bar kept here.
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        // load() returns nothing; a QML file that fails to load shows only as an empty list of
        // root objects.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        // A fixed narrow size keeps the layout the same from run to run, and with it the positions
        // tapped and the pictures taken.
        window->resize(420, 780);
        // Until the window is exposed no frame is drawn, and the later taps and pictures need a
        // drawn scene.
        QVERIFY(QTest::qWaitForWindowExposed(window));

        QQmlComponent helper(engine.get());
        // The navigator is a QML object, so the screens are pushed from a small QML helper whose
        // functions C++ calls by name with invokeMethod(). The functions and the names used in
        // those calls must be changed together.
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                function open() {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/rations/RationsRecordScreen.qml"), {}, null)
                }
                function closeAll() { AppNavigator.closeAll() }
                function openFamily(family) {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/subscriber_details/SubscriberDetailsScreen.qml"), { subscriber: family }, null)
                }
            })",
                       QUrl());
        // create() hands the object to the caller, so opener owns it. It returns null when the
        // text above has an error, and the next check prints that error.
        opener.reset(helper.create());
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    void cleanupTestCase()
    {
        // The reverse of the order of creation: the helper was created in the engine, and the
        // engine's objects use those in run.
        opener.reset();
        engine.reset();
        run.reset();
    }

    // The list: no agent, no ration, and the newest created first even when
    // its date is older.
    void recordList()
    {
        RationsRecordViewModel list;
        list.setMessageBar(&run->messageBar);
        list.setServices(Fixture::get().services());

        // Signed out on purpose, so that the first load must end in the error for a missing user.
        // The newAgent() further down signs in again, and the next load has to clear that error as
        // well.
        QCoro::waitFor(client()->auth()->signOut());
        list.load();
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
        QCOMPARE(list.error(), QStringLiteral("حدث خطأ: المستخدم غير مسجل"));

        Fixture::get().newAgent();
        list.load();
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
        QCOMPARE(list.error(), QString());
        QVERIFY(list.rations().isEmpty());

        // Made in this order so that date and creation disagree: number 3 is dated November but
        // created first, number 4 is dated September but created second. Sorted by date, 3 would
        // lead; the list must put 4 first.
        const QString older =
            addRation(QStringLiteral("3"), QStringLiteral("2026-11-20"), sb::Json::object(), {});
        const QString newer =
            addRation(QStringLiteral("4"), QStringLiteral("2026-09-02"), sb::Json::object(), {});
        list.load();
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
        QCOMPARE(list.rations().size(), 2);
        QCOMPARE(list.rations().at(0).id, newer);
        QCOMPARE(list.rations().at(1).id, older);
        // The form QML receives, with texts ready to show: the date stored as
        // 2026-09-02T00:00:00.000 appears without its time.
        const QVariantMap first = list.rationsForQml().at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("rationNumber")).toString(), QStringLiteral("4"));
        QCOMPARE(first.value(QStringLiteral("dateText")).toString(), QStringLiteral("2026-09-02"));
        // The list carries no snapshot.
        QVERIFY(list.rations().at(0).subscribersSnapshot.isEmpty());
        // Returns the ration wrapped in a QVariant, as QML gets it when a card is opened, so it
        // has to convert back to a Ration.
        QCOMPARE(list.rationAt(1).value<Ration>().id, older);
    }

    // Counts and the three quantity cards, from the snapshots and the records.
    void detailsFigures()
    {
        Fixture::get().newAgent();
        const SnapshotFamily three = family(QStringLiteral("كريم حسن"), QStringLiteral("101"), 3);
        const SnapshotFamily one = family(QStringLiteral("سعاد علي"), QStringLiteral("102"), 1);
        // Inactive, yet still part of the ration: it is one of the total of 3 and the only one
        // pending.
        const SnapshotFamily gone =
            family(QStringLiteral("منير جواد"), QStringLiteral("103"), 2, QStringLiteral("inactive"));
        const QString id =
            addRation(QStringLiteral("9"), QStringLiteral("2026-10-01"),
                      sb::Json::parse(R"({"rice": 50, "flour": 50.0, "gone": 12.5})"), {three, one, gone});
        // Added after the ration: not in its snapshot.
        const SnapshotFamily later = family(QStringLiteral("عائلة لاحقة"), QStringLiteral("104"), 6);
        // Every key counts at the snapshot's quota, whatever it holds.
        deliver(
            three.id, id,
            sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 99, "unit": "كغم"}, "flour": true})"));
        // The value false counts like any other, because the presence of the key decides. This
        // record therefore adds 2 × 1 of rice.
        deliver(one.id, id, sb::Json::parse(R"({"rice": false})"));
        // This family has 6 persons. If records from outside the snapshot were counted, rice would
        // rise by 12 and flour by 54, and the delivered count would be 3.
        deliver(later.id, id, sb::Json::parse(R"({"rice": true, "flour": true})"));

        auto vm = details(rationNamed(id));
        QCOMPARE(vm->totalCount(), 3);
        QCOMPARE(vm->deliveredCount(), 2);
        QCOMPARE(vm->pendingCount(), 1);
        QCOMPARE(column(vm->receivedLines(), "name"), (QStringList{"رز", "طحين", "مادة محذوفة"}));
        // A received amount keeps its stored form, so 50 and 50.0 look different. The material
        // missing from the snapshot has no unit, which leaves the space at the end of its text.
        QCOMPARE(column(vm->receivedLines(), "amount"), (QStringList{"50 كغم", "50.0 كغم", "12.5 "}));
        // rice: 2 × 3 + 2 × 1; flour: 9 × 3.
        QCOMPARE(column(vm->distributedLines(), "amount"), (QStringList{"8.0 كغم", "27.0 كغم"}));
        // Received less distributed: 50 − 8 = 42 and 50 − 27 = 23. Nothing was handed out of the
        // deleted material, so it has no line among the distributed ones but keeps its full 12.5
        // here.
        QCOMPARE(column(vm->remainingLines(), "amount"), (QStringList{"42.0 كغم", "23.0 كغم", "12.5 "}));

        // The figures came without the families snapshot: it is read when a
        // list is first opened, then kept.
        QVERIFY(!Fixture::get().services()->rations()->hasCachedSnapshots(id));
        // True means that a dialog may open. The families are still being fetched at that point,
        // so the title is ready before the rows are.
        QVERIFY(vm->openFamilies(RationDetailsViewModel::PendingFamilies));
        QCOMPARE(vm->familyListTitle(), QStringLiteral("المشتركون غير المستلمين"));
        QVERIFY(vm->familyListLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->familyListLoading(), 20000);
        QCOMPARE(vm->familyList()->rowCount(), 1);
        QCOMPARE(vm->familyList()->data(vm->familyList()->index(0), FamilyListModel::NameRole).toString(),
                 gone.name);
        QCOMPARE(vm->familyList()->data(vm->familyList()->index(0), FamilyListModel::CardRole).toString(),
                 gone.card);
        // The other lines, in snapshot order, from the families already read.
        const auto names = [&] {
            QStringList out;
            for (int row = 0; row < vm->familyList()->rowCount(); ++row)
                out << vm->familyList()
                           ->data(vm->familyList()->index(row), FamilyListModel::NameRole)
                           .toString();
            return out;
        };
        QVERIFY(vm->openFamilies(RationDetailsViewModel::DeliveredFamilies));
        // No waiting here: the families read for the first list serve the others, and the rows
        // must be there as soon as the call returns.
        QVERIFY(!vm->familyListLoading());
        QCOMPARE(vm->familyListTitle(), QStringLiteral("المشتركون المستلمون"));
        QCOMPARE(names(), (QStringList{three.name, one.name}));
        QVERIFY(vm->openFamilies(RationDetailsViewModel::AllFamilies));
        QCOMPARE(vm->familyListTitle(), QStringLiteral("إجمالي المشتركين"));
        QCOMPARE(names(), (QStringList{three.name, one.name, gone.name}));

        // A ration without families: no dialog, the bar says which list is empty.
        const QString empty =
            addRation(QStringLiteral("10"), QStringLiteral("2026-10-05"), sb::Json::object(), {});
        auto emptyVm = details(rationNamed(empty));
        QVERIFY(emptyVm->receivedLines().isEmpty());
        QVERIFY(emptyVm->distributedLines().isEmpty());
        // False tells the screen not to open a dialog. The message names the list by its title, so
        // it differs from list to list.
        QVERIFY(!emptyVm->openFamilies(RationDetailsViewModel::DeliveredFamilies));
        QCOMPARE(run->messageBar.text(),
                 QStringLiteral("لا يوجد مشتركين لعرضهم في قائمة \"المشتركون المستلمون\""));
    }

    // A list whose families cannot be read any more (the ration was deleted
    // from another computer after its figures were drawn): the bar says so
    // and the dialog is told to close.
    void familiesUnreadable()
    {
        Fixture::get().newAgent();
        const SnapshotFamily a = family(QStringLiteral("رياض"), QStringLiteral("501"), 2);
        const QString id = addRation(QStringLiteral("12"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 10})"), {a});
        auto vm = details(rationNamed(id));
        // The figures must be loaded before the ration is removed, because the known count of 1 is
        // what lets the list open at all.
        QCOMPARE(vm->pendingCount(), 1);
        sb::Query gone = client()->from(QStringLiteral("rations"));
        gone.eq(QStringLiteral("id"), id.toStdString());
        // Removed through the client directly, so neither the view model nor the service is told,
        // as when another computer does it.
        QCoro::waitFor(gone.remove());

        QSignalSpy failed(vm.get(), &RationDetailsViewModel::familiesFailed);
        // Still true although the ration is gone, since the answer comes from the count already
        // drawn. The failure follows later, through familiesFailed.
        QVERIFY(vm->openFamilies(RationDetailsViewModel::PendingFamilies));
        QVERIFY(failed.wait(20000));
        QVERIFY(!vm->familyListLoading());
        QCOMPARE(vm->familyList()->rowCount(), 0);
        QCOMPARE(run->messageBar.kind(), MessageBar::Failure);
        // Only the fixed beginning is compared; what follows is the text of the error itself.
        QVERIFY(run->messageBar.text().startsWith(QStringLiteral("حدث خطأ في عرض التفاصيل: ")));
    }

    // A ration removed on another computer while its details are open: the
    // refresh says so in Arabic, not with the backend's words for a missing row.
    void removedElsewhere()
    {
        Fixture::get().newAgent();
        const QString id = addRation(QStringLiteral("14"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 10})"), {});
        auto vm = details(rationNamed(id));
        sb::Query gone = client()->from(QStringLiteral("rations"));
        gone.eq(QStringLiteral("id"), id.toStdString());
        QCoro::waitFor(gone.remove());
        // The bar is shared by the whole run, so an earlier message is put away before the load
        // whose message is checked.
        run->messageBar.hide();
        vm->load();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20000);
        QCOMPARE(run->messageBar.kind(), MessageBar::Failure);
        QCOMPARE(run->messageBar.text(),
                 QStringLiteral("حدث خطأ في عرض التفاصيل: لم تعد هذه الحصة موجودة، فقد حُذفت من جهاز آخر."));
    }

    // The backend's reckoning against the one the screen made from the records
    // and the snapshots itself, on a ration of mixed families: duplicates in
    // the snapshot, families of every size, records with different materials,
    // one with a material gone from the snapshot, and a family outside it.
    void figuresMatchTheRecords()
    {
        Fixture::get().newAgent();
        QList<SnapshotFamily> listed;
        // 7 leaves the remainder 1 when divided by 6, so the sizes run 1 to 6 and start again:
        // family 0 has 1 person, family 5 has 6, family 6 has 1. Each size occurs four times among
        // the 24.
        for (int i = 0; i < 24; ++i)
            listed << family(QStringLiteral("عائلة %1").arg(i), QString::number(600 + i), 1 + (i * 7) % 6);
        QList<SnapshotFamily> snapshot = listed;
        // The snapshot now has 25 entries for 24 families. Family 9 is chosen well: it gets a
        // record below, so counting it twice would change the distributed amounts and not only the
        // total.
        snapshot.insert(5, listed.at(9)); // listed twice
        const SnapshotFamily outside = family(QStringLiteral("خارج الحصة"), QStringLiteral("699"), 4);
        const QString id = addRation(QStringLiteral("13"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 500, "flour": 900})"), snapshot);
        // Four shapes of record, chosen by i % 4. The last one names no material at all, which
        // tests a record that exists but hands out nothing.
        const char *variants[] = {R"({"rice": true, "flour": true})",
                                  R"({"flour": {"quotaUsed": 4}, "rice": false})",
                                  R"({"gone": true, "rice": true})", R"({})"};
        // Families 1, 4, 7 and so on get no record, which leaves 16 with one. Family 0 takes the
        // first shape, family 2 the third, family 3 the empty one and family 5 the second.
        for (int i = 0; i < listed.size(); ++i)
            if (i % 3 != 1)
                deliver(listed.at(i).id, id, sb::Json::parse(variants[i % 4]));
        // oil occurs in no other record, so counting this family would add a fourth line to the
        // distributed card, and the comparison of names below would fail.
        deliver(outside.id, id, sb::Json::parse(R"({"rice": true, "oil": true})"));

        auto vm = details(rationNamed(id));
        const RationSnapshots snapshots = QCoro::waitFor(Fixture::get().services()->rations()->snapshots(id));
        const QList<DeliveredKeys> records =
            QCoro::waitFor(Fixture::get().services()->deliveries()->deliveredKeysOfRation(id));
        // The same families, records and materials, reckoned here on the client side. The expected
        // numbers come out of this and are not written into the test, so it checks that two ways
        // of reckoning agree. The delivered and pending results are positions in
        // snapshots.families.
        const rationfigures::Distribution want =
            rationfigures::distribute(snapshots.families, records, snapshots.items);
        QCOMPARE(vm->totalCount(), int(snapshots.families.size()));
        QCOMPARE(vm->deliveredCount(), int(want.delivered.size()));
        QCOMPARE(vm->pendingCount(), int(want.pending.size()));
        QStringList wantLines;
        for (const QString &item : want.itemOrder)
            wantLines << rationfigures::tenthsText(want.distributed.value(item));
        QStringList gotLines;
        // Cuts the unit off, since the reckoning gives bare numbers: 8.0 is left of a line with a
        // unit, and a line without one, which ends in a space, is cut correctly too.
        for (const QString &amount : column(vm->distributedLines(), "amount"))
            gotLines << amount.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(gotLines, wantLines);
        QCOMPARE(column(vm->distributedLines(), "name"), (QStringList{"رز", "طحين", "مادة محذوفة"}));

        // The lists name the same families.
        QVERIFY(vm->openFamilies(RationDetailsViewModel::DeliveredFamilies));
        // Only this first list has to wait for the families; the pending one further down uses
        // those already read.
        QTRY_VERIFY_WITH_TIMEOUT(!vm->familyListLoading(), 20000);
        QCOMPARE(vm->familyList()->rowCount(), int(want.delivered.size()));
        // Each expected entry is an index, so the card number is looked up in the families.
        // Comparing row by row checks the order as well as the membership.
        for (int row = 0; row < want.delivered.size(); ++row)
            QCOMPARE(
                vm->familyList()->data(vm->familyList()->index(row), FamilyListModel::CardRole).toString(),
                snapshots.families.at(want.delivered.at(row)).rationCardNumber);
        QVERIFY(vm->openFamilies(RationDetailsViewModel::PendingFamilies));
        QCOMPARE(vm->familyList()->rowCount(), int(want.pending.size()));
        for (int row = 0; row < want.pending.size(); ++row)
            QCOMPARE(
                vm->familyList()->data(vm->familyList()->index(row), FamilyListModel::CardRole).toString(),
                snapshots.families.at(want.pending.at(row)).rationCardNumber);
    }

    // What a correction writes: integers as integers, decimals as decimals,
    // only the snapshot's materials; refused texts write nothing.
    void correction_data()
    {
        QTest::addColumn<QStringList>("texts"); // rice, flour
        QTest::addColumn<QString>("stored");    // the stored map as JSON; empty: refused
        QTest::addColumn<QStringList>("errors");
        // Stands for a field without an error. There is one entry per field, so the errors list
        // has the length of texts even when nothing is wrong.
        const QString ok;
        QTest::newRow("12 and 12.5") << QStringList{"12", "12.5"} << R"({"rice":12,"flour":12.5})"
                                     << QStringList{ok, ok};
        // A text left as it was is no reason to skip the save, and 50.0 must not turn into 50 on
        // the way.
        QTest::newRow("unchanged is written again")
            << QStringList{"50", "50.0"} << R"({"rice":50,"flour":50.0})" << QStringList{ok, ok};
        // One bad field refuses the whole correction: flour is valid here and has no error, but is
        // not written either.
        QTest::newRow("minus one") << QStringList{"-1", "3"} << QString()
                                   << QStringList{"الكمية لا يمكن أن تكون سالبة", ok};
        QTest::newRow("letters") << QStringList{"3", "كيلو"} << QString()
                                 << QStringList{ok, "الرجاء إدخال رقم صحيح"};
    }
    void correction()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, stored);
        QFETCH(QStringList, errors);

        Fixture::get().newAgent();
        // The stored map has a key that the snapshot lacks. It gets no field in the form, so a
        // saved correction drops it, while a refused one leaves it in place.
        const QString id = addRation(QStringLiteral("11"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 50, "flour": 50.0, "gone": 7})"), {});
        auto vm = details(rationNamed(id));
        // The form: one field per material of the snapshot, in the stored form.
        const QVariantList fields = vm->correctionFields();
        QCOMPARE(column(fields, "id"), (QStringList{"rice", "flour"}));
        QCOMPARE(column(fields, "text"), (QStringList{"50", "50.0"}));
        QCOMPARE(column(fields, "unit"), (QStringList{"كغم", "كغم"}));

        QSignalSpy saved(vm.get(), &RationDetailsViewModel::correctionSaved);
        // The texts are matched to the materials by position, in the order of correctionFields():
        // the first is rice, the second flour.
        vm->saveCorrection(texts);
        // Read straight after the call: the texts are checked before a request is sent, so there
        // is nothing to wait for.
        QCOMPARE(vm->correctionErrors(), errors);
        if (stored.isEmpty()) {
            // Refused before any request: the stored map is the old one.
            QCOMPARE(saved.count(), 0);
            // This is the message shown while a save is running, so finding it would mean that the
            // refused text had set off a save.
            QVERIFY(run->messageBar.text() != QStringLiteral("جاري حفظ التعديلات..."));
            QVERIFY(storedQuantities(id) == sb::Json::parse(R"({"rice": 50, "flour": 50.0, "gone": 7})"));
            return;
        }
        QVERIFY(saved.wait(20000));
        QCOMPARE(run->messageBar.text(), QStringLiteral("تم تحديث الكميات بنجاح."));
        const sb::Json now = storedQuantities(id);
        // Compared as text, because the written form matters here: 50 and 50.0 are equal as
        // numbers but differ once written out. It also fixes the order of the keys and shows that
        // nothing else is stored.
        QCOMPARE(QString::fromStdString(now.dump()), stored);
        QVERIFY(now.at("rice").is_number_integer());
        QCOMPARE(now.at("flour").is_number_integer(), false);
        // The cards show the new figures at once.
        QCOMPARE(column(vm->receivedLines(), "amount").first(), texts.first() + QStringLiteral(" كغم"));
    }

    // Two rations of one number (a batch recorded twice): the list says when
    // each was recorded; a ration of its own number says nothing more.
    void duplicateBatchTellsWhichIsWhich()
    {
        Fixture::get().newAgent();
        addRation(QStringLiteral("21"), QStringLiteral("2026-10-01"), sb::Json::parse(R"({"rice": 10})"), {});
        addRation(QStringLiteral("22"), QStringLiteral("2026-10-01"), sb::Json::parse(R"({"rice": 10})"), {});
        // The space in front does not make it another number: this ration and the first count as
        // two of number 21, and both must say when they were recorded.
        addRation(QStringLiteral(" 21"), QStringLiteral("2026-10-01"), sb::Json::object(), {});
        RationsRecordViewModel list;
        list.setMessageBar(&run->messageBar);
        list.setServices(Fixture::get().services());
        list.load();
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
        QCOMPARE(list.rations().size(), 3);
        const QVariantList rows = list.rationsForQml();
        for (int i = 0; i < 3; ++i) {
            const Ration &r = list.rations().at(i);
            const QString recorded = rows.at(i).toMap().value(QStringLiteral("recordedText")).toString();
            if (r.rationNumber.trimmed() == QLatin1String("22")) {
                QCOMPARE(recorded, QString());
                continue;
            }
            // The two invisible marks isolate the date and time, so that they read from left to
            // right inside the Arabic sentence. The expected time goes through toLocalTime() too,
            // so the test does not depend on the machine's time zone.
            QCOMPARE(recorded, QStringLiteral("سُجّلت في \u2066") +
                                   r.createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                                   QStringLiteral("\u2069"));
        }
    }

    // A second correction starts from the first: the list holds the corrected
    // ration, and details opened from an older copy read the ration afresh.
    void secondCorrectionKeepsTheFirst()
    {
        Fixture::get().newAgent();
        const QString id = addRation(QStringLiteral("13"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 50, "flour": 90})"), {});
        RationsRecordViewModel list;
        list.setMessageBar(&run->messageBar);
        list.setServices(Fixture::get().services());
        list.load();
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 20000);
        QCOMPARE(list.rations().size(), 1);
        const Ration before = list.rations().first(); // as the list held it when opened

        {
            // The inner block ends the first view model before the second is made, so nothing it
            // held can help the second one.
            auto first = details(list.rationAt(0).value<Ration>());
            QSignalSpy saved(first.get(), &RationDetailsViewModel::correctionSaved);
            first->saveCorrection({QStringLiteral("60"), QStringLiteral("90")});
            QVERIFY(saved.wait(20000));
        }
        // The list was not loaded again in between, so it must have taken over the corrected
        // ration by itself.
        QVERIFY(list.rationAt(0).value<Ration>().itemQuantities ==
                sb::Json::parse(R"({"rice": 60, "flour": 90})"));

        // Opened from the copy made before the correction, as after a tap on a
        // list that had not followed it.
        auto second = details(before);
        QVERIFY(second->receivedQuantities() == sb::Json::parse(R"({"rice": 60, "flour": 90})"));
        // The form returns every field, the untouched ones too. An old 50 shown here would be
        // saved again with the next correction and undo the first one, so this check matters more
        // than the stored result below.
        QCOMPARE(column(second->correctionFields(), "text"), (QStringList{"60", "90"}));
        QSignalSpy saved(second.get(), &RationDetailsViewModel::correctionSaved);
        second->saveCorrection({QStringLiteral("60"), QStringLiteral("80")});
        QVERIFY(saved.wait(20000));
        QVERIFY(storedQuantities(id) == sb::Json::parse(R"({"rice": 60, "flour": 80})"));
    }

    // One deletion removes the records of every family, those written through
    // a contractor included; the dashboard follows the next ration, then none.
    void deletionTakesEveryRecord()
    {
        Fixture::get().newAgent();
        const SnapshotFamily counter = family(QStringLiteral("حسين عباس"), QStringLiteral("201"), 2);
        const SnapshotFamily viaContractor = family(QStringLiteral("زينب كاظم"), QStringLiteral("202"), 4);
        const sb::Json contractor = QCoro::waitFor(
            client()
                ->from(QStringLiteral("contractors"))
                .insert({{"user_id", agent().toStdString()}, {"name", "متعهد"}}, QStringLiteral("id")));
        // The filter is set before the update, so that only this one family is tied to the
        // contractor.
        sb::Query link = client()->from(QStringLiteral("subscribers"));
        link.eq(QStringLiteral("id"), viaContractor.id.toStdString());
        QCoro::waitFor(link.update(
            {{"contractor_id", (contractor.is_array() ? contractor.at(0) : contractor).at("id")}}));

        const QString first = addRation(QStringLiteral("1"), QStringLiteral("2026-09-01"),
                                        sb::Json::parse(R"({"rice": 10})"), {counter, viaContractor});
        const QString second = addRation(QStringLiteral("2"), QStringLiteral("2026-10-01"),
                                         sb::Json::parse(R"({"rice": 20})"), {counter, viaContractor});
        // One record for the first ration and two for the second, so the counts after the deletion
        // tell a removal by ration from one by family.
        deliver(counter.id, first, sb::Json::parse(R"({"rice": true})"));
        deliver(counter.id, second, sb::Json::parse(R"({"rice": true})"));
        deliver(viaContractor.id, second, sb::Json::parse(R"({"rice": true, "flour": true})"));
        DashboardProvider *dashboard = &run->dashboard;
        // The rows were inserted without the dashboard knowing, so it is loaded by hand to start
        // from the second ration as the latest.
        QCoro::waitFor(dashboard->loadDashboardStats());
        QVERIFY(dashboard->latestRation());
        QCOMPARE(dashboard->latestRation()->id, second);

        auto vm = details(rationNamed(second));
        QCOMPARE(vm->deliveredCount(), 2);
        QSignalSpy deleted(vm.get(), &RationDetailsViewModel::deleted);
        vm->deleteRation();
        // The flag is set before deleteRation() returns, while the request is still under way.
        QVERIFY(vm->isLoading());
        QVERIFY(deleted.wait(20000));
        QCOMPARE(run->messageBar.text(), QStringLiteral("تم حذف الحصة بنجاح."));
        QVERIFY(!rationExists(second));
        QCOMPARE(recordsOf(second), 0);
        // The first family has records in both rations; the one for the ration that stays must
        // survive.
        QCOMPARE(recordsOf(first), 1);
        // The dashboard had finished its reload before the screen was told.
        QVERIFY(!dashboard->isLoading());
        QVERIFY(dashboard->latestRation());
        QCOMPARE(dashboard->latestRation()->id, first);

        auto lastVm = details(rationNamed(first));
        QSignalSpy lastDeleted(lastVm.get(), &RationDetailsViewModel::deleted);
        lastVm->deleteRation();
        QVERIFY(lastDeleted.wait(20000));
        QCOMPARE(recordsOf(first), 0);
        // With no ration left, the dashboard gives null and does not hold on to the deleted one.
        QVERIFY(!dashboard->latestRation());
    }

    // A deletion that fails inside the backend leaves the ration and every one
    // of its records; the screen stays, usable again.
    void failedDeletionKeepsEverything()
    {
        Fixture::get().newAgent();
        const SnapshotFamily a = family(QStringLiteral("أحمد"), QStringLiteral("301"), 1);
        const SnapshotFamily b = family(QStringLiteral("بشرى"), QStringLiteral("302"), 1);
        const QString id = addRation(QStringLiteral("5"), QStringLiteral("2026-10-01"),
                                     sb::Json::parse(R"({"rice": 10})"), {a, b});
        deliver(a.id, id, sb::Json::parse(R"({"rice": true})"));
        deliver(b.id, id, sb::Json::parse(R"({"rice": true})"));
        // The second record cannot be removed (as a locked or damaged row would
        // refuse): the first one's removal must not survive.
        execOnDatabase(
            QStringLiteral("CREATE TRIGGER refuse_one AFTER DELETE ON monthly_deliveries "
                           "WHEN old.subscriber_id = '%1' BEGIN SELECT RAISE(ABORT, 'row is locked'); END")
                .arg(b.id)
                .toUtf8()
                .constData());

        auto vm = details(rationNamed(id));
        QSignalSpy deleted(vm.get(), &RationDetailsViewModel::deleted);
        QSignalSpy loading(vm.get(), &RationDetailsViewModel::busyChanged);
        vm->deleteRation();
        // Waits for the message, because the deleted signal does not come when the deletion fails.
        QTRY_VERIFY_WITH_TIMEOUT(run->messageBar.text().startsWith(QStringLiteral("فشل الحذف: ")), 20000);
        QCOMPARE(run->messageBar.kind(), MessageBar::Failure);
        QVERIFY(!vm->isLoading());
        // Once when the work began and once when it ended, so the screen cannot stay locked after
        // a failure.
        QCOMPARE(loading.count(), 2);
        QCOMPARE(deleted.count(), 0);
        // The trigger sits in the database all tests share and would refuse later deletions of
        // this family's records.
        execOnDatabase("DROP TRIGGER refuse_one");

        QVERIFY(rationExists(id));
        QCOMPARE(recordsOf(id), 2);
        vm->load();
        QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20000);
        QCOMPARE(vm->deliveredCount(), 2);
    }

    // The road through the real screens: the list, the details' counts, a
    // correction that shows its new figure, a deletion back to the list.
    void throughTheScreens()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        const SnapshotFamily a = family(QStringLiteral("علي حسين"), QStringLiteral("401"), 3);
        const SnapshotFamily b = family(QStringLiteral("فاطمة كريم"), QStringLiteral("402"), 2);
        const SnapshotFamily c = family(QStringLiteral("مهدي صالح"), QStringLiteral("403"), 1);
        // Created first although its date is later, so the newer number 6 must be on the top card.
        addRation(QStringLiteral("5"), QStringLiteral("2026-11-01"),
                  sb::Json::parse(R"({"rice": 40, "flour": 90})"), {a, b});
        const QString newest = addRation(QStringLiteral("6"), QStringLiteral("2026-10-01"),
                                         sb::Json::parse(R"({"rice": 50, "flour": 12.5})"), {a, b, c});
        deliver(a.id, newest, sb::Json::parse(R"({"rice": true, "flour": true})"));

        QMetaObject::invokeMethod(opener.get(), "open");
        // Waits for the second card, so that both rations are known to be listed before the first
        // is examined.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard1")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("recordTitle")), QStringLiteral("سجل الحصص المستلمة"));
        // Both cards contain items called rationTitle and rationDate, so these are searched for
        // inside the one card.
        QQuickItem *card = shown(QStringLiteral("rationCard0"));
        QCOMPARE(uitest::find<QQuickItem>(card, QStringLiteral("rationTitle"))->property("text").toString(),
                 QStringLiteral("حصة رقم: 6"));
        QCOMPARE(uitest::find<QQuickItem>(card, QStringLiteral("rationDate"))->property("text").toString(),
                 QStringLiteral("تاريخ الاستلام: 2026-10-01"));
        shoot(QStringLiteral("rations-list.png"));

        QVERIFY(uitest::tap(card));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("summaryCard")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("detailsTitle")), QStringLiteral("تفاصيل حصة رقم 6"));
        QCOMPARE(textOf(QStringLiteral("totalRowCount")), QStringLiteral("3"));
        QCOMPARE(textOf(QStringLiteral("deliveredRowCount")), QStringLiteral("1"));
        QCOMPARE(textOf(QStringLiteral("pendingRowCount")), QStringLiteral("2"));
        // The two characters in front are direction marks that keep the number and its unit in
        // order on an Arabic page. They cannot be seen but belong to the text, so the comparison
        // needs them.
        QCOMPARE(textOf(QStringLiteral("receivedCardAmount0")), QStringLiteral("\u200F\u200E"
                                                                               "50 كغم"));
        QCOMPARE(textOf(QStringLiteral("distributedCardAmount0")), QStringLiteral("\u200F\u200E"
                                                                                  "6.0 كغم"));
        // More flour was handed out than received: 12.5 − 9 × 3 = −14.5. The shortage is shown as
        // a negative amount and not cut off at zero.
        QCOMPARE(textOf(QStringLiteral("remainingCardAmount1")), QStringLiteral("\u200F\u200E"
                                                                                "-14.5 كغم"));
        shoot(QStringLiteral("rations-details.png"));

        // The families not yet served, in their dialog.
        QVERIFY(uitest::tap(shown(QStringLiteral("pendingRow"))));
        QTRY_VERIFY(openDialog(QStringLiteral("rationFamiliesDialog")));
        shoot(QStringLiteral("rations-families.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("closeFamiliesButton"))));
        // Waits for the end of the exit transition, since a dialog that is still closing would
        // take the Escape key meant for the page.
        QTRY_VERIFY(dialogGone(QStringLiteral("rationFamiliesDialog")));
        // The dialog gone, Escape goes back to the list, and the ration opens again.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationsRecordScreen"), 5000);
        QTRY_VERIFY(settled());
        QVERIFY(uitest::tap(shown(QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("summaryCard")), 20000);
        QTRY_VERIFY(settled());

        // Correction: rice becomes 75.
        QVERIFY(uitest::tap(shown(QStringLiteral("editQuantitiesButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("rationCorrectionDialog")));
        QQuickItem *rice = shown(QStringLiteral("quantityField0"));
        QVERIFY(rice);
        QCOMPARE(rice->property("text").toString(), QStringLiteral("50"));
        QCOMPARE(textOf(QStringLiteral("quantityField1")), QStringLiteral("12.5"));
        shoot(QStringLiteral("rations-correction.png"));
        // A refused text keeps the dialog open with its message under the field.
        rice->setProperty("text", QStringLiteral("-1"));
        QVERIFY(uitest::tap(shown(QStringLiteral("saveCorrectionButton"))));
        QTRY_COMPARE(textOf(QStringLiteral("quantityError0")),
                     QStringLiteral("الكمية لا يمكن أن تكون سالبة"));
        // The text alone could be set on a hidden label, so the label itself is checked as well.
        QVERIFY(shown(QStringLiteral("quantityError0")));
        QVERIFY(openDialog(QStringLiteral("rationCorrectionDialog")));
        rice->setProperty("text", QStringLiteral("75"));
        // Flour stays at 12.5 while 27 were handed out: the agent is asked
        // first, and going back writes nothing.
        QVERIFY(uitest::tap(shown(QStringLiteral("saveCorrectionButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("belowHandedOutDialog")));
        const QString question =
            openDialog(QStringLiteral("belowHandedOutDialog"))->property("message").toString();
        QVERIFY2(question.contains(QStringLiteral("طحين")) && question.contains(QStringLiteral("12.5")) &&
                     question.contains(QStringLiteral("27.0")),
                 qPrintable(question));
        // Lets the dialog be drawn once before the picture is taken.
        QVERIFY(uitest::nextFrame(window));
        shoot(QStringLiteral("rations-warning-below-handed-out.png"));
        // Behind the dialogs the screen is darkened, not veiled in grey.
        int dims = 0;
        const auto overlayItems = uitest::overlay(window->contentItem())->childItems();
        for (QQuickItem *item : overlayItems) {
            // An overlay child without a colour gives an invalid value and is passed over.
            // Lightness leaves transparency out: half-transparent black still counts as 0, while a
            // middle grey is about 128 and fails.
            const QVariant color = item->property("color");
            if (!item->isVisible() || !color.canConvert<QColor>())
                continue;
            ++dims;
            QVERIFY2(color.value<QColor>().lightness() < 40,
                     qPrintable(color.value<QColor>().name(QColor::HexArgb)));
        }
        // Without this the loop would also pass when it found nothing to check.
        QVERIFY(dims > 0);
        QVERIFY(uitest::tap(
            uitest::buttonWithText(uitest::overlay(window->contentItem()), QStringLiteral("رجوع للتعديل"))));
        QTRY_VERIFY(dialogGone(QStringLiteral("belowHandedOutDialog")));
        QVERIFY(openDialog(QStringLiteral("rationCorrectionDialog")));
        // Asked of the backend, since the form still shows 75 while nothing may have been saved.
        QVERIFY(storedQuantities(newest) == sb::Json::parse(R"({"rice": 50, "flour": 12.5})"));
        // Going on stores the correction as typed.
        QVERIFY(uitest::tap(shown(QStringLiteral("saveCorrectionButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("belowHandedOutDialog")));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(
            uitest::buttonWithText(uitest::overlay(window->contentItem()), QStringLiteral("حفظ رغم ذلك"))));
        // The correction dialog closes only after the save, so its end is the sign that the new
        // amounts can be read.
        QTRY_VERIFY_WITH_TIMEOUT(dialogGone(QStringLiteral("rationCorrectionDialog")), 20000);
        QCOMPARE(textOf(QStringLiteral("receivedCardAmount0")), QStringLiteral("\u200F\u200E"
                                                                               "75 كغم"));
        // 75 received less the 2 × 3 handed out to the family of three.
        QCOMPARE(textOf(QStringLiteral("remainingCardAmount0")), QStringLiteral("\u200F\u200E"
                                                                                "69.0 كغم"));

        // Deletion: back to the list, without the ration.
        QVERIFY(uitest::tap(shown(QStringLiteral("deleteRationButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("deleteRationDialog")));
        QCOMPARE(textOf(QStringLiteral("deleteWhat")),
                 QStringLiteral("أنت على وشك حذف الحصة رقم \"6\" نهائياً."));
        shoot(QStringLiteral("rations-delete.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("confirmDeleteButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationsRecordScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        QTRY_VERIFY(settled());
        // Two rations were seeded, so one card must be left, and its title shows that the right
        // one stayed.
        QVERIFY(!shown(QStringLiteral("rationCard1")));
        QCOMPARE(uitest::find<QQuickItem>(shown(QStringLiteral("rationCard0")), QStringLiteral("rationTitle"))
                     ->property("text")
                     .toString(),
                 QStringLiteral("حصة رقم: 5"));
        QVERIFY(!rationExists(newest));
        // Empties the page stack, so the next test opens the list anew and does not find this one.
        QMetaObject::invokeMethod(opener.get(), "closeAll");
    }

    // Closing through the real screens: the summary of its stock, the state
    // on the details and the list, no correction nor deletion offered, the
    // family page offering no delivery of it (and the backend refusing one
    // all the same), then reopening, which asks for a reason.
    void closeAndReopenThroughTheScreens()
    {
        Fixture::get().newAgent();
        run->messageBar.hide();
        const SnapshotFamily a = family(QStringLiteral("حيدر ناصر"), QStringLiteral("501"), 2);
        const SnapshotFamily b = family(QStringLiteral("زينب عادل"), QStringLiteral("502"), 1);
        const QString id = addRation(QStringLiteral("7"), QStringLiteral("2026-12-01"),
                                     sb::Json::parse(R"({"rice": 20, "flour": 30})"), {a, b});
        // Only the family of one person is served, and only with rice: 2 × 1 = 2 handed out, no
        // flour, and the other family still owed.
        deliver(b.id, id, sb::Json::parse(R"({"rice": true})"));

        QMetaObject::invokeMethod(opener.get(), "open");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        QTRY_VERIFY(settled());
        QVERIFY(!shown(QStringLiteral("rationClosed")));
        QVERIFY(uitest::tap(shown(QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("closeRationButton")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("rationStateLabel")), QStringLiteral("حصة مفتوحة"));

        // The summary: received, due (the quota times the ration's 3 persons),
        // handed out (rice 2 × 1) and left, per material.
        QVERIFY(uitest::tap(shown(QStringLiteral("closeRationButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("closeRationDialog")));
        const QStringList riceLine{
            textOf(QStringLiteral("summary_0_name")), textOf(QStringLiteral("summary_0_received")),
            textOf(QStringLiteral("summary_0_due")), textOf(QStringLiteral("summary_0_handedOut")),
            textOf(QStringLiteral("summary_0_left"))};
        // Due is 2 × 3 = 6 for all the persons of the ration, served or not. Left is what was
        // received less what was handed out, 20 − 2 = 18, and not less what is due. The summary
        // writes one decimal place even for a whole number.
        QCOMPARE(riceLine, (QStringList{"رز", "20.0 كغم", "6.0 كغم", "2.0 كغم", "18.0 كغم"}));
        // Flour is due at 9 × 3 = 27, but none was handed out, so all 30 are left.
        QCOMPARE(textOf(QStringLiteral("summary_1_due")), QStringLiteral("27.0 كغم"));
        QCOMPARE(textOf(QStringLiteral("summary_1_left")), QStringLiteral("30.0 كغم"));
        QCOMPARE(textOf(QStringLiteral("summary_0_adjusted")), QStringLiteral("0.0 كغم"));
        QVERIFY(uitest::nextFrame(window));
        shoot(QStringLiteral("rations-close.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("confirmCloseButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("reopenRationButton")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("rationStateLabel")), QStringLiteral("حصة مغلقة"));
        QVERIFY(textOf(QStringLiteral("rationStateText")).startsWith(QStringLiteral("الحصة مغلقة منذ ")));
        // find() and not shown(): the buttons stay on the page and are only disabled, so it is
        // their state that has to change.
        QTRY_VERIFY(!find(QStringLiteral("editQuantitiesButton"))->isEnabled());
        QVERIFY(!find(QStringLiteral("deleteRationButton"))->isEnabled());
        QVERIFY(rationNamed(id).closed());
        // The dashboard's ration (the latest) says so too.
        QTRY_VERIFY_WITH_TIMEOUT(run->dashboard.latestRation() && run->dashboard.latestRation()->closed(),
                                 20000);
        QTRY_VERIFY(dialogGone(QStringLiteral("closeRationDialog")));
        shoot(QStringLiteral("rations-closed-details.png"));

        // Its list of who is still owed says so.
        QVERIFY(uitest::tap(shown(QStringLiteral("outstandingButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("OutstandingScreen"), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("outstandingTitle")),
                 QStringLiteral("من لم يستلم بعد — حصة رقم 7 (مغلقة)"));
        // The page below keeps its own back button in the stack, so the search is limited to the
        // page on top.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY(settled());

        // The list says so once back on it.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("backButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationsRecordScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationClosed")), 20000);
        QCOMPARE(textOf(QStringLiteral("rationClosed")), QStringLiteral("مغلقة"));
        QTRY_VERIFY(settled());
        shoot(QStringLiteral("rations-closed-list.png"));

        // The family page: the ration is there, closed, without its delivery button.
        const Subscriber owed = QCoro::waitFor(Fixture::get().services()->subscribers()->familyById(a.id));
        // A function written in QML takes its arguments as QVariant, so the family is wrapped
        // before the call; without that the method would not be found.
        QMetaObject::invokeMethod(opener.get(), "openFamily", Q_ARG(QVariant, QVariant::fromValue(owed)));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("SubscriberDetailsScreen"),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("readyClosed0")), 20000);
        QTRY_VERIFY(settled());
        QVERIFY(!shown(QStringLiteral("deliverButton0")));
        QVERIFY(!shown(QStringLiteral("deliverAllButton")));
        QCOMPARE(textOf(QStringLiteral("readyClosed0")), QStringLiteral("مغلقة: لا تسليم حتى يُعاد فتحها"));
        shoot(QStringLiteral("rations-closed-family.png"));
        // What the screen holds back, the backend refuses, in the agent's words.
        QCOMPARE(QCoro::waitFor(refusal(client(), a.id, id)),
                 QStringLiteral("هذه الحصة مغلقة. أعد فتحها أولاً."));
        // Still only the record seeded at the start, so the refused one left nothing behind.
        QCOMPARE(recordsOf(id), 1);

        // The home screen's ration card says it is closed (the agent past
        // his first-run guide, which would cover it).
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        QMetaObject::invokeMethod(opener.get(), "closeAll");
        QTRY_VERIFY(settled());
        QVERIFY(uitest::tap(shown(QStringLiteral("tab0"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("statsClosed")), 20000);
        QTRY_VERIFY(settled());
        shoot(QStringLiteral("rations-closed-home.png"));
        QMetaObject::invokeMethod(opener.get(), "open");
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationsRecordScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        QTRY_VERIFY(settled());
        QVERIFY(uitest::nextFrame(window));

        // Reopening asks for a reason: none is refused, one given reopens.
        QVERIFY(uitest::tap(uitest::find<QQuickItem>(top(), QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("reopenRationButton")), 20000);
        QTRY_VERIFY(settled());
        QVERIFY(uitest::tap(shown(QStringLiteral("reopenRationButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("reopenRationDialog")));
        QQuickItem *reason = shown(QStringLiteral("reopenReasonField"));
        QVERIFY(reason);
        // A text of spaces only counts as no reason.
        reason->setProperty("text", QStringLiteral("   "));
        QVERIFY(uitest::tap(shown(QStringLiteral("confirmReopenButton"))));
        QTRY_COMPARE(textOf(QStringLiteral("reopenReasonError")),
                     QStringLiteral("اكتب سبب إعادة فتح الحصة."));
        QVERIFY(shown(QStringLiteral("reopenReasonError")));
        // Read again from the backend: the refusal must have left the ration closed there too, not
        // only on the screen.
        QVERIFY(rationNamed(id).closed());
        reason->setProperty("text", QStringLiteral("كيس رز وصل متأخراً"));
        QVERIFY(uitest::nextFrame(window));
        shoot(QStringLiteral("rations-reopen.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("confirmReopenButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogGone(QStringLiteral("reopenRationDialog")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("closeRationButton")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(QStringLiteral("rationStateLabel")), QStringLiteral("حصة مفتوحة"));
        // Only the end is compared, because it carries the reason as typed.
        QVERIFY(
            textOf(QStringLiteral("rationStateText")).endsWith(QStringLiteral("والسبب: كيس رز وصل متأخراً")));
        QTRY_VERIFY(find(QStringLiteral("editQuantitiesButton"))->isEnabled());
        const Ration reopened = rationNamed(id);
        QVERIFY(!reopened.closed());
        QCOMPARE(reopened.reopenReason, QStringLiteral("كيس رز وصل متأخراً"));
        shoot(QStringLiteral("rations-reopened.png"));
        // And the delivery goes through again.
        deliver(a.id, id, sb::Json::parse(R"({"rice": true})"));
        QCOMPARE(recordsOf(id), 2);
        QMetaObject::invokeMethod(opener.get(), "closeAll");
    }
};

// Provides main(), which creates the application object and runs the slots. The moc output is
// included below it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestRationsUi)
#include "tst_rations_ui.moc"
