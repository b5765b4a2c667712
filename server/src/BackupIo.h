#pragma once

// What the three parts of the backups share (Backup.h): a plain SQLite handle
// for copies and checks outside the server's own connection, and the steps
// that make a file durable. Internal to the backups.

#include "Backup.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <sqlite3.h>

namespace sbserver::backupio {

void report(const BackupProgress &p, double v);

bool syncFile(QFile &f);
bool syncFolder(const QString &folder);
// Renames `from` over `to` in one folder and makes both the file and the
// rename durable.
bool commitFile(const QString &from, const QString &to);
// The database file and whatever SQLite keeps beside it.
void removeSqliteFiles(const QString &path);

// Where the database being replaced by a restore is kept, taken at `at`
// (local time), in `keepDir`: a name the rotation recognises (BackupSchedule.cpp).
QString keptBeforeRestorePath(const QString &keepDir, const QDateTime &at);

struct Handle
{
    sqlite3 *db = nullptr;
    Handle() = default;
    ~Handle();
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    bool open(const QString &path, int flags, QString *error);
    bool exec(const char *sql, QString *error = nullptr);
    // "ok", or what the check found.
    QString integrity();
    qint64 scalar(const QByteArray &sql, bool *ok = nullptr);
    // Rows per table, in the order the tables were made.
    QList<QPair<QString, qint64>> counts();
};

} // namespace sbserver::backupio
