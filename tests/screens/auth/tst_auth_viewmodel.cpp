// The sign-in / sign-up view-model against the real built-in backend, with
// accounts confirmed at once and with e-mail confirmation required, and the
// support chat link.

#include "AuthFixture.h"
#include "DesktopHandlers.h"
#include "presentation/SupportChat.h"
#include "presentation/screens/auth/AuthGateViewModel.h"
#include "presentation/screens/auth/LoginOrSignUpViewModel.h"
#include "providers/MessageBar.h"
#include "services/AppSettings.h"
#include "services/AuthService.h"
#include "services/Services.h"
#include "services/SupportLink.h"

#include <QCoroTask>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <memory>

using Mode = LoginOrSignUpViewModel::Mode;
using Kind = MessageBar::Kind;

namespace {
// Seven characters, one over the minimum of six. registerAgent() gives this password to each
// account it makes, so a test signs in with it and fails with anything that differs after
// trimming.
const QString kPassword = QStringLiteral("secret1");
// Expected for a wrong password and for an unknown e-mail alike, so the text does not tell the two
// cases apart.
const QString kWrongCredentials = QStringLiteral("البريد الإلكتروني أو كلمة المرور غير صحيحة.");
const QString kNotConfirmed =
    QStringLiteral("الرجاء تفعيل حسابك أولاً عبر الرابط الذي تم إرساله إلى بريدك الإلكتروني.");
const QString kAlreadyRegistered = QStringLiteral("هذا البريد الإلكتروني مستخدم بالفعل.");
// Expected when the e-mail is empty or holds just blanks; text that is there but fails the pattern
// gets kInvalidEmail instead.
const QString kEnterEmail = QStringLiteral("الرجاء إدخال البريد الإلكتروني");
const QString kInvalidEmail = QStringLiteral("الرجاء إدخال بريد إلكتروني صالح");
// The field error, without a closing full stop. The text that errorMapping_data() expects for the
// backend's weak-password message ends in one, so the two strings are not interchangeable.
const QString kShortPassword = QStringLiteral("كلمة المرور يجب أن تكون 6 أحرف على الأقل");
const QString kAcceptTerms = QStringLiteral("الرجاء الموافقة على شروط الخدمة وسياسة الخصوصية");
} // namespace

// Receives the addresses the platform is asked to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Kept in call order and compared as a whole list, so a second opening of the same address
    // would fail the test too.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this slot by the string "open", so a rename or a change of parameter
    // still compiles but breaks the handler at run time.
    void open(const QUrl &url) { opened << url; }
};

// Qt Test runs the private slots, with init() and cleanup() around each data row. A test that
// needs the backend calls start() itself, because the confirmation mode differs between tests; a
// view-model is a local of the test and so is gone before cleanup() frees what wire() handed it.
class TestAuthViewModel : public QObject
{
    Q_OBJECT

private:
    // Declared in order of dependence: services keeps a pointer to client, and client talks to
    // backend. Members are destroyed in reverse, so each goes before what it relies on.
    std::unique_ptr<authtest::Backend> backend;
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
    std::unique_ptr<MessageBar> bar;

    // A fresh backend and client for each test.
    void start(bool confirmation)
    {
        // Services were built on the raw client pointer, so they go before the client, and both go
        // before the backend is replaced.
        services.reset();
        client.reset();
        backend = std::make_unique<authtest::Backend>(confirmation);
        useClient(backend->client());
    }

    // Takes ownership of the client, starts it and builds new services on it. Apart from start(),
    // unreachableBackend() calls it to swap in a client with another address while the backend
    // stays.
    void useClient(std::unique_ptr<sb::SupabaseClient> started)
    {
        // Must come before the assignment below, which destroys the old client that these services
        // still point to.
        services.reset();
        client = std::move(started);
        // waitFor() spins an event loop until the coroutine ends, so the services are built on a
        // client that has finished starting.
        QCoro::waitFor(client->start());
        services = std::make_unique<Services>(client.get());
    }

