// Requests built to hurt the backend or to reach another agent's rows: what
// one merge of delivery records may cost, a request past its time budget,
// filters as long as PostgREST takes them, ids in another form than stored,
// a change refused inside the database, and the connection's own safeguards
// against a crafted file.

#include "Db.h"
#include "Json.h"
#include "ServerFixture.h"

#include <QFile>
#include <QTest>
#include <sqlite3.h>

namespace {

QJsonArray deliveryChanges()
{
    return QJsonArray{QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", "monthly_deliveries"}}};
}

// A record's entries in stored order, as key=value text.
QStringList entriesOf(const Reply &r)
{
    sbserver::json::Value list;
    std::vector<sbserver::json::Value> rows;
    QStringList out;
    if (!sbserver::json::parse(std::string_view(r.body.constData(), size_t(r.body.size())), list) ||
        !sbserver::json::elements(list, rows) || rows.empty())
        return out;
    std::vector<std::pair<std::string, sbserver::json::Value>> row, entries;
    sbserver::json::members(rows.front(), row);
    sbserver::json::members(row.at(0).second, entries);
    for (const auto &[key, value] : entries)
        out << QString::fromStdString(key + "=" + std::string(value.raw));
    return out;
}

// Runs statements on a connection of the test's own beside the server's.
void execOn(const QString &database, const char *sql)
{
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    char *message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    const QByteArray why = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, why.constData());
}

} // namespace

class ServerHostile : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    Agent agent;

    struct Pair
    {
        QByteArray family, ration;
    };
    Pair newPair(Backend &on, const Agent &as)
    {
        return {on.insert(as, "subscribers", {{"headOfHouseholdName", QStringLiteral("ع")}}).toUtf8(),
                on.insert(as, "rations", {{"rationDate", "2026-12-01T00:00:00"}, {"yearMonth", "2026-12"}})
                    .toUtf8()};
    }
    static QByteArray row(const Pair &p, const QByteArray &items)
    {
        return "{\"subscriber_id\":\"" + p.family + "\",\"ration_id\":\"" + p.ration +
               "\",\"yearMonth\":\"2026-12\",\"deliveredItems\":" + items + "}";
    }
    static Reply merge(Backend &on, const Agent &as, const QByteArrayList &rows)
    {
        return on.call("POST", "/rest/v1/rpc/merge_delivered_items", as.accessToken.toUtf8(),
                       "{\"p_rows\":[" + rows.join(',') + "]}");
    }
    static Reply record(Backend &on, const Agent &as, const Pair &p)
    {
        return on.call("GET",
                       "/rest/v1/monthly_deliveries?select=deliveredItems&subscriber_id=eq." + p.family +
                           "&ration_id=eq." + p.ration,
                       as.accessToken.toUtf8());
    }

