#pragma once

#include "presentation/ScreenViewModel.h"
#include "providers/DashboardProvider.h"
#include "services/BackupService.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QFileDialog;

// The backups screen: the last snapshot of the built-in backend, a backup
// file saved where the agent chooses, a restore from one after he has seen
// what it holds, and the export of his data (any backend) and its import
// (built-in backend). One piece of work at a time, with its progress; every
// outcome reaches the agent as a message bar. A restore or an import changes
// what the dashboard counts: it is told to read again.
class BackupViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        DashboardProvider *dashboard READ dashboard WRITE setDashboard NOTIFY dashboardChanged REQUIRED)
    Q_PROPERTY(bool builtIn READ builtIn NOTIFY servicesChanged)
    Q_PROPERTY(bool hasSnapshot READ hasSnapshot NOTIFY snapshotChanged)
    Q_PROPERTY(QString lastSnapshotTime READ lastSnapshotTime NOTIFY snapshotChanged)
    Q_PROPERTY(QString lastSnapshotSize READ lastSnapshotSize NOTIFY snapshotChanged)
    Q_PROPERTY(QString busyText READ busyText NOTIFY busyChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QUrl documentsFolder READ documentsFolder CONSTANT)
    Q_PROPERTY(QString backupFileName READ backupFileName CONSTANT)
    Q_PROPERTY(QString exportFileName READ exportFileName CONSTANT)
    // What the chosen backup holds, for the agent's confirmation.
    Q_PROPERTY(QString pendingRestoreText READ pendingRestoreText NOTIFY pendingRestoreChanged)

public:
    explicit BackupViewModel(QObject *parent = nullptr);
    ~BackupViewModel() override;

    DashboardProvider *dashboard() const { return m_dashboard; }
    void setDashboard(DashboardProvider *dashboard);

    bool builtIn() const;
    bool hasSnapshot() const { return !m_snapshot.path.isEmpty(); }
    QString lastSnapshotTime() const;
    QString lastSnapshotSize() const;
    QString busyText() const { return m_busyText; }
    double progress() const { return m_progress; }
    // Where the file dialogs open.
    static QUrl documentsFolder();
    QString backupFileName() const;
    QString exportFileName() const;
    QString pendingRestoreText() const { return m_pendingText; }

    // Sizes as the agent reads them: "٣٫٢ ميغابايت".
    static QString sizeText(qint64 bytes);
    // "فيها ١٢٠ عائلة، ٥ مواد، ..." for a backup's row counts.
    static QString contentsText(const sbserver::BackupInfo &info);

    Q_INVOKABLE void refresh();
    // The file dialogs: each opens in the documents folder, and the file the
    // agent chooses goes on to its work below.
    Q_INVOKABLE void askSaveCopy();
    Q_INVOKABLE void askRestore();
    Q_INVOKABLE void askExport();
    Q_INVOKABLE void askImport();
    Q_INVOKABLE void saveCopy(const QUrl &file);
    // Checks the file, then asks for the agent's confirmation (restoreReady).
    Q_INVOKABLE void chooseRestore(const QUrl &file);
    Q_INVOKABLE void confirmRestore();
    Q_INVOKABLE void cancelRestore();
    Q_INVOKABLE void exportData(const QUrl &file);
    Q_INVOKABLE void importData(const QUrl &file);

Q_SIGNALS:
    void dashboardChanged();
    void snapshotChanged();
    void progressChanged();
    void pendingRestoreChanged();
    // The chosen file passed every check: ask the agent.
    void restoreReady();
    // A piece of work ended (its message is on the message bar).
    void finished(bool ok);

protected:
    // The last snapshot of these services' backend.
    void start() override;

private:
    BackupService *backups() const;
    // A piece of work begins: busy with `text`, its progress at nought.
    void working(const QString &text);
    // Awaits the work begun with working(); unless the screen went away, the
    // work is over and a failure is told (for 8 seconds).
    template <typename T> QCoro::Task<Step<T>> finish(QCoro::Task<T> task);
    void setProgress(double v);
    BackupService::Progress progressSink();
    static QString localPath(const QUrl &file);
    void askFile(const QString &title, bool saving, const QString &fileName, const QString &filter,
                 void (BackupViewModel::*then)(const QUrl &));
    QCoro::Task<> runSave(QString file);
    QCoro::Task<> runInspect(QString file);
    QCoro::Task<> runRestore(QString file);
    QCoro::Task<> runExport(QString file);
    QCoro::Task<> runImport(QString file);

    QPointer<DashboardProvider> m_dashboard;
    QPointer<QFileDialog> m_fileDialog;
    sbserver::SnapshotFile m_snapshot;
    QString m_busyText;
    double m_progress = 0;
    QString m_pendingFile;
    QString m_pendingText;
};
