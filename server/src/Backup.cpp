/*
 * Takes consistent copies of a SQLite database, wraps them in a checksummed single-file format,
 * reads and restores them, imports JSON exports for one account and keeps a rotated daily set. A
 * backup flows from a snapshot beside the database, through a temporary file in the destination
 * folder, to a rename over the final name. A restore runs the other way: the file is checked and
 * extracted beside the database, the current database is backed up, and only then are the two
 * swapped. The scheduler ties the writing, naming and rotation together on an hourly timer.
 * Functions report failure through a false or empty result plus an optional message, and clean up
 * their partial files on the way out.
 */
#include "Backup.h"

#include "Db.h"
#include "Json.h"
#include "Records.h"
#include "Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <set>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sbserver {

namespace {

// Exactly 16 bytes, which is why the format number sits at offset 16 of the header. Changing its
// length would shift every field after it.
const QByteArray kMagic("SUNBULON-BACKUP\n");
// 16 bytes of magic, 4 of format number, 4 written as zero and 8 of database size, the numbers
// little-endian.
constexpr qint64 kHeaderSize = 32;
// The 4-byte manifest length followed by the raw SHA-256 of everything before it. Both have a
// fixed size, so a reader can find the manifest from the end of the file.
constexpr qint64 kTrailerSize = 4 + 32;
constexpr qint64 kChunk = 1 << 20;

QString msgNotBackup()
{
    return QStringLiteral("هذا الملف ليس نسخة احتياطية من سنبلون. لم يتغير شيء.");
}
QString msgTruncated()
{
    return QStringLiteral("ملف النسخة ناقص، ربما لم يكتمل نسخه. لم يتغير شيء.");
}
QString msgAltered()
{
    return QStringLiteral("ملف النسخة معدَّل أو تالف ولا يطابق ما كُتب فيه. لم يتغير شيء.");
}
QString msgDamagedInside()
{
    return QStringLiteral("قاعدة البيانات داخل النسخة تالفة. لم يتغير شيء.");
}
QString msgNewer()
{
    return QStringLiteral("هذه النسخة من إصدار أحدث من سنبلون؛ حدّث البرنامج ثم أعد المحاولة. لم يتغير شيء.");
}

// A name the agent's system shows him, the date in Western digits as in the
// rest of the file names.
const QString kPrefix = QStringLiteral("سنبلون-");
const QString kSuffix = QStringLiteral(".sunbulon-backup");
// Copies kept before a restore share the prefix and suffix of the daily ones. This infix makes the
// middle longer than a date, so backupFileDate rejects them and the daily rotation passes them by.
const QString kKeptInfix = QStringLiteral("-قبل-الاسترجاع-");

// An empty callback is accepted, so callers pass their progress on without testing it; the clamp
// absorbs rounding at either end.
void report(const BackupProgress &p, double v)
{
    if (p)
        p(std::clamp(v, 0.0, 1.0));
}

// The flush comes first because fsync sees only what has reached the kernel, not the bytes still
// in QFile's own buffer.
bool syncFile(QFile &f)
{
    return f.flush() && ::fsync(f.handle()) == 0;
}

// A rename is a change to the folder, so it takes an fsync on the folder itself to make the new
// name survive a power cut.
bool syncFolder(const QString &folder)
{
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Renames `from` over `to` in one folder and makes both the file and the
// rename durable.
bool commitFile(const QString &from, const QString &to)
{
    // rename replaces an existing target in one step, so a reader finds either the old file or the
    // new one. It fails across file systems, hence temporary files are made in the target's
    // folder.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

// Takes the side files along with the database, since a leftover journal or log would be paired
// with the next database made under the same name. Files that don't exist are passed over.
void removeSqliteFiles(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

// Owns one raw SQLite connection and closes it at the end of the scope. Several callers open a
// block just for this, so that the connection is gone before the file is read, renamed or deleted.
struct Handle
{
    sqlite3 *db = nullptr;
    ~Handle()
    {
        if (db)
            sqlite3_close_v2(db);
    }
    // SQLite usually hands back a connection even when opening fails; it is kept in db so that its
    // message can be read and the destructor can release it. NOMUTEX means one thread at a time
    // may use the handle.
    bool open(const QString &path, int flags, QString *error)
    {
        int rc =
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            if (error)
                *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
            return false;
        }
        // A lock held by another connection is waited for up to 10 seconds before a statement
        // fails as busy.
        sqlite3_busy_timeout(db, 10000);
        return true;
    }
    bool exec(const char *sql, QString *error = nullptr)
    {
        char *msg = nullptr;
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
        if (rc != SQLITE_OK && error)
            *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
        sqlite3_free(msg);
        return rc == SQLITE_OK;
    }
    // "ok", or what the check found.
    QString integrity()
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
            return QString::fromUtf8(sqlite3_errmsg(db));
        // A sound database gives the single row "ok"; otherwise there is a row per problem, and
        // these are joined into one text. Callers therefore compare the whole result with "ok".
        QStringList found;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // A check that breaks off midway adds its error to the list, so the result can't be
        // mistaken for a plain "ok".
        if (rc != SQLITE_DONE)
            found << QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(st);
        return found.join(QStringLiteral("; "));
    }
    // Returns the first column of the first row, or 0 when the statement fails or has no row. Pass
    // ok where a real 0 must be told from a failure.
    qint64 scalar(const QByteArray &sql, bool *ok = nullptr)
    {
        sqlite3_stmt *st = nullptr;
        qint64 v = 0;
        bool good = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
                    sqlite3_step(st) == SQLITE_ROW;
        if (good)
            v = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (ok)
            *ok = good;
        return v;
    }
    // Row counts by table, used both to fill the manifest and to check an extracted database
    // against it, so the two sides must go on counting the same way.
    QList<QPair<QString, qint64>> counts()
    {
        QList<QPair<QString, qint64>> out;
        sqlite3_stmt *st = nullptr;
        // SQLite's internal tables are left out. The underscore is escaped because LIKE would
        // otherwise take it for any single character.
        sqlite3_prepare_v2(
            db,
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
            "ORDER BY rowid",
            -1, &st, nullptr);
        QStringList names;
        while (st && sqlite3_step(st) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        // The list of names is complete and its statement finished before the counting queries
        // start.
        sqlite3_finalize(st);
        for (const QString &n : std::as_const(names))
            out.append({n, scalar("SELECT count(*) FROM " +
                                  QString::fromStdString(quoteIdent(n.toStdString())).toUtf8())});
        return out;
    }
};

// Whole seconds in UTC with a trailing Z; milliseconds are dropped, so a time read back from a
// manifest can differ from the original by a fraction of a second.
QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

// -1 means the table isn't listed at all, while 0 is a listed but empty table. readBackup depends
// on the difference.
qint64 BackupInfo::rows(const QString &table) const
{
    for (const auto &[name, n] : tables)
        if (name == table)
            return n;
    return -1;
}

// Makes a standalone copy of a live database at target by one of two methods, then checks the copy
// whichever was used. Anything already at target is deleted first, and a failed attempt leaves
// nothing there.
bool snapshotDatabase(const QString &databasePath, const QString &target, QString *error,
                      const BackupProgress &progress, SnapshotMethod method)
{
    if (!QFileInfo::exists(databasePath)) {
        if (error)
            *error = QStringLiteral("لا توجد قاعدة بيانات في %1").arg(databasePath);
        return false;
    }
    // VACUUM INTO refuses a target that already has content, and the other method must not start
    // from an old file or its journal.
    removeSqliteFiles(target);
    Handle src;
    // Opened without SQLITE_OPEN_CREATE, so a database that disappears after the check above gives
    // an error and not a new empty one.
    if (!src.open(databasePath, SQLITE_OPEN_READWRITE, error))
        return false;
    // Doubles as the failure flag: each stage below runs only while it is empty, and the first
    // failure stays as the message.
    QString why;
    if (method == SnapshotMethod::VacuumInto) {
        sqlite3_stmt *st = nullptr;
        const QByteArray t = target.toUtf8();
        int rc = sqlite3_prepare_v2(src.db, "VACUUM INTO ?1", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        // rc holds either the prepare error or the result of the step, so this one test covers
        // both.
        if (rc != SQLITE_DONE)
            why = QString::fromUtf8(sqlite3_errmsg(src.db));
        sqlite3_finalize(st);
        report(progress, 1);
    } else {
        // One read transaction for the whole copy: the writers (WAL) go on
        // and the copy is of one moment, never restarted by their commits.
        if (src.exec("BEGIN", &why)) {
            // A plain BEGIN takes no snapshot until something is read. This query is that first
            // read, and fixes the moment the copy will show.
            bool read = false;
            src.scalar("SELECT count(*) FROM sqlite_master", &read);
            if (!read)
                why = QString::fromUtf8(sqlite3_errmsg(src.db));
        }
        Handle dst;
        if (why.isEmpty() && dst.open(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, &why)) {
            ::chmod(QFile::encodeName(target).constData(), 0600);
            // The file is synced as a whole once complete; no journal needed
            // for a file nobody uses until then.
            dst.exec("PRAGMA journal_mode=OFF");
            dst.exec("PRAGMA synchronous=OFF");
            sqlite3_backup *b = sqlite3_backup_init(dst.db, "main", src.db, "main");
            if (!b) {
                // sqlite3_backup_init leaves its error on the destination connection, not on the
                // source.
                why = QString::fromUtf8(sqlite3_errmsg(dst.db));
            } else {
                int rc;
                int steps = 0;
                int fd = -1;
                // 64 pages a step, what is written synced every 4 steps, and
                // a pause of 2 ms after each step. A writer's commit syncs its
                // journal, and on a journaling file system that sync may first
                // have to write out the copy's dirty pages and queue behind
                // its writes: kept to a few hundred KiB with the disk let
                // breathe between steps, the writer's wait stays in
                // milliseconds, for a copy a little longer.
                while ((rc = sqlite3_backup_step(b, 64)) == SQLITE_OK || rc == SQLITE_BUSY ||
                       rc == SQLITE_LOCKED) {
                    const int total = sqlite3_backup_pagecount(b);
                    if (total > 0)
                        report(progress, double(total - sqlite3_backup_remaining(b)) / total);
                    // Busy and locked are temporary: the same step is tried again after 5 ms,
                    // without a limit on attempts, and doesn't count towards the sync interval.
                    if (rc != SQLITE_OK) {
                        QThread::msleep(5);
                        continue;
                    }
                    // Only successful steps are counted, so the sync falls after steps 4, 8, 12
                    // and so on, that is, every 256 pages.
                    if (++steps % 4 == 0) {
                        // SQLite doesn't expose its own descriptor, so a second one is opened at
                        // the first sync and reused. fdatasync works on the file, so it also
                        // covers pages written through the other descriptor.
                        if (fd < 0)
                            fd = ::open(QFile::encodeName(target).constData(), O_RDONLY | O_CLOEXEC);
                        if (fd >= 0)
                            ::fdatasync(fd);
                    }
                    QThread::usleep(2000);
                }
                if (fd >= 0)
                    ::close(fd);
                if (rc != SQLITE_DONE)
                    why = QString::fromUtf8(sqlite3_errstr(rc));
                // Must be called however the loop ended, since it releases the backup object. Its
                // error is used only when no earlier one explains the failure.
                if (sqlite3_backup_finish(b) != SQLITE_OK && why.isEmpty())
                    why = QString::fromUtf8(sqlite3_errmsg(dst.db));
            }
        }
        // Ends the read transaction; while it is open, the write-ahead log can't be fully reset.
        src.exec("COMMIT");
    }
    if (why.isEmpty()) {
        Handle check;
        // The empty branch is enough on failure: open has already put its message in why, which
        // the test below picks up.
        if (!check.open(target, SQLITE_OPEN_READWRITE, &why)) {
        } else {
            // A plain file, whatever mode the live database is in: the copy
            // must not depend on a journal beside it.
            check.exec("PRAGMA journal_mode=DELETE");
            const QString result = check.integrity();
            if (result != QLatin1String("ok"))
                why = QStringLiteral("فحص سلامة النسخة: ") + result;
        }
    }
    if (!why.isEmpty()) {
        removeSqliteFiles(target);
        if (error)
            *error = QStringLiteral("تعذّر أخذ نسخة من قاعدة البيانات: ") + why;
        return false;
    }
    ::chmod(QFile::encodeName(target).constData(), 0600);
    return true;
}

// Layout of the file: header, database bytes, manifest as compact JSON, manifest length, SHA-256
// of all that. With a database of 8192 bytes and a manifest of 300 the file is 32 + 8192 + 300 + 4
// + 32 = 8560 bytes. The final name appears only once the content is complete and synced.
bool writeBackup(const QString &databasePath, const QString &file, BackupInfo *info, QString *error,
                 const BackupProgress &progress, const QDateTime &now)
{
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("تعذّر إنشاء المجلد %1").arg(folder);
        return false;
    }
    // The copy is made beside the database (its own disk, fast), the file in
    // the making beside the destination, so that the final rename stays within
    // one file system. Their names start with a dot: never taken for backups;
    // the file in the making has no name at all until complete where the
    // system allows it (O_TMPFILE), so a killed run leaves none behind.
    QTemporaryFile copyName(QFileInfo(databasePath).absolutePath() +
                            QStringLiteral("/.sunbulon-copy-XXXXXX"));
    QTemporaryFile partial(folder + QStringLiteral("/.sunbulon-partial-XXXXXX"));
    if (!copyName.open() || !partial.open()) {
        if (error)
            *error = QStringLiteral("تعذّرت الكتابة في المجلد %1").arg(folder);
        return false;
    }
    // The name must be asked for before closing: this is what gives an unnamed temporary file a
    // real name, which SQLite needs to open it by path.
    const QString copy = copyName.fileName();
    copyName.close();
    // Also removes side files that SQLite may have put beside the copy, which QTemporaryFile knows
    // nothing of. The partial file is removed by its own destructor.
    auto fail = [&](const QString &why) {
        removeSqliteFiles(copy);
        if (error)
            *error = why;
        return false;
    };
    QString why;
    // The snapshot fills the first 70% of the progress, writing the file goes from there to 98%,
    // and 100% is reported only after the rename.
    if (!snapshotDatabase(databasePath, copy, &why, [&](double v) { report(progress, v * 0.7); }))
        return fail(why);

    BackupInfo made;
    made.path = target.absoluteFilePath();
    made.createdAt = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toUTC();
    {
        // The block closes the connection before the copy is read as plain bytes. Version and
        // counts come from the copy and not from the live database, which may have moved on since.
        Handle h;
        if (!h.open(copy, SQLITE_OPEN_READONLY, &why))
            return fail(QStringLiteral("تعذّرت قراءة النسخة: ") + why);
        made.schemaVersion = int(h.scalar("PRAGMA user_version"));
        made.tables = h.counts();
    }

    QFile in(copy);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("تعذّرت قراءة النسخة."));
    made.databaseSize = in.size();
    // Two digests run side by side: one over everything up to the trailer's digest, one over the
    // database bytes alone, which is stored in the manifest.
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash db(QCryptographicHash::Sha256);
    // Everything the whole-file digest covers must go through here; a direct write to partial
    // would make the file fail its own check.
    auto put = [&](const QByteArray &bytes) {
        whole.addData(bytes);
        return partial.write(bytes) == bytes.size();
    };
    QByteArray header = kMagic;
    // The bytes added by resize aren't guaranteed to have a value, so the three writes below must
    // fill all 16: offsets 16 to 19, 20 to 23 and 24 to 31.
    header.resize(kHeaderSize);
    qToLittleEndian<quint32>(kBackupFormat, header.data() + 16);
    qToLittleEndian<quint32>(0, header.data() + 20);
    qToLittleEndian<quint64>(quint64(made.databaseSize), header.data() + 24);
    bool ok = put(header);
    qint64 done = 0;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        // A read error shows up as an empty chunk before the end. The loop stops, and the
        // comparison of done with the expected size turns it into a failure.
        if (chunk.isEmpty())
            break;
        db.addData(chunk);
        ok = put(chunk);
        done += chunk.size();
        // Syncs at every full 16 MiB, so a 40 MiB database is synced at 16 and 32 and the last
        // sync has little left to do.
        if (done % (16 * kChunk) == 0)
            ok = ok && syncFile(partial);
        report(progress, 0.7 + 0.28 * double(done) / double(std::max<qint64>(1, made.databaseSize)));
    }
    in.close();
    // The copy isn't needed any more, and deleting it now frees its space before the rest is
    // written.
    removeSqliteFiles(copy);
    ok = ok && done == made.databaseSize;
    made.databaseSha256 = db.result().toHex();

    // The JSON object is ordered by key, so the original table order is lost. Nothing may depend
    // on it; readBackup matches the tables by name.
    QJsonObject counts;
    for (const auto &[name, n] : std::as_const(made.tables))
        counts.insert(name, n);
    const QByteArray manifest =
        QJsonDocument(QJsonObject{
                          {QStringLiteral("format"), int(kBackupFormat)},
                          {QStringLiteral("created_at"), isoUtc(made.createdAt)},
                          {QStringLiteral("schema_version"), made.schemaVersion},
                          {QStringLiteral("database_size"), made.databaseSize},
                          {QStringLiteral("database_sha256"), QString::fromLatin1(made.databaseSha256)},
                          {QStringLiteral("tables"), counts},
                      })
            .toJson(QJsonDocument::Compact);
    // The length follows the manifest because the manifest's size isn't known when the header is
    // written.
    QByteArray length(4, 0);
    qToLittleEndian<quint32>(quint32(manifest.size()), length.data());
    ok = ok && put(manifest) && put(length);
    // Written directly and not through put, since the digest can't include itself. It is the raw
    // 32 bytes, unlike the hex form in the manifest.
    ok = ok && partial.write(whole.result()) == 32;
    ok = ok && syncFile(partial);
    made.fileSize = partial.size();
    if (!ok)
        return fail(QStringLiteral("تعذّرت كتابة النسخة في %1 (هل امتلأ القرص؟).").arg(folder));
    ::fchmod(partial.handle(), 0600);
    partial.close();
    if (!commitFile(partial.fileName(), made.path))
        return fail(QStringLiteral("تعذّرت كتابة النسخة في %1.").arg(made.path));
    // The temporary name no longer exists after the rename, so there is nothing for the destructor
    // to remove.
    partial.setAutoRemove(false);
    report(progress, 1);
    if (info)
        *info = made;
    return true;
}

// Checks run from cheap to costly: magic and format, then the arithmetic of the sizes, then one
// pass for the digests, then the manifest. Without extractTo the database inside is never opened;
// with it, the database is also written out and examined by SQLite.
bool readBackup(const QString &file, BackupInfo *info, QString *error, const QString &extractTo,
                const BackupProgress &progress)
{
    // Any failure deletes extractTo, even one that comes before a byte was written there. Callers
    // must give a path whose present content may be lost.
    auto fail = [&](const QString &why) {
        if (!extractTo.isEmpty())
            removeSqliteFiles(extractTo);
        if (error)
            *error = why;
        return false;
    };
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("تعذّرت قراءة الملف %1. لم يتغير شيء.").arg(QFileInfo(file).fileName()));
    const qint64 size = in.size();
    const QByteArray header = in.read(kHeaderSize);
    // Tells a cut-off backup from a foreign file: a file holding just "SUNBUL" is a prefix of the
    // magic and counts as truncated, while "HELLO" or an empty file isn't a backup.
    if (header.size() < kMagic.size())
        return fail(header.isEmpty() || !kMagic.startsWith(header) ? msgNotBackup() : msgTruncated());
    if (!header.startsWith(kMagic))
        return fail(msgNotBackup());
    if (header.size() < kHeaderSize)
        return fail(msgTruncated());
    const quint32 format = qFromLittleEndian<quint32>(header.constData() + 16);
    if (format > kBackupFormat)
        return fail(msgNewer());
    if (format != kBackupFormat)
        return fail(msgNotBackup());
    const quint64 dbSize = qFromLittleEndian<quint64>(header.constData() + 24);
    // Subtracting from the file size, and not adding to dbSize, keeps a huge value in the header
    // from overflowing. For a file of 100 bytes, dbSize may be at most 100 - 32 - 36 = 32. This
    // also makes the later conversion to qint64 exact.
    if (quint64(size) < quint64(kHeaderSize + kTrailerSize) ||
        dbSize > quint64(size - kHeaderSize - kTrailerSize))
        return fail(msgTruncated());
    if (!in.seek(size - kTrailerSize))
        return fail(msgTruncated());
    const QByteArray trailer = in.read(kTrailerSize);
    const quint32 manifestSize = qFromLittleEndian<quint32>(trailer.constData());
    // The parts must fill the file exactly. With 8560 bytes and a database of 8192, the manifest
    // must be 300: a length of 400 asks for more than is there and is called truncated, one of 200
    // leaves bytes unaccounted for and is called altered.
    if (trailer.size() != kTrailerSize ||
        quint64(kHeaderSize) + dbSize + manifestSize + kTrailerSize != quint64(size))
        return fail(dbSize + manifestSize + kHeaderSize + kTrailerSize > quint64(size) ? msgTruncated()
                                                                                       : msgAltered());

