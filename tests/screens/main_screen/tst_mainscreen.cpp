// NavigationProvider and the four-tab main screen, driven through the real QML.

#include "providers/DashboardProvider.h"
#include "providers/NavigationProvider.h"
#include "services/Services.h"
#include "support/UiWindow.h"

#include <QPointer>
#include <QQmlApplicationEngine>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Runs MainScreen in a small window of its own and compares two views of the same state: the index
// and action held by NavigationProvider, and the screen found inside the tabBody item. Tests push
// from either side, by tapping a tab button or by calling the provider, and then check that the
// other side followed. Since init() and cleanup() build and drop the provider, engine and window
// around each test, every test starts on tab 1 in view mode and none depends on another's order.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Action = NavigationProvider::SubscriberAction;

class TestMainScreen : public QObject
{
    Q_OBJECT

private:
    // No backend: every request of the tabs fails, which these tests do not look at.
    Services offline{nullptr};
    // Declared after the services it is given, so that it is destroyed before them.
    std::unique_ptr<uitest::RunObjects> run;
    NavigationProvider *nav = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Belongs to the engine as its root object; it dangles once cleanup() has reset the engine.
    QQuickWindow *window = nullptr;

    // The screen now loaded, taken as the first child of tabBody. Null when the body is missing or
    // empty, which tabScreenName() turns into an empty string, so polling checks can call it while
    // a tab is being swapped.
    QQuickItem *tabScreen() const
    {
        auto *body = uitest::find(window->contentItem(), QStringLiteral("tabBody"));
        return body ? body->childItems().value(0) : nullptr;
    }
    QString tabScreenName() const { return tabScreen() ? tabScreen()->objectName() : QString(); }
    QQuickItem *tabButton(int index) const
    {
        return uitest::find(window->contentItem(), QStringLiteral("tab%1").arg(index));
    }

private Q_SLOTS:
    void initTestCase() { uitest::setUpOnce(); }

    // A fresh shared object and a fresh main screen for every test, as at start-up.
    void init()
    {
        // The run objects come before the engine, whose QML reads them as soon as it loads.
        run = std::make_unique<uitest::RunObjects>(&offline);
        nav = &run->navigation;
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->loadData(R"(
            import QtQuick.Controls
            import QtQuick.Controls.Material
            import Sunbulon
            ApplicationWindow {
                width: 420; height: 780; visible: true
                Material.theme: Material.Dark
                MainScreen { anchors.fill: parent }
            })");
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        // Taps need a window that is really on screen, so no test body starts before it is
        // exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        // Reverse of init(): the QML goes while the objects it is bound to still exist.
        engine.reset();
        nav = nullptr;
        run.reset();
    }

    void opensOnFamiliesTabInViewMode()
    {
        QCOMPARE(nav->selectedIndex(), 1);
        QCOMPARE(nav->pendingAction(), Action::View);
        QCOMPARE(tabScreenName(), QStringLiteral("SubscribersScreen"));
        // The bar keeps an index of its own, so it is checked apart from the provider's.
        auto *bar = uitest::find(window->contentItem(), QStringLiteral("mainTabBar"));
        QVERIFY(bar);
        QCOMPARE(bar->property("currentIndex").toInt(), 1);
    }

