// The change record's cost on the built-in backend, end to end through its
// HTTP interface:
//   a delivery merge of one family (the counter's click), as a new record and
//   as a change to one, and an import of 5,000 families: the request's time,
//   and the time of writing the same entries alone (each replayed on a
//   connection of its own, in a transaction rolled back), whose share of the
//   request without it is what the record adds;
//   the check (changelog::check) over 100,000 entries.
//   and, with the path of sunbulon-server as argument, its --check-changes
//   on that database.
// BENCH_MERGES / BENCH_FAMILIES / BENCH_ENTRIES change the sizes.

#include "ChangeLog.h"
#include "Schema.h"
#include "ServerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// An unset, non-numeric, zero or negative variable gives the fallback, since Qt returns 0 for a
// value it cannot read. BENCH_MERGES=50 gives 50; 0 or -1 gives 300.
int sized(const char *name, int fallback)
{
    const int n = qEnvironmentVariableIntValue(name);
    return n > 0 ? n : fallback;
}

// Takes its own copy to sort, so the caller's vector keeps its order. An even count gives the
// upper of the two middle values ({1, 2, 3, 4} gives 3), and an empty vector gives 0.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Writes again, on its own connection and rolled back, the entries of
// `table` that the rows with these ids were given; milliseconds per entry.
double replayEntries(const QString &database, const char *table, const std::vector<std::string> &ids,
                     const std::string &owner, bool asUpdate)
{
    sbserver::Db db;
    std::string error;
    if (!db.openAsIs(database.toStdString(), error))
        qFatal("cannot open %s: %s", qPrintable(database), error.c_str());
    // The backend has this database open too, so a lock may be held for a moment; wait up to 5
    // seconds for it instead of failing at once.
    sqlite3_busy_timeout(db.handle(), 5000);
    const sbserver::Table &t = *sbserver::findTable(table);
    std::vector<sbserver::Row> rows;
    // One statement serves every id: it is reset after each step, because SQLite refuses new
    // bindings on a statement still running.
    sqlite3_stmt *st = db.prepare("SELECT " + sbserver::columnList(t) + " FROM " + t.name + " WHERE id = ?");
    for (const std::string &id : ids) {
        db.bind(st, {id});
        // An id without a row is skipped, which is why the average below divides by the rows found
        // and not by the ids asked for.
        if (sqlite3_step(st) == SQLITE_ROW)
            rows.push_back(sbserver::readRow(st, 0, int(t.columns.size())));
        sqlite3_reset(st);
    }
    QElapsedTimer clock;
    // The rows are already read and the transaction is open before the clock starts, so that only
    // the recordRow calls are timed.
    db.begin();
    clock.start();
    for (const sbserver::Row &row : rows) {
        // An empty `before` records the row as new. For a change it is the row itself with one
        // character added to created_at (or to the first column where the table has no
        // created_at), so that the two differ in one column only.
        sbserver::Row before;
        if (asUpdate) {
            before = row;
            before[size_t(t.column("created_at") >= 0 ? t.column("created_at") : 0)].s += "0";
        }
        sbserver::changelog::recordRow(db, t, owner, owner, "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f", before,
                                       row);
    }
    // Read before the rollback, whose time is no part of writing an entry.
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Leaves the log as the requests wrote it, so a second replay of the same ids starts from the
    // same state, and the count of entries taken later in main holds no replayed ones.
    db.rollback();
    // A mean, unlike the medians of the requests: 30 ms over 300 rows is 0.1 ms an entry. Without
    // rows it is 0, not a division by zero.
    return rows.empty() ? 0 : ms / double(rows.size());
}

} // namespace

