// The backup file: a consistent copy of the live database, written into the
// self-checking format of Backup.h, read back and verified throughout, and
// put in the database's place by a restore.

#include "Backup.h"
#include "BackupIo.h"
#include "Db.h"
#include "Schema.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QThread>
#include <QtEndian>
#include <algorithm>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sbserver {

using namespace backupio;

namespace {

const QByteArray kMagic("SUNBULON-BACKUP\n");
constexpr qint64 kHeaderSize = 32;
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

QString msgForeignSchema()
{
    return QStringLiteral("قاعدة البيانات داخل النسخة ليست كما يصنعها سنبلون. لم يتغير شيء.");
}

// Whether the database at `path`, which says it is at schema `version`, has
// exactly the schema this program makes at that version; then takes it to the
// current version and checks it again. Anything more (a trigger, a view) or
// changed (a constraint, a column) is refused: a restored file is trusted
// with every agent's rows.
bool schemaIsOurs(const QString &path, int version)
{
    try {
        Db db;
        std::string error;
        if (!db.openAsIs(QFile::encodeName(path).toStdString(), error))
            return false;
        if (schemaLines(db) != schemaAtVersion(version))
            return false;
        if (version < kSchemaVersion) {
            migrateSchema(db, version);
            if (schemaLines(db) != schemaAtVersion(kSchemaVersion))
                return false;
        }
        return true;
    } catch (const DbError &) {
        return false;
    }
}

QString isoUtc(const QDateTime &t)
{
    return t.toUTC().toString(Qt::ISODate);
}

} // namespace

qint64 BackupInfo::rows(const QString &table) const
{
    for (const auto &[name, n] : tables)
        if (name == table)
            return n;
    return -1;
}

