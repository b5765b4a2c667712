// The home tab's statistics card, through the real main window against the
// real local backend: the title with or without a ration, the two counts, the
// table's cells, and the refresh reachable with the mouse and with F5.

#include "Backend.h"
#include "UiWindow.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/ProfileService.h"

#include <QDir>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Fixture = support::Backend;

class TestHomeUi : public QObject
{
    Q_OBJECT

    std::unique_ptr<uitest::RunObjects> run;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;

    template <typename T = QQuickItem> T *find(const QString &name) const
    {
        return uitest::find<T>(window->contentItem(), name);
    }

    QQuickItem *shown(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item && item->isVisible() ? item : nullptr;
    }

    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }

    bool settled() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool();
    }

    // With SUNBULON_SCREENSHOT_DIR set, saves the window there as `file`.
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

    // A ration numbered `number` whose materials snapshot holds flour (quota 2)
    // and sugar (quota 0.5), received as `flour` and `sugar`.
    void addRation(const QString &number, double flour, double sugar)
    {
        auto *client = Fixture::get().client();
        sb::Json row = sb::Json::object();
        row["user_id"] = client->auth()->currentUserId().toStdString();
        row["rationNumber"] = number.toStdString();
        row["rationDate"] = "2026-12-01T10:00:00";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = {{"flour", flour}, {"sugar", sugar}};
        row["items_snapshot"] = {{"flour", {{"name", "طحين"}, {"adultQuota", 2}, {"unit", "كغم"}}},
                                 {"sugar", {{"name", "سكر"}, {"adultQuota", 0.5}, {"unit", "كغم"}}}};
        row["subscribers_snapshot"] = sb::Json::array();
        QCoro::waitFor(client->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
    }

    // A new agent whose first-run setup is done (its dialog would cover the
    // screen), signed up while another tab is shown; the home tab is then
    // made anew for him.
    void freshAgent()
    {
        run->navigation.setIndex(NavigationProvider::SubscribersTab);
        Fixture::get().newAgent();
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        run->navigation.setIndex(NavigationProvider::HomeTab);
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        Fixture::get().newAgent();
        QCoro::waitFor(Fixture::get().services()->profiles()->markSetupDialogSeen());
        run = std::make_unique<uitest::RunObjects>(Fixture::get().services(), uitest::runSettings());
        run->navigation.setIndex(0);
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void quantityTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("tenths");
        QTest::newRow("whole") << 50.0 << QStringLiteral("50.0") << QStringLiteral("50.0");
        QTest::newRow("two decimals, a tie rounds up")
            << 12.25 << QStringLiteral("12.25") << QStringLiteral("12.3");
        QTest::newRow("negative") << -2.46 << QStringLiteral("-2.46") << QStringLiteral("-2.5");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0.0") << QStringLiteral("0.0");
        QTest::newRow("a tenth") << 0.1 << QStringLiteral("0.1") << QStringLiteral("0.1");
    }
    void quantityTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, received);
        QFETCH(QString, tenths);
        DashboardProvider *dashboard = &run->dashboard;
        QCOMPARE(dashboard->receivedText(value), received);
        QCOMPARE(dashboard->tenthsText(value), tenths);
    }

    // Each row: a fresh agent with one family of three, maybe a ration, then a
    // reload started the way the row says; the card shows the new figures.
    void statisticsCard_data()
    {
        QTest::addColumn<QString>("rationNumber"); // empty: no ration
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("firstRow");
        QTest::addColumn<QString>("screenshot");
        QTest::newRow("no ration, refresh button")
            << QString() << QStringLiteral("button") << QStringLiteral("الإحصائيات العامة") << QStringList()
            << QStringLiteral("home-no-ration.png");
        QTest::newRow("ration 7, F5")
            << QStringLiteral("7") << QStringLiteral("f5") << QStringLiteral("متابعة توزيع الحصة رقم 7")
            << QStringList{QStringLiteral("طحين"),    QStringLiteral("50.0 كغم"), QStringLiteral("6.0 كغم"),
                           QStringLiteral("0.0 كغم"), QStringLiteral("0.0 كغم"),  QStringLiteral("50.0 كغم")}
            << QStringLiteral("home-ration.png");
        QTest::newRow("ration 12, provider call")
            << QStringLiteral("12") << QStringLiteral("call") << QStringLiteral("متابعة توزيع الحصة رقم 12")
            << QStringList{QStringLiteral("طحين"),    QStringLiteral("50.0 كغم"), QStringLiteral("6.0 كغم"),
                           QStringLiteral("0.0 كغم"), QStringLiteral("0.0 كغم"),  QStringLiteral("50.0 كغم")}
            << QString();
    }
    void statisticsCard()
    {
        QFETCH(QString, rationNumber);
        QFETCH(QString, trigger);
        QFETCH(QString, title);
        QFETCH(QStringList, firstRow);
        QFETCH(QString, screenshot);

        DashboardProvider *dashboard = &run->dashboard;
        freshAgent();
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isLoading(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("statsCard")), 20000);

        Fixture::get().addFamily({QStringLiteral("ياسر كاظم"), QStringLiteral("7001"), 3});
        if (!rationNumber.isEmpty())
            addRation(rationNumber, 50, 12.25);

        if (trigger == QLatin1String("button")) {
            QQuickItem *refresh = shown(QStringLiteral("refreshButton"));
            QVERIFY(refresh);
            QCOMPARE(refresh->property("text").toString(), QStringLiteral("تحديث"));
            QVERIFY(uitest::tap(refresh));
        } else if (trigger == QLatin1String("f5")) {
            QTest::keyClick(window, Qt::Key_F5);
        } else {
            QCoro::waitFor(dashboard->loadDashboardStats());
        }
        // The fresh agent's card says no family until the reload has ended.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("familiesCountValue")), QStringLiteral("1 عائلة"),
                                  20000);
        QTRY_VERIFY(shown(QStringLiteral("statsCard")));
        QCOMPARE(textOf(QStringLiteral("statsTitle")), title);
        QCOMPARE(textOf(QStringLiteral("personsCountValue")), QStringLiteral("3 فرداً"));

        if (firstRow.isEmpty()) {
            QVERIFY(shown(QStringLiteral("statsEmpty")));
            QCOMPARE(textOf(QStringLiteral("statsEmpty")),
                     QStringLiteral("لا توجد بيانات لعرضها. قم بتسجيل حصة جديدة أولاً."));
            QVERIFY(!shown(QStringLiteral("statsTable")));
        } else {
            QVERIFY(!shown(QStringLiteral("statsEmpty")));
            QVERIFY(shown(QStringLiteral("statsTable")));
            const QStringList headers{QStringLiteral("المادة"),   QStringLiteral("المستلم"),
                                      QStringLiteral("المستحق"),  QStringLiteral("الموزع"),
                                      QStringLiteral("التسويات"), QStringLiteral("المتبقي")};
            for (int c = 0; c < 6; ++c)
                QCOMPARE(textOf(QStringLiteral("statsHeader%1").arg(c)), headers.at(c));
            for (int c = 0; c < 6; ++c)
                QCOMPARE(textOf(QStringLiteral("statsCell0_%1").arg(c)), firstRow.at(c));
            // Sugar: 12.25 received, in its shortest form; 0.5 × 3 due.
            QCOMPARE(textOf(QStringLiteral("statsCell1_1")), QStringLiteral("12.25 كغم"));
            QCOMPARE(textOf(QStringLiteral("statsCell1_2")), QStringLiteral("1.5 كغم"));
        }
        QVERIFY(shown(QStringLiteral("openItemsButton")));
        QVERIFY(shown(QStringLiteral("openProfileButton")));
        if (!screenshot.isEmpty())
            shoot(screenshot);
    }

    // While the figures load, the whole body is the progress indicator.
    void loadingHidesTheBody()
    {
        DashboardProvider *dashboard = &run->dashboard;
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isLoading(), 20000);
        QTRY_VERIFY(shown(QStringLiteral("homeScroll")));
        dashboard->refresh();
        QVERIFY(dashboard->isLoading());
        QVERIFY(!shown(QStringLiteral("homeScroll")));
        QTRY_VERIFY_WITH_TIMEOUT(!dashboard->isLoading(), 20000);
        QTRY_VERIFY(shown(QStringLiteral("homeScroll")));
    }

    void profileButtonOpensTheProfile()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("openProfileButton")) && settled(), 20000);
        QQuickItem *open = find(QStringLiteral("openProfileButton"));
        QCOMPARE(open->property("text").toString(), QStringLiteral("تعديل ملفي"));
        // The profile card is the last one: scrolled into view as a finger would.
        QQuickItem *scroll = find(QStringLiteral("homeScroll"));
        scroll->setProperty("contentY",
                            std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
        QVERIFY(uitest::tap(open));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("ProfileScreen")) && settled(), 10000);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(!find(QStringLiteral("ProfileScreen")) && settled(), 10000);
        QVERIFY(shown(QStringLiteral("HomeScreen")));
    }

    // The card follows the counter on screen: a delivery made on another
    // computer changes the handed-out and remaining figures and the families
    // still to serve, with no reload asked for; a material received short of
    // what is due is marked. On a wide window the statistics sit beside the
    // other cards, their table compact and each count beside its name.
    void followsTheCounterOnAWideWindow()
    {
        DashboardProvider *dashboard = &run->dashboard;
        freshAgent();
        Fixture &fx = Fixture::get();
        const support::Families families = fx.addFamilies(3, 2); // three persons each
        support::RationRow ration;
        ration.number = "4";
        ration.items = {{"flour", {{"name", "طحين"}, {"adultQuota", 2}, {"unit", "كغم"}}},
                        {"sugar", {{"name", "سكر"}, {"adultQuota", 0.5}, {"unit", "كغم"}}}};
        ration.quantities = {{"flour", 10}, {"sugar", 20}}; // flour: 18 due
        ration.families = families.snapshot;
        const QString rationId = QString::fromStdString(fx.addRationRow(ration));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("statsTitle")),
                                  QStringLiteral("متابعة توزيع الحصة رقم 4"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("toServeCountValue")), QStringLiteral("3 من 3 عائلة"),
                                  20000);
        QTRY_VERIFY_WITH_TIMEOUT(dashboard->isFollowing(), 20000);
        QVERIFY(shown(QStringLiteral("shortfallNote")));
        QVERIFY(shown(QStringLiteral("statsCell0_1Short")));
        QVERIFY(!shown(QStringLiteral("statsCell1_1Short")));
        QCOMPARE(textOf(QStringLiteral("statsCell0_3")), QStringLiteral("0.0 كغم"));

        std::unique_ptr<sb::SupabaseClient> second = fx.secondClient(fx.email());
        support::deliver(*second, QString::fromStdString(families.ids.at(1)), rationId,
                         {QStringLiteral("flour")});
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("toServeCountValue")), QStringLiteral("2 من 3 عائلة"),
                                  10000);
        QVERIFY(!dashboard->isLoading());
        // Two a person for three persons.
        QCOMPARE(textOf(QStringLiteral("statsCell0_3")), QStringLiteral("6.0 كغم"));
        QCOMPARE(textOf(QStringLiteral("statsCell0_5")), QStringLiteral("4.0 كغم"));

        // A window restored maximized keeps the screen's size: sized by hand, it is a normal one.
        window->showNormal();
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            window->resize(size);
            QTRY_COMPARE(find(QStringLiteral("HomeScreen"))->width(), qreal(size.width()));
            QQuickItem *stats = shown(QStringLiteral("statsCard"));
            QQuickItem *monthly = shown(QStringLiteral("monthlyCard"));
            QVERIFY(stats && monthly);
            // Side by side, both at the top.
            QTRY_VERIFY(monthly->mapToScene({}).x() + monthly->width() <= stats->mapToScene({}).x() + 1);
            QCOMPARE(monthly->mapToScene({}).y(), stats->mapToScene({}).y());
            // Each count's number stays beside its name.
            QQuickItem *value = shown(QStringLiteral("familiesCountValue"));
            QVERIFY(stats->mapFromItem(value, QPointF()).x() > stats->width() - 560);
            QVERIFY(uitest::nextFrame(window));
            shoot(QStringLiteral("home-wide-%1x%2.png").arg(size.width()).arg(size.height()));
        }
        window->resize(420, 780);
        QTRY_VERIFY(shown(QStringLiteral("monthlyCard"))->mapToScene({}).y() >
                    shown(QStringLiteral("statsCard"))->mapToScene({}).y());
    }

    void cleanupTestCase()
    {
        engine.reset();
        run.reset();
    }
};

QTEST_MAIN(TestHomeUi)
#include "tst_home_ui.moc"
