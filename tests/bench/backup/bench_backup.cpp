// Backups of a large database: prints figures, asserts nothing.
//
//   seed        10,000 families and 120 rations whose snapshots hold the
//               10,000 families (about 0.4 GB), written straight into SQLite
//   snapshot    a backup file taken while a writer commits one small
//               transaction after another (synchronous=FULL, as the server):
//               its time, and the writer's longest commit meanwhile next to
//               its longest commit before (both copying methods)
//   restore     the backup file checked and put in place of the database

#include "Backup.h"
#include "Db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstdio>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace sbserver;

namespace {

// Works in two stages: Db opens the file and is closed again, leaving the tables that the inserts
// need, then a plain SQLite connection fills them in one transaction. Each family goes both into
// its own row and into a JSON array, which every ration then stores whole; that repetition is what
// makes the database large.
void seed(const QString &path, int families, int rations)
{
    {
        Db db;
        std::string error;
        if (!db.open(path.toStdString(), error))
            qFatal("open: %s", error.c_str());
    }
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // Without syncs, and with one transaction around everything, the seed does not wait for the
    // disk at each step. The setting belongs to this connection alone, so the writer's connection
    // later is not affected by it.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_exec(db,
                 "INSERT INTO users (id, email, password_hash, created_at, updated_at) VALUES "
                 "('agent','agent@example.org','x','2026-01-01T00:00:00+00:00','2026-01-01T00:00:00+00:00')",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(
        db,
        "INSERT INTO subscribers (id, user_id, \"headOfHouseholdName\", phone, \"rationCardNumber\", "
        "\"familyMembers\", \"createdAt\") VALUES (?1, 'agent', ?2, '07701234567', ?3, ?4, "
        "'2026-01-01T00:00:00+00:00')",
        -1, &st, nullptr);
    std::string snapshot = "[";
    for (int i = 0; i < families; ++i) {
        const std::string id = "family-" + std::to_string(i);
        const std::string name = "عائلة رقم " + std::to_string(i) + " من حي النصر";
        const std::string members = "[{\"name\":\"رب الأسرة\",\"age\":40},{\"name\":\"ابن\",\"age\":9}]";
        sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        // SQLITE_TRANSIENT makes SQLite copy the text at once, which is required here: the
        // temporary string is gone when this statement ends, before the step reads it.
        sqlite3_bind_text(st, 3, std::to_string(100000 + i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, members.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
        if (i)
            snapshot += ',';
        // Built from the same id, name, card number and members as the row just inserted, so the
        // snapshot and the table agree.
        snapshot += "{\"id\":\"" + id + "\",\"headOfHouseholdName\":\"" + name +
                    "\",\"rationCardNumber\":\"" + std::to_string(100000 + i) +
                    "\",\"phone\":\"07701234567\","
                    "\"status\":\"active\",\"familyMembers\":" +
                    members +
                    ",\"adults\":2,\"children\":1,"
                    "\"contractor_id\":null,\"debt_amount\":0}";
    }
    snapshot += ']';
    sqlite3_finalize(st);
    sqlite3_prepare_v2(
        db,
        "INSERT INTO rations (id, user_id, \"rationNumber\", \"rationDate\", \"yearMonth\", created_at, "
        "\"itemQuantities\", items_snapshot, subscribers_snapshot) VALUES (?1, 'agent', ?2, ?3, ?4, "
        "'2026-01-01T00:00:00+00:00', '{\"طحين\":9}', '{\"طحين\":{\"adultQuota\":9}}', ?5)",
        -1, &st, nullptr);
    for (int r = 0; r < rations; ++r) {
        // One ration a month from January 2016: r = 13 gives 2017-02, and r = 119, the last by
        // default, gives 2025-12.
        const int year = 2016 + r / 12, month = 1 + r % 12;
        char ym[16], date[32];
        std::snprintf(ym, sizeof ym, "%04d-%02d", year, month);
        std::snprintf(date, sizeof date, "%04d-%02d-01T00:00:00", year, month);
        sqlite3_bind_text(st, 1, ("ration-" + std::to_string(r)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, std::to_string(r + 1).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, date, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, ym, -1, SQLITE_TRANSIENT);
        // SQLITE_STATIC spares a copy of this long text for every ration. It holds only because
        // `snapshot` is neither changed nor destroyed before the statement is finalized.
        sqlite3_bind_text(st, 5, snapshot.data(), int(snapshot.size()), SQLITE_STATIC);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    // The checkpoint moves the write-ahead log into the main file and empties the log, so that the
    // size printed and the fsync in main cover the whole seed. It has to follow the COMMIT, as it
    // cannot run inside the transaction.
    sqlite3_exec(db, "COMMIT; PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Commits small writes one after another, as agents' requests do; records
// the longest commit since the last reset.
struct Writer
{
    // The three atomics are shared with the main thread, which sets `stop`, resets `longestUs`
    // between measurements and reads both figures while commits go on.
    std::atomic<bool> stop = false;
    std::atomic<qint64> longestUs = 0;
    std::atomic<qint64> commits = 0;
    std::thread thread;

    // The thread works on this object's own members, so the Writer must stay in place until
    // finish() has joined it; destroying a std::thread that is still joinable ends the program.
    void start(const QString &path)
    {
        thread = std::thread([this, path] {
            // Opened inside the thread, so the connection is used by this thread alone and is
            // closed when the loop ends.
            Db db;
            std::string error;
            if (!db.open(path.toStdString(), error))
                qFatal("writer: %s", error.c_str());
            QElapsedTimer t;
            for (qint64 i = 0; !stop; ++i) {
                // Restarted on every turn: the time covers beginning, updating and committing,
                // waits for a lock included, but not the pause at the end.
                t.start();
                try {
                    Transaction tx(db);
                    // Walks through the ids and starts over: i = 10003 writes family-3. The note
                    // contains i, so each pass stores a new text.
                    db.run(
                        "UPDATE subscribers SET notes = ?1 WHERE id = ?2",
                        {std::string("ملاحظة ") + std::to_string(i), "family-" + std::to_string(i % 10000)});
                    tx.commit();
                } catch (const DbError &e) {
                    // A failed write ends the benchmark, since a writer that had stopped would
                    // make the copies look free of cost.
                    qFatal("writer: %s", e.message.c_str());
                }
                const qint64 us = t.nsecsElapsed() / 1000;
                qint64 seen = longestUs;
                // Only ever raises the maximum. If the main thread resets it between the load and
                // the exchange, the exchange fails, `seen` becomes 0 and the loop tries again, so
                // this commit counts towards the new measurement.
                while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {
                }
                ++commits;
                // Leaves a gap between commits in which another connection can get its turn at the
                // database.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void finish()
    {
        // The flag comes first, or the join would wait forever. A commit under way is still
        // completed.
        stop = true;
        thread.join();
    }
};

double seconds(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int families = qEnvironmentVariableIntValue("BENCH_FAMILIES")
                             ? qEnvironmentVariableIntValue("BENCH_FAMILIES")
                             : 10000;
    const int rations =
        qEnvironmentVariableIntValue("BENCH_RATIONS") ? qEnvironmentVariableIntValue("BENCH_RATIONS") : 120;
    // Everything is written below this folder, which is deleted when `dir` goes out of scope.
    // BENCH_DIR chooses the disk being measured.
    QTemporaryDir dir(qEnvironmentVariable("BENCH_DIR", QDir::tempPath()) +
                      QStringLiteral("/bench-backup-XXXXXX"));
    const QString database = dir.filePath(QStringLiteral("sunbulon.sqlite"));

    QElapsedTimer t;
    t.start();
    seed(database, families, rations);
    {
        // The seed is written without syncs: its pages go to the disk now,
        // not during the first measurement.
        QFile db(database);
        // Opening for reading is enough: fsync works on the file, whichever connection wrote its
        // pages.
        if (db.open(QIODevice::ReadOnly))
            ::fsync(db.handle());
    }
    std::printf("seed: %d families, %d rations, database %.1f MB, %.1f s\n", families, rations,
                double(QFileInfo(database).size()) / 1e6, seconds(t));
    // Output to a file or pipe is buffered, so without the flush a figure would appear late, and
    // would be lost if a later step aborted through qFatal.
    std::fflush(stdout);

    Writer writer;
    writer.start(database);
    // The baseline: three seconds of commits with no copy running, to compare with the figures
    // below.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    std::printf("writer alone: longest commit %.1f ms over %lld commits\n", double(writer.longestUs) / 1000,
                static_cast<long long>(writer.commits.load()));

    const QString backupFile = dir.filePath(QStringLiteral("copy.sunbulon-backup"));
    for (SnapshotMethod method : {SnapshotMethod::Stepped, SnapshotMethod::VacuumInto}) {
        const char *name = method == SnapshotMethod::Stepped ? "stepped sqlite3_backup" : "VACUUM INTO";
        const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
        // The longest commit starts again from 0 for each method, while the commit count runs on
        // and is subtracted: 1,500 before and 2,100 after means 600 during the copy.
        writer.longestUs = 0;
        const qint64 before = writer.commits;
        t.start();
        QString error;
        if (!snapshotDatabase(database, copy, &error, {}, method))
            qFatal("snapshot: %s", qPrintable(error));
        std::printf("copy of the live database (%s, with integrity check): %.2f s; writer meanwhile: longest "
                    "commit %.1f ms over %lld commits\n",
                    name, seconds(t), double(writer.longestUs) / 1000,
                    static_cast<long long>(writer.commits - before));
        std::fflush(stdout);
        // The next method writes to the same path, and VACUUM INTO refuses a target that already
        // has content.
        QFile::remove(copy);
    }

    writer.longestUs = 0;
    qint64 before = writer.commits;
    t.start();
    BackupInfo info;
    QString error;
    if (!writeBackup(database, backupFile, &info, &error))
        qFatal("backup: %s", qPrintable(error));
    std::printf(
        "backup file (copy, check, digest, synced rename): %.2f s, %.1f MB; writer meanwhile: longest "
        "commit %.1f ms over %lld commits\n",
        seconds(t), double(info.fileSize) / 1e6, double(writer.longestUs) / 1000,
        static_cast<long long>(writer.commits - before));
    // Stopped before the restore swaps the database file, since the writer would otherwise go on
    // committing through a connection to the file that was replaced.
    writer.finish();

    t.start();
    if (!readBackup(backupFile, &info, &error))
        qFatal("check: %s", qPrintable(error));
    std::printf("backup file checked (digests, no database written): %.2f s\n", seconds(t));

    t.start();
    QString kept;
    // The database is still in place, with the commits made since the backup, so the time includes
    // keeping it as a backup before the swap.
    if (!restoreBackup(backupFile, database, backupsFolder(database), &kept, &error))
        qFatal("restore: %s", qPrintable(error));
    std::printf("restore (check and extract, integrity check, current kept as a backup, swap): %.2f s\n",
                seconds(t));
    return 0;
}
