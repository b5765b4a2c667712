// The backend against clients that misbehave: what a request may make the
// server hold or wait for, sign-in and e-mail throttling, tokens of ended
// sessions, the database file's rights and damage, and the older realtime
// framing.

#include "ServerFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <sqlite3.h>
#include <sys/stat.h>

namespace {

// status stays 0 when no complete head ever arrived. It is set while body stays empty when the
// head came but its announced body did not.
struct RawAnswer
{
    int status = 0;
    QByteArray head;
    QByteArray body;
};

// Reads one answer from a raw connection: its head, then its announced body.
RawAnswer readAnswer(QTcpSocket &s, QByteArray &pending)
{
    // pending belongs to the caller and outlives the call. Pipelined answers can arrive in one
    // read, so the bytes after this answer have to be there for the next call to parse.
    RawAnswer a;
    for (;;) {
        qsizetype end = pending.indexOf("\r\n\r\n");
        if (end >= 0) {
            a.head = pending.left(end);
            // In "HTTP/1.1 200 OK" the three status digits start at offset 9, after the version
            // and one space.
            a.status = a.head.mid(9, 3).toInt();
            qint64 length = 0;
            // Splitting on the line feed alone leaves a carriage return on each line, which
            // trimmed() removes before the number is parsed. The header's name with its colon is
            // 15 characters long, hence mid(15). Without such a header the body counts as empty.
            for (const QByteArray &line : a.head.split('\n'))
                if (line.toLower().startsWith("content-length:"))
                    length = line.mid(15).trimmed().toLongLong();
            // The 4 is the blank line that ends the head. With a head of 100 bytes and a length of
            // 20, the answer is complete at 124 bytes; until then the loop reads more and parses
            // the head again.
            if (pending.size() >= end + 4 + length) {
                a.body = pending.mid(end + 4, length);
                pending.remove(0, end + 4 + length);
                return a;
            }
        }
        // Fails after 20 seconds of silence or when the connection ends. The caller then gets what
        // was parsed so far, so a status check fails instead of the test hanging.
        if (!s.waitForReadyRead(20000))
            return a;
        pending += s.readAll();
    }
}

// Waits until the server has ended the connection.
bool closedByServer(QTcpSocket &s)
{
    // waitForReadyRead returns on data and on the peer's close alike.
    for (int i = 0; i < 100 && s.state() == QAbstractSocket::ConnectedState; ++i) {
        // The socket's state only moves on inside such a wait, since no event loop runs here. A
        // hundred rounds of 200 ms allow about 20 seconds in all, less when data keeps cutting the
        // waits short.
        s.waitForReadyRead(200);
        s.readAll();
    }
    return s.state() != QAbstractSocket::ConnectedState;
}

// The body shared by sign-up and password sign-in. It is built through QJsonDocument, so quotes or
// other special characters in the values are escaped.
QByteArray creds(const QString &email, const QString &password)
{
    return QJsonDocument(QJsonObject{{"email", email}, {"password", password}})
        .toJson(QJsonDocument::Compact);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Text that is not a JSON object, an array frame included, gives an empty object. A reply in the
// wrong framing therefore fails the field checks of its reader.
QJsonObject frameObject(const QString &text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

} // namespace

// Tests that can live with the default limits share the one Backend in b, and create accounts
// under numbered addresses so that their data rows do not collide. A test that needs other limits,
// confirmation mail or direct access to the files starts a server of its own. Each _data function
// supplies the rows for the test of the same name, which runs once per row.
class ServerHardening : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;

    // Limits of 300 ms bring a stalled connection to its end well inside the roughly 20 seconds
    // that closedByServer() waits.
    static sbserver::ServerLimits shortWaits()
    {
        sbserver::ServerLimits l;
        l.requestTimeoutMs = 300;
        l.idleTimeoutMs = 300;
        return l;
    }

    // A WebSocket on the realtime path with the given protocol version.
    static std::unique_ptr<QWebSocket> openSocket(Backend &backend, const QString &vsn)
    {
        // The socket is returned whether or not the connection was made, so callers check its
        // state first.
        auto ws = std::make_unique<QWebSocket>();
        QUrl u = backend.url();
        u.setScheme(QStringLiteral("ws"));
        u.setPath(QStringLiteral("/realtime/v1/websocket"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("apikey"), QString::fromUtf8(backend.anonKey()));
        // An empty version leaves the parameter out of the URL altogether, which is the case of a
        // client that names none.
        if (!vsn.isEmpty())
            q.addQueryItem(QStringLiteral("vsn"), vsn);
        u.setQuery(q);
        // The spy has to exist before open(), or a signal could pass unrecorded. Its wait() also
        // runs the event loop that the handshake needs.
        QSignalSpy connected(ws.get(), &QWebSocket::connected);
        ws->open(u);
        connected.wait(10000);
        return ws;
    }

private Q_SLOTS:
    // Qt Test calls this once before the first test function, so the shared server lives through
    // the whole run.
    void initTestCase() { b = std::make_unique<Backend>(); }

    // -- what a connection may make the server hold ---------------------------

    void headDecidesBeforeBody_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("key");   // "good", "wrong" or none
        QTest::addColumn<qint64>("length"); // declared, never sent
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("closes");

        // The 31 MiB rows must be answered for their key or their route, and only the 40 MiB row
        // for its length. A 413 in one of the former would mean that the length was judged first.
        const qint64 mib = 1024 * 1024;
        QTest::newRow("no key, 31 MiB") << QByteArray("/rest/v1/items") << "" << 31 * mib << 401 << true;
        QTest::newRow("wrong key, 31 MiB")
            << QByteArray("/rest/v1/items") << "wrong" << 31 * mib << 401 << true;
        QTest::newRow("no key, sign-up") << QByteArray("/auth/v1/signup") << "" << 31 * mib << 401 << true;
        QTest::newRow("no such route")
            << QByteArray("/storage/v1/object") << "good" << 31 * mib << 404 << true;
        QTest::newRow("over the body limit")
            << QByteArray("/rest/v1/items") << "good" << 40 * mib << 413 << false;
    }

    void headDecidesBeforeBody()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, key);
        QFETCH(qint64, length);
        QFETCH(int, status);
        QFETCH(bool, closes);
        QTcpSocket s;
        s.connectToHost(b->url().host(), quint16(b->url().port()));
        QVERIFY(s.waitForConnected(5000));
        // The request is written by hand because an HTTP client would go on to send the body that
        // the head announces.
        QByteArray head = "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
        if (key == "good")
            head += "apikey: " + b->anonKey() + "\r\n";
        else if (key == "wrong")
            head += "apikey: " + makeToken(QByteArray(32, 'w'), {{"role", "anon"}}) + "\r\n";
        head += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
        s.write(head);
        // Not one byte of the body is sent: the answer comes from the head.
        QByteArray pending;
        // A server that waited for the body would stay silent here, and the status would remain 0
        // after the time-out.
        RawAnswer a = readAnswer(s, pending);
        QCOMPARE(a.status, status);
        // A false value leaves the connection's fate unchecked; it does not require the connection
        // to stay open.
        if (closes) {
            QVERIFY(a.head.toLower().contains("connection: close"));
            QVERIFY(closedByServer(s));
        }
    }

    // A new ration carries every family of its agent, so a signed-in
    // agent's insert into rations has a limit of its own: a ration of exactly
    // that size is stored; one byte more, the same body without a user token,
    // or a body past the general limit for another table is refused from its
    // head, none of it read.
    void rationsHaveTheirOwnBodyLimit()
    {
        // The ration limit of 34 MiB lies above the 33 MiB that three of the refused cases
        // declare. Those would fit if the larger limit were granted to them, so their 413 shows
        // that it was not.
        const qint64 mib = 1024 * 1024;
        sbserver::ServerLimits l;
        l.maxRationBody = 34 * mib;
        Backend big(false, l);
        const Agent a = big.signUp(QStringLiteral("ration-limit@example.com"));
        const QByteArray bearer = "Bearer " + a.accessToken.toUtf8();

        // The body is put together as text, not through QJsonDocument, because its size has to be
        // exact to the byte and the blanks must survive.
        QByteArray row =
            "{\"user_id\":\"" + a.id.toUtf8() +
            "\",\"rationNumber\":\"1\",\"rationDate\":\"2026-01-01T00:00:00\",\"yearMonth\":\"2026-01\","
            "\"itemQuantities\":{\"f\":5},\"items_snapshot\":{},\"subscribers_snapshot\":[";
        // The name is Arabic, and size() counts its UTF-8 bytes rather than its letters. That is
        // the measure the body limit uses as well.
        const QByteArray entry =
            "{\"id\":\"f1\",\"user_id\":\"" + a.id.toUtf8() +
            "\",\"headOfHouseholdName\":\"علي\",\"familyMembers\":[],\"status\":\"active\"}";
        row += entry;
        // The rest of the limit in blanks between the entries, as a writer may leave them.
        const QByteArray end = "," + entry + "]}";
        // The filler is the limit less what stands before and after it. If row had 400 bytes and
        // end 150, 35651584 - 550 = 35651034 blanks would follow. They fall between an entry and
        // the comma, where JSON allows white space.
        row += QByteArray(l.maxRationBody - row.size() - end.size(), ' ');
        row += end;
        QCOMPARE(qint64(row.size()), l.maxRationBody);
        const Reply stored =
            big.call("POST", "/rest/v1/rations?select=id", a.accessToken.toUtf8(), row,
                     {{"Content-Type", "application/json"}, {"Prefer", "return=representation"}});
        QVERIFY2(stored.status == 201, stored.body.left(300).constData());
        const QString id = stored.json().toArray().at(0).toObject().value("id").toString();
        // The second entry stands at the very end of the body, behind all the blanks. Reading back
        // two entries shows that the body was taken whole and not cut at the general limit.
        const Reply read =
            big.call("GET", "/rest/v1/rations?select=subscribers_snapshot&id=eq." + id.toUtf8(),
                     a.accessToken.toUtf8());
        QCOMPARE(read.json().toArray().at(0).toObject().value("subscribers_snapshot").toArray().size(), 2);

        // The cases differ in path, token and length but share one expected answer. The forged
        // token names a real user and the right role, and differs from a good one in the key it
        // was made with.
        const struct
        {
            const char *name;
            QByteArray path;
            QByteArray authorization; // empty: the public key alone
            qint64 length;
        } refused[] = {
            {"a ration one byte past its limit", "/rest/v1/rations", bearer, l.maxRationBody + 1},
            {"a ration without a user token", "/rest/v1/rations", {}, 33 * mib},
            {"a ration with a forged token", "/rest/v1/rations",
             "Bearer " + makeToken(QByteArray(32, 'x'), {{"role", "authenticated"}, {"sub", a.id}}),
             33 * mib},
            {"another table past the general limit", "/rest/v1/items", bearer, 33 * mib},
            {"a procedure past the general limit", "/rest/v1/rpc/merge_delivered_items", bearer, 33 * mib},
        };
        // Each case opens its own connection, because the body it declares is never sent and
        // whatever followed on the same connection could be taken for that body.
        for (const auto &c : refused) {
            QTcpSocket s;
            s.connectToHost(big.url().host(), quint16(big.url().port()));
            QVERIFY(s.waitForConnected(5000));
            QByteArray head = "POST " + c.path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n";
            head += "apikey: " + big.anonKey() + "\r\n";
            if (!c.authorization.isEmpty())
                head += "Authorization: " + c.authorization + "\r\n";
            head += "Content-Length: " + QByteArray::number(c.length) + "\r\n\r\n";
            s.write(head);
            QByteArray pending;
            const RawAnswer answer = readAnswer(s, pending);
            // The loop has no data rows to name a failure, so the case's name goes into the
            // message.
            QVERIFY2(answer.status == 413, c.name);
            QVERIFY2(answer.body.contains("PGRST413"), c.name);
        }
    }

    void stalledConnectionsAreClosed_data()
    {
        // KEY in these texts is a placeholder: the real key belongs to a server that the test
        // starts later, and is put in just before sending.
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<bool>("trickle"); // the rest of a head, one byte at a time, never ending

        QTest::newRow("nothing sent") << QByteArray() << false;
        QTest::newRow("head stops") << QByteArray("GET /rest/v1/items HTTP/1.1\r\nHost: x\r\n") << false;
        QTest::newRow("body stops") << QByteArray("POST /rest/v1/items HTTP/1.1\r\nHost: x\r\napikey: "
                                                  "KEY\r\nContent-Length: 100\r\n\r\n{\"name\":")
                                    << false;
        // A complete request, so the server owes an answer first. The connection then has to be
        // closed for the silence after it.
        QTest::newRow("idle after an answer")
            << QByteArray("GET /rest/v1/items HTTP/1.1\r\nHost: x\r\napikey: KEY\r\n\r\n") << false;
        // The head breaks off inside a header's value, so every further byte lengthens that value
        // and the blank line that would end the head never comes.
        QTest::newRow("head trickles") << QByteArray("GET /rest/v1/items HTTP/1.1\r\nX-Slow: ") << true;
    }

    void stalledConnectionsAreClosed()
    {
        QFETCH(QByteArray, sent);
        QFETCH(bool, trickle);
        Backend quick(false, shortWaits());
        QTcpSocket s;
        s.connectToHost(quick.url().host(), quint16(quick.url().port()));
        QVERIFY(s.waitForConnected(5000));
        s.write(QByteArray(sent).replace("KEY", quick.anonKey()));
        s.waitForBytesWritten(5000);
        if (trickle) {
            // A byte every 50 ms keeps the connection busy, but the head has
            // a fixed time from its first byte.
            for (int i = 0; i < 400 && s.state() == QAbstractSocket::ConnectedState; ++i) {
                s.write("a");
                s.waitForBytesWritten(1000);
                // This wait sets the pace and also lets the socket notice the server's close,
                // which ends the loop. The 400 rounds allow about 20 seconds against a limit of
                // 300 ms.
                s.waitForReadyRead(50);
            }
        }
        QVERIFY(closedByServer(s));
    }

    void unreadAnswersAreNotLost()
    {
        // Answers are produced only as fast as they are read; none is lost
        // nor reordered, and other clients are served meanwhile.
        sbserver::ServerLimits l;
        // One answer is far larger than this: ten names of 20000 two-byte letters make about 400
        // kB, against 64 KiB. The limit is thus reached within the first answer, and 300 such
        // answers give the 120 MB mentioned below.
        l.maxUnsentOutput = 64 * 1024;
        Backend small(false, l);
        Agent a = small.signUp(QStringLiteral("pipeline@example.com"));
        // The units run from "0" to "9", single digits that sort alike as text and as numbers.
        // With order=unit the rows come in a fixed order, which the byte-for-byte comparison of
        // the answers relies on.
        for (int i = 0; i < 10; ++i)
            small.insert(
                a, "items",
                {{"user_id", a.id}, {"name", QString(20000, QChar(u'ق'))}, {"unit", QString::number(i)}});
        const QByteArray request =
            "GET /rest/v1/items?select=*&order=unit HTTP/1.1\r\nHost: x\r\napikey: " + small.anonKey() +
            "\r\nAuthorization: Bearer " + a.accessToken.toUtf8() + "\r\n\r\n";
        const int count = 300; // about 120 MB of answers
        QTcpSocket s;
        s.connectToHost(small.url().host(), quint16(small.url().port()));
        QVERIFY(s.waitForConnected(5000));
        // With a bounded buffer Qt stops taking data from the system once it is full. The unread
        // answers then back up towards the server, which is the state under test.
        s.setReadBufferSize(4096);
        s.write(request.repeated(count));
        s.flush();

        // Nothing reads the first socket during this call, so a server that was stuck on its
        // unsent answers could not reply here.
        QCOMPARE(small.call("GET", "/rest/v1/items?select=id", a.accessToken.toUtf8()).status, 200);

        // Zero lifts the bound again, so that the answers can be drained at full speed.
        s.setReadBufferSize(0);
        // pending is declared outside the loop because one read may hold the end of one answer and
        // the start of the next.
        QByteArray pending, first;
        for (int i = 0; i < count; ++i) {
            RawAnswer answer = readAnswer(s, pending);
            QCOMPARE(answer.status, 200);
            if (i == 0) {
                first = answer.body;
                QCOMPARE(QJsonDocument::fromJson(first).array().size(), 10);
            } else {
                QVERIFY(answer.body == first);
            }
        }
    }

    void webSocketMessageCap_data()
    {
        // frameSize decides how the client cuts the message up. 1048577 bytes with a 4 MiB frame
        // size travel as one frame, while 2 MiB in 64 KiB pieces make 32 frames that are each
        // small. That row passes only if the cap counts the whole message and not the single
        // frame.
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("frameSize");
        QTest::addColumn<bool>("closes");

        QTest::newRow("one frame over 1 MiB") << qint64(1024 * 1024 + 1) << qint64(4 * 1024 * 1024) << true;
        QTest::newRow("96 MiB frame") << qint64(96) * 1024 * 1024 << qint64(128) * 1024 * 1024 << true;
        QTest::newRow("2 MiB in 64 KiB frames") << qint64(2 * 1024 * 1024) << qint64(64 * 1024) << true;
        QTest::newRow("just under 1 MiB") << qint64(1024 * 1024 - 64) << qint64(4 * 1024 * 1024) << false;
    }

    void webSocketMessageCap()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, frameSize);
        QFETCH(bool, closes);
        auto ws = openSocket(*b, QStringLiteral("2.0.0"));
        QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
        // Set before sending, as it governs how the outgoing message is divided.
        ws->setOutgoingFrameSize(quint64(frameSize));
        QSignalSpy closed(ws.get(), &QWebSocket::disconnected);
        QSignalSpy texts(ws.get(), &QWebSocket::textMessageReceived);
        // Not a Phoenix message: ignored when it is taken at all.
        ws->sendTextMessage(QString(size, QLatin1Char('x')));
        if (closes) {
            // wait() reports only a signal that arrives while it is waiting. The second condition
            // accepts a close that was recorded before.
            QVERIFY(closed.wait(30000) || !closed.isEmpty());
            QCOMPARE(ws->closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
        } else {
            // The heartbeat follows the large message on the same socket, so its reply shows that
            // the server took that message in and carried on.
            ws->sendTextMessage(QStringLiteral("[null,\"9\",\"phoenix\",\"heartbeat\",{}]"));
            QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 20000);
            QVERIFY(texts.first().first().toString().contains("phx_reply"));
            QVERIFY(closed.isEmpty());
        }
    }

    void channelAndBindingCaps()
    {
        sbserver::ServerLimits l;
        l.maxChannelsPerSocket = 3;
        l.maxBindingsPerSocket = 4;
        Backend capped(false, l);
        Agent a = capped.signUp(QStringLiteral("caps@example.com"));
        RealtimeClient rt(capped.url(), capped.anonKey());
        // Each binding filters on another unit, so n bindings are n different ones and not repeats
        // of a single one.
        auto bindings = [](int n) {
            QJsonArray out;
            for (int i = 0; i < n; ++i)
                out.append(QJsonObject{{"event", "*"},
                                       {"schema", "public"},
                                       {"table", "items"},
                                       {"filter", QString("unit=eq.%1").arg(i)}});
            return out;
        };
        // A leave step uses only its topic; its bindings, status and reason are not looked at. An
        // empty reason in a join step means that only the status is checked.
        struct Step
        {
            const char *what;
            QString topic;
            int bindings;
            bool leave;
            QString status;
            QString reason;
        };
        // The order matters, as each step builds on the state left by the last. Three joins make 3
        // channels and 3 bindings, so a fourth channel is refused. Joining "a" again with 2
        // bindings replaces its old one: 2 + 1 + 1 = 4, just allowed. Two for "b" would make 2 + 2
        // + 1 = 5, past the cap. Once "c" has left, there is room for "d".
        const Step steps[] = {
            {"first channel", "realtime:a", 1, false, "ok", {}},
            {"second channel", "realtime:b", 1, false, "ok", {}},
            {"third channel", "realtime:c", 1, false, "ok", {}},
            {"fourth channel", "realtime:d", 1, false, "error", "Too many channels"},
            {"a joined channel joins again", "realtime:a", 2, false, "ok", {}},
            {"bindings past the cap", "realtime:b", 2, false, "error", "Too many bindings"},
            {"room made by leaving", "realtime:c", 0, true, "ok", {}},
            {"fourth channel after a leave", "realtime:d", 1, false, "ok", {}},
        };
        int ref = 100;
        for (const Step &s : steps) {
            if (s.leave) {
                // The leave's own reply is not checked. That it worked shows in the next step,
                // where the channel refused before is let in.
                rt.send(QJsonArray{"1", QString::number(++ref), s.topic, "phx_leave", QJsonObject{}});
                rt.sync();
                continue;
            }
            QJsonObject reply = rt.join(s.topic, bindings(s.bindings), a.accessToken.toUtf8());
            QVERIFY2(reply.value("status").toString() == s.status, s.what);
            if (!s.reason.isEmpty())
                QVERIFY2(reply.value("response").toObject().value("reason").toString() == s.reason, s.what);
        }
    }

    void slowRealtimeClientIsDropped_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("dropped");

        // Each channel gets the 200 kB row; the backlog allowed is 256 KiB.
        QTest::newRow("ten channels") << 10 << true;
        QTest::newRow("one channel") << 1 << false;
    }

    void slowRealtimeClientIsDropped()
    {
        QFETCH(int, channels);
        QFETCH(bool, dropped);
        sbserver::ServerLimits l;
        // The inserted name has 100000 two-byte letters, so one push carries about 200000 bytes
        // and stays below the 262144 allowed. Ten pushes come to about 2 MB and pass it.
        l.maxRealtimeBacklog = 256 * 1024;
        Backend capped(false, l);
        Agent a = capped.signUp(QStringLiteral("slow@example.com"));
        RealtimeClient rt(capped.url(), capped.anonKey());
        // Every channel binds to inserts on the same table, so a single insert causes one push per
        // channel, all to the same socket.
        for (int i = 0; i < channels; ++i) {
            QJsonArray c{QJsonObject{{"event", "INSERT"}, {"schema", "public"}, {"table", "items"}}};
            QCOMPARE(rt.join(QString("realtime:slow%1").arg(i), c, a.accessToken.toUtf8())
                         .value("status")
                         .toString(),
                     "ok");
        }
        // The insert goes through a blocking client: this thread does not read
        // the pushes while the server sends them.
        QVERIFY(!capped.insert(a, "items", {{"user_id", a.id}, {"name", QString(100000, QChar(u'ق'))}})
                     .isEmpty());
        if (dropped) {
            QTRY_VERIFY_WITH_TIMEOUT(!rt.isOpen(), 20000);
        } else {
            qsizetype got = 0;
            // The macro evaluates this expression on each poll and once more for its final
            // comparison. The count is therefore summed up in got instead of being read from the
            // latest call.
            QTRY_COMPARE_WITH_TIMEOUT(got += rt.take("postgres_changes").size(), 1, 20000);
            QVERIFY(rt.isOpen());
        }
    }

    // -- sign-in and e-mail ----------------------------------------------------

    void signInIsThrottled_data()
    {
        QTest::addColumn<bool>("sameEmail");
        QTest::newRow("failures for one e-mail") << true;
        QTest::newRow("failures from one address") << false;
    }

    void signInIsThrottled()
    {
        QFETCH(bool, sameEmail);
        sbserver::ServerLimits l;
        // The two limits are kept apart so that each row meets only one. Three failures for one
        // e-mail stay below the address limit of 5. Five failures for five e-mails leave each
        // e-mail at 1, below its limit of 3.
        l.signInFailuresPerEmail = 3;
        l.signInFailuresPerAddress = 5;
        Backend throttled(false, l);
        QVERIFY(!throttled.signUp(QStringLiteral("victim@example.com")).id.isEmpty());
        const int failures = sameEmail ? 3 : 5;
        for (int i = 0; i < failures; ++i) {
            QString email =
                sameEmail ? QStringLiteral("victim@example.com") : QString("guess%1@example.com").arg(i);
            Reply r = throttled.call("POST", "/auth/v1/token?grant_type=password", {},
                                     creds(email, "wrong-password"));
            QCOMPARE(r.status, 400);
            QCOMPARE(r.json().toObject().value("code").toString(), "invalid_credentials");
        }
        // Past the count even the right password is not checked.
        QString next =
            sameEmail ? QStringLiteral("victim@example.com") : QStringLiteral("another@example.com");
        Reply r = throttled.call("POST", "/auth/v1/token?grant_type=password", {}, creds(next, "secret123"));
        QCOMPARE(r.status, 429);
        QCOMPARE(r.headers.value("x-supabase-api-version"), QByteArray("2024-01-01"));
        QCOMPARE(r.json().toObject().value("code").toString(), "over_request_rate_limit");
        QVERIFY(!r.json().toObject().value("message").toString().isEmpty());
    }

    void revokedTokenRefusedEverywhere_data()
    {
        QTest::addColumn<QString>("revocation");
        QTest::addColumn<QString>("endpoint");

        // Two ways of ending a session times five endpoints give ten rows, named for instance
        // "sign-out, rpc".
        for (const char *rev : {"sign-out", "refresh-token reuse"})
            for (const char *ep : {"rest read", "rest write", "rpc", "delete-user", "realtime join"})
                QTest::addRow("%s, %s", rev, ep) << QString(rev) << QString(ep);
    }

    void revokedTokenRefusedEverywhere()
    {
        QFETCH(QString, revocation);
        QFETCH(QString, endpoint);
        // Static, because the function runs once per row against the same server and each run
        // needs an e-mail that is not taken yet.
        static int n = 0;
        const QString email = QString("revoked%1@example.com").arg(++n);
        Agent a = b->signUp(email);
        QVERIFY(!a.accessToken.isEmpty());
        const QByteArray token = a.accessToken.toUtf8();
        if (revocation == "sign-out") {
            QCOMPARE(b->call("POST", "/auth/v1/logout?scope=global", token).status, 204);
        } else {
            // The same refresh token is used twice. The first exchange succeeds, the second is
            // refused as reuse, and from then on the access token from the sign-up must be refused
            // too.
            QByteArray body = "{\"refresh_token\":\"" + a.refreshToken.toUtf8() + "\"}";
            QCOMPARE(b->call("POST", "/auth/v1/token?grant_type=refresh_token", {}, body).status, 200);
            QCOMPARE(b->call("POST", "/auth/v1/token?grant_type=refresh_token", {}, body).status, 400);
        }
        // A join is answered with a status inside the reply frame and not with an HTTP status, so
        // this case ends before the checks below.
        if (endpoint == "realtime join") {
            RealtimeClient rt(b->url(), b->anonKey());
            QJsonObject reply = rt.join(
                "realtime:revoked",
                QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "items"}}}, token);
            QCOMPARE(reply.value("status").toString(), "error");
            return;
        }
        Reply r;
        if (endpoint == "rest read")
            r = b->call("GET", "/rest/v1/items?select=id", token);
        else if (endpoint == "rest write")
            r = b->call("POST", "/rest/v1/items", token,
                        QJsonDocument(QJsonObject{{"user_id", a.id}, {"name", "x"}}).toJson());
        else if (endpoint == "rpc")
            r = b->call("POST", "/rest/v1/rpc/get_filtered_subscribers", token,
                        QJsonDocument(QJsonObject{{"filter_option", "delivered"},
                                                  {"current_user_id", a.id},
                                                  {"p_ration_id", "x"}})
                            .toJson());
        else
            r = b->call("POST", "/functions/v1/delete-user", token, "{}");
        QCOMPARE(r.status, 401);
        // Nothing was written, the account is still there.
        Reply again = b->call("POST", "/auth/v1/token?grant_type=password", {}, creds(email, "secret123"));
        QCOMPARE(again.status, 200);
        // The old token can no longer read anything, so a new session is needed to look for a row
        // left by the refused write. The sign-in itself shows that the refused delete-user call
        // removed nothing.
        QByteArray fresh = again.json().toObject().value("access_token").toString().toUtf8();
        QCOMPARE(b->call("GET", "/rest/v1/items?select=id", fresh).json().toArray().size(), 0);
    }

    void confirmationMailIsRateLimited_data()
    {
        QTest::addColumn<QString>("first"); // "sign-up" or "resend"
        QTest::addColumn<QString>("second");

        QTest::newRow("resend right after sign-up") << "sign-up"
                                                    << "resend";
        QTest::newRow("sign-up twice") << "sign-up"
                                       << "sign-up";
        // An address without an account gets the same answers as one that has signed up: 200 at
        // first, then 429.
        QTest::newRow("resend twice, no account") << "resend"
                                                  << "resend";
    }

    void confirmationMailIsRateLimited()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        sbserver::ServerLimits l;
        // Long enough that the second try (a password hash on a loaded
        // machine included) always falls inside it.
        l.confirmationIntervalSeconds = 5;
        Backend c(true, l);
        const QString email = QStringLiteral("mail@example.com");
        auto act = [&](const QString &what) {
            return what == "sign-up"
                       ? c.call("POST", "/auth/v1/signup", {}, creds(email, "secret123"))
                       : c.call("POST", "/auth/v1/resend", {},
                                QJsonDocument(QJsonObject{{"type", "signup"}, {"email", email}}).toJson());
        };
        QCOMPARE(act(first).status, 200);
        Reply r = act(second);
        QVERIFY2(r.status == 429, r.body.constData());
        QCOMPARE(r.json().toObject().value("code").toString(), "over_email_send_rate_limit");
        // A turn comes again once the interval has passed.
        // (Each try that succeeds takes the turn: it is tried once.)
        bool again = false;
        // Once a try has succeeded, the short circuit keeps later evaluations from sending another
        // request. QTRY_VERIFY evaluates its condition again after it first holds, and a second
        // request would fall into the new interval and get 429.
        auto tryAgain = [&] { return again = again || act(second).status == 200; };
        QTRY_VERIFY_WITH_TIMEOUT(tryAgain(), 30000);
    }

    void linksExpire_data()
    {
        // The two ages lie on either side of the expiry, which must fall between 23 and 25 hours.
        QTest::addColumn<int>("ageHours");
        QTest::addColumn<int>("status");
        QTest::newRow("sent 23 hours ago") << 23 << 200;
        QTest::newRow("sent 25 hours ago") << 25 << 403;
    }

    void linksExpire()
    {
        QFETCH(int, ageHours);
        QFETCH(int, status);
        Backend c(true);
        const QString email = QStringLiteral("old-link@example.com");
        QCOMPARE(c.call("POST", "/auth/v1/signup", {}, creds(email, "secret123")).status, 200);
        // The outbox holds one line per mail, with the address and the link parted by a tab.
        // Trimming drops the final line feed, so that last() is the newest mail and not an empty
        // piece.
        QList<QByteArray> line = fileBytes(c.server().outboxPath()).trimmed().split('\n').last().split('\t');
        QCOMPARE(line.value(0), email.toUtf8());
        QUrl link(QString::fromUtf8(line.value(1)));

        // The link was sent that long ago.
        sqlite3 *db = nullptr;
        // This is a second connection to a database that the running server has open. The busy
        // timeout makes the update wait for a lock held by the server instead of failing at once.
        QCOMPARE(sqlite3_open((c.dir() + "/test.db").toUtf8().constData(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        // 23 hours are 82800 seconds back, 25 hours 90000. The time is taken in UTC, so the
        // machine's time zone does not shift the age.
        QByteArray sent =
            QDateTime::currentDateTimeUtc().addSecs(-3600 * ageHours).toString(Qt::ISODateWithMs).toUtf8();
        QByteArray sql =
            "UPDATE users SET confirmation_sent_at = '" + sent + "' WHERE email = 'old-link@example.com'";
        QCOMPARE(sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        // An UPDATE that matches no row also returns SQLITE_OK, so the count is what proves that
        // the link was really aged.
        QCOMPARE(sqlite3_changes(db), 1);
        sqlite3_close(db);

        HttpClient http(c.url());
        // Only the link's path and query are used, sent to this test's server. The fully encoded
        // form keeps escaped characters in the token as they were mailed.
        Reply r = http.request("GET", link.path(QUrl::FullyEncoded).toUtf8() + '?' +
                                          link.query(QUrl::FullyEncoded).toUtf8());
        QCOMPARE(r.status, status);
        // The status of the link alone would not show whether the account was confirmed. After a
        // refused link the right password must still be turned away.
        int signIn =
            c.call("POST", "/auth/v1/token?grant_type=password", {}, creds(email, "secret123")).status;
        QCOMPARE(signIn, status == 200 ? 200 : 400);
    }

    void outboxStaysBounded()
    {
        sbserver::ServerLimits l;
        l.maxOutboxBytes = 1500;
        Backend c(true, l);
        QString last;
        for (int i = 0; i < 30; ++i) {
            last = QString("outbox%1@example.com").arg(i);
            QCOMPARE(c.call("POST", "/auth/v1/signup", {}, creds(last, "secret123")).status, 200);
        }
        QByteArray text = fileBytes(c.server().outboxPath());
        // The 200 bytes on top of the limit leave room for about one line, so the size need not
        // match the limit exactly.
        QVERIFY2(text.size() <= 1500 + 200, QByteArray::number(text.size()).constData());
        QVERIFY(text.endsWith('\n'));
        // The text ends in a line feed, so the split leaves an empty last piece. "a\nb\n" holds
        // two line feeds and splits into "a", "b" and "", where index 2 - 1 gives "b". The newest
        // mail must be the one that was kept.
        QVERIFY(text.split('\n').at(text.count('\n') - 1).startsWith(last.toUtf8() + '\t'));
        QVERIFY(text.startsWith("outbox")); // cut at a line's start
        QFile f(c.server().outboxPath());
        QCOMPARE(f.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    }

    // -- the database file -----------------------------------------------------

    void databaseFilesOwnerOnly_data()
    {
        // The entries are suffixes to the database path, so the empty one stands for the database
        // itself.
        QTest::addColumn<QStringList>("files"); // given mode 0644 before the start
        QTest::newRow("database") << QStringList{""};
        QTest::newRow("journal files") << QStringList{"-wal", "-shm"};
        QTest::newRow("all three") << QStringList{"", "-wal", "-shm"};
    }

    void databaseFilesOwnerOnly()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("rights.db"));
        o.dataDir = dir.path();
        {
            // The first server creates the database, and the inner scope ends it before the rights
            // are changed. The server under test therefore starts on existing files.
            sbserver::LocalBackend first(o);
            QVERIFY(first.start());
        }
        for (const QString &suffix : files) {
            QFile f(o.databasePath + suffix);
            QVERIFY(f.open(QIODevice::ReadWrite)); // the journal files may not exist: made empty
            f.close();
            // chmod sets the mode exactly, whatever the process's umask made of the files created
            // above.
            QCOMPARE(::chmod(QFile::encodeName(o.databasePath + suffix).constData(), 0644), 0);
        }
        sbserver::LocalBackend server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // Checked while the server is running, when SQLite may have its journal files in place.
        // One that does not exist is passed over.
        for (const char *suffix : {"", "-wal", "-shm"}) {
            struct stat st
            {
            };
            if (::stat(QFile::encodeName(o.databasePath + suffix).constData(), &st) != 0)
                continue;
            // 0077 covers all rights of group and others: 0600 & 0077 is 0, while the 0644 given
            // above leaves 0044.
            QVERIFY2((st.st_mode & 0077) == 0, suffix);
        }
    }

    void damagedDatabaseReported_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<int>("length");
        // The first row damages 4096 bytes from offset 8192 and leaves the start of the file
        // intact, so the damage does not show in the header. The second overwrites the 100 bytes
        // of the SQLite header itself.
        QTest::newRow("a page of garbage") << qint64(2 * 4096) << 4096;
        QTest::newRow("header overwritten") << qint64(0) << 100;
    }

    void damagedDatabaseReported()
    {
        QFETCH(qint64, offset);
        QFETCH(int, length);
        QTemporaryDir dir;
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("damaged.db"));
        o.dataDir = dir.path();
        {
            sbserver::LocalBackend first(o);
            QVERIFY(first.start());
            HttpClient http(first.baseUrl());
            QCOMPARE(http.request("POST", "/auth/v1/signup", {{"apikey", first.anonKey().toUtf8()}},
                                  creds("d@example.com", "secret123"))
                         .status,
                     200);
        }
        // SQLite removes the write-ahead log when the last connection closes properly. A log left
        // behind could supply good copies of pages and hide the damage done to the main file.
        QVERIFY(!QFile::exists(o.databasePath + "-wal"));
        {
            QFile f(o.databasePath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // The damage must replace existing bytes. Past the end of the file it would only make
            // the file longer.
            QVERIFY(f.size() >= offset + length);
            f.seek(offset);
            f.write(QByteArray(length, char(0xA5)));
        }
        // Taken after the damage and before the start, so the comparison at the end shows any
        // write made by the refused start.
        const QByteArray before = fileBytes(o.databasePath);

        sbserver::LocalBackend server(o);
        QString error;
        QVERIFY(!server.start(&error));
        QVERIFY2(error.contains("damaged"), qPrintable(error));
        QVERIFY2(error.contains("damaged.db"), qPrintable(error));
        // Left as it was, for the agent to restore.
        QCOMPARE(QCryptographicHash::hash(fileBytes(o.databasePath), QCryptographicHash::Sha256),
                 QCryptographicHash::hash(before, QCryptographicHash::Sha256));
    }

    // -- the older realtime framing --------------------------------------------

    void realtimeObjectFrames_data()
    {
        QTest::addColumn<QString>("vsn");
        QTest::newRow("vsn=1.0.0") << "1.0.0";
        QTest::newRow("no vsn, objects sent") << "";
    }

    void realtimeObjectFrames()
    {
        QFETCH(QString, vsn);
        static int n = 0;
        Agent a = b->signUp(QString("objects%1@example.com").arg(++n));
        auto ws = openSocket(*b, vsn);
        QCOMPARE(ws->state(), QAbstractSocket::ConnectedState);
        QList<QJsonObject> got;
        // The frames are gathered as they arrive, but only while an event loop runs, as it does
        // inside the QTRY macros below.
        connect(ws.get(), &QWebSocket::textMessageReceived, this,
                [&](const QString &t) { got.append(frameObject(t)); });
        // The filter admits only this user's rows, which keeps inserts for other accounts on the
        // shared server out of the frames.
        QJsonObject binding{
            {"event", "INSERT"}, {"schema", "public"}, {"table", "items"}, {"filter", "user_id=eq." + a.id}};
        // The older framing names its fields in an object. The newer one sends the same five by
        // position: join_ref, ref, topic, event and payload.
        QJsonObject join{
            {"topic", "realtime:objects"},
            {"event", "phx_join"},
            {"ref", "3"},
            {"join_ref", "3"},
            {"payload", QJsonObject{{"config", QJsonObject{{"postgres_changes", QJsonArray{binding}}}},
                                    {"access_token", a.accessToken}}}};
        ws->sendTextMessage(QString::fromUtf8(QJsonDocument(join).toJson(QJsonDocument::Compact)));
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
        QJsonObject reply = got.first();
        QCOMPARE(reply.value("event").toString(), "phx_reply");
        QCOMPARE(reply.value("ref").toString(), "3");
        QCOMPARE(reply.value("topic").toString(), "realtime:objects");
        QCOMPARE(reply.value("payload").toObject().value("status").toString(), "ok");
        QJsonObject echoed = reply.value("payload")
                                 .toObject()
                                 .value("response")
                                 .toObject()
                                 .value("postgres_changes")
                                 .toArray()
                                 .at(0)
                                 .toObject();
        // The server gives the binding a number in its reply. The pushed change must carry the
        // same number in ids, which is how a client finds the binding that a change belongs to.
        QVERIFY(echoed.value("id").isDouble());

        b->insert(a, "items", {{"user_id", a.id}, {"name", "objects"}});
        // Looks through everything received, since the change need not be the next frame after the
        // join reply. Until it arrives the result is an empty object, which the wait below polls
        // for.
        auto change = [&] {
            for (const QJsonObject &m : std::as_const(got))
                if (m.value("event").toString() == "postgres_changes")
                    return m;
            return QJsonObject();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!change().isEmpty(), 10000);
        QJsonObject payload = change().value("payload").toObject();
        QCOMPARE(payload.value("ids").toArray().at(0).toDouble(), echoed.value("id").toDouble());
        QCOMPARE(payload.value("data").toObject().value("record").toObject().value("name").toString(),
                 "objects");
        // isNull() is false for a missing key, which Qt reports as undefined. The frame must
        // therefore contain join_ref with a JSON null.
        QVERIFY(change().value("join_ref").isNull());

        // Heartbeat in objects, answered in objects.
        got.clear();
        // got was emptied just before, so its first entry from here on is a frame that came after
        // the join and the change.
        ws->sendTextMessage(QStringLiteral(
            R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"9","join_ref":null})"));
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 10000);
        QCOMPARE(got.first().value("ref").toString(), "9");
        QCOMPARE(got.first().value("payload").toObject().value("status").toString(), "ok");
    }
};

// Supplies main() with an application object, whose event loop the sockets and signal spies need.
// The moc file is included because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(ServerHardening)
#include "tst_server_hardening.moc"
