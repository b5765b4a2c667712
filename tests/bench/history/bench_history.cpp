// Reading the change record on the built-in backend, through its HTTP
// interface: one page of get_change_history (50 entries) over an agent's
// 100,000 entries, as the screens ask for it: the whole record's first page
// and one deep in it, a family's history, a ration's, a search by a family's
// name, and a day with no entry. The median of 15 calls each, printed.
// BENCH_ENTRIES / BENCH_FAMILIES change the sizes.

#include "ChangeLog.h"
#include "Schema.h"
#include "ServerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Reads a size from the environment. qEnvironmentVariableIntValue gives 0 for a variable that is
// unset or not a number, so both cases take the fallback, as do 0 and negative values:
// BENCH_ENTRIES=abc still means 100000.
int sized(const char *name, int fallback)
{
    const int n = qEnvironmentVariableIntValue(name);
    return n > 0 ? n : fallback;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int families = sized("BENCH_FAMILIES", 2000);
    const int entries = sized("BENCH_ENTRIES", 100000);

    Backend b;
    const Agent a = b.signUp(QStringLiteral("agent@example.org"));
    const QByteArray token = a.accessToken.toUtf8();
    const std::string owner = a.id.toStdString();

    QByteArray rows = "[";
    // Numbers run from 0, so family 7 holds card 100007. The name searched for near the end
    // carries the number 1234, so it names a family here only when there are more than 1234 of
    // them, as with the default 2000.
    for (int i = 0; i < families; ++i)
        rows += (i ? "," : "") + QByteArray("{\"headOfHouseholdName\":\"عائلة ") + QByteArray::number(i) +
                "\",\"rationCardNumber\":\"" + QByteArray::number(100000 + i) + "\",\"status\":\"active\"}";
    rows += "]";
    b.call("POST", "/rest/v1/rpc/import_families", token, "{\"p_new\":" + rows + ",\"p_updates\":[]}");
    // The ration's id is kept: the delivery entries below point to it, and the page of a ration's
    // history asks for it.
    const QString ration = b.insert(
        a, "rations",
        QJsonObject{{"rationNumber", "1"}, {"rationDate", "2024-05-01T00:00:00"}, {"yearMonth", "2024-05"}});

    // The record made long: each family's delivery record of the ration,
    // then changes of the families' notes, one family after another.
    std::string someFamily;
    {
        // A second connection to the database file of the running backend, so that the entries
        // need no HTTP call each. The Db object goes out of scope before the first timed call.
        sbserver::Db db;
        std::string error;
        if (!db.openAsIs(b.server().databasePath().toStdString(), error))
            qFatal("cannot open: %s", error.c_str());
        // The backend has the same file in use; a lock it holds is waited for up to 5 seconds
        // instead of failing at once with SQLITE_BUSY.
        sqlite3_busy_timeout(db.handle(), 5000);
        const sbserver::Table &people = *sbserver::findTable("subscribers");
        const sbserver::Table &records = *sbserver::findTable("monthly_deliveries");
        std::vector<sbserver::Row> family;
        sqlite3_stmt *st = db.prepare("SELECT " + sbserver::columnList(people) + " FROM subscribers");
        while (sqlite3_step(st) == SQLITE_ROW)
            family.push_back(sbserver::readRow(st, 0, int(people.columns.size())));
        sqlite3_reset(st);
        // A family from the middle of the list, index 1000 of 2000. at() throws if the import
        // stored no family, before the loops below divide by the list's size.
        someFamily = family.at(family.size() / 2)[size_t(people.column("id"))].s;
        const auto text = [](const std::string &s) {
            sbserver::Cell c;
            c.type = SQLITE_TEXT;
            c.s = s;
            return c;
        };
        // One transaction around both loops; outside one, SQLite commits each writing statement on
        // its own, which is slow over 100,000 entries.
        db.begin();
        int64_t written = 0;
        // `written` runs on through both loops, so their sum is `entries`: 2000 families give 2000
        // deliveries, then 98,000 note changes, 49 for each family. With fewer entries than
        // families this loop stops early and the second one does nothing.
        for (size_t i = 0; i < family.size() && written < entries; ++i, ++written) {
            sbserver::Row r(records.columns.size());
            r[size_t(records.column("id"))] = text("d" + std::to_string(i));
            r[size_t(records.column("subscriber_id"))] = text(family[i][size_t(people.column("id"))].s);
            r[size_t(records.column("ration_id"))] = text(ration.toStdString());
            r[size_t(records.column("deliveredItems"))] = text("{\"rice\":true}");
            sbserver::changelog::recordRow(db, records, owner, owner, {}, {}, r);
        }
        const size_t notes = size_t(people.column("notes"));
        for (int64_t i = 0; written < entries; ++i, ++written) {
            // `now` refers into `family`, so one change becomes the `before` of the family's next;
            // the copy has to be taken ahead of the assignment. With 2000 families, i = 2000
            // returns to the family of i = 0 and changes its note from number 0 to number 2000.
            sbserver::Row &now = family[size_t(i) % family.size()];
            sbserver::Row before = now;
            now[notes] = text("ملاحظة " + std::to_string(i));
            sbserver::changelog::recordRow(db, people, owner, owner, {}, before, now);
        }
        // Other connections see none of these rows until the commit, so it has to come before the
        // timed calls.
        db.commit();
    }

    const auto page = [&](const char *what, const QByteArray &args) {
        std::vector<double> ms;
        int got = -1;
        for (int i = 0; i < 15; ++i) {
            QElapsedTimer clock;
            clock.start();
            Reply r = b.call("POST", "/rest/v1/rpc/get_change_history", token, args);
            // The time is taken before the status check and the JSON parsing, so it covers the
            // call alone.
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            // An error reply can come back faster than a page, so a failed call ends the program
            // instead of entering the median.
            if (r.status != 200)
                qFatal("%s: %d %s", what, r.status, r.body.constData());
            got = int(r.json().toObject().value("entries").toArray().size());
        }
        std::sort(ms.begin(), ms.end());
        // Of 15 sorted times, index 7 is the median. The count of entries comes from the last
        // call.
        std::printf("%-34s %7.2f ms (%d entries)\n", what, ms[ms.size() / 2], got);
    };
    // Left without its closing brace and without p_before_seq, which the first two pages add with
    // different values.
    const QByteArray none = "\"p_subscriber_id\":null,\"p_ration_id\":null,\"p_from\":null,\"p_to\":null,"
                            "\"p_search\":null,\"p_limit\":50";
    std::printf("get_change_history over %d entries of %d families (built-in backend):\n", entries, families);
    page("the whole record, first page", "{" + none + ",\"p_before_seq\":null}");
    // With 100,000 entries this asks for those before sequence number 50000.
    page("the whole record, a page halfway",
         "{" + none + ",\"p_before_seq\":" + QByteArray::number(entries / 2) + "}");
    page("a family's history", "{\"p_subscriber_id\":\"" + QByteArray::fromStdString(someFamily) +
                                   "\",\"p_ration_id\":null,\"p_from\":null,\"p_to\":null,\"p_search\":null,"
                                   "\"p_before_seq\":null,\"p_limit\":50}");
    // The ration's delivery entries were written ahead of all the note changes, so they lie at the
    // old end of the record.
    page("a ration's history", "{\"p_subscriber_id\":null,\"p_ration_id\":\"" + ration.toUtf8() +
                                   "\",\"p_from\":null,\"p_to\":null,\"p_search\":null,\"p_before_seq\":null,"
                                   "\"p_limit\":50}");
    page("a search by a family's name", "{\"p_subscriber_id\":null,\"p_ration_id\":null,\"p_from\":null,"
                                        "\"p_to\":null,\"p_search\":\"عائلة 1234\",\"p_before_seq\":null,"
                                        "\"p_limit\":50}");
    page("a day with no entry",
         "{\"p_subscriber_id\":null,\"p_ration_id\":null,\"p_from\":\"2000-01-01\","
         "\"p_to\":\"2000-01-02\",\"p_search\":null,\"p_before_seq\":null,\"p_limit\":50}");
    if (qEnvironmentVariableIsSet("BENCH_KEEP_DB")) {
        // The file and its write-ahead log, to be looked at with sqlite3.
        QFile::copy(b.server().databasePath(), qEnvironmentVariable("BENCH_KEEP_DB"));
        // Recent commits may still be only in the log. SQLite looks for it under the database's
        // name with -wal added, so the copy keeps that ending.
        QFile::copy(b.server().databasePath() + QStringLiteral("-wal"),
                    qEnvironmentVariable("BENCH_KEEP_DB") + QStringLiteral("-wal"));
    }
    return 0;
}