// The steps build on each other: the imported families receive the merges, the merges need the
// ration, and each replay reads rows that the requests before it have stored. The long check comes
// last because it commits many entries of its own to the log.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int merges = sized("BENCH_MERGES", 300);
    const int families = sized("BENCH_FAMILIES", 5000);
    const int entries = sized("BENCH_ENTRIES", 100000);

    Backend b;
    const Agent a = b.signUp(QStringLiteral("agent@example.org"));
    const QByteArray token = a.accessToken.toUtf8();
    const std::string owner = a.id.toStdString();
    // The same id that replayEntries passes to recordRow, so that replayed entries carry the value
    // the requests sent. Change both together.
    const QList<QPair<QByteArray, QByteArray>> headers = {
        {"x-sunbulon-installation", "6f1c2a4e-8d3b-4c5a-9e7f-0a1b2c3d4e5f"}};

    // The import: 5,000 new families in one call.
    QByteArray rows = "[";
    // The body is finished before the clock starts. Card numbers begin at 100000, so family 7 gets
    // 100007; they are distinct and, at the default size, all six digits long, so ordering them as
    // text or as numbers gives the same list.
    for (int i = 0; i < families; ++i)
        rows += (i ? "," : "") + QByteArray("{\"headOfHouseholdName\":\"عائلة ") + QByteArray::number(i) +
                "\",\"rationCardNumber\":\"" + QByteArray::number(100000 + i) +
                "\",\"familyMembers\":[{\"type\":\"adult\"},{\"type\":\"child\"}],\"status\":\"active\"}";
    rows += "]";
    QElapsedTimer clock;
    clock.start();
    Reply imported = b.call("POST", "/rest/v1/rpc/import_families", token,
                            "{\"p_new\":" + rows + ",\"p_updates\":[]}", headers);
    const double importMs = double(clock.nsecsElapsed()) / 1e6;
    if (imported.status != 200)
        qFatal("import refused: %s", imported.body.constData());

    // The ids are read back through the interface, since both the merges and the replay look
    // families up by id.
    Reply list = b.call("GET", "/rest/v1/subscribers?select=id&order=rationCardNumber", token);
    std::vector<std::string> familyIds;
    for (const QJsonValue &v : list.json().toArray())
        familyIds.push_back(v.toObject().value("id").toString().toStdString());
    const double importEntryMs =
        replayEntries(b.server().databasePath(), "subscribers", familyIds, owner, false);

    const QString ration = b.insert(a, "rations",
                                    {{"rationNumber", "1"},
                                     {"rationDate", "2024-05-01T00:00:00"},
                                     {"yearMonth", "2024-05"},
                                     {"itemQuantities", QJsonObject{{"rice", 10000}}}});
    // Times one request from sending to the reply, with the body built beforehand. A status other
    // than 200 ends the run, so no refused request enters the medians.
    auto merge = [&](const std::string &family, const char *item) {
        const QByteArray body = "{\"p_rows\":[{\"subscriber_id\":\"" + QByteArray::fromStdString(family) +
                                "\",\"ration_id\":\"" + ration.toUtf8() +
                                "\",\"yearMonth\":\"2024-05\",\"deliveredItems\":{\"" + item +
                                "\":{\"name\":\"رز\",\"quotaUsed\":3,\"unit\":\"كيلو\"}}}]}";
        QElapsedTimer t;
        t.start();
        Reply r = b.call("POST", "/rest/v1/rpc/merge_delivered_items", token, body, headers);
        if (r.status != 200)
            qFatal("merge refused: %s", r.body.constData());
        return double(t.nsecsElapsed()) / 1e6;
    };
    std::vector<double> newMerges, changedMerges;
    // Never more merges than families listed, which keeps the indexing below in range.
    const int n = std::min(merges, int(familyIds.size()));
    // These families have no delivery for the new ration yet, so each request creates a record.
    for (int i = 0; i < n; ++i)
        newMerges.push_back(merge(familyIds[size_t(i)], "rice"));
    // The same families again with another item, so each request changes the record that the first
    // pass made.
    for (int i = 0; i < n; ++i)
        changedMerges.push_back(merge(familyIds[size_t(i)], "oil"));
    // Read after both passes, so the two replays below use the rows in their final state, once as
    // new records and once as changes.
    Reply deliveries = b.call("GET", "/rest/v1/monthly_deliveries?select=id", token);
    std::vector<std::string> deliveryIds;
    for (const QJsonValue &v : deliveries.json().toArray())
        deliveryIds.push_back(v.toObject().value("id").toString().toStdString());
    const double mergeEntryMs =
        replayEntries(b.server().databasePath(), "monthly_deliveries", deliveryIds, owner, false);
    const double changeEntryMs =
        replayEntries(b.server().databasePath(), "monthly_deliveries", deliveryIds, owner, true);

    // A stock adjustment of the ration, written from its details.
    std::vector<double> adjustmentWrites;
    std::vector<std::string> adjustmentIds;
    for (int i = 0; i < n; ++i) {
        const QByteArray body = "{\"ration_id\":\"" + ration.toUtf8() +
                                "\",\"item_id\":\"rice\",\"quantity\":1.5,\"direction\":\"loss\","
                                "\"reason\":\"تالف\",\"note\":\"كيس ممزق\",\"adjusted_on\":\"2024-05-03\"}";
        QElapsedTimer t;
        t.start();
        Reply r = b.call("POST", "/rest/v1/stock_adjustments", token, body, headers);
        // The time is stored before the status is looked at, but a refusal ends the run before any
        // median is taken. Success here is 201, a row created, where the function calls above
        // answer 200.
        adjustmentWrites.push_back(double(t.nsecsElapsed()) / 1e6);
        if (r.status != 201)
            qFatal("adjustment refused: %s", r.body.constData());
    }
    for (const QJsonValue &v : b.call("GET", "/rest/v1/stock_adjustments?select=id", token).json().toArray())
        adjustmentIds.push_back(v.toObject().value("id").toString().toStdString());
    const double adjustmentEntryMs =
        replayEntries(b.server().databasePath(), "stock_adjustments", adjustmentIds, owner, false);

    // The measured total already holds the entry, so the base is the total without it: 2.2 ms with
    // an entry of 0.2 ms is 0.2 / 2.0, or +10 %. An entry measured as long as the whole request,
    // or longer, gives 0 instead of a division by zero or a negative share.
    auto share = [](double total, double part) { return total > part ? 100.0 * part / (total - part) : 0.0; };
    std::printf(
        "delivery merge, new record:   %.3f ms a request (median of %d), the entry %.3f ms: +%.1f %%\n",
        median(newMerges), n, mergeEntryMs, share(median(newMerges), mergeEntryMs));
    std::printf(
        "delivery merge, record changed: %.3f ms a request (median of %d), the entry %.3f ms: +%.1f %%\n",
        median(changedMerges), n, changeEntryMs, share(median(changedMerges), changeEntryMs));
    std::printf("stock adjustment written: %.3f ms a request (median of %d), the entry %.3f ms: +%.1f %%\n",
                median(adjustmentWrites), n, adjustmentEntryMs,
                share(median(adjustmentWrites), adjustmentEntryMs));
    // The replay gave a mean per entry, so it is multiplied by the number of families: 0.02 ms for
    // 5,000 of them is 100 ms.
    std::printf("import of %d families: %.1f ms, their entries %.1f ms: +%.1f %%\n", families, importMs,
                importEntryMs * double(familyIds.size()),
                share(importMs, importEntryMs * double(familyIds.size())));

    // The check over `entries` entries: the chain made long enough, then
    // walked.
    {
        sbserver::Db db;
        std::string error;
        if (!db.openAsIs(b.server().databasePath().toStdString(), error))
            qFatal("cannot open: %s", error.c_str());
        sqlite3_busy_timeout(db.handle(), 5000);
        const sbserver::Table &t = *sbserver::findTable("subscribers");
        // Any one family will do: its row is the content of every entry added below.
        sqlite3_stmt *st = db.prepare("SELECT " + sbserver::columnList(t) + " FROM subscribers LIMIT 1");
        sqlite3_step(st);
        const sbserver::Row row = sbserver::readRow(st, 0, int(t.columns.size()));
        // LIMIT 1 leaves the statement in the middle of its read; the reset ends that read before
        // the write transaction begins.
        sqlite3_reset(st);
        sqlite3_stmt *count = db.prepare("SELECT count(*) FROM change_log");
        sqlite3_step(count);
        const int64_t have = sqlite3_column_int64(count, 0);
        sqlite3_reset(count);
        db.begin();
        // Only the entries still lacking are added: with 6,200 in the log and 100,000 asked for,
        // 93,800. A log already longer than that is left alone, and the figure printed is the
        // number actually checked.
        for (int64_t i = have; i < entries; ++i)
            sbserver::changelog::recordRow(db, t, owner, owner, {}, {}, row);
        // Committed, unlike the replays, because the command run below reads the same entries
        // through a process of its own. One transaction for all of them avoids paying for a commit
        // per entry.
        db.commit();
        QElapsedTimer c;
        c.start();
        const sbserver::changelog::CheckResult r = sbserver::changelog::check(db);
        std::printf("check of %lld entries: %.1f ms (%s)\n", static_cast<long long>(r.entries),
                    double(c.nsecsElapsed()) / 1e6, r.ok ? "whole" : "broken");
    }
    // The command an administrator runs, when its binary is named.
    if (argc > 1) {
        // The time includes starting the process, and the backend still has the database open
        // meanwhile.
        QProcess child;
        QElapsedTimer c;
        c.start();
        child.start(QString::fromLocal8Bit(argv[1]),
                    {"--database", b.server().databasePath(), "--check-changes"});
        child.waitForFinished(120000);
        std::printf("sunbulon-server --check-changes: %.1f ms, exit %d: %s", double(c.nsecsElapsed()) / 1e6,
                    child.exitCode(), child.readAllStandardOutput().constData());
    }
    return 0;
}
