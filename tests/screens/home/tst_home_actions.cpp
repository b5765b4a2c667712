// The home tab's actions through the real main window against the real local
// backend (in this process, on its own database): notifications written by
// `sunbulon-server --add-notification` with the unread dot and its stored
// preference, the first-run setup dialog, the family, materials, rations and
// profile entries, sign-out, and the deletion of the account with its failures.

#include "Seed.h"
#include "UiWindow.h"
#include "data/models/Profile.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "qmlsingletons.h"
#include "services/AppSettings.h"
#include "services/AuthService.h"
#include "services/NotificationService.h"
#include "services/ProfileService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"

#include <Crypto.h>
#include <LocalBackend.h>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>
#include <algorithm>
#include <memory>

Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

using Action = NavigationProvider::SubscriberAction;

namespace {
const QString password = QStringLiteral("secret-pass-1");

// waitFor() never returns from a task that throws: the failure's text comes
// back instead, empty when the sign-in went through.
QCoro::Task<QString> signInFailure(sb::AuthClient *auth, QString email, QString password)
{
    try {
        auto signIn = auth->signInWithPassword(email, password);
        co_await signIn;
    } catch (const sb::BackendError &e) {
        co_return e.code().isEmpty() ? e.message() : e.code();
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}
} // namespace

class TestHomeActions : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    std::unique_ptr<sbserver::LocalBackend> server;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
    std::unique_ptr<NavigationProvider> navigation;
    std::unique_ptr<DashboardProvider> dashboard;
    std::unique_ptr<MessageBar> bar;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    QString email;

    QString databasePath() const { return dir.path() + QStringLiteral("/db.sqlite"); }