    // The screen's view-model on the test's services and bar.
    void wire(LoginOrSignUpViewModel &vm)
    {
        vm.setServices(services.get());
        vm.setMessageBar(bar.get());
    }

    // Submits and waits until the request (if one was sent) has ended.
    static void submit(LoginOrSignUpViewModel &vm)
    {
        QSignalSpy busy(&vm, &LoginOrSignUpViewModel::busyChanged);
        // Created before the submit call so that a signal emitted at any point of the request is
        // counted.
        QSignalSpy confirmation(&vm, &LoginOrSignUpViewModel::confirmationRequested);
        vm.submit();
        // Not busy here means that nothing was sent or that it has already ended. The second
        // condition is needed because a sign-up awaiting confirmation stays busy until
        // confirmationClosed(); waiting for busy alone would run into the 20-second limit.
        if (vm.busy())
            QTRY_VERIFY_WITH_TIMEOUT(!vm.busy() || !confirmation.isEmpty(), 20000);
    }

    // An account made straight on the backend, confirmed when the backend asks for it.
    void registerAgent(const QString &email, bool confirmed = true)
    {
        // A second client does the sign-up, so the test's own client stays signed out and its
        // session state is untouched.
        auto other = backend->client();
        QCoro::waitFor(other->start());
        QCoro::waitFor(other->auth()->signUp(email, kPassword));
        // On a backend that confirms at once, signing up also opens a session, which is closed
        // here.
        QCoro::waitFor(other->auth()->signOut());
        if (confirmed)
            backend->confirm(email);
    }

    // Asks the client, not the view-model, so it shows what the request really achieved. Valid
    // after start(), since it dereferences client.
    bool signedIn() const { return client->auth()->currentSession().has_value(); }

private Q_SLOTS:
    // Runs once before the first test and sends Qt's standard writable locations to test
    // directories, away from the user's own data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // A new bar for each row, so a message from an earlier one cannot satisfy a check.
    void init() { bar = std::make_unique<MessageBar>(); }

    // Runs after failed rows as well. Tests such as errorMapping() never call start(), so client
    // may be null here. Signing out has to come first, while client and backend still exist.
    void cleanup()
    {
        // Drop a session left by the test, with its stored copy.
        if (client && client->auth()->currentSession())
            QCoro::waitFor(client->auth()->signOut());
        services.reset();
        client.reset();
        backend.reset();
        bar.reset();
    }

