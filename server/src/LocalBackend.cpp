#include "LocalBackend.h"

#include "Server.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

namespace sbserver {

struct LocalBackend::Private {
    ServerOptions options;
    QThread *thread = nullptr;
    Server *server = nullptr;
    quint16 port = 0;
    QString anonKey;
    QUrl baseUrl;
    QString dataDir;
    bool databaseDamaged = false;
};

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
    if (!QDir().mkpath(dataDir)) {
        if (error)
            *error = QStringLiteral("cannot create the data folder");
        return false;
    }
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
    return true;
}

void LocalBackend::stop()
{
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
