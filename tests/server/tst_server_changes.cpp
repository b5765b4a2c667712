// The change record of the built-in backend: every change to an agent's rows
// writes exactly one entry (with the fields before and after) in the same
// transaction, a refused write writes none, nobody changes an entry through
// the API, and the check names the first entry edited in the database.

#include "Backup.h"
#include "ChangeLog.h"
#include "Json.h"
#include "ServerFixture.h"

#include <QProcess>
#include <QTest>
#include <functional>
#include <sqlite3.h>

namespace {

// write() sends this in a header, and the entries and the hand-over must carry it back.
// theHashOfAKnownEntry hashes it too, so a new value here means a new pinned hash there.
const QByteArray kInstallation = "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f";

// Runs statements on the database file through a connection of its own, as
// someone with the file in hand would.
void editDatabase(const QString &path, const char *sql)
{
    // Opened without SQLITE_OPEN_CREATE, so a wrong path fails here instead of making an empty
    // database that would then be edited in place of the real one.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr),
             SQLITE_OK);
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &error);
    // The message is copied and the connection closed before the check, because a failing QVERIFY2
    // returns at once and would leave the file open. sqlite3_free does nothing on a null pointer,
    // so success needs no branch of its own.
    const QByteArray why = error ? QByteArray(error) : QByteArray();
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, why.constData());
}

// Makes the hash of an entry again after its action was edited to 'delete'.
void rehashEntry(const QString &path, const QJsonObject &entry)
{
    // Null becomes an empty string, so an entry without an actor or an installation is hashed with
    // empty text in that place.
    auto text = [&](const char *key) { return entry.value(QLatin1String(key)).toString().toStdString(); };
    // The hash is taken over the canonical text of the fields, and the API's JSON has its own key
    // order and spacing. The value is therefore written out, parsed again by the backend's parser
    // and passed through appendCanonical; null fields stand as an empty string.
    auto fields = [&](const char *key) {
        const QJsonValue v = entry.value(QLatin1String(key));
        if (v.isNull())
            return std::string();
        const std::string raw = QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
        sbserver::json::Value parsed;
        sbserver::json::parse(raw, parsed);
        std::string out;
        sbserver::changelog::appendCanonical(out, parsed);
        return out;
    };
    sbserver::changelog::Entry e;
    e.userId = text("user_id");
    e.seq = qint64(entry.value("seq").toDouble());
    e.at = text("at");
    e.actorId = text("actor_id");
    e.installationId = text("installation_id");
    e.table = text("table_name");
    e.rowId = text("row_id");
    // Set outright and not read from the entry: the caller fetched the entry before the edit, so
    // its JSON still says "insert".
    e.action = "delete";
    e.before = fields("fields_before");
    e.after = fields("fields_after");
    // Left as it was, so the edited entry fits the one before it and its own new hash. The first
    // misfit is then the following entry, whose prev_hash still names the old hash.
    e.previousHash = text("prev_hash");
    const std::string sql = "UPDATE change_log SET hash = '" + sbserver::changelog::entryHash(e) +
                            "' WHERE id = " + std::to_string(qint64(entry.value("id").toDouble()));
    editDatabase(path, sql.c_str());
}

struct Checked
{
    // -1 stands for a command that did not end normally. The tests expect 0 for a whole record and
    // 1 for one with an entry that does not fit, so a crash passes as neither.
    int exitCode = -1;
    QByteArray out;
};

Checked checkCommand(const QString &database)
{
    // Runs the server program as a separate process on the same file while the backend under test
    // is still serving it, so the check has to cope with a database in use. Waits up to 60
    // seconds.
    QProcess child;
    child.start(QStringLiteral(SUNBULON_SERVER_BINARY), {"--database", database, "--check-changes"});
    child.waitForFinished(60000);
    // Both streams are joined, so a test can look for the count or the named entry without knowing
    // which stream it was written to.
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1,
            child.readAllStandardOutput() + child.readAllStandardError()};
}

} // namespace

// Makes changes through the API as a signed-in agent and reads back what the change record holds.
// The usual pattern is to take lastSeq(), act, then look at entriesAfter() that number, so that
// only the entries of the act are judged. Where the whole chain matters, checkCommand() has the
// server program verify the database file as well. Each test function, and each data row, gets a
// new backend and agent, so numbering starts at 1 and tests can expect exact numbers.
class ServerChanges : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    // Belongs to the current b: init() signs it up anew, and its token is of no use against the
    // backend of another test.
    Agent agent;

    QByteArray token() const { return agent.accessToken.toUtf8(); }

    // Sends a request as the agent from the known installation. "return=representation" makes
    // table writes answer with the rows written, which is where the tests get the ids of new rows.
    Reply write(const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return b->call(method, path, token(), body,
                       {{"x-sunbulon-installation", kInstallation}, {"prefer", "return=representation"}});
    }

    // The agent's entries after `seq`, oldest first.
    QJsonArray entriesAfter(qint64 seq)
    {
        // Ascending order matters: callers index the result by position, so the first element must
        // be the entry right after `seq`.
        Reply r = b->call("GET", "/rest/v1/change_log?seq=gt." + QByteArray::number(seq) + "&order=seq.asc",
                          token());
        // A failing QCOMPARE expands to a return without a value, which does not compile in a
        // function that returns an array. Inside a void lambda it does; the failure is recorded
        // and the function carries on.
        [&] { QCOMPARE(r.status, 200); }();
        return r.json().toArray();
    }
    qint64 lastSeq()
    {
        Reply r = b->call("GET", "/rest/v1/change_log?select=seq&order=seq.desc&limit=1", token());
        const QJsonArray a = r.json().toArray();
        // 0 for an empty record, which fits entriesAfter(0) reading everything, since the first
        // entry is number 1. JSON numbers come as doubles, which hold whole numbers exactly up to
        // 2^53.
        return a.isEmpty() ? 0 : qint64(a.at(0).toObject().value("seq").toDouble());
    }
    QString databasePath() const { return b->dir() + QStringLiteral("/test.db"); }

