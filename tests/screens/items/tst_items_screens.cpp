// The materials screens as the agent uses them: from the home tab to the list,
// through the form and back, on the real QML and the real built-in backend.

#include "ItemsFixture.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/ItemService.h"
#include "support/UiWindow.h"

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>

// Refers to the statically linked QML module so that the linker keeps its plugin and the engine
// can find the module's types. The macro has to stand outside any namespace.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

// Adds to `out` depth first, a parent before its children, so two calls over the same screen list
// their finds in the same order; cards() pairs them by index. isVisible() also takes the parents
// into account, so items on a hidden screen are left out. A null item adds nothing.
void collect(QQuickItem *item, const QString &objectName, QList<QQuickItem *> &out)
{
    if (!item)
        return;
    if (item->objectName() == objectName && item->isVisible())
        out << item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        collect(child, objectName, out);
}

// A visible button anywhere in the window (dialogs included) by its text.
QQuickItem *buttonWithText(QQuickItem *item, const QString &text)
{
    // A hidden item ends the search below it, so the buttons of a closed dialog are not found.
    // Tests use the null result as the sign that a dialog has gone.
    if (!item || !item->isVisible())
        return nullptr;
    // Tested by class name because QQuickAbstractButton is not part of Qt's public C++ headers.
    // The text must match exactly.
    if (item->inherits("QQuickAbstractButton") && item->property("text").toString() == text)
        return item;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (QQuickItem *found = buttonWithText(child, text))
            return found;
    return nullptr;
}

// A visible text item (label, title) anywhere under `item` showing exactly `text`.
bool visibleText(QQuickItem *item, const QString &text)
{
    if (!item || !item->isVisible())
        return false;
    // Labels count too, as they derive from QQuickText. So does the caption inside a button, if it
    // is drawn with a text item.
    if (item->inherits("QQuickText") && item->property("text").toString() == text)
        return true;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (visibleText(child, text))
            return true;
    return false;
}

} // namespace

