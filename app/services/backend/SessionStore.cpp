/*
 * Loads, saves and clears one session blob, kept in the platform's credential store or in a file
 * named after the same key. save falls back to the file when the store job fails, and load looks
 * there when the store yields nothing, so both must keep the same order of preference. Store jobs
 * are awaited through their finished signal, so the event loop keeps running meanwhile.
 */
#include "services/backend/SessionStore.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>
#include <qt6keychain/keychain.h>

namespace sb {

namespace {

const QString kService = QStringLiteral("Sunbulon");

template <typename JobT> QCoro::Task<bool> runJob(JobT *job)
{
    // By default a job deletes itself after finishing; it must outlive the wait so that error()
    // can be read.
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    const bool ok = job->error() == QKeychain::NoError;
    job->deleteLater();
    co_return ok;
}

} // namespace

SessionStore::SessionStore(QString key, bool useCredentialStore)
    : m_key(std::move(key)), m_useCredentialStore(useCredentialStore)
{
}

// The key becomes the file name, "sunbulon" giving "sunbulon.session", so it must be valid as one.
QString SessionStore::filePath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/") + m_key +
           QStringLiteral(".session");
}

QCoro::Task<QByteArray> SessionStore::load()
{
    if (m_useCredentialStore) {
        auto *job = new QKeychain::ReadPasswordJob(kService);
        job->setKey(m_key);
        job->setAutoDelete(false);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        const bool ok = job->error() == QKeychain::NoError;
        const QByteArray data = job->binaryData();
        job->deleteLater();
        // An empty entry counts as none, and the file that save may have fallen back to is tried.
        if (ok && !data.isEmpty())
            co_return data;
    }
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        co_return QByteArray();
    co_return f.readAll();
}

QCoro::Task<> SessionStore::save(QByteArray data)
{
    if (m_useCredentialStore) {
        auto *job = new QKeychain::WritePasswordJob(kService);
        job->setKey(m_key);
        job->setBinaryData(data);
        if (co_await runJob(job)) {
            // Stored safely: no copy may stay behind in a file.
            QFile::remove(filePath());
            co_return;
        }
    }
    const QString path = filePath();
    // The folder, like the file, is the user's alone.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::setPermissions(QFileInfo(path).absolutePath(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Created readable by the user only before anything is written, then put
    // in place in one step so that a crash never leaves half a session.
    const QString tmp = path + QStringLiteral(".tmp");
    // NewOnly refuses an existing file, so a leftover from an interrupted save has to go first.
    QFile::remove(tmp);
    QFile f(tmp);
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        co_return;
    const bool written = f.write(data) == data.size() && f.flush();
    f.close();
    // A POSIX rename replaces the old session in one step, where QFile::rename would refuse to
    // overwrite it.
    if (!written || ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0)
        QFile::remove(tmp);
}

QCoro::Task<> SessionStore::clear()
{
    QFile::remove(filePath());
    if (m_useCredentialStore) {
        auto *job = new QKeychain::DeletePasswordJob(kService);
        job->setKey(m_key);
        co_await runJob(job);
    }
}

} // namespace sb