    // Field checks happen only on submit; a form that fails them, or a sign-up
    // without the terms accepted, sends nothing (busy never set).
    void validation_data()
    {
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("terms");
        QTest::addColumn<QString>("emailError");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<bool>("sent");
        // An int instead of Kind so that -1 fits beside the enumerators; rows and validation()
        // both cast with int() before comparing.
        QTest::addColumn<int>("barKind"); // -1: no bar
        QTest::addColumn<QString>("barText");
        QTest::addColumn<bool>("signedIn");

        // Serves both as empty input and as "no error expected", depending on the column.
        const QString none;
        const QString ok = QStringLiteral("agent@example.com");
        // Both errors are expected together: a bad e-mail does not stop the password from being
        // checked.
        QTest::newRow("empty form") << Mode::SignIn << none << none << false << kEnterEmail << kShortPassword
                                    << false << -1 << none << false;
        QTest::newRow("blank e-mail") << Mode::SignIn << QStringLiteral("   ") << kPassword << false
                                      << kEnterEmail << none << false << -1 << none << false;
        // One below the limit: 5 characters are refused, 6 pass, as the row with 6 blanks shows.
        QTest::newRow("5-character password") << Mode::SignIn << ok << QStringLiteral("12345") << false
                                              << none << kShortPassword << false << -1 << none << false;
        // Refused, although trailing blanks are accepted further down: the pattern is applied to
        // the text before trimming, and a match has to begin at its first character.
        QTest::newRow("leading blank in e-mail")
            << Mode::SignIn << (QLatin1Char(' ') + ok) << kPassword << false << kInvalidEmail << none << false
            << -1 << none << false;
        QTest::newRow("no dot in domain") << Mode::SignIn << QStringLiteral("agent@example") << kPassword
                                          << false << kInvalidEmail << none << false << -1 << none << false;
        QTest::newRow("hyphen before the dot")
            << Mode::SignIn << QStringLiteral("agent@my-host.com") << kPassword << false << kInvalidEmail
            << none << false << -1 << none << false;
        QTest::newRow("digit top-level domain")
            << Mode::SignIn << QStringLiteral("agent@host.1") << kPassword << false << kInvalidEmail << none
            << false << -1 << none << false;
        QTest::newRow("Arabic before @") << Mode::SignIn << QStringLiteral("وكيل@example.com") << kPassword
                                         << false << kInvalidEmail << none << false << -1 << none << false;
        QTest::newRow("two @") << Mode::SignIn << QStringLiteral("agent@@example.com") << kPassword << false
                               << kInvalidEmail << none << false << -1 << none << false;
        // The terms are accepted here, so the field errors alone hold the form back.
        QTest::newRow("both fields wrong")
            << Mode::SignUp << QStringLiteral("agent") << QStringLiteral("abc") << true << kInvalidEmail
            << kShortPassword << false << -1 << none << false;
        // Both fields are valid, which leaves the terms as the one reason to stop. It is reported
        // in the bar, not at a field. Sign-in rows pass with the terms unticked, so the check
        // belongs to sign-up.
        QTest::newRow("terms not accepted") << Mode::SignUp << ok << kPassword << false << none << none
                                            << false << int(Kind::Warning) << kAcceptTerms << false;

        // Passing the checks: the request goes out, trimmed.
        QTest::newRow("trailing blank and text after the match")
            << Mode::SignIn << (ok + QStringLiteral("  ")) << kPassword << false << none << none << true << -1
            << none << true;
        // Signing in works because "  secret1 " goes out as "secret1", the password
        // registerAgent() used.
        QTest::newRow("password sent trimmed") << Mode::SignIn << ok << QStringLiteral("  secret1 ") << false
                                               << none << none << true << -1 << none << true;
        // The length is counted before trimming: 6 blanks reach the minimum of 6, then shrink to
        // an empty password. The backend's refusal matches no known fragment, so its English text
        // is shown as it came. The address is a new one, which keeps "already registered" out of
        // the result.
        QTest::newRow("6 blanks pass the check and are sent empty")
            << Mode::SignUp << QStringLiteral("new@example.com") << QStringLiteral("      ") << true << none
            << none << true << int(Kind::Failure) << QStringLiteral("Signup requires a valid password")
            << false;
        // No such account exists, so the wrong-credentials answer is the proof that the address
        // passed the check and reached the backend.
        QTest::newRow("subdomain, upper case")
            << Mode::SignIn << QStringLiteral("Agent@Mail.Example.COM") << kPassword << false << none << none
            << true << int(Kind::Failure) << kWrongCredentials << false;
        // In ASCII the span from + to / is + , - . / and the address uses all five before the @,
        // so the comma and slash are covered as well.
        QTest::newRow("range +-/ and symbols before @")
            << Mode::SignIn << QStringLiteral("a,b/c+d-e.f!#$%&'*=?^_`{|}~@x.io") << kPassword << false
            << none << none << true << int(Kind::Failure) << kWrongCredentials << false;
    }

