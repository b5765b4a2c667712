// Who may collect for a family and who did, through the real screens against
// the real local backend: the agent adds the son as a collector from the
// family's page, where a wife whose permission ran out shows as expired; at
// "تسليم الحصة كاملة" the confirmation offers the head (chosen), the son and
// the wife (with a warning) or another person; the son is picked, the
// hand-over keeps him, the page lists it and the receipt says he collected
// for his father. Another person's name is required before a delivery can be
// confirmed.

// A plain GUI application, as on a computer without the print dialog's
// widgets: the receipt is then offered as a file, which the test reads back.
#undef QT_WIDGETS_LIB

#include "Backend.h"
#include "ReceiptPdf.h"
#include "UiWindow.h"
#include "providers/MessageBar.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"

#include <QFile>
#include <QFileInfo>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Loads the application's own Main.qml into an engine, fills a backend with one family and two
// rations, and drives the window by object name with taps, one key press and direct property
// writes. The helpers look an item up, scroll it into view and tap it; the single long test then
// checks each step twice, on the page and in the rows the backend kept. Its steps build on each
// other: the collector added first is the one picked later, and the first delivery must be
// recorded before the second is counted. Screens change asynchronously, so nearly each step waits
// for a visible state before going on.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

// Q_OBJECT in a source file needs the moc output included at the end. The private slots are what
// QTest runs, initTestCase first; the members and helpers above them are shared by the whole run.
class TestCollectorsUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after `run`, so it is destroyed before it: the QML side goes away while the objects
    // it was given still exist.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned here: it is the engine's root object and lives only as long as the engine.
    QQuickWindow *window = nullptr;

    sb::SupabaseClient *client() const { return Fixture::get().client(); }

    QQuickItem *find(const QString &name) const
    {
        return uitest::find<QQuickItem>(window->contentItem(), name);
    }
    // An item can exist in the tree while hidden, so tests of what the user sees go through this;
    // a hidden item and a missing one both give null.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // False while the page stack is sliding, and also while there is no stack yet, so it can be
    // polled from the very start of loading.
    bool settled() const
    {
        QQuickItem *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    // A missing item reads as an empty string, so a comparison fails with a message instead of
    // dereferencing null.
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // Scrolls the page so that `item` is inside the window.
    void reveal(QQuickItem *item)
    {
        QQuickItem *body = find(QStringLiteral("detailsBody"));
        if (!body || !item)
            return;
        auto *content = body->property("contentItem").value<QQuickItem *>();
        // Only items inside the scrolled content are moved to; for others, such as those of a
        // dialog, the page stays where it is.
        if (!item->isAncestorOf(body) && content->isAncestorOf(item)) {
            const qreal y = item->mapToItem(content, QPointF(0, 0)).y();
            // The lower bound of zero matters when the content is shorter than the view:
            // std::clamp needs its upper limit not to be below its lower one.
            const qreal maxY = std::max(0.0, body->property("contentHeight").toReal() - body->height());
            // Puts the item a third of the way down, within the scroll range. With a view of 900
            // and content of 1500 the limit is 600: an item at 1000 asks for 700 and gets 600, one
            // at 100 asks for -200 and gets 0.
            body->setProperty("contentY", std::clamp(y - body->height() / 3, 0.0, maxY));
        }
        QCoreApplication::processEvents();
    }
    // Scrolling moves the item, so a frame is awaited between reveal() and the tap. Returns false,
    // without tapping, when the item is missing or hidden.
    bool tapShown(const QString &name)
    {
        QQuickItem *item = shown(name);
        if (!item)
            return false;
        reveal(item);
        uitest::nextFrame(window);
        return uitest::tap(item);
    }
    // Reads `opened`, which a popup sets only when its opening animation is over, so a tap that
    // follows does not hit a moving dialog.
    bool dialogOpen(const QString &name) const
    {
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        if (!dialog) // popups live beside the items
            for (QObject *o : window->findChildren<QObject *>(name))
                dialog = o;
        return dialog && dialog->property("opened").toBool();
    }
    // An item of the open dialog `dialog`: the two confirmations each hold a picker.
    QQuickItem *inDialog(const QString &dialog, const QString &name) const
    {
        // Both pickers use the same object names, so the search is limited to the content of a
        // dialog that is open now. Null means that none of that name is open or that it lacks the
        // item.
        for (QObject *o : window->findChildren<QObject *>(dialog))
            if (o->property("opened").toBool())
                if (auto *content = o->property("contentItem").value<QQuickItem *>())
                    return uitest::find<QQuickItem>(content, name);
        return nullptr;
    }
    // Tests `visible` rather than `opened`, since a popup is still drawn while its closing
    // animation runs. A dialog that was never created counts as closed.
    bool dialogClosed(const QString &name) const
    {
        for (QObject *o : window->findChildren<QObject *>(name))
            if (o->property("visible").toBool())
                return false;
        return true;
    }
    // Finds the row by the family's name instead of a fixed index. A row may have no item yet,
    // hence the null check; false lets the caller's retry loop try again until one tap succeeds.
    bool openFamily(const QString &name)
    {
        QQuickItem *list = find(QStringLiteral("familyList"));
        if (!list)
            return false;
        for (int i = 0; i < list->property("count").toInt(); ++i) {
            QQuickItem *row = find(QStringLiteral("familyRow%1").arg(i));
            if (row && row->property("name").toString() == name)
                return uitest::tap(row);
        }
        return false;
    }
    QString insert(const char *table, const sb::Json &row)
    {
        // Blocks until the insert is answered, asking for the new row's id alone.
        const sb::Json out =
            QCoro::waitFor(client()->from(QString::fromLatin1(table)).insert(row, QStringLiteral("id")));
        // Takes the id whether the answer is the row itself or an array holding it.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }
    QString addRation(const QString &familyId, const char *number, const char *date)
    {
        sb::Json row = sb::Json::object();
        row["user_id"] = client()->auth()->currentUserId().toStdString();
        row["rationNumber"] = number;
        row["rationDate"] = date;
        // The first seven characters of the date are its year and month, so the two columns cannot
        // disagree.
        row["yearMonth"] = std::string(date).substr(0, 7);
        // The snapshot has two materials, which is why delivering the whole ration must later give
        // a handover with two items.
        row["items_snapshot"] = sb::Json::parse(R"({
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
            "sugar": {"name": "سكر", "adultQuota": 1, "childQuota": 0.5, "unit": "كغم"}})");
        // The ration carries its own copy of the family, under the same id as the stored one, and
        // that id is what ties the two together.
        row["subscribers_snapshot"] =
            sb::Json::array({{{"id", familyId.toStdString()},
                              {"user_id", client()->auth()->currentUserId().toStdString()},
                              {"headOfHouseholdName", "كاظم جواد"},
                              {"phone", "07700000000"},
                              {"rationCardNumber", "5512"},
                              {"familyMembers", {"1", "2"}},
                              {"status", "active"},
                              {"notes", ""},
                              {"createdAt", "2026-01-01T00:00:00.000Z"}}});
        return insert("rations", row);
    }
    sb::Json handovers(const QString &familyId)
    {
        // Oldest first: index 0 is the first delivery made, the reverse of the page, which puts
        // the newest in row 0.
        sb::Query q = client()->from(QStringLiteral("handovers"));
        q.select()
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .order(QStringLiteral("created_at"), true);
        return QCoro::waitFor(q.get());
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        // The agent comes before the run objects and the engine, so the screens start with that
        // agent's services.
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        // A narrow, tall window, so the details page has to be scrolled; that is what reveal() is
        // for.
        window->resize(440, 900);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void sonCollectsForHisFather()
    {
        const QString family =
            Fixture::get().addFamily({QStringLiteral("كاظم جواد"), QStringLiteral("5512"), 3});
        // Two open rations: the first delivery must take this one and leave the other for the
        // second half of the test.
        const QString older = addRation(family, "7", "2026-10-01T00:00:00.000");
        const QString newer = addRation(family, "8", "2026-11-01T00:00:00.000");
        // The wife's permission ran out last year.
        sb::Json wife = sb::Json::object();
        // Written straight to the backend before the page is opened, so the wife is collector row
        // 0 and the son, added later, is row 1.
        wife["user_id"] = client()->auth()->currentUserId().toStdString();
        wife["subscriber_id"] = family.toStdString();
        wife["name"] = "سعاد علي";
        wife["relation"] = "زوجة";
        wife["valid_until"] = "2020-01-31";
        insert("family_collectors", wife);

        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("familyRow0")) && settled(), 20000);
        // The tap is part of the polled condition: openFamily() is repeated until it has found and
        // tapped the row, then no more.
        QTRY_VERIFY_WITH_TIMEOUT(openFamily(QStringLiteral("كاظم جواد")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("SubscriberDetailsScreen")) && settled(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("collectorRow0")), 20000);
        QVERIFY(shown(QStringLiteral("noHandovers")));
        // The 23 characters are exactly the phrase before the date, so the way the date is written
        // is not tested here.
        QCOMPARE(textOf(QStringLiteral("collectorValidity0")).left(23),
                 QStringLiteral("انتهت صلاحية التخويل في"));

        // The son added from the page.
        QVERIFY(tapShown(QStringLiteral("addCollectorButton")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("collectorDialog")), 20000);
        QVERIFY(!find(QStringLiteral("collectorSave"))->isEnabled()); // no name yet
        find(QStringLiteral("collectorName"))->setProperty("text", QStringLiteral("حيدر كاظم"));
        find(QStringLiteral("collectorRelation"))->setProperty("text", QStringLiteral("ابن"));
        find(QStringLiteral("collectorIdNumber"))->setProperty("text", QStringLiteral("199045671234"));
        // A date without its day: the error must show and saving stay disabled although the name
        // is filled in. The full date below lifts both.
        find(QStringLiteral("collectorUntil"))->setProperty("text", QStringLiteral("2031/1"));
        QTRY_VERIFY(shown(QStringLiteral("collectorUntilError")));
        QVERIFY(!find(QStringLiteral("collectorSave"))->isEnabled());
        find(QStringLiteral("collectorUntil"))->setProperty("text", QStringLiteral("2031/12/31"));
        QTRY_VERIFY(find(QStringLiteral("collectorSave"))->isEnabled());
        QVERIFY(uitest::shoot(window, QStringLiteral("collectors-dialog.png")));
        QVERIFY(uitest::tap(find(QStringLiteral("collectorSave"))));
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(QStringLiteral("collectorDialog")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("collectorRow1")), 20000);
        // Nine characters, the trailing space included, cover the wording up to the date.
        QCOMPARE(textOf(QStringLiteral("collectorValidity1")).left(9), QStringLiteral("صالح حتى "));
        reveal(find(QStringLiteral("collectorsCard")));
        // Waits for the message bar to go, so that it is not in the picture.
        QTRY_VERIFY_WITH_TIMEOUT(!run->messageBar.shown(), 20000);
        QVERIFY(uitest::shoot(window, QStringLiteral("collectors-section.png")));

        // The whole of the older ration: the head is chosen, the expired wife
        // is offered with her warning, and the son is picked.
        // Enter on the page, as at the counter.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("deliverAllButton")), 20000);
        // Sent to the window, not to the button: the page must handle the key itself. The wait
        // above makes sure there is something to deliver before it is pressed.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("deliverAllDialog")), 20000);
        QTRY_VERIFY(shown(QStringLiteral("collectedByCollector1")));
        QVERIFY(find(QStringLiteral("collectedByHead"))->property("checked").toBool());
        QVERIFY(shown(QStringLiteral("collectorExpiredWarning0")));
        QVERIFY(textOf(QStringLiteral("collectorExpiredWarning0"))
                    .startsWith(QStringLiteral("انتهت صلاحية التخويل")));
        QVERIFY(!shown(QStringLiteral("collectorExpiredWarning1")));
        // The picker shows the name with the relation in brackets, while the stored handover,
        // checked further down, has the name alone.
        QCOMPARE(textOf(QStringLiteral("collectedByCollector1")), QStringLiteral("حيدر كاظم (ابن)"));
        QVERIFY(uitest::tap(find(QStringLiteral("collectedByCollector1"))));
        QTRY_VERIFY(find(QStringLiteral("collectedByCollector1"))->property("checked").toBool());
        // The choices exclude each other: picking the son must clear the head.
        QVERIFY(!find(QStringLiteral("collectedByHead"))->property("checked").toBool());
        QVERIFY(uitest::shoot(window, QStringLiteral("collectors-deliver-all.png")));
        QVERIFY(uitest::tap(find(QStringLiteral("deliverAllConfirm"))));

        // The receipt follows the delivery; this run saves it as a file.
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("receiptSaveDialog")), 20000);
        // The folder and the receipt in it are deleted when this object goes out of scope, so the
        // file is read within this function.
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("وصل.pdf"));
        find(QStringLiteral("receiptSavePath"))->setProperty("text", target);
        QVERIFY(uitest::tap(find(QStringLiteral("receiptSaveConfirm"))));
        // The size is checked as well because a file can exist before its content is written.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(target) && QFileInfo(target).size() > 0, 20000);
        const QStringList lines = receipttest::flatLines(receipttest::textOf(target));
        QString collected;
        // Keeps the line that tells who collected. If there is none, `collected` stays empty and
        // the first word check fails, printing the whole receipt.
        for (const QString &l : lines)
            if (l.contains(receipttest::flat(QStringLiteral("استلمها"))))
                collected = l;
        // The words are looked for one by one, so their order and spacing in the text extracted
        // from the PDF do not matter.
        for (const QString &word : {QStringLiteral("حيدر"), QStringLiteral("كاظم"), QStringLiteral("نيابة"),
                                    QStringLiteral("عن"), QStringLiteral("رب"), QStringLiteral("الأسرة")})
            QVERIFY2(collected.contains(receipttest::flat(word)), qPrintable(lines.join(QLatin1Char('\n'))));

        const sb::Json kept = handovers(family);
        // One handover for the whole ration, not one for each material; the materials are inside
        // its `items`.
        QCOMPARE(int(kept.size()), 1);
        QCOMPARE(kept.at(0).at("ration_id").get<std::string>(), older.toStdString());
        QCOMPARE(kept.at(0).at("collected_kind").get<std::string>(), std::string("collector"));
        QCOMPARE(QString::fromStdString(kept.at(0).at("collected_name").get<std::string>()),
                 QStringLiteral("حيدر كاظم"));
        QCOMPARE(int(kept.at(0).at("items").size()), 2);

        // The page lists it.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("handoverRow0")), 20000);
        QVERIFY(textOf(QStringLiteral("handoverWho0")).contains(QStringLiteral("حيدر كاظم")));
        QVERIFY(textOf(QStringLiteral("handoverWho0")).contains(QStringLiteral("عند الوكيل")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogClosed(QStringLiteral("receiptSaveDialog")), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!run->messageBar.shown(), 20000);
        reveal(find(QStringLiteral("handoverRow0")));
        QVERIFY(uitest::shoot(window, QStringLiteral("collectors-handovers.png")));

        // The newer ration, one material, by another person, from its own
        // dialog: confirming waits for the name.
        QVERIFY(tapShown(QStringLiteral("deliverButton0")));
        QTRY_VERIFY_WITH_TIMEOUT(dialogOpen(QStringLiteral("deliveryDialog")), 20000);
        // The head is the choice again, although the son collected last time: a choice does not
        // carry over to the next delivery.
        QTRY_VERIFY(inDialog(QStringLiteral("deliveryDialog"), QStringLiteral("collectedByHead")) &&
                    inDialog(QStringLiteral("deliveryDialog"), QStringLiteral("collectedByHead"))
                        ->property("checked")
                        .toBool());
        // With a material ticked, the name is the one thing left to fill in, so the disabled
        // button below can be put down to it.
        QVERIFY(uitest::tap(find(QStringLiteral("tickBox0"))));
        QTRY_VERIFY(find(QStringLiteral("tickBox0"))->property("checked").toBool());
        QVERIFY(uitest::tap(inDialog(QStringLiteral("deliveryDialog"), QStringLiteral("collectedByOther"))));
        QTRY_VERIFY(
            inDialog(QStringLiteral("deliveryDialog"), QStringLiteral("otherCollectorName"))->isVisible());
        QVERIFY(!find(QStringLiteral("confirmDeliveryButton"))->isEnabled());
        inDialog(QStringLiteral("deliveryDialog"), QStringLiteral("otherCollectorName"))
            ->setProperty("text", QStringLiteral("أبو زينب الجار"));
        QTRY_VERIFY(find(QStringLiteral("confirmDeliveryButton"))->isEnabled());
        QVERIFY(uitest::shoot(window, QStringLiteral("collectors-other-person.png")));
        QVERIFY(uitest::tap(find(QStringLiteral("confirmDeliveryButton"))));
        // Each try asks the backend again, so this waits for the stored row and not just for the
        // screen.
        QTRY_VERIFY_WITH_TIMEOUT(handovers(family).size() == 2, 20000);
        const sb::Json both = handovers(family);
        QCOMPARE(both.at(1).at("ration_id").get<std::string>(), newer.toStdString());
        QCOMPARE(both.at(1).at("collected_kind").get<std::string>(), std::string("other"));
        QCOMPARE(QString::fromStdString(both.at(1).at("collected_name").get<std::string>()),
                 QStringLiteral("أبو زينب الجار"));
        // A second row shows that the list was refreshed; before that, row 0 would still be the
        // son's handover.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("handoverRow1")), 20000);
        // Newest first.
        QVERIFY(textOf(QStringLiteral("handoverWho0")).contains(QStringLiteral("أبو زينب الجار")));
    }
};

// Without QT_WIDGETS_LIB this macro builds a QGuiApplication. The #undef therefore has to stay
// above the includes, where the QTest header would otherwise see the define.
QTEST_MAIN(TestCollectorsUi)
#include "tst_collectors_ui.moc"