// The tests are one continuous session and must run in the declared order: the first leaves the
// list open with one material, the second brings it to three, the third renames one of them, and
// the last deletes the first. One window, engine and message bar serve them all, so a test run
// alone does not find the screen it expects.
class TestItemsScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<itemstest::Backend> backend;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Belongs to the engine as a root object, so it must not be used once the engine has been
    // reset.
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const { return uitest::find(window->contentItem(), name); }
    // Null when the stack is not there, or when it has no current item.
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // The screen on top once the stack's transition has ended (taps land where they aim).
    QString topName() const
    {
        // Gives an empty name during a transition, so QTRY_COMPARE(topName(), ...) keeps polling
        // until the new screen stands still.
        auto *stack = find(QStringLiteral("appStack"));
        if (!stack || stack->property("busy").toBool() || !top())
            return QString();
        return top()->objectName();
    }

    // The cards the list shows: name and quotas line of each.
    QStringList cards() const
    {
        QList<QQuickItem *> names;
        QList<QQuickItem *> quotas;
        collect(top(), QStringLiteral("itemName"), names);
        collect(top(), QStringLiteral("itemQuotas"), quotas);
        QStringList out;
        // Pairs the n-th name with the n-th quotas line and stops at the shorter list, which can
        // happen while cards are being built. One entry reads "طحين / حصة البالغ: 9.0 كيلو".
        for (qsizetype i = 0; i < names.size() && i < quotas.size(); ++i)
            out << names[i]->property("text").toString() + QStringLiteral(" / ") +
                       quotas[i]->property("text").toString();
        return out;
    }

    QQuickItem *cardButton(const QString &buttonName, const QString &itemName) const
    {
        QList<QQuickItem *> buttons;
        collect(top(), buttonName, buttons);
        for (QQuickItem *b : buttons) {
            // The name is searched under the button's direct parent, so button and name must share
            // that item. A layout that wraps the buttons in a row of their own would make this
            // return null.
            QQuickItem *card = b->parentItem();
            QList<QQuickItem *> names;
            collect(card, QStringLiteral("itemName"), names);
            if (!names.isEmpty() && names.first()->property("text").toString() == itemName)
                return b;
        }
        return nullptr;
    }

    // With SUNBULON_SCREENSHOT_DIR set, saves the window there as `file`.
    void shoot(const QString &file) const
    {
        const QString dir = qEnvironmentVariable("SUNBULON_SCREENSHOT_DIR");
        if (dir.isEmpty())
            return;
        QTest::qWait(300); // let transitions settle
        QDir().mkpath(dir);
        // A QVERIFY in a helper leaves just the helper: a failed save marks the test as failed,
        // but the calling test carries on.
        QVERIFY(window->grabWindow().save(dir + QLatin1Char('/') + file));
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        backend = std::make_unique<itemstest::Backend>();
        client = std::make_unique<sb::SupabaseClient>(itemstest::optionsFor(*backend->server));
        QCoro::waitFor(client->start());
        // listFollowsAndScreenshot signs in with this same address to get a second client of this
        // agent; the two must stay equal.
        const QString email = QStringLiteral("agent-items@example.com");
        QCoro::waitFor(client->auth()->signUp(email, QStringLiteral("secret-pass-1")));
        // Past the first-run setup, whose dialog would cover the home tab.
        sb::Query setupSeen = client->from(QStringLiteral("profiles"));
        // Limits the update to the agent's own profile. The filter has to be set before update()
        // is called.
        setupSeen.eq(QStringLiteral("id"), client->auth()->currentUserId().toStdString());
        QCoro::waitFor(setupSeen.update(sb::Json{{"has_seen_setup_dialog", true}}));

        run =
            std::make_unique<uitest::RunObjects>(itemstest::servicesOf(client.get()), uitest::runSettings());
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        // The first root object of Main.qml has to be the window itself; any other type gives null
        // and stops the run here.
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        // Clicks and key presses are sent to the window, so it has to be on screen before the
        // first test.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(find(QStringLiteral("MainScreen")));
    }

    void cleanupTestCase()
    {
        // The engine goes first and takes the window and the QML objects with it, while the
        // objects from `run` still exist. The client and the backend follow as members, in reverse
        // order of declaration.
        engine.reset();
        run.reset();
    }

    // Home tab -> "سجل المواد" -> add through the form -> the card appears without a reload.
    void addThroughTheForm()
    {
        QVERIFY(uitest::tap(find(QStringLiteral("tab0"))));
        QTRY_VERIFY(find(QStringLiteral("openItemsButton")));
        QQuickItem *open = find(QStringLiteral("openItemsButton"));
        QCOMPARE(open->property("text").toString(), QStringLiteral("سجل المواد"));
        // The materials card sits below the figures: scrolled into view first.
        QQuickItem *homeScroll = find(QStringLiteral("homeScroll"));
        // Scrolls to the very end: with content 1500 high in a view of 800, contentY becomes 700.
        // The max keeps it at 0 when the content is shorter than the view.
        homeScroll->setProperty(
            "contentY", std::max(0.0, homeScroll->property("contentHeight").toReal() - homeScroll->height()));
        QVERIFY(uitest::tap(open));
        QTRY_COMPARE(topName(), QStringLiteral("ItemsScreen"));
        QCOMPARE(top()->property("title").toString(), QStringLiteral("إدارة المواد"));
        // The message is looked up and then checked for visibility on each try, because it appears
        // once the list has loaded and found no rows. This account is new, so it has none.
        QTRY_VERIFY_WITH_TIMEOUT(
            find(QStringLiteral("itemsMessage")) && find(QStringLiteral("itemsMessage"))->isVisible(), 10000);
        QCOMPARE(find(QStringLiteral("itemsMessage"))->property("text").toString(),
                 QStringLiteral("لا توجد مواد. قم بإضافة مادة جديدة!"));

        QVERIFY(uitest::tap(find(QStringLiteral("addItemButton"))));
        QTRY_COMPARE(topName(), QStringLiteral("AddEditItemScreen"));
        QCOMPARE(top()->property("title").toString(), QStringLiteral("إضافة مادة جديدة"));
        // Searched under the top screen and not the whole window, so that an item of the same name
        // on a screen beneath cannot be picked.
        QQuickItem *unit = uitest::find(top(), QStringLiteral("unitField"));
        QVERIFY(unit);
        QCOMPARE(unit->property("text").toString(), QStringLiteral("كيلو"));

        // Save with the name missing: the form stays, with its message.
        QVERIFY(uitest::tap(uitest::find(top(), QStringLiteral("saveButton"))));
        // Gives a form that wrongly closes itself time to start. The name check after it then
        // fails either way, as topName() is empty during a transition.
        QTest::qWait(100);
        QCOMPARE(topName(), QStringLiteral("AddEditItemScreen"));
        QVERIFY(visibleText(top(), QStringLiteral("الرجاء إدخال اسم المادة")));
        QVERIFY(visibleText(top(), QStringLiteral("الرجاء إدخال حصة البالغ")));
        shoot(QStringLiteral("items-form-messages.png"));

        uitest::find(top(), QStringLiteral("nameField"))->setProperty("text", QStringLiteral("طحين"));
        QQuickItem *quotaField = uitest::find(top(), QStringLiteral("adultQuotaField"));
        // The name is set as a property, but the quota is typed with a real key press, so the
        // field's focus and input handling are tested as well. The key goes to whatever has focus,
        // hence the wait for it.
        QVERIFY(uitest::tap(quotaField));
        QTRY_VERIFY(quotaField->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_9, Qt::NoModifier);
        QCOMPARE(quotaField->property("text").toString(), QStringLiteral("9"));
        QVERIFY(uitest::tap(uitest::find(top(), QStringLiteral("saveButton"))));

        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("ItemsScreen"), 10000);
        // The 9 that was typed appears as "9.0". No child quota is shown, because a new material
        // is saved with none.
        QTRY_COMPARE_WITH_TIMEOUT(cards(), QStringList{QStringLiteral("طحين / حصة البالغ: 9.0 كيلو")}, 10000);
        QVERIFY(!run->messageBar.shown());
    }

    // Two more materials from another computer of the agent; the list follows, and is photographed.
    void listFollowsAndScreenshot()
    {
        QCOMPARE(topName(), QStringLiteral("ItemsScreen"));
        auto other = itemstest::secondClient(*backend->server, QStringLiteral("agent-items@example.com"));
        ItemService elsewhere(other.get());
        const QList<std::tuple<QString, double, double, QString>> more{
            {QStringLiteral("رز"), 3, 1.5, QStringLiteral("كيلو")},
            {QStringLiteral("زيت الطعام"), 1, 0.5, QStringLiteral("لتر")},
        };
        for (const auto &[name, adult, child, unit] : more) {
            Item item;
            item.name = name;
            item.adultQuota = adult;
            item.childQuota = child;
            item.unit = unit;
            item.userId = other->auth()->currentUserId();
            QCoro::waitFor(elsewhere.addItem(item));
        }
        // One card from the test before and two from the other client.
        QTRY_COMPARE_WITH_TIMEOUT(cards().size(), 3, 10000);
        // With a child quota the line has a second part after the bar, unlike the card of the
        // first material.
        QVERIFY(cards().contains(QStringLiteral("رز / حصة البالغ: 3.0 كيلو | حصة الطفل: 1.5 كيلو")));
        QVERIFY(cards().contains(QStringLiteral("زيت الطعام / حصة البالغ: 1.0 لتر | حصة الطفل: 0.5 لتر")));

        shoot(QStringLiteral("items-list.png"));
    }

    void editThroughTheForm()
    {
        // cardButton compares the whole name, so the short name "رز" cannot match a longer one
        // that contains it.
        QVERIFY(uitest::tap(cardButton(QStringLiteral("editItemButton"), QStringLiteral("رز"))));
        QTRY_COMPARE(topName(), QStringLiteral("AddEditItemScreen"));
        QCOMPARE(top()->property("title").toString(), QStringLiteral("تعديل مادة"));
        QCOMPARE(uitest::find(top(), QStringLiteral("adultQuotaField"))->property("text").toString(),
                 QStringLiteral("3.0"));
        uitest::find(top(), QStringLiteral("nameField"))->setProperty("text", QStringLiteral("رز عنبر"));
        QVERIFY(uitest::tap(uitest::find(top(), QStringLiteral("saveButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("ItemsScreen"), 10000);
        // The name alone was changed, so both quotas must come through the edit as they were, the
        // child quota included, which the form does not offer.
        QTRY_VERIFY_WITH_TIMEOUT(
            cards().contains(QStringLiteral("رز عنبر / حصة البالغ: 3.0 كيلو | حصة الطفل: 1.5 كيلو")), 10000);
        QCOMPARE(cards().size(), 3);
    }

    // "إلغاء" and dismissing the dialog change nothing and show nothing; "حذف" deletes.
    void deleteAsksFirst_data()
    {
        QTest::addColumn<QString>("answer"); // a button's text, or "" to dismiss with Escape
        QTest::addColumn<bool>("deleted");
        QTest::newRow("cancel") << QStringLiteral("إلغاء") << false;
        QTest::newRow("dismissed") << QString() << false;
        // Has to be the last row: the two before it need the material to be there still.
        QTest::newRow("delete") << QStringLiteral("حذف") << true;
    }
    void deleteAsksFirst()
    {
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        // The bar lives as long as the whole run, so a message from an earlier step is cleared
        // before this row checks for one.
        run->messageBar.hide();
        QCOMPARE(topName(), QStringLiteral("ItemsScreen"));
        const QStringList before = cards();
        QVERIFY(uitest::tap(cardButton(QStringLiteral("deleteItemButton"), QStringLiteral("طحين"))));
        QTRY_VERIFY(buttonWithText(window->contentItem(), QStringLiteral("حذف")));
        QVERIFY(buttonWithText(window->contentItem(), QStringLiteral("إلغاء")));
        // "حذف" in red.
        auto *yesLabel = buttonWithText(window->contentItem(), QStringLiteral("حذف"))
                             ->property("contentItem")
                             .value<QQuickItem *>();
        QVERIFY(yesLabel);
        // The colour belongs to the label inside the button, its contentItem, and not to the
        // button itself.
        QCOMPARE(yesLabel->property("color").value<QColor>(), QColor(QStringLiteral("#F44336")));
        if (!answer.isEmpty())
            shoot(QStringLiteral("items-delete-dialog.png"));
        QVERIFY(visibleText(window->contentItem(), QStringLiteral("هل أنت متأكد أنك تريد حذف هذه المادة؟")));
        QVERIFY(visibleText(window->contentItem(), QStringLiteral("تأكيد الحذف")));

        if (answer.isEmpty())
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QVERIFY(uitest::tap(buttonWithText(window->contentItem(), answer)));
        // The cancel button's disappearance is the sign that the dialog has closed, whichever way
        // it was answered.
        QTRY_VERIFY(!buttonWithText(window->contentItem(), QStringLiteral("إلغاء")));

        if (deleted) {
            QTRY_VERIFY_WITH_TIMEOUT(run->messageBar.shown(), 10000);
            QCOMPARE(run->messageBar.kind(), MessageBar::Success);
            QCOMPARE(run->messageBar.text(), QStringLiteral("تم حذف المادة بنجاح"));
            // The message and the removal of the card arrive separately, so the list is given its
            // own wait. Three cards become two.
            QTRY_COMPARE_WITH_TIMEOUT(cards().size(), before.size() - 1, 10000);
            QVERIFY(!cards().join(QLatin1Char('\n')).contains(QStringLiteral("طحين")));
        } else {
            // There is no event to wait for when nothing happens. The pause gives an unwanted
            // deletion time to show itself before the bar and the cards are checked.
            QTest::qWait(300);
            QVERIFY(!run->messageBar.shown());
            QCOMPARE(cards(), before);
        }
        QCOMPARE(topName(), QStringLiteral("ItemsScreen"));
    }
};

QTEST_MAIN(TestItemsScreens)
#include "tst_items_screens.moc"
