#pragma once

#include <Backup.h>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace sb {
class SupabaseClient;
}
namespace sbserver {
class LocalBackend;
}

// The agent's own copies of his data. With the built-in backend: the daily
// snapshots beside its database, a backup file saved where he chooses, and a
// restore from one. With any backend: the export of every row of his tables
// into one JSON file, read page by page through the API and written as it
// comes; the built-in backend imports it.
//
// The export is the one reader of several tables outside their services: it
// copies rows it never interprets, as the backend sends them, so that the
// file keeps every value byte for byte.
//
// Long work runs on a thread of its own; progress (0 to 1) is called on the
// thread that asked. Failures throw std::runtime_error with an Arabic message
// for the agent, and change nothing.
class BackupService : public QObject
{
    Q_OBJECT

public:
    using Progress = std::function<void(double)>;

    BackupService(sb::SupabaseClient *client, sbserver::LocalBackend *local, QObject *parent = nullptr);
    ~BackupService() override;

    bool builtIn() const { return m_local != nullptr; }
    sbserver::SnapshotFile lastSnapshot() const;
    // "سنبلون-yyyy-MM-dd.sunbulon-backup" for the day.
    static QString fileNameFor(const QDate &date);
    // "سنبلون-yyyy-MM-dd.json" for the day's export.
    static QString exportNameFor(const QDate &date);

    // A backup file of the built-in backend's database at `file`.
    QCoro::Task<sbserver::BackupInfo> saveCopy(QString file, Progress progress = {});
    // Every check of a backup file, nothing changed: what it holds.
    QCoro::Task<sbserver::BackupInfo> inspect(QString file, Progress progress = {});
    // Replaces the built-in backend's database with the file's and serves
    // again; returns where the replaced database was kept.
    QCoro::Task<QString> restore(QString file, Progress progress = {});
    // Every row of the signed-in agent's tables into `file`; returns how many.
    QCoro::Task<qint64> exportData(QString file, Progress progress = {});
    // An export imported into the built-in backend as the signed-in agent's rows.
    QCoro::Task<> importData(QString file);

Q_SIGNALS:
    // The built-in backend serves another database: every list must be read again.
    void dataReplaced();

private:
    QString requireUserId() const;
    QPointer<sb::SupabaseClient> m_client;
    sbserver::LocalBackend *m_local;
};
