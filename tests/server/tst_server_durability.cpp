// A sunbulon-server child is killed with SIGKILL in the middle of a stream of
// writes; after a restart every write it had acknowledged is there. A file
// damaged after a clean close or after a kill is refused at the next start.

#include "ServerFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <atomic>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>

class ServerDurability : public QObject
{
    Q_OBJECT

    struct Child
    {
        QProcess process;
        QUrl url;
        QByteArray key;
    };

    static bool launch(Child &c, const QString &dir)
    {
        c.process.setProgram(QStringLiteral(SUNBULON_SERVER_BINARY));
        c.process.setArguments({QStringLiteral("--database"), dir + QStringLiteral("/data.db")});
        c.process.start();
        if (!c.process.waitForStarted(5000))
            return false;
        QByteArray out;
        // The child prints its URL on the first line and its key on the second. If it exits or
        // stays silent for 10 s, the loop ends early, value(1) is empty and launch returns false.
        while (out.count('\n') < 2 && c.process.waitForReadyRead(10000))
            out += c.process.readAllStandardOutput();
        QList<QByteArray> lines = out.split('\n');
        c.url = QUrl(QString::fromUtf8(lines.value(0)));
        c.key = lines.value(1);
        return c.url.isValid() && !c.key.isEmpty();
    }

    static QByteArray signIn(HttpClient &http, const QByteArray &key, const QByteArray &path)
    {
        Reply r = http.request("POST", path, {{"apikey", key}, {"Content-Type", "application/json"}},
                               "{\"email\":\"durable@example.com\",\"password\":\"secret123\"}");
        return r.json().toObject().value("access_token").toString().toUtf8();
    }

    static QByteArray digest(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private Q_SLOTS:
    // Start-up reads the whole file only when the last run did not close it
    // cleanly or it changed since; a damaged file is refused either way,
    // before anything is written to it. The one damage start-up trusts
    // itself to miss is a change that also puts the file's times back after
    // a clean close: that row shows the check is really skipped then.
    void damageFoundAtStart_data()
    {
        QTest::addColumn<bool>("killed");    // the last run was killed after a write, else closed
        QTest::addColumn<bool>("timesKept"); // the damage puts the file's times back as they were
        QTest::addColumn<bool>("refused");
        QTest::newRow("closed, then damaged") << false << false << true;
        QTest::newRow("killed after a write, then damaged") << true << false << true;
        QTest::newRow("killed after a write, damaged, times put back") << true << true << true;
        QTest::newRow("closed, damaged, times put back: trusted") << false << true << false;
    }

    void damageFoundAtStart()
    {
        QFETCH(bool, killed);
        QFETCH(bool, timesKept);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("data.db"));
        o.dataDir = dir.path();
        o.dailySnapshots = false;
        {
            sbserver::LocalBackend first(o);
            QVERIFY(first.start());
            HttpClient http(first.baseUrl());
            const QByteArray key = first.anonKey().toUtf8();
            const QByteArray token = signIn(http, key, "/auth/v1/signup");
            QVERIFY(!token.isEmpty());
            // Pages of a table no later run touches, at the end of the file.
            QJsonArray rows;
            for (int i = 0; i < 400; ++i)
                rows.append(QJsonObject{{"name", QStringLiteral("متعهد رقم %1").arg(i)}});
            QCOMPARE(http.request("POST", "/rest/v1/contractors",
                                  {{"apikey", key},
                                   {"Authorization", "Bearer " + token},
                                   {"Content-Type", "application/json"}},
                                  QJsonDocument(rows).toJson(QJsonDocument::Compact))
                         .status,
                     201);
        }
        QVERIFY(!QFile::exists(o.databasePath + "-wal"));
        if (killed) {
            Child second;
            QVERIFY(launch(second, dir.path()));
            HttpClient http(second.url);
            QVERIFY(!signIn(http, second.key, "/auth/v1/token?grant_type=password").isEmpty());
            second.process.kill();
            QVERIFY(second.process.waitForFinished(5000));
            QVERIFY(QFileInfo(o.databasePath + "-wal").size() > 0);
        }
        const QByteArray path = QFile::encodeName(o.databasePath);
        struct stat before
        {
        };
        QCOMPARE(::stat(path.constData(), &before), 0);
        {
            // The last pages: the contractors', which opening the file does
            // not read and the killed run's log does not hold.
            QFile f(o.databasePath);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.size() > 16 * 4096);
            f.seek(f.size() - 8 * 4096);
            QVERIFY(f.write(QByteArray(8 * 4096, char(0xA5))) == 8 * 4096);
        }
        if (timesKept) {
            const struct timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
        }
        const QByteArray file = digest(o.databasePath), log = digest(o.databasePath + "-wal");

        sbserver::LocalBackend server(o);
        QString error;
        QVERIFY2(!server.start(&error) == refused, qPrintable(error));
        if (!refused)
            return;
        QVERIFY(server.databaseDamaged());
        QVERIFY2(error.contains("damaged"), qPrintable(error));
        // Left as it was, for the agent to restore.
        QCOMPARE(digest(o.databasePath), file);
        QCOMPARE(digest(o.databasePath + "-wal"), log);
    }

    void acknowledgedWritesSurviveKill()
    {
        QTemporaryDir dir;
        Child first;
        QVERIFY(launch(first, dir.path()));
        QByteArray token;
        {
            HttpClient http(first.url);
            token = signIn(http, first.key, "/auth/v1/signup");
        }
        QVERIFY(!token.isEmpty());

        std::mutex lock;
        QStringList acknowledged;
        std::atomic<bool> stop = false;
        std::atomic<int> count = 0;
        auto writer = [&](int w) {
            HttpClient http(first.url);
            for (int i = 0; !stop; ++i) {
                Reply r = http.request("POST", "/rest/v1/contractors?select=id",
                                       {{"apikey", first.key},
                                        {"Authorization", "Bearer " + token},
                                        {"Content-Type", "application/json"},
                                        {"Prefer", "return=representation"}},
                                       "{\"name\":\"w" + QByteArray::number(w) + "-" + QByteArray::number(i) +
                                           "\"}");
                if (r.status != 201)
                    return;
                QString id = r.json().toArray().at(0).toObject().value("id").toString();
                std::lock_guard g(lock);
                acknowledged.append(id);
                ++count;
            }
        };
        std::thread t1(writer, 1), t2(writer, 2);
        for (int i = 0; i < 1000 && count < 200; ++i)
            QThread::msleep(10);
        first.process.kill(); // SIGKILL: no chance to flush anything
        first.process.waitForFinished(5000);
        stop = true;
        t1.join();
        t2.join();
        QVERIFY(count > 0);

        Child second;
        QVERIFY(launch(second, dir.path()));
        HttpClient http(second.url);
        QByteArray token2 = signIn(http, second.key, "/auth/v1/token?grant_type=password");
        QVERIFY(!token2.isEmpty());
        Reply all = http.request("GET", "/rest/v1/contractors?select=id",
                                 {{"apikey", second.key}, {"Authorization", "Bearer " + token2}});
        QCOMPARE(all.status, 200);
        QSet<QString> present;
        for (const QJsonValue &v : all.json().toArray())
            present.insert(v.toObject().value("id").toString());
        for (const QString &id : std::as_const(acknowledged))
            QVERIFY2(present.contains(id), qPrintable("lost acknowledged write " + id));
        second.process.kill();
        second.process.waitForFinished(5000);
    }
};

QTEST_MAIN(ServerDurability)
#include "tst_server_durability.moc"
