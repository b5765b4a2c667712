#include "LocalBackend.h"

#include "Backup.h"
#include "Server.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace sbserver {

struct LocalBackend::Private
{
    ServerOptions options;
    QThread *thread = nullptr;
    Server *server = nullptr;
    quint16 port = 0;
    QString anonKey;
    QUrl baseUrl;
    QString dataDir;
    bool databaseDamaged = false;
    QThread *snapshotThread = nullptr;
    BackupScheduler *scheduler = nullptr;
    void startSnapshots();
    void stopSnapshots();
};

// The copies are made on their own thread: serving never waits for them.
void LocalBackend::Private::startSnapshots()
{
    if (!options.dailySnapshots || snapshotThread)
        return;
    snapshotThread = new QThread;
    snapshotThread->setObjectName(QStringLiteral("sunbulon-snapshots"));
    scheduler = new BackupScheduler(options.databasePath, options.clock, options.firstSnapshotDelayMs);
    // Moved before the thread starts, so "begin" runs over there. That call is queued: start()
    // does not wait for it.
    scheduler->moveToThread(snapshotThread);
    snapshotThread->start();
    QMetaObject::invokeMethod(scheduler, "begin", Qt::QueuedConnection);
}

// "end" needs the event loop still turning, so it comes before quit(), and the scheduler is
// deleted only after wait(), when no code of it can be running. Called from the snapshot thread
// itself, the blocking call would deadlock.
void LocalBackend::Private::stopSnapshots()
{
    if (!snapshotThread)
        return;
    // A copy in progress is finished first: its file is whole or absent.
    QMetaObject::invokeMethod(scheduler, "end", Qt::BlockingQueuedConnection);
    snapshotThread->quit();
    snapshotThread->wait();
    delete scheduler;
    delete snapshotThread;
    scheduler = nullptr;
    snapshotThread = nullptr;
}

LocalBackend::LocalBackend(ServerOptions options) : d(std::make_unique<Private>())
{
    d->options = std::move(options);
    d->port = d->options.port;
}

LocalBackend::~LocalBackend()
{
    stop();
}

bool LocalBackend::databaseDamaged() const
{
    return d->databaseDamaged;
}

bool LocalBackend::start(QString *error)
{
    if (d->thread)
        return true;
    QString dataDir = d->options.dataDir;
    if (dataDir.isEmpty())
        dataDir = QFileInfo(d->options.databasePath).absolutePath();
    const bool made = !QFileInfo::exists(dataDir);
    if (!QDir().mkpath(dataDir)) {
        if (error)
            *error = QStringLiteral("cannot create the data folder");
        return false;
    }
    // A folder made here holds the secret and the agent's data: the user's
    // alone. One that was there (the database's own folder) is left as it is.
    if (made)
        QFile::setPermissions(dataDir,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    d->dataDir = dataDir;
    d->thread = new QThread;
    d->thread->setObjectName(QStringLiteral("sunbulon-backend"));
    d->server = new Server;
    d->server->setLimits(d->options.limits);
    d->server->moveToThread(d->thread);
    d->thread->start();
    bool ok = false;
    QMetaObject::invokeMethod(d->server, "start", Qt::BlockingQueuedConnection, Q_RETURN_ARG(bool, ok),
                              Q_ARG(QString, d->options.databasePath), Q_ARG(QString, dataDir),
                              Q_ARG(QHostAddress, d->options.address), Q_ARG(quint16, d->port),
                              Q_ARG(bool, d->options.requireEmailConfirmation),
                              Q_ARG(int, d->options.demoFamilies));
    d->databaseDamaged = !ok && d->server->engine().databaseDamaged();
    if (!ok) {
        if (error)
            *error = d->server->error();
        stop();
        return false;
    }
    // A restart comes back on the same port, as a restarted server would.
    d->port = d->server->port();
    d->anonKey = QString::fromStdString(d->server->engine().anonKey());
    QString host = d->options.address == QHostAddress::Any || d->options.address == QHostAddress::AnyIPv4
                       ? QStringLiteral("127.0.0.1")
                       : d->options.address.toString();
    d->baseUrl = QUrl(QStringLiteral("http://%1:%2").arg(host).arg(d->port));
    // Demo data is made once, at the first start.
    d->options.demoFamilies = -1;
    d->startSnapshots();
    return true;
}

// Snapshots end first, then the server shuts down on its own thread while that still has an event
// loop. A repeated call finds both threads null and does nothing.
void LocalBackend::stop()
{
    d->stopSnapshots();
    if (!d->thread)
        return;
    QMetaObject::invokeMethod(d->server, "shutdown", Qt::BlockingQueuedConnection);
    d->thread->quit();
    d->thread->wait();
    delete d->server;
    delete d->thread;
    d->server = nullptr;
    d->thread = nullptr;
}

bool LocalBackend::isRunning() const
{
    return d->thread != nullptr;
}

QUrl LocalBackend::baseUrl() const
{
    return d->baseUrl;
}

quint16 LocalBackend::port() const
{
    return d->port;
}

QString LocalBackend::anonKey() const
{
    return d->anonKey;
}

} // namespace sbserver

namespace sbserver {

QString LocalBackend::outboxPath() const
{
    return QDir(d->dataDir.isEmpty() ? QFileInfo(d->options.databasePath).absolutePath() : d->dataDir)
        .filePath(QStringLiteral("outbox.txt"));
}

QString LocalBackend::demoAccountPath() const
{
    return QDir(d->dataDir.isEmpty() ? QFileInfo(d->options.databasePath).absolutePath() : d->dataDir)
        .filePath(QStringLiteral("demo-account.txt"));
}

} // namespace sbserver

namespace sbserver {

QString LocalBackend::databasePath() const
{
    return d->options.databasePath;
}

QString LocalBackend::backupsFolder() const
{
    // Qualified because the plain name would find this member, not the free function.
    return sbserver::backupsFolder(d->options.databasePath);
}

bool LocalBackend::restore(const QString &file, QString *kept, QString *error,
                           const std::function<void(double)> &progress)
{
    // The whole file is checked while still serving: a refused file costs
    // the agent no interruption.
    QString why;
    if (!readBackup(file, nullptr, &why, {}, [&](double v) {
            if (progress)
                progress(v * 0.3);
        })) {
        if (error)
            *error = why;
        return false;
    }
    const bool wasRunning = isRunning();
    stop();
    const QDateTime now = d->options.clock ? d->options.clock() : QDateTime::currentDateTime();
    const bool ok = restoreBackup(
        file, d->options.databasePath, backupsFolder(), kept, &why,
        [&](double v) {
            if (progress)
                progress(0.3 + v * 0.65);
        },
        now);
    QString startError;
    // Serving again, on the restored database or, when refused, the old one.
    if (wasRunning && !start(&startError)) {
        if (error)
            *error = QStringLiteral("تعذّر تشغيل الخادم المدمج بعد الاسترجاع: ") + startError;
        return false;
    }
    if (!ok) {
        if (error)
            *error = why;
        return false;
    }
    if (progress)
        progress(1);
    return true;
}

bool LocalBackend::importExport(const QString &file, const QString &userId, QString *error)
{
    // Written through its own connection in one transaction, beside the
    // serving one (SQLite's lock is waited for), like the administrator's
    // command line.
    return importExportForUser(d->options.databasePath, file, userId, nullptr, error);
}

} // namespace sbserver
