// sunbulon-server: the built-in backend as a stand-alone program, for tests,
// benchmarks and demonstrations. The first two lines it prints are the base
// address and the public key.
//
// With --add-notification it serves nothing: it writes one notification into
// the database and exits. Agents may only read notifications, so the service
// writes them here, beside the API, as the hosted project's service role does.

#include "Backup.h"
#include "ChangeLog.h"
#include "Crypto.h"
#include "Db.h"
#include "LocalBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// One notification for every agent, dated now. Prints its id; 0 on success.
int addNotification(const QString &databasePath, const QString &title, const QString &message)
{
    // Only into a database that is there: a mistyped path would otherwise
    // get a new empty one, and no agent would ever see the notice.
    if (!QFileInfo(databasePath).isFile()) {
        std::fprintf(stderr, "sunbulon-server: no database at %s (nothing was written)\n",
                     qPrintable(databasePath));
        return 1;
    }
    // randomUuid below draws on the random source, so this comes first; on failure nothing has
    // been opened or written yet.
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
    // The id is made before the insert and printed only after the commit, so an id on stdout means
    // a stored notification.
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

// The database an administrator's command works on: --database, or the
// application's own file in --data-dir.
QString chosenDatabase(const QCommandLineParser &parser, const QCommandLineOption &dbOpt,
                       const QCommandLineOption &dataOpt)
{
    // An explicit --database wins over --data-dir: with --data-dir /srv/a alone the result is
    // /srv/a/sunbulon.sqlite, with both it is the --database file, and with neither it is that
    // option's default, sunbulon-local.db in the working directory.
    const QString database = !parser.isSet(dbOpt) && parser.isSet(dataOpt)
                                 ? QDir(parser.value(dataOpt)).filePath(QStringLiteral("sunbulon.sqlite"))
                                 : parser.value(dbOpt);
    return QFileInfo(database).absoluteFilePath();
}

// One line per table, name and count split by a tab, in the order of the list.
void printCounts(const QList<QPair<QString, qint64>> &counts)
{
    for (const auto &[table, n] : counts)
        std::printf("%s\t%lld\n", qPrintable(table), static_cast<long long>(n));
}

// A backup file of a database that may be in use meanwhile.
int backupTo(const QString &databasePath, const QString &file)
{
    if (!QFileInfo::exists(databasePath)) {
        std::fprintf(stderr, "sunbulon-server: no database at %s\n", qPrintable(databasePath));
        return 1;
    }
    sbserver::BackupInfo info;
    QString error;
    if (!sbserver::writeBackup(databasePath, QFileInfo(file).absoluteFilePath(), &info, &error)) {
        std::fprintf(stderr, "sunbulon-server: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%s\n", qPrintable(info.path));
    printCounts(info.tables);
    return 0;
}

// Replaces a database that no server is using with a backup's, the current
// one kept first in its backups folder.
// SQLite keeps a read lock on one byte of the shared-memory file for as long
// as a connection is open: a server still using the database holds it.
bool databaseInUse(const QString &databasePath)
{
    // Opened without O_CREAT, so asking never makes the file. For /srv/a/sunbulon.sqlite it is
    // /srv/a/sunbulon.sqlite-shm; a database without one counts as not in use.
    const int fd =
        ::open(QFile::encodeName(databasePath + QStringLiteral("-shm")).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock
    {
    };
    // Asks about a write lock, because a read lock would not conflict with the one a server holds
    // and the question would come back clear.
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 128;
    lock.l_len = 1;
    // F_GETLK takes no lock: it overwrites l_type with the kind of lock in the way, or with
    // F_UNLCK when there is none. Locks of this very process are not reported. Closing the file
    // drops every POSIX lock this process has on it, so the test belongs before the database is
    // opened here.
    const bool busy = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return busy;
}

// Both checks come before restoreBackup, so a wrong path or a running server leaves the database
// as it was. Returns 0 once the backup is in place, 1 otherwise.
int restoreFrom(const QString &databasePath, const QString &file)
{
    if (!QFileInfo(databasePath).isFile()) {
        std::fprintf(stderr, "sunbulon-server: no database at %s (nothing was changed)\n",
                     qPrintable(databasePath));
        return 1;
    }
    if (databaseInUse(databasePath)) {
        std::fprintf(stderr, "sunbulon-server: the database is in use by a running server; stop it first "
                             "(nothing was changed)\n");
        return 1;
    }
    QString kept, error;
    if (!sbserver::restoreBackup(QFileInfo(file).absoluteFilePath(), databasePath,
                                 sbserver::backupsFolder(databasePath), &kept, &error)) {
        std::fprintf(stderr, "sunbulon-server: %s\n", qPrintable(error));
        return 1;
    }
    if (!kept.isEmpty())
        std::printf("kept %s\n", qPrintable(kept));
    sbserver::BackupInfo info;
    sbserver::readBackup(QFileInfo(file).absoluteFilePath(), &info, &error);
    std::printf("restored %s\n", qPrintable(info.createdAt.toString(Qt::ISODate)));
    printCounts(info.tables);
    return 0;
}

// Writes the export's rows for the account with this e-mail and prints the count per table. The
// database has to be there already: unlike serving, an import does not start a new one. Returns 0
// or 1.
int importFrom(const QString &databasePath, const QString &file, const QString &email)
{
    if (!QFileInfo(databasePath).isFile()) {
        std::fprintf(stderr, "sunbulon-server: no database at %s (nothing was changed)\n",
                     qPrintable(databasePath));
        return 1;
    }
    if (!sbserver::cryptoInit()) {
        std::fprintf(stderr, "sunbulon-server: the random source could not be initialised\n");
        return 1;
    }
    QList<QPair<QString, qint64>> written;
    QString error;
    if (!sbserver::importExport(databasePath, QFileInfo(file).absoluteFilePath(), email, &written, &error)) {
        std::fprintf(stderr, "sunbulon-server: %s\n", qPrintable(error));
        return 1;
    }
    printCounts(written);
    return 0;
}

// Walks the change record's chains: exit 0 when whole, 1 naming the first
// entry that does not fit, 3 when the database cannot be read.
int checkChanges(const QString &databasePath)
{
    sbserver::Db db;
    std::string error;
    if (!QFileInfo(databasePath).isFile() || !db.openAsIs(databasePath.toStdString(), error)) {
        std::fprintf(stderr, "sunbulon-server: cannot read the database at %s %s\n", qPrintable(databasePath),
                     error.c_str());
        return 3;
    }
    sbserver::changelog::CheckResult r;
    // A throw halfway through the walk says nothing about the chains, so it exits 3 like an
    // unreadable file and not 1, which is kept for an entry that does not fit.
    try {
        r = sbserver::changelog::check(db);
    } catch (const sbserver::DbError &e) {
        std::fprintf(stderr, "sunbulon-server: cannot read the change record: %s\n", e.message.c_str());
        return 3;
    }
    if (r.ok) {
        std::printf("change record whole: %lld entries in %lld chains\n", static_cast<long long>(r.entries),
                    static_cast<long long>(r.chains));
        return 0;
    }
    // Keyed by the reason texts that changelog::check sets. at() below throws std::out_of_range
    // for a key that is not here, so a new reason needs its sentence in this map too.
    static const std::map<std::string, const char *> why = {
        {"out_of_sequence",
         "its number is not the one after the entry before it (an entry missing or added)"},
        {"previous_hash", "it does not name the hash of the entry before it"},
        {"hash", "its content does not match its hash (changed after it was written)"},
    };
    std::printf("change record broken: entry %lld (account %s, number %lld): %s\n",
                static_cast<long long>(r.badId), r.badUser.c_str(), static_cast<long long>(r.badSeq),
                why.at(r.reason));
    return 1;
}

} // namespace

// Ends in one of three ways: the help text, a one-off command that returns its exit code without
// an event loop, or serving until the loop ends. Exit 2 means wrong usage and 1 a failure in the
// work itself; --check-changes gives 1 and 3 their own meanings.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sunbulon-server"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Built-in Sunbulon backend (auth, REST, RPC, functions, realtime)"));
    const QCommandLineOption helpOpt = parser.addHelpOption();
    QCommandLineOption dbOpt({QStringLiteral("d"), QStringLiteral("database")},
                             QStringLiteral("SQLite file, created if missing."), QStringLiteral("file"),
                             QStringLiteral("sunbulon-local.db"));
    QCommandLineOption listenOpt({QStringLiteral("l"), QStringLiteral("listen")},
                                 QStringLiteral("Listen address (default 127.0.0.1)."),
                                 QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    QCommandLineOption portOpt({QStringLiteral("p"), QStringLiteral("port")},
                               QStringLiteral("Port; 0 picks a free one."), QStringLiteral("port"),
                               QStringLiteral("0"));
    QCommandLineOption dataOpt(QStringLiteral("data-dir"),
                               QStringLiteral("Folder for the per-install secret, the confirmation outbox "
                                              "and the demo account (default: the database's folder)."),
                               QStringLiteral("dir"));
    QCommandLineOption confirmOpt(
        QStringLiteral("confirm-email"),
        QStringLiteral("Sign-ups need e-mail confirmation; links go to the outbox file."));
    QCommandLineOption demoOpt(QStringLiteral("demo-families"),
                               QStringLiteral("Create the demo agent with N families (once)."),
                               QStringLiteral("N"));
    QCommandLineOption outboxOpt(
        QStringLiteral("print-outbox-path"),
        QStringLiteral(
            "Also print the confirmation outbox path (third line) and the demo account file (fourth line)."));
    QCommandLineOption notifyOpt(
        QStringLiteral("add-notification"),
        QStringLiteral("Write the notification TITLE MESSAGE for every agent into the database "
                       "(with --data-dir alone: the application's database in that folder), then exit."));
    QCommandLineOption backupOpt(
        QStringLiteral("backup"),
        QStringLiteral("Write a backup file of the database (which may be in use), then exit."),
        QStringLiteral("file"));
    QCommandLineOption restoreOpt(
        QStringLiteral("restore"),
        QStringLiteral("Replace the database (no server may be using it) with a backup file's, "
                       "after checking it; the current one is kept in backups/ first. Then exit."),
        QStringLiteral("file"));
    QCommandLineOption importOpt(
        QStringLiteral("import"),
        QStringLiteral("Import a hosted project's export as the rows of the account --email, then exit."),
        QStringLiteral("file"));
    QCommandLineOption emailOpt(QStringLiteral("email"),
                                QStringLiteral("With --import: the account receiving the rows."),
                                QStringLiteral("address"));
    QCommandLineOption noSnapshotsOpt(
        QStringLiteral("no-daily-snapshots"),
        QStringLiteral("Take no daily snapshot into backups/ beside the database."));
    QCommandLineOption checkOpt(
        QStringLiteral("check-changes"),
        QStringLiteral("Walk the change record of the database (which may be in use) and name the first "
                       "entry that does not fit (exit 1), then exit."));
    parser.addOptions({dbOpt, listenOpt, portOpt, dataOpt, confirmOpt, demoOpt, outboxOpt, notifyOpt,
                       backupOpt, restoreOpt, importOpt, emailOpt, noSnapshotsOpt, checkOpt});
    parser.addPositionalArgument(QStringLiteral("TITLE"),
                                 QStringLiteral("With --add-notification: its title."));
    parser.addPositionalArgument(QStringLiteral("MESSAGE"),
                                 QStringLiteral("With --add-notification: its text."));
    // A wrong command line exits 2, whatever is wrong with it (QCommandLineParser's
    // own process() would exit 1 on an unknown option).
    if (!parser.parse(app.arguments())) {
        std::fprintf(stderr, "sunbulon-server: %s\n", qPrintable(parser.errorText()));
        // Options that were recognised stay set after a failed parse, so the hint appears when a
        // title such as "-50% today" was taken for options.
        if (parser.isSet(notifyOpt))
            std::fprintf(stderr, "sunbulon-server: a title or message beginning with - goes after --, "
                                 "as in --add-notification -- TITLE MESSAGE\n");
        return 2;
    }
    // showHelp prints the text and ends the process, so nothing after it runs. Because parse is
    // used instead of process, the help option has to be handled by hand.
    if (parser.isSet(helpOpt))
        parser.showHelp(0);

    // Handled ahead of the other commands because it is the only one that takes positional
    // arguments; the paths below refuse them.
    if (parser.isSet(notifyOpt)) {
        const QStringList texts = parser.positionalArguments();
        // Each text has to be one argument: --add-notification Closed Friday Back Sunday gives
        // four and exits 2, while quoting each pair gives two.
        if (texts.size() != 2) {
            std::fprintf(stderr, "sunbulon-server: --add-notification takes a title and a message\n");
            return 2;
        }
        // Trimming is for this test alone: a text of blanks is refused, but accepted texts are
        // passed on with the spaces they came with.
        if (texts.at(0).trimmed().isEmpty() || texts.at(1).trimmed().isEmpty()) {
            std::fprintf(stderr, "sunbulon-server: the notification's title and message may not be empty\n");
            return 2;
        }
        // The application keeps its built-in backend's database in its data folder under this name.
        const QString database = !parser.isSet(dbOpt) && parser.isSet(dataOpt)
                                     ? QDir(parser.value(dataOpt)).filePath(QStringLiteral("sunbulon.sqlite"))
                                     : parser.value(dbOpt);
        return addNotification(QFileInfo(database).absoluteFilePath(), texts.at(0), texts.at(1));
    }
    // Each flag counts as 1, so the sum is 0 for serving and 1 for a single command. --backup
    // together with --check-changes gives 2 and is refused, instead of one of them being dropped
    // silently.
    const int commands = int(parser.isSet(backupOpt)) + int(parser.isSet(restoreOpt)) +
                         int(parser.isSet(importOpt)) + int(parser.isSet(checkOpt));
    if (commands > 1) {
        std::fprintf(stderr,
                     "sunbulon-server: --backup, --restore, --import and --check-changes go one at a time\n");
        return 2;
    }
    // A stray word may be a path cut at a space: --backup my file.db would otherwise write to
    // "my", so the command does not start.
    if (commands == 1 && !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "sunbulon-server: unexpected arguments\n");
        return 2;
    }
    if (parser.isSet(checkOpt))
        return checkChanges(chosenDatabase(parser, dbOpt, dataOpt));
    if (parser.isSet(backupOpt))
        return backupTo(chosenDatabase(parser, dbOpt, dataOpt), parser.value(backupOpt));
    if (parser.isSet(restoreOpt))
        return restoreFrom(chosenDatabase(parser, dbOpt, dataOpt), parser.value(restoreOpt));
    if (parser.isSet(importOpt)) {
        if (!parser.isSet(emailOpt)) {
            std::fprintf(stderr, "sunbulon-server: --import needs --email, the account receiving the rows\n");
            return 2;
        }
        return importFrom(chosenDatabase(parser, dbOpt, dataOpt), parser.value(importOpt),
                          parser.value(emailOpt));
    }
    // From here on the program serves. A leftover word is refused, since "sunbulon-server
    // other.db" would otherwise ignore the name and serve the default database.
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "sunbulon-server: unexpected arguments\n");
        return 2;
    }

    sbserver::ServerOptions o;
    // When serving, the file comes from --database or its default alone; --data-dir does not
    // change it, unlike in chosenDatabase.
    o.databasePath = QFileInfo(parser.value(dbOpt)).absoluteFilePath();
    QHostAddress address;
    if (!address.setAddress(parser.value(listenOpt))) {
        std::fprintf(stderr, "sunbulon-server: invalid listen address\n");
        return 2;
    }
    o.address = address;
    bool ok = false;
    // Letters, an empty value and negative numbers clear `ok`. The range is checked before the
    // cast to quint16, which would turn 65536 into 0 and so ask for a free port.
    uint port = parser.value(portOpt).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "sunbulon-server: invalid port\n");
        return 2;
    }
    o.port = quint16(port);
    // Without --data-dir the folder is the database's own: for /srv/a/x.db that is /srv/a. This
    // needs databasePath to be set, and made absolute, beforehand.
    o.dataDir = parser.isSet(dataOpt) ? QFileInfo(parser.value(dataOpt)).absoluteFilePath()
                                      : QFileInfo(o.databasePath).absolutePath();
    o.requireEmailConfirmation = parser.isSet(confirmOpt);
    o.dailySnapshots = !parser.isSet(noSnapshotsOpt);
    if (parser.isSet(demoOpt)) {
        // 0 is accepted and passed on; letters, an empty value and negative numbers exit 2.
        // Without the option demoFamilies keeps the default of ServerOptions.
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
    // Printed only after start has succeeded, when the address is settled even with --port 0, so
    // no address appears for a server that did not come up.
    std::printf("%s\n%s\n", qPrintable(backend.baseUrl().toString()), qPrintable(backend.anonKey()));
    if (parser.isSet(outboxOpt))
        std::printf("%s\n%s\n", qPrintable(QDir(dataDir).filePath(QStringLiteral("outbox.txt"))),
                    qPrintable(QDir(dataDir).filePath(QStringLiteral("demo-account.txt"))));
    // stdout is buffered when it goes to a pipe, and exec does not return while the server runs:
    // without the flush a waiting parent process would not see these lines.
    std::fflush(stdout);
    return app.exec();
}