    sbserver::ServerOptions serverOptions(const QString &dataDir, quint16 port) const
    {
        sbserver::ServerOptions o;
        o.databasePath = dataDir + QStringLiteral("/db.sqlite");
        o.dataDir = dataDir;
        o.port = port;
        return o;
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
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing %1>").arg(name);
    }
    QObject *model() const
    {
        return uitest::find<QObject>(find(QStringLiteral("HomeScreen")), QStringLiteral("homeModel"));
    }
    QQuickItem *top() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? stack->property("currentItem").value<QQuickItem *>() : nullptr;
    }
    // The screen on top once the stack's transition has ended (taps land where they aim).
    QString topName() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        if (!stack || stack->property("busy").toBool() || !top())
            return QString();
        return top()->objectName();
    }
    bool homeOnTop() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack && !stack->property("busy").toBool() && stack->property("depth").toInt() == 1 &&
               shown(QStringLiteral("HomeScreen"));
    }

    // The layer that dialogs and menus are shown in.
    QQuickItem *overlay() const { return uitest::overlay(window->contentItem()); }
    // A visible button of a dialog, found by its text.
    QQuickItem *button(const QString &text, QQuickItem *from = nullptr) const
    {
        return uitest::buttonWithText(from ? from : overlay(), text);
    }
    // A visible label with exactly `text`.
    QQuickItem *label(const QString &text, QQuickItem *from = nullptr) const
    {
        if (!from)
            from = window->contentItem();
        if (!from->isVisible())
            return nullptr;
        if (from->inherits("QQuickText") && from->property("text").toString() == text)
            return from;
        const auto children = from->childItems();
        for (QQuickItem *child : children)
            if (QQuickItem *found = label(text, child))
                return found;
        return nullptr;
    }

    // The popup holding `name` has finished opening (its enter transition fades and grows it).
    bool popupOpen(const QString &name) const
    {
        QQuickItem *item = shown(name);
        while (item && !item->inherits("QQuickPopupItem"))
            item = item->parentItem();
        return item && qFuzzyCompare(item->opacity(), 1.0) && qFuzzyCompare(item->scale(), 1.0);
    }

    // With SUNBULON_SCREENSHOT_DIR set, saves the window there as `file`.
    void shoot(const QString &file) const { QVERIFY(uitest::shoot(window, file)); }

    // The home tab made anew (leaving it destroys it), waiting for its figures.
    void showHomeAnew()
    {
        navigation->setIndex(NavigationProvider::SubscribersTab);
        QTRY_VERIFY(!find(QStringLiteral("HomeScreen")));
        navigation->setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeScroll")) && homeOnTop(), 20000);
    }

    // Signs up a new agent while the families tab is shown, then opens the
    // home tab for him; `seenSetup` first marks his setup as done.
    void newAgent(bool seenSetup = true)
    {
        navigation->setIndex(NavigationProvider::SubscribersTab);
        QCoro::waitFor(client->auth()->signOut());
        email =
            QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QCoro::waitFor(client->auth()->signUp(email, password));
        QVERIFY(!client->auth()->currentUserId().isEmpty());
        if (seenSetup)
            QCoro::waitFor(services->profiles()->markSetupDialogSeen());
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("MainScreen")), 10000);
        navigation->setIndex(NavigationProvider::HomeTab);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeScroll")) && homeOnTop(), 20000);
    }

    QString addFamily(const QString &name, int persons)
    {
        SubscriberService::Fields fields;
        fields.userId = client->auth()->currentUserId();
        fields.name = name;
        fields.phone = QStringLiteral("07700000000");
        fields.cardNumber = QUuid::createUuid().toString(QUuid::Id128).left(6);
        fields.persons = persons;
        fields.status = QStringLiteral("active");
        const sb::Json row = SubscriberService::row(fields);
        const sb::Json out =
            QCoro::waitFor(client->from(QStringLiteral("subscribers")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // Runs `sunbulon-server` with `arguments`; its exit code and first output line.
    std::pair<int, QString> runServerTool(const QStringList &arguments)
    {
        QProcess tool;
        tool.start(QStringLiteral(SUNBULON_SERVER_BINARY), arguments);
        if (!tool.waitForFinished(30000))
            return {-1, QString()};
        return {tool.exitCode(),
                QString::fromUtf8(tool.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0)};
    }

    // A notification written as the service writes them; its id.
    QString addNotification(const QString &title, const QString &message)
    {
        const auto [code, id] = runServerTool({QStringLiteral("--database"), databasePath(),
                                               QStringLiteral("--add-notification"), title, message});
        if (code != 0)
            qWarning("sunbulon-server --add-notification exited with %d", code);
        return id;
    }

    // Scrolls the home tab's content until `name` is in view, as a finger
    // would before tapping it; the item.
    QQuickItem *reveal(const QString &name)
    {
        QQuickItem *scroll = shown(QStringLiteral("homeScroll"));
        QQuickItem *item = shown(name);
        if (!scroll || !item)
            return nullptr;
        const qreal y = item->mapToItem(scroll->property("contentItem").value<QQuickItem *>(), QPointF()).y();
        const qreal maxY = std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height());
        scroll->setProperty("contentY", std::clamp(y - scroll->height() / 3, 0.0, maxY));
        return item;
    }

    void openMenu()
    {
        QVERIFY(uitest::tap(shown(QStringLiteral("notificationsButton"))));
        QTRY_VERIFY(shown(QStringLiteral("notificationsMenu")));
    }
    void closeMenu()
    {
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!shown(QStringLiteral("notificationsMenu")));
    }

    QString storedId() const
    {
        QSettings prefs(NotificationService::preferencesFile(), QSettings::IniFormat);
        return prefs.value(QStringLiteral("last_opened_notification_id"), QStringLiteral("<none>"))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        QVERIFY(dir.isValid());
        QFile::remove(NotificationService::preferencesFile());
        server = std::make_unique<sbserver::LocalBackend>(serverOptions(dir.path(), 0));
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        sb::SupabaseClient::Options options;
        options.url = server->baseUrl();
        options.anonKey = server->anonKey();
        options.storageKey = QStringLiteral("home-actions-") + QUuid::createUuid().toString(QUuid::Id128);
        options.useCredentialStore = false;
        client = std::make_unique<sb::SupabaseClient>(options);
        QCoro::waitFor(client->start());
        services = std::make_unique<Services>(client.get());
        navigation = std::make_unique<NavigationProvider>();
        bar = std::make_unique<MessageBar>();
        dashboard = std::make_unique<DashboardProvider>(services.get());
        settings = std::make_unique<AppSettings>(
            AppSettings::read(AppSettings::defaultFile(), QProcessEnvironment::systemEnvironment()));
        // The run's objects, given to QML as main() gives them.
        qmlsingletons::expose({settings.get(), bar.get(), navigation.get(), dashboard.get(), services.get()});
        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        window->resize(420, 780);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanupTestCase()
    {
        engine.reset();
        dashboard.reset();
    }

    void titleBarAndBody()
    {
        newAgent();
        for (const auto &[name, tip] : {std::pair{"notificationsButton", "الإشعارات"},
                                        std::pair{"supportButton", "تواصل مع الدعم الفني"},
                                        std::pair{"signOutButton", "تسجيل الخروج"}}) {
            QQuickItem *action = shown(QString::fromLatin1(name));
            QVERIFY2(action, name);
            QCOMPARE(action->property("text").toString(), QString::fromUtf8(tip));
        }
        // The three actions in their order, from the title on.
        const qreal bell = find(QStringLiteral("notificationsButton"))->mapToScene({}).x();
        const qreal support = find(QStringLiteral("supportButton"))->mapToScene({}).x();
        const qreal signOut = find(QStringLiteral("signOutButton"))->mapToScene({}).x();
        QVERIFY2(bell > support && support > signOut, "right to left: bell, support, sign-out");
        QCOMPARE(textOf(QStringLiteral("welcomeTitle")), QStringLiteral("أهلاً بك، وكيلنا العزيز"));
        QCOMPARE(textOf(QStringLiteral("welcomeText")),
                 QStringLiteral("هنا يمكنك إدارة عمليات التوزيع بسهولة."));
        QCOMPARE(textOf(QStringLiteral("recordRationButton")), QStringLiteral("تسجيل استلام حصة جديدة"));
        const QList<std::pair<const char *, const char *>> entries{
            {"addFamilyButton", "إضافة"},         {"editFamiliesButton", "تعديل"},
            {"deleteFamiliesButton", "حذف"},      {"openItemsButton", "سجل المواد"},
            {"openRationsButton", "سجل الحصص"},   {"openProfileButton", "تعديل ملفي"},
            {"deleteAccountButton", "حذف الحساب"}};
        for (const auto &[name, text] : entries)
            QCOMPARE(textOf(QString::fromLatin1(name)), QString::fromUtf8(text));
        // The body in its order, top to bottom.
        qreal last = -1;
        for (const char *name : {"welcomeTitle", "welcomeText", "statsCard", "monthlyCard", "familiesCard",
                                 "materialsCard", "profileCard"}) {
            QQuickItem *item = find(QString::fromLatin1(name));
            QVERIFY2(item, name);
            const qreal y = item->mapToScene({}).y();
            QVERIFY2(y > last, name);
            last = y;
        }
        QVERIFY(reveal(QStringLiteral("deleteAccountButton")));
        shoot(QStringLiteral("home-management-cards.png"));
    }

    // Runs first: the notifications table is shared by every agent.
    void emptyNotificationsWriteNothing()
    {
        newAgent();
        QTRY_VERIFY_WITH_TIMEOUT(!model()->property("isLoadingNotifications").toBool(), 10000);
        QVERIFY(!shown(QStringLiteral("unreadDot")));
        openMenu();
        QTRY_VERIFY(shown(QStringLiteral("notificationsEmpty")));
        QCOMPARE(textOf(QStringLiteral("notificationsEmpty")), QStringLiteral("لا توجد إشعارات لعرضها"));
        QVERIFY(!find(QStringLiteral("notification0")));
        closeMenu();
        QCOMPARE(storedId(), QStringLiteral("<none>"));
    }

    void addNotificationCommandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("title without message")
            << QStringList{QStringLiteral("--add-notification"), QStringLiteral("عنوان")} << 2;
        QTest::newRow("three texts") << QStringList{QStringLiteral("--add-notification"), QStringLiteral("a"),
                                                    QStringLiteral("b"), QStringLiteral("c")}
                                     << 2;
        QTest::newRow("a folder for a database")
            << QStringList{QStringLiteral("--add-notification"), QStringLiteral("a"), QStringLiteral("b")}
            << 1;
    }
    // Refusals write nothing: the agent's menu stays empty.
    void addNotificationCommandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        const QString database =
            QTest::currentDataTag() == QByteArray("a folder for a database") ? dir.path() : databasePath();
        QCOMPARE(runServerTool(QStringList{QStringLiteral("--database"), database} + arguments).first,
                 exitCode);
        const sb::Json rows = QCoro::waitFor(client->from(QStringLiteral("notifications")).select().get());
        QCOMPARE(rows.size(), size_t(0));
    }

    // With no stored preference the dot shows; opening the menu stores the
    // newest id and the dot goes; a later notification brings it back on the
    // next visit of the tab; the menu lists them newest first.
    void unreadDot()
    {
        const QString first =
            addNotification(QStringLiteral("تحديث جديد"), QStringLiteral("تمت إضافة طباعة القوائم."));
        QCOMPARE(first.size(), 36);
        showHomeAnew();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("unreadDot")), 10000);
        QCOMPARE(storedId(), QStringLiteral("<none>"));
        shoot(QStringLiteral("home-unread-dot.png"));

        openMenu();
        QTRY_VERIFY(!shown(QStringLiteral("unreadDot")));
        QTRY_COMPARE(storedId(), first);
        QTRY_VERIFY(shown(QStringLiteral("notification0")));
        QCOMPARE(textOf(QStringLiteral("notificationTitle0")), QStringLiteral("تحديث جديد"));
        QCOMPARE(textOf(QStringLiteral("notificationMessage0")), QStringLiteral("تمت إضافة طباعة القوائم."));
        QVERIFY2(textOf(QStringLiteral("notificationAge0")).startsWith(QStringLiteral("منذ ")),
                 qPrintable(textOf(QStringLiteral("notificationAge0"))));
        closeMenu();

        // Seen: the next visit shows no dot.
        showHomeAnew();
        QTRY_VERIFY_WITH_TIMEOUT(!model()->property("isLoadingNotifications").toBool(), 10000);
        QVERIFY(!model()->property("hasUnreadNotifications").toBool());
        QVERIFY(!shown(QStringLiteral("unreadDot")));

        // A new one: the dot again, and it comes first in the menu. Written
        // as a hosted project's service role may write one, without message
        // (the command line refuses that), and with markup in its title,
        // which shows as written, on one line.
        const QString second = QString::fromStdString(sbserver::randomUuid());
        const QString markup = QStringLiteral("<b>صيانة</b><br><br>الليلة");
        support::execSql(databasePath(),
                         "INSERT INTO notifications (id, title, message, created_at) VALUES ('" +
                             second.toStdString() + "', '" + markup.toStdString() + "', NULL, '" +
                             sbserver::isoNow() + "')");
        showHomeAnew();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("unreadDot")), 10000);
        openMenu();
        QTRY_VERIFY(shown(QStringLiteral("notification1")));
        QCOMPARE(textOf(QStringLiteral("notificationTitle0")), markup);
        QCOMPARE(shown(QStringLiteral("notificationTitle0"))->property("lineCount").toInt(), 1);
        QCOMPARE(textOf(QStringLiteral("notificationMessage0")), QString());
        QCOMPARE(textOf(QStringLiteral("notificationTitle1")), QStringLiteral("تحديث جديد"));
        QTRY_COMPARE(storedId(), second);
        QVERIFY(!shown(QStringLiteral("unreadDot")));
        QTRY_VERIFY(popupOpen(QStringLiteral("notificationsMenu")));
        shoot(QStringLiteral("home-notifications.png"));
        closeMenu();
    }

    // A new agent sees the setup dialog, which only its button closes; the
    // button records the setup and opens the guide for the first day (the
    // materials are one of its steps); after that, and
    // for an agent already set up, the dialog never shows.
    void setupDialog()
    {
        newAgent(false);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("setupDialog")), 10000);
        QVERIFY(label(QStringLiteral("أهلاً بك في تطبيق سنبلون!")));
        QVERIFY(label(
            QStringLiteral("لإعداد حسابك بشكل صحيح، الخطوة الأولى هي إضافة المواد التي تقوم بتوزيعها.")));
        QCOMPARE(textOf(QStringLiteral("startSetupButton")), QStringLiteral("البدء بالإعداد"));
        QTRY_VERIFY(popupOpen(QStringLiteral("setupDialog")));
        shoot(QStringLiteral("home-setup-dialog.png"));
        // Neither Escape nor a tap outside it closes it.
        QTest::keyClick(window, Qt::Key_Escape);
        QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(shown(QStringLiteral("setupDialog")));
        QVERIFY(!QCoro::waitFor(services->profiles()->hasSeenSetupDialog()));

        QVERIFY(uitest::tap(shown(QStringLiteral("startSetupButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("GuideScreen"), 10000);
        QTRY_VERIFY(!shown(QStringLiteral("setupDialog"))); // once its closing transition has run
        QVERIFY(QCoro::waitFor(services->profiles()->hasSeenSetupDialog()));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop(), 10000);

        // The next visit asks again, and shows nothing.
        showHomeAnew();
        QTRY_VERIFY_WITH_TIMEOUT(model()->property("setupChecked").toBool(), 10000);
        QVERIFY(!shown(QStringLiteral("setupDialog")));
    }

    // While the update cannot be written the dialog stays, and its button
    // works again once the backend is back.
    void setupUpdateFailureKeepsTheDialog()
    {
        newAgent(false);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("setupDialog")), 10000);
        server->stop();
        auto restore = qScopeGuard([&] {
            if (!server->isRunning())
                server->start();
        });
        QVERIFY(uitest::tap(shown(QStringLiteral("startSetupButton"))));
        QVERIFY(model()->property("settingUp").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!model()->property("settingUp").toBool(), 15000);
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        QVERIFY(!QCoro::waitFor(services->profiles()->hasSeenSetupDialog()));
        QVERIFY(shown(QStringLiteral("setupDialog")));
        QVERIFY(!find(QStringLiteral("GuideScreen")));
        QVERIFY(uitest::tap(shown(QStringLiteral("startSetupButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("GuideScreen"), 10000);
        QTRY_VERIFY(!shown(QStringLiteral("setupDialog"))); // closed, so Escape reaches the screen
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop(), 10000);
    }

    void entriesOpenTheirScreens_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("screen");
        QTest::newRow("materials") << QStringLiteral("openItemsButton") << QStringLiteral("ItemsScreen");
        QTest::newRow("rations record")
            << QStringLiteral("openRationsButton") << QStringLiteral("RationsRecordScreen");
        QTest::newRow("profile") << QStringLiteral("openProfileButton") << QStringLiteral("ProfileScreen");
        QTest::newRow("family form") << QStringLiteral("addFamilyButton")
                                     << QStringLiteral("AddSubscriberScreen");
    }
    void entriesOpenTheirScreens()
    {
        QFETCH(QString, entry);
        QFETCH(QString, screen);
        if (!shown(QStringLiteral("homeScroll")))
            newAgent();
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop() && shown(entry), 10000);
        QVERIFY(uitest::tap(reveal(entry)));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), screen, 10000);
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop(), 10000);
    }

    void familyModes_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<Action>("action");
        QTest::newRow("edit") << QStringLiteral("editFamiliesButton") << Action::Edit;
        QTest::newRow("delete") << QStringLiteral("deleteFamiliesButton") << Action::Delete;
    }
    void familyModes()
    {
        QFETCH(QString, entry);
        QFETCH(Action, action);
        showHomeAnew();
        QVERIFY(uitest::tap(reveal(entry)));
        QTRY_VERIFY(find(QStringLiteral("SubscribersScreen")));
        QCOMPARE(navigation->selectedIndex(), int(NavigationProvider::SubscribersTab));
        QCOMPARE(navigation->pendingAction(), action);
        navigation->setIndex(NavigationProvider::HomeTab);
    }

    // A family saved through the form reloads the figures; leaving the form
    // without saving starts no load, and a family written meanwhile by another
    // computer shows by the change feed alone.
    void familyFormReloadsStatistics()
    {
        newAgent();
        QCOMPARE(textOf(QStringLiteral("familiesCountValue")), QStringLiteral("0 عائلة"));

        QVERIFY(uitest::tap(reveal(QStringLiteral("addFamilyButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("AddSubscriberScreen"), 10000);
        addFamily(QStringLiteral("فاضل عباس"), 2); // written meanwhile, by another computer say
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop(), 10000);
        QVERIFY(!dashboard->isLoading()); // no reload was started
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("familiesCountValue")), QStringLiteral("1 عائلة"),
                                  10000);
        QVERIFY(!dashboard->isLoading());

        QVERIFY(uitest::tap(reveal(QStringLiteral("addFamilyButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("AddSubscriberScreen"), 10000);
        QQuickItem *form = top();
        const QList<std::pair<const char *, QString>> texts{{"nameField", QStringLiteral("ياسر كاظم")},
                                                            {"phoneField", QStringLiteral("07701112222")},
                                                            {"cardNumberField", QStringLiteral("8801")},
                                                            {"personsField", QStringLiteral("4")}};
        for (const auto &[name, text] : texts) {
            QQuickItem *input = uitest::find(form, QString::fromLatin1(name));
            QVERIFY2(input, name);
            input->setProperty("text", text);
        }
        QQuickItem *scroll = uitest::find(form, QStringLiteral("formScroll"));
        scroll->setProperty("contentY",
                            std::max(0.0, scroll->property("contentHeight").toReal() - scroll->height()));
        QTRY_VERIFY(uitest::find(form, QStringLiteral("saveButton"))->isVisible());
        QVERIFY(uitest::tap(uitest::find(form, QStringLiteral("saveButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop() && !dashboard->isLoading(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("familiesCountValue")), QStringLiteral("2 عائلة"),
                                  10000);
        QCOMPARE(textOf(QStringLiteral("personsCountValue")), QStringLiteral("6 فرداً"));
    }

    // Pulled down past its top and let go, the content reloads the figures.
    void pullToRefresh()
    {
        newAgent();
        addFamily(QStringLiteral("حسين علي"), 3);
        QQuickItem *scroll = shown(QStringLiteral("homeScroll"));
        QVERIFY(scroll);
        const QPoint from = scroll->mapToScene(QPointF(scroll->width() / 2, 40)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, from);
        for (int dy = 10; dy <= 200; dy += 10)
            QTest::mouseMove(window, from + QPoint(0, dy), 16);
        QTRY_VERIFY(shown(QStringLiteral("pullIndicator")));
        QTest::mouseRelease(window, Qt::LeftButton, {}, from + QPoint(0, 200), 16);
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("familiesCountValue")), QStringLiteral("1 عائلة"),
                                  20000);
        QCOMPARE(textOf(QStringLiteral("personsCountValue")), QStringLiteral("3 فرداً"));
    }

    // The profile saved from the home tab: back on the home tab, with the green bar.
    void profileSaveReturnsHome()
    {
        newAgent();
        QVERIFY(uitest::tap(reveal(QStringLiteral("openProfileButton"))));
        QTRY_COMPARE_WITH_TIMEOUT(topName(), QStringLiteral("ProfileScreen"), 10000);
        QQuickItem *form = top();
        QTRY_VERIFY_WITH_TIMEOUT(uitest::find(form, QStringLiteral("saveProfileButton")), 10000);
        const QList<std::pair<const char *, QString>> texts{
            {"fullNameField", QStringLiteral("علي حسن")},
            {"phoneNumberField", QStringLiteral("07701234567")},
            {"agencyNumberField", QStringLiteral("1042")},
            {"addressField", QStringLiteral("بغداد - الكرخ")}};
        for (const auto &[name, text] : texts)
            uitest::find(form, QString::fromLatin1(name))->setProperty("text", text);
        QTRY_VERIFY(uitest::find(form, QStringLiteral("saveProfileButton"))->isVisible());
        QVERIFY(uitest::tap(uitest::find(form, QStringLiteral("saveProfileButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(homeOnTop(), 10000);
        QVERIFY(bar->shown());
        QCOMPARE(bar->text(), QStringLiteral("تم حفظ الملف الشخصي بنجاح!"));
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(QCoro::waitFor(services->profiles()->getProfile()).fullName, QStringLiteral("علي حسن"));
    }

    // Sign-out asks first: "إلغاء" keeps the agent in, "تسجيل الخروج" signs him out.
    void signOutAsksFirst()
    {
        newAgent();
        QVERIFY(uitest::tap(shown(QStringLiteral("signOutButton"))));
        QTRY_VERIFY(label(QStringLiteral("هل أنت متأكد من رغبتك في تسجيل الخروج؟")));
        QVERIFY(label(QStringLiteral("تأكيد تسجيل الخروج")));
        QVERIFY(uitest::tap(button(QStringLiteral("إلغاء"))));
        QTRY_VERIFY(!label(QStringLiteral("هل أنت متأكد من رغبتك في تسجيل الخروج؟")));
        QVERIFY(!client->auth()->currentUserId().isEmpty());

        QVERIFY(uitest::tap(shown(QStringLiteral("signOutButton"))));
        QTRY_VERIFY(button(QStringLiteral("تسجيل الخروج")));
        QVERIFY(uitest::tap(button(QStringLiteral("تسجيل الخروج"))));
        QTRY_VERIFY_WITH_TIMEOUT(client->auth()->currentUserId().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginOrSignUpScreen")), 10000);
        QVERIFY(!find(QStringLiteral("HomeScreen")));
    }

    // The deletion refused by the backend, or the backend not reached: the
    // progress closes, the bar says why in the default colour, and the agent
    // stays signed in with his account.
    void deletionFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("backend not reached") << QStringLiteral("stopped") << QStringLiteral("حدث خطأ: ");
        // Another installation on the same address: it trusts neither the
        // application's key nor the agent's token, and refuses with a JSON body.
        QTest::newRow("function refuses") << QStringLiteral("stranger") << QStringLiteral("فشل الحذف: ");
    }
    void deletionFailures()
    {
        QFETCH(QString, failure);
        QFETCH(QString, prefix);
        newAgent();
        const quint16 port = server->port();
        server->stop();
        QTemporaryDir strangerDir;
        std::unique_ptr<sbserver::LocalBackend> stranger;
        // The next tests need the backend back, whatever happens here.
        auto restore = qScopeGuard([&] {
            stranger.reset();
            if (!server->isRunning())
                server->start();
        });
        if (failure == QLatin1String("stranger")) {
            stranger = std::make_unique<sbserver::LocalBackend>(serverOptions(strangerDir.path(), port));
            QString error;
            QVERIFY2(stranger->start(&error), qPrintable(error));
        }

        QVERIFY(uitest::tap(reveal(QStringLiteral("deleteAccountButton"))));
        QTRY_VERIFY(button(QStringLiteral("حذف نهائي")));
        QVERIFY(label(QStringLiteral("حذف الحساب نهائياً")));
        QVERIFY(label(QStringLiteral(
            "هل أنت متأكد؟ سيتم حذف جميع بياناتك والمشتركين والسجلات ولن تتمكن من استرجاعها أبداً.")));
        QVERIFY(uitest::tap(button(QStringLiteral("حذف نهائي"))));
        QTRY_VERIFY2_WITH_TIMEOUT(bar->shown() && bar->text().startsWith(prefix), qPrintable(bar->text()),
                                  15000);
        QCOMPARE(bar->kind(), MessageBar::Notice);
        const QString details = bar->text().mid(prefix.size());
        if (failure == QLatin1String("stranger")) {
            // The reply's message, never its raw body.
            QVERIFY2(!details.isEmpty() && !details.contains(QLatin1Char('{')), qPrintable(bar->text()));
        } else {
            QVERIFY2(!details.isEmpty(), qPrintable(bar->text()));
        }
        QTRY_VERIFY(!shown(QStringLiteral("deletionProgress")));

        restore.dismiss();
        stranger.reset();
        QString error;
        QVERIFY2(server->start(&error), qPrintable(error));
        QVERIFY(!client->auth()->currentUserId().isEmpty());
        QVERIFY(homeOnTop());
        // The account is still there: the agent signs in again.
        QCoro::waitFor(client->auth()->signOut());
        QCOMPARE(QCoro::waitFor(signInFailure(client->auth(), email, password)), QString());
        QVERIFY(!client->auth()->currentUserId().isEmpty());
    }

    // "تراجع" deletes nothing; "حذف نهائي" deletes the account: the progress,
    // the green bar, then sign-out, and the account can no longer sign in.
    void deletionSignsOut()
    {
        newAgent();
        QVERIFY(uitest::tap(reveal(QStringLiteral("deleteAccountButton"))));
        QTRY_VERIFY(button(QStringLiteral("تراجع")));
        QVERIFY(uitest::tap(button(QStringLiteral("تراجع"))));
        QTRY_VERIFY(!button(QStringLiteral("حذف نهائي")));
        QVERIFY(!shown(QStringLiteral("deletionProgress")));

        QVERIFY(uitest::tap(reveal(QStringLiteral("deleteAccountButton"))));
        QTRY_VERIFY(button(QStringLiteral("حذف نهائي")));
        QVERIFY(uitest::tap(button(QStringLiteral("حذف نهائي"))));
        QVERIFY(shown(QStringLiteral("deletionProgress")));
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown() && bar->text() == QStringLiteral("تم حذف الحساب بنجاح"), 10000);
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(bar->duration(), 2000);
        QTRY_VERIFY(!shown(QStringLiteral("deletionProgress")));
        QTRY_VERIFY_WITH_TIMEOUT(client->auth()->currentUserId().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(find(QStringLiteral("LoginOrSignUpScreen")), 10000);

        QCOMPARE(QCoro::waitFor(signInFailure(client->auth(), email, password)),
                 QStringLiteral("invalid_credentials"));
        QVERIFY(client->auth()->currentUserId().isEmpty());
    }
};

QTEST_MAIN(TestHomeActions)
#include "tst_home_actions.moc"
