// The contractors tab through the real QML screens against the real local
// backend: adding a contractor with two families chosen in the drop-down, his
// card with the badge 2, and one material delivered to one family through the
// delivery dialog, found afterwards in that family's record.

#include "ContractorsFixture.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/DeliveryService.h"
#include "support/UiWindow.h"

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the whole QML application in one window with simulated taps and keys, and checks both
// what the screens show and what the backend has stored. The fixture supplies the data and
// services, the run objects are built on those services, and the QML engine loads the main screen
// on top of them. Lookups go by object name from the window's content item and give null while a
// thing is absent or hidden, so the test polls them instead of sleeping. The single test function
// is one long sequence in which each step relies on the screen and records left by the step
// before.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using contractors::Fixture;

// Static linking would drop the QML module's registration without the import above. The helpers
// here only look things up; taps, keys and waits belong to the test function, which dereferences
// several lookups directly after waiting for the item or its screen.
class TestContractorsUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    // Declared after run, so even without the explicit cleanup it is destroyed before it, members
    // being destroyed in reverse order.
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Not owned: it is the root object created by the engine and is set only after a successful
    // load.
    QQuickWindow *window = nullptr;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }
    // isVisible() is the effective visibility, so an item inside a hidden parent counts as not
    // shown. Null covers both missing and hidden, which lets a QTRY macro poll the call.
    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }
    // Needed where a name repeats, such as deliverButton on a card or itemBox0 in a family panel:
    // the search stays below the given root.
    QQuickItem *shownIn(QQuickItem *root, const QString &name) const
    {
        QQuickItem *item = uitest::find<QQuickItem>(root, name);
        return item && item->isVisible() ? item : nullptr;
    }
    // The open one: a dialog closed a moment ago may not be destroyed yet.
    QObject *openDialog(const QString &name) const
    {
        // The plain search comes first, but it yields a single match, which may be a closing
        // dialog of the same name. In that case the overlay is walked for another one that is
        // really open.
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        if (dialog && dialog->property("opened").toBool())
            return dialog;
        // Each open popup's item sits in the window's overlay, a child of its popup.
        for (QQuickItem *layer : window->contentItem()->childItems())
            for (QQuickItem *item : layer->childItems())
                if (QObject *popup = item->parent();
                    popup && popup->objectName() == name && popup->property("opened").toBool())
                    return popup;
        return nullptr;
    }
    // Some popup (a dialog, the saving one) is on screen, its shade included.
    bool popupShown() const
    {
        // Matched by class name because QQuickOverlay is a private Qt class. Unlike openDialog,
        // this asks for any visible child, so a popup still fading out counts too.
        for (QQuickItem *layer : window->contentItem()->childItems())
            if (layer->inherits("QQuickOverlay"))
                for (QQuickItem *item : layer->childItems())
                    if (item->isVisible())
                        return true;
        return false;
    }
    // Tests "visible", not "opened": a popup stops being opened when its exit transition starts
    // but stays visible until that ends. Between the two, neither openDialog nor dialogGone holds.
    bool dialogGone(const QString &name) const
    {
        QObject *dialog = uitest::find<QObject>(window->contentItem(), name);
        return !dialog || !dialog->property("visible").toBool();
    }
    QString textOf(QQuickItem *root, const QString &name) const
    {
        QQuickItem *item = uitest::find<QQuickItem>(root, name);
        // The marker text makes a failed comparison name the missing item, where an empty string
        // would look like an empty label.
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    // The screen on top of the stack view. It can already be the new screen while the transition
    // still runs, so callers that go on to tap also wait for settled().
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }
    // A failing QVERIFY returns from this helper only: the test is marked failed, but the calling
    // function carries on.
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