    void validation()
    {
        QFETCH(Mode, mode);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(bool, terms);
        QFETCH(QString, emailError);
        QFETCH(QString, passwordError);
        QFETCH(bool, sent);
        QFETCH(int, barKind);
        QFETCH(QString, barText);
        QFETCH(bool, signedIn);

        start(false);
        registerAgent(QStringLiteral("agent@example.com"));
        LoginOrSignUpViewModel vm;
        wire(vm);
        // A new view-model starts in sign-in mode, so one switch gives sign-up.
        if (mode == Mode::SignUp)
            vm.switchMode();
        vm.setEmail(email);
        vm.setPassword(password);
        vm.setTermsAccepted(terms);
        QVERIFY(vm.emailError().isEmpty() && vm.passwordError().isEmpty()); // nothing before the press

        // Separate from the spy inside submit(), which is gone when that returns. One busyChanged
        // is enough to show that a request went out.
        QSignalSpy busy(&vm, &LoginOrSignUpViewModel::busyChanged);
        submit(vm);
        QCOMPARE(vm.emailError(), emailError);
        QCOMPARE(vm.passwordError(), passwordError);
        QCOMPARE(!busy.isEmpty(), sent);
        QVERIFY(!vm.busy());
        QCOMPARE(bar->shown(), barKind >= 0);
        if (barKind >= 0) {
            QCOMPARE(int(bar->kind()), barKind);
            QCOMPARE(bar->text(), barText);
        }
        // "this->" is needed because the fetched column signedIn hides the member function of that
        // name.
        QCOMPARE(this->signedIn(), signedIn);
        // The form is left as typed.
        QCOMPARE(vm.mode(), mode);
        QCOMPARE(vm.email(), email);
        QCOMPARE(vm.password(), password);
    }

    // Authentication failures in red, mapped to Arabic; mode and fields stay.
    void failures_data()
    {
        QTest::addColumn<bool>("confirmation");
        QTest::addColumn<bool>(
            "registered"); // an account exists for the e-mail (not confirmed when confirmation is on)
        QTest::addColumn<Mode>("mode");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");

        QTest::newRow("wrong password")
            << false << true << Mode::SignIn << QStringLiteral("wrong-password") << kWrongCredentials;
        QTest::newRow("unknown e-mail") << false << false << Mode::SignIn << kPassword << kWrongCredentials;
        QTest::newRow("already registered")
            << false << true << Mode::SignUp << kPassword << kAlreadyRegistered;
        QTest::newRow("unconfirmed e-mail") << true << true << Mode::SignIn << kPassword << kNotConfirmed;
        // Together with the row above: the same unconfirmed account gives the "not confirmed" text
        // just when the password is right.
        QTest::newRow("wrong password, unconfirmed")
            << true << true << Mode::SignIn << QStringLiteral("wrong-password") << kWrongCredentials;
    }

    void failures()
    {
        QFETCH(bool, confirmation);
        QFETCH(bool, registered);
        QFETCH(Mode, mode);
        QFETCH(QString, password);
        QFETCH(QString, shown);

        start(confirmation);
        const QString email = QStringLiteral("agent@example.com");
        // With confirmation on, the account stays pending; with it off, the account is usable at
        // once and the flag changes nothing.
        if (registered)
            registerAgent(email, /*confirmed=*/false);
        LoginOrSignUpViewModel vm;
        wire(vm);
        if (mode == Mode::SignUp)
            vm.switchMode();
        vm.setEmail(email);
        vm.setPassword(password);
        // Without this the sign-up row would stop at the terms warning and never reach the
        // backend.
        vm.setTermsAccepted(true);
        QSignalSpy confirmationAsked(&vm, &LoginOrSignUpViewModel::confirmationRequested);
        submit(vm);
        QVERIFY(!vm.busy());
        QVERIFY(bar->shown());
        QCOMPARE(bar->kind(), Kind::Failure);
        QCOMPARE(bar->text(), shown);
        QCOMPARE(bar->duration(), 4000);
        QCOMPARE(vm.mode(), mode);
        QCOMPARE(vm.email(), email);
        QCOMPARE(vm.password(), password);
        QVERIFY(confirmationAsked.isEmpty());
        QVERIFY(!signedIn());
    }

