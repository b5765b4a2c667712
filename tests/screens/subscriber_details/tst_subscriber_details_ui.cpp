// A family's page through the real screens against the real local backend:
// tap a family in the families list, deliver two materials, then the rest,
// see the ration move to the completed section; a suspended family's page,
// whose lifting closes it and leaves the family active in the list.

// A plain GUI application, as on a computer without the print dialog's
// widgets: printing a receipt then offers to save it as a file, which the test
// reads back.
#undef QT_WIDGETS_LIB

#include "Backend.h"
#include "UiWindow.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the app's main QML window by taps and property writes, then runs the event loop until the
// screen or the stored rows show the expected result. One agent, one engine and one window, made
// in initTestCase, serve both test slots, which run in declared order; the first therefore ends
// back on the families list, where the second begins. Items are looked up by name again at nearly
// every step, because a page or a list row may have been made anew since. What the screen claims
// about a delivery is checked against the row read straight from the backend.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestSubscriberDetailsUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after run, so it is destroyed before it: the QML objects go while the run objects
    // still exist.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine as its first root object; never deleted here.
    QQuickWindow *window = nullptr;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }

    // Null means the item is not there (yet), which the polling checks treat as a reason to try
    // again.
    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }

    // isVisible() also covers the parents, so an item in a hidden card counts as not shown. One
    // scrolled out of the window still counts as shown, which is why tapShown scrolls before it
    // taps.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    // A missing stack counts as unsettled, so this can be polled while the window is still
    // loading. Tests wait for it before tapping, as a page still moving could carry the target
    // away from the tap.
    bool settled() const
    {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }

    // Scrolls the page so that `item` is inside the window, as a finger would.
    void reveal(QQuickItem *item)
    {
        QQuickItem *body = find(QStringLiteral("detailsBody"));
        if (!body || !item)
            return;
        // Positions are taken relative to the scrolled content, so the result does not depend on
        // where the page stands now.
        auto *content = body->property("contentItem").value<QQuickItem *>();
        const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
        // A page shorter than its body gives 0, not a negative limit; std::clamp requires the
        // upper bound not to be below the lower.
        const qreal maxY = std::max(0.0, body->property("contentHeight").toReal() - body->height());
        // Puts the item's top a third of the way down where the page allows it. With a body of 600
        // and content of 1500, an item at 500 scrolls to 300, while one at 1400 asks for 1200 and
        // gets the limit, 900.
        body->setProperty("contentY", std::clamp(y - body->height() / 3, 0.0, maxY));
        QCoreApplication::processEvents();
    }

    bool tapShown(const QString &name)
    {
        QQuickItem *item = shown(name);
        if (!item)
            return false;
        reveal(item);
        return uitest::tap(item);
    }

    // A missing item reads as an empty string, so a comparison with real text fails with a message
    // and does not crash.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }

    // A dialog is open once its opening transition has ended.
    bool dialogOpen(const QString &name) const
    {
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        if (!dialog) // popups live beside the items
            for (QObject *o : window->findChildren<QObject *>(name))
                dialog = o;
        return dialog && dialog->property("opened").toBool();
    }

    // Not the opposite of dialogOpen: it looks at "visible", not "opened", so a dialog still in a
    // transition is neither open nor closed. No dialog of that name counts as closed.
    bool dialogClosed(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("visible").toBool())
                return false;
        return true;
    }

    // Writes a ration straight to the backend with its own copy of the family and the materials,
    // and returns the new row's id. The copy's member list is built from `persons`, so it can
    // differ from the family's present size.
    QString addRation(const QString &familyId, int persons)
    {
        sb::Json members = sb::Json::array();
        for (const QString &m : Subscriber::membersForSize(persons))
            members.push_back(m.toStdString());
        sb::Json row = sb::Json::object();
        row["user_id"] = client()->auth()->currentUserId().toStdString();
        row["rationNumber"] = "42";
        row["rationDate"] = "2026-11-01T00:00:00.000";
        row["yearMonth"] = "2026-11";
        row["itemQuantities"] = sb::Json::object();
        // The quantities checked later come from these quotas: for four persons, flour is 4 × 9 =
        // 36 and rice 4 × 1.5 = 6.
        row["items_snapshot"] = sb::Json::parse(R"({
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
            "rice": {"name": "رز", "adultQuota": 1.5, "childQuota": 1, "unit": "كغم"},
            "sugar": {"name": "سكر", "adultQuota": 1, "childQuota": 0.5, "unit": "كغم"},
            "oil": {"name": "زيت", "adultQuota": 1, "childQuota": 1, "unit": "لتر"},
            "lentils": {"name": "عدس", "adultQuota": 0.5, "childQuota": 0.5, "unit": "كغم"}})");
        row["subscribers_snapshot"] =
            sb::Json::array({{{"id", familyId.toStdString()},
                              {"user_id", client()->auth()->currentUserId().toStdString()},
                              {"headOfHouseholdName", "فاطمة حسن"},
                              {"phone", "07701234567"},
                              {"rationCardNumber", "3301"},
                              {"familyMembers", members},
                              {"status", "active"},
                              {"notes", ""},
                              {"createdAt", "2026-01-01T00:00:00.000Z"}}});
        // waitFor runs the event loop until the reply arrives, so the window goes on handling
        // events meanwhile.
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        // Accepts the inserted row either alone or inside an array; at() throws if the id is
        // missing.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // Reads the stored record, not the screen. No matching row gives a null value.
    sb::Json delivered(const QString &familyId, const QString &rationId)
    {
        sb::Query q = client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("deliveredItems"))
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .eq(QStringLiteral("ration_id"), rationId.toStdString());
        const sb::Json rows = QCoro::waitFor(q.get());
        return rows.empty() ? sb::Json() : rows.at(0).at("deliveredItems");
    }

    // Taps the family row whose name is `name`.
    bool openFamily(const QString &name)
    {
        QQuickItem *list = find(QStringLiteral("familyList"));
        if (!list)
            return false;
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            // A row may have no item, for instance when the list has not created it, so null is
            // skipped and the search goes on.
            QQuickItem *row = find(QStringLiteral("familyRow%1").arg(i));
            if (row && row->property("name").toString() == name)
                return uitest::tap(row);
        }
        return false;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        // The agent comes before the run objects and the engine, so the screens start with the
        // same signed-in user that addRation writes for.
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        // Must precede load(), which creates the QML objects at once.
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 820);
        // Taps and pictures need a window that is really on show.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void deliverInTwoSteps()
    {
        const QString family =
            Fixture::get().addFamily({QStringLiteral("فاطمة حسن"), QStringLiteral("3301"), 6});
        // The ration recorded the family with four persons; it has six today.
        const QString ration = addRation(family, 4);

        // The family was added after the window had loaded, so this also waits for the open list
        // to take in the new row.
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("familyRow0")) && settled(), 15000);
        QTRY_VERIFY(openFamily(QStringLiteral("فاطمة حسن")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")) && settled(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("readyRation0")), 10000);
        QCOMPARE(textOf(QStringLiteral("detailsTitle")), QStringLiteral("فاطمة حسن"));
        QVERIFY(shown(QStringLiteral("quantitiesHint")));
        // With no ration selected the page counts today's six persons; after the selection below
        // it shows the four the ration recorded.
        QCOMPARE(textOf(QStringLiteral("infoPersons")), QStringLiteral("6"));
        QVERIFY(!shown(QStringLiteral("printReadyButton0")));

        // Selecting the ration: its quantities for the persons it recorded.
        const QPointer<QQuickItem> row = find(QStringLiteral("readyRation0"));
        QVERIFY(tapShown(QStringLiteral("readyRation0")));
        QTRY_VERIFY(shown(QStringLiteral("quantityAmount0")));
        QCOMPARE(textOf(QStringLiteral("quantitiesHeading")),
                 QStringLiteral("الكميات المطلوبة للحصة رقم: 42 (لـ 4 أفراد)"));
        // The recorded four persons give 9 × 4 = 36; today's six would give 54.
        QCOMPARE(textOf(QStringLiteral("quantityAmount0")), QStringLiteral("36 كغم"));
        QCOMPARE(textOf(QStringLiteral("quantityAmount1")), QStringLiteral("6 كغم"));
        QCOMPARE(textOf(QStringLiteral("infoPersons")), QStringLiteral("4"));
        QVERIFY(find(QStringLiteral("readyRation0"))->property("selected").toBool());
        // The tap moved the border; the list was not made again for it.
        QVERIFY(row);
        // The QPointer empties itself if the row is destroyed, so together with the check above
        // this proves it is the same object, not a new one at a reused address.
        QCOMPARE(find(QStringLiteral("readyRation0")), row.data());
        // tapShown scrolled the page to the ration; the picture is to start from the top.
        find(QStringLiteral("detailsBody"))->setProperty("contentY", 0);
        QVERIFY(uitest::shoot(window, QStringLiteral("details-active-selected.png")));

        // Two materials.
        QVERIFY(tapShown(QStringLiteral("deliverButton0")));
        QTRY_VERIFY(dialogOpen(QStringLiteral("deliveryDialog")));
        // Tapped without reveal(), which would scroll the page behind the dialog.
        QVERIFY(uitest::tap(find(QStringLiteral("tickBox0"))));
        QTRY_VERIFY(find(QStringLiteral("tickBox0"))->property("checked").toBool());
        QVERIFY(uitest::tap(find(QStringLiteral("tickBox1"))));
        QTRY_VERIFY(find(QStringLiteral("tickBox1"))->property("checked").toBool());
        QCOMPARE(find(QStringLiteral("selectAllBox"))->property("checkState").toInt(),
                 int(Qt::PartiallyChecked));
        QTest::qWait(300); // the box's indicator animation, for the picture only
        QVERIFY(uitest::shoot(window, QStringLiteral("details-selection-mixed.png")));
        QVERIFY(uitest::tap(find(QStringLiteral("confirmDeliveryButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(), QStringLiteral("تم تحديث حالة التسليم بنجاح."),
                                  10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("printReadyButton0")), 10000);
        // The same dialog is opened again below, so its closing must have ended first.
        QTRY_VERIFY(dialogClosed(QStringLiteral("deliveryDialog")));
        QCOMPARE(int(delivered(family, ration).size()), 2);

        // The rest: the two are ticked and locked; "select all" ticks the others.
        QVERIFY(tapShown(QStringLiteral("deliverButton0")));
        QTRY_VERIFY(dialogOpen(QStringLiteral("deliveryDialog")));
        QTRY_VERIFY(find(QStringLiteral("tickBox0")) &&
                    find(QStringLiteral("tickBox0"))->property("checked").toBool());
        QVERIFY(!find(QStringLiteral("tickBox0"))->isEnabled());
        // Two of five are ticked, yet the box reads unchecked: the locked ones do not count
        // towards its state.
        QCOMPARE(find(QStringLiteral("selectAllBox"))->property("checkState").toInt(), int(Qt::Unchecked));
        QVERIFY(uitest::tap(find(QStringLiteral("selectAllBox"))));
        QTRY_COMPARE(find(QStringLiteral("selectAllBox"))->property("checkState").toInt(), int(Qt::Checked));
        QVERIFY(find(QStringLiteral("tickBox4"))->property("checked").toBool());
        QVERIFY(uitest::tap(find(QStringLiteral("confirmDeliveryButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("noReadyText")), 10000);
        // Five, not three: the second delivery is added to the two materials already recorded.
        QCOMPARE(int(delivered(family, ration).size()), 5);

        // It moved to the completed section (once the bar at the foot, which
        // offers "تراجع" for ten seconds, has gone).
        QTRY_VERIFY_WITH_TIMEOUT(!run->messageBar.shown(), 15000);
        QVERIFY(tapShown(QStringLiteral("completedToggle")));
        QTRY_VERIFY(find(QStringLiteral("completedToggle"))->property("open").toBool());
        QTRY_VERIFY(shown(QStringLiteral("completedRation0")));
        QCOMPARE(textOf(QStringLiteral("completedNumber0")), QStringLiteral("حصة رقم: 42"));
        reveal(find(QStringLiteral("completedRation0")));
        QVERIFY(uitest::shoot(window, QStringLiteral("details-completed-open.png")));
        // A failure lists the names of the offending items.
        const QStringList costly = uitest::softwareCostlyItems(window->contentItem());
        QVERIFY2(costly.isEmpty(), qPrintable(costly.join(QStringLiteral(", "))));

        // Its receipt, printed to a file (this run shows no print dialog).
        QVERIFY(tapShown(QStringLiteral("printCompletedButton0")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("receiptSaveDialog")), 10000);
        // The folder and the file in it are removed when this slot returns, so the receipt is read
        // back before then.
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("وصل.pdf"));
        find(QStringLiteral("receiptSavePath"))->setProperty("text", target);
        QVERIFY(uitest::tap(find(QStringLiteral("receiptSaveConfirm"))));
        // The file can exist before its bytes are written, so its size is checked too.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && QFileInfo(target).size() > 0, 10000);
        QFile pdf(target);
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QVERIFY(pdf.read(5) == "%PDF-");
        QTRY_VERIFY(dialogClosed(QStringLiteral("receiptSaveDialog")));

        // Cancelling asks first; "تراجع" keeps the record.
        QVERIFY(tapShown(QStringLiteral("completedRation0")));
        QTRY_VERIFY(dialogOpen(QStringLiteral("cancelDeliveryDialog")));
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers at once and does not take ownership, so the event may live on the
        // stack.
        QCoreApplication::sendEvent(window, &escape);
        QTRY_VERIFY(dialogClosed(QStringLiteral("cancelDeliveryDialog")));
        QCOMPARE(int(delivered(family, ration).size()), 5);

        QVERIFY(uitest::tap(find(QStringLiteral("backButton"))));
        // The page must be gone, not merely hidden, before the next slot looks for its family in
        // the list.
        QTRY_VERIFY(!find(QStringLiteral("SubscriberDetailsScreen")) && settled());
    }

    void suspendedFamily()
    {
        Fixture::get().addFamily(
            {QStringLiteral("سعدية موقوفة"), QStringLiteral("7001"), 3, QStringLiteral("suspended")});
        // The first test's family is still in the list, so the row is found by name, not by a
        // fixed index. The retries cover the time until it arrives.
        QTRY_VERIFY_WITH_TIMEOUT(openFamily(QStringLiteral("سعدية موقوفة")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("suspendedNotice")) && settled(), 10000);
        QVERIFY(!shown(QStringLiteral("debtCard")));
        QVERIFY(!shown(QStringLiteral("infoCard")));
        QVERIFY(!shown(QStringLiteral("deliveryCard")));
        QVERIFY(uitest::shoot(window, QStringLiteral("details-suspended.png")));

        QVERIFY(uitest::tap(find(QStringLiteral("unsuspendButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("SubscriberDetailsScreen")) && settled(), 10000);
        // The message is read after the page has closed, so it must outlive the page that caused
        // it.
        QCOMPARE(run->messageBar.text(), QStringLiteral("تم تفعيل المشترك بنجاح."));
        // The families list shows it active.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The list and its rows are looked up afresh at each try. A row not found gives
                // false, so a list still being updated means another try, not a failure.
                QQuickItem *list = find(QStringLiteral("familyList"));
                for (int i = 0; list && i < list->property("count").toInt(); ++i) {
                    QQuickItem *row = find(QStringLiteral("familyRow%1").arg(i));
                    if (row && row->property("name").toString() == QStringLiteral("سعدية موقوفة"))
                        return !row->property("suspended").toBool();
                }
                return false;
            }(),
            10000);
    }
};

// With QT_WIDGETS_LIB undefined above, this macro creates a QGuiApplication and not a
// QApplication.
QTEST_MAIN(TestSubscriberDetailsUi)
#include "tst_subscriber_details_ui.moc"