private Q_SLOTS:
    void init()
    {
        // A new database for each test is what lets them count from nothing, as in "4 entries in 1
        // chains".
        b = std::make_unique<Backend>();
        agent = b->signUp(QStringLiteral("agent@example.org"));
    }
    void cleanup() { b.reset(); }

    // One entry per change, of the right kind, row and fields, for every
    // kind of change the agent makes through the tables and the procedures.
    void everyChangeWritesOneEntry()
    {
        // Filled by the cases that add a row and read by later ones through the captured
        // references. The cases therefore have to run in the order listed: a delivery needs the
        // family and the ration, an adjustment needs the ration.
        QString family, contractor, item, ration, delivery, adjustment, collector;
        // Reads the first row of a table write's answer. The procedures answer in other shapes, so
        // their cases find the id in another way.
        auto idOf = [](const Reply &r) { return r.json().toArray().at(0).toObject().value("id").toString(); };
        struct Case
        {
            const char *name;
            // The id is returned rather than stored in the case because it is not known until the
            // row has been made.
            std::function<QString()> act; // returns the row's id
            const char *table;
            const char *action;
            // A null pointer, unlike an empty string, leaves the field unchecked. It is for values
            // not known when the list is built, such as a new row's id.
            const char *before; // canonical JSON of the fields; empty: null; "*": any object
            const char *after;
            // The table of a second entry the change makes (a debt's
            // change makes its debt book's entry); none: one entry.
            const char *also = nullptr;
        };
        const QList<Case> cases = {
            {"contractor added",
             [&] {
                 contractor = idOf(write("POST", "/rest/v1/contractors", R"({"name":"أبو علي"})"));
                 return contractor;
             },
             "contractors", "insert", "", "*"},
            {"contractor renamed",
             [&] {
                 write("PATCH", "/rest/v1/contractors?id=eq." + contractor.toUtf8(), R"({"name":"أبو حسن"})");
                 return contractor;
             },
             "contractors", "update", R"({"name":"أبو علي"})", R"({"name":"أبو حسن"})"},
            {"family added",
             [&] {
                 family = idOf(write("POST", "/rest/v1/subscribers",
                                     R"({"headOfHouseholdName":"حسن","familyMembers":[{"type":"adult"}]})"));
                 return family;
             },
             "subscribers", "insert", "", "*"},
            {"family changed",
             [&] {
                 // Sets two fields of a row that has more, and both sides must hold just these
                 // two: an update records the fields that changed, not the whole row.
                 write("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                       R"({"headOfHouseholdName":"حسن علي","phone":"0770"})");
                 return family;
             },
             "subscribers", "update", R"({"headOfHouseholdName":"حسن","phone":null})",
             R"({"headOfHouseholdName":"حسن علي","phone":"0770"})"},
            {"family linked to a contractor",
             [&] {
                 // Puts the contractor's id in the row. The list is built before that id exists,
                 // so the fields after are left unchecked with nullptr, while the fields before
                 // must still show null.
                 write("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                       "{\"contractor_id\":\"" + contractor.toUtf8() + "\"}");
                 return family;
             },
             "subscribers", "update", R"({"contractor_id":null})", nullptr},
            {"family suspended",
             [&] {
                 write("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(), R"({"status":"suspended"})");
                 return family;
             },
             "subscribers", "update", R"({"status":"active"})", R"({"status":"suspended"})"},
            {"debt changed",
             [&] {
                 // Sent as 2500.50 and expected as 2500.5; the two are equal because the fields
                 // are compared as parsed JSON, by value. The debt book's own entry comes as a
                 // second one.
                 write("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                       R"({"debt_amount":2500.50,"debt_notes":"كيس طحين"})");
                 return family;
             },
             "subscribers", "update", R"({"debt_amount":0,"debt_notes":null})",
             R"({"debt_amount":2500.5,"debt_notes":"كيس طحين"})", "debt_entries"},
            {"debt paid from its book",
             [&] {
                 // The reverse of the case before: the new row is in the debt book, and the
                 // family's entry is the second one, since a payment of 500 changes the debt kept
                 // on the family too. The id returned is the book entry's.
                 Reply r = write("POST", "/rest/v1/rpc/add_debt_entry",
                                 "{\"p_subscriber_id\":\"" + family.toUtf8() +
                                     "\",\"p_kind\":\"payment\",\"p_amount\":500,\"p_date\":\"2027-01-02\","
                                     "\"p_note\":null}");
                 [&] { QCOMPARE(r.status, 200); }();
                 return r.json().toObject().value("id").toString();
             },
             "debt_entries", "insert", "", "*", "subscribers"},
            {"family archived",
             [&] {
                 write("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(), R"({"status":"inactive"})");
                 return family;
             },
             "subscribers", "update", R"({"status":"suspended"})", R"({"status":"inactive"})"},
            {"material added",
             [&] {
                 item = idOf(write("POST", "/rest/v1/items",
                                   R"({"name":"رز","adultQuota":3,"childQuota":1.5,"unit":"كيلو"})"));
                 return item;
             },
             "items", "insert", "", "*"},
            {"material changed",
             [&] {
                 // 2.0 and 2 compare as equal here; how numbers are spelled in the hashed text is
                 // pinned in theHashOfAKnownEntry.
                 write("PATCH", "/rest/v1/items?id=eq." + item.toUtf8(), R"({"adultQuota":2.0})");
                 return item;
             },
             "items", "update", R"({"adultQuota":3})", R"({"adultQuota":2})"},
            {"ration recorded",
             [&] {
                 // The ration is sent with a copy of its families so that the check after the
                 // loop, that subscribers_snapshot is left out of the entry, has something to find
                 // missing.
                 ration = idOf(write(
                     "POST", "/rest/v1/rations",
                     R"({"rationNumber":"1","rationDate":"2024-05-01T00:00:00","yearMonth":"2024-05","itemQuantities":{"rice":10},"subscribers_snapshot":[{"id":"x","headOfHouseholdName":"حسن"}]})"));
                 return ration;
             },
             "rations", "insert", "", "*"},
            {"ration corrected",
             [&] {
                 // itemQuantities is one field, so both sides hold the whole object: rice 10
                 // before, rice 12.5 and oil 4 after, and not just the materials that differ.
                 write("PATCH", "/rest/v1/rations?id=eq." + ration.toUtf8(),
                       R"({"itemQuantities":{"rice":12.5,"oil":4}})");
                 return ration;
             },
             "rations", "update", R"({"itemQuantities":{"rice":10}})",
             R"({"itemQuantities":{"oil":4,"rice":12.5}})"},
            {"ration closed",
             [&] {
                 // Before closing, both fields are recorded as null. The values after hold a time
                 // and the agent's id, so they are checked by name further down.
                 write("POST", "/rest/v1/rpc/close_ration", "{\"p_ration_id\":\"" + ration.toUtf8() + "\"}");
                 return ration;
             },
             "rations", "update", R"({"closed_at":null,"closed_by":null})", "*"},
            {"ration reopened",
             [&] {
                 // The reason goes in with a space at each end; the entry is later expected to
                 // hold it without them.
                 write("POST", "/rest/v1/rpc/reopen_ration",
                       "{\"p_ration_id\":\"" + ration.toUtf8() + "\",\"p_reason\":\" نقص كيس طحين \"}");
                 return ration;
             },
             "rations", "update", nullptr, "*"},
            {"delivery merged",
             [&] {
                 // Comes after the reopening for a reason: a merge into a closed ration is
                 // refused, as refusedWritesWriteNone shows.
                 Reply r = write(
                     "POST", "/rest/v1/rpc/merge_delivered_items",
                     "{\"p_rows\":[{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" +
                         ration.toUtf8() +
                         "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":{\"rice\":{\"quotaUsed\":3}}}]}");
                 [&] { QCOMPARE(r.status, 200); }();
                 // The id of the delivery is read from the table. It is the one delivery this
                 // agent has, so the first row is the right one.
                 Reply d = b->call("GET", "/rest/v1/monthly_deliveries?select=id", token());
                 delivery = d.json().toArray().at(0).toObject().value("id").toString();
                 return delivery;
             },
             "monthly_deliveries", "insert", "", "*"},
            {"delivery merged again",
             [&] {
                 // Same family and ration as before, so the existing row is updated and not joined
                 // by a second. Its rice stays and oil is added, and the entry shows the merged
                 // object on both sides.
                 write("POST", "/rest/v1/rpc/merge_delivered_items",
                       "{\"p_rows\":[{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" +
                           ration.toUtf8() +
                           "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":{\"oil\":{\"quotaUsed\":1}}}]}");
                 return delivery;
             },
             "monthly_deliveries", "update", R"({"deliveredItems":{"rice":{"quotaUsed":3}}})",
             R"({"deliveredItems":{"oil":{"quotaUsed":1},"rice":{"quotaUsed":3}}})"},
            {"delivery cancelled",
             [&] {
                 // A deletion keeps the fields the row had as the fields before, and has null
                 // after it.
                 write("DELETE", "/rest/v1/monthly_deliveries?id=eq." + delivery.toUtf8());
                 return delivery;
             },
             "monthly_deliveries", "delete", "*", ""},
            {"adjustment added",
             [&] {
                 adjustment = idOf(write(
                     "POST", "/rest/v1/stock_adjustments",
                     "{\"ration_id\":\"" + ration.toUtf8() +
                         "\",\"item_id\":\"rice\",\"quantity\":2,\"direction\":\"loss\",\"reason\":\"تالف\","
                         "\"note\":\"كيس ممزق\",\"adjusted_on\":\"2024-05-03\"}"));
                 return adjustment;
             },
             "stock_adjustments", "insert", "", "*"},
            {"adjustment changed",
             [&] {
                 write("PATCH", "/rest/v1/stock_adjustments?id=eq." + adjustment.toUtf8(),
                       R"({"quantity":2.5,"note":"كيسان"})");
                 return adjustment;
             },
             "stock_adjustments", "update", R"({"quantity":2,"note":"كيس ممزق"})",
             R"({"quantity":2.5,"note":"كيسان"})"},
            {"adjustment removed",
             [&] {
                 // Removed before its ration is: deleting a ration records the removal of each
                 // adjustment that goes with it, and "ration deleted" allows one entry.
                 write("DELETE", "/rest/v1/stock_adjustments?id=eq." + adjustment.toUtf8());
                 return adjustment;
             },
             "stock_adjustments", "delete", "*", ""},
            {"collector added",
             [&] {
                 collector = idOf(write("POST", "/rest/v1/family_collectors",
                                        "{\"subscriber_id\":\"" + family.toUtf8() +
                                            "\",\"name\":\"علي\",\"relation\":\"ابن\"}"));
                 return collector;
             },
             "family_collectors", "insert", "", "*"},
            {"collector changed",
             [&] {
                 // Both fields were unset when the collector was added, so they must appear as
                 // null before and not be left out.
                 write("PATCH", "/rest/v1/family_collectors?id=eq." + collector.toUtf8(),
                       R"({"valid_until":"2027-06-30","phone":"0780"})");
                 return collector;
             },
             "family_collectors", "update", R"({"valid_until":null,"phone":null})",
             R"({"valid_until":"2027-06-30","phone":"0780"})"},
            {"collector removed",
             [&] {
                 write("DELETE", "/rest/v1/family_collectors?id=eq." + collector.toUtf8());
                 return collector;
             },
             "family_collectors", "delete", "*", ""},
            {"ration deleted",
             [&] {
                 write("DELETE", "/rest/v1/rations?id=eq." + ration.toUtf8());
                 return ration;
             },
             "rations", "delete", "*", ""},
            {"material deleted",
             [&] {
                 write("DELETE", "/rest/v1/items?id=eq." + item.toUtf8());
                 return item;
             },
             "items", "delete", "*", ""},
            {"family deleted",
             [&] {
                 // Last among the cases, since the ones above write to this family. It has rows in
                 // the debt book by now, yet its deletion is expected to write the family's entry
                 // alone.
                 write("DELETE", "/rest/v1/subscribers?id=eq." + family.toUtf8());
                 return family;
             },
             "subscribers", "delete", "*", ""},
        };
        for (const Case &c : cases) {
            // Taken before the act, so that entries of earlier cases are not counted for this one.
            const qint64 seq = lastSeq();
            const QString row = c.act();
            const QJsonArray got = entriesAfter(seq);
            QVERIFY2(
                got.size() == (c.also ? 2 : 1),
                qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": %1 entries").arg(got.size())));
            // Finds the entry of the case's own table without fixing which of the two comes first:
            // `at` is its index, and 1 - at is the other. With a single entry it is 0.
            const int at = got.size() == 2 && got.at(1).toObject().value("table_name").toString() ==
                                                  QLatin1String(c.table)
                               ? 1
                               : 0;
            if (c.also)
                QVERIFY2(got.at(1 - at).toObject().value("table_name").toString() == QLatin1String(c.also),
                         c.name);
            const QJsonObject e = got.at(at).toObject();
            QVERIFY2(e.value("table_name").toString() == QLatin1String(c.table), c.name);
            QVERIFY2(e.value("action").toString() == QLatin1String(c.action), c.name);
            QVERIFY2(e.value("row_id").toString() == row, c.name);
            QVERIFY2(e.value("installation_id").toString() == QLatin1String(kInstallation), c.name);
            QVERIFY2(e.value("actor_id").toString() == agent.id, c.name);
            QVERIFY2(e.value("user_id").toString() == agent.id, c.name);
            // Checks that numbers run on without a gap. For "debt changed" six entries exist
            // already, so the two new ones must be 7 and 8, whichever of them is the family's.
            QVERIFY2(qint64(e.value("seq").toDouble()) == seq + 1 + at, c.name);
            for (auto [key, want] :
                 {std::pair{"fields_before", c.before}, std::pair{"fields_after", c.after}}) {
                const QJsonValue v = e.value(QLatin1String(key));
                // Has to come before the test of *want, which would read through a null pointer.
                if (!want)
                    continue;
                // An empty text asks for null itself. An empty object does not pass, so an insert
                // must record "nothing before" as null.
                if (!*want)
                    QVERIFY2(v.isNull(), c.name);
                else if (QByteArray(want) == "*")
                    QVERIFY2(v.isObject() && !v.toObject().isEmpty(), c.name);
                else
                    QVERIFY2(v.toObject() == QJsonDocument::fromJson(want).object(),
                             qPrintable(QString::fromLatin1(c.name) + QLatin1Char(' ') + QLatin1String(key) +
                                        QLatin1Char(' ') +
                                        QString::fromUtf8(
                                            QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact))));
            }
            // Closed by the agent, then reopened by him for his reason.
            const QJsonObject before = e.value("fields_before").toObject(),
                              after = e.value("fields_after").toObject();
            // The values depend on the run, so the list could ask for no more than a non-empty
            // object; here the agent and a time are required.
            if (QByteArray(c.name) == "ration closed") {
                QCOMPARE(after.value("closed_by").toString(), agent.id);
                QVERIFY(!after.value("closed_at").toString().isEmpty());
            }
            if (QByteArray(c.name) == "ration reopened") {
                // keys() is sorted and the comparison is exact, so reopening must touch these five
                // fields and no others: the two of the closing are cleared and three of its own
                // are set.
                QCOMPARE(before.keys(), QStringList({"closed_at", "closed_by", "reopen_reason", "reopened_at",
                                                     "reopened_by"}));
                QCOMPARE(before.value("closed_by").toString(), agent.id);
                QVERIFY(before.value("reopen_reason").isNull());
                // QJsonValue() is null, whereas a key that is not there gives undefined, and the
                // two are not equal. The entry must therefore state that closed_at became null.
                QCOMPARE(after.value("closed_at"), QJsonValue());
                QCOMPARE(after.value("reopen_reason").toString(), QStringLiteral("نقص كيس طحين"));
                QCOMPARE(after.value("reopened_by").toString(), agent.id);
            }
            // The copy of the ration's families stays out of the record.
            if (QByteArray(c.table) == "rations" && QByteArray(c.action) == "insert") {
                QVERIFY(!e.value("fields_after").toObject().contains("subscribers_snapshot"));
                // Shows that the rest of the row was recorded, so that the check above does not
                // pass merely because the fields are empty.
                QCOMPARE(e.value("fields_after").toObject().value("rationNumber").toString(),
                         QStringLiteral("1"));
            }
        }
        const Checked whole = checkCommand(databasePath());
        // An exit code of 0 means that the command found nothing amiss. The count below is 27
        // cases plus the second entries of the two debt cases, 29, so a new case or a new `also`
        // changes it.
        QVERIFY2(whole.exitCode == 0, whole.out.constData());
        QVERIFY2(whole.out.contains("29 entries in 1 chains"), whole.out.constData());
    }

    // A hand-over keeps the computer it was made from, as the record does,
    // and is the procedures' alone to write: nobody adds, changes or removes
    // one through the table API.
    void handOversKeepTheirComputerAndAreWrittenByNobody()
    {
        auto idOf = [](const Reply &r) { return r.json().toArray().at(0).toObject().value("id").toString(); };
        const QString family =
            idOf(write("POST", "/rest/v1/subscribers", R"({"headOfHouseholdName":"حسن"})"));
        const QString ration =
            idOf(write("POST", "/rest/v1/rations",
                       R"({"rationNumber":"1","rationDate":"2024-05-01T00:00:00","yearMonth":"2024-05"})"));
        // The request names no collector and no channel, so what the hand-over says of them below
        // was filled in by the backend.
        const Reply merged =
            write("POST", "/rest/v1/rpc/merge_delivered_items",
                  "{\"p_rows\":[{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" +
                      ration.toUtf8() + "\",\"deliveredItems\":{\"rice\":{\"quotaUsed\":3}}}]}");
        QCOMPARE(merged.status, 200);
        const Reply kept = b->call("GET", "/rest/v1/handovers?select=*", token());
        // One merge of one family makes one hand-over, although the request did not mention
        // hand-overs.
        QCOMPARE(kept.json().toArray().size(), 1);
        const QJsonObject h = kept.json().toArray().at(0).toObject();
        QCOMPARE(h.value("installation_id").toString().toUtf8(), kInstallation);
        // With nobody named, the collector is the head of the household.
        QCOMPARE(h.value("collected_name").toString(), QStringLiteral("حسن"));
        QCOMPARE(h.value("via").toString(), QStringLiteral("counter"));
        QVERIFY(!h.value("created_at").toString().isEmpty());

        // Taken after the merge, so the comparison at the end covers the three attempts below and
        // nothing else.
        const qint64 seq = lastSeq();
        const QByteArray id = h.value("id").toString().toUtf8();
        // The braced list needs tuples of one and the same type, which is why plain texts are
        // wrapped in QByteArray in places.
        for (const auto &[method, path, body] :
             {std::tuple{"POST", QByteArray("/rest/v1/handovers"),
                         "{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" + ration.toUtf8() +
                             "\",\"action\":\"handed\",\"via\":\"counter\"}"},
              std::tuple{"PATCH", "/rest/v1/handovers?id=eq." + id,
                         QByteArray(R"({"collected_name":"غيره"})")},
              std::tuple{"DELETE", "/rest/v1/handovers?id=eq." + id, QByteArray()}}) {
            const Reply r = write(method, path, body);
            QVERIFY2(r.status >= 400, method);
        }
        const Reply after = b->call("GET", "/rest/v1/handovers?select=collected_name", token());
        // A refusal status is not enough: the one hand-over must still be there, with the name it
        // had.
        QCOMPARE(after.json().toArray().size(), 1);
        QCOMPARE(after.json().toArray().at(0).toObject().value("collected_name").toString(),
                 QStringLiteral("حسن"));
        QCOMPARE(lastSeq(), seq);
    }

    // Writes that change several rows write one entry each; a write that
    // changes nothing writes none.
    void rowsOfOneWriteAndWritesOfNothing()
    {
        const QString contractor = write("POST", "/rest/v1/contractors", R"({"name":"م"})")
                                       .json()
                                       .toArray()
                                       .at(0)
                                       .toObject()
                                       .value("id")
                                       .toString();
        // One request with two rows. Both belong to the contractor, so that his deletion further
        // down has two families to unlink.
        Reply added = write("POST", "/rest/v1/subscribers",
                            "[{\"headOfHouseholdName\":\"أ\",\"contractor_id\":\"" + contractor.toUtf8() +
                                "\"},{\"headOfHouseholdName\":\"ب\",\"contractor_id\":\"" +
                                contractor.toUtf8() + "\"}]");
        QCOMPARE(added.status, 201);
        const QString first = added.json().toArray().at(0).toObject().value("id").toString();
        qint64 seq = lastSeq();
        // The contractor and the two families: one entry for each row, not for each request.
        QCOMPARE(seq, 3);

        // Writes the name the family already has. The request goes through the table as an update,
        // but no field differs, so there is nothing to record.
        write("PATCH", "/rest/v1/subscribers?id=eq." + first.toUtf8(), R"({"headOfHouseholdName":"أ"})");
        QCOMPARE(entriesAfter(seq).size(), 0);

        // The contractor's deletion and the two families losing him.
        write("DELETE", "/rest/v1/contractors?id=eq." + contractor.toUtf8());
        QJsonArray got = entriesAfter(seq);
        // One deletion and two updates. The loop looks for the families by table name, so the
        // order of the three does not matter here.
        QCOMPARE(got.size(), 3);
        int unlinked = 0;
        for (const QJsonValue &v : got)
            if (v.toObject().value("table_name") == QLatin1String("subscribers")) {
                // The whole object is compared: being unlinked changes contractor_id and must show
                // no other field.
                QCOMPARE(v.toObject().value("fields_after").toObject(),
                         QJsonObject({{"contractor_id", QJsonValue()}}));
                ++unlinked;
            }
        QCOMPARE(unlinked, 2);
        seq = lastSeq();

        // Two new families and one changed in a single call make three entries. The last check
        // relies on the order as well: new families first, the update at index 2.
        Reply imported = write("POST", "/rest/v1/rpc/import_families",
                               "{\"p_new\":[{\"headOfHouseholdName\":\"ج\"},{\"headOfHouseholdName\":\"د\"}],"
                               "\"p_updates\":[{\"id\":\"" +
                                   first.toUtf8() + "\",\"phone\":\"0780\"}]}");
        QVERIFY2(imported.status == 200, imported.body.constData());
        got = entriesAfter(seq);
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(2).toObject().value("fields_after").toObject(), QJsonObject({{"phone", "0780"}}));
    }

    // A refused write leaves no entry, whether refused by the checks, by a
    // rule of the database midway, or by a procedure.
    void refusedWritesWriteNone()
    {
        // Needed further down for a merge into the closed ration: with a family that exists, the
        // closed ration is what is left to refuse it.
        const QString family = write("POST", "/rest/v1/subscribers", R"({"headOfHouseholdName":"أ"})")
                                   .json()
                                   .toArray()
                                   .at(0)
                                   .toObject()
                                   .value("id")
                                   .toString();
        const QByteArray closed =
            write("POST", "/rest/v1/rations",
                  R"({"rationNumber":"1","rationDate":"2024-05-01T00:00:00","yearMonth":"2024-05"})")
                .json()
                .toArray()
                .at(0)
                .toObject()
                .value("id")
                .toString()
                .toUtf8();
        // Closed before the number is taken: the family, the ration and its closing are entries 1
        // to 3, and none may follow.
        QCOMPARE(write("POST", "/rest/v1/rpc/close_ration", "{\"p_ration_id\":\"" + closed + "\"}").status,
                 200);
        const qint64 seq = lastSeq();
        QCOMPARE(seq, 3);
        struct Refused
        {
            const char *name;
            QByteArray method, path, body;
        };
        // Several of these hold a valid part beside the refused one: the first of two families, or
        // the new family of the import. These show that the entry of the valid part is undone
        // together with the rest. The last row gives a single space as the reason, which must
        // count as none.
        const QList<Refused> refused = {
            {"a status the table refuses", "POST", "/rest/v1/subscribers", R"({"status":"gone"})"},
            {"the second row of two refused", "POST", "/rest/v1/subscribers",
             R"([{"headOfHouseholdName":"ب"},{"headOfHouseholdName":"ج","status":"gone"}])"},
            {"a merge into a ration that is not there", "POST", "/rest/v1/rpc/merge_delivered_items",
             R"({"p_rows":[{"subscriber_id":"00000000-0000-4000-8000-000000000001","ration_id":"00000000-0000-4000-8000-000000000002","deliveredItems":{}}]})"},
            {"an import changing one family twice", "POST", "/rest/v1/rpc/import_families",
             R"({"p_new":[{"headOfHouseholdName":"د"}],"p_updates":[{"id":"00000000-0000-4000-8000-000000000003","phone":"1"},{"id":"00000000-0000-4000-8000-000000000003","phone":"2"}]})"},
            {"a correction of a closed ration", "PATCH", "/rest/v1/rations?id=eq." + closed,
             R"({"itemQuantities":{"rice":1}})"},
            {"a merge into a closed ration", "POST", "/rest/v1/rpc/merge_delivered_items",
             "{\"p_rows\":[{\"subscriber_id\":\"" + family.toUtf8() + "\",\"ration_id\":\"" + closed +
                 "\",\"deliveredItems\":{\"rice\":true}}]}"},
            {"reopening without a reason", "POST", "/rest/v1/rpc/reopen_ration",
             "{\"p_ration_id\":\"" + closed + "\",\"p_reason\":\" \"}"},
        };
        for (const Refused &r : refused) {
            Reply got = write(r.method, r.path, r.body);
            QVERIFY2(got.status >= 400, r.name);
            // `seq` is not moved on between the cases, so an entry left by an earlier one would
            // show up here too.
            QVERIFY2(entriesAfter(seq).isEmpty(), r.name);
        }
    }

    // A ration's adjustments: written for his own rations only, by the
    // account signed in, each reason its own way ("أخرى" either), read by
    // him alone; they go with their ration, each removal recorded as a
    // hosted project's cascade records it.
    void adjustmentsStayWithTheirRationAndAgent()
    {
        auto idOf = [](const Reply &r) { return r.json().toArray().at(0).toObject().value("id").toString(); };
        const QString ration = idOf(write(
            "POST", "/rest/v1/rations",
            R"({"rationNumber":"1","rationDate":"2024-05-01T00:00:00","yearMonth":"2024-05","itemQuantities":{"rice":10}})"));
        // A second account with a ration of its own, used in three ways: as the owner of a ration
        // the agent must not write to, as a false author, and as a reader who must see nothing.
        const Agent other = b->signUp(QStringLiteral("other@example.org"));
        const QString othersRation = b->insert(other, "rations",
                                               QJsonObject{{"rationNumber", "2"},
                                                           {"rationDate", "2024-05-01T00:00:00"},
                                                           {"yearMonth", "2024-05"}});
        // `rest` is the remaining members without braces; the ration and the material are put in
        // front. It may therefore also add created_by, as one case does.
        auto body = [](const QString &rationId, const char *rest) {
            return "{\"ration_id\":\"" + rationId.toUtf8() + "\",\"item_id\":\"rice\"," + rest + "}";
        };
        // 403 is expected where the ration or the author is another agent's, 400 where the values
        // themselves break a rule: direction and reason that contradict each other, a quantity of
        // zero, or an unlisted reason. "أخرى" is accepted here as a find, where "مفقود" is not.
        const struct
        {
            const char *name;
            QByteArray body;
            int status;
        } cases[] = {
            {"a loss of his own ration", body(ration, R"("quantity":2,"direction":"loss","reason":"تالف")"),
             201},
            {"\"أخرى\" found", body(ration, R"("quantity":1.5,"direction":"found","reason":"أخرى")"), 201},
            {"another agent's ration",
             body(othersRation, R"("quantity":2,"direction":"loss","reason":"تالف")"), 403},
            {"written in another account's name",
             body(ration, ("\"quantity\":2,\"direction\":\"loss\",\"reason\":\"تالف\",\"created_by\":\"" +
                           other.id.toUtf8() + "\"")
                              .constData()),
             403},
            {"a surplus taken as a loss", body(ration, R"("quantity":2,"direction":"loss","reason":"فائض")"),
             400},
            {"a loss reason that adds", body(ration, R"("quantity":2,"direction":"found","reason":"مفقود")"),
             400},
            {"no quantity", body(ration, R"("quantity":0,"direction":"loss","reason":"تالف")"), 400},
            {"a reason off the list", body(ration, R"("quantity":1,"direction":"loss","reason":"سرقة")"),
             400},
        };
        for (const auto &c : cases) {
            const Reply r = write("POST", "/rest/v1/stock_adjustments", c.body);
            QVERIFY2(r.status == c.status,
                     qPrintable(QString::fromUtf8(c.name) + QLatin1Char(' ') + QString::fromUtf8(r.body)));
            // The accepted bodies do not name an author, so created_by must have been filled in
            // from the account signed in.
            if (r.status == 201)
                QCOMPARE(r.json().toArray().at(0).toObject().value("created_by").toString(), agent.id);
        }
        const Reply theirs =
            b->call("GET", "/rest/v1/stock_adjustments?select=id", other.accessToken.toUtf8());
        QCOMPARE(theirs.json().toArray().size(), 0);
        const Reply mine = b->call("GET", "/rest/v1/stock_adjustments?select=id", token());
        // The two cases that expect 201; the six refused ones must have left no row.
        QCOMPARE(mine.json().toArray().size(), 2);

        // Taken after the accepted adjustments, so that what follows is the deletion's work alone.
        const qint64 seq = lastSeq();
        write("DELETE", "/rest/v1/rations?id=eq." + ration.toUtf8());
        QCOMPARE(b->call("GET", "/rest/v1/stock_adjustments?select=id", token()).json().toArray().size(), 0);
        QStringList removed;
        for (const QJsonValue &e : entriesAfter(seq))
            removed << e.toObject().value("table_name").toString() + QLatin1Char(' ') +
                           e.toObject().value("action").toString();
        // One request, three entries, in this order: the two adjustments first, then the ration
        // they belonged to.
        QCOMPARE(removed,
                 (QStringList{"stock_adjustments delete", "stock_adjustments delete", "rations delete"}));
    }

    // The record is read by its agent alone and changed by nobody through
    // the API, its agent included.
    void theRecordIsReadOnlyAndPrivate()
    {
        write("POST", "/rest/v1/subscribers", R"({"headOfHouseholdName":"أ"})");
        // Kept whole, to compare against once the forbidden writes have been tried.
        const QJsonArray mine = entriesAfter(0);
        QCOMPARE(mine.size(), 1);
        // Passing through qint64 gives plain digits; a double written directly could come out with
        // an exponent for a large id.
        const QByteArray id = QByteArray::number(qint64(mine.at(0).toObject().value("id").toDouble()));
        // One attempt for each way to write: add, change, remove, and an upsert that would
        // overwrite the entry with id 1.
        const struct
        {
            QByteArray method, path, body;
        } writes[] = {
            {"POST", "/rest/v1/change_log", R"({"table_name":"subscribers","row_id":"x","action":"insert"})"},
            {"PATCH", "/rest/v1/change_log?id=eq." + id, R"({"fields_after":{}})"},
            {"DELETE", "/rest/v1/change_log?id=eq." + id, {}},
            {"POST", "/rest/v1/change_log?on_conflict=id", R"({"id":1,"hash":"0"})"},
        };
        for (const auto &w : writes) {
            // Calls the backend directly because it needs another "prefer" header than write()
            // sends: merge-duplicates is what turns the request with on_conflict into an upsert.
            Reply r = b->call(w.method, w.path, token(), w.body, {{"prefer", "resolution=merge-duplicates"}});
            QVERIFY2(r.status == 403 || r.status == 401, w.method + ' ' + r.body);
            // 42501 is PostgreSQL's code for insufficient privilege. It shows that the write was
            // refused for lack of rights and not because its body was malformed.
            QCOMPARE(r.json().toObject().value("code").toString(), QStringLiteral("42501"));
        }
        // Equality of the whole array covers changed fields, added entries and removed ones in a
        // single check.
        QCOMPARE(entriesAfter(0), mine);

        const Agent other = b->signUp(QStringLiteral("other@example.org"));
        Reply theirs = b->call("GET", "/rest/v1/change_log", other.accessToken.toUtf8());
        QCOMPARE(theirs.status, 200);
        // Another agent gets an ordinary answer with no rows in it, not an error.
        QCOMPARE(theirs.json().toArray().size(), 0);
        Reply anon = b->call("GET", "/rest/v1/change_log");
        QVERIFY(anon.status == 401 || anon.json().toArray().isEmpty());
    }

    // An entry edited, removed, or edited with its hash made again, in the
    // database file itself: the command and the procedure name the first
    // entry that does not fit.
    void theCheckFindsAnEditedEntry_data()
    {
        QTest::addColumn<QByteArray>("edit");
        // Not always the entry that was edited: for a removed entry, or one with its hash made
        // again, it is the one after it.
        QTest::addColumn<int>("named"); // seq of the entry named
        QTest::addColumn<QByteArray>("reason");
        // Entry 2 is the family named "ب", so the replacement does change its recorded fields. The
        // hash was left as it was and no longer matches them.
        QTest::newRow("a field changed")
            << QByteArray(
                   "UPDATE change_log SET fields_after = replace(fields_after, 'ب', 'ت') WHERE seq = 2")
            << 2 << QByteArray("hash");
        // The time is part of what is hashed, so moving it is found in the same way as an edited
        // field.
        QTest::newRow("the time moved")
            << QByteArray("UPDATE change_log SET at = '2020-01-01T00:00:00.000000Z' WHERE seq = 3") << 3
            << QByteArray("hash");
        // Entries 3 and 4 are sound in themselves, but 3 now follows 1, so the gap is reported at
        // 3.
        QTest::newRow("an entry removed")
            << QByteArray("DELETE FROM change_log WHERE seq = 2") << 3 << QByteArray("out_of_sequence");
        // Someone who knows how the hash is made can make it again for
        // his edit: the entry after it still names the old one.
        QTest::newRow("its hash made again")
            << QByteArray("UPDATE change_log SET action = 'delete' WHERE seq = 2; REHASH") << 3
            << QByteArray("previous_hash");
    }
    void theCheckFindsAnEditedEntry()
    {
        QFETCH(QByteArray, edit);
        QFETCH(int, named);
        QFETCH(QByteArray, reason);
        // Four entries, numbered 1 to 4 in this order. The edits touch 2 or 3, so there are
        // entries on both sides of the damage.
        for (const char *name : {"أ", "ب", "ج", "د"})
            write("POST", "/rest/v1/subscribers", QByteArray("{\"headOfHouseholdName\":\"") + name + "\"}");
        // The second account has a chain of its own with a single entry, number 1. The edits pick
        // their entry by seq 2 or 3 alone, so they do not reach it.
        const Agent other = b->signUp(QStringLiteral("other@example.org"));
        b->call("POST", "/rest/v1/items", other.accessToken.toUtf8(), R"({"name":"زيت"})");
        // Establishes that both chains are whole before the edit, so that the failure below is the
        // edit's doing.
        QCOMPARE(checkCommand(databasePath()).exitCode, 0);

        // Read before the edit, because a removed entry could not be looked up later and
        // rehashEntry needs the old fields. The array starts at number 1, so number 3 is at index
        // 2.
        const QJsonArray entries = entriesAfter(0);
        const qint64 id = qint64(entries.at(named - 1).toObject().value("id").toDouble());
        // The marker is no SQL. It and its separator are 8 characters, cut off before the
        // statement is run; it asks for the hash of entry 2, at index 1, to be made again.
        const bool rehash = edit.endsWith("; REHASH");
        editDatabase(databasePath(), edit.chopped(rehash ? 8 : 0).constData());
        if (rehash)
            rehashEntry(databasePath(), entries.at(1).toObject());

        const Checked c = checkCommand(databasePath());
        QCOMPARE(c.exitCode, 1);
        // The command must give the entry's id in the table, the account, and the number within
        // that account's chain. Ids are shared by all accounts while numbers are not, so the two
        // can differ.
        QVERIFY2(c.out.contains("entry " + QByteArray::number(id) + " (account " + agent.id.toUtf8() +
                                ", number " + QByteArray::number(named) + ")"),
                 c.out.constData());
        // Asks the server that was running all along. It must read the entries from the file as it
        // stands now, after an edit made behind its back.
        Reply r = b->call("POST", "/rest/v1/rpc/check_change_log", token(), "{}");
        QCOMPARE(r.status, 200);
        const QJsonObject answer = r.json().toObject();
        QCOMPARE(answer.value("ok").toBool(), false);
        QCOMPARE(qint64(answer.value("id").toDouble()), id);
        QCOMPARE(answer.value("seq").toInt(), named);
        QCOMPARE(answer.value("reason").toString().toUtf8(), reason);
        // The other agent's chain is untouched.
        Reply theirs = b->call("POST", "/rest/v1/rpc/check_change_log", other.accessToken.toUtf8(), "{}");
        // The whole answer is compared: for a sound chain it is these two fields, with no id or
        // reason beside them.
        QCOMPARE(theirs.json().toObject(), QJsonObject({{"ok", true}, {"entries", 1}}));
    }

    // A backup carries the record: restored, the chain is whole and goes on
    // from where the backup left it.
    void aBackupCarriesTheRecord()
    {
        for (const char *name : {"أ", "ب", "ج"})
            write("POST", "/rest/v1/subscribers", QByteArray("{\"headOfHouseholdName\":\"") + name + "\"}");
        // The state that the restored record has to match entry for entry, hashes included.
        const QJsonArray before = entriesAfter(0);
        const QString file = b->dir() + QStringLiteral("/نسخة.sunbulon-backup");
        sbserver::BackupInfo info;
        QString error;
        QVERIFY2(sbserver::writeBackup(databasePath(), file, &info, &error), qPrintable(error));
        // The backup counts the rows of each table it wrote; three here means that the record went
        // in and not just the families.
        QCOMPARE(info.rows(QStringLiteral("change_log")), 3);

        // Written after the backup, as entry 4, so that the restore has something to take back.
        write("POST", "/rest/v1/subscribers", R"({"headOfHouseholdName":"بعد النسخة"})");
        // Restores into the running server. The calls that follow use the same agent and token, so
        // the session from before the backup must still be valid afterwards.
        QVERIFY2(b->server().restore(file, nullptr, &error), qPrintable(error));
        QCOMPARE(entriesAfter(0), before);
        write("POST", "/rest/v1/subscribers", R"({"headOfHouseholdName":"د"})");
        // Number 4 is given out a second time. The new entry must be chained to the restored entry
        // 3, not to the one that was undone, or the check below would fail.
        QCOMPARE(lastSeq(), 4);
        const Checked c = checkCommand(databasePath());
        QVERIFY2(c.exitCode == 0 && c.out.contains("4 entries in 1 chains"), c.out.constData());
    }

    // An export imported: its rows become entries of the importing agent's
    // own chain, which stays whole; another database's record in the file is
    // not carried over. Imported again, nothing changes and nothing is
    // written.
    void anImportContinuesTheChain()
    {
        // Gives the agent a chain of one entry first, so that the import has something to continue
        // from.
        write("POST", "/rest/v1/contractors", R"({"name":"قبل الاستيراد"})");
        const QByteArray family = "9d0f5a52-3a4e-4c55-9f57-1d2e3f4a5b6c";
        // The file comes from another account, "h", and brings two record entries with made-up
        // hashes. Had they been carried over, the count and the check below would fail. They stand
        // between the contractors and the families, so skipping them must not stop the reading of
        // what follows.
        const QByteArray content =
            "{\"format\":\"sunbulon-export\",\"version\":1,\"created_at\":\"2026-12-15T10:00:00Z\","
            "\"user_id\":\"h\",\"tables\":{\n"
            "\"contractors\":[\n{\"id\":\"0b5e7c1d-2f3a-4b6c-8d9e-0f1a2b3c4d5e\",\"name\":\"م\","
            "\"created_at\":\"2026-12-01T00:00:00Z\"}\n],\n"
            "\"change_log\":[\n{\"id\":1,\"seq\":1,\"table_name\":\"contractors\",\"hash\":\"x\"},\n"
            "{\"id\":2,\"seq\":2,\"table_name\":\"subscribers\",\"hash\":\"y\"}\n],\n"
            "\"subscribers\":[\n{\"id\":\"" +
            family +
            "\",\"headOfHouseholdName\":\"ع\",\"debt_amount\":1500,\"createdAt\":\"2026-12-01T00:00:00Z\"}\n]"
            "}}\n";
        const QString file = b->dir() + QStringLiteral("/export.json");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(content);
        // Closing flushes the text to disk; the import opens the file by its path and could
        // otherwise find it incomplete.
        out.close();
        QString error;
        QVERIFY2(b->server().importExport(file, agent.id, &error), qPrintable(error));
        // Skips the contractor added by hand, which is entry 1. The contractor, the family and the
        // opening of its debt book are then 2, 3 and 4.
        QJsonArray got = entriesAfter(1);
        // The family's debt opens its book: the third entry.
        QCOMPARE(got.size(), 3);
        QCOMPARE(got.at(2).toObject().value("table_name").toString(), QStringLiteral("debt_entries"));
        QCOMPARE(got.at(0).toObject().value("table_name").toString(), QStringLiteral("contractors"));
        QCOMPARE(got.at(1).toObject().value("row_id").toString(), QString::fromLatin1(family));
        QCOMPARE(got.at(1).toObject().value("fields_after").toObject().value("debt_amount").toInt(), 1500);
        // The import is called on the server with an account's id, not in a request made by a
        // signed-in user. The entries are in the agent's chain but name nobody as the one who
        // acted.
        QVERIFY(got.at(1).toObject().value("actor_id").isNull());

        QVERIFY2(b->server().importExport(file, agent.id, &error), qPrintable(error));
        // Still 1 + 3: the rows of the file are already there with the same ids and values, so the
        // second import finds nothing to change.
        QCOMPARE(lastSeq(), 4);
        const Checked c = checkCommand(databasePath());
        QVERIFY2(c.exitCode == 0 && c.out.contains("4 entries in 1 chains"), c.out.constData());
    }

    // The canonical form and the hash, pinned: the hosted project's SQL
    // (supabase/tests/change_log.test.sql) computes the same hash for the
    // same entry.
    void theHashOfAKnownEntry()
    {
        // Built to meet the rules one by one: a key given twice, nested objects out of order,
        // numbers with exponents and trailing zeros, a negative zero, a control character, and
        // keys outside ASCII.
        const std::string raw = "{\"b\":0,\"b\":1,\"aa\":2,\"a\":{\"y\":\"\\u0001\\\"\\\\/x\\n\","
                                "\"x\":[2.50,1e2,-0.0,0.000123,1E-7,-12.5e1,1.0e-2]},"
                                "\"ع\":\"رز\",\"é\":true,\"A\":null,\"z\":{}}";
        sbserver::json::Value v;
        QVERIFY(sbserver::json::parse(raw, v));
        std::string canonical;
        sbserver::changelog::appendCanonical(canonical, v);
        // Keys go by length in bytes, then byte by byte: "aa", "é" and "ع" take two bytes each and
        // follow all the one-byte keys. Of the two values of "b" the last is kept. Exponents are
        // written out with the digits given: 1e2 becomes 100, 1E-7 becomes 0.0000001 and 1.0e-2
        // becomes 0.010, while 2.50 keeps its zero and -0.0 loses its sign.
        QCOMPARE(
            QByteArray::fromStdString(canonical),
            QByteArray("{\"A\": null, \"a\": {\"x\": [2.50, 100, 0.0, 0.000123, 0.0000001, -125, 0.010], "
                       "\"y\": \"\\u0001\\\"\\\\/x\\n\"}, \"b\": 1, \"z\": {}, \"aa\": 2, \"é\": true, "
                       "\"ع\": \"رز\"}"));
        sbserver::changelog::Entry e;
        e.userId = "11111111-1111-4111-8111-111111111111";
        e.seq = 7;
        // Times go into the hash as text, here with six decimals and a Z; the same moment written
        // in another way would give another hash.
        e.at = "2027-01-02T03:04:05.006000Z";
        e.actorId = e.userId;
        e.installationId = kInstallation.toStdString();
        e.table = "subscribers";
        e.rowId = "22222222-2222-4222-8222-222222222222";
        e.action = "update";
        // Given as canonical text already: entryHash takes the fields as strings, so putting them
        // in canonical form is the caller's part, as in rehashEntry.
        e.before = canonical;
        e.after = R"({"status": "inactive"})";
        e.previousHash = sbserver::changelog::kFirstPrevious;
        // Changing the canonical form, or which fields are hashed and how, moves this value.
        // Entries already stored would then fail the check too, since their hashes were made in
        // the old way.
        QCOMPARE(QByteArray::fromStdString(sbserver::changelog::entryHash(e)),
                 QByteArray("b7e28e4c6e3c2cb82cee3dd92c7bfb1840b190f4e0585ccd7a4212c64f800f6c"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(ServerChanges)
#include "tst_server_changes.moc"
