// The session gate and the application root against the real built-in backend:
// sign-up, sign-out and sign-in through the real client swap the screens.

#include "providers/NavigationProvider.h"
#include "services/Services.h"
#include "services/backend/SupabaseClient.h"
#include "support/UiWindow.h"

#include <LocalBackend.h>
#include <QCoroTask>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// A statically linked QML module is kept by the linker only if something refers to its plugin
// class. This macro is that reference, and both Main.qml and the helper's `import Sunbulon` need
// the module.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {
const QString kPassword = QStringLiteral("secret-pass-1");
}

// The backend, client and services last for the whole run, while run, engine and window are made
// anew for each test function by init() and cleanup(). Members are destroyed in reverse order, so
// the engine goes before run, and the client before the backend.
class TestSession : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dataDir;
    std::unique_ptr<sbserver::LocalBackend> backend;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
    std::unique_ptr<uitest::RunObjects> run;
    // Borrowed from run, so it is valid only between init() and cleanup().
    NavigationProvider *nav = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow *window = nullptr;
    // Keeps counting across test functions: they share one database, so a reused address would
    // meet an existing account.
    int accounts = 0;

    sb::AuthClient *auth() const { return client->auth(); }
    QQuickItem *root() const { return window->contentItem(); }
    // Gives an empty string while there is no tab body or it has no child, so QTRY_COMPARE can
    // poll it during a screen change.
    QString tabScreenName() const
    {
        auto *body = uitest::find(root(), QStringLiteral("tabBody"));
        return body && !body->childItems().isEmpty() ? body->childItems().constFirst()->objectName()
                                                     : QString();
    }
    bool mainScreenShown() const { return uitest::find(root(), QStringLiteral("MainScreen")) != nullptr; }
    bool tabBarShown() const { return uitest::find(root(), QStringLiteral("mainTabBar")) != nullptr; }

    // The returned engine owns the window put in `out`, so the pointer dangles once that engine is
    // destroyed. load() returns nothing; a failed load shows up as a null `out`, which callers
    // must check.
    std::unique_ptr<QQmlApplicationEngine> loadRoot(QQuickWindow **out)
    {
        auto e = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*e);
        e->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        *out = e->rootObjects().isEmpty() ? nullptr
                                          : qobject_cast<QQuickWindow *>(e->rootObjects().constFirst());
        return e;
    }

    QString signUpNewAgent()
    {
        const QString email = QStringLiteral("agent%1@example.com").arg(++accounts);
        const sb::SignUpResult result = QCoro::waitFor(auth()->signUp(email, kPassword));
        // QVERIFY cannot be used here, since it returns without a value and this function returns
        // a QString. qFatal ends the whole test program instead.
        if (!result.session)
            qFatal("the built-in backend gave no session on sign-up");
        return email;
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        QCoreApplication::setApplicationName(QStringLiteral("sunbulon-ui-session-test"));
        QVERIFY(dataDir.isValid());
        sbserver::ServerOptions options;
        options.databasePath = dataDir.filePath(QStringLiteral("backend.sqlite"));
        options.dataDir = dataDir.path();
        backend = std::make_unique<sbserver::LocalBackend>(options);
        QString error;
        QVERIFY2(backend->start(&error), qPrintable(error));

        // This local hides the member of the same name, hence `this->client` below. The address
        // and key are read only after the backend has started.
        sb::SupabaseClient::Options client;
        client.url = backend->baseUrl();
        client.anonKey = backend->anonKey();
        client.storageKey = QStringLiteral("ui-session-test");
        client.useCredentialStore = false;
        this->client = std::make_unique<sb::SupabaseClient>(client);
        QCoro::waitFor(this->client->start());
        services = std::make_unique<Services>(this->client.get());
        // A session left by an earlier run must not stand in for this run's.
        QCoro::waitFor(auth()->signOut());
        QVERIFY(!auth()->currentSession());
    }

    void init()
    {
        run = std::make_unique<uitest::RunObjects>(services.get());
        nav = &run->navigation;
        engine = loadRoot(&window);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    // Qt Test calls this after a failed test too, so it copes with being signed in or out. The
    // engine goes first, taking the window and its QML with it before the sign-out and before the
    // objects in run are destroyed.
    void cleanup()
    {
        engine.reset();
        window = nullptr;
        if (auth()->currentSession())
            QCoro::waitFor(auth()->signOut());
        nav = nullptr;
        run.reset();
    }

    void cleanupTestCase() { backend->stop(); }

    void rootIsTheTitledWindow()
    {
        QCOMPARE(window->title(), QStringLiteral(" سنبلون "));
        QCOMPARE(QGuiApplication::layoutDirection(), Qt::RightToLeft);
        QCOMPARE(QLocale().language(), QLocale::Arabic);
    }

    void noSessionShowsSignInPlaceWithoutTabBar()
    {
        QVERIFY(uitest::find(root(), QStringLiteral("gatePlace")));
        // The checks below are for absence and would pass at once, so a screen that wrongly
        // appears a little late gets 50 ms to show itself.
        QTest::qWait(50);
        QVERIFY(!mainScreenShown());
        QVERIFY(!tabBarShown());
    }

    void signingUpShowsMainScreenOnFamiliesTab()
    {
        signUpNewAgent();
        QTRY_VERIFY(mainScreenShown());
        QVERIFY(tabBarShown());
        QCOMPARE(tabScreenName(), QStringLiteral("SubscribersScreen"));
        // run is new for each test, so this is the starting tab and not one left by an earlier
        // test.
        QCOMPARE(nav->selectedIndex(), 1);
        // For looking at the screen by hand: SUNBULON_UI_SHOTS=<folder>.
        const QString shots = qEnvironmentVariable("SUNBULON_UI_SHOTS");
        if (!shots.isEmpty()) {
            QTest::qWait(500);
            window->grabWindow().save(shots + QStringLiteral("/main-screen.png"));
        }
    }

    // Sign-out brings the sign-in place back; the next sign-in returns to the
    // tab last held, within the same run.
    void navigationSurvivesSignOutAndSignIn()
    {
        const QString email = signUpNewAgent();
        QTRY_VERIFY(mainScreenShown());
        // A tab other than the starting one: otherwise the last comparison would also pass if
        // signing out had reset the selection.
        nav->setIndex(NavigationProvider::HistoryTab);
        QTRY_COMPARE(tabScreenName(), QStringLiteral("HistoryScreen"));

        QCoro::waitFor(auth()->signOut());
        QTRY_VERIFY(!mainScreenShown());
        QVERIFY(!tabBarShown());

        QCoro::waitFor(auth()->signInWithPassword(email, kPassword));
        QTRY_VERIFY(mainScreenShown());
        QCOMPARE(tabScreenName(), QStringLiteral("HistoryScreen"));
    }

    // A root made while a session exists (a restart with a stored session)
    // shows the main screen straight away, with no sign-in place first.
    void existingSessionShowsMainScreenAtOnce()
    {
        signUpNewAgent();
        QQuickWindow *second = nullptr;
        // `other` must stay in scope, as it owns the second window. Both engines work with the
        // same session and the same run objects.
        auto other = loadRoot(&second);
        QVERIFY(second);
        // Deliberately not QTRY_VERIFY, which would also accept a main screen that only later
        // replaced the sign-in place.
        QVERIFY(uitest::find(second->contentItem(), QStringLiteral("MainScreen")));
    }

    // Screens pushed above the gate close, without a result, when the agent signs out.
    void signOutClosesPushedScreens()
    {
        signUpNewAgent();
        QTRY_VERIFY(mainScreenShown());
        // Built on the window's own engine because QML singletons are created per engine; an
        // AppNavigator from another engine need not reach this window.
        QQmlComponent helper(engine.get());
        helper.setData(R"(
            import QtQuick
            import QtQuick.Controls
            import Sunbulon
            QtObject {
                property string outcome: "open"
                property Component page: Page { objectName: "pushedPage" }
                function open() {
                    AppNavigator.push(page, {}, function (result) { outcome = "closed:" + result })
                }
            })",
                       QUrl());
        // create() hands ownership to the caller. The pushed page's Component belongs to this
        // object, so it has to outlive the page.
        std::unique_ptr<QObject> pusher(helper.create());
        QVERIFY2(pusher, qPrintable(uitest::describe(helper.errors())));
        QMetaObject::invokeMethod(pusher.get(), "open");
        QTRY_VERIFY(uitest::find(root(), QStringLiteral("pushedPage")));

        QCoro::waitFor(auth()->signOut());
        // A callback called without a value makes "closed:" + undefined, which is
        // "closed:undefined"; a null result would read "closed:null".
        QTRY_COMPARE(pusher->property("outcome").toString(), QStringLiteral("closed:undefined"));
        QTRY_VERIFY(!uitest::find(root(), QStringLiteral("pushedPage")));
        QVERIFY(!mainScreenShown());
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