    // With accounts confirmed at once, a sign-up signs in (the gate then shows
    // the main screen); with confirmation on, the dialog is asked for, and its
    // closing returns to sign-in with the fields kept; the link then lets the
    // agent in.
    void signUpThenSignIn_data()
    {
        QTest::addColumn<bool>("confirmation");
        QTest::newRow("confirmed at once") << false;
        QTest::newRow("e-mail confirmation") << true;
    }

    void signUpThenSignIn()
    {
        QFETCH(bool, confirmation);
        start(confirmation);
        const QString email = QStringLiteral("new.agent@example.com");

        LoginOrSignUpViewModel vm;
        wire(vm);
        vm.switchMode();
        vm.setEmail(QStringLiteral("  ") + email + QStringLiteral(" "));
        vm.setPassword(kPassword);
        vm.setTermsAccepted(true);
        QSignalSpy confirmationAsked(&vm, &LoginOrSignUpViewModel::confirmationRequested);
        // This press fails the field check and creates no account, so the next one is the real
        // sign-up for the address.
        submit(vm);
        QCOMPARE(vm.emailError(), kInvalidEmail); // the leading blank
        QVERIFY(confirmationAsked.isEmpty());
        vm.setEmail(email + QStringLiteral(" "));
        submit(vm);

        if (!confirmation) {
            QVERIFY(signedIn());
            // The first value() unwraps the user, the second reads its "email" with "" as
            // fallback. The result equals the address without the trailing blank, so the account
            // was made from the trimmed text.
            QCOMPARE(AuthService(client.get()).getCurrentUser().value().value("email", ""),
                     email.toStdString());
            QVERIFY(confirmationAsked.isEmpty());
            QVERIFY(!vm.busy());
            QVERIFY(!bar->shown());
            QCoro::waitFor(AuthService(client.get()).signOut());
            QVERIFY(!signedIn());
            // A successful sign-up leaves the mode at SignUp. Signing out and switching by hand
            // brings this branch to the state the other one ends in, ready for the common sign-in
            // below.
            vm.switchMode();
        } else {
            QCOMPARE(confirmationAsked.size(), 1);
            QVERIFY(!signedIn());
            QVERIFY(!bar->shown());
            QVERIFY(vm.busy()); // until the dialog closes
            QCOMPARE(vm.mode(), Mode::SignUp);
            // Stands in for the dialog being closed; this call, not the backend's answer, ends the
            // busy state and changes the mode.
            vm.confirmationClosed();
            QVERIFY(!vm.busy());
            QCOMPARE(vm.mode(), Mode::SignIn);
            QCOMPARE(vm.email(), email + QStringLiteral(" "));
            QCOMPARE(vm.password(), kPassword);
            QVERIFY(vm.termsAccepted());

            submit(vm); // before the link is opened
            QCOMPARE(bar->text(), kNotConfirmed);
            QVERIFY(!signedIn());
            // Plays the part of the opened link; the account must have been pending for the final
            // sign-in to prove anything.
            QVERIFY(backend->confirm(email));
        }

        QCOMPARE(vm.mode(), Mode::SignIn);
        // The confirmation branch still shows kNotConfirmed from its early attempt, which would
        // fail the "no bar" check below.
        bar->hide();
        submit(vm);
        QVERIFY(signedIn());
        QVERIFY(!bar->shown());
        QVERIFY(!vm.busy());
    }

