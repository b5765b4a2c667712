// Realtime channels against the real backend: who receives which change,
// the join reply the official client checks, and token problems.

#include "ServerFixture.h"

#include <QTest>

// Writes rows over REST as one agent and counts the change messages that reach realtime
// connections opened with different tokens and filters. One backend and two signed-up agents are
// made once and shared by the tests, while each test opens connections of its own, so no message
// carries over from one test to the next. The usual path is join, write, sync(), then take():
// sync() has to stand between the write and the count, or a change still on its way would be
// missed.
class ServerRealtime : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    // B owns no rows in these tests, so a change that arrives on a channel joined with B's token
    // is one that should have been withheld.
    Agent A, B;

    static QJsonArray changes(const QString &table, const QString &filter = {},
                              const QString &event = QStringLiteral("*"))
    {
        QJsonObject o{{"event", event}, {"schema", "public"}, {"table", table}};
        // With no filter given the key is left out instead of being sent blank, so the binding
        // covers the table as a whole.
        if (!filter.isEmpty())
            o.insert("filter", filter);
        return QJsonArray{o};
    }

private Q_SLOTS:
    void initTestCase()
    {
        b = std::make_unique<Backend>();
        A = b->signUp(QStringLiteral("rt.a@example.com"));
        B = b->signUp(QStringLiteral("rt.b@example.com"));
    }

    // The two bindings differ on purpose: one has a filter and takes every event, the other has
    // none and takes deletes. A reply that lost the filter, swapped the order or rewrote the event
    // would show.
    void joinReplyEchoesBindings()
    {
        RealtimeClient rt(b->url(), b->anonKey());
        QJsonArray wanted = changes("items", "user_id=eq." + A.id);
        wanted.append(QJsonObject{{"event", "DELETE"}, {"schema", "public"}, {"table", "subscribers"}});
        QJsonObject reply = rt.join("realtime:x", wanted, A.accessToken.toUtf8());
        QCOMPARE(reply.value("status").toString(), "ok");
        QJsonArray got = reply.value("response").toObject().value("postgres_changes").toArray();
        QCOMPARE(got.size(), 2);
        for (int i = 0; i < 2; ++i) {
            QJsonObject g = got[i].toObject(), w = wanted[i].toObject();
            // The server adds a numeric id to each binding. With that taken off, the object must
            // equal the one sent, so an extra or missing key fails just as a changed value does.
            QVERIFY(g.value("id").isDouble());
            g.remove("id");
            QCOMPARE(g, w);
        }
    }

    void changesReachOnlyAllowedSubscribers_data()
    {
        QTest::addColumn<QString>("who");    // whose token joins
        QTest::addColumn<QString>("filter"); // with {A} for A's id
        QTest::addColumn<QString>("event");
        QTest::addColumn<int>("expected"); // events seen from A's insert, update, delete of one item

        // The first four rows expect nothing. The item belongs to A, so B and the public key may
        // not see it whatever they filter on, and A's filter on B's id matches no row.
        QTest::newRow("B filtering on A's id") << "B"
                                               << "user_id=eq.{A}"
                                               << "*" << 0;
        QTest::newRow("B without filter") << "B"
                                          << ""
                                          << "*" << 0;
        QTest::newRow("public key") << "anon"
                                    << "user_id=eq.{A}"
                                    << "*" << 0;
        QTest::newRow("A, filter on another agent") << "A"
                                                    << "user_id=eq.{B}"
                                                    << "*" << 0;
        QTest::newRow("A, filter matching") << "A"
                                            << "user_id=eq.{A}"
                                            << "*" << 3;
        QTest::newRow("A, no filter") << "A"
                                      << ""
                                      << "*" << 3;
        QTest::newRow("A, inserts only") << "A"
                                         << "user_id=eq.{A}"
                                         << "INSERT" << 1;
        // Filters test the new row, and the old row of a delete.
        QTest::newRow("A, name filter") << "A"
                                        << "name=eq.first"
                                        << "*" << 1;
        // The item is inserted as first, renamed to x and deleted as x. This list holds both
        // names, so three changes match; eq.first above matches the insert alone, because the
        // update is tested by its new name and the delete by its last one.
        QTest::newRow("A, name list filter") << "A"
                                             << "name=in.(x,first)"
                                             << "*" << 3;
    }

    void changesReachOnlyAllowedSubscribers()
    {
        QFETCH(QString, who);
        QFETCH(QString, filter);
        QFETCH(QString, event);
        QFETCH(int, expected);
        filter.replace("{A}", A.id).replace("{B}", B.id);
        // This token is used for joining; the writes below are made with A's token whoever
        // listens.
        QByteArray token = who == "A"   ? A.accessToken.toUtf8()
                           : who == "B" ? B.accessToken.toUtf8()
                                        : b->anonKey();
        RealtimeClient rt(b->url(), b->anonKey());
        // The join must succeed even in rows that expect no event, or a refused channel would pass
        // for one whose changes were withheld.
        QCOMPARE(rt.join("realtime:items", changes("items", filter, event), token).value("status").toString(),
                 "ok");

        QString id = b->insert(A, "items", {{"user_id", A.id}, {"name", "first"}});
        QCOMPARE(b->call("PATCH", "/rest/v1/items?id=eq." + id.toUtf8(), A.accessToken.toUtf8(),
                         "{\"name\":\"x\"}")
                     .status,
                 204);
        QCOMPARE(b->call("DELETE", "/rest/v1/items?id=eq." + id.toUtf8(), A.accessToken.toUtf8()).status,
                 204);
        rt.sync();
        QList<QJsonArray> got = rt.take("postgres_changes");
        QCOMPARE(got.size(), expected);
        for (const QJsonArray &m : got) {
            // The payload is the fifth element of the message, the same layout as the arrays given
            // to send() in this file.
            QJsonObject data = m.at(4).toObject().value("data").toObject();
            QCOMPARE(data.value("table").toString(), "items");
            QVERIFY(data.value("commit_timestamp").toString().endsWith('Z'));
            QString type = data.value("type").toString();
            // An insert carries record alone, a delete old_record alone, and an update both.
            QCOMPARE(data.contains("record"), type != "DELETE");
            QCOMPARE(data.contains("old_record"), type != "INSERT");
        }
    }

    // A row past a megabyte (a ration with its family snapshot) comes as the
    // hosted service sends it: its small values only and the error named; a
    // row under it comes whole.
    void largeRowsComeWithTheirSmallValuesOnly()
    {
        RealtimeClient rt(b->url(), b->anonKey());
        rt.join("realtime:r", changes("rations"), A.accessToken.toUtf8());
        // Each name is 160 letters of two UTF-8 bytes, so 3000 names make 960,000 bytes. Ids, keys
        // and punctuation bring the compact JSON to about 1,076,000, not far above 1,048,576, so
        // fewer families or shorter names would no longer reach the cut.
        QJsonArray families;
        for (int i = 0; i < 3000; ++i)
            families.append(
                QJsonObject{{"id", QString::number(i)}, {"headOfHouseholdName", QString(160, QChar(u'ع'))}});
        const QJsonObject small{{"user_id", A.id},
                                {"rationNumber", "7"},
                                {"yearMonth", "2026-12"},
                                {"rationDate", "2026-12-01T00:00:00.000"}};
        QJsonObject large = small;
        large.insert("subscribers_snapshot", families);
        const QString smallId = b->insert(A, "rations", small);
        const QString largeId = b->insert(A, "rations", large);
        rt.sync();
        const QList<QJsonArray> got = rt.take("postgres_changes");
        QCOMPARE(got.size(), 2);
        const QJsonObject whole = got.at(0).at(4).toObject().value("data").toObject();
        QCOMPARE(whole.value("record").toObject().value("id").toString(), smallId);
        // isNull() is false for an absent key, so a row that comes whole must still carry errors,
        // set to null.
        QVERIFY(whole.value("errors").isNull());
        QVERIFY(whole.value("record").toObject().contains("subscribers_snapshot"));
        const QJsonObject cut = got.at(1).at(4).toObject().value("data").toObject();
        QCOMPARE(cut.value("errors").toArray(), QJsonArray{"Error 413: Payload Too Large"});
        const QJsonObject record = cut.value("record").toObject();
        QCOMPARE(record.value("id").toString(), largeId);
        QCOMPARE(record.value("user_id").toString(), A.id);
        QCOMPARE(record.value("rationNumber").toString(), "7");
        QVERIFY(!record.contains("subscribers_snapshot"));
        // The column list is not cut with the record: it is as long as the one sent with the whole
        // row.
        QCOMPARE(cut.value("columns").toArray().size(), whole.value("columns").toArray().size());
    }

    void deliveryChangesFollowTheFamilyOwner()
    {
        QString family = b->insert(A, "subscribers", {{"user_id", A.id}, {"headOfHouseholdName", "ع"}});
        QString ration = b->insert(
            A, "rations",
            {{"user_id", A.id}, {"yearMonth", "2026-12"}, {"rationDate", "2026-12-01T00:00:00.000"}});
        // Both connections join the same topic with the same unfiltered binding, so the token
        // alone decides which of them hears of the delivery. The delivery itself is sent without a
        // user_id; its family and ration tie it to A.
        RealtimeClient ra(b->url(), b->anonKey()), rb(b->url(), b->anonKey());
        ra.join("realtime:d", changes("monthly_deliveries"), A.accessToken.toUtf8());
        rb.join("realtime:d", changes("monthly_deliveries"), B.accessToken.toUtf8());
        b->insert(A, "monthly_deliveries",
                  {{"subscriber_id", family}, {"ration_id", ration}, {"deliveredItems", QJsonObject{}}});
        ra.sync();
        rb.sync();
        QCOMPARE(ra.take("postgres_changes").size(), 1);
        QCOMPARE(rb.take("postgres_changes").size(), 0);
    }

    void tokenProblems_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("forged") << "forged";
        QTest::newRow("expired") << "expired";
        QTest::newRow("alg none") << "none";
    }

    void tokenProblems()
    {
        QFETCH(QString, kind);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // These claims are good in themselves, so each kind of token has a single flaw: a foreign
        // signing key, no signature, or the right key with an expiry five seconds past.
        QJsonObject claims{{"sub", A.id}, {"role", "authenticated"}, {"exp", now + 600}};
        QByteArray bad =
            kind == "forged" ? makeToken(QByteArray(32, 'z'), claims)
            : kind == "none"
                ? makeToken({}, claims, "none")
                : makeToken(b->secret(),
                            QJsonObject{{"sub", A.id}, {"role", "authenticated"}, {"exp", now - 5}});
        RealtimeClient rt(b->url(), b->anonKey());
        QCOMPARE(rt.join("realtime:bad", changes("items"), bad).value("status").toString(), "error");

        // A good channel whose token is replaced by a bad one is closed.
        QCOMPARE(
            rt.join("realtime:good", changes("items"), A.accessToken.toUtf8()).value("status").toString(),
            "ok");
        rt.send(QJsonArray{"9", "10", "realtime:good", "access_token",
                           QJsonObject{{"access_token", QString::fromUtf8(bad)}}});
        // The close must have arrived before the insert below, so that the insert tests a channel
        // already closed. The count of one stands for the good channel, as the bad one never
        // opened.
        rt.sync();
        QCOMPARE(rt.take("phx_close").size(), 1);
        b->insert(A, "items", {{"user_id", A.id}, {"name", "after"}});
        rt.sync();
        QCOMPARE(rt.take("postgres_changes").size(), 0);
    }

    void socketNeedsThePublicKey()
    {
        RealtimeClient rt(b->url(), "not-a-key");
        QVERIFY(!rt.isOpen());
    }

    void leaveStopsDelivery()
    {
        RealtimeClient rt(b->url(), b->anonKey());
        rt.join("realtime:l", changes("items"), A.accessToken.toUtf8());
        rt.send(QJsonArray{"2", "50", "realtime:l", "phx_leave", QJsonObject{}});
        // Without this wait the insert could overtake the leave and still be delivered.
        rt.sync();
        b->insert(A, "items", {{"user_id", A.id}, {"name", "later"}});
        rt.sync();
        QCOMPARE(rt.take("postgres_changes").size(), 0);
    }
};

// Supplies main(). The class declares Q_OBJECT in a .cpp file, so the code moc generates is
// included after it.
QTEST_MAIN(ServerRealtime)
#include "tst_server_realtime.moc"
