// A ration's stock against the real local backend: what was received, due,
// handed out (at the counter and through a contractor's pass), lost and
// found, what is left in store and what goes back; adjustments added,
// changed and removed from the details, and seen on the real screen; the
// stock report saved and exported; and, when recording a ration, what the
// families are due beside each material and the arrival notes kept with it.

#include "Backend.h"
#include "ReceiptPdf.h"
#include "UiWindow.h"
#include "presentation/screens/rations/RationDetailsViewModel.h"
#include "presentation/screens/rations/StockReportPrinter.h"
#include "presentation/screens/record_ration/RationRecorder.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "qmlsingletons.h"
#include "services/AdjustmentService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Follows a ration's stock from rows in the backend to the figures, reports and screen built on
// them. Helpers write families, rations and deliveries through the client. The tests then work
// through view models, the recorder and the report printer, or through the QML window, and compare
// the results with sums done by hand. The run objects, with the dashboard and message bar, and the
// window are shared, while each test begins with a new agent and its own rows. Calls to the
// backend finish later, so signals or conditions are awaited before figures are read.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestRationStock : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Uses the run objects and the backend's services, so cleanupTestCase() drops it before them.
    // The window below belongs to it.
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QObject> opener;
    QQuickWindow *window = nullptr;
    // Takes the exported reports and removes them when the test object is destroyed.
    QTemporaryDir dir;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }
    // Asked anew on each call, because newAgent() changes who is signed in and rows must carry the
    // current id.
    QString agent() const { return client()->auth()->currentUserId(); }

    // Keeps the size next to the id: addRation() needs it to build the member list of the
    // snapshot, and the expected figures are multiples of it.
    struct Family
    {
        QString id;
        int persons = 1;
    };

    Family family(const QString &name, int persons)
    {
        return {Fixture::get().addFamily({name, QString(), persons, QStringLiteral("active")}), persons};
    }

    // Rice (quota 2) and flour (quota 9) for `families`.
    QString addRation(const QString &number, const sb::Json &quantities, const QList<Family> &families)
    {
        // The snapshot freezes the families as they are at recording. The figures are taken from
        // it, so its ids must be those used later for the deliveries.
        sb::Json snapshot = sb::Json::array();
        for (const Family &f : families) {
            sb::Json members = sb::Json::array();
            // The size of a family is not stored as a number; it is carried by the length of this
            // list.
            for (const QString &m : Subscriber::membersForSize(f.persons))
                members.push_back(m.toStdString());
            snapshot.push_back({{"id", f.id.toStdString()},
                                {"headOfHouseholdName", "عائلة"},
                                {"familyMembers", members},
                                {"status", "active"}});
        }
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = number.toStdString();
        row["rationDate"] = "2026-12-01T00:00:00.000";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = quantities;
        // Rice comes before flour, and that order carries through: index 0 on the screen is rice,
        // and the texts given to saveCorrection() follow it.
        row["items_snapshot"] = sb::Json::parse(R"({
            "rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"}})");
        row["subscribers_snapshot"] = snapshot;
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        // The reply may be a list of rows or the row itself, and the id is taken from either.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // At the counter: one record written as the counter writes it.
    void deliverAtTheCounter(const QString &familyId, const QString &rationId, const sb::Json &delivered)
    {
        // The map only marks items with true and gives no quota, so the amount comes from the
        // snapshot: rice for three persons is 3 × 2 = 6.
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    // Through a contractor's pass: merged by the backend.
    void deliverThroughAContractor(const QString &familyId, const QString &rationId,
                                   const sb::Json &delivered)
    {
        // Here an item can carry its own quotaUsed, which is again per person: 2 for a family of
        // one makes 2 handed out.
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        sb::Json params = sb::Json::object();
        // The procedure is given a list of rows, so the single row is wrapped in an array.
        params["p_rows"] = sb::Json::array({row});
        const QString procedure = QStringLiteral("merge_delivered_items");
        QCoro::waitFor(client()->rpc(procedure, params));
    }

    // Looks up by row id, despite the ration number that addRation() also takes. A missing ration
    // ends the whole run through qFatal(), as QVERIFY cannot return from a function with a result.
    Ration rationNamed(const QString &id)
    {
        const std::optional<Ration> r = QCoro::waitFor(Fixture::get().services()->rations()->rationById(id));
        if (!r)
            qFatal("ration %s is not there", qPrintable(id));
        return *r;
    }

    // Builds the view model as the screen would use it. The dashboard, message bar, services and
    // ration are all set before load(), and the caller gets it once loading has stopped.
    std::unique_ptr<RationDetailsViewModel> details(const Ration &ration)
    {
        auto vm = std::make_unique<RationDetailsViewModel>();
        vm->setDashboard(&run->dashboard);
        vm->setMessageBar(&run->messageBar);
        vm->setServices(Fixture::get().services());
        vm->setRation(ration);
        vm->load();
        // The macro contains a plain return, which would not compile in a function that returns a
        // value, so it runs inside a lambda. A timeout is recorded as a failure, but the view
        // model is still returned.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!vm->isLoading(), 20000); }();
        return vm;
    }

    // The pointer leads into the list passed in, so that list must outlive it and stay unchanged.
    // An unknown id gives null.
    static const stock::MaterialStock *materialOf(const QList<stock::MaterialStock> &all, const char *id)
    {
        for (const stock::MaterialStock &m : all)
            if (m.itemId == QLatin1String(id))
                return &m;
        return nullptr;
    }

    // Saves an adjustment and waits for the figures that follow it.
    void save(RationDetailsViewModel &vm, const QString &id, const QString &item, const QString &quantity,
              const QString &reason, int direction, const QString &note = {})
    {
        // Set up before the call so that no signal is missed. The field errors are ready as soon
        // as saveAdjustment() returns, which gives a clear message instead of a long wait for a
        // signal that a refusal would not send.
        QSignalSpy saved(&vm, &RationDetailsViewModel::adjustmentSaved);
        vm.saveAdjustment(id, item, quantity, reason, direction, note, QStringLiteral("2026-12-03"));
        QVERIFY2(vm.adjustmentQuantityError().isEmpty() && vm.adjustmentReasonError().isEmpty(),
                 qPrintable(vm.adjustmentQuantityError() + vm.adjustmentReasonError()));
        QVERIFY(saved.wait(20000));
        // The signal comes before the figures are read again, so the reload has to end as well.
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isLoading() && !vm.adjustmentSaving(), 20000);
    }

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // A popup reports "opened" once its opening transition is over, so a dialog still sliding in
    // is not yet returned.
    QObject *openDialog(const QString &name) const
    {
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        return dialog && dialog->property("opened").toBool() ? dialog : nullptr;
    }
    // True only for a dialog that exists and is no longer visible. One that was never found gives
    // false, so a wrong name cannot pass as a closed dialog.
    bool dialogGone(const QString &name) const
    {
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        return dialog && !dialog->property("visible").toBool();
    }
    // A missing item yields a text with its name, so a failed comparison tells it apart from an
    // item that is merely empty.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // False while the page stack is in a transition, when taps would not reach the page.
    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    // Scrolls the details so that `name` is in view.
    void scrollTo(const QString &name)
    {
        auto *body = qobject_cast<QQuickItem *>(find(QStringLiteral("detailsBody")));
        QQuickItem *item = find(name);
        QVERIFY(body && item);
        // Measured against the content and not the window, so the result does not depend on how
        // far the page is already scrolled.
        const QPointF at =
            item->mapToItem(body->property("contentItem").value<QQuickItem *>(), QPointF(0, 0));
        // Keeps the position within the scrollable range, leaving 80 pixels above the item where
        // possible. With content of 1500 in a body of 700 the limit is 800: an item at 1000 asks
        // for 920 and gets 800, and one at 50 asks for -30 and gets 0. Content shorter than the
        // body gives a limit of 0.
        const double most = std::max(0.0, body->property("contentHeight").toDouble() - body->height());
        body->setProperty("contentY", std::min(most, std::max(0.0, at.y() - 80)));
        // The new position has to be drawn before an item is tapped or a picture is taken.
        QVERIFY(uitest::nextFrame(window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        uitest::setUpOnce();
        Fixture::get().newAgent();
        // Built on the services of the shared backend, and needed before the QML is loaded.
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QQmlComponent helper(engine.get());
        helper.setData(R"(
            import QtQuick
            import Sunbulon
            QtObject {
                function open() {
                    AppNavigator.push(Qt.resolvedUrl("qrc:/qt/qml/Sunbulon/presentation/screens/rations/RationsRecordScreen.qml"), {}, null)
                }
                function closeAll() { AppNavigator.closeAll() }
            })",
                       QUrl());
        opener.reset(helper.create());
        QVERIFY2(opener, qPrintable(uitest::describe(helper.errors())));
    }

    void cleanupTestCase()
    {
        // The helper object goes before the engine that made it, and the engine before the run
        // objects. The shared backend is left alone.
        opener.reset();
        engine.reset();
        run.reset();
    }

    // Six persons in the snapshot: rice due 12, flour 54. Three persons are
    // served at the counter, one through a contractor; then a loss, a find
    // and "أخرى" either way; then a correction of what was received, which
    // changes received alone; then an adjustment changed and one removed.
    void figuresFromEveryKindOfMovement()
    {
        Fixture::get().newAgent();
        const Family three = family(QStringLiteral("كريم"), 3);
        const Family one = family(QStringLiteral("سعاد"), 1);
        const Family two = family(QStringLiteral("منير"), 2);
        const QString id = addRation(QStringLiteral("21"), sb::Json::parse(R"({"rice": 50, "flour": 60})"),
                                     {three, one, two});
        deliverAtTheCounter(three.id, id, sb::Json::parse(R"({"rice": true, "flour": true})"));
        deliverThroughAContractor(one.id, id, sb::Json::parse(R"({"rice": {"quotaUsed": 2}})"));

        auto vm = details(rationNamed(id));
        QVERIFY(vm->stockFailure().isEmpty());
        QList<stock::MaterialStock> all = vm->stock();
        QCOMPARE(all.size(), 2);
        // Reads "all" by reference, so the list must be fetched again after each change and before
        // the next check. What is left is received - handed out - losses + found; the surplus puts
        // what is due in place of what was handed out.
        const auto check = [&](const char *item, double received, double due, double out, double losses,
                               double found, double left, double surplus) {
            const stock::MaterialStock *m = materialOf(all, item);
            QVERIFY2(m, item);
            QCOMPARE(m->figures.received, received);
            QCOMPARE(m->figures.due, due);
            QCOMPARE(m->figures.handedOut, out);
            QCOMPARE(m->figures.losses, losses);
            QCOMPARE(m->figures.found, found);
            QCOMPARE(m->figures.leftInStore(), left);
            QCOMPARE(m->figures.surplus(), surplus);
        };
        // rice: 2 × 3 at the counter, 2 × 1 through the contractor.
        check("rice", 50, 12, 8, 0, 0, 42, 38);
        // 9 × 3 = 27 went out at the counter and the contractor handed out none, so 60 - 27 = 33
        // is left, and 60 - 54 = 6 is surplus.
        check("flour", 60, 54, 27, 0, 0, 33, 6);

        // A reason off the way: "أخرى" without one is refused and writes nothing.
        vm->saveAdjustment({}, QStringLiteral("rice"), QStringLiteral("1"), QStringLiteral("أخرى"), 0, {},
                           {});
        QCOMPARE(vm->adjustmentReasonError(), QStringLiteral("حدّد هل هي نقص أم زيادة"));
        vm->saveAdjustment({}, QStringLiteral("rice"), QStringLiteral("صفر"), QStringLiteral("تالف"), 0, {},
                           {});
        // The text is the word for zero, not a digit, so it is refused as a number.
        QCOMPARE(vm->adjustmentQuantityError(), QStringLiteral("رقم غير صالح"));

        save(*vm, {}, QStringLiteral("rice"), QStringLiteral("2"), QStringLiteral("تالف"), 0,
             QStringLiteral("كيس ممزق"));
        save(*vm, {}, QStringLiteral("rice"), QStringLiteral("1"), QStringLiteral("فائض"), 1);
        // With this reason the direction decides: 2 adds, so these 3 end up under found, while 0
        // was refused above.
        save(*vm, {}, QStringLiteral("flour"), QStringLiteral("3"), QStringLiteral("أخرى"), 2);
        save(*vm, {}, QStringLiteral("flour"), QStringLiteral("1.5"), QStringLiteral("نقص عند الاستلام"), 0);
        save(*vm, {}, QStringLiteral("flour"), QStringLiteral("0.5"), QStringLiteral("مفقود"), 0);
        all = vm->stock();
        // "فائض" adds whatever way was sent with it.
        check("rice", 50, 12, 8, 2, 1, 41, 37);
        // Losses are 1.5 + 0.5 = 2 and found is 3, so 60 - 27 - 2 + 3 = 34 is left and 60 - 54 - 2
        // + 3 = 7 is surplus.
        check("flour", 60, 54, 27, 2, 3, 34, 7);
        QCOMPARE(vm->adjustmentLines().size(), 5);
        // A copy of the first line, so its id is still at hand for the change further down, after
        // the lines have been read again.
        const QVariantMap first = vm->adjustmentLines().at(0).toMap();
        QCOMPARE(first.value(QStringLiteral("amount")).toString(), QStringLiteral("-2.0"));
        QCOMPARE(first.value(QStringLiteral("note")).toString(), QStringLiteral("كيس ممزق"));
        QCOMPARE(first.value(QStringLiteral("date")).toString(), QStringLiteral("2026-12-03"));

        // The correction: rice received 60; the adjustments stay.
        QSignalSpy corrected(vm.get(), &RationDetailsViewModel::correctionSaved);
        // One text per material in the order of the form. Flour was already 60, so only rice
        // changes, from 50 to 60.
        vm->saveCorrection({QStringLiteral("60"), QStringLiteral("60")});
        QVERIFY(corrected.wait(20000));
        all = vm->stock();
        // Received is 10 higher, and so are what is left, 41 to 51, and the surplus, 37 to 47.
        // Nothing else moves.
        check("rice", 60, 12, 8, 2, 1, 51, 47);

        // Changed, then removed.
        save(*vm, first.value(QStringLiteral("id")).toString(), QStringLiteral("rice"), QStringLiteral("5"),
             QStringLiteral("تالف"), 0);
        all = vm->stock();
        // An id that is not empty changes the line instead of adding one: the loss goes from 2 to
        // 5, so both results drop by 3.
        check("rice", 60, 12, 8, 5, 1, 48, 44);
        // The second line is the rice found, the second one saved; changing the first line has not
        // moved it.
        const QString found = vm->adjustmentLines().at(1).toMap().value(QStringLiteral("id")).toString();
        vm->removeAdjustment(found);
        // Waits for the shorter list as well as for the end of loading, since loading alone may
        // not have begun yet.
        QTRY_VERIFY_WITH_TIMEOUT(vm->adjustmentLines().size() == 4 && !vm->isLoading(), 20000);
        all = vm->stock();
        // Without the 1 found, 60 - 8 - 5 = 47 is left and 60 - 12 - 5 = 43 is surplus. The PDF
        // below is searched for these two numbers.
        check("rice", 60, 12, 8, 5, 0, 47, 43);

        // The dashboard follows the latest ration with its adjustments.
        QCoro::waitFor(run->dashboard.loadDashboardStats());
        QVariantMap rice;
        for (const QVariant &s : run->dashboard.itemStatsForQml())
            if (s.toMap().value(QStringLiteral("itemId")).toString() == QLatin1String("rice"))
                rice = s.toMap();
        // The net of all adjustments, signed: 5 lost and nothing found. What remains is therefore
        // 47, the same as in the details.
        QCOMPARE(rice.value(QStringLiteral("adjustedQuantity")).toDouble(), -5.0);
        QCOMPARE(rice.value(QStringLiteral("remainingQuantity")).toDouble(), 60.0 - 8 - 5);

        // The report of the same stock, as a PDF and as a sheet.
        StockReportPrinter report;
        report.setMessageBar(&run->messageBar);
        report.setServices(Fixture::get().services());
        report.setRation(rationNamed(id));
        QSignalSpy pdf(&report, &StockReportPrinter::pdfSaved);
        report.savePdfTo(dir.filePath(QStringLiteral("stock")));
        QVERIFY(pdf.wait(20000));
        const QString path = pdf.at(0).at(0).toString();
        // The name was given without a suffix, and the signal carries the path really written,
        // with ".pdf" added.
        QCOMPARE(path, dir.filePath(QStringLiteral("stock.pdf")));
        const QString got = receipttest::readableText(receipttest::textOf(path));
        QVERIFY2(got.contains(QStringLiteral("47")) && got.contains(QStringLiteral("43")), qPrintable(got));
        QVERIFY2(got.contains(QStringLiteral("نقص عند الاستلام")), qPrintable(got));
        QSignalSpy sheet(&report, &StockReportPrinter::exportFinished);
        report.exportTo(dir.filePath(QStringLiteral("stock.xlsx")));
        // Written on the thread pool, which may be done before the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(sheet.size(), 1, 20000);
        QCOMPARE(sheet.at(0).at(0).toBool(), true);
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("stock.xlsx"))));

        // Another agent sees none of them; the ration deleted takes them along.
        const QList<stock::Adjustment> mine =
            QCoro::waitFor(Fixture::get().services()->adjustments()->adjustmentsOfRation(id));
        // Counted before the deletion, so that the empty result afterwards cannot come from having
        // had none.
        QCOMPARE(mine.size(), 4);
        QCoro::waitFor(Fixture::get().services()->rations()->deleteRation(id));
        // Asks without a filter, so an adjustment left over from this ration and visible to the
        // agent would fail the check.
        sb::Query left = client()->from(QStringLiteral("stock_adjustments"));
        left.select(QStringLiteral("id"));
        QVERIFY(QCoro::waitFor(left.get()).empty());
    }

    // When recording: beside each material what today's families are due,
    // and the notes written on arrival kept with the ration and shown on
    // its details.
    void recordingShowsTheDueAndKeepsTheNotes()
    {
        Fixture::get().newAgent();
        family(QStringLiteral("كريم"), 3);
        family(QStringLiteral("سعاد"), 2);
        for (const char *item : {R"({"name":"طحين","adultQuota":9,"childQuota":4,"unit":"كغم"})",
                                 R"({"name":"زيت","adultQuota":1.5,"childQuota":1,"unit":"لتر"})"}) {
            sb::Json row = sb::Json::parse(item);
            row["user_id"] = agent().toStdString();
            QCoro::waitFor(client()->from(QStringLiteral("items")).insert(row));
        }
        // Must follow the inserts: the recorder works from the dashboard, which has to know the 3
        // + 2 persons and both materials.
        QCoro::waitFor(run->dashboard.loadDashboardStats());
        QCOMPARE(run->dashboard.totalPersons(), 5);

        RationRecorder recorder;
        recorder.setDashboard(&run->dashboard);
        recorder.setMessageBar(&run->messageBar);
        recorder.setServices(Fixture::get().services());
        QSignalSpy ready(&recorder, &RationRecorder::formReady);
        recorder.begin();
        QVERIFY(ready.wait(20000));
        QStringList due;
        for (const QVariant &m : recorder.materials())
            due << m.toMap().value(QStringLiteral("due")).toString();
        // For 5 persons flour is 5 × 9 = 45 and oil 5 × 1.5 = 7.5. The lines are searched, not
        // indexed, so the order of the materials does not matter here.
        QCOMPARE(due.size(), 2);
        QVERIFY(due.contains(QStringLiteral("المستحق للعوائل: 45 كغم")));
        QVERIFY(due.contains(QStringLiteral("المستحق للعوائل: 7.5 لتر")));

        QSignalSpy finished(&recorder, &RationRecorder::finished);
        QSignalSpy warned(&recorder, &RationRecorder::warningRaised);
        // Built in the order of the recorder's materials, since confirm() matches notes to them by
        // position. Flour gets a note with blanks around it, and the other material gets blanks
        // alone.
        QStringList notes;
        for (const QVariant &m : recorder.materials())
            notes << (m.toMap().value(QStringLiteral("label")).toString().contains(QStringLiteral("طحين"))
                          ? QStringLiteral("  كيسان ممزقان ")
                          : QStringLiteral("   "));
        QVERIFY(
            recorder.confirm(QStringLiteral("30"), {QStringLiteral("100"), QStringLiteral("100")}, notes));
        QVERIFY(finished.wait(20000) || !warned.isEmpty());
        // The line above also accepts a warning, so this count is what demands that recording
        // really finished.
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        const sb::Json stored =
            QCoro::waitFor(Fixture::get().services()->rations()->arrivalNotes(recorder.lastRecordedId()));
        // The note of blanks alone is dropped, not stored as an empty text, and the real one is
        // stored trimmed.
        QCOMPARE(stored.size(), size_t(1));
        QCOMPARE(QString::fromStdString(stored.begin().value().get<std::string>()),
                 QStringLiteral("كيسان ممزقان"));

        // Reads the ration back from the backend, so the note has to survive the whole way from
        // the form to the details.
        auto vm = details(rationNamed(recorder.lastRecordedId()));
        QStringList shown;
        for (const QVariant &l : vm->stockLines())
            shown << l.toMap().value(QStringLiteral("arrivalNote")).toString();
        QVERIFY2(shown.contains(QStringLiteral("كيسان ممزقان")), qPrintable(shown.join(QLatin1Char('|'))));
    }

    // On the real screen: an adjustment added from the details changes what
    // is left in store, and the dialog says what it refuses.
    void anAdjustmentOnTheScreen()
    {
        Fixture::get().newAgent();
        // The message bar is shared with the tests before, so an old message is cleared from the
        // screen first.
        run->messageBar.hide();
        const Family a = family(QStringLiteral("علي"), 3);
        const QString id =
            addRation(QStringLiteral("8"), sb::Json::parse(R"({"rice": 40, "flour": 30})"), {a});
        // addRation() writes no arrival notes, so they are put on the row before the screen reads
        // it.
        QCoro::waitFor(client()
                           ->from(QStringLiteral("rations"))
                           .eq(QStringLiteral("id"), id.toStdString())
                           .update(sb::Json::parse(R"({"arrival_notes": {"rice": "الكيس الثالث مبلل"}})")));
        // Only rice is handed out, 3 × 2 = 6; flour stays untouched.
        deliverAtTheCounter(a.id, id, sb::Json::parse(R"({"rice": true})"));

        QMetaObject::invokeMethod(opener.get(), "open");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("rationCard0")), 20000);
        // The card is visible before the page has finished sliding in, and a tap during that time
        // would be lost.
        QTRY_VERIFY(settled());
        QVERIFY(uitest::tap(shown(QStringLiteral("rationCard0"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("RationDetailsScreen"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("stockCard")), 20000);
        QTRY_VERIFY(settled());
        // Rice is the snapshot's first material: 40 in, 6 due and out.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("stockLeft0Amount")), QStringLiteral("\u200E34.0"),
                                  20000);
        // The amounts start with U+200E, the left-to-right mark, which keeps digits and sign in
        // order within Arabic text, so the expected texts need it too. The surplus equals what is
        // left, 40 - 6 = 34, because all the rice due was handed out.
        QCOMPARE(textOf(QStringLiteral("stockDue0Amount")), QStringLiteral("\u200E6.0"));
        QCOMPARE(textOf(QStringLiteral("stockSurplus0Amount")), QStringLiteral("\u200E34.0"));
        QCOMPARE(textOf(QStringLiteral("stockArrivalNote0")),
                 QStringLiteral("ملاحظة الاستلام: الكيس الثالث مبلل"));
        QVERIFY(shown(QStringLiteral("noAdjustments")));
        scrollTo(QStringLiteral("stockCard"));
        QVERIFY(uitest::shoot(window, QStringLiteral("ration-stock.png")));

        scrollTo(QStringLiteral("addAdjustmentButton"));
        QVERIFY(uitest::tap(shown(QStringLiteral("addAdjustmentButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("rationAdjustmentDialog")));
        QVERIFY(uitest::nextFrame(window));
        QQuickItem *quantity = shown(QStringLiteral("adjustmentQuantity"));
        QVERIFY(quantity);
        // Empty: refused under its field.
        QVERIFY(uitest::tap(shown(QStringLiteral("saveAdjustmentButton"))));
        QTRY_COMPARE(textOf(QStringLiteral("adjustmentQuantityError")), QStringLiteral("أدخل الكمية"));
        QVERIFY(shown(QStringLiteral("adjustmentQuantityError")));
        // The fields are filled through their properties, without key presses. Material and reason
        // stay as the dialog offers them.
        quantity->setProperty("text", QStringLiteral("2.5"));
        find(QStringLiteral("adjustmentNote"))->setProperty("text", QStringLiteral("كيس ممزق"));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::shoot(window, QStringLiteral("ration-adjustment-dialog.png")));
        QVERIFY(uitest::tap(shown(QStringLiteral("saveAdjustmentButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogGone(QStringLiteral("rationAdjustmentDialog")), 20000);
        // 34 - 2.5 = 31.5, reached only after the save and the reload that follows it.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("stockLeft0Amount")), QStringLiteral("\u200E31.5"),
                                  20000);
        QCOMPARE(textOf(QStringLiteral("stockAdjusted0Amount")), QStringLiteral("\u200E-2.5"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("adjustmentLine0")), 20000);
        // The material and reason that were left untouched in the dialog: rice, and a loss, which
        // is why the 2.5 was taken off.
        QCOMPARE(textOf(QStringLiteral("adjustmentLine0")), QStringLiteral("رز — تالف"));
        QTRY_VERIFY(settled());
        scrollTo(QStringLiteral("adjustmentLine0"));
        QVERIFY(uitest::shoot(window, QStringLiteral("ration-stock-adjusted.png")));
        // Clears the pages opened above, leaving the shared window without the details of this
        // ration.
        QMetaObject::invokeMethod(opener.get(), "closeAll");
    }
};

// Unlike a test of plain functions, this one needs a GUI application for its window.
QTEST_MAIN(TestRationStock)
#include "tst_ration_stock.moc"