    void tabsShowTheirLabelsAndScreens_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("screen");
        QTest::newRow("home") << 0 << QStringLiteral("الرئيسية") << QStringLiteral("HomeScreen");
        QTest::newRow("families") << 1 << QStringLiteral("تسليم العوائل")
                                  << QStringLiteral("SubscribersScreen");
        QTest::newRow("contractors") << 2 << QStringLiteral("المتعهدين")
                                     << QStringLiteral("ContractorsListScreen");
        QTest::newRow("archive") << 3 << QStringLiteral("الأرشيف") << QStringLiteral("HistoryScreen");
    }
    void tabsShowTheirLabelsAndScreens()
    {
        QFETCH(int, index);
        QFETCH(QString, label);
        QFETCH(QString, screen);
        QQuickItem *button = tabButton(index);
        QVERIFY(button);
        QCOMPARE(button->property("text").toString(), label);
        QVERIFY(uitest::tap(button));
        // Polled, since the new screen need not be there when the tap returns.
        QTRY_COMPARE(tabScreenName(), screen);
        QCOMPARE(nav->selectedIndex(), index);
        // Only the selected tab's screen exists.
        QCOMPARE(uitest::find(window->contentItem(), QStringLiteral("tabBody"))->childItems().size(), 1);
    }

    // A tap on any tab, the current one included, puts the families list back to view.
    void tappingATabResetsPendingAction_data()
    {
        QTest::addColumn<Action>("action");
        QTest::addColumn<int>("tab");
        QTest::newRow("delete, families tab itself") << Action::Delete << 1;
        QTest::newRow("edit, families tab itself") << Action::Edit << 1;
        QTest::newRow("edit, home") << Action::Edit << 0;
        QTest::newRow("delete, archive") << Action::Delete << 3;
    }
    void tappingATabResetsPendingAction()
    {
        QFETCH(Action, action);
        QFETCH(int, tab);
        // Puts the provider on tab 1 with an action pending, so the rows for tab 1 tap the tab
        // already selected and the others also change the index.
        nav->setActionAndNavigate(action);
        QCOMPARE(nav->pendingAction(), action);
        // Attached after the call above, so that only what the tap emits is counted.
        QSignalSpy changed(nav, &NavigationProvider::changed);
        QVERIFY(uitest::tap(tabButton(tab)));
        // One tap gives one signal even where two values change: in the row "edit, home" the index
        // goes from 1 to 0 and the action from Edit to View.
        QTRY_COMPARE(changed.size(), 1);
        QCOMPARE(nav->pendingAction(), Action::View);
        QCOMPARE(nav->selectedIndex(), tab);
    }

    void leavingATabAndComingBackCreatesItAnew()
    {
        // A QPointer turns null when its object is deleted, which is how the test sees that a left
        // screen was destroyed and not merely hidden.
        QPointer<QQuickItem> first = tabScreen();
        QVERIFY(first);
        QVERIFY(uitest::tap(tabButton(0)));
        QTRY_COMPARE(tabScreenName(), QStringLiteral("HomeScreen"));
        QTRY_VERIFY(first.isNull()); // the families screen and its state are gone
        QPointer<QQuickItem> home = tabScreen();
        QVERIFY(uitest::tap(tabButton(1)));
        QTRY_COMPARE(tabScreenName(), QStringLiteral("SubscribersScreen"));
        QTRY_VERIFY(home.isNull());
        QVERIFY(tabScreen() != first.data());

        // Tapping the tab already shown keeps its screen.
        QPointer<QQuickItem> current = tabScreen();
        QVERIFY(uitest::tap(tabButton(1)));
        // Nothing is expected to happen, so there is no condition to poll for; the fixed pause
        // gives a wrong reload the time to show itself.
        QTest::qWait(50);
        QCOMPARE(tabScreen(), current.data());
    }

    // The home screen's management entries switch to the families tab in their mode.
    void setActionAndNavigateSelectsFamiliesTab_data()
    {
        QTest::addColumn<Action>("action");
        QTest::newRow("edit") << Action::Edit;
        QTest::newRow("delete") << Action::Delete;
        QTest::newRow("view") << Action::View;
    }
    void setActionAndNavigateSelectsFamiliesTab()
    {
        // Starts from the home tab, because the main screen opens on the families tab and the
        // switch would otherwise go unseen.
        QVERIFY(uitest::tap(tabButton(0)));
        QTRY_COMPARE(tabScreenName(), QStringLiteral("HomeScreen"));
        nav->setActionAndNavigate(action());
        QTRY_COMPARE(tabScreenName(), QStringLiteral("SubscribersScreen"));
        QCOMPARE(nav->selectedIndex(), 1);
        QCOMPARE(nav->pendingAction(), action());
        QCOMPARE(uitest::find(window->contentItem(), QStringLiteral("mainTabBar"))
                     ->property("currentIndex")
                     .toInt(),
                 1);
    }

    void outOfRangeIndexIsIgnored_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("negative") << -1;
        QTest::newRow("past the last tab") << 4;
    }
    void outOfRangeIndexIsIgnored()
    {
        QFETCH(int, index);
        // Sets a pending action that differs from the default, so that a reset by the rejected
        // index would be noticed.
        nav->setActionAndNavigate(Action::Edit);
        QSignalSpy changed(nav, &NavigationProvider::changed);
        // The valid indexes are 0 to 3; the rows try the nearest value on either side, -1 and 4. A
        // refused index must leave the selection, the action and the screen alone and emit
        // nothing.
        nav->setIndex(index);
        QCOMPARE(changed.size(), 0);
        QCOMPARE(nav->selectedIndex(), 1);
        QCOMPARE(nav->pendingAction(), Action::Edit);
        QCOMPARE(tabScreenName(), QStringLiteral("SubscribersScreen"));
    }

private:
    // Reads the current data row. QFETCH declares a local variable with the column's name, so
    // doing it here keeps the name free in the test, which calls this more than once.
    static Action action()
    {
        QFETCH(Action, action);
        return action;
    }
};

QTEST_MAIN(TestMainScreen)
#include "tst_mainscreen.moc"