    // One pass: the digest of the whole file, the database's own, and the
    // database written out where it is wanted.
    QFile out(extractTo);
    // From here on, whether out is open serves as the sign that the database is wanted on disk.
    if (!extractTo.isEmpty()) {
        removeSqliteFiles(extractTo);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("تعذّرت الكتابة بجانب قاعدة البيانات. لم يتغير شيء."));
        ::fchmod(out.handle(), 0600);
    }
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash db(QCryptographicHash::Sha256);
    // Reading the trailer moved the position to the end, so the digest pass starts over from the
    // first byte.
    in.seek(0);
    whole.addData(in.read(kHeaderSize));
    qint64 left = qint64(dbSize);
    while (left > 0) {
        const QByteArray chunk = in.read(std::min(left, kChunk));
        if (chunk.isEmpty())
            return fail(msgTruncated());
        whole.addData(chunk);
        db.addData(chunk);
        if (out.isOpen() && out.write(chunk) != chunk.size())
            return fail(
                QStringLiteral("تعذّرت الكتابة بجانب قاعدة البيانات (هل امتلأ القرص؟). لم يتغير شيء."));
        left -= chunk.size();
        // Written out as it goes: a writer's commit never waits behind one
        // large flush.
        if (out.isOpen() && (qint64(dbSize) - left) % (16 * kChunk) == 0)
            syncFile(out);
        // The divisor is at least 1, so the division is defined whatever size the header gives.
        report(progress, 0.8 * (1.0 - double(left) / double(std::max<quint64>(1, dbSize))));
    }
    const QByteArray manifest = in.read(manifestSize);
    whole.addData(manifest);
    // The length belongs to the digest but the digest doesn't belong to itself, the same coverage
    // as in writeBackup.
    whole.addData(trailer.left(4));
    if (manifest.size() != qsizetype(manifestSize) || whole.result() != trailer.mid(4))
        return fail(msgAltered());
    // Parsed only after the whole-file digest matched, so from here on the manifest is known to
    // agree with the rest of the file.
    const QJsonObject m = QJsonDocument::fromJson(manifest).object();
    BackupInfo got;
    got.path = QFileInfo(file).absoluteFilePath();
    got.fileSize = size;
    got.createdAt =
        QDateTime::fromString(m.value(QStringLiteral("created_at")).toString(), Qt::ISODate).toUTC();
    got.schemaVersion = m.value(QStringLiteral("schema_version")).toInt();
    got.databaseSize = qint64(dbSize);
    got.databaseSha256 = m.value(QStringLiteral("database_sha256")).toString().toLatin1();
    const QJsonObject counts = m.value(QStringLiteral("tables")).toObject();
    // JSON numbers arrive as doubles, which hold whole counts exactly up to 2^53.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        got.tables.append({it.key(), qint64(it.value().toDouble())});
    // The manifest must also agree with the database it travels with: same digest, same size. A
    // missing or unreadable time gives an invalid date and is refused too.
    if (got.databaseSha256 != db.result().toHex() ||
        qint64(m.value(QStringLiteral("database_size")).toDouble()) != got.databaseSize ||
        !got.createdAt.isValid())
        return fail(msgAltered());
    // Only a schema newer than this program's is refused; an older one passes.
    if (got.schemaVersion > kSchemaVersion)
        return fail(msgNewer());
    // Every table this program knows must be listed in the manifest. An empty one passes with 0, a
    // missing one gives -1 and is refused.
    for (const Table &t : tables())
        if (got.rows(QString::fromStdString(t.name)) < 0)
            return fail(msgNotBackup());

    if (out.isOpen()) {
        if (!syncFile(out))
            return fail(
                QStringLiteral("تعذّرت الكتابة بجانب قاعدة البيانات (هل امتلأ القرص؟). لم يتغير شيء."));
        // Synced and closed before SQLite opens the same path, so nothing is left in QFile's
        // buffer.
        out.close();
        Handle h;
        QString why;
        if (!h.open(extractTo, SQLITE_OPEN_READWRITE, &why))
            return fail(msgDamagedInside());
        h.exec("PRAGMA journal_mode=DELETE");
        if (h.integrity() != QLatin1String("ok"))
            return fail(msgDamagedInside());
        // Compared in one direction: every table in the manifest must exist with the same count,
        // while an extra table in the database isn't looked at.
        const auto found = h.counts();
        for (const auto &[name, n] : std::as_const(got.tables)) {
            auto it = std::find_if(found.begin(), found.end(),
                                   [&table = name](const auto &p) { return p.first == table; });
            if (it == found.end() || it->second != n)
                return fail(msgAltered());
        }
    }
    report(progress, 1);
    if (info)
        *info = got;
    return true;
}