    // The gate follows the client of the services it is given, and that one
    // only: other services without a client sign it out, and the earlier
    // client's states reach it no more.
    void gateFollowsItsServices()
    {
        start(false);
        const QString email = QStringLiteral("agent@example.com");
        registerAgent(email);
        AuthGateViewModel gate;
        gate.setServices(services.get());
        gate.setMessageBar(bar.get());
        QVERIFY(!gate.signedIn());
        QCoro::waitFor(client->auth()->signInWithPassword(email, kPassword));
        // Polls, because the gate learns of the sign-in through the client's state signal and may
        // lag behind the finished call.
        QTRY_VERIFY(gate.signedIn());
        QCOMPARE(gate.userId(), client->auth()->currentUserId());

        Services offline(nullptr);
        // Attached after the first sign-in, so the count covers the change of services and what
        // follows.
        QSignalSpy changed(&gate, &AuthGateViewModel::userChanged);
        gate.setServices(&offline);
        QVERIFY(!gate.signedIn());
        QCOMPARE(changed.size(), 1);

        // Shows that the earlier client did announce its sign-out and new sign-in. Without waiting
        // for both, an unchanged gate could just mean that the signals had not arrived yet.
        QSignalSpy states(client->auth(), &sb::AuthClient::authStateChanged);
        QCoro::waitFor(client->auth()->signOut());
        QCoro::waitFor(client->auth()->signInWithPassword(email, kPassword));
        QTRY_VERIFY(states.size() >= 2);
        QVERIFY(!gate.signedIn());
        QCOMPARE(changed.size(), 1);
    }

    // Switching keeps what was typed and ticked.
    void switchingModeKeepsTheForm()
    {
        // Neither services nor a bar are set: the form and its mode work without them.
        LoginOrSignUpViewModel vm;
        vm.setEmail(QStringLiteral("agent@example.com"));
        vm.setPassword(kPassword);
        vm.switchMode();
        QCOMPARE(vm.mode(), Mode::SignUp);
        vm.setTermsAccepted(true);
        // From SignUp to SignIn and back, this time with the terms ticked, so the tick has to
        // survive a full round trip.
        vm.switchMode();
        vm.switchMode();
        QCOMPARE(vm.mode(), Mode::SignUp);
        QCOMPARE(vm.email(), QStringLiteral("agent@example.com"));
        QCOMPARE(vm.password(), kPassword);
        QVERIFY(vm.termsAccepted());
    }

    // An unreachable backend: the connection error's own text, in red.
    void unreachableBackend()
    {
        // Needed even though its client is replaced at once: the backend object is what builds the
        // client for the other address.
        start(false);
        const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(authtest::closedPort()));
        useClient(backend->client(closed));

        // The same sign-in made directly on the client supplies the expected text, so the test
        // does not depend on the wording of the network error.
        const std::optional<sb::BackendError> failure = QCoro::waitFor(authtest::failureOf(
            client->auth()->signInWithPassword(QStringLiteral("agent@example.com"), kPassword)));
        QVERIFY(failure);
        // Status 0 marks a failure without an HTTP answer, as opposed to a refusal by the backend.
        QCOMPARE(failure->status(), 0);
        const QString transportText = failure->message();
        QVERIFY(!transportText.isEmpty());

