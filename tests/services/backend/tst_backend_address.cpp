// Which backend address the application may talk to, where the session of
// each backend is kept, and the settings' order (built-in defaults, file,
// environment).

#include "services/AppSettings.h"
#include "services/backend/BackendStartup.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

// QCoro's waitFor() never returns when the task throws: the refusal is caught
// inside and handed back as text.
QCoro::Task<QString> startCatching(sb::RunBackend &backend, QString url)
{
    try {
        auto start = sb::startBackend(backend, url, QStringLiteral("key"));
        co_await start;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    // Empty text stands for a start that did not throw, so a caller can tell it from a refusal.
    co_return QString();
}

} // namespace

// Checks the rules that decide where the application connects and which settings it uses. Address
// and storage key rules are plain function calls fed from tables, each _data slot supplying the
// rows for the slot of the same name. One test goes through a real start to show that a refusal
// comes before a client exists. The settings tests write their own ini file and build their own
// environment, so the computer's settings play no part.
class BackendAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressAllowed_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowInsecure");
        QTest::addColumn<bool>("allowed");

        QTest::newRow("https") << "https://abc.supabase.co" << false << true;
        QTest::newRow("http, 127.0.0.1") << "http://127.0.0.1:54321" << false << true;
        QTest::newRow("http, other loopback") << "http://127.0.0.2:54321" << false << true;
        QTest::newRow("http, ::1") << "http://[::1]:54321" << false << true;
        QTest::newRow("http, localhost") << "http://LOCALHOST:54321" << false << true;
        QTest::newRow("http, office computer") << "http://192.168.1.20:54321" << false << false;
        QTest::newRow("http, a name") << "http://backend.example.com" << false << false;
        // The host only begins with "localhost"; a prefix comparison would let it through.
        QTest::newRow("http, a name under localhost") << "http://localhost.example.com" << false << false;
        QTest::newRow("http, office computer, allowed") << "http://192.168.1.20:54321" << true << true;
        // Allowing insecure addresses lifts the ban on plain http only; another scheme stays
        // refused.
        QTest::newRow("ftp") << "ftp://192.168.1.20" << true << false;
        // With three slashes the host is empty and "rest" falls into the path, so the https scheme
        // does not help.
        QTest::newRow("no host") << "https:///rest" << false << false;
        // QUrl reads this as a relative path with neither scheme nor host.
        QTest::newRow("not an address") << "backend" << true << false;
    }

    void addressAllowed()
    {
        QFETCH(QString, url);
        QFETCH(bool, allowInsecure);
        QFETCH(bool, allowed);
        QCOMPARE(sb::backendAddressAllowed(QUrl(url), allowInsecure), allowed);
    }

    void refusedAddressSendsNothing()
    {
        sb::RunBackend backend;
        const QString refusal = QCoro::waitFor(startCatching(backend, QStringLiteral("http://192.0.2.1:9")));
        QVERIFY2(refusal.contains(QStringLiteral("192.0.2.1")), qPrintable(refusal));
        QVERIFY(!backend.client); // no client: no request, no stored session read for it
    }

    void sessionKeys_data()
    {
        QTest::addColumn<QString>("urlA");
        QTest::addColumn<QString>("keyA");
        QTest::addColumn<QString>("urlB");
        QTest::addColumn<QString>("keyB");
        QTest::addColumn<bool>("same");

        const QString k = QStringLiteral("anon-key"), other = QStringLiteral("other-key");
        QTest::newRow("same address and key")
            << "https://a.supabase.co" << k << "https://a.supabase.co" << k << true;
        // Host names ignore case and 443 is the default port of https, so both spellings mean one
        // backend and must share one session.
        QTest::newRow("trailing slash, case, default port")
            << "https://A.supabase.co/" << k << "https://a.supabase.co:443" << k << true;
        QTest::newRow("another host")
            << "https://a.supabase.co" << k << "https://b.supabase.co" << k << false;
        QTest::newRow("another port")
            << "http://127.0.0.1:5000" << k << "http://127.0.0.1:5001" << k << false;
        QTest::newRow("another scheme")
            << "http://a.example.com" << k << "https://a.example.com" << k << false;
        // The address alone does not identify a backend: with a different key the stored session
        // must not be found.
        QTest::newRow("another key") << "https://a.supabase.co" << k << "https://a.supabase.co" << other
                                     << false;
    }

    void sessionKeys()
    {
        QFETCH(QString, urlA);
        QFETCH(QString, keyA);
        QFETCH(QString, urlB);
        QFETCH(QString, keyB);
        QFETCH(bool, same);
        // The last argument is false for a backend given by address; there the address is part of
        // the key's identity.
        const QString a = sb::sessionStorageKey(QUrl(urlA), keyA, false);
        QCOMPARE(a == sb::sessionStorageKey(QUrl(urlB), keyB, false), same);
        // A name the session store can use as a file name.
        QVERIFY(QRegularExpression(QStringLiteral("^sunbulon-[0-9a-f]{16}$")).match(a).hasMatch());
    }

    void builtInBackendKnownByItsKey()
    {
        // Its port changes from run to run; its installation's key does not.
        const QString k = QStringLiteral("install-key");
        // Only the port differs, as between two runs of one installation, and the keys must be
        // equal.
        QCOMPARE(sb::sessionStorageKey(QUrl("http://127.0.0.1:40001"), k, true),
                 sb::sessionStorageKey(QUrl("http://127.0.0.1:40002"), k, true));
        // Same address, other installation: a port that happens to be reused must not bring back a
        // stranger's session.
        QVERIFY(
            sb::sessionStorageKey(QUrl("http://127.0.0.1:40001"), k, true) !=
            sb::sessionStorageKey(QUrl("http://127.0.0.1:40001"), QStringLiteral("another-install"), true));
        // Address and key are equal here, so the flag alone has to keep the two kinds of backend
        // apart.
        QVERIFY(sb::sessionStorageKey(QUrl("http://127.0.0.1:40001"), k, true) !=
                sb::sessionStorageKey(QUrl("http://127.0.0.1:40001"), k, false));
    }

    void settingsOrder_data()
    {
        QTest::addColumn<QString>("fileValue"); // empty: key absent from the file
        QTest::addColumn<QString>("envValue");  // empty: variable not set
        QTest::addColumn<bool>("allowInsecure");

        QTest::newRow("nothing set") << ""
                                     << "" << false;
        QTest::newRow("file allows") << "true"
                                     << "" << true;
        QTest::newRow("environment allows") << ""
                                            << "1" << true;
        // The variable is present with "0", which has to win over the file's "true"; an unset
        // variable leaves the file's value in force.
        QTest::newRow("environment forbids over the file") << "true"
                                                           << "0" << false;
    }

    void settingsOrder()
    {
        QFETCH(QString, fileValue);
        QFETCH(QString, envValue);
        QFETCH(bool, allowInsecure);
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("sunbulon.conf"));
        {
            // QSettings writes its pending values when destroyed, so the block makes sure the file
            // is complete before it is read.
            QSettings file(ini, QSettings::IniFormat);
            // One unrelated key goes in for every row, so the file exists even when the tested key
            // is left out.
            file.setValue(QStringLiteral("support/whatsappUrl"), QStringLiteral("https://wa.me/"));
            if (!fileValue.isEmpty())
                file.setValue(QStringLiteral("backend/allowInsecureHttp"), fileValue);
        }
        // A default-constructed environment is empty, so variables set on the computer cannot
        // change the result.
        QProcessEnvironment env;
        if (!envValue.isEmpty())
            env.insert(QStringLiteral("SUNBULON_ALLOW_INSECURE_HTTP"), envValue);
        const AppSettings::Values v = AppSettings::read(ini, env);
        QCOMPARE(v.allowInsecureHttp, allowInsecure);
        // A file without them keeps the built-in defaults.
        const AppSettings::Values built = AppSettings::buildDefaults();
        // The comparison is with buildDefaults() and not with fixed text, so the test holds when a
        // default is changed.
        QCOMPARE(v.supportNumber, built.supportNumber);
        QCOMPARE(v.signinNotice, built.signinNotice);
        QCOMPARE(v.contactEmail, built.contactEmail);
    }

    void fileAndEnvironmentOverrideBuiltInDefaults()
    {
        QTemporaryDir dir;
        const QString ini = dir.filePath(QStringLiteral("sunbulon.conf"));
        {
            QSettings file(ini, QSettings::IniFormat);
            file.setValue(QStringLiteral("support/number"), QStringLiteral("9647700000000"));
            file.setValue(QStringLiteral("legal/contactEmail"), QStringLiteral("file@example.com"));
        }
        QProcessEnvironment env;
        // The contact address is in both places and the environment must win; the support number
        // is only in the file and must come from there.
        env.insert(QStringLiteral("SUNBULON_CONTACT_EMAIL"), QStringLiteral("env@example.com"));
        // The variable exists but is empty, which is different from a variable that was never set:
        // it replaces the default with nothing.
        env.insert(QStringLiteral("SUNBULON_SIGNIN_NOTICE"), QString());
        const AppSettings::Values v = AppSettings::read(ini, env);
        QCOMPARE(v.supportNumber, QStringLiteral("9647700000000"));
        QCOMPARE(v.contactEmail, QStringLiteral("env@example.com"));
        QCOMPARE(v.signinNotice, QString()); // set empty on purpose: empty
    }
};

QTEST_MAIN(BackendAddress)
#include "tst_backend_address.moc"
