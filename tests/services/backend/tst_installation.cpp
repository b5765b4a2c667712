// The installation id: made once and kept, and named by the backend client
// in every request, so that the change record says from which computer each
// change came.

#include "Outcome.h"
#include "services/AppSettings.h"
#include "services/backend/BackendStartup.h"

#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace {

QCoro::Task<QString> startCatching(sb::RunBackend &backend, QString dataDir, QString installation)
{
    try {
        auto start = sb::startBackend(backend, QString(), QString(), dataDir, false, installation);
        co_await start;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

} // namespace

class Installation : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setApplicationName(
            QStringLiteral("sunbulon-installation-test-%1").arg(QCoreApplication::applicationPid()));
    }

    // Made at the first run, the same at every run after; a value that is no
    // id is replaced.
    void madeOnceAndKept()
    {
        const QString file = dir.filePath(QStringLiteral("state.ini"));
        const QString first = AppSettings::installationId(file);
        QVERIFY(!QUuid(first).isNull());
        QCOMPARE(first, first.toLower());
        QCOMPARE(AppSettings::installationId(file), first);
        QVERIFY(AppSettings::installationId(dir.filePath(QStringLiteral("other.ini"))) != first);
        {
            QSettings state(file, QSettings::IniFormat);
            state.setValue(QStringLiteral("installation/id"), QStringLiteral("not an id"));
        }
        const QString replaced = AppSettings::installationId(file);
        QVERIFY(!QUuid(replaced).isNull());
        QCOMPARE(AppSettings::installationId(file), replaced);
    }

    // A family added through the client is recorded with the installation.
    void sentWithEveryRequest()
    {
        const QString installation = AppSettings::installationId(dir.filePath(QStringLiteral("state.ini")));
        sb::RunBackend run;
        const QString failure =
            QCoro::waitFor(startCatching(run, dir.filePath(QStringLiteral("data")), installation));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const auto up = ::run(
            run.client->auth()->signUp(QStringLiteral("agent@example.com"), QStringLiteral("secret-pass-1")));
        QVERIFY2(!up.error, qPrintable(up.errorText()));
        const sb::Json family = {{"headOfHouseholdName", "حسن"}};
        const auto added = ::run(run.client->from(QStringLiteral("subscribers")).insert(family));
        QVERIFY2(!added.error, qPrintable(added.errorText()));
        const auto entries = ::run(run.client->from(QStringLiteral("change_log")).select().get());
        QVERIFY2(!entries.error, qPrintable(entries.errorText()));
        QCOMPARE(entries.value->size(), size_t(1));
        QCOMPARE(QString::fromStdString(entries.value->at(0).at("installation_id").get<std::string>()),
                 installation);
    }
};

QTEST_GUILESS_MAIN(Installation)
#include "tst_installation.moc"