        LoginOrSignUpViewModel vm;
        wire(vm);
        vm.setEmail(QStringLiteral("agent@example.com"));
        vm.setPassword(kPassword);
        submit(vm);
        QCOMPARE(bar->kind(), Kind::Failure);
        QCOMPARE(bar->text(), transportText);
        QVERIFY(!vm.busy());
        // The form can be sent again.
        bar->hide();
        submit(vm);
        QCOMPARE(bar->text(), transportText);
    }

    // The first matching fragment, in table order, in lower case; else unchanged.
    void errorMapping_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("lower-cased match")
            << QStringLiteral("INVALID LOGIN CREDENTIALS") << kWrongCredentials;
        // The message contains two known fragments, yet one text is shown, not both.
        QTest::newRow("first fragment wins")
            << QStringLiteral("email not confirmed; user already registered") << kNotConfirmed;
        QTest::newRow("weak password") << QStringLiteral("Password should be at least 6 characters.")
                                       << QStringLiteral("كلمة المرور يجب أن تكون 6 أحرف على الأقل.");
        // The quoted address varies from message to message, so the match cannot rest on the whole
        // sentence.
        QTest::newRow("invalid address")
            << QStringLiteral("Email address \"x@y.z\" is invalid")
            << QStringLiteral("البريد الإلكتروني الذي أدخلته غير صالح. يرجى استخدام بريد إلكتروني حقيقي.");
        QTest::newRow("no match: unchanged") << QStringLiteral("Signup requires a valid password")
                                             << QStringLiteral("Signup requires a valid password");
    }

    void errorMapping()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(LoginOrSignUpViewModel::authErrorText(message), shown);
    }

    // The chat address, and the default-colour bar when the platform cannot open it.
    void supportLink()
    {
        const QUrl url =
            SupportLink::chatUrl(QStringLiteral("https://wa.me/"), QStringLiteral("9647700000000"));
        // Arabic letters become percent-encoded UTF-8, two bytes each, and blanks become %20, not
        // "+".
        QCOMPARE(url.toEncoded(),
                 QByteArray("https://wa.me/9647700000000?text=%D8%A7%D9%84%D8%B3%D9%84%D8%A7%D9%85%20"
                            "%D8%B9%D9%84%D9%8A%D9%83%D9%85%D8%8C%20%D9%84%D8%AF%D9%8A%20"
                            "%D8%A7%D8%B3%D8%AA%D9%81%D8%B3%D8%A7%D8%B1%20%D8%A8%D8%AE%D8%B5%D9%88%D8%B5%20"
                            "%D8%AA%D8%B7%D8%A8%D9%8A%D9%82%20%D8%B3%D9%86%D8%A8%D9%84%D9%88%D9%86."));
        // Ties the literal above to SupportLink::message(): if the wording changes, the encoded
        // text has to be renewed with it.
        QCOMPARE(url.query(QUrl::FullyDecoded), QStringLiteral("text=") + SupportLink::message());

        AppSettings::Values values;
        values.supportNumber = QStringLiteral("9647700000000");
        // Lives through all the blocks, so a handler registered later stays in force up to the end
        // of the test.
        support::DesktopHandlers desktop;
        {
            // Nothing registered for the address: the notice, and the desktop
            // is not asked (it might open a browser and call that a success).
            AppSettings settings(values);
            UrlCatcher catcher;
            // Installed although no call is expected: an attempt to open the address would land in
            // the catcher and be seen, not start a real browser.
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
            QVERIFY(!sbui::openSupportChat(settings, *bar));
            // URL handlers are global to the process, so this one is removed before the catcher it
            // points to goes out of scope.
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            QVERIFY(catcher.opened.isEmpty());
            QCOMPARE(bar->text(), QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
            bar->hide();
        }
        desktop.registerHandler(QStringLiteral("https"), QStringLiteral("browser.desktop"));
        {
            // Opened by whatever handles the address: no bar.
            AppSettings settings(values);
            UrlCatcher catcher;
            QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
            QVERIFY(sbui::openSupportChat(settings, *bar));
            QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
            // Exactly one opening, with the same address chatUrl() returned.
            QCOMPARE(catcher.opened, QList<QUrl>{url});
            QVERIFY(!bar->shown());
        }
        {
            // No address the platform could open.
            values.whatsappUrl = QStringLiteral("wa me/");
            // The base address now has a blank and no scheme. The https handler is still
            // registered, so the refusal comes from the address itself.
            AppSettings settings(values);
            QVERIFY(!sbui::openSupportChat(settings, *bar));
            QVERIFY(bar->shown());
            QCOMPARE(bar->kind(), Kind::Notice);
            QCOMPARE(bar->text(), QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
            QCOMPARE(bar->duration(), 4000);

            // The screen's support button, on the settings it is given.
            bar->hide();
            LoginOrSignUpViewModel vm;
            vm.setMessageBar(bar.get());
            // No services are set: the support button needs just the settings and the bar, so it
            // works without a client.
            vm.setSettings(&settings);
            QVERIFY(!vm.contactSupport());
            QCOMPARE(bar->text(), QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
        }
    }
};

// Generates main() with the application object and runs the slots. The .moc include after it is
// required because the Q_OBJECT classes are defined in this .cpp.
QTEST_MAIN(TestAuthViewModel)
#include "tst_auth_viewmodel.moc"
