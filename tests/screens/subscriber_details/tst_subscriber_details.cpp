// A family's page driven through its view-model against the real local
// backend: the rations offered and received in full, delivering in two
// steps, confirming with nothing ticked, cancelling, the debt, lifting a
// suspension, and two writers merging into one record at the same time.

#include "Backend.h"
#include "DesktopHandlers.h"
#include "UiWindow.h"
#include "presentation/screens/subscriber_details/SubscriberDetailsViewModel.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/SubscriberService.h"

#include <QDesktopServices>
#include <QSignalSpy>
#include <QTest>
#include <QUuid>

using Fixture = support::Backend;

namespace {

// Five materials, the first two with a name and a quota of 9 and 1.5.
const char *fiveMaterials = R"({
    "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
    "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1, "unit": "كغم"},
    "sugar": {"name": "سكر", "adultQuota": 1, "childQuota": 0.5, "unit": "كغم"},
    "oil": {"name": "زيت", "adultQuota": 1, "childQuota": 1, "unit": "لتر"},
    "tea": {"adultQuota": 0.25, "childQuota": 0}})";

} // namespace

// Takes the place of the desktop for one URL scheme: once registered with
// QDesktopServices::setUrlHandler, it receives the addresses that would otherwise go to an
// application, and keeps them for the test to look at.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // In the order they were opened; empty means that no call got as far as the desktop.
    QList<QUrl> opened;
public Q_SLOTS:
    // Qt finds this slot by the name given as text at registration, so renaming it means changing
    // that string too.
    void open(const QUrl &url) { opened << url; }
};

// Each test stores rations, families and records through the backend, opens a page with page(),
// drives the view-model by waiting for its coroutines, and then checks both the view-model and the
// stored rows. Creation order matters throughout: a ration stored before its family is not offered
// to it. The message bar is one object for the whole run, so its state carries over from test to
// test.
class TestSubscriberDetails : public QObject
{
    Q_OBJECT