private Q_SLOTS:
    void initTestCase()
    {
        b = std::make_unique<Backend>();
        agent = b->signUp(QStringLiteral("hostile.agent@example.com"));
        QVERIFY(!agent.id.isEmpty());
    }

    // -- merge_delivered_items -------------------------------------------------

    // Twelve thousand rows on one pair, each adding a key and repeating the
    // first with another value: merged in memory and written once, every key
    // once in the order sent with its first value, one change for watchers.
    void floodOnOnePairIsOneWrite()
    {
        const Pair p = newPair(*b, agent);
        RealtimeClient rt(b->url(), b->anonKey());
        QCOMPARE(rt.join("realtime:flood", deliveryChanges(), agent.accessToken.toUtf8())
                     .value("status")
                     .toString(),
                 "ok");
        QByteArrayList rows;
        QStringList want;
        for (int i = 0; i < 12000; ++i) {
            const QByteArray key = "m" + QByteArray::number(i);
            rows << row(p, "{\"" + key + "\":{\"quotaUsed\":1},\"m0\":{\"quotaUsed\":2}}");
            want << QString::fromLatin1(key + "={\"quotaUsed\":1}");
        }
        const Reply r = merge(*b, agent, rows);
        QVERIFY2(r.status == 200, r.body.left(300).constData());
        QCOMPARE(r.body, QByteArray("12000"));
        QCOMPARE(entriesOf(record(*b, agent, p)), want);
        rt.sync();
        QCOMPARE(rt.take("postgres_changes").size(), 1);
    }

    void pastItsLimitsIsRefused_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("keysPerRow");
        QTest::newRow("20,001 rows") << 20001 << 0;
        QTest::newRow("200,001 delivered entries in one row") << 1 << 200001;
        QTest::newRow("200,001 delivered entries over many rows") << 2001 << 100;
    }

    // Past the rows or the entries one call takes: refused as PostgREST
    // refuses a request too large (413, 54000), nothing written, no change.
    void pastItsLimitsIsRefused()
    {
        QFETCH(int, rows);
        QFETCH(int, keysPerRow);
        const Pair p = newPair(*b, agent);
        RealtimeClient rt(b->url(), b->anonKey());
        rt.join("realtime:limits", deliveryChanges(), agent.accessToken.toUtf8());
        QByteArrayList sent;
        int key = 0;
        for (int i = 0; i < rows; ++i) {
            QByteArray items = "{";
            for (int k = 0; k < keysPerRow; ++k)
                items += (k ? ",\"k" : "\"k") + QByteArray::number(key++) + "\":1";
            sent << row(p, items + "}");
        }
        const Reply r = merge(*b, agent, sent);
        QCOMPARE(r.status, 413);
        const QJsonObject error = r.json().toObject();
        QCOMPARE(error.value("code").toString(), "54000");
        QVERIFY(!error.value("message").toString().isEmpty());
        QCOMPARE(record(*b, agent, p).body, QByteArray("[]"));
        rt.sync();
        QCOMPARE(rt.take("postgres_changes").size(), 0);
    }

    // A request that outruns its budget is stopped and refused with the
    // error PostgreSQL gives a statement past its timeout; it wrote nothing.
    void outOfTimeIsRefused()
    {
        sbserver::ServerLimits limits;
        limits.requestBudgetMs = 1;
        Backend budgeted(false, limits);
        const Agent a = budgeted.signUp(QStringLiteral("budget@example.com"));
        const Pair p = newPair(budgeted, a);
        QVERIFY(!p.family.isEmpty() && !p.ration.isEmpty());
        QByteArrayList rows;
        for (int i = 0; i < 12000; ++i)
            rows << row(p, "{\"m" + QByteArray::number(i) + "\":true}");
        const Reply r = merge(budgeted, a, rows);
        QCOMPARE(r.status, 500);
        QCOMPARE(r.json().toObject().value("code").toString(), "57014");
        QCOMPARE(record(budgeted, a, p).body, QByteArray("[]"));
    }

    // -- the table API ---------------------------------------------------------

    // An or= of a thousand members, which PostgREST takes: answered, not
    // refused for the depth of the expression SQLite would have parsed.
    void longOrIsAnswered()
    {
        QStringList ids;
        for (int i = 0; i < 3; ++i)
            ids << b->insert(agent, "contractors", {{"name", QStringLiteral("متعهد %1").arg(i)}});
        QByteArray members;
        for (int i = 0; i < 997; ++i)
            members += "name.eq.x" + QByteArray::number(i) + ",";
        for (const QString &id : ids)
            members += "id.eq." + id.toUtf8() + ",";
        members.chop(1);
        const Reply r = b->call("GET", "/rest/v1/contractors?select=id&order=name.asc&or=(" + members + ")",
                                agent.accessToken.toUtf8());
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.json().toArray().size(), 3);
    }

    // An id in capitals or braces names the row its canonical form names, as
    // PostgreSQL's uuid cast reads it, in a filter and in a realtime binding;
    // a row written so is stored canonical.
    void idsInAnotherFormFindTheirRows()
    {
        const QString contractor = b->insert(agent, "contractors", {{"name", QStringLiteral("كبير")}});
        for (const QString &form : {contractor.toUpper(), "{" + contractor + "}"}) {
            const Reply r = b->call("GET", "/rest/v1/contractors?select=id&id=eq." + form.toUtf8(),
                                    agent.accessToken.toUtf8());
            QCOMPARE(r.json().toArray().size(), 1);
        }
        RealtimeClient rt(b->url(), b->anonKey());
        const QJsonArray linkedTo{QJsonObject{{"event", "INSERT"},
                                              {"schema", "public"},
                                              {"table", "subscribers"},
                                              {"filter", "contractor_id=eq." + contractor.toUpper()}}};
        QCOMPARE(rt.join("realtime:upper", linkedTo, agent.accessToken.toUtf8()).value("status").toString(),
                 "ok");
        const QString family = b->insert(
            agent, "subscribers",
            {{"headOfHouseholdName", QStringLiteral("ع")}, {"contractor_id", contractor.toUpper()}});
        const Reply linked =
            b->call("GET", "/rest/v1/subscribers?select=contractor_id&id=eq." + family.toUtf8(),
                    agent.accessToken.toUtf8());
        QCOMPARE(linked.json().toArray().at(0).toObject().value("contractor_id").toString(), contractor);
        rt.sync();
        QCOMPARE(rt.take("postgres_changes").size(), 1);
    }

    // A delete whose cascade a rule of the database refuses: an error the
    // client can act on (409, 23000, SQLite's reason), and nothing deleted.
    void refusedCascadeSaysWhy()
    {
        Backend own;
        const Agent a = own.signUp(QStringLiteral("cascade@example.com"));
        const Pair p = newPair(own, a);
        QCOMPARE(merge(own, a, {row(p, "{\"rice\":true}")}).status, 200);
        execOn(own.server().databasePath(),
               "CREATE TRIGGER keep_deliveries BEFORE DELETE ON monthly_deliveries "
               "BEGIN SELECT RAISE(ABORT, 'deliveries are kept'); END");
        const Reply r = own.call("DELETE", "/rest/v1/subscribers?id=eq." + p.family, a.accessToken.toUtf8());
        QCOMPARE(r.status, 409);
        const QJsonObject error = r.json().toObject();
        QCOMPARE(error.value("code").toString(), "23000");
        QVERIFY2(error.value("details").toString().contains("deliveries are kept"), r.body.constData());
        QCOMPARE(own.call("GET", "/rest/v1/subscribers?select=id&id=eq." + p.family, a.accessToken.toUtf8())
                     .json()
                     .toArray()
                     .size(),
                 1);
    }

    // -- the connection --------------------------------------------------------

    // Every connection refuses to edit its own schema and runs nothing of a
    // file's schema that is not innocuous, whatever the file asks for.
    void connectionTrustsNoFile()
    {
        QTemporaryDir dir;
        sbserver::Db db;
        std::string error;
        QVERIFY2(db.open(dir.filePath("own.db").toStdString(), error), error.c_str());
        int defensive = -1, trusted = -1;
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_DEFENSIVE, -1, &defensive);
        sqlite3_db_config(db.handle(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, -1, &trusted);
        QCOMPARE(defensive, 1);
        QCOMPARE(trusted, 0);
        sqlite3_exec(db.handle(), "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr);
        QVERIFY(sqlite3_exec(db.handle(), "UPDATE sqlite_master SET sql = 'x' WHERE name = 'users'", nullptr,
                             nullptr, nullptr) != SQLITE_OK);
    }
};

QTEST_MAIN(ServerHostile)
#include "tst_server_hostile.moc"
