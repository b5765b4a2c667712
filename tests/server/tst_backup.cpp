// Backups of the built-in backend: copies taken while the agent works, files
// that refuse to restore when damaged, a restore that gives back every row,
// a copy killed half way that harms nothing, the days kept, and the import
// of a hosted project's export.

#include "Backup.h"
#include "Db.h"
#include "Schema.h"
#include "ServerFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <atomic>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>

using namespace sbserver;

namespace {

// The tables whose rows the tests compare, all read through the REST interface. A table left out
// of this list would not be noticed when a restore or a refused import changed it. The order here
// does not matter, since rowsSeenBy puts the replies in a map sorted by table name.
const QList<QByteArray> kTables = {"subscribers", "items",    "rations",       "monthly_deliveries",
                                   "contractors", "profiles", "notifications", "stock_adjustments"};

// Every row the agent sees, table by table, as the API sends it.
QMap<QByteArray, QByteArray> rowsSeenBy(Backend &b, const Agent &a)
{
    QMap<QByteArray, QByteArray> out;
    for (const QByteArray &t : kTables) {
        // Sorting by id makes equal rows give equal bytes, so two results can be compared as plain
        // text. The status goes in front of the body, so a reply of "200 []" cannot pass for an
        // error reply with the same body.
        Reply r = b.call("GET", "/rest/v1/" + t + "?select=*&order=id.asc", a.accessToken.toUtf8());
        out.insert(t, QByteArray::number(r.status) + ' ' + r.body);
    }
    return out;
}

// A family, a material, a contractor, a ration with its snapshots and one
// delivery; decimals and Arabic text included.
void fillAgent(Backend &b, const Agent &a, int families)
{
    // The contractor comes first because every family below carries its id. Later steps depend on
    // earlier ones in the same way: the delivery needs a family and the ration, and the adjustment
    // needs the ration.
    const QString contractor = b.insert(a, "contractors", {{"name", QStringLiteral("متعهد الحي")}});
    QStringList ids;
    // Families differ by index: number 0 gets card 1000 and a debt of 0, number 3 gets card 1003
    // and a debt of 7.5. The ids are kept in order so that the delivery can name the first one.
    for (int i = 0; i < families; ++i)
        ids << b.insert(
            a, "subscribers",
            {{"headOfHouseholdName", QStringLiteral("عائلة %1").arg(i)},
             {"rationCardNumber", QString::number(1000 + i)},
             {"familyMembers", QJsonArray{QJsonObject{{"name", QStringLiteral("ابن")}, {"age", 7}}}},
             {"debt_amount", 2.5 * i},
             {"contractor_id", contractor}});
    b.insert(a, "items",
             {{"name", QStringLiteral("طحين")}, {"adultQuota", 9}, {"childQuota", 4.5}, {"unit", "kg"}});
    // Written as raw text and not built from a QJsonObject, because Qt would write 2.50 as 2.5.
    // The trailing zero has to reach the server for the comparisons to cover how such decimals are
    // kept.
    const QByteArray ration =
        "{\"rationNumber\":\"7\",\"rationDate\":\"2026-11-01T00:00:00\",\"yearMonth\":\"2026-11\","
        "\"itemQuantities\":{\"طحين\":2.50},\"items_snapshot\":{\"طحين\":{\"adultQuota\":9}},"
        "\"subscribers_snapshot\":[{\"id\":\"x\",\"members\":3}]}";
    Reply r = b.call("POST", "/rest/v1/rations?select=id", a.accessToken.toUtf8(), ration,
                     {{"Prefer", "return=representation"}});
    // With select=id and return=representation the reply is an array holding one object with the
    // new row's id. If the request failed, the chain of calls gives an empty string instead of
    // stopping.
    const QString rationId = r.json().toArray().at(0).toObject().value("id").toString();
    // One delivery per call, whatever the number of families, so two filled agents make two
    // deliveries in the whole database. With no families, value(0) gives an empty id where at(0)
    // would assert.
    b.insert(a, "monthly_deliveries",
             {{"subscriber_id", ids.value(0)},
              {"ration_id", rationId},
              {"yearMonth", "2026-11"},
              {"deliveredItems", QJsonObject{{QStringLiteral("طحين"), 9}}}});
    b.insert(a, "stock_adjustments",
             {{"ration_id", rationId},
              {"item_id", QStringLiteral("طحين")},
              {"quantity", 0.5},
              {"direction", "loss"},
              {"reason", QStringLiteral("تالف")},
              {"note", QStringLiteral("كيس ممزق")},
              {"adjusted_on", "2026-11-02"}});
    // The profile is changed with PATCH, filtered on the agent's own id, and not inserted like the
    // other rows. This also puts Arabic text into a table that the steps above do not touch.
    b.call("PATCH", "/rest/v1/profiles?id=eq." + a.id.toUtf8(), a.accessToken.toUtf8(),
           "{\"full_name\":\"وكيل\",\"agency_number\":\"42\"}");
}

// A file that cannot be opened gives empty bytes, the same as an empty file. Callers that need the
// difference must check the size or the existence themselves.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed when the helper returns, so the bytes can be read
// by another handle or process right after. A failed check leaves only this helper: the test is
// marked as failed, but its caller runs on.
void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Runs a query on its own read-only connection, past the backend, and gives the first column of
// the first row. The result is -1 when the database cannot be opened or the query fails, so a
// comparison with 0 does not pass merely because a table is absent.
qint64 count(const QString &database, const char *sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    qint64 n = -1;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    // The statement must be finalized before the connection is closed, as sqlite3_close refuses
    // while one is open. Finalizing a null statement, left by a failed prepare, does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
}

// Gives "ok" for a whole database, otherwise the first problem found or SQLite's own error text.
// Comparing the result with "ok" therefore prints the cause when it fails.
QString integrity(const QString &database)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(database).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    QString out;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    else
        out = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A backup file made again around a database changed by `sql`, with every
// digest and size right: what someone who knows the format can craft. The
// manifest's schema version is `version` when given.
QByteArray crafted(const QString &good, const QString &work, const QByteArray &sql, int version = -1)
{
    // The database is unpacked from the good backup into a working file, changed there and packed
    // again. An empty result means that the good backup could not be read, which the caller has to
    // check.
    const QString inner = work + "/inner.sqlite";
    QString error;
    if (!readBackup(good, nullptr, &error, inner))
        return {};
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(inner).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *message = nullptr;
    if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, &message) != SQLITE_OK)
        qWarning("%s", message);
    sqlite3_free(message);
    // Closed before the file is read back, so that no open connection still holds changes outside
    // the main database file.
    sqlite3_close(db);
    const QByteArray database = readAll(inner);
    QFile::remove(inner);

    const QByteArray bytes = readAll(good);
    // The layout relied on here is a 32-byte header whose last 8 bytes give the database size, the
    // database, the manifest as JSON, its length in 4 bytes, and a 32-byte SHA-256 digest. All
    // numbers are little-endian. With a database of 4096 bytes the manifest starts at 32 + 4096 =
    // 4128, and its length stands 36 bytes before the end.
    const qint64 dbSize = qint64(qFromLittleEndian<quint64>(bytes.constData() + 24));
    const quint32 manifestSize = qFromLittleEndian<quint32>(bytes.constData() + bytes.size() - 36);
    QJsonObject manifest = QJsonDocument::fromJson(bytes.mid(32 + dbSize, manifestSize)).object();
    // Inserting under a key that is already there replaces its value, so the rest of the manifest,
    // such as the row counts, stays as the good backup had it.
    manifest.insert("database_size", database.size());
    manifest.insert(
        "database_sha256",
        QString::fromLatin1(QCryptographicHash::hash(database, QCryptographicHash::Sha256).toHex()));
    if (version >= 0)
        manifest.insert("schema_version", version);
    const QByteArray text = QJsonDocument(manifest).toJson(QJsonDocument::Compact);
    // The header is reused as it was, except for the database size at offset 24, which must follow
    // the changed database or the manifest would be looked for in the wrong place.
    QByteArray out = bytes.left(32);
    qToLittleEndian<quint64>(quint64(database.size()), out.data() + 24);
    out += database + text;
    QByteArray length(4, 0);
    qToLittleEndian<quint32>(quint32(text.size()), length.data());
    out += length;
    // This has to come last: the digest covers everything before it, including the header, the
    // manifest and the manifest's length. It is worked out in full before being appended to the
    // same array.
    out += QCryptographicHash::hash(out, QCryptographicHash::Sha256);
    return out;
}

