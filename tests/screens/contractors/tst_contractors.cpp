// The contractors tab, its form and the delivery through a contractor,
// driven through their view-models against the real local backend. Requests
// are counted on the wire by the fixture's relay.

#include "ContractorsFixture.h"
#include "presentation/screens/contractors/AddEditContractorViewModel.h"
#include "presentation/screens/contractors/ContractorDeliveryViewModel.h"
#include "presentation/screens/contractors/ContractorsViewModel.h"
#include "providers/MessageBar.h"
#include "services/ContractorService.h"
#include "services/RationService.h"

#include <QSignalSpy>
#include <QTest>
#include <algorithm>

using contractors::Fixture;

namespace {

// The keys are not in alphabetical order and the adult and child quotas differ. Comparisons of
// dumped JSON built from these materials therefore check the order of the entries too, and an
// expected quotaUsed of 2, 9.5 or 1 can only be the adult quota.
const sb::Json riceFlourSugar = sb::Json::parse(R"({
    "rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
    "flour": {"name": "طحين", "adultQuota": 9.5, "childQuota": 4, "unit": "كغم"},
    "sugar": {"name": "سكر", "adultQuota": 1, "childQuota": 0.5, "unit": "كغم"}})");

// Keeps the order of the list, so a comparison with the result checks the sorting as well as who
// is in it.
QStringList names(const QList<Subscriber> &families)
{
    QStringList out;
    for (const Subscriber &s : families)
        out << s.headOfHouseholdName;
    return out;
}

} // namespace

// The tests share one message bar and one fixture. Tests that use the backend separate their data
// by taking a new agent first, and init() hides the bar between them. The methods above the
// private slots are helpers that Qt Test does not run; a slot ending in _data supplies the rows
// for the test of the same name.
class TestContractors : public QObject
{
    Q_OBJECT

    MessageBar messages;

    Fixture &fx() { return Fixture::get(); }
    MessageBar *bar() { return &messages; }

    // Hands the view-model its services and the test's bar; with both it starts.
    void wire(ScreenViewModel &vm)
    {
        // The bar comes last because the second of the two calls starts the view-model. Anything
        // the start depends on must be set before wire(), as form() does with its contractor.
        vm.setServices(fx().services());
        vm.setMessageBar(bar());
    }

    std::unique_ptr<ContractorsViewModel> listScreen()
    {
        auto vm = std::make_unique<ContractorsViewModel>();
        wire(*vm);
        // QTRY_ macros leave the enclosing function with a plain return, which does not compile in
        // a function that returns a value, so the wait sits in a lambda returning void. On a
        // timeout the failure is recorded and only the lambda ends: the caller still gets the
        // view-model. The contractors and the rations load separately, so both flags are awaited.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!vm->loading() && !vm->rationsLoading(), 20000); }();
        return vm;
    }

