// sunbulon-server: the built-in backend as a stand-alone program, for tests,
// benchmarks and demonstrations. The first two lines it prints are the base
// address and the public key.
//
// With --add-notification it serves nothing: it writes one notification into
// the database and exits. Agents may only read notifications, so the service
// writes them here, beside the API, as the hosted project's service role does.

#include "Crypto.h"
#include "Db.h"
#include "LocalBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace {

// One notification for every agent, dated now. Prints its id; 0 on success.
int addNotification(const QString &databasePath, const QString &title, const QString &message)
{
    if (!sbserver::cryptoInit()) {
        std::fprintf(stderr, "sunbulon-server: the random source could not be initialised\n");
        return 1;
    }
    sbserver::Db db;
    std::string error;
    if (!db.open(databasePath.toStdString(), error)) {
        std::fprintf(stderr, "sunbulon-server: %s\n", error.c_str());
        return 1;
    }
    const std::string id = sbserver::randomUuid();
    try {
        sbserver::Transaction tx(db);
        db.run("INSERT INTO notifications (id, title, message, created_at) VALUES (?1, ?2, ?3, ?4)",
               {id, title.toStdString(), message.toStdString(), sbserver::isoNow()});
        tx.commit();
    } catch (const sbserver::DbError &e) {
        std::fprintf(stderr, "sunbulon-server: the notification was not written: %s\n", e.message.c_str());
        return 1;
    }
    std::printf("%s\n", id.c_str());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sunbulon-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Built-in Sunbulon backend (auth, REST, RPC, functions, realtime)"));
    parser.addHelpOption();
    QCommandLineOption dbOpt({QStringLiteral("d"), QStringLiteral("database")},
                             QStringLiteral("SQLite file, created if missing."), QStringLiteral("file"),
                             QStringLiteral("sunbulon-local.db"));
    QCommandLineOption listenOpt({QStringLiteral("l"), QStringLiteral("listen")},
                                 QStringLiteral("Listen address (default 127.0.0.1)."), QStringLiteral("address"),
                                 QStringLiteral("127.0.0.1"));
    QCommandLineOption portOpt({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("Port; 0 picks a free one."), QStringLiteral("port"), QStringLiteral("0"));
    QCommandLineOption dataOpt(QStringLiteral("data-dir"),
                               QStringLiteral("Folder for the per-install secret, the confirmation outbox and the demo account (default: the database's folder)."),
                               QStringLiteral("dir"));
    QCommandLineOption confirmOpt(QStringLiteral("confirm-email"),
                                  QStringLiteral("Sign-ups need e-mail confirmation; links go to the outbox file."));
    QCommandLineOption demoOpt(QStringLiteral("demo-families"),
                               QStringLiteral("Create the demo agent with N families (once)."), QStringLiteral("N"));
    QCommandLineOption outboxOpt(QStringLiteral("print-outbox-path"),
                                 QStringLiteral("Also print the confirmation outbox path (third line) and the demo account file (fourth line)."));
    QCommandLineOption notifyOpt(QStringLiteral("add-notification"),
                                 QStringLiteral("Write the notification TITLE MESSAGE for every agent into the database "
                                                "(with --data-dir alone: the application's database in that folder), then exit."));
    parser.addOptions({dbOpt, listenOpt, portOpt, dataOpt, confirmOpt, demoOpt, outboxOpt, notifyOpt});
    parser.addPositionalArgument(QStringLiteral("TITLE"), QStringLiteral("With --add-notification: its title."));
    parser.addPositionalArgument(QStringLiteral("MESSAGE"), QStringLiteral("With --add-notification: its text."));
    parser.process(app);

    if (parser.isSet(notifyOpt)) {
        const QStringList texts = parser.positionalArguments();
        if (texts.size() != 2) {
            std::fprintf(stderr, "sunbulon-server: --add-notification takes a title and a message\n");
            return 2;
        }
        // The application keeps its built-in backend's database in its data folder under this name.
        const QString database = !parser.isSet(dbOpt) && parser.isSet(dataOpt)
            ? QDir(parser.value(dataOpt)).filePath(QStringLiteral("sunbulon.sqlite"))
            : parser.value(dbOpt);
        return addNotification(QFileInfo(database).absoluteFilePath(), texts.at(0), texts.at(1));
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "sunbulon-server: unexpected arguments\n");
        return 2;
    }

    sbserver::ServerOptions o;
    o.databasePath = QFileInfo(parser.value(dbOpt)).absoluteFilePath();
    QHostAddress address;
    if (!address.setAddress(parser.value(listenOpt))) {
        std::fprintf(stderr, "sunbulon-server: invalid listen address\n");
        return 2;
    }
    o.address = address;
    bool ok = false;
    uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "sunbulon-server: invalid port\n");
        return 2;
    }
    o.port = quint16(port);
    o.dataDir = parser.isSet(dataOpt) ? QFileInfo(parser.value(dataOpt)).absoluteFilePath()
                                      : QFileInfo(o.databasePath).absolutePath();
    o.requireEmailConfirmation = parser.isSet(confirmOpt);
    if (parser.isSet(demoOpt)) {
        int n = parser.value(demoOpt).toInt(&ok);
        if (!ok || n < 0) {
            std::fprintf(stderr, "sunbulon-server: invalid number of demo families\n");
            return 2;
        }
        o.demoFamilies = n;
    }
    QString dataDir = o.dataDir;

    sbserver::LocalBackend backend(o);
    QString error;
    if (!backend.start(&error)) {
        std::fprintf(stderr, "sunbulon-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n%s\n", qPrintable(backend.baseUrl().toString()), qPrintable(backend.anonKey()));
    if (parser.isSet(outboxOpt))
        std::printf("%s\n%s\n", qPrintable(QDir(dataDir).filePath(QStringLiteral("outbox.txt"))),
                    qPrintable(QDir(dataDir).filePath(QStringLiteral("demo-account.txt"))));
    std::fflush(stdout);
    return app.exec();
}
