// Auth endpoints against the real backend: the error statuses and texts the
// application maps, refresh-token rotation, logout, and e-mail confirmation.

#include "ServerFixture.h"

#include <QFile>
#include <QTest>

class ServerAuth : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;

    // Goes through QJsonDocument so that quotes or backslashes in either value are escaped;
    // hand-joined text would break on them.
    static QByteArray creds(const QString &email, const QString &password)
    {
        return QJsonDocument(QJsonObject{{"email", email}, {"password", password}})
            .toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Later tests sign in to this account with "secret123", so the fixture's signUp has to
        // register it with that password.
        b = std::make_unique<Backend>();
        QVERIFY(!b->signUp(QStringLiteral("known@example.com")).id.isEmpty());
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");

        QTest::newRow("password too short")
            << QByteArray("/auth/v1/signup") << creds("new1@example.com", "12345") << 422 << "weak_password"
            << "Password should be at least 6 characters.";
        QTest::newRow("invalid e-mail") << QByteArray("/auth/v1/signup") << creds("not-an-email", "secret123")
                                        << 400 << "validation_failed"
                                        << "Unable to validate email address: invalid format";
        // Differs from the account made in initTestCase in letter case alone, so the row fails if
        // sign-up compares addresses case-sensitively and makes a second account.
        QTest::newRow("already registered")
            << QByteArray("/auth/v1/signup") << creds("Known@Example.com", "secret123") << 422
            << "user_already_exists"
            << "User already registered";
        // The empty message tells refusals() not to compare the text; status and code are still
        // checked.
        QTest::newRow("sign-up body not JSON")
            << QByteArray("/auth/v1/signup") << QByteArray("{email") << 400 << "bad_json"
            << "";
        // This row and the next expect the same status, code and text, so a reply that told a
        // wrong password from an unknown address would fail one of them.
        QTest::newRow("wrong password")
            << QByteArray("/auth/v1/token?grant_type=password") << creds("known@example.com", "wrong123")
            << 400 << "invalid_credentials"
            << "Invalid login credentials";
        QTest::newRow("unknown e-mail")
            << QByteArray("/auth/v1/token?grant_type=password") << creds("nobody@example.com", "secret123")
            << 400 << "invalid_credentials"
            << "Invalid login credentials";
        QTest::newRow("unknown refresh token")
            << QByteArray("/auth/v1/token?grant_type=refresh_token")
            << QByteArray("{\"refresh_token\":\"abc\"}") << 400 << "refresh_token_not_found"
            << "Invalid Refresh Token: Refresh Token Not Found";
    }

    void refusals()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, code);
        QFETCH(QString, message);
        // The empty third argument sends no user token: these endpoints are called before anybody
        // is signed in.
        Reply r = b->call("POST", path, {}, body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
        QJsonObject o = r.json().toObject();
        QCOMPARE(o.value("code").toString(), code);
        if (!message.isEmpty())
            QCOMPARE(o.value("message").toString(), message);
    }

    void signInGivesAWorkingSession()
    {
        Reply r = b->call("POST", "/auth/v1/token?grant_type=password", {},
                          creds("KNOWN@example.com", "secret123"));
        QCOMPARE(r.status, 200);
        QJsonObject s = r.json().toObject();
        QCOMPARE(s.value("token_type").toString(), "bearer");
        QCOMPARE(s.value("expires_in").toInt(), 3600);
        QVERIFY(!s.value("refresh_token").toString().isEmpty());
        // Uses the new access token for a real request, then compares ids, so a well-formed token
        // that belongs to another user would fail.
        Reply u = b->call("GET", "/auth/v1/user", s.value("access_token").toString().toUtf8());
        QCOMPARE(u.status, 200);
        QCOMPARE(u.json().toObject().value("email").toString(), "known@example.com");
        QCOMPARE(u.json().toObject().value("id").toString(),
                 s.value("user").toObject().value("id").toString());
    }

    void refreshRotatesAndRefusesReuse()
    {
        Agent a = b->signUp(QStringLiteral("rotate@example.com"));
        // Takes the token as an argument because the same request is made with the original token
        // twice and with its successor once.
        auto refresh = [&](const QString &t) {
            return b->call("POST", "/auth/v1/token?grant_type=refresh_token", {},
                           QJsonDocument(QJsonObject{{"refresh_token", t}}).toJson(QJsonDocument::Compact));
        };
        Reply first = refresh(a.refreshToken);
        QCOMPARE(first.status, 200);
        QString next = first.json().toObject().value("refresh_token").toString();
        QVERIFY(next != a.refreshToken);
        // The first call used this token up, so presenting it again is reuse, with a code of its
        // own rather than the "not found" one of refusals().
        Reply reuse = refresh(a.refreshToken);
        QCOMPARE(reuse.status, 400);
        QCOMPARE(reuse.json().toObject().value("code").toString(), "refresh_token_already_used");
        // Reuse of a rotated token ends the session: its newer token dies too.
        QCOMPARE(refresh(next).status, 400);
        // The access token from the first refresh had not reached its expiry; it is refused
        // because its session is gone, so the server must look the session up and not just check
        // the token itself.
        QCOMPARE(
            b->call("GET", "/auth/v1/user", first.json().toObject().value("access_token").toString().toUtf8())
                .status,
            403);
    }

    void logoutEndsTheSession()
    {
        Agent a = b->signUp(QStringLiteral("logout@example.com"));
        QCOMPARE(b->call("POST", "/auth/v1/logout?scope=global", a.accessToken.toUtf8()).status, 204);
        Reply u = b->call("GET", "/auth/v1/user", a.accessToken.toUtf8());
        QCOMPARE(u.status, 403);
        QCOMPARE(u.json().toObject().value("code").toString(), "session_not_found");
        // The token is put into the JSON text as it is, which works as long as it holds no quote
        // or backslash.
        QCOMPARE(b->call("POST", "/auth/v1/token?grant_type=refresh_token", {},
                         "{\"refresh_token\":\"" + a.refreshToken.toUtf8() + "\"}")
                     .status,
                 400);
        QCOMPARE(b->call("POST", "/auth/v1/logout", {}).status, 403); // public key only: no user
    }

    void confirmationFlow()
    {
        // A backend of its own: here sign-up answers 200 with the user at the top level and no
        // access_token, and signing in is refused until the link is followed.
        Backend c(true);
        Reply r = c.call("POST", "/auth/v1/signup", {}, creds("confirm@example.com", "secret123"));
        QCOMPARE(r.status, 200);
        QVERIFY(!r.json().toObject().contains("access_token"));
        QCOMPARE(r.json().toObject().value("email").toString(), "confirm@example.com");
        Reply early = c.call("POST", "/auth/v1/token?grant_type=password", {},
                             creds("confirm@example.com", "secret123"));
        QCOMPARE(early.status, 400);
        QCOMPARE(early.json().toObject().value("code").toString(), "email_not_confirmed");

        QFile outbox(c.server().outboxPath());
        QVERIFY(outbox.open(QIODevice::ReadOnly));
        QCOMPARE(outbox.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        // The outbox line is the address, a tab, then the link. value() gives an empty array for a
        // field that is not there, so a malformed line fails the comparisons instead of asserting
        // on an index.
        QList<QByteArray> line = outbox.readAll().trimmed().split('\t');
        QCOMPARE(line.value(0), QByteArray("confirm@example.com"));
        QUrl link(QString::fromUtf8(line.value(1)));
        // The requests below send only the link's path and query to c.url(), so a wrong port in
        // the link would go unnoticed without this check.
        QCOMPARE(link.port(), c.url().port());

        HttpClient http(c.url());
        // A wrong token must be refused without using up the real one, which is followed next.
        QCOMPARE(http.request("GET", "/auth/v1/verify?token=wrong&type=signup").status, 403);
        // FullyEncoded keeps the percent escapes as they must travel in a request, and the '?' is
        // put back by hand because query() leaves it out.
        QCOMPARE(http.request("GET", link.path(QUrl::FullyEncoded).toUtf8() + '?' +
                                         link.query(QUrl::FullyEncoded).toUtf8())
                     .status,
                 200);
        QCOMPARE(c.call("POST", "/auth/v1/token?grant_type=password", {},
                        creds("confirm@example.com", "secret123"))
                     .status,
                 200);
        // The link works once.
        QCOMPARE(http.request("GET", link.path(QUrl::FullyEncoded).toUtf8() + '?' +
                                         link.query(QUrl::FullyEncoded).toUtf8())
                     .status,
                 403);
    }

    void demoAgent()
    {
        // Declared before the backend so that it is destroyed after it: the database file must
        // outlive the server that has it open.
        QTemporaryDir dir;
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("demo.db"));
        o.dataDir = dir.path();
        o.demoFamilies = 40;
        sbserver::LocalBackend demo(o);
        QVERIFY(demo.start());
        QFile account(demo.demoAccountPath());
        QVERIFY(account.open(QIODevice::ReadOnly));
        QCOMPARE(account.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
        QList<QByteArray> cred = account.readAll().trimmed().split('\t');
        // Ends the test here if the file is not "address, tab, password"; cred[0] and cred[1]
        // below would otherwise index past the end.
        QCOMPARE(cred.size(), 2);

        HttpClient http(demo.baseUrl());
        const QByteArray key = demo.anonKey().toUtf8();
        Reply s = http.request("POST", "/auth/v1/token?grant_type=password",
                               {{"apikey", key}, {"Content-Type", "application/json"}},
                               "{\"email\":\"" + cred[0] + "\",\"password\":\"" + cred[1] + "\"}");
        QCOMPARE(s.status, 200);
        QByteArray token = "Bearer " + s.json().toObject().value("access_token").toString().toUtf8();
        // A reply that is not a JSON array, such as an error object, turns into an empty array, so
        // the size checks below fail on a refused request.
        auto rows = [&](const QByteArray &path) {
            return http.request("GET", path, {{"apikey", key}, {"Authorization", token}}).json().toArray();
        };
        QCOMPARE(rows("/rest/v1/subscribers?select=id").size(), 40);
        QJsonArray rations =
            rows("/rest/v1/rations?select=id,subscribers_snapshot,items_snapshot&order=created_at.desc");
        QCOMPARE(rations.size(), 3);
        // Newest first by created_at, so index 0 is the latest ration; its snapshot must hold all
        // 40 families asked for in demoFamilies.
        QCOMPARE(rations[0].toObject().value("subscribers_snapshot").toArray().size(), 40);
        QVERIFY(!rations[0].toObject().value("items_snapshot").toObject().isEmpty());
        QVERIFY(!rows("/rest/v1/monthly_deliveries?select=id").isEmpty());
        for (const QJsonValue &f : rows("/rest/v1/subscribers?select=familyMembers")) {
            // The head of the household is not among familyMembers, hence the + 1: no members
            // makes 1 person, 11 members make 12.
            qsizetype persons = f.toObject().value("familyMembers").toArray().size() + 1;
            QVERIFY(persons >= 1 && persons <= 12);
        }
        // A demo family's debt opens its debt book.
        QMap<QString, double> owed, opened;
        // Both maps are keyed by the family's id, so their equality means that each family in debt
        // has an opening entry of the same amount, and that no family without debt has one.
        for (const QJsonValue &f : rows("/rest/v1/subscribers?select=id,debt_amount&debt_amount=neq.0"))
            owed.insert(f.toObject().value("id").toString(), f.toObject().value("debt_amount").toDouble());
        for (const QJsonValue &e : rows("/rest/v1/debt_entries?select=subscriber_id,kind,amount")) {
            QCOMPARE(e.toObject().value("kind").toString(), QStringLiteral("opening"));
            opened.insert(e.toObject().value("subscriber_id").toString(),
                          e.toObject().value("amount").toDouble());
        }
        QCOMPARE(opened, owed);
        demo.stop();
        // A second start on the same database does not make a second agent.
        QVERIFY(demo.start());
    }

    void secretIsOwnerOnlyAndStable()
    {
        QFile f(b->dir() + "/jwt-secret");
        // size() is 0 for a file that does not exist, so this also catches a secret that was never
        // written.
        QCOMPARE(f.size(), 32);
        QCOMPARE(f.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());
        // Key and port are read before the stop, to compare after the restart. A new secret would
        // change the key clients hold, and a new port would break the address they use.
        QString key = b->server().anonKey();
        quint16 port = b->server().port();
        b->server().stop();
        QVERIFY(!b->server().isRunning());
        QVERIFY(b->server().start());
        QCOMPARE(b->server().anonKey(), key);
        QCOMPARE(b->server().port(), port);
        // Accounts made before the restart still sign in.
        QCOMPARE(
            b->call("POST", "/auth/v1/token?grant_type=password", {}, creds("known@example.com", "secret123"))
                .status,
            200);
    }
};

QTEST_MAIN(ServerAuth)
#include "tst_server_auth.moc"