private Q_SLOTS:
    void initTestCase()
    {
        // The order matters: the run objects take the fixture's services, and the engine is set up
        // before it loads the main screen, whose bindings are evaluated during loading.
        uitest::setUpOnce();
        Fixture::get().newAgent();
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        // load() returns nothing, so an empty root list is the sign that the QML failed to load.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        // The engine goes first, taking its QML objects with it, while the run objects still
        // exist.
        engine.reset();
        run.reset();
    }

    void addThenDeliver()
    {
        Fixture &fx = Fixture::get();
        // Three families are added but only two get linked, so the picker has an entry left
        // unticked. Ali is added before Zainab, yet the chips are expected the other way round,
        // which tells name order from insertion order.
        const QString ali = fx.addFamily(QStringLiteral("علي حسين"), QStringLiteral("501"));
        const QString zainab = fx.addFamily(QStringLiteral("زينب كاظم"), QStringLiteral("502"));
        fx.addFamily(QStringLiteral("مهدي صالح"), QStringLiteral("503"));
        // One adult is entitled to 2 of rice and 9 of flour; these numbers come back in the stored
        // records checked below.
        const QString ration =
            fx.addRation(QStringLiteral("12"), QStringLiteral("2026-12-01"), sb::Json::parse(R"({
            "rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
            "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"}})"));

        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("tab2")), 20000);
        QVERIFY(uitest::tap(shown(QStringLiteral("tab2"))));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contractorsMessage")), 20000);
        QCOMPARE(find(QStringLiteral("contractorsMessage"))->property("text").toString(),
                 QStringLiteral("لا يوجد متعهدين. قم بإضافة متعهد جديد."));
        QCOMPARE(find(QStringLiteral("contractorsTitle"))->property("text").toString(),
                 QStringLiteral("قائمة المتعهدين"));

        // The form: a name, two families from the drop-down.
        QVERIFY(uitest::tap(shown(QStringLiteral("addContractorButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() == QLatin1String("AddEditContractorScreen"),
                                 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("nameField")), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(textOf(top(), QStringLiteral("formTitle")), QStringLiteral("إضافة متعهد"));
        // Saved with no name: the message under the field, nothing written.
        QVERIFY(uitest::tap(shown(QStringLiteral("saveButton"))));
        QTRY_VERIFY(shown(QStringLiteral("nameError")));
        QCOMPARE(textOf(top(), QStringLiteral("nameError")), QStringLiteral("الاسم مطلوب"));
        // Set with blanks around the name on purpose: the card is later expected to show it
        // without them.
        shown(QStringLiteral("nameField"))->setProperty("text", QStringLiteral("  أبو كرار "));

        QVERIFY(uitest::tap(shown(QStringLiteral("familiesFieldArea"))));
        QTRY_VERIFY(openDialog(QStringLiteral("familiesPicker")));
        // The third entry appearing means all three families are listed, so the taps on entries 0
        // and 1 don't land on a half-filled list.
        QTRY_VERIFY(shown(QStringLiteral("pickerEntry2")));
        QVERIFY(shown(QStringLiteral("pickerSearch")));
        QVERIFY(uitest::tap(shown(QStringLiteral("pickerEntry0"))));
        QVERIFY(uitest::tap(shown(QStringLiteral("pickerEntry1"))));
        QTRY_VERIFY(shown(QStringLiteral("pickerEntry1"))->property("checked").toBool());
        shoot(QStringLiteral("contractors-dropdown.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("pickerConfirm"))));
        QTRY_VERIFY(dialogGone(QStringLiteral("familiesPicker")));
        QTRY_VERIFY(shown(QStringLiteral("chip1")));
        QStringList chips;
        for (const QString &c : {QStringLiteral("chip0"), QStringLiteral("chip1")})
            chips << textOf(shown(c), QStringLiteral("chipLabel"));
        // In the order of the names.
        QCOMPARE(chips, QStringList({"زينب كاظم", "علي حسين"}));
        shoot(QStringLiteral("contractors-form.png"));

        QVERIFY(uitest::tap(shown(QStringLiteral("saveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(top() && top()->objectName() != QLatin1String("AddEditContractorScreen"),
                                 20000);
        QTRY_VERIFY(settled());
        // The list subscribed afresh: the badge shows the two links.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("contractorCard0")), 20000);
        QQuickItem *card = shown(QStringLiteral("contractorCard0"));
        // Polled separately from the card, because the card can appear before its count arrives.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(card, QStringLiteral("familyCount")), QStringLiteral("2"), 20000);
        QCOMPARE(textOf(card, QStringLiteral("contractorName")), QStringLiteral("أبو كرار"));
        shoot(QStringLiteral("contractors-list.png"));

        // The delivery: the ration, the first family's panel, rice.
        QVERIFY(uitest::tap(shownIn(card, QStringLiteral("deliverButton"))));
        QTRY_VERIFY(openDialog(QStringLiteral("contractorDeliveryDialog")));
        QCOMPARE(find(QStringLiteral("deliveryTitle"))->property("text").toString(),
                 QStringLiteral("تسليم مفصّل للمتعهد: أبو كرار"));
        QQuickItem *combo = shown(QStringLiteral("rationCombo"));
        QCOMPARE(combo->property("displayText").toString(), QStringLiteral("1. اختر الحصة أولاً"));
        // Confirm stays disabled until something is ticked; it is checked again after the rice box
        // is chosen.
        QVERIFY(!shown(QStringLiteral("deliveryConfirm"))->isEnabled());
        QVERIFY(uitest::tap(combo));
        // The keys below must reach the open list, so the popup has to be fully open first. Down
        // then moves from the placeholder to the first ration and Return accepts it.
        QTRY_VERIFY(combo->property("popup").value<QObject *>()->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(combo->property("displayText").toString(), QStringLiteral("حصة رقم: 12"));
        // Waiting for the second panel ensures both linked families are loaded before the first
        // one is used.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("familyPanel1")), 20000);
        QQuickItem *panel = shown(QStringLiteral("familyPanel0"));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(shownIn(panel, QStringLiteral("panelHeader"))));
        QTRY_VERIFY(shownIn(panel, QStringLiteral("itemBox1")));
        QVERIFY(uitest::nextFrame(window));
        QCOMPARE(shownIn(panel, QStringLiteral("itemBox0"))->property("text").toString(),
                 QStringLiteral("رز"));
        QVERIFY(uitest::tap(shownIn(panel, QStringLiteral("itemBox0"))));
        QTRY_VERIFY(shownIn(panel, QStringLiteral("itemBox0"))->property("checked").toBool());
        QVERIFY(shown(QStringLiteral("deliveryConfirm"))->isEnabled());
        shoot(QStringLiteral("contractors-delivery.png"));
        QVERIFY(uitest::tap(shown(QStringLiteral("deliveryConfirm"))));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(),
                                  QStringLiteral("تم تحديث التسليم لـ 1 عائلة بنجاح."), 20000);
        QTRY_VERIFY(dialogGone(QStringLiteral("contractorDeliveryDialog")));

        // Exactly one of the two families has rice recorded for the ration.
        int withRice = 0;
        // Both families are queried and counted, so the check doesn't depend on which of them sits
        // in the first panel.
        for (const QString &family : {ali, zainab}) {
            // waitFor runs an event loop until the coroutine finishes, turning the asynchronous
            // lookup into a plain result.
            const auto record = QCoro::waitFor(fx.services()->deliveries()->deliveryOf(ration, family));
            if (record) {
                const sb::Json stored = fx.deliveredItems(family, ration);
                QCOMPARE(
                    stored.dump(),
                    sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"}})").dump());
                ++withRice;
            }
        }
        QCOMPARE(withRice, 1);

        // After the pass its hand-over sheet is offered; closed, the list is back.
        QTRY_VERIFY(openDialog(QStringLiteral("handOverDialog")));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(
            uitest::buttonWithText(uitest::overlay(window->contentItem()), QStringLiteral("إغلاق"))));
        QTRY_VERIFY(dialogGone(QStringLiteral("handOverDialog")));

        // The rest of the pass in two clicks: the ration, then "تحديد الكل"
        // for all families; then confirm. Each material shows the family's
        // quantity, and the family that has its rice shows it locked.
        // The saving popup's closing must have ended: its shade takes taps meanwhile.
        QTRY_VERIFY(settled() && !popupShown());
        // Looked up again instead of reusing the earlier pointer, since the list may have rebuilt
        // its cards after the delivery.
        card = shown(QStringLiteral("contractorCard0"));
        QVERIFY(uitest::tap(shownIn(card, QStringLiteral("deliverButton"))));
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = openDialog(QStringLiteral("contractorDeliveryDialog"))));
        // The first delivery dialog may still exist under the same name, so from here on searches
        // start from this dialog's own content, not from the window.
        QQuickItem *body = dialog->property("contentItem").value<QQuickItem *>();
        QVERIFY(body);
        combo = shownIn(body, QStringLiteral("rationCombo"));
        QVERIFY(uitest::tap(combo));
        QTRY_VERIFY(combo->property("popup").value<QObject *>()->property("opened").toBool());
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(shownIn(body, QStringLiteral("familyPanel1")), 20000);
        QQuickItem *all = shownIn(body, QStringLiteral("selectAllFamilies"));
        QVERIFY(all);
        QCOMPARE(all->property("text").toString(), QStringLiteral("تحديد الكل"));
        // One family already has its rice recorded, yet the box starts unchecked: an earlier
        // delivery alone doesn't count as a selection.
        QCOMPARE(all->property("checkState").toInt(), int(Qt::Unchecked));
        QVERIFY(uitest::nextFrame(window));
        QVERIFY(uitest::tap(all));
        QTRY_COMPARE(all->property("checkState").toInt(), int(Qt::Checked));
        for (const QString &name : {QStringLiteral("familyPanel0"), QStringLiteral("familyPanel1")})
            QCOMPARE(uitest::find<QQuickItem>(shownIn(body, name), QStringLiteral("selectFamily"))
                         ->property("checkState")
                         .toInt(),
                     int(Qt::Checked));
        // A family's own box: all of it, then none of it, then all again.
        QQuickItem *second = shownIn(body, QStringLiteral("familyPanel1"));
        QQuickItem *own = uitest::find<QQuickItem>(second, QStringLiteral("selectFamily"));
        QVERIFY(uitest::tap(own));
        QTRY_COMPARE(own->property("checkState").toInt(), int(Qt::Unchecked));
        // With one of the two families cleared, the overall box goes from checked to partial, and
        // back to checked once that family is ticked again.
        QTRY_COMPARE(all->property("checkState").toInt(), int(Qt::PartiallyChecked));
        QVERIFY(uitest::tap(own));
        QTRY_COMPARE(all->property("checkState").toInt(), int(Qt::Checked));
        QVERIFY(uitest::tap(shownIn(second, QStringLiteral("panelHeader"))));
        QTRY_VERIFY(shownIn(second, QStringLiteral("itemBox1")));
        QVERIFY(uitest::nextFrame(window));
        // Flour at 9 a person for a family of one.
        QCOMPARE(textOf(shownIn(second, QStringLiteral("itemBox1")), QStringLiteral("itemQuantity")),
                 QStringLiteral("\u200E9.0 كغم"));
        QVERIFY(shownIn(second, QStringLiteral("itemBox1"))->property("checked").toBool());
        shoot(QStringLiteral("contractors-select-all.png"));
        // Confirm sits in the dialog's footer, which is a separate item from its content, so it is
        // searched for there.
        QVERIFY(uitest::tap(
            shownIn(dialog->property("footer").value<QQuickItem *>(), QStringLiteral("deliveryConfirm"))));
        QTRY_COMPARE_WITH_TIMEOUT(run->messageBar.text(),
                                  QStringLiteral("تم تحديث التسليم لـ 2 عائلة بنجاح."), 20000);
        // Expected for both families. The one served earlier keeps rice at 2, not 4, so the second
        // pass adds flour without counting the rice twice.
        const sb::Json both = sb::Json::parse(R"({"rice": {"name": "رز", "quotaUsed": 2, "unit": "كغم"},
                                                  "flour": {"name": "طحين", "quotaUsed": 9, "unit": "كغم"}})");
        for (const QString &family : {ali, zainab}) {
            sb::Json stored = fx.deliveredItems(family, ration);
            QVERIFY(stored.is_object());
            // The size check catches extra materials, which the loop over the expected keys would
            // miss. A missing key falls back to an empty Json, whose dump differs from the
            // expected entry.
            QCOMPARE(sb::Json(stored.items().begin() == stored.items().end() ? sb::Json() : stored).size(),
                     both.size());
            for (const auto &[key, entry] : both.items())
                QCOMPARE(stored.value(key, sb::Json()).dump(), entry.dump());
        }
    }
};

// Generates main(), which runs initTestCase, the test and cleanupTestCase in that order. The moc
// include below is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestContractorsUi)
#include "tst_contractors_ui.moc"
