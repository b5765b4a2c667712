// The real sign-in screen inside the application root, on the offscreen
// platform, against the built-in backend: sign in, sign up, the legal pages,
// and screenshots of both modes and of the legal pages.

#include "AuthFixture.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"
#include "services/AppSettings.h"
#include "services/Services.h"
#include "services/backend/SupabaseClient.h"
#include "support/UiWindow.h"

#include <QCoroTask>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <memory>

// Drives the application's real window with taps and key presses and reads the outcome from the
// items on screen, found by object name. startApplication builds a backend, a client, the
// services, the run's objects and the QML root, in that order, and endApplication takes the
// application down from the QML side first. The tests run in sequence on this shared state: the
// sign-up test begins by leaving the session the sign-in test opened, and the confirmation test
// starts a new application that the legal page test then uses. Screens change after network
// replies and transitions, so most steps poll until the expected state appears.
Q_IMPORT_QML_PLUGIN(SunbulonPlugin)

namespace {

// A shown text item under `item` whose text starts with `start`.
bool showsTextStarting(QQuickItem *item, const QString &start)
{
    // A hidden item ends the search of its whole branch, so text counts only where its parents are
    // shown too.
    if (!item || !item->isVisible())
        return false;
    // The class is compared by name because QQuickText belongs to Qt's private headers. Types
    // derived from it match as well.
    if (item->inherits("QQuickText") && item->property("text").toString().startsWith(start))
        return true;
    const auto children = item->childItems();
    for (QQuickItem *child : children)
        if (showsTextStarting(child, start))
            return true;
    return false;
}

} // namespace

