#pragma once

// Backups the agent owns: consistent copies of the live database taken while
// it is being written, one self-checking file per copy, the daily snapshots
// kept beside the database, restoring one of them, and importing the JSON
// export of a hosted project. The file format and restore are in
// BackupFile.cpp, the daily snapshots' names, rotation and scheduler in
// BackupSchedule.cpp, the import in ImportExport.cpp.
//
// The backup file (".sunbulon-backup"), little-endian:
//
//   offset 0   16 bytes  "SUNBULON-BACKUP\n"
//   offset 16  u32       format version (1)
//   offset 20  u32       zero
//   offset 24  u64       N, the size of the database
//   offset 32  N bytes   the SQLite database, as SQLite wrote it
//   then       M bytes   the manifest, UTF-8 JSON:
//                        {"format":1,"created_at":"2026-12-15T06:01:02Z",
//                         "schema_version":1,"database_size":N,
//                         "database_sha256":"<hex>","tables":{"subscribers":120,...}}
//   then       u32       M
//   then       32 bytes  SHA-256 of every byte before it
//
// A file whose size does not add up is truncated; one whose digest does not
// match was altered. Nothing is changed unless every check passes, the
// database's own integrity check and its row counts against the manifest
// included.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QTimer;

namespace sbserver {

constexpr quint32 kBackupFormat = 1;

// Fraction done, 0 to 1.
using BackupProgress = std::function<void(double)>;

struct BackupInfo
{
    QString path;
    QDateTime createdAt; // UTC
    int schemaVersion = 0;
    qint64 databaseSize = 0;
    qint64 fileSize = 0;
    QByteArray databaseSha256;            // hex
    QList<QPair<QString, qint64>> tables; // row counts, in the file's order
    qint64 rows(const QString &table) const;
};

// How the copy is read from the live database.
enum class SnapshotMethod
{
    Stepped,    // sqlite3_backup, a few pages at a time
    VacuumInto, // VACUUM INTO on its own connection
};

// A consistent copy of the database at `databasePath` (which may be open and
// written by others meanwhile) as a plain SQLite file at `target`, checked
// with PRAGMA integrity_check. `target` is replaced.
bool snapshotDatabase(const QString &databasePath, const QString &target, QString *error,
                      const BackupProgress &progress = {}, SnapshotMethod method = SnapshotMethod::Stepped);

// Writes a backup file of the live database to `file`, atomically: a
// temporary file in the same folder, synced, renamed over `file`, the folder
// synced. A failure leaves `file` as it was. Error messages are in Arabic.
bool writeBackup(const QString &databasePath, const QString &file, BackupInfo *info, QString *error,
                 const BackupProgress &progress = {}, const QDateTime &now = {});

// Checks a backup file throughout; with `extractTo`, leaves the database it
// holds there (checked with PRAGMA integrity_check, its counts compared with
// the manifest). Error messages are in Arabic.
bool readBackup(const QString &file, BackupInfo *info, QString *error, const QString &extractTo = {},
                const BackupProgress &progress = {});

// Replaces the database at `databasePath` (closed by everyone) with the one in
// `file`, after every check; the current database is first kept as a backup
// file in `keepDir`, whose path is returned in `kept`.
bool restoreBackup(const QString &file, const QString &databasePath, const QString &keepDir, QString *kept,
                   QString *error, const BackupProgress &progress = {}, const QDateTime &now = {});

// The folder of the daily snapshots: "backups" beside the database.
QString backupsFolder(const QString &databasePath);
// "سنبلون-yyyy-MM-dd.sunbulon-backup"
QString backupFileName(const QDate &date);
// The date of a daily snapshot's name; invalid for any other name.
QDate backupFileDate(const QString &fileName);

// Of the days that have a snapshot, those kept: the 7 newest, and the newest
// of each of the 4 newest weeks (Monday to Sunday) before them.
QList<QDate> backupDaysToKeep(QList<QDate> days);
// Removes the daily snapshots of `folder` that are not kept; other files stay.
void rotateBackups(const QString &folder);

// The newest backup file of the folder (daily or kept before a restore);
// empty path when none.
struct SnapshotFile
{
    QString path;
    QDateTime time; // when it was taken (the file's time)
    qint64 size = 0;
};
SnapshotFile newestSnapshot(const QString &folder);

// Imports an export of a hosted project (the JSON file of every row of one
// agent's tables) into the database at `databasePath`, as the rows of the
// existing account `email`, in one transaction. Rows already there (same id,
// same owner) are updated; a row id owned by another account refuses the
// whole import. Returns the rows written per table. Errors in Arabic.
bool importExport(const QString &databasePath, const QString &file, const QString &email,
                  QList<QPair<QString, qint64>> *written, QString *error);
// The same, for the account with this id.
bool importExportForUser(const QString &databasePath, const QString &file, const QString &userId,
                         QList<QPair<QString, qint64>> *written, QString *error);

// Takes the day's snapshot, off the serving thread: at start (after a short
// delay, so that start-up is not slowed) and then every hour checks whether
// today has one.
class BackupScheduler : public QObject
{
    Q_OBJECT
public:
    BackupScheduler(QString databasePath, std::function<QDateTime()> clock, int firstDelayMs);
    ~BackupScheduler() override;
    Q_INVOKABLE void begin();
    Q_INVOKABLE void end();
    // Takes today's snapshot if there is none; returns its path or empty.
    QString runOnce();

Q_SIGNALS:
    void snapshotTaken(const QString &path);
    void snapshotFailed(const QString &error);

private:
    QString m_databasePath;
    std::function<QDateTime()> m_clock;
    int m_firstDelayMs;
    QTimer *m_timer = nullptr;
};

} // namespace sbserver
