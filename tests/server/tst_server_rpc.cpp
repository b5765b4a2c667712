// get_ration_subscriber_entry against the shared scenario table
// (tests/scenarios/get_ration_subscriber_entry.json), which the hosted SQL
// function runs too (supabase/tests/scenarios.test.sql). The answer's text is
// compared byte for byte: key order and number forms are the point, and a
// parsed object would hide them. The refusals (public key, wrong arguments)
// are rows of tst_server_rest's table.

#include "ServerFixture.h"

#include <QFile>
#include <QTest>
#include <QUuid>

class ServerRpc : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    Agent agent, other;

    static QByteArray jsonText(const QJsonValue &v)
    {
        return v.isNull() ? QByteArray("null") : v.toString().toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        b = std::make_unique<Backend>();
        agent = b->signUp(QStringLiteral("entry.agent@example.com"));
        other = b->signUp(QStringLiteral("entry.other@example.com"));
        QVERIFY(!agent.id.isEmpty() && !other.id.isEmpty());
    }

    void rationSubscriberEntry_data()
    {
        QTest::addColumn<QString>("ration");        // own, other, unknown, malformed
        QTest::addColumn<QByteArray>("snapshot");   // the text to store, or null
        QTest::addColumn<QJsonValue>("subscriber");
        QTest::addColumn<QByteArray>("expect");     // the answer's exact text

        QFile file(QStringLiteral(SCENARIOS_DIR "/get_ration_subscriber_entry.json"));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QJsonArray scenarios = QJsonDocument::fromJson(file.readAll()).array();
        QVERIFY(!scenarios.isEmpty());
        for (const QJsonValue &v : scenarios) {
            const QJsonObject s = v.toObject();
            QTest::newRow(qPrintable(s.value("name").toString()))
                << s.value("ration").toString() << jsonText(s.value("snapshot")) << s.value("subscriber")
                << s.value("expect").toString().toUtf8();
        }
    }

    void rationSubscriberEntry()
    {
        QFETCH(QString, ration);
        QFETCH(QByteArray, snapshot);
        QFETCH(QJsonValue, subscriber);
        QFETCH(QByteArray, expect);

        // The snapshot goes into the body as raw text, so the stored bytes
        // are the table's own.
        const Agent &owner = ration == "other" ? other : agent;
        Reply made = b->call("POST", "/rest/v1/rations?select=id", owner.accessToken.toUtf8(),
                             "{\"user_id\":\"" + owner.id.toUtf8()
                                 + "\",\"rationNumber\":\"1\",\"rationDate\":\"2026-12-01T00:00:00\","
                                   "\"yearMonth\":\"2026-12\",\"subscribers_snapshot\":"
                                 + snapshot + "}",
                             {{"Prefer", "return=representation"}});
        QVERIFY2(made.status == 201, made.body.constData());
        QString asked = made.json().toArray().at(0).toObject().value("id").toString();
        if (ration == "unknown")
            asked = QUuid::createUuid().toString(QUuid::WithoutBraces);
        else if (ration == "malformed")
            asked = QStringLiteral("not-a-uuid");

        const QJsonObject args{{"p_ration_id", asked}, {"p_subscriber_id", subscriber}};
        Reply r = b->call("POST", "/rest/v1/rpc/get_ration_subscriber_entry", agent.accessToken.toUtf8(),
                          QJsonDocument(args).toJson(QJsonDocument::Compact));
        QVERIFY2(r.status == 200, r.body.constData());
        QVERIFY(r.headers.value("content-type").startsWith("application/json"));
        QCOMPARE(r.body, expect);
    }
};

QTEST_MAIN(ServerRpc)
#include "tst_server_rpc.moc"