bool snapshotDatabase(const QString &databasePath, const QString &target, QString *error,
                      const BackupProgress &progress, SnapshotMethod method)
{
    if (!QFileInfo::exists(databasePath)) {
        if (error)
            *error = QStringLiteral("لا توجد قاعدة بيانات في %1").arg(databasePath);
        return false;
    }
    removeSqliteFiles(target);
    Handle src;
    if (!src.open(databasePath, SQLITE_OPEN_READWRITE, error))
        return false;
    QString why;
    if (method == SnapshotMethod::VacuumInto) {
        sqlite3_stmt *st = nullptr;
        const QByteArray t = target.toUtf8();
        int rc = sqlite3_prepare_v2(src.db, "VACUUM INTO ?1", -1, &st, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_bind_text(st, 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            rc = sqlite3_step(st);
        }
        if (rc != SQLITE_DONE)
            why = QString::fromUtf8(sqlite3_errmsg(src.db));
        sqlite3_finalize(st);
        report(progress, 1);
    } else {
        // One read transaction for the whole copy: the writers (WAL) go on
        // and the copy is of one moment, never restarted by their commits.
        if (src.exec("BEGIN", &why)) {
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
                    if (rc != SQLITE_OK) {
                        QThread::msleep(5);
                        continue;
                    }
                    if (++steps % 4 == 0) {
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
                if (sqlite3_backup_finish(b) != SQLITE_OK && why.isEmpty())
                    why = QString::fromUtf8(sqlite3_errmsg(dst.db));
            }
        }
        src.exec("COMMIT");
    }
    if (why.isEmpty()) {
        Handle check;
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

bool writeBackup(const QString &databasePath, const QString &file, BackupInfo *info, QString *error,
                 const BackupProgress &progress, const QDateTime &now)
{
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    // The file is renamed over its target: never the live database or a
    // file SQLite keeps beside it, whichever way its path is written.
    const auto samePlace = [](const QString &a, const QString &b) {
        const QFileInfo x(a), y(b);
        const QString cx = x.exists() ? x.canonicalFilePath() : x.absoluteFilePath();
        const QString cy = y.exists() ? y.canonicalFilePath() : y.absoluteFilePath();
        return cx == cy;
    };
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        if (samePlace(file, databasePath + QLatin1String(suffix))) {
            if (error)
                *error = QStringLiteral("لا تُكتب النسخة فوق قاعدة البيانات نفسها أو ملفاتها؛ اختر ملفاً آخر. "
                                        "لم يتغير شيء.");
            return false;
        }
    const bool folderMade = !QFileInfo::exists(folder);
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("تعذّر إنشاء المجلد %1").arg(folder);
        return false;
    }
    // The snapshots' folder, and any folder made for a copy, is the user's
    // alone, like the copies in it.
    if (folderMade || QFileInfo(folder) == QFileInfo(backupsFolder(databasePath)))
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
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
    const QString copy = copyName.fileName();
    copyName.close();
    auto fail = [&](const QString &why) {
        removeSqliteFiles(copy);
        if (error)
            *error = why;
        return false;
    };
    QString why;
    if (!snapshotDatabase(databasePath, copy, &why, [&](double v) { report(progress, v * 0.7); }))
        return fail(why);

    BackupInfo made;
    made.path = target.absoluteFilePath();
    made.createdAt = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toUTC();
    {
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
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash db(QCryptographicHash::Sha256);
    auto put = [&](const QByteArray &bytes) {
        whole.addData(bytes);
        return partial.write(bytes) == bytes.size();
    };
    QByteArray header = kMagic;
    header.resize(kHeaderSize);
    qToLittleEndian<quint32>(kBackupFormat, header.data() + 16);
    qToLittleEndian<quint32>(0, header.data() + 20);
    qToLittleEndian<quint64>(quint64(made.databaseSize), header.data() + 24);
    bool ok = put(header);
    qint64 done = 0;
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty())
            break;
        db.addData(chunk);
        ok = put(chunk);
        done += chunk.size();
        if (done % (16 * kChunk) == 0)
            ok = ok && syncFile(partial);
        report(progress, 0.7 + 0.28 * double(done) / double(std::max<qint64>(1, made.databaseSize)));
    }
    in.close();
    removeSqliteFiles(copy);
    ok = ok && done == made.databaseSize;
    made.databaseSha256 = db.result().toHex();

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
    QByteArray length(4, 0);
    qToLittleEndian<quint32>(quint32(manifest.size()), length.data());
    ok = ok && put(manifest) && put(length);
    ok = ok && partial.write(whole.result()) == 32;
    ok = ok && syncFile(partial);
    made.fileSize = partial.size();
    if (!ok)
        return fail(QStringLiteral("تعذّرت كتابة النسخة في %1 (هل امتلأ القرص؟).").arg(folder));
    ::fchmod(partial.handle(), 0600);
    partial.close();
    if (!commitFile(partial.fileName(), made.path))
        return fail(QStringLiteral("تعذّرت كتابة النسخة في %1.").arg(made.path));
    partial.setAutoRemove(false);
    report(progress, 1);
    if (info)
        *info = made;
    return true;
}

bool readBackup(const QString &file, BackupInfo *info, QString *error, const QString &extractTo,
                const BackupProgress &progress)
{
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
    if (quint64(size) < quint64(kHeaderSize + kTrailerSize) ||
        dbSize > quint64(size - kHeaderSize - kTrailerSize))
        return fail(msgTruncated());
    if (!in.seek(size - kTrailerSize))
        return fail(msgTruncated());
    const QByteArray trailer = in.read(kTrailerSize);
    const quint32 manifestSize = qFromLittleEndian<quint32>(trailer.constData());
    if (trailer.size() != kTrailerSize ||
        quint64(kHeaderSize) + dbSize + manifestSize + kTrailerSize != quint64(size))
        return fail(dbSize + manifestSize + kHeaderSize + kTrailerSize > quint64(size) ? msgTruncated()
                                                                                       : msgAltered());

    // One pass: the digest of the whole file, the database's own, and the
    // database written out where it is wanted.
    QFile out(extractTo);
    if (!extractTo.isEmpty()) {
        removeSqliteFiles(extractTo);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(QStringLiteral("تعذّرت الكتابة بجانب قاعدة البيانات. لم يتغير شيء."));
        ::fchmod(out.handle(), 0600);
    }
    QCryptographicHash whole(QCryptographicHash::Sha256);
    QCryptographicHash db(QCryptographicHash::Sha256);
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
        report(progress, 0.8 * (1.0 - double(left) / double(std::max<quint64>(1, dbSize))));
    }
    const QByteArray manifest = in.read(manifestSize);
    whole.addData(manifest);
    whole.addData(trailer.left(4));
    if (manifest.size() != qsizetype(manifestSize) || whole.result() != trailer.mid(4))
        return fail(msgAltered());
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
    for (auto it = counts.begin(); it != counts.end(); ++it)
        got.tables.append({it.key(), qint64(it.value().toDouble())});
    if (got.databaseSha256 != db.result().toHex() ||
        qint64(m.value(QStringLiteral("database_size")).toDouble()) != got.databaseSize ||
        !got.createdAt.isValid())
        return fail(msgAltered());
    if (got.schemaVersion > kSchemaVersion)
        return fail(msgNewer());
    // A backup made before a table was added has no count for it.
    for (const Table &t : tables())
        if (t.since <= got.schemaVersion && got.rows(QString::fromStdString(t.name)) < 0)
            return fail(msgNotBackup());

    if (out.isOpen()) {
        if (!syncFile(out))
            return fail(
                QStringLiteral("تعذّرت الكتابة بجانب قاعدة البيانات (هل امتلأ القرص؟). لم يتغير شيء."));
        out.close();
        Handle h;
        QString why;
        if (!h.open(extractTo, SQLITE_OPEN_READWRITE, &why))
            return fail(msgDamagedInside());
        h.exec("PRAGMA journal_mode=DELETE");
        if (h.integrity() != QLatin1String("ok"))
            return fail(msgDamagedInside());
        const auto found = h.counts();
        for (const auto &[name, n] : std::as_const(got.tables)) {
            auto it = std::find_if(found.begin(), found.end(),
                                   [&table = name](const auto &p) { return p.first == table; });
            if (it == found.end() || it->second != n)
                return fail(msgAltered());
        }
        // The manifest is not signed: what the database says of itself is
        // what counts, and it must agree.
        const int innerVersion = int(h.scalar("PRAGMA user_version"));
        if (innerVersion != got.schemaVersion || innerVersion < 1)
            return fail(msgAltered());
        sqlite3_close_v2(h.db);
        h.db = nullptr;
        if (!schemaIsOurs(extractTo, innerVersion))
            return fail(msgForeignSchema());
    }
    report(progress, 1);
    if (info)
        *info = got;
    return true;
}

bool restoreBackup(const QString &file, const QString &databasePath, const QString &keepDir, QString *kept,
                   QString *error, const BackupProgress &progress, const QDateTime &now)
{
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
    if (QFileInfo::exists(databasePath)) {
        const QDateTime at = (now.isValid() ? now : QDateTime::currentDateTimeUtc()).toLocalTime();
        keptPath = keptBeforeRestorePath(keepDir, at);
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

} // namespace sbserver