class TestAuthScreen : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<authtest::Backend> backend;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
    // Filled once in initTestCase and handed to the run's objects at every start, so the texts
    // stay the same when the application is started again.
    AppSettings::Values values;
    std::unique_ptr<uitest::RunObjects> run;
    // Points into run and is valid only as long as that object lives; it is set and cleared
    // together with it.
    MessageBar *bar = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The QML root object, owned by the engine. A new start replaces both, so item pointers must
    // not be kept across startApplication.
    QQuickWindow *window = nullptr;

    QQuickItem *find(const QString &name) const { return uitest::find(window->contentItem(), name); }
    QQuickItem *overlayFind(const QString &name) const
    {
        // Dialogs live in the window's overlay.
        return uitest::find(window, name);
    }
    // The object name of the first item in the gate's place, or an empty string while there is
    // none. That lets a polling comparison go on through the moment in which the gate changes
    // screens.
    QString gateScreen() const
    {
        auto *place = find(QStringLiteral("gatePlace"));
        auto *item = place ? place->childItems().value(0) : nullptr;
        return item ? item->objectName() : QString();
    }
    // The item on top of the application's stack, or null when the stack is not found. Callers
    // check for null because they poll while pages come and go.
    QQuickItem *topScreen() const
    {
        auto *stack = find(QStringLiteral("appStack"));
        return stack ? qvariant_cast<QQuickItem *>(stack->property("currentItem")) : nullptr;
    }

    void type(const QString &field, const QString &text)
    {
        auto *input = find(field + QStringLiteral("Input"));
        QVERIFY(input);
        QVERIFY(uitest::tap(input));
        // Key clicks go to the window, which passes them to the item with active focus, so typing
        // must wait for the focus to arrive.
        QTRY_VERIFY(input->hasActiveFocus());
        // Emptied first, since the fields keep their text between steps and the new characters
        // would be added to it.
        input->setProperty("text", QString());
        for (QChar c : text) // plain ASCII here
            QTest::keyClick(window, c.toLatin1());
        QCOMPARE(input->property("text").toString(), text);
    }

    void press(const QString &name)
    {
        auto *item = find(name);
        QVERIFY2(item, qPrintable(name));
        QVERIFY2(uitest::tap(item), qPrintable(name));
    }

    void screenshot(const QString &name)
    {
        // Waiting also runs the event loop, without which no further frame would be drawn.
        QTest::qWait(50); // one more frame after the last change
        const QImage image = window->grabWindow();
        QVERIFY(!image.isNull());
        const QString dir = QStringLiteral(SCREENSHOT_DIR);
        // Creates the folder with its parents if need be; grabbed images of the same name are
        // overwritten.
        QDir().mkpath(dir);
        QVERIFY(image.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
    }

    // Opens a legal page from its link, checks it, and closes it with back.
    void openAndCloseLegalPage(const QString &link, const QString &screen, const QString &heading,
                               const QString &picture)
    {
        press(link);
        QTRY_COMPARE(topScreen() ? topScreen()->objectName() : QString(), screen);
        auto *page = topScreen();
        QCOMPARE(uitest::find(page, QStringLiteral("legalHeading"))->property("text").toString(), heading);
        // The sections are drawn, not only listed.
        QTRY_VERIFY(showsTextStarting(page, QStringLiteral("١. ")));
        // The stack is busy while its transition runs. Waiting for it gives a picture of the page
        // at rest, and the back button is tapped only when the page has settled.
        QTRY_VERIFY(!find(QStringLiteral("appStack"))->property("busy").toBool());
        screenshot(picture);
        QVERIFY(uitest::tap(uitest::find(page, QStringLiteral("backButton"))));
        QTRY_COMPARE(topScreen() ? topScreen()->objectName() : QString(), QStringLiteral("AuthGate"));
        // The caller presses the next link right after this, so the closing transition has to be
        // over too.
        QTRY_VERIFY(!find(QStringLiteral("appStack"))->property("busy").toBool());
        QCOMPARE(gateScreen(), QStringLiteral("LoginOrSignUpScreen"));
    }

    // Closes the root and ends the client of the run, dropping its stored session.
    void endApplication()
    {
        // The QML objects go first, as they work with the run's objects and services. The client
        // signs out while its backend still runs, and then the run's objects, the services and the
        // client go, in reverse order of their making. With nothing started, the function has
        // nothing to do, which is the case at the first start.
        engine.reset();
        if (client) {
            if (client->auth()->currentSession())
                QCoro::waitFor(client->auth()->signOut());
            run.reset();
            bar = nullptr;
            services.reset();
            client.reset();
        }
    }

    // The application root on a fresh built-in backend, with the client of
    // the run pointed at it and one agent account ready to sign in.
    void startApplication(bool requireEmailConfirmation)
    {
        endApplication();
        // Replaces the previous backend only now, after the old client has signed out from it.
        backend = std::make_unique<authtest::Backend>(requireEmailConfirmation);
        client = backend->client();
        QCoro::waitFor(client->start());
        // The start must find no stored session, or the gate would not open on the sign-in screen
        // the tests expect.
        QVERIFY(!client->auth()->currentSession());
        services = std::make_unique<Services>(client.get());
        run = std::make_unique<uitest::RunObjects>(services.get(), values);
        bar = &run->messageBar;

        // The account is made through a second client, whose session is its own, so the
        // application's client stays signed out.
        auto other = backend->client();
        QCoro::waitFor(other->start());
        QCoro::waitFor(other->auth()->signUp(QStringLiteral("agent@example.com"), QStringLiteral("secret1")));
        QCoro::waitFor(other->auth()->signOut());
        // The result is not checked: confirm answers false when the outbox holds no link for the
        // address, and the start goes on either way.
        backend->confirm(QStringLiteral("agent@example.com"));

        engine = std::make_unique<QQmlApplicationEngine>();
        sbui::setUpEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/Main.qml")));
        // A QML file that fails to load leaves this list empty.
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().constFirst());
        QVERIFY(window);
        // Taps and grabbed images need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

private Q_SLOTS:
    void initTestCase()
    {
        uitest::setUpOnce();
        // Set before startApplication, which passes the values on when it makes the run's objects.
        values.supportNumber = QStringLiteral("9647700000000");
        values.signinNotice = QStringLiteral("للوكلاء المعتمدين فقط. بياناتك محفوظة ومشفرة.");
        values.contactEmail = QStringLiteral("support@sunbulon.example");
        startApplication(false);
    }

    void cleanupTestCase() { endApplication(); }

    // Sign-in mode as it opens, then the form filled and "دخول" pressed: the
    // gate shows the main screen by itself.
    void signInReachesMainScreen()
    {
        QCOMPARE(gateScreen(), QStringLiteral("LoginOrSignUpScreen"));
        QCOMPARE(find(QStringLiteral("title"))->property("text").toString(),
                 QStringLiteral("تسجيل دخول الوكيل"));
        QVERIFY(!find(QStringLiteral("consentLine"))->isVisible());
        QCOMPARE(find(QStringLiteral("noticeLine"))->property("text").toString(),
                 run->settings.signinNotice());
        screenshot(QStringLiteral("signin"));

        // Nothing typed: the two field messages.
        press(QStringLiteral("submitButton"));
        QTRY_VERIFY(find(QStringLiteral("emailFieldError"))->isVisible());
        QVERIFY(find(QStringLiteral("passwordFieldError"))->isVisible());
        screenshot(QStringLiteral("signin-empty"));

        type(QStringLiteral("emailField"), QStringLiteral("agent@example.com"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
        press(QStringLiteral("submitButton"));
        // Nothing here moves to the next screen: the gate follows the session. The longer timeout
        // covers the round trip to the backend and the loading of the main screen.
        QTRY_COMPARE_WITH_TIMEOUT(gateScreen(), QStringLiteral("MainScreen"), 20000);
        QVERIFY(!bar->shown());
    }

    // Signed out again: sign-up mode, the legal pages from the links, then a
    // sign-up that leads straight into the main screen (accounts confirmed at once).
    void signUpWithLegalPages()
    {
        QCoro::waitFor(client->auth()->signOut());
        QTRY_COMPARE(gateScreen(), QStringLiteral("LoginOrSignUpScreen"));

        // Typed before the mode is switched, so that the check below can show that switching keeps
        // the fields.
        type(QStringLiteral("emailField"), QStringLiteral("new.agent@example.com"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
        press(QStringLiteral("switchModeButton"));
        QTRY_VERIFY(find(QStringLiteral("consentLine"))->isVisible());
        QCOMPARE(find(QStringLiteral("title"))->property("text").toString(),
                 QStringLiteral("إنشاء حساب وكيل جديد"));
        // The switch kept what was typed.
        QCOMPARE(find(QStringLiteral("emailFieldInput"))->property("text").toString(),
                 QStringLiteral("new.agent@example.com"));

        // Not ticked: only the orange refusal.
        press(QStringLiteral("submitButton"));
        QTRY_VERIFY(bar->shown());
        QCOMPARE(bar->kind(), MessageBar::Warning);
        screenshot(QStringLiteral("signup-terms-refused"));
        // Hidden here, so that the last check of this test speaks of messages raised after the
        // refusal.
        bar->hide();

        openAndCloseLegalPage(QStringLiteral("termsLink"), QStringLiteral("TermsOfServiceScreen"),
                              QStringLiteral("شروط الخدمة لتطبيق \"سنبلون\""), QStringLiteral("terms"));
        openAndCloseLegalPage(QStringLiteral("privacyLink"), QStringLiteral("PrivacyPolicyScreen"),
                              QStringLiteral("سياسة الخصوصية لتطبيق \"سنبلون\""), QStringLiteral("privacy"));

        press(QStringLiteral("termsCheckBox"));
        QTRY_VERIFY(find(QStringLiteral("termsCheckBox"))->property("checked").toBool());
        screenshot(QStringLiteral("signup"));
        press(QStringLiteral("submitButton"));
        QTRY_COMPARE_WITH_TIMEOUT(gateScreen(), QStringLiteral("MainScreen"), 20000);
        QVERIFY(!bar->shown());
    }

    // With e-mail confirmation on: the sign-up shows the confirmation dialog;
    // "حسناً" returns to sign-in with the fields kept; after the link, "دخول"
    // reaches the main screen.
    void signUpWithEmailConfirmation()
    {
        // The setting belongs to the backend, so the whole application is started anew on another
        // one, signed out and with empty fields.
        startApplication(true);
        QCOMPARE(gateScreen(), QStringLiteral("LoginOrSignUpScreen"));
        press(QStringLiteral("switchModeButton"));
        QTRY_VERIFY(find(QStringLiteral("consentLine"))->isVisible());
        type(QStringLiteral("emailField"), QStringLiteral("confirm.me@example.com"));
        type(QStringLiteral("passwordField"), QStringLiteral("secret1"));
        press(QStringLiteral("termsCheckBox"));
        press(QStringLiteral("submitButton"));

        QQuickItem *ok = nullptr;
        // The assignment sits inside the polled condition: the button is looked up again on each
        // try, until it exists and is visible, and then kept for the tap.
        QTRY_VERIFY_WITH_TIMEOUT(
            (ok = uitest::find(window, QStringLiteral("confirmationOk"))) && ok->isVisible(), 20000);
        // Looked up as a QObject, since a Qt Quick popup is not an item itself.
        auto *dialog = uitest::find<QObject>(window->contentItem(), QStringLiteral("confirmationDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool()); // its opening transition is over
        screenshot(QStringLiteral("signup-confirmation"));
        QVERIFY(find(QStringLiteral("submitBusy"))->isVisible()); // busy until the dialog closes
        QVERIFY(uitest::tap(ok));

        QTRY_COMPARE(find(QStringLiteral("title"))->property("text").toString(),
                     QStringLiteral("تسجيل دخول الوكيل"));
        QTRY_VERIFY(!find(QStringLiteral("submitBusy"))->isVisible());
        QCOMPARE(find(QStringLiteral("emailFieldInput"))->property("text").toString(),
                 QStringLiteral("confirm.me@example.com"));
        QCOMPARE(find(QStringLiteral("passwordFieldInput"))->property("text").toString(),
                 QStringLiteral("secret1"));
        QCOMPARE(gateScreen(), QStringLiteral("LoginOrSignUpScreen"));

        // Both fields still hold what was typed before the sign-up, so after the confirmation a
        // single press is enough to sign in.
        QVERIFY(backend->confirm(QStringLiteral("confirm.me@example.com")));
        press(QStringLiteral("submitButton"));
        QTRY_COMPARE_WITH_TIMEOUT(gateScreen(), QStringLiteral("MainScreen"), 20000);
    }

    // The legal pages hold their ten sections, the last one with the contact e-mail.
    void legalPagesHoldTenSections_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("privacy") << QStringLiteral("PrivacyPolicyScreen.qml");
        QTest::newRow("terms") << QStringLiteral("TermsOfServiceScreen.qml");
    }

    void legalPagesHoldTenSections()
    {
        QFETCH(QString, file);
        // The page is created alone, without a window, on the engine of the running application.
        // create() gives null on a QML error, and the message then lists the component's errors.
        QQmlComponent component(
            engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Sunbulon/presentation/screens/legal/") + file));
        std::unique_ptr<QObject> page(component.create());
        QVERIFY2(page, qPrintable(uitest::describe(component.errors())));
        const QVariantList blocks = page->property("blocks").toList();
        QStringList sections;
        QString last;
        for (const QVariant &b : blocks) {
            const QVariantMap block = b.toMap();
            QVERIFY(QStringList({"section", "paragraph", "bullet"}).contains(block.value("kind").toString()));
            QVERIFY(!block.value("text").toString().isEmpty());
            if (block.value("kind") == QLatin1String("section"))
                sections << block.value("text").toString();
            // Overwritten by each block, so after the loop it holds the text of the final one,
            // whatever its kind.
            last = block.value("text").toString();
        }
        const QStringList numbers = {"١.", "٢.", "٣.", "٤.", "٥.", "٦.", "٧.", "٨.", "٩.", "١٠."};
        // Comparing the sizes first keeps the index below in range, as a mismatch returns from the
        // test.
        QCOMPARE(sections.size(), numbers.size());
        for (int i = 0; i < numbers.size(); ++i)
            QVERIFY2(sections[i].startsWith(numbers[i] + QLatin1Char(' ')), qPrintable(sections[i]));
        // The page must take the address from the run's settings, where initTestCase put it, and
        // end its last block with it.
        QVERIFY(last.endsWith(run->settings.contactEmail()));
    }
};

// Makes a GUI application, which the window needs, unlike the dashboard's test.
QTEST_MAIN(TestAuthScreen)
#include "tst_auth_screen.moc"