// The rights of a file or folder, as chmod sets them.
int modeOf(const QString &path)
{
    // This defines a variable with an empty initializer, which sets every field to zero; it is not
    // a new type. The word struct is needed because a function of the same name hides the type.
    struct stat st
    {
    };
    // The mask keeps the permission and special bits and drops the file type, so a folder of mode
    // 040700 gives 0700. A path that cannot be examined gives -1, which matches no mode and still
    // has bits left under a mask of 0077.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Hidden files are listed too, so a temporary file whose name starts with a dot shows up as a
// leftover. Folders are not listed. The names are sorted so that two listings can be compared
// directly.
QStringList filesIn(const QString &folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    names.sort();
    return names;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot named with _data supplies the rows for the
// test of the same name, which then runs once per row. Each test that needs files makes its own
// temporary folder, so no row sees what another has left behind.
class BackupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Both ways of copying go through the same test and must give a whole copy. Only the stepped
    // one is also required to let the writer commit while the copy is being made.
    void snapshotWhileWriting_data()
    {
        QTest::addColumn<SnapshotMethod>("method");
        QTest::newRow("stepped backup") << SnapshotMethod::Stepped;
        QTest::newRow("vacuum into") << SnapshotMethod::VacuumInto;
    }

    // A copy taken while families keep being added holds every family
    // acknowledged before it began, nothing half written, and passes the
    // integrity check.
    void snapshotWhileWriting()
    {
        QFETCH(SnapshotMethod, method);
        Backend b;
        Agent a = b.signUp("writer@example.com");
        fillAgent(b, a, 300);
        // Rations' snapshots of some megabytes: a copy of many steps.
        QByteArray big =
            "{\"rationDate\":\"2026-10-01T00:00:00\",\"yearMonth\":\"2026-10\",\"subscribers_snapshot\":[";
        // Every element ends in a comma, so the list is closed with an empty object to keep the
        // JSON valid. An element takes about 35 bytes, so 40000 of them make about 1.4 MB, and the
        // three rations together some 4 MB.
        for (int i = 0; i < 40000; ++i)
            big += "{\"id\":\"" + QByteArray::number(i) + "\",\"name\":\"عائلة\"},";
        big += "{}]}";
        for (int i = 0; i < 3; ++i)
            QCOMPARE(b.call("POST", "/rest/v1/rations", a.accessToken.toUtf8(), big).status, 201);

        // The lock guards the list of ids, which both threads use. The two atomics are read
        // without it. The count goes up only after the id is in the list, so a count of 20 means
        // that at least 20 ids can be read.
        std::mutex lock;
        QStringList acknowledged;
        std::atomic<bool> stop = false;
        std::atomic<int> written = 0;
        // The writer has its own HTTP client, so it does not share the fixture's connection with
        // the main thread. An id is recorded only after a 201 reply, so the list holds just those
        // families that the server has confirmed.
        std::thread writer([&] {
            HttpClient http(b.url());
            for (int i = 0; !stop; ++i) {
                Reply r = http.request("POST", "/rest/v1/subscribers?select=id",
                                       {{"apikey", b.anonKey()},
                                        {"Authorization", "Bearer " + a.accessToken.toUtf8()},
                                        {"Content-Type", "application/json"},
                                        {"Prefer", "return=representation"}},
                                       "{\"headOfHouseholdName\":\"كاتب " + QByteArray::number(i) + "\"}");
                if (r.status != 201)
                    return;
                std::lock_guard g(lock);
                acknowledged << r.json().toArray().at(0).toObject().value("id").toString();
                ++written;
            }
        });
        // The copy must start while writing is well under way; otherwise the test could pass on an
        // idle database.
        while (written < 20)
            QThread::yieldCurrentThread();
        // Taken just before the copy starts. These ids are the ones that must be in it; families
        // confirmed later may or may not be.
        QStringList before;
        {
            std::lock_guard g(lock);
            before = acknowledged;
        }
        const QString copy = b.dir() + "/copy.sqlite";
        QString error;
        // At the first step of the copy, the writer is seen committing.
        int atFirstStep = -1;
        bool wentOn = false;
        auto firstStep = [&](double) {
            // The callback is called as the copy advances, but only its first call does anything.
            // It notes the count, say 25, and holds the copy until 28 families are written or ten
            // seconds have gone by. A copy that blocked writers would never see the three commits,
            // and wentOn would stay false.
            if (atFirstStep >= 0)
                return;
            atFirstStep = written;
            QElapsedTimer waited;
            waited.start();
            while (written < atFirstStep + 3 && waited.elapsed() < 10000)
                QThread::msleep(1);
            wentOn = written >= atFirstStep + 3;
        };
        const bool ok = snapshotDatabase(b.server().databasePath(), copy, &error, firstStep, method);
        // The writer is stopped and joined before any check. A failed check returns from the test
        // at once, and destroying a thread that has not been joined would end the whole program.
        stop = true;
        writer.join();
        QVERIFY2(ok, qPrintable(error));
        if (method == SnapshotMethod::Stepped)
            QVERIFY2(wentOn, "the writer was held up by the copy");
        QCOMPARE(integrity(copy), QStringLiteral("ok"));

        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READONLY, nullptr),
                 SQLITE_OK);
        QSet<QString> inCopy;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM subscribers", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            inCopy.insert(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        sqlite3_close(db);
        for (const QString &id : std::as_const(before))
            QVERIFY2(inCopy.contains(id), qPrintable("missing " + id));
        // The 300 families of fillAgent are added to both bounds. With 20 ids confirmed before the
        // copy and 90 by the end, the copy must hold between 320 and 391 families.
        QVERIFY(inCopy.size() >= 300 + before.size());
        QVERIFY(inCopy.size() <= 300 + acknowledged.size() + 1); // at most the one in flight
    }

    // Restoring gives back every row of every table, as the API shows them,
    // on the same address; what was there is kept first and can be restored
    // back.
    void restoreGivesBackEveryRow()
    {
        Backend b;
        Agent a = b.signUp("agent@example.com");
        // A second account is filled as well, since a backup holds the whole database: a restore
        // that brought back only one agent's rows would show here.
        Agent other = b.signUp("other@example.com");
        fillAgent(b, a, 25);
        fillAgent(b, other, 3);
        const auto before = rowsSeenBy(b, a);
        const auto otherBefore = rowsSeenBy(b, other);
        const QString file = b.dir() + QStringLiteral("/نسخة.sunbulon-backup");
        BackupInfo info;
        QString error;
        QVERIFY2(writeBackup(b.server().databasePath(), file, &info, &error), qPrintable(error));
        // The manifest counts rows across accounts: 25 and 3 families make 28, and each call of
        // fillAgent adds one delivery, which makes 2.
        QCOMPARE(info.rows("subscribers"), 28);
        QCOMPARE(info.rows("monthly_deliveries"), 2);

        // The agent goes on working after the copy.
        const QString later = b.insert(a, "contractors", {{"name", QStringLiteral("بعد النسخة")}});
        QVERIFY(!later.isEmpty());
        // The encoded name is the item added by fillAgent. With one row added and one deleted
        // since the backup, the restore must both remove a row and bring one back.
        QCOMPARE(b.call("DELETE", "/rest/v1/items?name=eq.%D8%B7%D8%AD%D9%8A%D9%86", a.accessToken.toUtf8())
                     .status,
                 204);
        const auto changed = rowsSeenBy(b, a);
        // Without a real difference between the two states, finding the old rows after the restore
        // would prove nothing.
        QVERIFY(changed != before);

        // The address is noted before the restore and compared after it. The access tokens handed
        // out earlier are used again too, so a session that no longer worked would show as another
        // status in rowsSeenBy.
        const QUrl url = b.url();
        QString kept;
        QVERIFY2(b.server().restore(file, &kept, &error), qPrintable(error));
        QVERIFY(b.server().isRunning());
        QCOMPARE(b.server().baseUrl(), url);
        QCOMPARE(rowsSeenBy(b, a), before);
        QCOMPARE(rowsSeenBy(b, other), otherBefore);

        // What was replaced is in the kept copy, whole.
        QVERIFY(kept.startsWith(b.server().backupsFolder()));
        // Restoring the kept copy must undo the first restore, bringing back the rows as they were
        // after the later changes and not those of the backup.
        QVERIFY2(b.server().restore(kept, nullptr, &error), qPrintable(error));
        QCOMPARE(rowsSeenBy(b, a), changed);
    }

    // The short key in the first column chooses the branch that damages the file in the test
    // below. The messages fall into cut short, altered, not a backup at all, and a newer format;
    // each ends by saying that nothing has changed, which the test then checks.
    void damagedFileRefused_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message");
        const QString truncated = QStringLiteral("ملف النسخة ناقص، ربما لم يكتمل نسخه. لم يتغير شيء.");
        const QString altered = QStringLiteral("ملف النسخة معدَّل أو تالف ولا يطابق ما كُتب فيه. لم يتغير شيء.");
        const QString foreign = QStringLiteral("هذا الملف ليس نسخة احتياطية من سنبلون. لم يتغير شيء.");
        QTest::newRow("cut in half") << "half" << truncated;
        QTest::newRow("only the header left") << "header" << truncated;
        QTest::newRow("last byte missing") << "last" << truncated;
        QTest::newRow("a byte of the database changed") << "flip-db" << altered;
        QTest::newRow("a count of the manifest changed") << "flip-manifest" << altered;
        QTest::newRow("the database changed, the file digest redone") << "redigest" << altered;
        QTest::newRow("empty file") << "empty" << foreign;
        QTest::newRow("a bare SQLite database") << "sqlite" << foreign;
        QTest::newRow("a text file") << "text" << foreign;
        QTest::newRow("a newer format")
            << "newer"
            << QStringLiteral(
                   "هذه النسخة من إصدار أحدث من سنبلون؛ حدّث البرنامج ثم أعد المحاولة. لم يتغير شيء.");
    }

    // A damaged or foreign file is refused with its message, and the
    // backend goes on serving the same rows; no copy is made or left.
    void damagedFileRefused()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        Backend b;
        Agent a = b.signUp("agent@example.com");
        // The number of families matters: the flip-manifest case looks for a count of 5 in the
        // manifest text and turns it into 6. With another number nothing would be replaced and the
        // file would stay whole.
        fillAgent(b, a, 5);
        const QString good = b.dir() + "/good.sunbulon-backup";
        QString error;
        QVERIFY2(writeBackup(b.server().databasePath(), good, nullptr, &error), qPrintable(error));
        // Added after the backup was made, so the live rows differ from those in the file. If a
        // refused restore had in fact replaced the database, this contractor would be gone from
        // the comparison.
        b.insert(a, "contractors", {{"name", QStringLiteral("بعد النسخة")}});
        const auto before = rowsSeenBy(b, a);
        const QStringList filesBefore = filesIn(b.dir());

        QByteArray bytes = readAll(good);
        const qint64 dbSize = qint64(qFromLittleEndian<quint64>(bytes.constData() + 24));
        // Each branch breaks one thing. Flipping the lowest bit changes a byte whatever its value,
        // and the changed manifest count keeps its length, so sizes still add up and only a digest
        // can tell. The newer case writes 2 at offset 16 without redoing the digest, yet expects
        // the message about a newer format, so that check has to come before the digest is
        // compared.
        if (damage == "half")
            bytes.truncate(bytes.size() / 2);
        else if (damage == "header")
            bytes.truncate(32);
        else if (damage == "last")
            bytes.chop(1);
        else if (damage == "flip-db")
            bytes[32 + dbSize / 2] = char(bytes[32 + dbSize / 2] ^ 0x01);
        else if (damage == "flip-manifest")
            bytes.replace("\"subscribers\":5", "\"subscribers\":6");
        else if (damage == "redigest") {
            // The change lies ten bytes before the end of the database. The digest of the whole
            // file is then redone over everything but its last 32 bytes, so only the database's
            // own digest in the manifest can give the change away.
            bytes[32 + dbSize - 10] = char(bytes[32 + dbSize - 10] ^ 0x01);
            bytes.replace(
                bytes.size() - 32, 32,
                QCryptographicHash::hash(bytes.left(bytes.size() - 32), QCryptographicHash::Sha256));
        } else if (damage == "empty")
            bytes.clear();
        else if (damage == "sqlite")
            bytes = readAll(b.server().databasePath());
        else if (damage == "text")
            bytes = "families,rations\n1,2\n";
        else if (damage == "newer")
            qToLittleEndian<quint32>(2, bytes.data() + 16);
        const QString bad = b.dir() + "/bad.sunbulon-backup";
        writeAll(bad, bytes);

        // The file is first read on its own and then given to a running backend; both ways must
        // refuse it with the same message.
        QCOMPARE(readBackup(bad, nullptr, &error), false);
        QCOMPARE(error, message);
        // Cleared so that the message checked after the restore cannot be one left over from
        // readBackup.
        error.clear();
        QString kept;
        QCOMPARE(b.server().restore(bad, &kept, &error), false);
        QCOMPARE(error, message);
        // An empty path shows that the refusal came before the current data was copied aside.
        QVERIFY(kept.isEmpty());
        QVERIFY(b.server().isRunning());
        QCOMPARE(rowsSeenBy(b, a), before);
        QStringList filesAfter = filesIn(b.dir());
        // The damaged file was written after the first listing, so it is taken out here. Any other
        // new name would be something the refused restore left behind.
        filesAfter.removeAll("bad.sunbulon-backup");
        QCOMPARE(filesAfter, filesBefore);
        QVERIFY(!QDir(b.server().backupsFolder()).exists() || filesIn(b.server().backupsFolder()).isEmpty());
    }

    // Each row gives SQL to run on the database inside a good backup, and the version to put in
    // the manifest. Since crafted redoes sizes and digests, the refusal has to come from what the
    // database contains.
    void craftedDatabaseRefused_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("version"); // the manifest's; -1: as written
        QTest::addColumn<QString>("message");
        const QString foreignSchema =
            QStringLiteral("قاعدة البيانات داخل النسخة ليست كما يصنعها سنبلون. لم يتغير شيء.");
        const QString altered = QStringLiteral("ملف النسخة معدَّل أو تالف ولا يطابق ما كُتب فيه. لم يتغير شيء.");
        QTest::newRow("a trigger handing every new family to another account")
            << QByteArray("CREATE TRIGGER hand_over AFTER INSERT ON subscribers BEGIN "
                          "UPDATE subscribers SET user_id = 'OTHER' WHERE id = new.id; END")
            << -1 << foreignSchema;
        QTest::newRow("a view") << QByteArray(
                                       "CREATE VIEW every_password AS SELECT email, password_hash FROM users")
                                << -1 << foreignSchema;
        QTest::newRow("an index gone")
            << QByteArray("DROP INDEX subscribers_contractor") << -1 << foreignSchema;
        // With writable_schema on, SQLite lets the stored text of a table be edited directly.
        // Doubled quotes stand for single ones, so the list of allowed values gains 'gone' after
        // 'suspended', while tables, columns and rows stay the same.
        QTest::newRow("a changed constraint")
            << QByteArray("PRAGMA writable_schema=ON; UPDATE sqlite_master SET sql = replace(sql, "
                          "'''suspended'',', '''suspended'',''gone'',') WHERE name = 'subscribers'")
            << -1 << foreignSchema;
        // The manifest keeps the version it was written with, so the two numbers disagree, and
        // this counts as an altered file.
        QTest::newRow("the database says 99, the manifest the program's")
            << QByteArray("PRAGMA user_version=99") << -1 << altered;
        // Here both numbers agree on 1, so comparing them finds nothing wrong. The refusal must
        // come from the schema, which is not what version 1 would have.
        QTest::newRow("database and manifest say 1 over today's schema")
            << QByteArray("PRAGMA user_version=1") << 1 << foreignSchema;
    }

    // A backup whose digests all match but whose database is not what this
    // program makes is refused before anything is replaced; the backend goes
    // on serving the same rows.
    void craftedDatabaseRefused()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, version);
        QFETCH(QString, message);
        Backend b;
        Agent a = b.signUp("agent@example.com");
        Agent other = b.signUp("other@example.com");
        fillAgent(b, a, 3);
        const QString good = b.dir() + "/good.sunbulon-backup";
        QString error;
        QVERIFY2(writeBackup(b.server().databasePath(), good, nullptr, &error), qPrintable(error));
        // QFETCH gives a local copy of the SQL, so the placeholder can be replaced in place with
        // the id of the second account, which is not known before sign-up. SQL without the
        // placeholder stays as it is.
        const QByteArray bytes = crafted(good, b.dir(), sql.replace("OTHER", other.id.toUtf8()), version);
        QVERIFY(!bytes.isEmpty());
        const QString bad = b.dir() + "/crafted.sunbulon-backup";
        writeAll(bad, bytes);
        const auto before = rowsSeenBy(b, a);

        QCOMPARE(readBackup(bad, nullptr, &error, b.dir() + "/check.sqlite"), false);
        QCOMPARE(error, message);
        QString kept;
        QCOMPARE(b.server().restore(bad, &kept, &error), false);
        QCOMPARE(error, message);
        QVERIFY(b.server().isRunning());
        // Adding a family shows that the backend still takes writes, and would set off the trigger
        // of the first row if it had come in. The count that follows looks for families not owned
        // by this agent and must find none.
        b.insert(a, "subscribers", {{"headOfHouseholdName", QStringLiteral("بعد المحاولة")}});
        QCOMPARE(count(b.server().databasePath(), "SELECT count(*) FROM subscribers WHERE user_id <> "
                                                  "(SELECT id FROM users WHERE email = 'agent@example.com')"),
                 0);
        // Only rations are compared, because the subscribers table has just been given a new
        // family on purpose.
        QCOMPARE(rowsSeenBy(b, a).value("rations"), before.value("rations"));
        QCOMPARE(count(b.server().databasePath(), "SELECT count(*) FROM sqlite_master WHERE type IN "
                                                  "('trigger', 'view')"),
                 0);
    }

    // Folders the backend makes for the agent's data and copies are his
    // alone, like the files in them.
    void foldersAreOwnerOnly()
    {
        QTemporaryDir dir;
        ServerOptions o;
        // This folder does not exist yet, so the backend has to create it, and the mode checked
        // below is the one the backend chose and not that of the temporary folder.
        o.dataDir = dir.filePath("data");
        o.databasePath = o.dataDir + "/sunbulon.sqlite";
        o.firstSnapshotDelayMs = 0;
        LocalBackend server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // The first snapshot is made in the background after start returns, even with a delay of
        // 0, so the test waits for it to appear.
        QTRY_VERIFY(!newestSnapshot(server.backupsFolder()).path.isEmpty());
        QCOMPARE(modeOf(o.dataDir), 0700);
        QCOMPARE(modeOf(server.backupsFolder()), 0700);
        // No right may be left for the group or for others: 0600 gives 0 under this mask, while
        // 0644 would give 044.
        QCOMPARE(modeOf(newestSnapshot(server.backupsFolder()).path) & 0077, 0);
        // The folder named copies does not exist either. Making a backup there must create it with
        // the same narrow rights as the backend's own folders.
        const QString elsewhere = dir.filePath("copies/today.sunbulon-backup");
        QVERIFY2(writeBackup(o.databasePath, elsewhere, nullptr, &error), qPrintable(error));
        QCOMPARE(modeOf(QFileInfo(elsewhere).absolutePath()), 0700);
    }

    void administratorSlipsRefused_data()
    {
        QTest::addColumn<QString>("slip");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("backup onto the database") << "backup-db" << 1;
        QTest::newRow("backup onto its write-ahead log") << "backup-wal" << 1;
        QTest::newRow("backup onto its shared memory, by another path") << "backup-shm" << 1;
        QTest::newRow("notification into a mistyped database") << "notify-typo" << 1;
        QTest::newRow("notification without a database") << "notify-none" << 1;
        QTest::newRow("notification with an empty title") << "notify-empty-title" << 2;
        QTest::newRow("notification with a blank message") << "notify-blank-message" << 2;
        QTest::newRow("notification title beginning with -") << "notify-dash" << 2;
        QTest::newRow("import into a mistyped database") << "import-typo" << 1;
    }

    // A slip at the command line changes nothing, makes no new database, and
    // says so with the exit status the README gives (1 refused, 2 a wrong
    // command line).
    void administratorSlipsRefused()
    {
        QFETCH(QString, slip);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QString database = dir.filePath("sunbulon.sqlite");
        {
            // The server runs only to make a database with its tables. It is destroyed at the end
            // of this block, before the bytes are read, and daily snapshots are off so that none
            // appears among the files being compared.
            ServerOptions o;
            o.databasePath = database;
            o.dailySnapshots = false;
            LocalBackend server(o);
            QVERIFY(server.start());
        }
        const QByteArray before = readAll(database);
        const QStringList filesBefore = filesIn(dir.path());
        QStringList args;
        // One letter short of the real name. If the program opened a database by this name and
        // created it, the listing of the folder at the end would show the new file.
        const QString typo = dir.filePath("sunbulon.sqlit");
        // The names ending in -wal and -shm are those SQLite gives to the files beside a database
        // in write-ahead mode. The shm case writes the path with an extra "/./", so comparing
        // paths as plain text would not recognize it.
        if (slip == "backup-db")
            args = {"--database", database, "--backup", database};
        else if (slip == "backup-wal")
            args = {"--database", database, "--backup", database + "-wal"};
        else if (slip == "backup-shm")
            args = {"--database", database, "--backup", dir.path() + "/./sunbulon.sqlite-shm"};
        else if (slip == "notify-typo")
            args = {"--database", typo, "--add-notification", "عنوان", "نص"};
        else if (slip == "notify-none")
            args = {"--add-notification", "عنوان", "نص"};
        else if (slip == "notify-empty-title")
            args = {"--database", database, "--add-notification", "", "نص"};
        else if (slip == "notify-blank-message")
            args = {"--database", database, "--add-notification", "عنوان", "  "};
        else if (slip == "notify-dash")
            args = {"--database", database, "--add-notification", "-عاجل", "نص"};
        else if (slip == "import-typo")
            args = {"--database", typo, "--import", dir.filePath("export.json"), "--email", "a@example.com"};
        QByteArray err;
        QProcess child;
        // Running in the temporary folder means that a file made under a relative path would land
        // there and appear in the listing.
        child.setWorkingDirectory(dir.path());
        child.start(QStringLiteral(SUNBULON_SERVER_BINARY), args);
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which has no meaning for a process that crashed.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        err = child.readAllStandardError();
        QVERIFY2(child.exitCode() == exitCode, err.constData());
        QVERIFY(!err.isEmpty());
        // The bytes and the listing are compared before count opens the database, since opening
        // one can itself leave files beside it.
        QCOMPARE(readAll(database), before);
        QCOMPARE(filesIn(dir.path()), filesBefore);
        QCOMPARE(count(database, "SELECT count(*) FROM notifications"), 0);
    }

    void killedMidCopy_data()
    {
        QTest::addColumn<QString>("killWhen");
        QTest::addColumn<bool>("overwrite");
        QTest::newRow("reading the database") << "copy" << false;
        QTest::newRow("writing the file") << "partial" << false;
        QTest::newRow("writing over an older file") << "partial" << true;
    }

    // sunbulon-server --backup killed with SIGKILL half way leaves the
    // database and the earlier backups as they were, and no file under the
    // backup's name unless whole.
    void killedMidCopy()
    {
        QFETCH(QString, killWhen);
        QFETCH(bool, overwrite);
        QTemporaryDir dir;
        const QString database = dir.filePath("data.db");
        {
            // The database is filled directly, without a server, and closed at the end of this
            // block. The bytes read later are then those of a file at rest. The user must exist
            // before the rations that carry its id.
            Db db;
            std::string error;
            QVERIFY(db.open(database.toStdString(), error));
            db.run("INSERT INTO users (id, email, password_hash, created_at, updated_at) VALUES "
                   "('u','a@b.c','x','t','t')",
                   {});
            // About 64 MB in rations' snapshots: long enough a copy to be cut.
            std::string snapshot = "[";
            // The text grows to about 1 MiB, and 64 rations carry it. The current length serves as
            // the id of each element, so the elements differ from one another.
            while (snapshot.size() < (1 << 20))
                snapshot +=
                    "{\"id\":\"" + std::to_string(snapshot.size()) + "\",\"name\":\"عائلة\",\"members\":5},";
            snapshot += "{}]";
            // One transaction around all 64 rows means a single commit in place of one for each
            // large row.
            Transaction tx(db);
            for (int i = 0; i < 64; ++i)
                db.run("INSERT INTO rations (id, user_id, \"rationDate\", \"yearMonth\", created_at, "
                       "subscribers_snapshot) "
                       "VALUES (?1, 'u', '2026-01-01T00:00:00', '2026-01', 't', ?2)",
                       {std::string("r") + std::to_string(i), snapshot + std::to_string(i)});
            tx.commit();
        }
        const QString folder = backupsFolder(database);
        // The earlier backup is dated one day before the new one, so it is the newest whole backup
        // as long as the killed one leaves nothing. In the overwrite case both are the same path.
        const QString earlier = QDir(folder).filePath(backupFileName(QDate(2026, 12, 1)));
        QString error;
        QVERIFY2(writeBackup(database, earlier, nullptr, &error), qPrintable(error));
        const QByteArray earlierBytes = readAll(earlier);
        const QByteArray databaseBytes = readAll(database);
        const QString target =
            overwrite ? earlier : QDir(folder).filePath(backupFileName(QDate(2026, 12, 2)));

        QProcess child;
        child.start(QStringLiteral(SUNBULON_SERVER_BINARY), {"--database", database, "--backup", target});
        QVERIFY(child.waitForStarted(5000));
        // Kill as soon as the stage is seen under way: the copy read from the
        // database is a named file beside it; the backup file in the making
        // has no name until complete, so its writing is seen in what the
        // process has written (more than the copy of the database).
        const qint64 mark = killWhen == "copy" ? (4 << 20) : databaseBytes.size() + databaseBytes.size() / 4;
        // Gives the number of bytes that is compared with the mark. For the copy stage the mark is
        // 4 MiB of the temporary file; for the writing stage it is one and a quarter times the
        // database. With 64 MiB that is 80: 64 for the copy and 16 of the backup file.
        auto progress = [&]() -> qint64 {
            if (killWhen == "copy") {
                qint64 size = 0;
                for (const QFileInfo &f :
                     QDir(dir.path()).entryInfoList({".sunbulon-copy-*"}, QDir::Files | QDir::Hidden))
                    size = std::max(size, f.size());
                return size;
            }
            // Linux gives the bytes a process has passed to write calls in the wchar line. If the
            // process has gone and the file cannot be read, the result is 0 and the loop below
            // finds out that the process ended.
            QFile io(QStringLiteral("/proc/%1/io").arg(child.processId()));
            if (!io.open(QIODevice::ReadOnly))
                return 0;
            for (const QByteArray &line : io.readAll().split('\n'))
                if (line.startsWith("wchar:"))
                    return line.mid(6).trimmed().toLongLong();
            return 0;
        };
        bool seen = false;
        bool ended = false;
        // Waiting for the end with a limit of one millisecond serves both as the pause between
        // looks and as the test for an early end. If the program finishes first, the test fails,
        // as it would otherwise pass without having interrupted anything.
        while (!seen && !ended) {
            seen = progress() > mark;
            if (!seen)
                ended = child.waitForFinished(1);
        }
        QVERIFY2(seen, "the copy ended before it could be interrupted");
        // On Unix this sends SIGKILL, so the program gets no chance to clean up. The crash status
        // checked next proves that it died from the signal and did not finish by itself.
        child.kill();
        QVERIFY(child.waitForFinished(5000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        QCOMPARE(readAll(database), databaseBytes);
        QCOMPARE(integrity(database), QStringLiteral("ok"));
        QCOMPARE(count(database, "SELECT count(*) FROM rations"), 64);
        QCOMPARE(readAll(earlier), earlierBytes);
        QVERIFY2(readBackup(earlier, nullptr, &error, dir.filePath("check.sqlite")), qPrintable(error));
        // Without overwriting, the new name must not exist at all. When overwriting, the target is
        // the earlier backup, whose bytes have already been compared.
        if (!overwrite)
            QVERIFY(!QFileInfo::exists(target));
        // Nothing cut short is ever taken for a backup.
        QCOMPARE(newestSnapshot(folder).path, earlier);
    }

    // Days and results are listed newest first, and the order is compared too. Weeks run from
    // Monday to Sunday: after the seven days from 15 back to 9 December, the 8th and 7th are
    // dropped because their week already has daily ones, and the next kept is Sunday the 6th.
    void daysKept_data()
    {
        QTest::addColumn<QList<QDate>>("days");
        QTest::addColumn<QList<QDate>>("kept");
        const QDate tue(2026, 12, 15); // a Tuesday
        // Counts back from a day: three entries seven days apart from 15 December give the 15th,
        // the 8th and the 1st.
        auto range = [](QDate from, int n, int step = 1) {
            QList<QDate> out;
            for (int i = 0; i < n; ++i)
                out << from.addDays(-i * step);
            return out;
        };
        QTest::newRow("none") << QList<QDate>{} << QList<QDate>{};
        QTest::newRow("fewer than a week") << range(tue, 3) << range(tue, 3);
        // Sixty days in a row: the last seven, then the Sunday of each of
        // the four weeks before them.
        QTest::newRow("sixty days in a row")
            << range(tue, 60)
            << (range(tue, 7) + QList<QDate>{QDate(2026, 12, 6), QDate(2026, 11, 29), QDate(2026, 11, 22),
                                             QDate(2026, 11, 15)});
        // One a week (the computer seldom on): seven are the newest, four
        // more are one per week.
        QTest::newRow("one a week for twenty weeks") << range(tue, 20, 7) << range(tue, 11, 7);
        // Two in one week beyond the daily ones: only the newer stays.
        QTest::newRow("two old ones in one week")
            << (range(tue, 7) + QList<QDate>{QDate(2026, 12, 2), QDate(2026, 12, 1)})
            << (range(tue, 7) + QList<QDate>{QDate(2026, 12, 2)});
        // Two entries for one day count as one and do not use up two of the daily places.
        QTest::newRow("same day twice") << QList<QDate>{tue, tue} << QList<QDate>{tue};
    }

    void daysKept()
    {
        QFETCH(QList<QDate>, days);
        QFETCH(QList<QDate>, kept);
        QCOMPARE(backupDaysToKeep(days), kept);
    }

    // The day's snapshot is taken at start, once a day as the days go by,
    // and the folder keeps seven daily and four weekly ones; files that are
    // not daily snapshots stay.
    void dailySnapshotsRotate()
    {
        QTemporaryDir dir;
        QDateTime now(QDate(2026, 10, 1), QTime(9, 0));
        // The backend may ask for the time from another thread while the test moves it on, so both
        // sides take this lock. It is declared before the server, like the time itself, because
        // the clock refers to both and they must outlive it.
        std::mutex lock;
        ServerOptions o;
        o.databasePath = dir.filePath("sunbulon.sqlite");
        o.firstSnapshotDelayMs = 0;
        o.clock = [&] {
            std::lock_guard g(lock);
            return now;
        };
        LocalBackend server(o);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const QString folder = server.backupsFolder();
        QTRY_VERIFY(QFileInfo::exists(QDir(folder).filePath(backupFileName(now.date()))));
        // Stopped before the days are moved on, so that the later snapshots come from the
        // scheduler that the test drives by hand.
        server.stop();
        // Two files that rotation must leave alone: one that is no backup, and one named as kept
        // before a restore. The second carries a date older than every daily snapshot, so it would
        // be among the first to go if it were taken for one.
        writeAll(QDir(folder).filePath("notes.txt"), "mine");
        const QString keptBeforeRestore =
            QDir(folder).filePath(QStringLiteral("سنبلون-2026-09-30-قبل-الاسترجاع-120000.sunbulon-backup"));
        QVERIFY(QFile::copy(QDir(folder).filePath(backupFileName(now.date())), keptBeforeRestore));

        BackupScheduler scheduler(o.databasePath, o.clock, 0);
        // Starts with the day whose snapshot the server has already made. With 59 more the list
        // holds sixty days, from 1 October to 29 November.
        QList<QDate> days{now.date()};
        for (int i = 1; i < 60; ++i) {
            {
                // The lock is held only while the date changes. The clock takes the same lock, and
                // one thread cannot take a std::mutex twice, so runOnce must be called after it is
                // released.
                std::lock_guard g(lock);
                now = now.addDays(1);
            }
            // The path of a new snapshot comes back when one was made, and an empty string when
            // the day already has its own.
            QVERIFY(!scheduler.runOnce().isEmpty());
            QVERIFY(scheduler.runOnce().isEmpty()); // once a day
            days << now.date();
        }
        QStringList expected{"notes.txt", QFileInfo(keptBeforeRestore).fileName()};
        // The expected names come from the same rule that the daysKept test checks by itself. The
        // fixed total of 13 below guards against that rule keeping too much or too little here: 23
        // to 29 November daily, then the 22nd, 15th, 8th and 1st, and the two other files.
        for (const QDate &d : backupDaysToKeep(days))
            expected << backupFileName(d);
        expected.sort();
        QCOMPARE(filesIn(folder), expected);
        QCOMPARE(expected.size(), 2 + 7 + 4);
    }

    void importRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        // The opening shared by the exports below, ending inside the tables object. Each row of
        // data adds its tables and the closing brackets, and OTHER is replaced in the test with
        // the id of a contractor of the second account.
        const QByteArray head = "{\"format\":\"sunbulon-export\",\"version\":1,\"created_at\":\"2026-12-"
                                "15T10:00:00Z\",\"user_id\":\"h\",\"tables\":{"
                                "\n";
        QTest::newRow("cut short")
            << head + "\"contractors\":[\n{\"id\":\"c1\",\"name\":\"أ\",\"created_at\":\"t\"}\n"
            << QStringLiteral("ملف التصدير ناقص، ربما لم يكتمل. لم يتغير شيء.");
        QTest::newRow("not an export")
            << QByteArray("[1,2,3]\n")
            << QStringLiteral("هذا الملف ليس تصديراً لبيانات سنبلون. لم يتغير شيء.");
        QTest::newRow("another account's row")
            << head + "\"contractors\":[\n{\"id\":\"OTHER\",\"name\":\"أ\"}\n]}}\n"
            << QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء.");
        // The backend does have a users table, but an export may not bring in accounts. A file
        // that tries to is treated like one that is no export at all.
        QTest::newRow("unknown table")
            << head + "\"users\":[\n{\"id\":\"x\"}\n]}}\n"
            << QStringLiteral("هذا الملف ليس تصديراً لبيانات سنبلون. لم يتغير شيء.");
        // Whether the other account's contractor exists is not told apart
        // from there being none.
        const QString notOurs =
            QStringLiteral("في الملف عائلة مرتبطة بمتعهد ليس من متعهدي هذا الحساب. لم يتغير شيء.");
        QTest::newRow("a family linked to another account's contractor")
            << head + "\"subscribers\":[\n{\"id\":\"9d0f5a52-3a4e-4c55-9f57-1d2e3f4a5b6c\","
                      "\"headOfHouseholdName\":\"ع\","
                      "\"contractor_id\":\"OTHER\"}\n]}}\n"
            << notOurs;
        QTest::newRow("a family linked to a contractor there is none of")
            << head + "\"subscribers\":[\n{\"id\":\"9d0f5a52-3a4e-4c55-9f57-1d2e3f4a5b6c\","
                      "\"headOfHouseholdName\":\"ع\","
                      "\"contractor_id\":\"0b5e7c1d-2f3a-4b6c-8d9e-0f1a2b3c4d5e\"}\n]}}\n"
            << notOurs;
        QTest::newRow("an adjustment of a ration not the account's")
            << head + "\"stock_adjustments\":[\n{\"id\":\"5c1d2e3f-4a5b-4c6d-8e7f-9a0b1c2d3e4f\","
                      "\"ration_id\":\"OTHER\",\"item_id\":\"rice\",\"quantity\":1,\"direction\":\"loss\","
                      "\"reason\":\"تالف\",\"adjusted_on\":\"2026-12-01\"}\n]}}\n"
            << QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء.");
        // The row is otherwise well formed; without an id the whole file is refused, with no id
        // made up for it.
        QTest::newRow("a row without id")
            << head + "\"contractors\":[\n{\"name\":\"أ\",\"created_at\":\"2026-12-01T00:00:00Z\"}\n]}}\n"
            << QStringLiteral("في الملف صفٌّ بلا معرّف. لم يتغير شيء.");
    }

    // An import that cannot be whole writes nothing.
    void importRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        Backend b;
        Agent a = b.signUp("agent@example.com");
        Agent other = b.signUp("other@example.com");
        // The foreign row must really exist, so that the import meets an id already taken by
        // another account and not merely an unknown one.
        const QString otherContractor = b.insert(other, "contractors", {{"name", QStringLiteral("ليس له")}});
        content.replace("OTHER", otherContractor.toUtf8());
        const QString file = b.dir() + "/export.json";
        writeAll(file, content);
        const auto before = rowsSeenBy(b, a);
        const auto otherBefore = rowsSeenBy(b, other);
        QString error;
        QCOMPARE(b.server().importExport(file, a.id, &error), false);
        QCOMPARE(error, message);
        // Both accounts are compared, because a half-done import could add rows to the one it was
        // meant for or change those of the other.
        QCOMPARE(rowsSeenBy(b, a), before);
        QCOMPARE(rowsSeenBy(b, other), otherBefore);
    }
};

// Provides the main function that runs the tests. The class uses Q_OBJECT inside a .cpp file, so
// what moc generates for it has to be included after the class definition.
QTEST_MAIN(BackupTest)
#include "tst_backup.moc"