// The order is what protects the current data: the backup is checked and extracted first, then the
// current database is saved, and the live file is replaced last. A failure at an earlier stage
// returns before the live file is replaced.
bool restoreBackup(const QString &file, const QString &databasePath, const QString &keepDir, QString *kept,
                   QString *error, const BackupProgress &progress, const QDateTime &now)
{
    // Beside the database, so that the final step is a rename within one file system.
    const QString incoming = databasePath + QStringLiteral(".restoring");
    QString why;
    if (!readBackup(file, nullptr, &why, incoming, [&](double v) { report(progress, v * 0.5); })) {
        if (error)
            *error = why;
        return false;
    }
    // The database being replaced is kept first, whole: whatever the agent
    // restores, what he had a moment ago can be restored back.
    QString keptPath;
    // With no current database there is nothing to save; keptPath stays empty, and that is what
    // the caller receives.
    if (QFileInfo::exists(databasePath)) {
        // Local time to the second goes into the name, so several restores on one day each keep
        // their own copy; two within the same second would share a name.
        const QDateTime at = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toLocalTime();
        keptPath = QDir(keepDir).filePath(kPrefix + at.toString(QStringLiteral("yyyy-MM-dd")) + kKeptInfix +
                                          at.toString(QStringLiteral("HHmmss")) + kSuffix);
        if (!writeBackup(
                databasePath, keptPath, nullptr, &why, [&](double v) { report(progress, 0.5 + v * 0.45); },
                now)) {
            removeSqliteFiles(incoming);
            if (error)
                *error = QStringLiteral("لم يُسترجع شيء: تعذّر حفظ قاعدة البيانات الحالية أولاً. ") + why;
            return false;
        }
        // Whatever is still in the write-ahead log goes into the file, and
        // the log goes: an old log must never be replayed over the new file.
        Handle h;
        if (!h.open(databasePath, SQLITE_OPEN_READWRITE, &why) ||
            !h.exec("PRAGMA wal_checkpoint(TRUNCATE)", &why)) {
            removeSqliteFiles(incoming);
            if (error)
                *error = QStringLiteral("لم يُسترجع شيء: قاعدة البيانات الحالية مشغولة. ") + why;
            return false;
        }
    }
    // The connection above has been closed by now. The side files must go before the rename, or
    // SQLite could pair the old log with the new database.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(databasePath + QLatin1String(suffix));
    if (!commitFile(incoming, databasePath)) {
        removeSqliteFiles(incoming);
        if (error)
            *error = QStringLiteral("لم يُسترجع شيء: تعذّر وضع النسخة مكان قاعدة البيانات.");
        return false;
    }
    if (kept)
        *kept = keptPath;
    report(progress, 1);
    return true;
}

