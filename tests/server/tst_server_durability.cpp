// A sunbulon-server child is killed with SIGKILL in the middle of a stream of
// writes; after a restart every write it had acknowledged is there.

#include "ServerFixture.h"

#include <QProcess>
#include <QTest>
#include <atomic>
#include <mutex>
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

private Q_SLOTS:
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