    // The form, with its available families read.
    std::unique_ptr<AddEditContractorViewModel>
    form(const std::optional<Contractor> &contractor = std::nullopt)
    {
        auto vm = std::make_unique<AddEditContractorViewModel>();
        // The contractor goes in before wire() starts the form, so that the first read of families
        // is already made for him. Without one the form is in adding mode.
        if (contractor)
            vm->setContractor(QVariant::fromValue(*contractor));
        // The spy exists before wire(), so a loaded signal sent during the start is counted too. A
        // failed read must also emit loaded, otherwise this helper would run into its timeout.
        QSignalSpy loaded(vm.get(), &AddEditContractorViewModel::loaded);
        wire(*vm);
        [&] { QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000); }();
        return vm;
    }

    // Saves and waits for the answer; returns whether it succeeded.
    bool save(AddEditContractorViewModel &vm)
    {
        // The spy is set up before the call because the answer may come while save() is still
        // running. In that case wait() would look for a second signal, so it is entered only when
        // nothing has arrived. A timeout returns false just like a failed save.
        QSignalSpy done(&vm, &AddEditContractorViewModel::saveFinished);
        vm.save();
        if (done.isEmpty() && !done.wait(20000))
            return false;
        return done.constFirst().constFirst().toBool();
    }

    // Returns a copy of the first match in list order. When the name is missing the result is a
    // default Contractor, not an error, so a mistyped name shows up later, for example as a wrong
    // number of families.
    Contractor contractorNamed(const ContractorsViewModel &vm, const QString &name)
    {
        for (const Contractor &c : vm.contractors())
            if (c.name == name)
                return c;
        return {};
    }

    // The dialog for `contractor` with the ration at `index` chosen and read.
    std::unique_ptr<ContractorDeliveryViewModel> dialog(const Contractor &contractor,
                                                        const QList<Ration> &rations, int index = 0)
    {
        // Contractor and rations are both in place before the choice, because reading a ration's
        // records needs the families, and the index refers to the list just handed over. The
        // callers pass the list screen's rations, latest date first, so the default index 0 is the
        // ration with the latest date.
        auto vm = std::make_unique<ContractorDeliveryViewModel>();
        wire(*vm);
        vm->setContractor(QVariant::fromValue(contractor));
        vm->setRationList(rations);
        // Created just before the choice, so that the one signal awaited belongs to chooseRation()
        // and not to the setup above.
        QSignalSpy loaded(vm.get(), &ContractorDeliveryViewModel::loaded);
        vm->chooseRation(index);
        [&] { QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000); }();
        return vm;
    }

    // Hands the dialog's result to the list and waits for its answer.
    bool process(ContractorsViewModel &list, const QVariant &result)
    {
        // Waits the same way as save(). False covers a refusal, a failed write and a timeout
        // alike, so tests that expect false also check the text and the kind of the message.
        QSignalSpy done(&list, &ContractorsViewModel::deliveryFinished);
        list.processGranularDelivery(result);
        if (done.isEmpty() && !done.wait(20000))
            return false;
        return done.constFirst().constFirst().toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode is switched on before the first use of the fixture, so that QStandardPaths
        // locations looked up from then on are test directories and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        fx();
    }

    // Qt Test calls this before each test function and each data row. The bar outlives them, so
    // without it a message from an earlier test would still be showing when
    // closedWhileSavingStillLinks() checks that the bar is not shown.
    void init() { bar()->hide(); }

    // The list: newest first, each with his families, read in one request for
    // all contractors on each emission; a contractor without families shows 0.
    void listWithFamiliesInOneRead()
    {
        fx().newAgent();
        const QString older = fx().addContractor(QStringLiteral("أبو علي"));
        QTest::qWait(5); // created_at must differ
        const QString newer = fx().addContractor(QStringLiteral("أبو حسن"));
        // One active and one suspended family are linked to the older contractor and a third to
        // nobody. The expected counts of 2 and 0 show that status does not matter here and that
        // the unlinked family is counted nowhere.
        fx().addFamily(QStringLiteral("علي"), QStringLiteral("11"), QStringLiteral("active"), older);
        fx().addFamily(QStringLiteral("زينب"), QStringLiteral("12"), QStringLiteral("suspended"), older);
        fx().addFamily(QStringLiteral("غير مرتبطة"), QStringLiteral("13"));

        // Cleared after the setup and before the screen opens, so the counts below cover the
        // screen's own first load.
        fx().relay().clear();
        auto vm = listScreen();
        QCOMPARE(vm->errorText(), QString());
        const QVariantList rows = vm->contractorRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].toMap().value("name").toString(), QStringLiteral("أبو حسن"));
        QCOMPARE(rows[0].toMap().value("familyCount").toInt(), 0);
        QCOMPARE(rows[1].toMap().value("familyCount").toInt(), 2);
        // This is the order in which the families were added, and of their card numbers. Sorted by
        // name, زينب would come before علي.
        QCOMPARE(names(vm->contractors().at(1).subscribers), QStringList({"علي", "زينب"}));
        QCOMPARE(fx().tableRequests(QStringLiteral("GET /rest/v1/contractors")).size(), 1);
        const QStringList familyReads = fx().tableRequests(QStringLiteral("GET /rest/v1/subscribers"));
        QCOMPARE(familyReads.size(), 1);
        // One in.(...) filter carries all the contractor ids, so the number of requests does not
        // grow with the list. The newer contractor has no family but is named as well, since that
        // is known only after the read.
        QVERIFY2(familyReads[0].contains(QStringLiteral("contractor_id=in.(")), qPrintable(familyReads[0]));
        QVERIFY(familyReads[0].contains(older) && familyReads[0].contains(newer));

        // A change of the contractors table: one more read of families, none of contractors.
        fx().relay().clear();
        QSignalSpy changed(vm.get(), &ContractorsViewModel::listChanged);
        fx().addContractor(QStringLiteral("أحدث"));
        // Nothing in the test asks for a reload: the third row has to arrive by itself, so the
        // list is polled. The requests are counted only once it is there.
        QTRY_COMPARE_WITH_TIMEOUT(vm->contractorRows().size(), 3, 20000);
        QCOMPARE(vm->contractorRows()[0].toMap().value("name").toString(), QStringLiteral("أحدث"));
        QCOMPARE(fx().tableRequests(QStringLiteral("GET /rest/v1/subscribers")).size(), 1);
        QCOMPARE(fx().tableRequests(QStringLiteral("GET /rest/v1/contractors")).size(), 0);
    }

    // With no ids to ask for, the read of families is skipped altogether. The loading flag must
    // still be cleared on that path, or listScreen() would time out.
    void emptyList()
    {
        fx().newAgent();
        fx().relay().clear();
        auto vm = listScreen();
        QCOMPARE(vm->contractorRows().size(), 0);
        QCOMPARE(vm->errorText(), QString());
        // No contractor: nothing to read families for.
        QCOMPARE(fx().tableRequests(QStringLiteral("GET /rest/v1/subscribers")).size(), 0);
    }

    // The rations offered for delivery, latest ration date first (not latest
    // recorded), and the refresh that reloads them and leaves the list alone.
    void rationsByDate()
    {
        fx().newAgent();
        // Recorded in the order November, September, December. Latest recorded first would give 9,
        // 5, 7, while latest date first gives the 9, 7, 5 expected below.
        fx().addRation(QStringLiteral("7"), QStringLiteral("2026-11-01"), riceFlourSugar);
        fx().addRation(QStringLiteral("5"), QStringLiteral("2026-09-01"), riceFlourSugar);
        fx().addRation(QStringLiteral("9"), QStringLiteral("2026-12-01"), riceFlourSugar);
        fx().addContractor(QStringLiteral("متعهد"));
        auto vm = listScreen();
        QStringList numbers;
        for (const Ration &r : vm->rations())
            numbers << r.rationNumber;
        QCOMPARE(numbers, QStringList({"9", "7", "5"}));
        // The light list: no snapshot travels.
        QVERIFY(vm->rations().constFirst().itemsSnapshot.empty());

        fx().addRation(QStringLiteral("10"), QStringLiteral("2027-01-01"), riceFlourSugar);
        fx().relay().clear();
        vm->fetchAgentRations();
        // The flag must be up as soon as the call returns. If it were raised later, the wait on
        // the next line could pass before the reload had begun and the old list would be checked.
        QVERIFY(vm->rationsLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!vm->rationsLoading(), 20000);
        // Ration 10 has the latest date, 2027-01-01, so it comes first. Ordered by number as text
        // it would land last, behind 9, 7 and 5.
        QCOMPARE(vm->rations().constFirst().rationNumber, QStringLiteral("10"));
        // A single request, and it is for rations: the refresh must not read contractors or
        // families again.
        QCOMPARE(fx().tableRequests().size(), 1);
        QVERIFY(fx().tableRequests().constFirst().startsWith(QStringLiteral("GET /rest/v1/rations")));
        QVERIFY(fx().tableRequests().constFirst().contains(QStringLiteral("order=rationDate.desc")));
        QCOMPARE(vm->contractorRows().size(), 1);
    }

    // Why the dialog does not open, in the order the checks run.
    void deliveryChecks()
    {
        fx().newAgent();
        const QString withFamily = fx().addContractor(QStringLiteral("له عائلة"));
        fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"), QStringLiteral("active"), withFamily);
        // The pause keeps the two creation times apart, so the rows have a fixed order: index 0 is
        // the contractor without families, index 1 the one with a family.
        QTest::qWait(5);
        fx().addContractor(QStringLiteral("بلا عوائل"));
        auto vm = listScreen();
        QSignalSpy requested(vm.get(), &ContractorsViewModel::deliveryRequested);

        // This contractor has a family, so the missing rations are the only reason left to refuse.
        vm->requestDelivery(1);
        QCOMPARE(bar()->text(), QStringLiteral("لا توجد حصص معرفة في حسابك لتسليمها."));
        QCOMPARE(bar()->kind(), MessageBar::Notice);

        fx().addRation(QStringLiteral("1"), QStringLiteral("2026-12-01"), riceFlourSugar);
        vm->fetchAgentRations();
        // The list read before was empty, yet the answer is to wait and not that there are no
        // rations. The check for a running load therefore has to come before the check for an
        // empty list.
        vm->requestDelivery(1); // while the rations load
        QCOMPARE(bar()->text(), QStringLiteral("جاري تحميل قائمة الحصص، يرجى الانتظار..."));
        QTRY_VERIFY_WITH_TIMEOUT(!vm->rationsLoading(), 20000);

        vm->requestDelivery(0); // the newest: no family
        QCOMPARE(bar()->text(), QStringLiteral("هذا المتعهد لا يرتبط بأي عائلة."));
        // None of the three refusals may have emitted the signal that opens the dialog.
        QCOMPARE(requested.count(), 0);

        vm->requestDelivery(1);
        QCOMPARE(requested.count(), 1);
        // The signal carries the whole Contractor, with which the dialog can be set up without
        // looking him up again.
        QCOMPARE(requested.constFirst().constFirst().value<Contractor>().name, QStringLiteral("له عائلة"));
    }

    // ---- the form ----

    void nameRule_data()
    {
        // The columns are the text typed, the error expected under the field and the name expected
        // in the backend. An empty stored name means that no contractor may be written.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << QString() << QStringLiteral("الاسم مطلوب") << QString();
        // Spaces and a tab count as nothing: the name is trimmed before it is checked for being
        // empty.
        QTest::newRow("spaces only") << QStringLiteral("   \t ") << QStringLiteral("الاسم مطلوب")
                                     << QString();
        // Only the outer spaces go. The one inside أبو كرار is part of the name and must be
        // stored.
        QTest::newRow("surrounding spaces")
            << QStringLiteral("  أبو كرار  ") << QString() << QStringLiteral("أبو كرار");
    }
    void nameRule()
    {
        QFETCH(QString, typed);
        QFETCH(QString, error);
        QFETCH(QString, stored);
        fx().newAgent();
        auto vm = form();
        vm->setProperty("name", typed);
        fx().relay().clear();
        // A refused save emits no saveFinished, so the save() helper would sit through its whole
        // 20 seconds. The refused rows call the view-model directly and check at once.
        if (error.isEmpty()) {
            QVERIFY(save(*vm));
        } else {
            QSignalSpy done(vm.get(), &AddEditContractorViewModel::saveFinished);
            vm->save();
            // Refused before any request: nothing was sent and nothing is pending.
            QCOMPARE(done.count(), 0);
            QVERIFY(!vm->busy());
        }
        QCOMPARE(vm->nameError(), error);
        // The backend is asked as well as the request log, so a refused name is shown to have left
        // no contractor behind and an accepted one exactly one.
        const sb::Json rows = fx().contractorsOfAgent();
        if (stored.isEmpty()) {
            QCOMPARE(int(rows.size()), 0);
            QCOMPARE(fx().tableRequests(QStringLiteral("POST ")).size(), 0);
        } else {
            QCOMPARE(int(rows.size()), 1);
            QCOMPARE(QString::fromStdString(rows.at(0).at("name").get<std::string>()), stored);
        }
    }

    // Adding: the insert, then one update for all the chosen families; none
    // when nobody is chosen.
    void addSendsWhatIsNeeded_data()
    {
        QTest::addColumn<int>("chosen");
        QTest::newRow("no family") << 0;
        QTest::newRow("two families") << 2;
    }
    void addSendsWhatIsNeeded()
    {
        QFETCH(int, chosen);
        fx().newAgent();
        const QString a = fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"));
        const QString b = fx().addFamily(QStringLiteral("باسم"), QStringLiteral("2"));
        auto vm = form();
        QVERIFY(!vm->editMode());
        vm->setProperty("name", QStringLiteral("متعهد جديد"));
        // The drop-down is opened and confirmed in both rows. With nobody ticked this checks that
        // an empty confirmation does not lead to an update of families.
        vm->openPicker();
        if (chosen > 0) {
            vm->setPicked(a, true);
            vm->setPicked(b, true);
        }
        vm->confirmPicker();
        fx().relay().clear();
        QVERIFY(save(*vm));
        const QStringList sent = fx().tableRequests();
        // Two chosen families still make two requests, one insert and one update, because a single
        // update names both ids. With nobody chosen only the insert remains.
        QCOMPARE(sent.size(), chosen > 0 ? 2 : 1);
        QVERIFY(sent[0].startsWith(QStringLiteral("POST /rest/v1/contractors")));
        // The id is given out when the contractor is inserted, so the test reads it back from the
        // backend. The log was copied into sent before this, so the read cannot disturb the
        // counts.
        const QString id =
            QString::fromStdString(fx().contractorsOfAgent().at(0).at("id").get<std::string>());
        if (chosen > 0) {
            QVERIFY(sent[1].startsWith(QStringLiteral("PATCH /rest/v1/subscribers")));
            QVERIFY(sent[1].contains(a) && sent[1].contains(b));
        }
        for (const QString &f : {a, b}) {
            // An unlinked family has a JSON null here, from which no string can be taken. It is
            // turned into an empty QString so that both rows of the test share one comparison.
            const sb::Json link = fx().family(f).at("contractor_id");
            QCOMPARE(link.is_string() ? QString::fromStdString(link.get<std::string>()) : QString(),
                     chosen > 0 ? id : QString());
        }
    }

    // The form taken off the stack while it saves: the save still links the
    // chosen families (a contractor without them would be half a save), and
    // the closed form says nothing.
    void closedWhileSavingStillLinks()
    {
        fx().newAgent();
        const QString a = fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"));
        auto vm = form();
        vm->setProperty("name", QStringLiteral("متعهد"));
        vm->openPicker();
        vm->setPicked(a, true);
        vm->confirmPicker();
        QSignalSpy done(vm.get(), &AddEditContractorViewModel::saveFinished);
        vm->save();
        // Called straight after save(), before the test goes back to the event loop, so the screen
        // closes while the answer is still outstanding. The view-model object itself lives on
        // until the end of the test.
        vm->screenClosed();
        // A lambda, so that each round of the polling below reads the family from the backend
        // again and does not look at an old copy.
        const auto linked = [&] { return fx().family(a).at("contractor_id").is_string(); };
        QTRY_VERIFY_WITH_TIMEOUT(linked(), 20000);
        // Exactly one contractor, and the family points to that one: closing the form neither
        // drops the insert nor repeats it.
        QCOMPARE(fx().contractorsOfAgent().size(), size_t(1));
        QCOMPARE(QString::fromStdString(fx().family(a).at("contractor_id").get<std::string>()),
                 QString::fromStdString(fx().contractorsOfAgent().at(0).at("id").get<std::string>()));
        QVERIFY(done.isEmpty());
        QVERIFY(!bar()->shown());
    }

    // Editing: the name, then linking the new, then unlinking the removed;
    // each one request, skipped when it has nothing to do.
    void editSendsWhatChanged_data()
    {
        // The rows speak of families by name because their ids do not exist until the test has
        // created them; the ids hash translates later.
        QTest::addColumn<QStringList>("add");    // names ticked in the drop-down
        QTest::addColumn<QStringList>("remove"); // chips removed
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("linked"); // names linked afterwards
        // The test renames the contractor in all rows, so the first request is always the one for
        // his name. What this row checks is that no request for families follows it.
        QTest::newRow("selection unchanged")
            << QStringList() << QStringList() << QStringList({"PATCH /rest/v1/contractors"})
            << QStringList({"سعاد", "كاظم"});
        QTest::newRow("one added") << QStringList({"ليلى"}) << QStringList()
                                   << QStringList(
                                          {"PATCH /rest/v1/contractors", "PATCH /rest/v1/subscribers"})
                                   << QStringList({"سعاد", "كاظم", "ليلى"});
        QTest::newRow("one removed") << QStringList() << QStringList({"كاظم"})
                                     << QStringList(
                                            {"PATCH /rest/v1/contractors", "PATCH /rest/v1/subscribers"})
                                     << QStringList({"سعاد"});
        // Linking writes the contractor's id and unlinking writes null. One update sets the same
        // value on all the rows it matches, so the two changes need a request each.
        QTest::newRow("added and removed")
            << QStringList({"ليلى"}) << QStringList({"سعاد"})
            << QStringList(
                   {"PATCH /rest/v1/contractors", "PATCH /rest/v1/subscribers", "PATCH /rest/v1/subscribers"})
            << QStringList({"كاظم", "ليلى"});
    }
    void editSendsWhatChanged()
    {
        QFETCH(QStringList, add);
        QFETCH(QStringList, remove);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, linked);
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("القديم"));
        QHash<QString, QString> ids;
        ids[QStringLiteral("سعاد")] =
            fx().addFamily(QStringLiteral("سعاد"), QStringLiteral("1"), QStringLiteral("active"), id);
        ids[QStringLiteral("كاظم")] =
            fx().addFamily(QStringLiteral("كاظم"), QStringLiteral("2"), QStringLiteral("active"), id);
        ids[QStringLiteral("ليلى")] = fx().addFamily(QStringLiteral("ليلى"), QStringLiteral("3"));
        auto list = listScreen();
        // Taken from the list screen and not built by hand, because the form starts its selection
        // from the families that come with the contractor: two of them, hence the two chips below.
        const Contractor contractor = contractorNamed(*list, QStringLiteral("القديم"));
        QCOMPARE(contractor.subscribers.size(), 2);

        auto vm = form(contractor);
        QVERIFY(vm->editMode());
        QCOMPARE(vm->property("name").toString(), QStringLiteral("القديم"));
        QCOMPARE(vm->chips().size(), 2);
        vm->setProperty("name", QStringLiteral("الجديد"));
        // The drop-down is opened only when something is to be added. In the row that only
        // removes, the change comes from the chips alone, without a confirmation.
        if (!add.isEmpty()) {
            vm->openPicker();
            // The linked ones come ticked.
            QVERIFY(vm->isPicked(ids.value(QStringLiteral("سعاد"))));
            for (const QString &n : add)
                vm->setPicked(ids.value(n), true);
            vm->confirmPicker();
        }
        for (const QString &n : remove)
            vm->removeChip(ids.value(n));
        fx().relay().clear();
        QVERIFY(save(*vm));
        // The writes (the open list's feed may read meanwhile).
        const QStringList writes = fx().tableRequests(QStringLiteral("PATCH "));
        QStringList methods;
        // Cuts off the query, so that "PATCH /rest/v1/subscribers?..." becomes "PATCH
        // /rest/v1/subscribers" and can be compared without the ids, which differ on each run.
        for (const QString &r : writes)
            methods << r.section(QLatin1Char('?'), 0, 0);
        QCOMPARE(methods, sent);
        // Without their queries the two updates of families look the same, so their order is
        // checked on the full text, by the family id each one names.
        if (!add.isEmpty() && !remove.isEmpty()) {
            // Linking before unlinking.
            QVERIFY(writes[1].contains(ids.value(add.constFirst())));
            QVERIFY(writes[2].contains(ids.value(remove.constFirst())));
        }
        // Editing may only update: an insert would add a second contractor, and unlinking must not
        // delete a family.
        QCOMPARE(fx().tableRequests(QStringLiteral("POST ")).size() +
                     fx().tableRequests(QStringLiteral("DELETE ")).size(),
                 0);
        QStringList nowLinked;
        // The fixed order of these names matches the order used in the linked column. A family
        // counts only when it is linked to this very contractor, not merely to some contractor.
        for (const QString &n : {QStringLiteral("سعاد"), QStringLiteral("كاظم"), QStringLiteral("ليلى")}) {
            const sb::Json link = fx().family(ids.value(n)).at("contractor_id");
            if (link.is_string() && QString::fromStdString(link.get<std::string>()) == id)
                nowLinked << n;
        }
        QCOMPARE(nowLinked, linked);
        QCOMPARE(QString::fromStdString(fx().contractorsOfAgent().at(0).at("name").get<std::string>()),
                 QStringLiteral("الجديد"));
    }

    // What the drop-down offers: active families without a contractor or
    // linked to this one, by name; a suspended family
    // linked to him stays a chip, not offered, and stays linked through a
    // confirmed drop-down.
    void availableFamilies()
    {
        fx().newAgent();
        const QString mine = fx().addContractor(QStringLiteral("هو"));
        const QString other = fx().addContractor(QStringLiteral("غيره"));
        // Six families cover the cases: free and active, active with him, suspended with him,
        // active with another, free but suspended, and free but inactive.
        fx().addFamily(QStringLiteral("ياسر"), QStringLiteral("1"));
        fx().addFamily(QStringLiteral("أحمد"), QStringLiteral("3"), QStringLiteral("active"), mine);
        const QString suspended =
            fx().addFamily(QStringLiteral("بشرى"), QStringLiteral("4"), QStringLiteral("suspended"), mine);
        fx().addFamily(QStringLiteral("جواد"), QStringLiteral("5"), QStringLiteral("active"), other);
        fx().addFamily(QStringLiteral("حسين"), QStringLiteral("6"), QStringLiteral("suspended"));
        fx().addFamily(QStringLiteral("خالد"), QStringLiteral("7"), QStringLiteral("inactive"));

        auto adding = form();
        // A new contractor has no families of his own, so only ياسر, active and free, is left of
        // the six.
        QCOMPARE(names(adding->available()), QStringList({"ياسر"}));

        auto list = listScreen();
        auto editing = form(contractorNamed(*list, QStringLiteral("هو")));
        // أحمد is offered now because the contractor being edited is his own. He was added after
        // ياسر but comes first, which shows the sorting by name.
        QCOMPARE(names(editing->available()), QStringList({"أحمد", "ياسر"}));
        // Two are selected although only one of them is on offer: the suspended family is in the
        // selection without being in the drop-down.
        QCOMPARE(editing->selectedIds().size(), 2);
        QVERIFY(editing->selectedIds().contains(suspended));
        editing->openPicker();
        // Index 1 is ياسر, as the comparison above has established.
        editing->setPicked(editing->available().at(1).id, true);
        editing->confirmPicker();
        // أحمد, بشرى and the new ياسر. If confirming replaced the selection with the ticks of the
        // drop-down, بشرى would be lost, because she has no entry there to be ticked.
        QCOMPARE(editing->selectedIds().size(), 3);
        QVERIFY(editing->selectedIds().contains(suspended));
        // Removing its chip is what unlinks it.
        editing->removeChip(suspended);
        QVERIFY(!editing->selectedIds().contains(suspended));
        QVERIFY(save(*editing));
        QVERIFY(fx().family(suspended).at("contractor_id").is_null());
    }

    // The drop-down keeps its ticks to itself until confirmed.
    void pickerTicksApplyOnConfirm()
    {
        fx().newAgent();
        const QString a = fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"));
        auto vm = form();
        vm->openPicker();
        vm->setPicked(a, true);
        QCOMPARE(vm->chips().size(), 0);
        // Opening sets the ticks again from the confirmed selection, which is still empty here, so
        // the earlier tick is gone.
        vm->openPicker(); // closed without confirming, then opened again
        QVERIFY(!vm->isPicked(a));
        vm->setPicked(a, true);
        vm->confirmPicker();
        QCOMPARE(vm->chips().size(), 1);
        QCOMPARE(vm->chips().constFirst().toMap().value("name").toString(), QStringLiteral("علي"));
    }

    void pickerSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        // With no text all three are shown in name order, the Latin name ahead of the Arabic ones.
        QTest::newRow("nothing typed") << QString() << QStringList({"Ali Hassan", "زهراء", "كريم"});
        QTest::newRow("name, other case") << QStringLiteral("ALI") << QStringList({"Ali Hassan"});
        QTest::newRow("part of an Arabic name") << QStringLiteral("هرا") << QStringList({"زهراء"});
        // Matches inside the number: 77 is found in 5773, and no name contains it.
        QTest::newRow("card number part") << QStringLiteral("77") << QStringList({"زهراء"});
        // Names ignore case but card numbers do not, so ab misses the card AB-9. The next row
        // finds it with AB, which is in none of the names.
        QTest::newRow("card number letters as typed") << QStringLiteral("ab") << QStringList();
        QTest::newRow("card number exact case") << QStringLiteral("AB") << QStringList({"كريم"});
        QTest::newRow("no match") << QStringLiteral("xyz") << QStringList();
        // As Arabic is read: tatweel and diacritics are decoration, and a card
        // number may be typed in Arabic-Indic digits.
        QTest::newRow("tatweel and a diacritic") << QStringLiteral("كـرِيم") << QStringList({"كريم"});
        // The digits ٥٧٧ are read as 577, which is the beginning of card 5773.
        QTest::newRow("card in arabic-indic digits") << QStringLiteral("٥٧٧") << QStringList({"زهراء"});
    }
    void pickerSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        // The test runs once per data row, but searching changes nothing, so the first row creates
        // the families and the others reuse them. This holds as long as no other call to
        // newAgent() comes between the rows; Qt Test runs the rows of one test in succession.
        static bool seeded = false;
        if (!seeded) {
            seeded = true;
            fx().newAgent();
            fx().addFamily(QStringLiteral("Ali Hassan"), QStringLiteral("100"));
            fx().addFamily(QStringLiteral("زهراء"), QStringLiteral("5773"));
            fx().addFamily(QStringLiteral("كريم"), QStringLiteral("AB-9"));
        }
        auto vm = form();
        vm->openPicker();
        vm->setPickerSearch(text);
        QStringList got;
        for (const QVariant &e : vm->pickerEntries())
            got << e.toMap().value("name").toString();
        QCOMPARE(got, shown);
    }

    // A failed read of the families: the message, and a form with nothing to choose.
    void availableFamiliesFailure()
    {
        fx().newAgent();
        // One active, free family exists, so the empty list below comes from the failure and not
        // from a lack of families.
        fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"));
        Contractor forged;
        // The comma and the condition after it are PostgREST filter syntax. Placed as it stands in
        // a filter, this id would add a condition of its own instead of naming one contractor.
        forged.id = QStringLiteral("x,contractor_id.not.is.null");
        forged.name = QStringLiteral("مزور");
        fx().relay().clear();
        auto vm = form(forged);
        QVERIFY(!vm->busy());
        QCOMPARE(vm->available().size(), 0);
        QVERIFY(bar()->text().startsWith(QStringLiteral("خطأ في جلب العوائل: ")));
        QCOMPARE(bar()->kind(), MessageBar::Failure);
        // The id never reached a filter.
        QCOMPARE(fx().tableRequests().size(), 0);
    }

    // Deleting: one request; the backend unlinks the families and keeps them.
    void deleteUnlinks()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("راحل"));
        const QString a =
            fx().addFamily(QStringLiteral("علي"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString b =
            fx().addFamily(QStringLiteral("باسم"), QStringLiteral("2"), QStringLiteral("suspended"), id);
        auto vm = listScreen();
        QCOMPARE(vm->contractorRows().constFirst().toMap().value("familyCount").toInt(), 2);
        // The question can be asked for without a view-model instance and puts the name in
        // quotation marks. It tells the user that the families are unlinked.
        QCOMPARE(ContractorsViewModel::deleteQuestion(QStringLiteral("راحل")),
                 QStringLiteral("هل أنت متأكد من حذف المتعهد \"راحل\"؟ سيتم فك ارتباط العوائل به."));
        fx().relay().clear();
        QSignalSpy done(vm.get(), &ContractorsViewModel::deleteFinished);
        vm->deleteContractor(id);
        // wait() sees only signals sent from here on, so this relies on deleteFinished coming
        // after deleteContractor() has returned.
        QVERIFY(done.wait(20000));
        QVERIFY(done.constFirst().constFirst().toBool());
        QCOMPARE(bar()->text(), QStringLiteral("تم الحذف بنجاح"));
        QCOMPARE(bar()->kind(), MessageBar::Success);
        QCOMPARE(fx().tableRequests(QStringLiteral("DELETE ")).size(), 1);
        // The view-model sends no update for the families: the single DELETE is enough for both
        // links to become null.
        QCOMPARE(fx().tableRequests(QStringLiteral("PATCH ")).size(), 0);
        for (const QString &f : {a, b}) {
            const sb::Json row = fx().family(f);
            QVERIFY(row.at("contractor_id").is_null());
        }
        // Unlinking changes the link alone: the suspended family stays suspended.
        QCOMPARE(QString::fromStdString(fx().family(b).at("status").get<std::string>()),
                 QStringLiteral("suspended"));
        // The row leaves the open list without a reload from the test, possibly later than the
        // answer to the delete, so it is polled.
        QTRY_COMPARE_WITH_TIMEOUT(vm->contractorRows().size(), 0, 20000);
    }

    // ---- the delivery dialog ----

    // Three families, one of which already has rice: the boxes start from
    // the records; two families get something new and one request carries
    // exactly their new entries; what was stored stays.
    void deliverToTwoOfThree()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString b =
            fx().addFamily(QStringLiteral("ب"), QStringLiteral("2"), QStringLiteral("active"), id);
        const QString c =
            fx().addFamily(QStringLiteral("ج"), QStringLiteral("3"), QStringLiteral("suspended"), id);
        const QString ration =
            fx().addRation(QStringLiteral("3"), QStringLiteral("2026-12-01"), riceFlourSugar);
        // An earlier delivery of rice to the first family, which the dialog must show as received
        // and must not write again.
        fx().deliver(a, ration,
                     sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"}})"));
        auto list = listScreen();
        const Contractor contractor = contractorNamed(*list, QStringLiteral("متعهد"));

        fx().relay().clear();
        auto vm = dialog(contractor, list->rations());
        QCOMPARE(vm->title(), QStringLiteral("تسليم مفصّل للمتعهد: متعهد"));
        QCOMPARE(vm->rationLabels(), QStringList({"حصة رقم: 3"}));
        // The materials of this ration and the records of these families, nothing more.
        const QStringList reads = fx().tableRequests();
        // One read for the materials and one for the records of all the families together, so more
        // families do not mean more requests.
        QCOMPARE(reads.size(), 2);
        for (const QString &r : reads) {
            if (r.startsWith(QStringLiteral("GET /rest/v1/rations")))
                QVERIFY2(r.contains(QStringLiteral("items_snapshot")) &&
                             !r.contains(QStringLiteral("subscribers_snapshot")) &&
                             !r.contains(QStringLiteral("select=*")),
                         qPrintable(r));
            else
                QVERIFY2(r.startsWith(QStringLiteral("GET /rest/v1/monthly_deliveries")) && r.contains(a) &&
                             r.contains(c),
                         qPrintable(r));
        }
        QCOMPARE(vm->families().size(), 3); // the suspended family too
        QCOMPARE(vm->items().size(), 3);
        // A stored entry makes a box both ticked and locked. The second family has no record, so
        // its box is neither.
        QVERIFY(vm->isTicked(a, QStringLiteral("rice")) && vm->isLocked(a, QStringLiteral("rice")));
        QVERIFY(!vm->isTicked(b, QStringLiteral("rice")) && !vm->isLocked(b, QStringLiteral("rice")));
        QVERIFY(!vm->fullyDelivered());
        QVERIFY(vm->canConfirm());
        // A locked box does not change.
        vm->setTicked(a, QStringLiteral("rice"), false);
        QVERIFY(vm->isTicked(a, QStringLiteral("rice")));

        vm->setTicked(a, QStringLiteral("sugar"), true);
        // Flour is ticked before rice on purpose of the check further down: the stored entries
        // must follow the order of the ration's materials, not the order of the ticks.
        vm->setTicked(c, QStringLiteral("flour"), true);
        vm->setTicked(c, QStringLiteral("rice"), true);
        vm->setTicked(b, QStringLiteral("flour"), true);
        vm->setTicked(b, QStringLiteral("flour"), false); // ticked and unticked again: nothing new for b

        // Meanwhile the counter hands flour to family a.
        {
            // Replaces the stored record behind the dialog's back, so the view-model still
            // believes that rice is all this family has. If the pass wrote its own idea of the
            // whole record, the flour would be lost; it must send the sugar alone and have it
            // merged.
            sb::Query q = fx().client()->from(QStringLiteral("monthly_deliveries"));
            q.eq(QStringLiteral("subscriber_id"), a.toStdString())
                .eq(QStringLiteral("ration_id"), ration.toStdString());
            QCoro::waitFor(q.update(
                {{"deliveredItems", sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                                                     "flour": {"name": "طحين", "quotaUsed": 9.5, "unit": "كغم"}})")}}));
        }
        // Cleared again so that the counter's write is not taken for a request of the pass.
        fx().relay().clear();
        QVERIFY(process(*list, vm->result()));
        QCOMPARE(bar()->text(), QStringLiteral("تم تحديث التسليم لـ 2 عائلة بنجاح."));
        QCOMPARE(bar()->kind(), MessageBar::Success);
        // Two families gain something, yet there is one request: the changes of all the families
        // travel together.
        QCOMPARE(fx().tableRequests().size(), 1);

        // The counter's flour stays; the pass adds sugar after what was stored.
        QCOMPARE(fx().deliveredItems(a, ration).dump(),
                 sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                     "flour": {"name": "طحين", "quotaUsed": 9.5, "unit": "كغم"},
                                     "sugar": {"name": "سكر", "quotaUsed": 1, "unit": "كغم"}})")
                     .dump());
        // Entries in the ration's materials order, quotaUsed the adult quota as the snapshot writes it.
        QCOMPARE(fx().deliveredItems(c, ration).dump(),
                 sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                     "flour": {"name": "طحين", "quotaUsed": 9.5, "unit": "كغم"}})")
                     .dump());
        // A family without new ticks gets no record at all, not an empty one.
        QVERIFY(fx().deliveredItems(b, ration).is_null());

        // Each family that gained keeps a hand-over naming the contractor,
        // of what the pass added alone.
        for (const auto &[family, keys] :
             {std::pair{a, QStringList{"sugar"}}, std::pair{c, QStringList{"rice", "flour"}}}) {
            sb::Query q = fx().client()->from(QStringLiteral("handovers"));
            q.select().eq(QStringLiteral("subscriber_id"), family.toStdString());
            const sb::Json kept = QCoro::waitFor(q.get());
            // One row for each family that gained. For the first it holds sugar alone: neither the
            // earlier rice nor the counter's flour belongs to this pass.
            QCOMPARE(int(kept.size()), 1);
            QCOMPARE(kept.at(0).at("collected_kind").get<std::string>(), std::string("contractor"));
            QCOMPARE(kept.at(0).at("via").get<std::string>(), std::string("contractor"));
            QCOMPARE(QString::fromStdString(kept.at(0).at("contractor_id").get<std::string>()), id);
            QCOMPARE(QString::fromStdString(kept.at(0).at("collected_name").get<std::string>()),
                     QStringLiteral("متعهد"));
            QStringList got;
            for (const auto &[key, entry] : kept.at(0).at("items").items())
                got.append(QString::fromStdString(key));
            QCOMPARE(got, keys);
        }
    }

    // "تحديد الكل" of one family and of all of them: each shows none, some
    // or all of the boxes that can still change, ticks them all (or unticks
    // them all when all are ticked), and never touches what a family already
    // received; each material shows the family's quantity. Confirming after
    // the one for all families writes every family's new materials in one
    // request.
    void selectAll()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id, 3);
        const QString b =
            fx().addFamily(QStringLiteral("ب"), QStringLiteral("2"), QStringLiteral("active"), id, 1);
        const QString c =
            fx().addFamily(QStringLiteral("ج"), QStringLiteral("3"), QStringLiteral("suspended"), id, 2);
        const QString done =
            fx().addFamily(QStringLiteral("د"), QStringLiteral("4"), QStringLiteral("active"), id, 5);
        const QString ration =
            fx().addRation(QStringLiteral("3"), QStringLiteral("2026-12-01"), riceFlourSugar);
        fx().deliver(a, ration,
                     sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"}})"));
        // Entries may also be plain true instead of an object. The key alone decides that a
        // material was received.
        fx().deliver(done, ration, sb::Json::parse(R"({"rice": true, "flour": true, "sugar": true})"));
        auto list = listScreen();
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), list->rations());
        const QString rice = QStringLiteral("rice"), flour = QStringLiteral("flour"),
                      sugar = QStringLiteral("sugar");
        // Lists the ticked boxes in a fixed order, with the locked ones included. This is why the
        // first family still shows rice after everything else has been unticked.
        const auto ticked = [&](const QString &family) {
            QStringList out;
            for (const QString &item : {rice, flour, sugar})
                if (vm->isTicked(family, item))
                    out << item;
            return out;
        };

        // Quotas of one person times the family's persons, with the unit.
        QCOMPARE(vm->quantityText(a, flour), QStringLiteral("28.5 كغم"));
        QCOMPARE(vm->quantityText(c, rice), QStringLiteral("4.0 كغم"));
        QCOMPARE(vm->quantityText(b, sugar), QStringLiteral("1.0 كغم"));

        // Unchecked although one family has its rice and another has everything: locked boxes do
        // not enter into the state.
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        QVERIFY(vm->allEnabled());
        QCOMPARE(vm->familyState(a), int(Qt::Unchecked)); // its rice is locked, not counted
        // Everything received already: nothing left to set.
        QVERIFY(!vm->familyEnabled(done));
        QCOMPARE(vm->familyState(done), int(Qt::Unchecked));
        // With no box left to change, the toggle does nothing. In particular it must not untick
        // what was received.
        vm->toggleFamily(done);
        QCOMPARE(ticked(done), (QStringList{rice, flour, sugar}));

        vm->toggleFamily(b);
        QCOMPARE(vm->familyState(b), int(Qt::Checked));
        QCOMPARE(ticked(b), (QStringList{rice, flour, sugar}));
        // One family is fully ticked while two others have open boxes without a tick, which makes
        // the state over all of them partial.
        QCOMPARE(vm->allState(), int(Qt::PartiallyChecked));

        // One of the two boxes this family has left, flour but not sugar, so its state is partial.
        vm->setTicked(a, flour, true);
        QCOMPARE(vm->familyState(a), int(Qt::PartiallyChecked));
        vm->toggleFamily(a); // some: all
        QCOMPARE(vm->familyState(a), int(Qt::Checked));
        vm->toggleFamily(a); // all: none, the rice received stays
        QCOMPARE(vm->familyState(a), int(Qt::Unchecked));
        QCOMPARE(ticked(a), QStringList{rice});
        QVERIFY(vm->isLocked(a, rice));

        vm->toggleAll(); // some: all
        QCOMPARE(vm->allState(), int(Qt::Checked));
        for (const QString &family : {a, b, c})
            QCOMPARE(vm->familyState(family), int(Qt::Checked));
        vm->toggleAll(); // all: none
        QCOMPARE(vm->allState(), int(Qt::Unchecked));
        QCOMPARE(ticked(a), QStringList{rice});
        QCOMPARE(ticked(b), QStringList());
        vm->toggleAll();
        QCOMPARE(vm->allState(), int(Qt::Checked));

        fx().relay().clear();
        QVERIFY(process(*list, vm->result()));
        // Three and not four: the family that had already received everything gains nothing and is
        // not counted.
        QCOMPARE(bar()->text(), QStringLiteral("تم تحديث التسليم لـ 3 عائلة بنجاح."));
        QCOMPARE(fx().tableRequests().size(), 1);
        // The stored quotaUsed is the quota of one person, whatever the size of the family. The
        // family of three shows 28.5 for flour in the dialog but stores 9.5.
        const sb::Json all = sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                                 "flour": {"name": "طحين", "quotaUsed": 9.5, "unit": "كغم"},
                                                 "sugar": {"name": "سكر", "quotaUsed": 1, "unit": "كغم"}})");
        for (const QString &family : {a, b, c})
            QCOMPARE(fx().deliveredItems(family, ration).dump(), all.dump());
        // The complete record keeps its plain true values: it is not rewritten in the object form.
        QCOMPARE(fx().deliveredItems(done, ration).dump(),
                 sb::Json::parse(R"({"rice": true, "flour": true, "sugar": true})").dump());
    }

    // The rows written for a result, without the backend: new entries only,
    // families with nothing new skipped, ids outside the snapshot left out.
    void rowsToWrite()
    {
        GranularDelivery d;
        d.rationId = QStringLiteral("r");
        d.yearMonth = QStringLiteral("2026-12");
        d.itemsSnapshot = riceFlourSugar;
        // f1 is listed twice but may give only one row. The rows follow the order of this list.
        d.familyIds = {QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("f3"),
                       QStringLiteral("f1")};
        // For f1, rice was received already and gone is not in the snapshot, so of its three
        // selections only sugar is left.
        d.delivered[QStringLiteral("f1")] = {QStringLiteral("rice"), QStringLiteral("gone")};
        d.selections[QStringLiteral("f1")] = {QStringLiteral("rice"), QStringLiteral("gone"),
                                              QStringLiteral("sugar")};
        // The only selection of f2 is not a material of this ration. Nothing remains, so f2 gets
        // no row instead of an empty one.
        d.selections[QStringLiteral("f2")] = {QStringLiteral("unknown")};
        // Selected as sugar, rice, but the row expected below has rice first, as in the snapshot.
        d.selections[QStringLiteral("f3")] = {QStringLiteral("sugar"), QStringLiteral("rice")};
        const QList<DeliveryMerge> rows = ContractorDeliveryViewModel::rowsToWrite(d);
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].subscriberId, QStringLiteral("f1"));
        QCOMPARE(rows[0].rationId, QStringLiteral("r"));
        QCOMPARE(rows[0].yearMonth, QStringLiteral("2026-12"));
        QCOMPARE(rows[0].deliveredItems.dump(),
                 sb::Json::parse(R"({"sugar": {"name": "سكر", "quotaUsed": 1, "unit": "كغم"}})").dump());
        QCOMPARE(rows[1].subscriberId, QStringLiteral("f3"));
        QCOMPARE(rows[1].deliveredItems.dump(),
                 sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                     "sugar": {"name": "سكر", "quotaUsed": 1, "unit": "كغم"}})")
                     .dump());
    }

    // Nothing new ticked, or a ration without materials: the orange warning
    // and no request.
    void nothingNew_data()
    {
        QTest::addColumn<bool>("emptyRation");
        QTest::newRow("nothing ticked") << false;
        QTest::newRow("ration without materials") << true;
    }
    void nothingNew()
    {
        QFETCH(bool, emptyRation);
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString ration = fx().addRation(QStringLiteral("1"), QStringLiteral("2026-12-01"),
                                              emptyRation ? sb::Json::object() : riceFlourSugar);
        auto list = listScreen();
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), list->rations());
        QCOMPARE(vm->items().size(), emptyRation ? 0 : 3);
        // With no materials, "every family has every material" would hold trivially. An empty
        // ration must still not count as delivered.
        QVERIFY(!vm->fullyDelivered());
        // Confirming stays possible with nothing ticked. The refusal comes from the list when it
        // processes the result, together with the warning.
        QVERIFY(vm->canConfirm());
        fx().relay().clear();
        QVERIFY(!process(*list, vm->result()));
        QCOMPARE(bar()->text(), QStringLiteral("لم يتم تحديد أي مواد جديدة للتسليم."));
        QCOMPARE(bar()->kind(), MessageBar::Warning);
        QCOMPARE(fx().tableRequests().size(), 0);
        QVERIFY(fx().deliveredItems(a, ration).is_null());
    }

    // Fully delivered: every family has every material of the ration; a key
    // the ration does not list does not count.
    void fullyDelivered_data()
    {
        QTest::addColumn<QString>("secondFamilyItems");
        QTest::addColumn<bool>("full");
        QTest::newRow("all of it") << QStringLiteral(R"({"rice": true, "flour": true, "sugar": true})")
                                   << true;
        QTest::newRow("one missing") << QStringLiteral(R"({"rice": true, "flour": true})") << false;
        // Three keys, as many as the ration has materials, but oil is not one of them and sugar is
        // missing. Comparing the counts alone, 3 with 3, would wrongly call this complete.
        QTest::newRow("a stranger in place of one")
            << QStringLiteral(R"({"rice": true, "flour": true, "oil": true})") << false;
    }
    void fullyDelivered()
    {
        QFETCH(QString, secondFamilyItems);
        QFETCH(bool, full);
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString b =
            fx().addFamily(QStringLiteral("ب"), QStringLiteral("2"), QStringLiteral("inactive"), id);
        const QString ration =
            fx().addRation(QStringLiteral("1"), QStringLiteral("2026-12-01"), riceFlourSugar);
        // The first family is complete in all rows, so the answer depends on the second. That one
        // is inactive and counts all the same.
        fx().deliver(a, ration, sb::Json::parse(R"({"rice": true, "flour": true, "sugar": true})"));
        fx().deliver(b, ration, sb::Json::parse(secondFamilyItems.toStdString()));
        auto list = listScreen();
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), list->rations());
        QCOMPARE(vm->fullyDelivered(), full);
        QCOMPARE(vm->canConfirm(), !full);
        // When all is delivered there is nothing to hand on, and result() is an invalid QVariant.
        QCOMPARE(vm->result().isValid(), !full);
    }

    // Choosing another ration starts again from that ration's records.
    void anotherRationDiscardsTicks()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        fx().addRation(QStringLiteral("1"), QStringLiteral("2026-11-01"), riceFlourSugar);
        fx().addRation(QStringLiteral("2"), QStringLiteral("2026-12-01"), riceFlourSugar);
        auto list = listScreen();
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), list->rations());
        vm->setTicked(a, QStringLiteral("rice"), true);
        QVERIFY(vm->isTicked(a, QStringLiteral("rice")));
        QSignalSpy loaded(vm.get(), &ContractorDeliveryViewModel::loaded);
        // The list has the latest date first, so index 0, chosen by dialog(), is the December
        // ration and index 1 the November one.
        vm->chooseRation(1);
        QVERIFY(vm->busy());
        // Confirming is blocked as soon as the new choice is made. Until its records are read,
        // ticks made for one ration could otherwise be confirmed for the other.
        QVERIFY(!vm->canConfirm());
        QVERIFY(loaded.wait(20000));
        QVERIFY(!vm->busy());
        QCOMPARE(vm->rationIndex(), 1);
        QVERIFY(!vm->isTicked(a, QStringLiteral("rice")));
    }

    // A closed ration is named so in the drop-down and offers no
    // confirmation; the open one beside it does.
    void closedRationOffersNoDelivery()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString closed =
            fx().addRation(QStringLiteral("1"), QStringLiteral("2026-11-01"), riceFlourSugar);
        fx().addRation(QStringLiteral("2"), QStringLiteral("2026-12-01"), riceFlourSugar);
        // Runs the coroutine to its end before the list screen opens, so the rations read there
        // already show this one as closed.
        QCoro::waitFor(fx().services()->rations()->closeRation(closed));
        auto list = listScreen();
        const QList<Ration> rations = list->rations();
        // The position is looked up and not assumed. If the ration is missing, the result equals
        // the size of the list, which the check below catches before it is used as an index.
        const qsizetype at =
            std::find_if(rations.begin(), rations.end(), [&](const Ration &r) { return r.id == closed; }) -
            rations.begin();
        QVERIFY(at < rations.size());
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), rations, int(at));
        QCOMPARE(vm->rationLabels().at(at), QStringLiteral("حصة رقم: 1 (مغلقة)"));
        // With two rations the other one is at 1 - at: 1 for 0, and 0 for 1.
        QCOMPARE(vm->rationLabels().at(1 - at), QStringLiteral("حصة رقم: 2"));
        QVERIFY(vm->chosenClosed());
        QVERIFY(!vm->canConfirm());
        QSignalSpy loaded(vm.get(), &ContractorDeliveryViewModel::loaded);
        vm->chooseRation(int(1 - at));
        QVERIFY(loaded.wait(20000));
        QVERIFY(!vm->chosenClosed());
        QVERIFY(vm->canConfirm());
    }

    // A failed write: the red message, nothing stored.
    void deliveryFailure()
    {
        fx().newAgent();
        const QString id = fx().addContractor(QStringLiteral("متعهد"));
        const QString a =
            fx().addFamily(QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("active"), id);
        const QString ration =
            fx().addRation(QStringLiteral("1"), QStringLiteral("2026-12-01"), riceFlourSugar);
        auto list = listScreen();
        auto vm = dialog(contractorNamed(*list, QStringLiteral("متعهد")), list->rations());
        vm->setTicked(a, QStringLiteral("rice"), true);
        // Taken while the ration still exists, so the result is valid in itself and the write is
        // what fails.
        const QVariant result = vm->result();
        // The ration is deleted elsewhere before the write reaches the backend.
        {
            sb::Query q = fx().client()->from(QStringLiteral("rations"));
            q.eq(QStringLiteral("id"), ration.toStdString());
            QCoro::waitFor(q.remove());
        }
        QVERIFY(!process(*list, result));
        QVERIFY2(bar()->text().startsWith(QStringLiteral("حدث خطأ أثناء الحفظ: ")),
                 qPrintable(bar()->text()));
        QCOMPARE(bar()->kind(), MessageBar::Failure);
        // The saving flag must be cleared after a failure as well, not only after a success.
        QVERIFY(!list->saving());
        QVERIFY(fx().deliveredItems(a, ration).is_null());
    }
};

// Supplies main() with the application object and runs the private slots. The include after it
// brings in the moc output, which a Q_OBJECT class declared in a .cpp file needs; without it the
// test does not link.
QTEST_MAIN(TestContractors)
#include "tst_contractors.moc"