QString backupsFolder(const QString &databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backups"));
}

QString backupFileName(const QDate &date)
{
    return kPrefix + date.toString(QStringLiteral("yyyy-MM-dd")) + kSuffix;
}

// Gives an invalid date for names that aren't daily backups, which callers take as "leave it
// alone".
QDate backupFileDate(const QString &fileName)
{
    if (!fileName.startsWith(kPrefix) || !fileName.endsWith(kSuffix))
        return {};
    const QString middle = fileName.mid(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    // A date in this form has exactly 10 characters. The middle of a copy kept before a restore is
    // longer and is rejected here.
    if (middle.size() != 10)
        return {};
    return QDate::fromString(middle, QStringLiteral("yyyy-MM-dd"));
}

// Keeps the seven newest days that have a copy, then the newest copy of up to four earlier weeks.
// With a copy every day and the newest on a Wednesday, the seven reach back to the Thursday
// before; the Wednesday, Tuesday and Monday ahead of it are skipped as their week is covered, and
// the Sundays of the four weeks before follow, 11 in all.
QList<QDate> backupDaysToKeep(QList<QDate> days)
{
    std::sort(days.begin(), days.end(), std::greater<>());
    // unique drops only neighbouring duplicates, so it depends on the sort above.
    days.erase(std::unique(days.begin(), days.end()), days.end());
    // Seven days that have copies, not the last seven on the calendar: after a long gap the old
    // copies still count.
    QList<QDate> keep = days.mid(0, 7);
    // A week is known by its Monday; weeks that hold daily copies are
    // covered already.
    auto monday = [](const QDate &d) { return d.addDays(1 - d.dayOfWeek()); };
    std::set<QDate> weeks;
    for (const QDate &d : std::as_const(keep))
        weeks.insert(monday(d));
    int weekly = 0;
    for (const QDate &d : days.mid(7)) {
        // insert reports whether the week is new; a week already in the set has a newer copy being
        // kept.
        if (!weeks.insert(monday(d)).second)
            continue;
        // The counter is 0 to 3 for the four weeks that are kept; the fifth new week finds it at 4
        // and ends the loop.
        if (weekly++ == 4)
            break;
        keep.append(d); // newest first: the first seen of a week is its newest
    }
    return keep;
}

// Deletes by the date in the name and not by the file's time, so copying or touching the files
// doesn't change what is kept. Files with the suffix but neither a valid date nor the infix are
// left in place.
void rotateBackups(const QString &folder)
{
    QDir dir(folder);
    QList<QDate> days;
    const QStringList names = dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QString &n : names)
        if (QDate d = backupFileDate(n); d.isValid())
            days.append(d);
    const QList<QDate> keep = backupDaysToKeep(days);
    for (const QString &n : names) {
        const QDate d = backupFileDate(n);
        if (d.isValid() && !keep.contains(d))
            dir.remove(n);
    }
    // Copies kept before a restore: the four newest.
    QStringList keptBefore;
    for (const QString &n : names)
        if (n.contains(kKeptInfix))
            keptBefore.append(n);
    // Date and time have a fixed width in these names, so sorting the text in descending order
    // puts the newest first.
    std::sort(keptBefore.begin(), keptBefore.end(), std::greater<>());
    for (const QString &n : keptBefore.mid(4))
        dir.remove(n);
    syncFolder(folder);
}

