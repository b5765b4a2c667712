// The stored session belongs to the backend that made it: the application
// started again on the same built-in backend is still signed in; started on
// another one, it is not, and the first backend's refresh token is never
// offered to the second.

#include "Outcome.h"
#include "services/backend/BackendStartup.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QCoro::Task<QString> startCatching(sb::RunBackend &backend, QString dataDir)
{
    try {
        auto start = sb::startBackend(backend, QString(), QString(), dataDir);
        co_await start;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class BackendSession : public QObject
{
    Q_OBJECT

    QTemporaryDir dirA, dirB;

    // One run of the application on the built-in backend of `dir`: the
    // signed-in agent's id, empty when it came up signed out.
    QString runAndSignIn(const QString &dir, bool signIn)
    {
        sb::RunBackend run;
        const QString failure = QCoro::waitFor(startCatching(run, dir));
        if (!failure.isEmpty())
            qFatal("start failed: %s", qPrintable(failure));
        if (signIn && !run.client->auth()->currentSession()) {
            const auto up = ::run(run.client->auth()->signUp(QStringLiteral("agent@example.com"),
                                                             QStringLiteral("secret-pass-1")));
            if (up.error)
                qFatal("sign-up failed: %s", qPrintable(up.errorText()));
        }
        const auto s = run.client->auth()->currentSession();
        return s ? s->userId() : QString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(
            QStringLiteral("sunbulon-session-test-%1").arg(QCoreApplication::applicationPid()));
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void cleanupTestCase()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void sessionStaysWithItsBackend()
    {
        const QString agent = runAndSignIn(dirA.path(), true);
        QVERIFY(!agent.isEmpty());
        // Another backend (another installation): nothing restored.
        QCOMPARE(runAndSignIn(dirB.path(), false), QString());
        // The first one again, on another port: still signed in.
        QCOMPARE(runAndSignIn(dirA.path(), false), agent);
    }

    // A damaged database stops the start before any client is made, says so,
    // and leaves the file as it was for the agent to restore.
    void damagedDatabaseStopsTheStart()
    {
        QTemporaryDir dir;
        QVERIFY(!runAndSignIn(dir.path(), true).isEmpty());
        const QString path = dir.filePath(QStringLiteral("sunbulon.sqlite"));
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.seek(2 * 4096);
            f.write(QByteArray(4096, char(0xA5)));
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        sb::RunBackend run;
        QCOMPARE(QCoro::waitFor(startCatching(run, dir.path())), QString());
        QVERIFY(run.localDatabaseDamaged);
        QVERIFY(!run.localFailure.isEmpty());
        QCOMPARE(run.localDatabasePath, path);
        QVERIFY(!run.client);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
    }
};

QTEST_MAIN(BackendSession)
#include "tst_backend_session.moc"