    MessageBar bar;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }
    // Asked anew on each call, because init() and OtherComputer both change which agent is signed
    // in.
    QString agent() const { return client()->auth()->currentUserId(); }

    // A ration of `materials` whose families snapshot holds `family` with
    // `snapshotPersons` persons (none: the family is not in it).
    QString addRation(const QString &number, const QString &date, const sb::Json &materials,
                      const QString &familyId = {}, int snapshotPersons = 0)
    {
        // Left empty when no family is given; the page then has no recorded number of persons and
        // falls back to the family's size today.
        sb::Json snapshot = sb::Json::array();
        if (!familyId.isEmpty()) {
            // The number of persons is stored as a list of members, not as a number, so the wanted
            // size is turned into such a list.
            sb::Json members = sb::Json::array();
            for (const QString &m : Subscriber::membersForSize(snapshotPersons))
                members.push_back(m.toStdString());
            // The id is what ties this entry to the family. The name differs from the one the
            // family is stored under.
            snapshot.push_back({{"id", familyId.toStdString()},
                                {"user_id", agent().toStdString()},
                                {"headOfHouseholdName", "في اللقطة"},
                                {"phone", "0770"},
                                {"rationCardNumber", "1"},
                                {"familyMembers", members},
                                {"status", "active"},
                                {"notes", ""},
                                {"createdAt", "2026-01-01T00:00:00.000Z"}});
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = number.toStdString();
        // `date` has to be yyyy-MM-dd: "2026-09-01" becomes "2026-09-01T00:00:00.000" here, and
        // its first seven characters give the month "2026-09" below.
        row["rationDate"] = (date + QStringLiteral("T00:00:00.000")).toStdString();
        row["yearMonth"] = date.left(7).toStdString();
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = materials;
        row["subscribers_snapshot"] = snapshot;
        // The insert asks for the new row's id in return; the next line accepts the answer as a
        // list of rows or as a single row.
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // Inserts the map as it stands, without going through the delivery service, so a test can
    // start from any state, including entries that are just `true`. It does not merge: a test that
    // wants to replace a record deletes the old one first. The month is the same for every ration,
    // so it says nothing about the ration's own.
    void writeRecord(const QString &familyId, const QString &rationId, const sb::Json &delivered)
    {
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-10";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    // The stored record of the pair; null when there is none.
    sb::Json record(const QString &familyId, const QString &rationId)
    {
        sb::Query q = client()->from(QStringLiteral("monthly_deliveries"));
        q.select()
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .eq(QStringLiteral("ration_id"), rationId.toStdString());
        const sb::Json rows = QCoro::waitFor(q.get());
        // The null value lets a test tell a missing record from one whose map is empty.
        return rows.empty() ? sb::Json() : rows.at(0);
    }

    // Comparing text is stricter than comparing values: the order of the keys counts, and so does
    // the way a number is written, 9 against 9.0. A failing check also prints both sides.
    static QString dump(const sb::Json &value) { return QString::fromStdString(value.dump()); }

    // Keys come in stored order, which some tests check. Where two writers race, that order
    // depends on who came first, so those tests sort the result. Anything but an object gives an
    // empty list.
    static QStringList keysOf(const sb::Json &map)
    {
        QStringList out;
        if (map.is_object())
            for (auto it = map.begin(); it != map.end(); ++it)
                out << QString::fromStdString(it.key());
        return out;
    }

    // Read back from the backend, so a page starts from the stored row and not from what the test
    // passed in.
    Subscriber familyRecord(const QString &id) { return Subscriber::fromSupabase(Fixture::get().family(id)); }

    // Services, family and bar are set before the load, which needs the first two. The load is
    // waited for, so the lists are ready on return; whatever a test stores afterwards stays unseen
    // until the page loads again.
    std::unique_ptr<SubscriberDetailsViewModel> page(const QString &familyId)
    {
        auto vm = std::make_unique<SubscriberDetailsViewModel>();
        vm->setServices(Fixture::get().services());
        vm->setSubscriber(familyRecord(familyId));
        vm->setMessageBar(&bar);
        QCoro::waitFor(vm->loadAllRationData());
        return vm;
    }

    // Returns -1 when the ration is not in the list. The callers pass the result straight to at(),
    // so they check the list of ids first or know the ration to be there.
    static int indexOfRation(const QVariantList &list, const QString &id)
    {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list.at(i).toMap().value(QStringLiteral("id")).toString() == id)
                return int(i);
        return -1;
    }

    // Opens the dialog of `rationId` and ticks the materials `ids` (by id).
    void openAndTick(SubscriberDetailsViewModel &vm, const QString &rationId, const QStringList &ids)
    {
        // The spy has to exist before the call, since the signal is sent while the coroutine runs.
        QSignalSpy opened(&vm, &SubscriberDetailsViewModel::deliveryDialogRequested);
        QCoro::waitFor(vm.showDeliverySelectionDialog(rationId));
        QCOMPARE(opened.count(), 1);
        // Ticks are set by position, so the ids are looked up in a copy of the rows taken before
        // the first tick. With no ids the dialog opens and keeps the ticks it starts with.
        const QVariantList items = vm.dialogItems();
        for (qsizetype i = 0; i < items.size(); ++i)
            if (ids.contains(items.at(i).toMap().value(QStringLiteral("id")).toString()))
                vm.setTicked(int(i), true);
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get();
    }

    // A new agent for each test is what lets tests reuse card and ration numbers, such as card 903
    // or ration 9, without seeing each other's rows.
    void init() { Fixture::get().newAgent(); }

    // What the backend holds decides each list: a ration recorded before the
    // family is offered neither way.
    void rationLists()
    {
        // Stored before the family. No creation time is sent with a ration, so the order of these
        // calls is what makes this one too early.
        const QString early =
            addRation(QStringLiteral("1"), QStringLiteral("2026-01-05"), sb::Json::parse(fiveMaterials));
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الاختبار"), QStringLiteral("900"), 4});
        const QString none =
            addRation(QStringLiteral("2"), QStringLiteral("2026-02-05"), sb::Json::parse(fiveMaterials));
        const QString partial =
            addRation(QStringLiteral("3"), QStringLiteral("2026-03-05"), sb::Json::parse(fiveMaterials));
        const QString full =
            addRation(QStringLiteral("4"), QStringLiteral("2026-04-05"), sb::Json::parse(fiveMaterials));
        const QString emptyMap =
            addRation(QStringLiteral("5"), QStringLiteral("2026-05-05"), sb::Json::parse(fiveMaterials));
        const QString noMaterials =
            addRation(QStringLiteral("6"), QStringLiteral("2026-06-05"), sb::Json::object());
        // All five keys are recorded, so this ration would be listed as completed if its creation
        // time did not rule it out.
        writeRecord(id, early,
                    sb::Json::parse(R"({"flour":true,"rice":true,"sugar":true,"oil":true,"tea":true})"));
        writeRecord(id, partial, sb::Json::parse(R"({"flour":{"name":"طحين","quotaUsed":9,"unit":"كغم"}})"));
        // None of these five keys is a material of the ration, yet it ends up completed: the
        // number of keys decides, 5 of 5, not their names.
        writeRecord(id, full, sb::Json::parse(R"({"a":true,"b":true,"c":true,"d":true,"e":true})"));
        writeRecord(id, emptyMap, sb::Json::object());
        // One recorded key against no materials: still ready, because an empty snapshot can never
        // be completed, but printable, because the record names something.
        writeRecord(id, noMaterials, sb::Json::parse(R"({"flour":true})"));

        // Opened last, since the page reads the records once while loading.
        auto vm = page(id);
        QVERIFY(!vm->isLoading());
        // Newest dated first, in each list.
        QCOMPARE(vm->readyIds(), (QStringList{noMaterials, emptyMap, partial, none}));
        QCOMPARE(vm->completedIds(), QStringList{full});
        // The print button: only a record that names a material.
        const QVariantList ready = vm->readyRations();
        QCOMPARE(ready.at(indexOfRation(ready, partial)).toMap().value(QStringLiteral("printable")).toBool(),
                 true);
        QCOMPARE(
            ready.at(indexOfRation(ready, noMaterials)).toMap().value(QStringLiteral("printable")).toBool(),
            true);
        QCOMPARE(ready.at(indexOfRation(ready, emptyMap)).toMap().value(QStringLiteral("printable")).toBool(),
                 false);
        QCOMPARE(ready.at(indexOfRation(ready, none)).toMap().value(QStringLiteral("printable")).toBool(),
                 false);
        // The time part of the stored date is dropped, leaving the day alone.
        QCOMPARE(ready.at(indexOfRation(ready, none)).toMap().value(QStringLiteral("date")).toString(),
                 QStringLiteral("2026-02-05"));
    }

    // The screen makes its rows again whenever the lists are announced: a
    // selection or a reload that finds the same lists announces nothing, a
    // delivery that changes a row does.
    void listsAnnouncedOnlyWhenChanged()
    {
        // The family comes first here, so the ration stored after it is offered.
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الإعلان"), QStringLiteral("903"), 2});
        const QString ration =
            addRation(QStringLiteral("9"), QStringLiteral("2026-09-01"), sb::Json::parse(fiveMaterials));
        auto vm = page(id);
        QCOMPARE(vm->readyIds(), QStringList{ration});
        // Attached after page(), so that the announcement of the first load is not counted.
        QSignalSpy announced(vm.get(), &SubscriberDetailsViewModel::rationsChanged);

        QCoro::waitFor(vm->selectRation(ration));
        QCoro::waitFor(vm->loadAllRationData());
        // Selecting the same ration a second time clears the selection. Even that must not
        // announce the lists, although each row carries a "selected" value.
        QCoro::waitFor(vm->selectRation(ration));
        QVERIFY(announced.isEmpty());

        // Written behind the page's back, so only the next load can find it. With 1 of 5 materials
        // the ration stays in the ready list; the one thing that changes in its row is that it can
        // now be printed.
        writeRecord(id, ration, sb::Json::parse(R"({"flour":{"name":"طحين","quotaUsed":9,"unit":"كغم"}})"));
        QCoro::waitFor(vm->loadAllRationData());
        QCOMPARE(announced.size(), 1);
        QCOMPARE(vm->readyRations().at(0).toMap().value(QStringLiteral("printable")).toBool(), true);
    }

    // With the family stored after the ration, both lists are empty, and no record is needed for
    // that.
    void familyAfterEveryRation()
    {
        addRation(QStringLiteral("1"), QStringLiteral("2026-01-05"), sb::Json::parse(fiveMaterials));
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة جديدة"), QStringLiteral("901"), 2});
        auto vm = page(id);
        QVERIFY(vm->readyIds().isEmpty());
        QVERIFY(vm->completedIds().isEmpty());
    }

    // The persons of a ration are the ones its snapshot recorded for the
    // family; selecting the selected ration clears the selection.
    void selectionAndQuantities()
    {
        // Five persons today against three in the snapshot of the first ration, so every amount
        // shows which of the two numbers was used.
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الأفراد"), QStringLiteral("902"), 5});
        const QString recorded = addRation(QStringLiteral("7"), QStringLiteral("2026-07-01"),
                                           sb::Json::parse(fiveMaterials), id, 3);
        const QString absent =
            addRation(QStringLiteral("8"), QStringLiteral("2026-08-01"), sb::Json::parse(fiveMaterials));
        auto vm = page(id);
        // Without a selection the page shows the family's size today and has no quantities to
        // list.
        QCOMPARE(vm->persons(), 5);
        QVERIFY(vm->quantityLines().isEmpty());

        QCoro::waitFor(vm->selectRation(recorded));
        QCOMPARE(vm->selectedRationId(), recorded);
        QVERIFY(!vm->personsPending());
        QCOMPARE(vm->persons(), 3);
        const QVariantList lines = vm->quantityLines();
        QCOMPARE(lines.size(), 5);
        // In the snapshot's order; quota × persons; no unit: nothing after the blank.
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("طحين"));
        QCOMPARE(lines.at(0).toMap().value(QStringLiteral("amount")).toString(), QStringLiteral("27 كغم"));
        QCOMPARE(lines.at(1).toMap().value(QStringLiteral("amount")).toString(), QStringLiteral("4.5 كغم"));
        QCOMPARE(lines.at(4).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("مادة محذوفة"));
        QCOMPARE(lines.at(4).toMap().value(QStringLiteral("amount")).toString(), QStringLiteral("0.8 "));
        QCOMPARE(vm->readyRations()
                     .at(indexOfRation(vm->readyRations(), recorded))
                     .toMap()
                     .value(QStringLiteral("selected"))
                     .toBool(),
                 true);

        // Not in the snapshot: the family's count today.
        QCoro::waitFor(vm->selectRation(absent));
        // This ration was stored without the family in its snapshot, so the current size applies:
        // 9 × 5 = 45.
        QCOMPARE(vm->persons(), 5);
        QCOMPARE(vm->quantityLines().at(0).toMap().value(QStringLiteral("amount")).toString(),
                 QStringLiteral("45 كغم"));

        // The second selection of the same ration empties the selected id and the quantities along
        // with it.
        QCoro::waitFor(vm->selectRation(absent));
        QCOMPARE(vm->selectedRationId(), QString());
        QCOMPARE(vm->persons(), 5);
        QVERIFY(vm->quantityLines().isEmpty());
    }

    // Two materials, then the other three: the first save leaves the ration
    // ready with a print button, the second completes it, and the first two
    // entries stay as they were, first.
    void twoThenThree()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة التسليم"), QStringLiteral("903"), 4});
        const QString ration = addRation(QStringLiteral("9"), QStringLiteral("2026-09-01"),
                                         sb::Json::parse(fiveMaterials), id, 4);
        auto vm = page(id);
        // Selected before anything is handed over, so that the end of the test can check that the
        // selection outlives the move between lists.
        QCoro::waitFor(vm->selectRation(ration));

        openAndTick(*vm, ration, {QStringLiteral("flour"), QStringLiteral("rice")});
        // Two of five selectable materials are ticked, hence the middle state of the "select all"
        // box.
        QCOMPARE(vm->allState(), int(Qt::PartiallyChecked));
        // The save is given every row of the dialog with its tick, not just the ticked ones, as
        // ticksOf() collects them.
        QCoro::waitFor(vm->saveDeliveryConfirmation(rationOf(*vm, ration), ticksOf(*vm)));
        QCOMPARE(bar.text(), QStringLiteral("تم تحديث حالة التسليم بنجاح."));
        QVERIFY(!vm->isLoading());
        sb::Json stored = record(id, ration);
        QCOMPARE(keysOf(stored.at("deliveredItems")),
                 (QStringList{QStringLiteral("flour"), QStringLiteral("rice")}));
        // The quota of one person, never multiplied by the persons.
        QCOMPARE(dump(stored.at("deliveredItems").at("flour")),
                 dump(sb::Json::parse(R"({"name":"طحين","quotaUsed":9,"unit":"كغم"})")));
        // The month written is the ration's own, not the month in which the test runs.
        QCOMPARE(dump(stored.at("yearMonth")), QStringLiteral("\"2026-09\""));
        // 2 of 5 materials are recorded, so the ration is still ready.
        QCOMPARE(vm->readyIds(), QStringList{ration});
        QVERIFY(vm->readyRations().at(0).toMap().value(QStringLiteral("printable")).toBool());
        // Kept to show after the second save that these entries were not written again in another
        // form.
        const sb::Json firstTwo = stored.at("deliveredItems");

        // The dialog again: what was handed over is ticked and locked.
        openAndTick(*vm, ration, {});
        const QVariantList items = vm->dialogItems();
        QCOMPARE(items.size(), 5);
        QVERIFY(items.at(0).toMap().value(QStringLiteral("locked")).toBool());
        QVERIFY(items.at(0).toMap().value(QStringLiteral("ticked")).toBool());
        QVERIFY(!items.at(2).toMap().value(QStringLiteral("locked")).toBool());
        QCOMPARE(items.at(4).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("مادة محذوفة"));
        // The box looks only at rows that can still be ticked. Flour and rice are ticked but
        // locked, and none of the other three is, so it reads as clear.
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        vm->setTicked(0, false); // locked: stays
        QVERIFY(vm->dialogItems().at(0).toMap().value(QStringLiteral("ticked")).toBool());
        vm->toggleAll();
        QCOMPARE(vm->allState(), int(Qt::Checked));
        // The locked rows are passed along as ticked too. The stored entries for them must
        // nevertheless come through unchanged, which the comparisons with firstTwo check.
        QCoro::waitFor(vm->saveDeliveryConfirmation(rationOf(*vm, ration), ticksOf(*vm)));
        stored = record(id, ration);
        const sb::Json delivered = stored.at("deliveredItems");
        // Entries already stored keep their place at the front and the new ones follow in the
        // snapshot's order.
        QCOMPARE(keysOf(delivered),
                 (QStringList{QStringLiteral("flour"), QStringLiteral("rice"), QStringLiteral("sugar"),
                              QStringLiteral("oil"), QStringLiteral("tea")}));
        QCOMPARE(dump(delivered.at("flour")), dump(firstTwo.at("flour")));
        QCOMPARE(dump(delivered.at("rice")), dump(firstTwo.at("rice")));
        // A snapshot entry without a name is saved without one.
        QCOMPARE(dump(delivered.at("tea")), dump(sb::Json::parse(R"({"quotaUsed":0.25})")));
        // Now 5 of 5 are recorded, so the ration has changed lists.
        QVERIFY(vm->readyIds().isEmpty());
        QCOMPARE(vm->completedIds(), QStringList{ration});
        // The selection survives the move to the completed section.
        QCOMPARE(vm->selectedRationId(), ration);
        QCOMPARE(vm->persons(), 4);
    }

    // "select all": clear → all ticked → all cleared; nothing to select: unusable.
    void selectAllBox()
    {
        // The family has to be stored before the ration, or the page would not offer the ration at
        // all.
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة التحديد"), QStringLiteral("904"), 1});
        const QString ration =
            addRation(QStringLiteral("10"), QStringLiteral("2026-10-01"), sb::Json::parse(fiveMaterials));
        // Four of five materials are recorded and therefore locked, which leaves only the last
        // row, at position 4, to be ticked.
        writeRecord(id, ration, sb::Json::parse(R"({"flour":true,"rice":true,"sugar":true,"oil":true})"));
        auto vm = page(id);
        openAndTick(*vm, ration, {});
        QVERIFY(vm->allEnabled());
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        vm->toggleAll();
        QCOMPARE(vm->allState(), int(Qt::Checked));
        vm->toggleAll();
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        // With a single selectable row there is no middle state: one tick takes the box from clear
        // straight to checked.
        vm->setTicked(4, true);
        QCOMPARE(vm->allState(), int(Qt::Checked)); // the only selectable one
        vm->toggleAll();
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        // Cancelling the dialog writes nothing.
        QCOMPARE(int(record(id, ration).at("deliveredItems").size()), 4);
    }

    // Confirming with nothing ticked writes an empty record: the ration stays
    // ready and shows no print button.
    void nothingTicked()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة فارغة"), QStringLiteral("905"), 2});
        const QString ration =
            addRation(QStringLiteral("13"), QStringLiteral("2026-01-01"), sb::Json::parse(fiveMaterials));
        auto vm = page(id);
        // No ids are given and nothing was handed over before, so all five rows go into the save
        // unticked.
        openAndTick(*vm, ration, {});
        QCoro::waitFor(vm->saveDeliveryConfirmation(rationOf(*vm, ration), ticksOf(*vm)));
        QCOMPARE(bar.text(), QStringLiteral("تم تحديث حالة التسليم بنجاح."));
        const sb::Json stored = record(id, ration);
        // A record now exists, although it lists nothing; had nothing been written, record() would
        // return null.
        QVERIFY(stored.is_object());
        QCOMPARE(dump(stored.at("deliveredItems")), QStringLiteral("{}"));
        // 0 of 5 materials are recorded, so an empty record counts the same as none when the lists
        // are made.
        QCOMPARE(vm->readyIds(), QStringList{ration});
        QVERIFY(!vm->readyRations().at(0).toMap().value(QStringLiteral("printable")).toBool());
    }

    // A ration without materials opens no dialog and writes nothing.
    void rationWithoutMaterials()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة بلا مواد"), QStringLiteral("906"), 2});
        const QString ration =
            addRation(QStringLiteral("14"), QStringLiteral("2026-01-01"), sb::Json::object());
        auto vm = page(id);
        QSignalSpy opened(vm.get(), &SubscriberDetailsViewModel::deliveryDialogRequested);
        // The ration is offered like any other; that it has no materials only matters when its
        // dialog is asked for.
        QCoro::waitFor(vm->showDeliverySelectionDialog(ration));
        QCOMPARE(opened.count(), 0);
        QCOMPARE(bar.text(), QStringLiteral("لا توجد تفاصيل مواد لهذه الحصة."));
        QCOMPARE(bar.kind(), MessageBar::Warning);
        // Null means that no row was stored, which differs from the empty record that confirming
        // without ticks leaves behind.
        QVERIFY(record(id, ration).is_null());
    }

    // Cancelling a completed ration deletes its whole record.
    void cancel()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الإلغاء"), QStringLiteral("907"), 2});
        // Two materials and two recorded keys make the ration completed from the start. The
        // entries need no quota or unit, since only their number counts here.
        const QString ration = addRation(QStringLiteral("15"), QStringLiteral("2026-01-01"),
                                         sb::Json::parse(R"({"x":{"name":"س"},"y":{"name":"ص"}})"));
        writeRecord(id, ration, sb::Json::parse(R"({"x":true,"y":true})"));
        auto vm = page(id);
        QCOMPARE(vm->completedIds(), QStringList{ration});
        QCoro::waitFor(vm->cancelDeliveryOf(ration));
        QCOMPARE(bar.text(), QStringLiteral("تم إلغاء التسليم بنجاح."));
        // The row itself is gone, not merely emptied, so the ration is back to having no record:
        // ready and without a print button.
        QVERIFY(record(id, ration).is_null());
        QCOMPARE(vm->readyIds(), QStringList{ration});
        QVERIFY(vm->completedIds().isEmpty());
        QVERIFY(!vm->readyRations().at(0).toMap().value(QStringLiteral("printable")).toBool());
        QVERIFY(!vm->isLoading());
    }

    // For a refused text the storedAmount column is not compared; the test then expects the
    // earlier debt to be still there.
    void debt_data()
    {
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<double>("storedAmount");
        QTest::newRow("empty saves 0") << ""
                                       << "" << true << 0.0;
        QTest::newRow("decimal") << "1500.5"
                                 << "قسط شهري" << true << 1500.5;
        QTest::newRow("negative kept") << "-250"
                                       << "" << true << -250.0;
        // Notes are stored exactly as typed, with the blanks at both ends.
        QTest::newRow("notes untrimmed") << "10"
                                         << "  يدفع نهاية الشهر  " << true << 10.0;
        QTest::newRow("not a number") << "ألف"
                                      << "لا يحفظ" << false << 0.0;
    }
    void debt()
    {
        QFETCH(QString, amountText);
        QFETCH(QString, notes);
        QFETCH(bool, saved);
        QFETCH(double, storedAmount);
        // The family starts with a debt of 2500, so a saved 0 and a refused save leave different
        // amounts in the row.
        const QString id = Fixture::get().addFamily(
            {QStringLiteral("عائلة الدين"), QStringLiteral("908"), 2, QStringLiteral("active"), 2500});
        auto vm = page(id);
        // The field opens with the stored amount, written with a decimal even when it is whole.
        QCOMPARE(vm->debtAmountText(), QStringLiteral("2500.0"));
        vm->setDebtAmountText(amountText);
        vm->setDebtNotes(notes);
        // The bar still holds what earlier rows or tests showed. Without hiding it, the check that
        // a refused save shows nothing could not pass.
        bar.hide();
        QCoro::waitFor(vm->saveDebtInfo());
        QVERIFY(!vm->isSavingDebt());
        const sb::Json row = Fixture::get().family(id);
        // A refused text is reported beside the field, not in the bar, and neither the amount nor
        // a message gets through. The checks after this branch are for accepted texts only.
        if (!saved) {
            QCOMPARE(vm->debtError(), QStringLiteral("الرجاء إدخال رقم صحيح"));
            QCOMPARE(row.at("debt_amount").get<double>(), 2500.0);
            QVERIFY(!bar.shown());
            return;
        }
        // An accepted text leaves no error beside the field.
        QCOMPARE(vm->debtError(), QString());
        QCOMPARE(bar.text(), QStringLiteral("تم حفظ معلومات الدين بنجاح."));
        QCOMPARE(row.at("debt_amount").get<double>(), storedAmount);
        QCOMPARE(QString::fromStdString(row.at("debt_notes").get<std::string>()), notes);
        // The field keeps what was typed.
        QCOMPARE(vm->debtAmountText(), amountText);
    }

    // The family is stored without a debt amount, and the field opens with "0.0" instead of being
    // blank.
    void noDebtOpensAtZero()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة بلا دين"), QStringLiteral("909"), 2});
        auto vm = page(id);
        QCOMPARE(vm->debtAmountText(), QStringLiteral("0.0"));
    }

    // The phone row calls only where an application is registered for tel:
    // addresses; a desktop that would "open" one anyway (a browser, here the
    // catcher) is not asked, and the agent is told.
    void phoneCallNeedsAHandler()
    {
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الهاتف"), QStringLiteral("910"), 1});
        auto vm = page(id);
        // No handler for tel: is registered through this object until further down, so the first
        // call is made on a desktop that has none.
        support::DesktopHandlers desktop;
        UrlCatcher catcher;
        // From here on Qt hands tel: addresses to the catcher, so no real application starts and
        // every attempt leaves a trace.
        QDesktopServices::setUrlHandler(QStringLiteral("tel"), &catcher, "open");
        bar.hide();
        vm->makePhoneCall();
        // The catcher would have taken the address, so an empty list shows that the page looked
        // for a registered application first and did not open anything.
        QVERIFY(catcher.opened.isEmpty());
        QVERIFY(bar.shown());
        QCOMPARE(bar.text(), QStringLiteral("لا يمكن إجراء الاتصال. الجهاز غير مدعوم."));

        bar.hide();
        // Only the registration changes between the two calls; page, family and catcher stay the
        // same.
        desktop.registerHandler(QStringLiteral("tel"), QStringLiteral("softphone.desktop"));
        vm->makePhoneCall();
        // The handler applies to the whole process, so it is removed before the checks below,
        // which leave the test as soon as one fails.
        QDesktopServices::unsetUrlHandler(QStringLiteral("tel"));
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened.first().scheme(), QStringLiteral("tel"));
        QVERIFY(!bar.shown());
    }

    void unsuspend()
    {
        const QString id = Fixture::get().addFamily(
            {QStringLiteral("عائلة معلقة"), QStringLiteral("910"), 2, QStringLiteral("suspended")});
        auto vm = page(id);
        QVERIFY(vm->suspended());
        // The page asks to be closed and passes true along, which the test reads as the first
        // argument of the signal.
        QSignalSpy closed(vm.get(), &SubscriberDetailsViewModel::closeRequested);
        QCoro::waitFor(vm->unsuspendSubscriber());
        QCOMPARE(closed.count(), 1);
        QCOMPARE(closed.at(0).at(0), QVariant(true));
        QCOMPARE(bar.text(), QStringLiteral("تم تفعيل المشترك بنجاح."));
        // A JSON string is dumped with its quotation marks, so the expected text has them too.
        QCOMPARE(dump(Fixture::get().family(id).at("status")), QStringLiteral("\"active\""));
    }

    // Two writers (two computers: two clients of the same agent) merge
    // different materials into the same record at the same moment; both
    // sets survive, each entry as its writer sent it.
    void racingWriters()
    {
        // Has to come before any family or ration: its constructor signs the test's client in as a
        // new agent, and rows stored earlier would belong to the previous one.
        OtherComputer other;
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة السباق"), QStringLiteral("911"), 3});
        const sb::Json materials = sb::Json::parse(fiveMaterials);
        const QString ration = addRation(QStringLiteral("16"), QStringLiteral("2026-02-01"), materials);
        Services &otherComputer = other.services;

        // Each round uses a ration of its own, so both writers start without a record every time
        // and the race includes creating it.
        for (int round = 0; round < 5; ++round) {
            const QString rationId =
                round == 0 ? ration
                           : addRation(QString::number(20 + round), QStringLiteral("2026-03-01"), materials);
            DeliveryMerge counter{id, rationId, QStringLiteral("2026-02")};
            DeliveryMerge contractor{id, rationId, QStringLiteral("2026-02")};
            // The two writers share no key, so neither has a reason to replace the other's entry,
            // and a lost key means that one write overwrote the whole map.
            for (const char *k : {"flour", "rice"})
                counter.deliveredItems[k] = DeliveryService::deliveredEntry(materials.at(k));
            for (const char *k : {"sugar", "oil"})
                contractor.deliveredItems[k] = DeliveryService::deliveredEntry(materials.at(k));
            // Both requests leave before either answer is awaited.
            QList<DeliveryMerge> a{counter};
            QList<DeliveryMerge> b{contractor};
            // A QCoro task starts running when it is called, not when it is awaited, so both
            // merges are under way before the first wait. The lists are local variables that
            // outlive both waits.
            auto first = Fixture::get().services()->deliveries()->mergeDeliveries(a);
            // Hides the outer `other` for the rest of the loop body; the second client is reached
            // through otherComputer, which was taken before the loop.
            auto other = otherComputer.deliveries()->mergeDeliveries(b);
            QCoro::waitFor(first);
            QCoro::waitFor(other);
            const sb::Json delivered = record(id, rationId).at("deliveredItems");
            // Sorted because the stored order depends on which writer arrived first.
            QStringList keys = keysOf(delivered);
            keys.sort();
            QCOMPARE(keys, (QStringList{QStringLiteral("flour"), QStringLiteral("oil"),
                                        QStringLiteral("rice"), QStringLiteral("sugar")}));
            // Checks content as well as presence: name, quota and unit must be what the second
            // writer sent.
            QCOMPARE(dump(delivered.at("oil")),
                     dump(sb::Json::parse(R"({"name":"زيت","quotaUsed":1,"unit":"لتر"})")));
        }
    }

    // "تسليم الحصة كاملة": the oldest ready ration unless one is selected;
    // its confirmation lists only what is missing, at the snapshot's persons;
    // the one merge keeps what was stored first and unchanged; the bar offers
    // "تراجع", which takes back exactly those entries.
    void deliverEverythingThenUndo()
    {
        // Six persons today and three in both snapshots, so the amounts in the confirmation show
        // which number was used.
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الشباك"), QStringLiteral("920"), 6});
        const sb::Json materials = sb::Json::parse(fiveMaterials);
        const QString older = addRation(QStringLiteral("30"), QStringLiteral("2026-03-01"), materials, id, 3);
        const QString newer = addRation(QStringLiteral("31"), QStringLiteral("2026-04-01"), materials, id, 3);
        sb::Json flour = sb::Json::object();
        // Written as 9.0 while the snapshot has 9. An entry made again from the snapshot would
        // therefore differ in the text comparison after the delivery.
        flour["flour"] = sb::Json::parse(R"({"name":"طحين","quotaUsed":9.0,"unit":"كغم"})");
        writeRecord(id, older, flour);
        auto vm = page(id);
        // The ration dated in March comes before the one dated in April, even though part of it
        // was already handed over.
        QCOMPARE(vm->deliverAllRationId(), older);
        QCoro::waitFor(vm->selectRation(newer));
        QCOMPARE(vm->deliverAllRationId(), newer);
        // Selecting the same ration again clears the selection, and the choice returns to the
        // oldest ready ration.
        QCoro::waitFor(vm->selectRation(newer));
        QCOMPARE(vm->deliverAllRationId(), older);

        QSignalSpy asked(vm.get(), &SubscriberDetailsViewModel::deliverAllDialogRequested);
        QCoro::waitFor(vm->showDeliverAll());
        QCOMPARE(asked.count(), 1);
        QCOMPARE(vm->deliverAllNumber(), QStringLiteral("30"));
        QStringList lines;
        // Name and amount are joined into one text per line, so a single comparison covers which
        // lines there are, their order and their amounts: 1.5 × 3 = 4.5, 1 × 3 = 3 and 0.25 × 3 =
        // 0.75, shown as 0.8.
        for (const QVariant &v : vm->deliverAllLines())
            lines << v.toMap().value(QStringLiteral("name")).toString() + QLatin1Char('=') +
                         v.toMap().value(QStringLiteral("amount")).toString();
        // Three persons in that ration, six in the family today; flour was handed over.
        QCOMPARE(lines, (QStringList{QStringLiteral("رز=4.5 كغم"), QStringLiteral("سكر=3 كغم"),
                                     QStringLiteral("زيت=3 لتر"), QStringLiteral("مادة محذوفة=0.8 ")}));

        QSignalSpy delivered(vm.get(), &SubscriberDetailsViewModel::delivered);
        QCoro::waitFor(vm->deliverAll());
        QCOMPARE(delivered.count(), 1);
        // The signal names the ration that was delivered, here the older one.
        QCOMPARE(delivered.at(0).at(0).toString(), older);
        const sb::Json stored = record(id, older).at("deliveredItems");
        QCOMPARE(keysOf(stored),
                 (QStringList{QStringLiteral("flour"), QStringLiteral("rice"), QStringLiteral("sugar"),
                              QStringLiteral("oil"), QStringLiteral("tea")}));
        QCOMPARE(dump(stored.at("flour")), dump(flour.at("flour")));
        QVERIFY(vm->completedIds().contains(older));
        QCOMPARE(bar.actionText(), QStringLiteral("تراجع"));

        // The action gives nothing to wait for, so the checks that depend on it poll until the
        // message and the lists have caught up.
        bar.triggerAction();
        QTRY_COMPARE(bar.text(), QStringLiteral("تم التراجع عن التسليم."));
        // Flour was stored before the delivery and is not part of what the page wrote, so the undo
        // leaves it. That makes 1 of 5, and the ration is ready again.
        QCOMPARE(keysOf(record(id, older).at("deliveredItems")), QStringList{QStringLiteral("flour")});
        QTRY_VERIFY(vm->readyIds().contains(older));
    }

    // Nothing is offered to a suspended family, and nothing written for it.
    void suspendedFamilyGetsNothing()
    {
        const QString id = Fixture::get().addFamily(
            {QStringLiteral("عائلة موقوفة"), QStringLiteral("921"), 2, QStringLiteral("suspended")});
        const QString ration = addRation(QStringLiteral("32"), QStringLiteral("2026-03-01"),
                                         sb::Json::parse(fiveMaterials), id, 2);
        auto vm = page(id);
        // The ration is new enough and has nothing recorded, so only the suspension can keep it
        // from being chosen.
        QCOMPARE(vm->deliverAllRationId(), QString());
        QSignalSpy asked(vm.get(), &SubscriberDetailsViewModel::deliverAllDialogRequested);
        QCoro::waitFor(vm->showDeliverAll());
        // Called as well although no confirmation was opened, to check that the write itself is
        // withheld and not just the dialog.
        QCoro::waitFor(vm->deliverAll());
        QCOMPARE(asked.count(), 0);
        QVERIFY(record(id, ration).is_null());
    }

    // Two computers at the counter hand over the same ration at once: one
    // everything, the other one material of its own writing; the record keeps
    // every key, and the other's entry as it wrote it.
    void deliverEverythingAgainstAnotherComputer()
    {
        // Created first, because its constructor changes the agent under which everything below is
        // stored.
        OtherComputer other;
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة الجهازين"), QStringLiteral("922"), 2});
        const sb::Json materials = sb::Json::parse(fiveMaterials);
        const QString ration =
            addRation(QStringLiteral("33"), QStringLiteral("2026-03-01"), materials, id, 2);
        auto vm = page(id);
        // The confirmation is prepared while there is no record, so as far as the page knows all
        // five materials are still to be handed over.
        QCoro::waitFor(vm->showDeliverAll());
        DeliveryMerge theirs{id, ration, QStringLiteral("2026-03")};
        // Sugar is written by both computers under a different name, while "extra" is unknown to
        // the ration and comes from the other computer alone.
        theirs.deliveredItems["sugar"] =
            sb::Json::parse(R"({"name":"سكر الجهاز الآخر","quotaUsed":1,"unit":"كغم"})");
        theirs.deliveredItems["extra"] = sb::Json::parse(R"({"name":"إضافة","quotaUsed":2,"unit":"كغم"})");
        QList<DeliveryMerge> rows{theirs};
        // Started but not yet awaited, so that the other computer's merge below overlaps with it.
        auto mine = vm->deliverAll();
        auto elsewhere = other.services.deliveries()->mergeDeliveries(rows);
        QCoro::waitFor(mine);
        QCoro::waitFor(elsewhere);
        const sb::Json stored = record(id, ration).at("deliveredItems");
        QStringList keys = keysOf(stored);
        keys.sort();
        // The five materials of the ration and the one extra key; sugar was written by both sides
        // and is there once.
        QCOMPARE(keys, (QStringList{QStringLiteral("extra"), QStringLiteral("flour"), QStringLiteral("oil"),
                                    QStringLiteral("rice"), QStringLiteral("sugar"), QStringLiteral("tea")}));
        QCOMPARE(dump(stored.at("extra")), dump(theirs.deliveredItems.at("extra")));
    }

    // Undo takes back only what this page wrote: a material another computer
    // added afterwards stays; and once a written entry changed, nothing goes.
    void undoKeepsWhatOthersWrote()
    {
        OtherComputer other;
        const QString id =
            Fixture::get().addFamily({QStringLiteral("عائلة التراجع"), QStringLiteral("923"), 2});
        const sb::Json materials = sb::Json::parse(fiveMaterials);
        const QString ration =
            addRation(QStringLiteral("34"), QStringLiteral("2026-03-01"), materials, id, 2);
        auto vm = page(id);
        // Two of five materials are handed over by this page, and these are the two entries its
        // undo may remove.
        openAndTick(*vm, ration, {QStringLiteral("flour"), QStringLiteral("rice")});
        QCoro::waitFor(vm->saveDeliveryConfirmation(rationOf(*vm, ration), ticksOf(*vm)));
        QCOMPARE(bar.actionText(), QStringLiteral("تراجع"));
        DeliveryMerge later{id, ration, QStringLiteral("2026-03")};
        later.deliveredItems["sugar"] = DeliveryService::deliveredEntry(materials.at("sugar"));
        QList<DeliveryMerge> rows{later};
        // The page does not load again after this, so its undo has to cope with a record that has
        // grown since it wrote to it.
        QCoro::waitFor(other.services.deliveries()->mergeDeliveries(rows));
        bar.triggerAction();
        QTRY_COMPARE(bar.text(), QStringLiteral("تم التراجع عن التسليم."));
        // Flour and rice, the page's own entries, are gone; sugar from the other computer stays.
        QCOMPARE(keysOf(record(id, ration).at("deliveredItems")), QStringList{QStringLiteral("sugar")});

        // Handed over again, then rewritten elsewhere (cancelled, one entry
        // written anew): "تراجع" finds it changed and leaves the record alone.
        QCoro::waitFor(vm->showDeliverAll());
        QCoro::waitFor(vm->deliverAll());
        // The number identifies the message now in the bar. It is compared again before the action
        // is triggered, to be sure that the action still belongs to this delivery and not to a
        // later message.
        const int undoBar = bar.serial();
        QCOMPARE(bar.actionText(), QStringLiteral("تراجع"));
        // Takes the ration first and the family second, the other way round from record() and
        // writeRecord().
        QCoro::waitFor(other.services.deliveries()->deleteDelivery(ration, id));
        sb::Json rewritten = sb::Json::object();
        // The page wrote rice with the snapshot's quota of 1.5. With 2 the key is the same but the
        // entry is not, which is what the undo has to notice.
        rewritten["rice"] = sb::Json::parse(R"({"name":"رز","quotaUsed":2,"unit":"كغم"})");
        writeRecord(id, ration, rewritten);
        QCOMPARE(bar.serial(), undoBar);
        bar.triggerAction();
        QTRY_COMPARE(bar.text(), QStringLiteral("تعذّر التراجع: تغيّر سجل التسليم بعد كتابته."));
        // The record is exactly what was rewritten: the undo does not even remove in part.
        QCOMPARE(dump(record(id, ration).at("deliveredItems")), dump(rewritten));
    }