// Goes by modification time and takes any file with the suffix, so a copy kept before a restore
// can be the newest. The path is empty when there are none.
SnapshotFile newestSnapshot(const QString &folder)
{
    SnapshotFile best;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QFileInfo &f : files)
        if (best.path.isEmpty() || f.lastModified() > best.time)
            best = {f.absoluteFilePath(), f.lastModified(), f.size()};
    return best;
}

// ---- import of an export ------------------------------------------------------

namespace {

// The export keeps one row per line, under a line naming its table:
//   {"format":"sunbulon-export","version":1,...,"tables":{
//   "contractors":[
//   {...},
//   ...
//   ],
// so that it is read as it was written, a line at a time.
const std::vector<std::string> kImportOrder = {"contractors", "subscribers",        "items",
                                               "rations",     "monthly_deliveries", "profiles"};

} // namespace

// Finds the account by email and hands its id on; the lookup uses a read-only connection of its
// own. The address is trimmed, and SQLite's built-in lower folds only ASCII letters.
bool importExport(const QString &databasePath, const QString &file, const QString &email,
                  QList<QPair<QString, qint64>> *written, QString *error)
{
    Handle h;
    QString why;
    if (!h.open(databasePath, SQLITE_OPEN_READONLY, &why)) {
        if (error)
            *error = QStringLiteral("تعذّر فتح قاعدة البيانات: ") + why;
        return false;
    }
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h.db, "SELECT id FROM users WHERE lower(email) = lower(?1)", -1, &st, nullptr);
    const QByteArray e = email.trimmed().toUtf8();
    sqlite3_bind_text(st, 1, e.constData(), int(e.size()), SQLITE_TRANSIENT);
    QString userId;
    if (sqlite3_step(st) == SQLITE_ROW)
        userId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (userId.isEmpty()) {
        if (error)
            *error = QStringLiteral("لا يوجد حساب بالبريد %1؛ أنشئ الحساب أولاً. لم يتغير شيء.").arg(email);
        return false;
    }
    return importExportForUser(databasePath, file, userId, written, error);
}

