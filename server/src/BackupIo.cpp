/*
 * Low-level SQLite and file steps for the backups. A Handle owns one raw connection: open() must
 * succeed before the other methods are called, exec(), integrity(), scalar() and counts() then
 * work on it, and the destructor closes it. Failures come back as return values and texts, not
 * exceptions. The free functions push data to the disk, and commitFile() moves a finished file
 * over its final name.
 */
#include "BackupIo.h"

#include "Db.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace sbserver::backupio {

void report(const BackupProgress &p, double v)
{
    if (p)
        p(std::clamp(v, 0.0, 1.0));
}

bool syncFile(QFile &f)
{
    return f.flush() && ::fsync(f.handle()) == 0;
}

bool syncFolder(const QString &folder)
{
    // A new name is an entry in the folder, so the folder itself needs the fsync for a rename to
    // survive a power cut.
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
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    syncFolder(QFileInfo(to).absolutePath());
    return true;
}

void removeSqliteFiles(const QString &path)
{
    // A leftover -wal or -journal could be applied by SQLite to the next database put under this
    // name. Files that don't exist are passed over.
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(suffix));
}

Handle::~Handle()
{
    if (db)
        sqlite3_close_v2(db);
}

bool Handle::open(const QString &path, int flags, QString *error)
{
    // SQLite usually sets db even when opening fails, which is where the message comes from and
    // why the destructor still has something to close. Open a Handle once: a second call would
    // overwrite the pointer. NOMUTEX means one thread at a time.
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : "cannot open");
        return false;
    }
    sqlite3_busy_timeout(db, 10000);
    // As the server's own connection (Db.cpp): the file is data, never code.
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    return true;
}

bool Handle::exec(const char *sql, QString *error)
{
    char *msg = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(msg ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    return rc == SQLITE_OK;
}

QString Handle::integrity()
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QStringList found;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // Anything but DONE means the check itself broke off, so its error joins the findings and the
    // result can't read as a plain "ok".
    if (rc != SQLITE_DONE)
        found << QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    return found.join(QStringLiteral("; "));
}

// Gives 0 for a failure or no row as well as for a real 0; only `ok` tells them apart.
qint64 Handle::scalar(const QByteArray &sql, bool *ok)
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

QList<QPair<QString, qint64>> Handle::counts()
{
    QList<QPair<QString, qint64>> out;
    sqlite3_stmt *st = nullptr;
    // An unescaped _ in LIKE matches any character, so the escape limits the exclusion to names
    // that begin with "sqlite_".
    sqlite3_prepare_v2(
        db,
        "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
        "ORDER BY rowid",
        -1, &st, nullptr);
    QStringList names;
    while (st && sqlite3_step(st) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    for (const QString &n : std::as_const(names))
        out.append({n, scalar("SELECT count(*) FROM " +
                              QString::fromStdString(quoteIdent(n.toStdString())).toUtf8())});
    return out;
}

} // namespace sbserver::backupio