private:
    // A second client of the agent, as another computer at the counter: the
    // test's client signs up a fresh agent that both then use.
    struct OtherComputer
    {
        // The body runs after both members below are built. The test's own client signs out and
        // then signs up the new agent, which leaves it signed in as that agent; the second client
        // is started and signs in with the same email and password.
        OtherComputer()
        {
            // Ten characters of a random id keep the address different each time, so that signing
            // up does not meet an existing account.
            const QString email = QStringLiteral("second-%1@example.org")
                                      .arg(QUuid::createUuid().toString(QUuid::Id128).left(10));
            const QString password = QStringLiteral("secret-pass-1");
            sb::SupabaseClient *mine = Fixture::get().client();
            QCoro::waitFor(mine->auth()->signOut());
            QCoro::waitFor(mine->auth()->signUp(email, password));
            QCoro::waitFor(client.start());
            QCoro::waitFor(client.auth()->signInWithPassword(email, password));
        }
        // Ends only the second session. The test's client stays signed in as the shared agent
        // until the next init() makes a new one.
        ~OtherComputer() { QCoro::waitFor(client.auth()->signOut()); }
        // Static, because the client member is initialised from it before the object is complete.
        static sb::SupabaseClient::Options options()
        {
            sb::SupabaseClient::Options o;
            o.url = Fixture::get().server().baseUrl();
            o.anonKey = Fixture::get().server().anonKey();
            // A storage key of its own keeps this client's session apart from that of the test's
            // client, as on two separate computers.
            o.storageKey = QStringLiteral("second-") + QUuid::createUuid().toString(QUuid::Id128);
            o.useCredentialStore = false;
            return o;
        }
        // Declared before `services`, which holds a pointer to it: members are built in this order
        // and destroyed in reverse, so the pointer stays valid for as long as the services exist.
        sb::SupabaseClient client{options()};
        Services services{&client};
    };

    // Gets the whole ration from the service by its id, since saving a confirmation takes a Ration
    // and the tests keep only ids. The view-model is not consulted.
    static Ration rationOf(const SubscriberDetailsViewModel &vm, const QString &id)
    {
        Q_UNUSED(vm)
        const QList<Ration> all =
            QCoro::waitFor(Fixture::get().services()->rations()->rationsWithItemsByDate());
        for (const Ration &r : all)
            if (r.id == id)
                return r;
        // qFatal() ends the program, so there is no value to return on this path. A missing ration
        // here means that the test itself was set up wrongly.
        qFatal("no ration %s", qPrintable(id));
    }
    // Pairs each material's id with its tick in dialog order, locked and unticked rows included,
    // in the form that saveDeliveryConfirmation() takes.
    static QList<QPair<QString, bool>> ticksOf(const SubscriberDetailsViewModel &vm)
    {
        QList<QPair<QString, bool>> out;
        for (const QVariant &v : vm.dialogItems())
            out.append({v.toMap().value(QStringLiteral("id")).toString(),
                        v.toMap().value(QStringLiteral("ticked")).toBool()});
        return out;
    }
};

// Sets up a GUI application, not just a core one, because the phone test goes through
// QDesktopServices, which is part of Qt GUI.
QTEST_MAIN(TestSubscriberDetails)
#include "tst_subscriber_details.moc"