// Reads the export line by line, so memory use depends on the longest line and not on the file.
// All rows go through one transaction whose commit comes after the closing line was seen; every
// refusal returns before it.
bool importExportForUser(const QString &databasePath, const QString &file, const QString &userId,
                         QList<QPair<QString, qint64>> *written, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString notExport = QStringLiteral("هذا الملف ليس تصديراً لبيانات سنبلون. لم يتغير شيء.");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("تعذّرت قراءة الملف. لم يتغير شيء."));
    // The length limit keeps a file without line breaks from being read whole just to find out
    // that it isn't an export.
    QByteArray first = in.readLine(1 << 20).trimmed();
    if (!first.startsWith("{\"format\":\"sunbulon-export\"") || !first.endsWith("\"tables\":{"))
        return fail(notExport);
    // The first line leaves two objects open, "tables" and the outer one. Adding two braces makes
    // it valid JSON on its own, so that the version can be read.
    const QJsonObject head = QJsonDocument::fromJson(first + "}}").object();
    if (head.value(QStringLiteral("version")).toInt() != 1)
        return fail(notExport);

    Db db;
    std::string openError;
    if (!db.open(databasePath.toStdString(), openError))
        return fail(QStringLiteral("تعذّر فتح قاعدة البيانات: ") + QString::fromStdString(openError));
    QList<QPair<QString, qint64>> counts;
    const std::string uid = userId.toStdString();
    try {
        Transaction tx(db);
        // The table named by the latest heading line; it is null until the first one, and a row
        // that comes before that is refused.
        const Table *table = nullptr;
        qint64 n = 0;
        bool ended = false;
        std::set<std::string> seenTables;
        while (!in.atEnd()) {
            QByteArray line = in.readLine().trimmed();
            if (line.isEmpty())
                continue;
            // Closes the last array, the tables and the outer object at once. Reaching it is the
            // proof that the export is complete.
            if (line == "]}}" || line == "]}}\n") {
                ended = true;
                break;
            }
            if (line.startsWith("\"") && line.endsWith("\":[")) {
                // Cuts one quote in front and three characters behind: "items":[ has 9 characters,
                // leaving 5 for the name.
                const std::string name = line.mid(1, line.size() - 4).toStdString();
                table = findTable(name);
                // The name must be known to the schema, be in the import list, and appear once in
                // the file.
                if (!table ||
                    std::find(kImportOrder.begin(), kImportOrder.end(), name) == kImportOrder.end() ||
                    !seenTables.insert(name).second)
                    return fail(notExport);
                n = 0;
                // Entered at once with 0, so a table without rows still shows up in the result.
                counts.append({QString::fromStdString(name), 0});
                continue;
            }
            if (line == "]," || line == "]")
                continue;
            if (!table)
                return fail(notExport);
            // Rows but the last of a table end in a comma, which isn't part of the row's own JSON.
            if (line.endsWith(','))
                line.chop(1);
            const std::string text = line.toStdString();
            json::Value row;
            if (!json::parse(text, row) || row.kind != json::Kind::Object)
                return fail(notExport);
            Values values = rowValues(*table, row, std::nullopt);
            // The server's own times are kept as they were.
            std::vector<std::pair<std::string, json::Value>> members;
            json::members(row, members);
            for (const auto &[k, v] : members) {
                const int c = table->column(k);
                if (c >= 0 && table->columns[size_t(c)].serverTime && v.kind == json::Kind::String)
                    values.emplace_back(c, json::decodeString(v.raw));
            }
            // The rows become the importing account's.
            const char *ownerColumn = table->owner == Owner::UserId ? "user_id"
                                      : table->owner == Owner::Self ? "id"
                                                                    : nullptr;
            // Any owner found in the file is removed before the account's id is put in, so the
            // column appears once in the statement. For Owner::Self the row's id itself becomes
            // the account's.
            if (ownerColumn) {
                const int c = table->column(ownerColumn);
                values.erase(
                    std::remove_if(values.begin(), values.end(), [&](const auto &p) { return p.first == c; }),
                    values.end());
                values.emplace_back(c, uid);
            }
            // Builds matching lists for the insert. Quoting aside, a row with id and name gives
            // columns id,name, parameters ?1,?2 and the update name=excluded.name; id is left out
            // of the update because it is what the conflict is found by.
            std::string cols, params, sets;
            std::vector<Bound> binds;
            for (const auto &[c, b] : values) {
                const std::string q = quoteIdent(table->columns[size_t(c)].name);
                cols += (cols.empty() ? "" : ",") + q;
                params += (params.empty() ? "?" : ",?") + std::to_string(binds.size() + 1);
                if (table->columns[size_t(c)].name != "id")
                    sets += (sets.empty() ? "" : ",") + q + "=excluded." + q;
                binds.push_back(b);
            }
            // A row of another account with the same id is never touched,
            // nor a delivery tied to another account's family or ration.
            if (table->owner == Owner::Delivery) {
                auto valueOf = [&](const char *name) -> Bound {
                    const int c = table->column(name);
                    for (const auto &[ci, b] : values)
                        if (ci == c)
                            return b;
                    return std::monostate{};
                };
                sqlite3_stmt *mine = db.prepare(
                    "SELECT (SELECT count(*) FROM subscribers WHERE id=?1 AND user_id=?3)"
                    " + (SELECT count(*) FROM rations WHERE id=?2 AND user_id=?3)"
                    " + (SELECT count(*) FROM monthly_deliveries d JOIN subscribers s ON s.id=d.subscriber_id"
                    "    WHERE d.id=?4 AND s.user_id<>?3) * 10");
                db.bind(mine, {valueOf("subscriber_id"), valueOf("ration_id"), uid, valueOf("id")});
                // The family and the ration must each belong to the account, adding 1 apiece, and
                // an existing delivery under this id that belongs to someone else's family adds
                // 10. Only 2 passes: 1 means one of the two isn't the account's, 12 means another
                // account's delivery would be overwritten. The family and ration must already be
                // stored, so their rows have to precede the deliveries in the file.
                const bool ok = sqlite3_step(mine) == SQLITE_ROW && sqlite3_column_int64(mine, 0) == 2;
                sqlite3_reset(mine);
                if (!ok)
                    return fail(QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء."));
            }
            if (table->owner == Owner::UserId) {
                sqlite3_stmt *owner =
                    db.prepare("SELECT user_id FROM " + quoteIdent(table->name) + " WHERE id=?1");
                const int idc = table->column("id");
                auto idIt =
                    std::find_if(values.begin(), values.end(), [&](const auto &p) { return p.first == idc; });
                if (idIt != values.end()) {
                    db.bind(owner, {idIt->second});
                    // No row under this id means it is new and may be inserted; a row with the
                    // same user_id is the account's own and may be updated.
                    if (sqlite3_step(owner) == SQLITE_ROW &&
                        reinterpret_cast<const char *>(sqlite3_column_text(owner, 0)) != uid) {
                        sqlite3_reset(owner);
                        return fail(
                            QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء."));
                    }
                    sqlite3_reset(owner);
                }
            }
            std::string sql =
                "INSERT INTO " + quoteIdent(table->name) + " (" + cols + ") VALUES (" + params + ")";
            // excluded stands for the row that was to be inserted. Columns the file doesn't give
            // keep their stored values, and a row with nothing but an id leaves an existing one as
            // it is.
            sql += sets.empty() ? " ON CONFLICT DO NOTHING" : " ON CONFLICT(id) DO UPDATE SET " + sets;
            db.run(sql, binds);
            counts.last().second = ++n;
        }
        // A file cut at a line break looks fine row by row, so only the missing closing line gives
        // it away.
        if (!ended)
            return fail(QStringLiteral("ملف التصدير ناقص، ربما لم يكتمل. لم يتغير شيء."));
        tx.commit();
    } catch (const DbError &e) {
        return fail(QStringLiteral("لم يُستورد شيء: ") + QString::fromStdString(e.message));
    } catch (const ApiError &) {
        return fail(QStringLiteral("في الملف قيم لا تُقبل. لم يتغير شيء."));
    }
    if (written)
        *written = counts;
    return true;
}

// ---- the day's snapshot -------------------------------------------------------

BackupScheduler::BackupScheduler(QString databasePath, std::function<QDateTime()> clock, int firstDelayMs)
    : m_databasePath(std::move(databasePath)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      m_firstDelayMs(firstDelayMs)
{
}

BackupScheduler::~BackupScheduler() = default;

// The timer is made here and not in the constructor because a QTimer belongs to the thread that
// creates it; end must run in that same thread.
void BackupScheduler::begin()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    // A single-shot timer started again after each run: the hour counts from the end of the work,
    // so a slow backup can't cause runs to pile up.
    connect(m_timer, &QTimer::timeout, this, [this] {
        runOnce();
        m_timer->start(60 * 60 * 1000);
    });
    m_timer->start(std::max(0, m_firstDelayMs));
}

// The pointer is cleared after the delete, so a second call does nothing.
void BackupScheduler::end()
{
    delete m_timer;
    m_timer = nullptr;
}

// Returns the path only when a new snapshot was made; a day already covered and a failure both
// give an empty string, the latter with a signal. Since the timer calls this hourly, a failed day
// is tried again an hour later.
QString BackupScheduler::runOnce()
{
    const QDateTime now = m_clock();
    const QString folder = backupsFolder(m_databasePath);
    // Copies of a run that was killed while making one.
    const QDir databaseDir = QFileInfo(m_databasePath).absoluteDir();
    // The names start with a dot, so they are listed only with QDir::Hidden. The pattern also
    // matches side files SQLite left beside a copy.
    const QFileInfoList pieces =
        databaseDir.entryInfoList({QStringLiteral(".sunbulon-copy-*")}, QDir::Files | QDir::Hidden);
    // Only files untouched for over an hour are removed, to spare a copy that is being made right
    // now. The system clock is used and not m_clock, as file times come from the system.
    for (const QFileInfo &f : pieces)
        if (f.lastModified() < QDateTime::currentDateTime().addSecs(-3600))
            QFile::remove(f.absoluteFilePath());
    const QString path = QDir(folder).filePath(backupFileName(now.date()));
    if (QFileInfo::exists(path))
        return {};
    QString error;
    // The same now sets the name and the creation time in the manifest, so a run around midnight
    // can't mix two moments.
    if (!writeBackup(m_databasePath, path, nullptr, &error, {}, now)) {
        Q_EMIT snapshotFailed(error);
        return {};
    }
    // Rotation follows a successful write, so a failed backup never costs an older one.
    rotateBackups(folder);
    Q_EMIT snapshotTaken(path);
    return path;
}

} // namespace sbserver
