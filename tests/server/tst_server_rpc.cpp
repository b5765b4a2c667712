// The procedures against the shared scenario tables (tests/scenarios/), which
// the hosted SQL functions run too (supabase/tests/scenarios.test.sql). Texts
// are compared byte for byte: key order and number forms are the point, and a
// parsed object would hide them. The refusals of get_ration_subscriber_entry
// (public key, wrong arguments) are rows of tst_server_rest's table.

#include "Json.h"
#include "ServerFixture.h"

#include <QFile>
#include <QTest>
#include <QUuid>
#include <optional>
#include <sqlite3.h>
#include <thread>

// The story of get_change_history.json, written once by two fresh agents:
// its rows' keys, and each of the agent's entries by its name.
struct HistoryStory
{
    // own plays the steps of the story not marked "other", and later asks for the history; them
    // writes the "other" steps. Entries are read back with own's token.
    Agent own, them;
    // A delivery record is keyed as family/ration. Whether that key is present decides if a
    // "deliver" step inserts a new row or patches the one written before. Ids stay here after a
    // cancel or a delete, because log entries about vanished rows must still be turned back into
    // names.
    QHash<QString, QString> ids;       // "a", "r1", "a/r1" -> id
    // Filled in seq order, and QHash::insert replaces an equal key, so where two entries share a
    // name the one with the higher seq is kept. A query that refers to an entry by name gets that
    // later one.
    QHash<QString, QJsonObject> entry; // "delivery update a/r1" -> {seq, at}
};
// Runs each procedure over HTTP against one Backend that lives as long as the test object.
// Scenario files become data rows; a test writes the rows a scenario asks for through the table
// API, calls the procedure, then compares the answer and often what is stored afterwards. Tests
// whose answer depends on everything an agent owns sign up a fresh agent, since agent and other
// gather rows from test to test.
class ServerRpc : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    // agent is the usual writer and asker, other is the neighbour whose rows agent asks about or
    // tries to change. Both are signed up once in initTestCase and keep their rows for the whole
    // run, so no test may assume that they start out empty.
    Agent agent, other;

    // Gives the characters held in the JSON string, without quotes, ready to be pasted into a
    // request body: the string "[1.0]" becomes the bytes [1.0]. JSON null becomes the word null,
    // so that a scenario can send a real null.
    static QByteArray jsonText(const QJsonValue &v)
    {
        return v.isNull() ? QByteArray("null") : v.toString().toUtf8();
    }

    // An unreadable file ends the whole run through qFatal, as there is no test to fail while rows
    // are being built. Text that is not a JSON array gives an empty array, and with it no rows.
    static QJsonArray scenarios(const char *file)
    {
        QFile f(QStringLiteral(SCENARIOS_DIR "/") + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    // Takes the body as raw bytes, so callers can fix key order and number forms themselves. On a
    // refused insert it warns and returns an empty string, because the lookups for a missing first
    // row fall through to empty values. Callers that depend on the row must check for that.
    QString insertId(const Agent &as, const char *table, const QByteArray &body)
    {
        // return=representation makes the API answer with the inserted row, cut down by select=id
        // to the one field needed here.
        Reply r = b->call("POST", QByteArray("/rest/v1/") + table + "?select=id", as.accessToken.toUtf8(),
                          body, {{"Prefer", "return=representation"}});
        if (r.status != 201)
            qWarning("%s: %s", table, r.body.constData());
        return r.json().toArray().at(0).toObject().value("id").toString();
    }

    // A family's record as "key=value text" in stored order; null when it has none.
    QJsonValue storedEntries(const QString &family, const QString &ration, const Agent *as = nullptr)
    {
        // With no agent given it reads as agent; a record of the neighbour has to be asked for
        // with the neighbour's own token, as mergeDeliveredItems does.
        Reply r = b->call("GET",
                          "/rest/v1/monthly_deliveries?select=deliveredItems&subscriber_id=eq." +
                              family.toUtf8() + "&ration_id=eq." + ration.toUtf8(),
                          (as ? *as : agent).accessToken.toUtf8());
        const QByteArray body = r.body;
        sbserver::json::Value list;
        std::vector<sbserver::json::Value> rows;
        // A failed read comes back as a text and not as null. Null already means "no record", so a
        // broken request would otherwise pass a scenario that expects none; the text also shows
        // the server's answer in the failure message.
        if (r.status != 200 ||
            !sbserver::json::parse(std::string_view(body.constData(), size_t(body.size())), list) ||
            !sbserver::json::elements(list, rows))
            return QStringLiteral("unreadable: ") + QString::fromUtf8(body);
        if (rows.empty())
            return QJsonValue::Null;
        // Only one column is selected, so the row's first member is deliveredItems. Its members go
        // into a vector of pairs, which keeps their order, where a QJsonObject would sort them by
        // key.
        std::vector<std::pair<std::string, sbserver::json::Value>> row, entries;
        sbserver::json::members(rows.front(), row);
        sbserver::json::members(row.at(0).second, entries);
        QJsonArray out;
        // value.raw is the text of the value and not a number read from it, so 1.0 gives
        // "rice=1.0" and would not match an expected "rice=1".
        for (const auto &[key, value] : entries)
            out.append(QString::fromStdString(key + "=" + std::string(value.raw)));
        return out;
    }

    // Writes a ration scenario's families, ration and records as the agent,
    // then asks `procedure` about the ration as the scenario's asker; "$f1"..
    // in the snapshot text stand for the families' ids.
    void askAboutRation(const QJsonObject &scenario, const char *procedure, Reply &r)
    {
        // The reply is handed back through a parameter because QVERIFY returns from the function
        // it stands in, which therefore must be void. That return ends this helper alone, so every
        // caller has to look at QTest::currentTestFailed() before it reads r.
        QHash<QString, QString> ids;
        QByteArray families = scenario.value("families").toString().toUtf8();
        // All three families are created even when the scenario names fewer, so that each
        // placeholder has an id. They have to exist before the ration, whose snapshot text needs
        // the real ids put in.
        for (const char *key : {"f1", "f2", "f3"}) {
            ids[key] =
                insertId(agent, "subscribers", "{\"headOfHouseholdName\":\"ع\",\"status\":\"active\"}");
            families.replace(QByteArray("$") + key, ids[key].toUtf8());
        }
        // The items and families texts are joined into the body as they stand. Passing them
        // through QJsonDocument would sort the keys and could rewrite the numbers, and the
        // procedure would then be asked about a different snapshot.
        const QString ration = insertId(
            agent, "rations",
            "{\"rationNumber\":\"1\",\"rationDate\":\"2024-05-01T00:00:00\",\"yearMonth\":\"2024-05\","
            "\"items_snapshot\":" +
                scenario.value("items").toString().toUtf8() + ",\"subscribers_snapshot\":" + families + "}");
        // Records need both the family's and the ration's id, so they come last. They are written
        // by agent whoever the asker is.
        for (const QJsonValue &v : scenario.value("records").toArray())
            QVERIFY(!insertId(agent, "monthly_deliveries",
                              "{\"subscriber_id\":\"" + ids.value(v["family"].toString()).toUtf8() +
                                  "\",\"ration_id\":\"" + ration.toUtf8() +
                                  "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":" +
                                  v["deliveredItems"].toString().toUtf8() + "}")
                         .isEmpty());

        // Everything above belongs to agent, so a scenario with the asker "other" asks about a
        // ration that is not his.
        const Agent &asker = scenario.value("asker").toString() == "other" ? other : agent;
        const QString asked =
            scenario.value("ration").toString() == "malformed" ? QStringLiteral("not-a-uuid") : ration;
        r = b->call("POST", QByteArray("/rest/v1/rpc/") + procedure, asker.accessToken.toUtf8(),
                    QJsonDocument(QJsonObject{{"p_ration_id", asked}}).toJson(QJsonDocument::Compact));
    }

    // Empty until the story has been played to its end. The first changeHistory row fills it and
    // the later rows reuse it, so the queries must leave the stored rows alone.
    std::optional<HistoryStory> history;

    // This file holds one object with a "story" and its "queries", unlike the plain arrays that
    // scenarios() reads, hence a reader of its own.
    static QJsonObject historyScenarios()
    {
        QFile f(QStringLiteral(SCENARIOS_DIR "/get_change_history.json"));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    // Plays the steps in the order given, since a step finds the rows of earlier ones through
    // their keys, then reads the change log so that queries can point at entries by name. A failed
    // check returns early and leaves history empty, which changeHistory tests for.
    void writeHistoryStory()
    {
        HistoryStory h;
        // Random addresses let the story be played again with new agents if an earlier attempt
        // broke off, and keep the log free of entries from the other tests.
        h.own = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        h.them = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        const auto compact = [](const QJsonObject &o) {
            return QJsonDocument(o).toJson(QJsonDocument::Compact);
        };
        for (const QJsonValue &v : historyScenarios().value("story").toArray()) {
            const QJsonObject step = v.toObject();
            const Agent &as = step.value("as").toString() == "other" ? h.them : h.own;
            const QByteArray token = as.accessToken.toUtf8();
            const QString what = step.value("do").toString();
            const QString key = step.value("key").toString();
            // Family "a" with ration "r1" gives "a/r1". Steps about a family or a ration alone
            // build this text too but do not use it.
            const QString record = step.value("family").toString() + "/" + step.value("ration").toString();
            Reply r;
            if (what == "family") {
                h.ids.insert(key, insertId(as, "subscribers",
                                           compact({{"headOfHouseholdName", step.value("name")},
                                                    {"rationCardNumber", step.value("card")}})));
            } else if (what == "ration") {
                h.ids.insert(key, insertId(as, "rations",
                                           compact({{"rationNumber", step.value("number")},
                                                    {"rationDate", "2024-05-01T00:00:00"},
                                                    {"yearMonth", "2024-05"},
                                                    {"items_snapshot", QJsonObject()}})));
            } else if (what == "deliver") {
                QJsonObject items;
                for (const QJsonValue &item : step.value("items").toArray())
                    items.insert(item.toString(), QJsonObject{{"quotaUsed", 1}});
                // The first delivery for a pair inserts the record and stores its id; a second one
                // patches deliveredItems with the new step's items. That second write is what
                // yields an entry named like "delivery update a/r1".
                if (h.ids.contains(record)) {
                    r = b->call("PATCH", "/rest/v1/monthly_deliveries?id=eq." + h.ids.value(record).toUtf8(),
                                token, compact({{"deliveredItems", items}}));
                    QCOMPARE(r.status, 204);
                } else {
                    h.ids.insert(
                        record,
                        insertId(as, "monthly_deliveries",
                                 compact({{"subscriber_id", h.ids.value(step.value("family").toString())},
                                          {"ration_id", h.ids.value(step.value("ration").toString())},
                                          {"yearMonth", "2024-05"},
                                          {"deliveredItems", items}})));
                }
            } else if (what == "rename") {
                r = b->call("PATCH", "/rest/v1/subscribers?id=eq." + h.ids.value(key).toUtf8(), token,
                            compact({{"headOfHouseholdName", step.value("name")}}));
                QCOMPARE(r.status, 204);
            } else if (what == "cancel") {
                r = b->call("DELETE", "/rest/v1/monthly_deliveries?id=eq." + h.ids.value(record).toUtf8(),
                            token);
                QCOMPARE(r.status, 204);
            } else if (what == "delete") {
                r = b->call("DELETE", "/rest/v1/subscribers?id=eq." + h.ids.value(key).toUtf8(), token);
                QCOMPARE(r.status, 204);
            } else {
                QFAIL(qPrintable("unknown step " + what));
            }
        }
        // insertId only warns when it is refused, so a failed insert shows up here as an empty id,
        // reported with its key from the story.
        for (auto it = h.ids.cbegin(); it != h.ids.cend(); ++it)
            QVERIFY2(!it.value().isEmpty(), qPrintable(it.key()));
        // order=seq matters for the loop below, where a later entry replaces an earlier one of the
        // same name. The seq and at values are set by the server, so the scenario file cannot
        // contain them and this is where they are learnt.
        const QJsonArray entries =
            b->call("GET", "/rest/v1/change_log?select=seq,at,table_name,row_id,action&order=seq",
                    h.own.accessToken.toUtf8())
                .json()
                .toArray();
        for (const QJsonValue &v : entries)
            h.entry.insert(entryName(h, v.toObject()), v.toObject());
        // Assigned last, so that a half-played story is never taken for a finished one.
        history = h;
    }

    // Turns a log entry into the scenario's words: table subscribers, action update and the id
    // stored under "a" give "family update a". Tables other than subscribers and rations count as
    // "delivery". An id the story did not create becomes "?", so a stray entry makes the
    // comparison fail with a readable name.
    static QString entryName(const HistoryStory &h, const QJsonObject &e)
    {
        const QString table = e.value("table_name").toString();
        const QString kind = QLatin1String(table == "subscribers" ? "family"
                                           : table == "rations"   ? "ration"
                                                                  : "delivery");
        return kind + " " + e.value("action").toString() + " " + h.ids.key(e.value("row_id").toString(), "?");
    }

    // Writes a scenario of several rations as the agent: its families (each
    // registered at its own time, with its number of members today), its
    // rations in the order given (each recorded at its own time, with a
    // families snapshot of the members then) and its records. Gives the ids
    // by the scenario's keys ("f1", "r1"...).
    QHash<QString, QString> seedRations(const Agent &as, const QJsonObject &scenario)
    {
        // Returns a value and so cannot use QVERIFY; a refused record or a failed SQL statement is
        // reported by an empty hash, which callers must check. Nothing is added to the hash after
        // the first clear, so the failure lasts to the return.
        QHash<QString, QString> ids;
        // Members are plain numbered names, as the tests need their number alone: members(2) gives
        // two entries, members(0) an empty array.
        const auto members = [](int n) {
            QJsonArray list;
            for (int i = 0; i < n; ++i)
                list.append(QStringLiteral("فرد %1").arg(i + 1));
            return list;
        };
        for (const QJsonValue &f : scenario.value("families").toArray()) {
            // The scenario's key also serves as the family's name, so "f1" is called f1 in the
            // stored row and in the snapshots.
            const QJsonObject row{{"headOfHouseholdName", f["key"].toString()},
                                  {"status", "active"},
                                  {"familyMembers", members(f["members"].toInt())}};
            ids[f["key"].toString()] =
                insertId(as, "subscribers", QJsonDocument(row).toJson(QJsonDocument::Compact));
        }
        for (const QJsonValue &r : scenario.value("rations").toArray()) {
            // The snapshot takes its member count from the ration's own entry and not from the
            // family row. A family can thus have 3 members then and 5 today, and a test can tell
            // which of the two the procedure counted.
            QJsonArray snapshot;
            for (const QJsonValue &e : r["snapshot"].toArray())
                snapshot.append(QJsonObject{{"id", ids.value(e["family"].toString())},
                                            {"headOfHouseholdName", e["family"].toString()},
                                            {"familyMembers", members(e["members"].toInt())}});
            // QJsonDocument holds arrays and objects, not a bare value, so the number is wrapped
            // in an array and the brackets cut off: ["7"] becomes "7", with its quotes. This keeps
            // it a string, number or null as the scenario wrote it. A ration without a month takes
            // the first seven characters of its date, so 2024-05-01T00:00:00 gives 2024-05.
            const QByteArray body =
                "{\"rationNumber\":" +
                QJsonDocument(QJsonArray{r["number"]}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
                ",\"rationDate\":\"" + r["date"].toString().toUtf8() + "\",\"yearMonth\":\"" +
                r["month"].toString(r["date"].toString().left(7)).toUtf8() +
                "\",\"items_snapshot\":" + r["items"].toString().toUtf8() +
                ",\"subscribers_snapshot\":" + QJsonDocument(snapshot).toJson(QJsonDocument::Compact) + "}";
            ids[r["key"].toString()] = insertId(as, "rations", body);
        }
        for (const QJsonValue &v : scenario.value("records").toArray())
            if (insertId(as, "monthly_deliveries",
                         "{\"subscriber_id\":\"" + ids.value(v["family"].toString()).toUtf8() +
                             "\",\"ration_id\":\"" + ids.value(v["ration"].toString()).toUtf8() +
                             "\",\"deliveredItems\":" + v["deliveredItems"].toString().toUtf8() + "}")
                    .isEmpty())
                ids.clear();
        // The server stamps every row when it is written: the scenario's
        // times are set as the database's owner would (its own form, which
        // compares in time order as text).
        QByteArray sql;
        // 2024-05-01T08:00:00+00:00 becomes 2024-05-01T08:00:00.000000+00:00. With equal lengths
        // and the same offset, comparing the texts compares the times. The argument is copied
        // first because replace() changes the string it is called on.
        const auto stamp = [](const QString &t) {
            return QString(t).replace("+00:00", ".000000+00:00").toUtf8();
        };
        // The statements are gathered into one text and run together below. The two tables name
        // their time column differently: createdAt for families, created_at for rations.
        for (const QJsonValue &f : scenario.value("families").toArray())
            sql += "UPDATE subscribers SET \"createdAt\" = '" + stamp(f["registered"].toString()) +
                   "' WHERE id = '" + ids.value(f["key"].toString()).toUtf8() + "';";
        for (const QJsonValue &r : scenario.value("rations").toArray())
            sql += "UPDATE rations SET created_at = '" + stamp(r["recorded"].toString()) + "' WHERE id = '" +
                   ids.value(r["key"].toString()).toUtf8() + "';";
        // A second connection to the server's own database file, opened after all the API writes
        // are done so that the server's stamps are overwritten and not the other way round. It is
        // closed on every path, as SQLite asks even when opening failed; closing a null handle
        // does nothing.
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(b->dir() + "/test.db").constData(), &db) != SQLITE_OK ||
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
            ids.clear();
        sqlite3_close(db);
        return ids;
    }

private Q_SLOTS:
    // QtTest calls this once before the test functions and skips them if it fails, so they may
    // rely on b and both agents. The fixed addresses work because they are signed up a single time
    // per run.
    void initTestCase()
    {
        b = std::make_unique<Backend>();
        agent = b->signUp(QStringLiteral("entry.agent@example.com"));
        other = b->signUp(QStringLiteral("entry.other@example.com"));
        QVERIFY(!agent.id.isEmpty() && !other.id.isEmpty());
    }

    void rationSubscriberEntry_data()
    {
        // The values streamed into each row below must follow these columns in number, order and
        // type.
        QTest::addColumn<QString>("ration");      // own, other, unknown, malformed
        QTest::addColumn<QByteArray>("snapshot"); // the text to store, or null
        QTest::addColumn<QJsonValue>("subscriber");
        QTest::addColumn<QByteArray>("expect"); // the answer's exact text

        // Read here and not through scenarios(), so that a missing or empty file fails this test
        // by name instead of ending the run.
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
        // The ration is stored by its owner, while the question below is put by agent. For a row
        // marked "other" the procedure is therefore asked about a real ration that belongs to
        // someone else.
        Reply made = b->call("POST", "/rest/v1/rations?select=id", owner.accessToken.toUtf8(),
                             "{\"user_id\":\"" + owner.id.toUtf8() +
                                 "\",\"rationNumber\":\"1\",\"rationDate\":\"2026-12-01T00:00:00\","
                                 "\"yearMonth\":\"2026-12\",\"subscribers_snapshot\":" +
                                 snapshot + "}",
                             {{"Prefer", "return=representation"}});
        QVERIFY2(made.status == 201, made.body.constData());
        QString asked = made.json().toArray().at(0).toObject().value("id").toString();
        // "unknown" is a well-formed id that no row has, "malformed" is not an id at all. The
        // ration stored above is then left unasked, which keeps the steps the same for every row.
        if (ration == "unknown")
            asked = QUuid::createUuid().toString(QUuid::WithoutBraces);
        else if (ration == "malformed")
            asked = QStringLiteral("not-a-uuid");

        // The subscriber is passed on as a JSON value, so a scenario can send something other than
        // a string here.
        const QJsonObject args{{"p_ration_id", asked}, {"p_subscriber_id", subscriber}};
        Reply r = b->call("POST", "/rest/v1/rpc/get_ration_subscriber_entry", agent.accessToken.toUtf8(),
                          QJsonDocument(args).toJson(QJsonDocument::Compact));
        // This holds for every row, those with an unknown, foreign or malformed ration included:
        // such cases show in the body, not in the status.
        QVERIFY2(r.status == 200, r.body.constData());
        QVERIFY(r.headers.value("content-type").startsWith("application/json"));
        QCOMPARE(r.body, expect);
    }

    // One family as "name|phone|card|members|status|notes|debt", null as "null".
    static QString familyLine(const QJsonObject &f)
    {
        // A null field and an absent one both read "null", while an empty string stays empty, so
        // the line can tell a cleared phone from one set to "".
        const auto text = [&](const char *key) {
            const QJsonValue v = f.value(QLatin1String(key));
            return v.isNull() || v.isUndefined() ? QStringLiteral("null") : v.toString();
        };
        // An empty member list gives 0 and a null one "null", two different states of a row. The
        // debt goes through QString::number, which writes at most six significant digits: 250
        // stays 250, but 1234567 would read 1.23457e+06, so expected lines must use that form.
        const QJsonValue members = f.value("familyMembers"), debt = f.value("debt_amount");
        return QStringList(
                   {text("headOfHouseholdName"), text("phone"), text("rationCardNumber"),
                    members.isArray() ? QString::number(members.toArray().size()) : QStringLiteral("null"),
                    text("status"), text("notes"),
                    debt.isNull() ? QStringLiteral("null") : QString::number(debt.toDouble())})
            .join(u'|');
    }

    void importFamilies_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("import_families.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // "agent", "other", "foreign", "missing" and the stored families' keys in
    // user_id and id stand for the real ids.
    void importFamilies()
    {
        QFETCH(QJsonObject, scenario);
        // A fresh agent per scenario: the families compared are his alone.
        const Agent own = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        // The words a scenario may use in place of ids. "missing" is a valid id without a row
        // behind it; the keys of the stored families are added below.
        QHash<QString, QString> ids{{"agent", own.id},
                                    {"other", other.id},
                                    {"missing", QUuid::createUuid().toString(QUuid::WithoutBraces)}};
        // Inserted anew for every scenario under the shared neighbour, who therefore gathers
        // several of them. The check at the end picks this one out by its id.
        ids.insert("foreign", insertId(other, "subscribers",
                                       "{\"headOfHouseholdName\":\"غريب\",\"phone\":\"0799\","
                                       "\"rationCardNumber\":\"555\",\"status\":\"active\"}"));
        for (const QJsonValue &v : scenario.value("stored").toArray()) {
            const QJsonObject f = v.toObject();
            QJsonArray members;
            for (int i = 1; i <= f.value("members").toInt(); ++i)
                members.append(QStringLiteral("فرد %1").arg(i));
            const QJsonObject row{{"headOfHouseholdName", f.value("name")},
                                  {"phone", f.value("phone")},
                                  {"rationCardNumber", f.value("card")},
                                  {"familyMembers", members},
                                  {"status", f.value("status")},
                                  {"notes", f.value("notes")},
                                  {"debt_amount", f.value("debt")}};
            // Stored under its scenario key, so that an update can name the family it is meant
            // for.
            ids.insert(f.value("key").toString(),
                       insertId(own, "subscribers", QJsonDocument(row).toJson(QJsonDocument::Compact)));
        }
        // Swaps the words for ids in "id" and "user_id" and leaves the rest as written: text that
        // is no known word, array elements that are not objects, and a list that is not an array
        // all go to the server unchanged, since wrong shapes may be what a scenario tests. The
        // result is wrapped in QJsonValue so that both returns have the same type.
        const auto placed = [&](const QJsonValue &list) {
            if (!list.isArray())
                return list;
            QJsonArray out;
            for (const QJsonValue &v : list.toArray()) {
                QJsonObject o = v.toObject();
                for (const char *key : {"id", "user_id"})
                    if (o.contains(QLatin1String(key)) &&
                        ids.contains(o.value(QLatin1String(key)).toString()))
                        o.insert(QLatin1String(key), ids.value(o.value(QLatin1String(key)).toString()));
                out.append(v.isObject() ? QJsonValue(o) : v);
            }
            return QJsonValue(out);
        };
        // A list missing from the scenario is an undefined value, and QJsonObject drops those, so
        // the argument is then left out of the request and not sent as null.
        const QJsonObject args{{"p_new", placed(scenario.value("new"))},
                               {"p_updates", placed(scenario.value("updates"))}};
        Reply r = b->call("POST", "/rest/v1/rpc/import_families", own.accessToken.toUtf8(),
                          QJsonDocument(args).toJson(QJsonDocument::Compact));
        // Compares the two truths, so an unexpected success fails as well as an unexpected
        // refusal. Scenarios without "refused" must succeed.
        QVERIFY2((r.status >= 400) == scenario.value("refused").toBool(), r.body.constData());
        if (r.status < 400)
            QCOMPARE(r.json().toObject(), scenario.value("answer").toObject());

        // Checked after a refusal too: the expected lines then say what a refused import must
        // leave behind.
        QStringList got;
        for (const QJsonValue &v :
             b->call("GET", "/rest/v1/subscribers?select=*", own.accessToken.toUtf8()).json().toArray())
            got.append(familyLine(v.toObject()));
        // The query asks for no order, so the lines found are sorted. The expected ones are not,
        // and the scenario must list them in QStringList's sort order.
        got.sort();
        QStringList want;
        for (const QJsonValue &v : scenario.value("families").toArray())
            want.append(v.toString());
        QCOMPARE(got, want);
        // The other agent's family is never touched.
        const QJsonArray foreign =
            b->call("GET", "/rest/v1/subscribers?select=*", other.accessToken.toUtf8()).json().toArray();
        for (const QJsonValue &v : foreign)
            if (v.toObject().value("id").toString() == ids.value("foreign"))
                QCOMPARE(familyLine(v.toObject()), QStringLiteral("غريب|0799|555|0|active|null|0"));
    }

    void checkChangeLog_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("check_change_log.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The families written, renamed and deleted through the tables, an entry
    // of the record then edited in the database file itself ("tampered"),
    // and the chain walked by its agent.
    void checkChangeLog()
    {
        // Fresh agents give each scenario a log that holds nothing but its own writes, so the seq
        // numbers in the table can be fixed in advance. The neighbour's one family gives him a log
        // of his own for tampering with.
        QFETCH(QJsonObject, scenario);
        const Agent own = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        const Agent them = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        insertId(them, "subscribers", "{\"headOfHouseholdName\":\"غريب\"}");
        // Kept in the order of insertion, because "renamed" and "deleted" hold positions in this
        // list: a renamed value of 1 means the second family. Renames are sent before deletes, and
        // the log's numbering follows that order.
        QStringList families;
        for (const QJsonValue &name : scenario.value("families").toArray())
            families << insertId(
                own, "subscribers",
                QJsonDocument(QJsonObject{{"headOfHouseholdName", name}}).toJson(QJsonDocument::Compact));
        for (const QJsonValue &i : scenario.value("renamed").toArray())
            b->call("PATCH", "/rest/v1/subscribers?id=eq." + families.at(i.toInt()).toUtf8(),
                    own.accessToken.toUtf8(), "{\"headOfHouseholdName\":\"اسم جديد\"}");
        for (const QJsonValue &i : scenario.value("deleted").toArray())
            b->call("DELETE", "/rest/v1/subscribers?id=eq." + families.at(i.toInt()).toUtf8(),
                    own.accessToken.toUtf8());
        if (scenario.value("tampered").isObject()) {
            const QJsonObject t = scenario.value("tampered").toObject();
            const QByteArray whose = (t.value("whose").toString() == "other" ? them : own).id.toUtf8();
            // The entry is picked by owner and seq together, as the scenario knows these two and
            // not the row's id.
            const QByteArray which =
                " WHERE user_id = '" + whose + "' AND seq = " + QByteArray::number(t.value("seq").toInt());
            const QString how = t.value("how").toString();
            // "fields" changes what an entry says, "remove" takes it out of the chain, and any
            // other word overwrites its link to the entry before it with 64 times the letter f.
            const QByteArray sql =
                how == "fields"   ? "UPDATE change_log SET fields_after = '{\"tampered\":true}'" + which
                : how == "remove" ? "DELETE FROM change_log" + which
                                  : "UPDATE change_log SET prev_hash = '" + QByteArray(64, 'f') + "'" + which;
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(b->dir() + "/test.db").constData(), &db), SQLITE_OK);
            // The result is kept and compared after the close: a failing QCOMPARE returns at once
            // and would leave the connection to the server's file open.
            const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
            sqlite3_close(db);
            QCOMPARE(rc, SQLITE_OK);
        }
        // The question comes from own even when the neighbour's log was the one edited, so such a
        // scenario shows whether that edit affects own's answer.
        Reply r = b->call("POST", "/rest/v1/rpc/check_change_log", own.accessToken.toUtf8(), "{}");
        QCOMPARE(r.status, 200);
        QJsonObject answer = r.json().toObject();
        // The id depends on how many entries were written before, so no table can hold it. It is
        // checked by looking up its seq and then taken out, which lets the rest be compared whole.
        // The cast to qint64 keeps the digits plain, as a large double would be written with an
        // exponent.
        if (answer.contains("id")) {
            // The entry named is the one of that number.
            Reply named = b->call("GET",
                                  "/rest/v1/change_log?select=seq&id=eq." +
                                      QByteArray::number(qint64(answer.value("id").toDouble())),
                                  own.accessToken.toUtf8());
            QCOMPARE(named.json().toArray().at(0).toObject().value("seq"), answer.value("seq"));
            answer.remove("id");
        }
        QCOMPARE(answer, scenario.value("answer").toObject());
    }

    void changeHistory_data()
    {
        QTest::addColumn<QJsonObject>("query");
        for (const QJsonValue &v : historyScenarios().value("queries").toArray())
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    void changeHistory()
    {
        QFETCH(QJsonObject, query);
        // Done here and not in initTestCase, so the story is played only when a history row runs.
        // A failure inside returns to this point, and the check below then stops the row.
        if (!history)
            writeHistoryStory();
        QVERIFY(history);
        const HistoryStory &h = *history;
        // A query without the key sends null, not a missing argument. QJsonValue() is null,
        // whereas an undefined value would be dropped from the object.
        const auto id = [&](const char *key) {
            return query.contains(key) ? QJsonValue(h.ids.value(query.value(key).toString())) : QJsonValue();
        };
        // Entry times are set by the server during the run, so a query can name an entry and get
        // its "at" value. With "fromEntry" set to "delivery update a/r1", p_from is the moment of
        // that entry. A named entry wins over a literal time.
        const auto time = [&](const char *literal, const char *entry) {
            if (query.contains(entry))
                return h.entry.value(query.value(entry).toString()).value("at");
            return query.contains(literal) ? query.value(literal) : QJsonValue();
        };
        const QJsonObject args{
            {"p_subscriber_id", id("family")},
            {"p_ration_id", id("ration")},
            {"p_from", time("from", "fromEntry")},
            {"p_to", time("to", "toEntry")},
            {"p_search", query.contains("search") ? query.value("search") : QJsonValue()},
            {"p_before_seq", query.contains("beforeEntry")
                                 ? h.entry.value(query.value("beforeEntry").toString()).value("seq")
                                 : QJsonValue()},
            {"p_limit", query.contains("limit") ? query.value("limit") : QJsonValue()}};
        Reply r = b->call("POST", "/rest/v1/rpc/get_change_history", h.own.accessToken.toUtf8(),
                          QJsonDocument(args).toJson(QJsonDocument::Compact));
        QVERIFY2(r.status == 200, r.body.constData());
        const QJsonObject answer = r.json().toObject();
        // Neither list is sorted, so the order of the entries in the answer is part of what is
        // checked.
        QStringList got, want;
        for (const QJsonValue &v : answer.value("entries").toArray())
            got << entryName(h, v.toObject());
        for (const QJsonValue &v : query.value("entries").toArray())
            want << v.toString();
        QCOMPARE(got, want);
        // The answer keys its families and rations by id. They are turned back into story keys and
        // sorted, since random ids come in no useful order; the expected lists must already be
        // sorted.
        const auto keys = [&](const char *member) {
            QStringList out;
            const QJsonObject named = answer.value(member).toObject();
            for (auto it = named.begin(); it != named.end(); ++it)
                out << h.ids.key(it.key(), "?");
            out.sort();
            return out;
        };
        const auto wanted = [&](const char *member) {
            QStringList out;
            for (const QJsonValue &v : query.value("named").toObject().value(member).toArray())
                out << v.toString();
            return out;
        };
        QCOMPARE(keys("families"), wanted("families"));
        QCOMPARE(keys("rations"), wanted("rations"));
        // An entry shows the fields it holds and what it is about.
        for (const QJsonValue &v : answer.value("entries").toArray()) {
            // A page holds only some of the entries, so these closer checks apply to the rows
            // whose answer includes the named entry.
            const QJsonObject e = v.toObject();
            if (entryName(h, e) == "family update a") {
                QCOMPARE(e.value("before").toObject().value("headOfHouseholdName").toString(), "أحمد علي");
                QCOMPARE(e.value("after").toObject().value("headOfHouseholdName").toString(),
                         "أحمد علي حسين");
                QCOMPARE(e.value("actor_id").toString(), h.own.id);
            }
            if (entryName(h, e) == "delivery update a/r1") {
                QCOMPARE(e.value("subscriber_id").toString(), h.ids.value("a"));
                QCOMPARE(e.value("ration_id").toString(), h.ids.value("r1"));
            }
        }
        // The expected name is the one given by the rename, whichever entries of the family the
        // page shows, so an old entry still comes with the newer name.
        if (answer.value("families").toObject().contains(h.ids.value("a")))
            QCOMPARE(answer.value("families").toObject().value(h.ids.value("a")).toObject(),
                     (QJsonObject{{"name", "أحمد علي حسين"}, {"card", "1001"}}));
    }

    // Merging into records and taking a delivery back share one table shape:
    // the records stored first, the rows sent, then each family's record.
    void mergeDeliveredItems_data()
    {
        QTest::addColumn<QByteArray>("procedure");
        QTest::addColumn<QJsonObject>("scenario");
        // Each procedure has a scenario file named after it. The procedure goes into the row's
        // title too, which keeps rows apart when both files use the same scenario name.
        for (const char *procedure : {"merge_delivered_items", "undo_delivered_items"})
            for (const QJsonValue &v : scenarios((QByteArray(procedure) + ".json").constData()))
                QTest::newRow(qPrintable(QLatin1String(procedure) + QLatin1String(": ") +
                                         v.toObject().value("name").toString()))
                    << QByteArray(procedure) << v.toObject();
    }

    void mergeDeliveredItems()
    {
        QFETCH(QByteArray, procedure);
        QFETCH(QJsonObject, scenario);
        auto family = [](const char *name) {
            return "{\"headOfHouseholdName\":\"" + QByteArray(name) + "\",\"status\":\"active\"}";
        };
        const QByteArray ration =
            "{\"rationNumber\":\"1\",\"rationDate\":\"2024-05-01T00:00:00\",\"yearMonth\":\"2024-05\"}";
        // New families for every row, so the records found at the end come from this scenario even
        // though agent is shared. "foreign" belongs to the neighbour.
        QHash<QString, QString> ids{{"f1", insertId(agent, "subscribers", family("f1"))},
                                    {"f2", insertId(agent, "subscribers", family("f2"))},
                                    {"foreign", insertId(other, "subscribers", family("غريب"))}};
        const QString own = insertId(agent, "rations", ration), foreign = insertId(other, "rations", ration);
        // Each family has a collector and each agent a contractor, named in
        // the rows as $c1 and so on.
        auto collector = [&](const Agent &as, const char *familyLabel, const QByteArray &rest) {
            // Looks the family up in ids, so the families must be inserted first. rest is the
            // inside of a JSON object without its braces.
            return insertId(as, "family_collectors",
                            "{\"subscriber_id\":\"" + ids.value(familyLabel).toUtf8() + "\"," + rest + "}");
        };
        // c1 has an end date that lies in the past and c2 has none, which gives the scenarios both
        // kinds of collector to name.
        ids.insert("c1",
                   collector(agent, "f1", R"("name":"علي","relation":"ابن","valid_until":"2020-01-31")"));
        ids.insert("c2", collector(agent, "f2", R"("name":"زينب")"));
        ids.insert("cforeign", collector(other, "foreign", R"("name":"قريب الغريب")"));
        ids.insert("k1", insertId(agent, "contractors", R"({"name":"أبو علي"})"));
        ids.insert("kforeign", insertId(other, "contractors", R"({"name":"متعهد غريب"})"));

        if (scenario.contains("storedForeign"))
            QVERIFY(!insertId(other, "monthly_deliveries",
                              "{\"subscriber_id\":\"" + ids.value("foreign").toUtf8() +
                                  "\",\"ration_id\":\"" + foreign.toUtf8() +
                                  "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":" +
                                  scenario.value("storedForeign").toString().toUtf8() + "}")
                         .isEmpty());
        // Each member is a family label with the exact text of the items to store, put in before
        // the procedure is called.
        const QJsonObject stored = scenario.value("stored").toObject();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QVERIFY(!insertId(agent, "monthly_deliveries",
                              "{\"subscriber_id\":\"" + ids.value(it.key()).toUtf8() + "\",\"ration_id\":\"" +
                                  own.toUtf8() + "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":" +
                                  it.value().toString().toUtf8() + "}")
                         .isEmpty());

        // The maps go into the body as raw text, so their bytes are the table's own.
        QByteArray rows = "[";
        for (const QJsonValue &v : scenario.value("rows").toArray()) {
            const QJsonObject row = v.toObject();
            // The opening bracket already counts as one byte, so a comma is added from the second
            // row on.
            if (rows.size() > 1)
                rows += ',';
            // A row given as its text, with the ids put in: repeated names
            // and missing members are the point, and an object would lose them.
            if (row.contains("raw")) {
                // The upper-case placeholders $F1 and $OWN put in the same ids in capital letters,
                // so a scenario can name one row in two spellings. QByteArray::replace minds the
                // case, which keeps $own and $OWN apart.
                QByteArray raw = row.value("raw").toString().toUtf8();
                raw.replace("$foreign", ids.value("foreign").toUtf8())
                    .replace("$f1", ids.value("f1").toUtf8())
                    .replace("$f2", ids.value("f2").toUtf8())
                    .replace("$F1", ids.value("f1").toUpper().toUtf8())
                    .replace("$own", own.toUtf8())
                    .replace("$OWN", own.toUpper().toUtf8())
                    .replace("$other", foreign.toUtf8());
                rows += raw;
                continue;
            }
            rows += "{\"subscriber_id\":\"" + ids.value(row.value("family").toString()).toUtf8() +
                    "\",\"ration_id\":\"" +
                    (row.value("ration").toString() == "own" ? own : foreign).toUtf8() +
                    "\",\"yearMonth\":\"2024-05\"";
            // A row without deliveredItems is sent without that member, while one that holds null
            // is sent with null: two different requests.
            if (row.contains("deliveredItems"))
                rows += ",\"deliveredItems\":" + jsonText(row.value("deliveredItems"));
            if (row.contains("collected_by"))
                rows += ",\"collected_by\":" + row.value("collected_by").toString().toUtf8();
            rows += '}';
        }
        rows += ']';
        // Done once over the finished text, so the names work in the collected_by members as well
        // as in rows given as raw text.
        for (const char *placeholder : {"cforeign", "kforeign", "c1", "c2", "k1"})
            rows.replace("$" + QByteArray(placeholder), ids.value(QLatin1String(placeholder)).toUtf8());
        Reply r = b->call("POST", "/rest/v1/rpc/" + procedure, agent.accessToken.toUtf8(),
                          "{\"p_rows\":" + rows + "}");
        QVERIFY2((r.status >= 400) == scenario.value("refused").toBool(), r.body.constData());
        if (scenario.contains("code"))
            QCOMPARE(r.json().toObject().value("code").toString(), scenario.value("code").toString());
        // Without an "answer" of its own a scenario expects the number of rows sent, as bare text:
        // three rows give the body 3.
        if (r.status < 400)
            QCOMPARE(r.body, scenario.contains("answer")
                                 ? scenario.value("answer").toString().toUtf8()
                                 : QByteArray::number(scenario.value("rows").toArray().size()));

        // Read back after a refusal as well, so a scenario can state that a refused call left the
        // records as they were. A null here stands for a family without a record.
        const QJsonObject expect = scenario.value("expect").toObject();
        for (auto it = expect.begin(); it != expect.end(); ++it)
            QCOMPARE(storedEntries(ids.value(it.key()), own), it.value());
        if (scenario.contains("expectForeign"))
            QCOMPARE(storedEntries(ids.value("foreign"), foreign, &other), scenario.value("expectForeign"));
        // Each hand-over as family|action|kind|name|collector|contractor|via|keys.
        if (scenario.contains("expectHandovers")) {
            // Works for families, collectors and contractors alike, as ids holds all of them. A
            // null id, or one this scenario did not create, becomes a dash.
            auto label = [&](const QJsonValue &id) {
                const QString key = ids.key(id.toString());
                return key.isEmpty() ? QStringLiteral("-") : key;
            };
            // The agent is the whole test's: this scenario's families alone.
            const Reply kept = b->call("GET",
                                       "/rest/v1/handovers?select=*&subscriber_id=in.(" +
                                           ids.value("f1").toUtf8() + ',' + ids.value("f2").toUtf8() + ')',
                                       agent.accessToken.toUtf8());
            QCOMPARE(kept.status, 200);
            QStringList got, want;
            sbserver::json::Value list;
            std::vector<sbserver::json::Value> events;
            // The same body is read twice. Qt's parser gives the plain fields, but its objects
            // sort their keys; the second reading keeps the item names in the order sent. Both
            // lists come from one text, so position i is the same hand-over in each.
            QVERIFY(sbserver::json::parse(std::string_view(kept.body.constData(), size_t(kept.body.size())),
                                          list));
            QVERIFY(sbserver::json::elements(list, events));
            const QJsonArray parsed = kept.json().toArray();
            for (qsizetype i = 0; i < parsed.size(); ++i) {
                const QJsonObject h = parsed.at(i).toObject();
                std::vector<std::pair<std::string, sbserver::json::Value>> fields, items;
                sbserver::json::members(events.at(size_t(i)), fields);
                QStringList keys;
                for (const auto &[name, value] : fields)
                    if (name == "items") {
                        sbserver::json::members(value, items);
                        for (const auto &item : items)
                            keys.append(QString::fromStdString(item.first));
                    }
                auto orDash = [](const QJsonValue &v) {
                    return v.isNull() ? QStringLiteral("-") : v.toString();
                };
                got.append(QStringList{label(h.value("subscriber_id")), h.value("action").toString(),
                                       orDash(h.value("collected_kind")), orDash(h.value("collected_name")),
                                       label(h.value("collector_id")), label(h.value("contractor_id")),
                                       h.value("via").toString(), keys.join(',')}
                               .join('|'));
            }
            for (const QJsonValue &v : scenario.value("expectHandovers").toArray())
                want.append(v.toString());
            // No order is asked of the server, so both sides are sorted and just the set of
            // hand-overs, repeats included, is compared.
            got.sort();
            want.sort();
            QCOMPARE(got, want);
        }
        // Looks at the month kept on the record, which the comparison of the items above does not
        // cover.
        const QJsonObject months = scenario.value("expectMonth").toObject();
        for (auto it = months.begin(); it != months.end(); ++it) {
            const Reply month = b->call("GET",
                                        "/rest/v1/monthly_deliveries?select=yearMonth&subscriber_id=eq." +
                                            ids.value(it.key()).toUtf8() + "&ration_id=eq." + own.toUtf8(),
                                        agent.accessToken.toUtf8());
            QCOMPARE(month.json().toArray().at(0).toObject().value("yearMonth"), it.value());
        }
    }

    void closeRation_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("close_ration.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // A fresh agent with two families and a ration, the first family's
    // record stored; his neighbour with a ration of his own. Each step is a
    // write as the application makes it (a procedure or the table API), its
    // answer compared as "code message" when refused.
    void closeRation()
    {
        // The steps share one state, so each expected answer depends on those before it. New
        // agents keep a ration closed in one scenario out of the next.
        QFETCH(QJsonObject, scenario);
        const Agent own = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        const Agent them = b->signUp(QUuid::createUuid().toString(QUuid::WithoutBraces) + "@example.test");
        const QByteArray family = "{\"headOfHouseholdName\":\"ع\",\"status\":\"active\"}";
        const QByteArray rationRow =
            "{\"rationNumber\":\"1\",\"rationDate\":\"2024-05-01T00:00:00\",\"yearMonth\":\"2024-05\","
            "\"itemQuantities\":{\"rice\":50}}";
        const QHash<QString, QString> families{{"f1", insertId(own, "subscribers", family)},
                                               {"f2", insertId(own, "subscribers", family)}};
        const QString ration = insertId(own, "rations", rationRow),
                      foreign = insertId(them, "rations", rationRow);
        // Leaves the family's id empty for a label other than f1 and f2. items is raw JSON text.
        const auto record = [&](const QString &f, const QString &r, const QByteArray &items) {
            return "{\"subscriber_id\":\"" + families.value(f).toUtf8() + "\",\"ration_id\":\"" + r.toUtf8() +
                   "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":" + items + "}";
        };
        // f1 starts with rice delivered and f2 with nothing, so the steps can act both on a record
        // that exists and on one that does not.
        QVERIFY(!insertId(own, "monthly_deliveries", record("f1", ration, "{\"rice\":true}")).isEmpty());
        const QByteArray token = own.accessToken.toUtf8();
        // The neighbour closes his own ration with his own token, before any step runs.
        if (scenario.value("foreignClosed").toBool())
            QCOMPARE(b->call("POST", "/rest/v1/rpc/close_ration", them.accessToken.toUtf8(),
                             "{\"p_ration_id\":\"" + foreign.toUtf8() + "\"}")
                         .status,
                     200);

        for (const QJsonValue &v : scenario.value("steps").toArray()) {
            const QJsonObject step = v.toObject();
            const QString does = step.value("do").toString(), which = step.value("ration").toString();
            // Without a known word the step acts on own's ration. "missing" makes a new random id
            // each time, so two such steps do not share one.
            const QByteArray id = (which == "foreign"     ? foreign
                                   : which == "malformed" ? QStringLiteral("not-a-uuid")
                                   : which == "missing"   ? QUuid::createUuid().toString(QUuid::WithoutBraces)
                                                          : ration)
                                      .toUtf8();
            const QString f = step.value("family").toString();
            const QByteArray pair = "subscriber_id=eq." + families.value(f).toUtf8() + "&ration_id=eq." + id;
            Reply r;
            // The steps send fixed contents: "merge" and "insertDelivery" add oil, "undo" takes
            // back rice, "updateDelivery" sets rice and sugar. "reopen" is built as an object so
            // that its reason is escaped, may be null, or is left out when the scenario has none.
            // "insertClosed" cuts the closing brace off the ration's text to add one more member.
            // An unknown word fails the row, so a misspelt step cannot pass unnoticed.
            if (does == "close")
                r = b->call("POST", "/rest/v1/rpc/close_ration", token, "{\"p_ration_id\":\"" + id + "\"}");
            else if (does == "reopen")
                r = b->call("POST", "/rest/v1/rpc/reopen_ration", token,
                            QJsonDocument(QJsonObject{{"p_ration_id", QString::fromUtf8(id)},
                                                      {"p_reason", step.value("reason")}})
                                .toJson(QJsonDocument::Compact));
            else if (does == "merge")
                r = b->call("POST", "/rest/v1/rpc/merge_delivered_items", token,
                            "{\"p_rows\":[" + record(f, QString::fromUtf8(id), "{\"oil\":true}") + "]}");
            else if (does == "undo")
                r = b->call("POST", "/rest/v1/rpc/undo_delivered_items", token,
                            "{\"p_rows\":[" + record(f, QString::fromUtf8(id), "{\"rice\":true}") + "]}");
            else if (does == "insertDelivery")
                r = b->call("POST", "/rest/v1/monthly_deliveries", token,
                            record(f, QString::fromUtf8(id), "{\"oil\":true}"));
            else if (does == "updateDelivery")
                r = b->call("PATCH", "/rest/v1/monthly_deliveries?" + pair, token,
                            "{\"deliveredItems\":{\"rice\":true,\"sugar\":true}}");
            else if (does == "cancelDelivery")
                r = b->call("DELETE", "/rest/v1/monthly_deliveries?" + pair, token);
            else if (does == "correct")
                r = b->call("PATCH", "/rest/v1/rations?id=eq." + id, token,
                            "{\"itemQuantities\":{\"rice\":45}}");
            else if (does == "adjust")
                r = b->call("POST", "/rest/v1/stock_adjustments", token,
                            "{\"ration_id\":\"" + id +
                                "\",\"item_id\":\"rice\",\"quantity\":1,\"direction\":\"loss\","
                                "\"reason\":\"تالف\"}");
            else if (does == "delete")
                r = b->call("DELETE", "/rest/v1/rations?id=eq." + id, token);
            else if (does == "deleteFamily")
                r = b->call("DELETE", "/rest/v1/subscribers?id=eq." + families.value(f).toUtf8(), token);
            else if (does == "setState")
                r = b->call("PATCH", "/rest/v1/rations?id=eq." + id, token,
                            "{\"closed_at\":\"2024-06-01T00:00:00+00:00\"}");
            else if (does == "insertClosed")
                r = b->call("POST", "/rest/v1/rations", token,
                            rationRow.chopped(1) + ",\"closed_at\":\"2024-06-01T00:00:00+00:00\"}");
            else
                QFAIL(qPrintable("no such step: " + does));
            const QJsonObject error = r.json().toObject();
            // A successful close or reopen is compared by its full body; for the other writes
            // success is just "ok", as their bodies hold nothing the scenario could foretell.
            const QString got = r.status >= 400
                                    ? error.value("code").toString() + ' ' + error.value("message").toString()
                                : does == "close" || does == "reopen" ? QString::fromUtf8(r.body)
                                                                      : QStringLiteral("ok");
            QVERIFY2(got == step.value("expect").toString(),
                     qPrintable(does + ": " + got + " (" + QString::fromUtf8(r.body) + ")"));
        }

        // The end state is read from the table with own's token, apart from the answers of the
        // steps. A deleted ration gives no row, which the scenario states with "ration" false.
        const QJsonObject expect = scenario.value("expect").toObject();
        const QJsonArray rows =
            b->call("GET",
                    "/rest/v1/rations?select=closed_at,closed_by,reopened_by,reopen_reason&id=eq." +
                        ration.toUtf8(),
                    token)
                .json()
                .toArray();
        QCOMPARE(!rows.isEmpty(), expect.value("ration").toBool());
        if (!rows.isEmpty()) {
            const QJsonObject state = rows.at(0).toObject();
            const bool closed = expect.value("closed").toBool();
            // closed_at is checked for being set, since the time itself is not known beforehand.
            // closed_by must be own while closed and null again otherwise.
            QCOMPARE(!state.value("closed_at").isNull(), closed);
            QCOMPARE(state.value("closed_by"), closed ? QJsonValue(own.id) : QJsonValue());
            // The scenario must write "reason" as null when there was no reopening: a member left
            // out is undefined, which does not equal null. reopened_by is expected to be set
            // together with the reason.
            QCOMPARE(state.value("reopen_reason"), expect.value("reason"));
            QCOMPARE(state.value("reopened_by"),
                     expect.value("reason").isNull() ? QJsonValue() : QJsonValue(own.id));
        }
        const QJsonObject records = expect.value("records").toObject();
        // Each family maps to true or false: true asks for exactly one record in own's ration.
        for (auto it = records.begin(); it != records.end(); ++it)
            QCOMPARE(b->call("GET",
                             "/rest/v1/monthly_deliveries?select=id&subscriber_id=eq." +
                                 families.value(it.key()).toUtf8() + "&ration_id=eq." + ration.toUtf8(),
                             token)
                             .json()
                             .toArray()
                             .size() == 1,
                     it.value().toBool());
        if (expect.contains("foreignClosed")) {
            const QJsonArray theirs =
                b->call("GET", "/rest/v1/rations?select=closed_at&id=eq." + foreign.toUtf8(),
                        them.accessToken.toUtf8())
                    .json()
                    .toArray();
            QCOMPARE(!theirs.at(0).toObject().value("closed_at").isNull(),
                     expect.value("foreignClosed").toBool());
        }
    }

    void rationDeliveredTotals_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_ration_delivered_totals.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same materials, each total within a rounding error; "$f1".. in the
    // snapshot text stand for the families' ids.
    void rationDeliveredTotals()
    {
        QFETCH(QJsonObject, scenario);
        Reply r;
        // The helper's checks end the helper and not this function, so without the test below an
        // empty reply would be examined and add a second, misleading failure.
        askAboutRation(scenario, "get_ration_delivered_totals", r);
        if (QTest::currentTestFailed())
            return;
        if (scenario.contains("error")) {
            QCOMPARE(r.status, 400);
            QCOMPARE(r.json().toObject().value("code").toString(), scenario.value("error").toString());
            return;
        }
        QVERIFY2(r.status == 200, r.body.constData());
        const QJsonObject got = r.json().toObject(), want = scenario.value("expect").toObject();
        QStringList gotKeys = got.keys(), wantKeys = want.keys();
        // QJsonObject gives its keys sorted, so this compares which materials are present and not
        // their order in the answer.
        QCOMPARE(gotKeys, wantKeys);
        // Totals are sums of doubles, which depend on the order of adding: 0.1 + 0.2 differs from
        // 0.3 in the last digits. An exact comparison would fail on such differences.
        for (const QString &key : wantKeys)
            QVERIFY2(qAbs(got.value(key).toDouble() - want.value(key).toDouble()) < 1e-9, qPrintable(key));
    }

    void rationPersons_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_ration_persons.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same count of persons; {} for a ration the caller cannot see.
    void rationPersons()
    {
        QFETCH(QJsonObject, scenario);
        Reply r;
        askAboutRation(scenario, "get_ration_persons", r);
        if (QTest::currentTestFailed())
            return;
        // No error branch here, unlike in the totals: every scenario, with a malformed ration or
        // another asker too, must be answered with 200.
        QVERIFY2(r.status == 200, r.body.constData());
        QCOMPARE(r.json().toObject(), scenario.value("expect").toObject());
    }

    void rationDistribution_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_ration_distribution.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same count, the same positions, the same materials in the same
    // order, each total within a rounding error; "$f1".. in the snapshot text
    // stand for the families' ids.
    void rationDistribution()
    {
        QFETCH(QJsonObject, scenario);
        Reply r;
        askAboutRation(scenario, "get_ration_distribution", r);
        if (QTest::currentTestFailed())
            return;
        if (scenario.contains("error")) {
            QCOMPARE(r.status, 400);
            QCOMPARE(r.json().toObject().value("code").toString(), scenario.value("error").toString());
            return;
        }
        QVERIFY2(r.status == 200, r.body.constData());
        const QJsonObject got = r.json().toObject(), want = scenario.value("expect").toObject();
        // Comes before the early return, so that an expected {} also requires the answer to be
        // empty.
        QCOMPARE(got.keys(), want.keys());
        if (want.isEmpty())
            return;
        QCOMPARE(got.value("families"), want.value("families"));
        QCOMPARE(got.value("delivered").toArray(), want.value("delivered").toArray());
        // Each entry is a pair of material and total. The names are compared first, in order,
        // which also makes both lists equally long before the loop below reads them by position.
        const QJsonArray gotTotals = got.value("distributed").toArray(),
                         wantTotals = want.value("distributed").toArray();
        QStringList gotItems, wantItems;
        for (const QJsonValue &t : gotTotals)
            gotItems << t[0].toString();
        for (const QJsonValue &t : wantTotals)
            wantItems << t[0].toString();
        QCOMPARE(gotItems, wantItems);
        for (qsizetype i = 0; i < wantTotals.size(); ++i)
            QVERIFY2(qAbs(gotTotals[i][1].toDouble() - wantTotals[i][1].toDouble()) < 1e-9,
                     qPrintable(wantItems[i]));
    }

    void rationOutstanding_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_ration_outstanding.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same parts, materials and listed entries in the same order, every
    // figure within a rounding error; phone and contractor present on every
    // entry (the scenario's families have neither).
    void rationOutstanding()
    {
        QFETCH(QJsonObject, scenario);
        Reply r;
        askAboutRation(scenario, "get_ration_outstanding", r);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(r.status == 200, r.body.constData());
        const QJsonObject got = r.json().toObject(), want = scenario.value("expect").toObject();
        QCOMPARE(got.keys(), want.keys());
        if (want.isEmpty())
            return;
        QCOMPARE(got.value("materials").toArray(), want.value("materials").toArray());
        const auto sameFigures = [](const QJsonValue &a, const QJsonValue &b) {
            const QJsonArray x = a.toArray(), y = b.toArray();
            if (x.size() != y.size())
                return false;
            for (qsizetype i = 0; i < x.size(); ++i)
                if (!x[i].isDouble() || qAbs(x[i].toDouble() - y[i].toDouble()) > 1e-9)
                    return false;
            return true;
        };
        QVERIFY2(sameFigures(got.value("handedOut"), want.value("handedOut")), r.body.constData());
        QVERIFY2(sameFigures(got.value("owed"), want.value("owed")), r.body.constData());
        const QJsonArray gotFamilies = got.value("families").toArray(),
                         wantFamilies = want.value("families").toArray();
        // Must come before the loop, which reads both lists by the same position.
        QCOMPARE(gotFamilies.size(), wantFamilies.size());
        for (qsizetype i = 0; i < wantFamilies.size(); ++i) {
            const QJsonObject g = gotFamilies[i].toObject(), w = wantFamilies[i].toObject();
            for (const char *key : {"position", "name", "card", "persons", "received"})
                QCOMPARE(g.value(key), w.value(key));
            QVERIFY2(sameFigures(g.value("owed"), w.value("owed")), r.body.constData());
            // The id is random and cannot stand in the table, so only its being a string is
            // checked; the family is identified by its position and name.
            QVERIFY(g.value("id").isString());
            QVERIFY(g.contains("phone") && g.contains("contractor"));
        }
    }

    void familyOwed_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_family_owed.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same rations in the same order with the same numbers, and per
    // ration the same materials in the same order, each owed within a
    // rounding error, each with its snapshot entry as stored.
    void familyOwed()
    {
        QFETCH(QJsonObject, scenario);
        // A fresh agent per scenario: every ration of his counts.
        const Agent own =
            b->signUp(QStringLiteral("owed.%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)));
        // Seeded by the fresh agent whoever asks later, so a scenario with the asker "other" asks
        // about a family that is not his.
        const QHash<QString, QString> ids = seedRations(own, scenario);
        QVERIFY(!ids.isEmpty());
        const Agent &asker = scenario.value("asker").toString() == "other" ? other : own;
        const QString family = scenario.value("family").toString() == "malformed"
                                   ? QStringLiteral("not-a-uuid")
                                   : ids.value(scenario.value("family").toString());
        Reply r =
            b->call("POST", "/rest/v1/rpc/get_family_owed", asker.accessToken.toUtf8(),
                    QJsonDocument(QJsonObject{{"p_subscriber_id", family}}).toJson(QJsonDocument::Compact));
        QVERIFY2(r.status == 200, r.body.constData());
        const QJsonArray got = r.json().toArray(), want = scenario.value("expect").toArray();
        QCOMPARE(got.size(), want.size());
        // The item snapshot of every ration as the scenario wrote it, found by the ration's real
        // id. The procedure returns each material's entry from that snapshot, and this is what it
        // is held against.
        QHash<QString, QJsonObject> itemsOf;
        for (const QJsonValue &ration : scenario.value("rations").toArray())
            itemsOf[ids.value(ration["key"].toString())] =
                QJsonDocument::fromJson(ration["items"].toString().toUtf8()).object();
        for (qsizetype i = 0; i < want.size(); ++i) {
            const QJsonObject g = got[i].toObject(), w = want[i].toObject();
            // The full list of keys in sorted order, as QJsonObject gives them. A field added to
            // the answer fails here just as a missing one does.
            QCOMPARE(g.keys(), (QStringList{"date", "items", "month", "number", "persons", "ration"}));
            QCOMPARE(g.value("ration").toString(), ids.value(w.value("ration").toString()));
            for (const char *key : {"number", "month", "date", "persons"})
                QCOMPARE(g.value(key), w.value(key));
            const QJsonArray gi = g.value("items").toArray(), wi = w.value("items").toArray();
            QCOMPARE(gi.size(), wi.size());
            // Expected items are pairs of material id and amount owed, while the answer has
            // objects with id, owed and entry.
            for (qsizetype k = 0; k < wi.size(); ++k) {
                const QString id = wi[k][0].toString();
                QCOMPARE(gi[k]["id"].toString(), id);
                QVERIFY2(qAbs(gi[k]["owed"].toDouble() - wi[k][1].toDouble()) < 1e-9, r.body.constData());
                QCOMPARE(gi[k]["entry"], itemsOf.value(g.value("ration").toString()).value(id));
            }
        }
    }

    void familiesInArrears_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        for (const QJsonValue &v : scenarios("get_families_in_arrears.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The same families, each owed from as many earlier rations.
    void familiesInArrears()
    {
        QFETCH(QJsonObject, scenario);
        // A fresh agent per scenario: "the newest ration" is his alone.
        const Agent own = b->signUp(
            QStringLiteral("arrears.%1@example.com").arg(QUuid::createUuid().toString(QUuid::Id128)));
        // The seeding sets when each family was registered and each ration recorded, so "earlier"
        // follows the scenario's times and not the order of the inserts.
        const QHash<QString, QString> ids = seedRations(own, scenario);
        QVERIFY(!ids.isEmpty());
        const Agent &asker = scenario.value("asker").toString() == "other" ? other : own;
        // A null ration is sent on as null; looking it up in ids would turn it into an empty
        // string, which is a different question.
        const QJsonValue ration = scenario.value("ration").isNull()
                                      ? QJsonValue(QJsonValue::Null)
                                      : QJsonValue(ids.value(scenario.value("ration").toString()));
        Reply r = b->call("POST", "/rest/v1/rpc/get_families_in_arrears", asker.accessToken.toUtf8(),
                          QJsonDocument(QJsonObject{{"p_ration_id", ration}}).toJson(QJsonDocument::Compact));
        QVERIFY2(r.status == 200, r.body.constData());
        // The reverse of ids, so that the families in the answer can be named by their scenario
        // keys.
        QHash<QString, QString> keyOf;
        for (auto it = ids.cbegin(); it != ids.cend(); ++it)
            keyOf[it.value()] = it.key();
        QStringList got, want, order;
        // Collects two things: lines such as "f1=2" to compare with the scenario, and the bare ids
        // in the order they came.
        for (const QJsonValue &v : r.json().toArray()) {
            got << keyOf.value(v["id"].toString()) + "=" + QString::number(v["rations"].toInt());
            order << v["id"].toString();
        }
        for (const QJsonValue &v : scenario.value("expect").toArray())
            want << v["family"].toString() + "=" + QString::number(v["rations"].toInt());
        // Only the answer is sorted here, so the scenario must list its families in sorted order.
        got.sort();
        QCOMPARE(got, want);
        // The answer must come in rising order of id. Ids are random, so the scenario cannot spell
        // that order out; it is checked against a sorted copy instead.
        QStringList sorted = order;
        sorted.sort();
        QCOMPARE(order, sorted);
    }

    // Two agents' computers merging into the same record at once: every
    // entry of both survives, whichever request the server takes first.
    void concurrentMergesKeepEveryEntry()
    {
        const QString family =
            insertId(agent, "subscribers", "{\"headOfHouseholdName\":\"ع\",\"status\":\"active\"}");
        const QString ration = insertId(
            agent, "rations",
            "{\"rationNumber\":\"2\",\"rationDate\":\"2024-06-01T00:00:00\",\"yearMonth\":\"2024-06\"}");
        auto body = [&](const QByteArray &items) {
            return "{\"p_rows\":[{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" +
                   ration.toUtf8() + "\",\"yearMonth\":\"2024-06\",\"deliveredItems\":" + items + "}]}";
        };
        QStringList want;
        QList<QByteArray> bodies;
        // Each request brings one key that no other has, m0 to m19. If two merges read the same
        // old record and the later one wrote over the earlier, a key would be missing at the end.
        for (int i = 0; i < 20; ++i) {
            const QByteArray key = "m" + QByteArray::number(i);
            bodies << body("{\"" + key + "\":true}");
            want << QString::fromLatin1(key + "=true");
        }
        std::vector<std::thread> writers;
        // Sized before the threads start, so that each writes to an element of its own and needs
        // no lock. No copy of this list may be taken while they run: writing to a shared QList
        // makes it detach, and the threads would then race.
        QList<int> statuses(bodies.size());
        for (qsizetype i = 0; i < bodies.size(); ++i)
            writers.emplace_back([&, i] {
                // Every thread has its own client and builds the request itself, so the calls can
                // overlap and no connection is shared between threads.
                HttpClient http(b->url());
                statuses[i] = http.request("POST", "/rest/v1/rpc/merge_delivered_items",
                                           {{"apikey", b->anonKey()},
                                            {"Authorization", "Bearer " + agent.accessToken.toUtf8()},
                                            {"Content-Type", "application/json"}},
                                           bodies[i])
                                  .status;
            });
        // No check may stand between starting and joining the threads. A failing one would return
        // and destroy threads still joinable, which ends the program through std::terminate, and
        // they also use the local variables by reference.
        for (std::thread &t : writers)
            t.join();
        QCOMPARE(statuses, QList<int>(bodies.size(), 200));
        QStringList got;
        for (const QJsonValue &v : storedEntries(family, ration).toArray())
            got << v.toString();
        // Merges finish in any order, so the entries are sorted. want needs it too, because as
        // text m10 comes before m2.
        got.sort();
        want.sort();
        QCOMPARE(got, want);
    }
};

// Supplies main(), which creates the application and runs the private slots. The class with its
// Q_OBJECT stands in a .cpp file, so the generated .moc has to be included after it for the
// program to link.
QTEST_MAIN(ServerRpc)
#include "tst_server_rpc.moc"
