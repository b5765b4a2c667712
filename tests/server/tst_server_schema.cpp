// Databases written by earlier versions of the program open with today's
// schema ladder: each committed file is copied to a temporary folder, opened,
// and its rows read back through the server. Every file under data/ holds the
// same rows: the agent agent@example.org (password secret123) with his
// profile, a contractor, a family, a material, a ration with both snapshots, a
// delivery, and a notification.

#include "Backup.h"
#include "Db.h"
#include "LocalBackend.h"
#include "Schema.h"
#include "ServerFixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <sqlite3.h>

namespace {

QByteArray digest(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A copy of a committed database in `dir`, writable by its owner.
QString copyOf(const QString &name, const QTemporaryDir &dir)
{
    const QString target = dir.filePath(name);
    QFile::remove(target);
    if (!QFile::copy(QStringLiteral(SERVER_TEST_DATA "/") + name, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Runs one statement on its own connection; the first column of its first row.
QByteArray scalar(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QByteArray out;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            out = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out;
}

// What the schema is, as SQLite keeps it: every table, index and its text.
QByteArray schemaOf(const QString &path)
{
    return scalar(path,
                  "SELECT group_concat(type || ' ' || name || ' ' || tbl_name || ' ' || ifnull(sql, ''), "
                  "char(10)) FROM (SELECT * FROM sqlite_master ORDER BY type, name)");
}

std::unique_ptr<sbserver::LocalBackend> serve(const QString &database, const QString &dataDir, QString *error)
{
    sbserver::ServerOptions o;
    o.databasePath = database;
    o.dataDir = dataDir;
    o.dailySnapshots = false;
    auto backend = std::make_unique<sbserver::LocalBackend>(o);
    if (!backend->start(error))
        return nullptr;
    return backend;
}

} // namespace

class ServerSchema : public QObject
{
    Q_OBJECT

    static void committedFiles()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("version");
        QTest::newRow("first schema") << QStringLiteral("schema-v1.sqlite") << 1;
    }

private Q_SLOTS:
    void openingLeavesTheFileAsItWas_data() { committedFiles(); }
    void openingLeavesTheFileAsItWas()
    {
        QFETCH(QString, file);
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = copyOf(file, dir);
        QVERIFY(!path.isEmpty());
        const QByteArray before = digest(path);
        {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        }
        if (version == sbserver::kSchemaVersion)
            QCOMPARE(digest(path), before); // nothing to climb: not a byte written
        QCOMPARE(scalar(path, "PRAGMA user_version").toInt(), sbserver::kSchemaVersion);
    }

    // The ladder climbed from an empty file and from each committed file
    // makes one schema, byte for byte as SQLite keeps it: what a restore
    // compares a backup's database with.
    void newDatabaseHasTheClimbedSchema_data() { committedFiles(); }
    void newDatabaseHasTheClimbedSchema()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString made = dir.filePath(QStringLiteral("new.db"));
        const QString committed = copyOf(file, dir);
        for (const QString &path : {made, committed}) {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        }
        QCOMPARE(scalar(made, "PRAGMA user_version").toInt(), sbserver::kSchemaVersion);
        QVERIFY(!schemaOf(made).isEmpty());
        QCOMPARE(schemaOf(made), schemaOf(committed));
        QCOMPARE(scalar(committed, "PRAGMA foreign_key_check"), QByteArray());
        // A ration's copies of its materials and families stay stored last,
        // after the columns later steps added.
        QCOMPARE(scalar(committed,
                        "SELECT group_concat(name) FROM (SELECT name FROM pragma_table_info('rations') "
                        "ORDER BY cid DESC LIMIT 2)"),
                 QByteArray("subscribers_snapshot,items_snapshot"));
    }

    // A column a step before the closing of rations added to them (after
    // the snapshots) is carried through that step's remaking of the table,
    // its values kept and stored before the snapshots.
    void aColumnAddedToRationsIsCarried()
    {
        // The step that closes rations (migrateTo7 in Migrations.cpp).
        constexpr int closingStep = 7;
        QTemporaryDir dir;
        const std::string path = dir.filePath(QStringLiteral("climb.db")).toStdString();
        QFile empty(QString::fromStdString(path)); // an empty file is an empty database
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.openAsIs(path, error), error.c_str());
            sbserver::migrateSchema(db, 0, closingStep - 1);
            db.exec("INSERT INTO users (id, email, password_hash, created_at, updated_at) "
                    "VALUES ('u', 'a@example.test', 'x', '2026-01-01', '2026-01-01')");
            db.exec("INSERT INTO rations (id, user_id, \"rationDate\", \"yearMonth\", created_at) "
                    "VALUES ('r', 'u', '2026-01-01T00:00:00', '2026-01', '2026-01-01')");
            // arrival_notes came with an earlier step; one more, with a default.
            db.exec("ALTER TABLE rations ADD COLUMN counted INTEGER DEFAULT 7");
            db.exec("UPDATE rations SET arrival_notes = '{\"rice\":\"كيس ممزق\"}'");
            sbserver::migrateSchema(db, closingStep - 1, closingStep);
        }
        const QString file = QString::fromStdString(path);
        QCOMPARE(
            scalar(file,
                   "SELECT arrival_notes || ' ' || counted || ' ' || ifnull(closed_at, 'open') FROM rations"),
            QByteArray("{\"rice\":\"كيس ممزق\"} 7 open"));
        QCOMPARE(scalar(file, "SELECT group_concat(name) FROM (SELECT name FROM pragma_table_info('rations') "
                              "ORDER BY cid DESC LIMIT 2)"),
                 QByteArray("subscribers_snapshot,items_snapshot"));
        QCOMPARE(scalar(file, "SELECT dflt_value FROM pragma_table_info('rations') WHERE name = 'counted'"),
                 QByteArray("7"));
    }

    // Every id is NOT NULL from version 2: a row a version-1 file holds
    // without id gets one as the file climbs, and none can be written so
    // after.
    void idsAreNeverNull()
    {
        QTemporaryDir dir;
        const QString path = copyOf(QStringLiteral("schema-v1.sqlite"), dir);
        QVERIFY(!path.isEmpty());
        scalar(path, "INSERT INTO notifications (id, title, message, created_at) "
                     "VALUES (NULL, 'بلا معرّف', 'نص', '2026-12-01T00:00:00Z')");
        QCOMPARE(scalar(path, "SELECT count(*) FROM notifications WHERE id IS NULL"), QByteArray("1"));
        sbserver::Db db;
        std::string error;
        QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        QCOMPARE(scalar(path, "SELECT count(*) FROM notifications WHERE id IS NULL"), QByteArray("0"));
        QVERIFY(QUuid::fromString(
                    QString::fromUtf8(scalar(path, "SELECT id FROM notifications WHERE title = 'بلا معرّف'")))
                    .version() == QUuid::Random);
        for (const char *table : {"contractors", "subscribers", "items", "rations", "monthly_deliveries",
                                  "profiles", "notifications", "users", "sessions"}) {
            const QByteArray notNull =
                scalar(path, QByteArray("SELECT \"notnull\" FROM pragma_table_info('") + table +
                                 "') WHERE name = 'id'");
            QVERIFY2(notNull == "1", table);
        }
    }

    // The step that makes the debt book opens it with every debt already
    // there, so the book sums to each family's debt from the first day: a
    // debt owed opens as itself, money paid ahead as a payment, no debt as
    // no entry. A later debt card's save then adds only its difference.
    void theDebtBookOpensWithTheDebtsThere()
    {
        QTemporaryDir dir;
        const QString path = copyOf(QStringLiteral("schema-v1.sqlite"), dir);
        QVERIFY(!path.isEmpty());
        scalar(path,
               "INSERT INTO subscribers (id, user_id, \"headOfHouseholdName\", debt_amount, \"createdAt\") "
               "SELECT 'a0000000-0000-4000-8000-000000000001', user_id, 'سلفة', -400, \"createdAt\" "
               "FROM subscribers LIMIT 1");
        scalar(path,
               "INSERT INTO subscribers (id, user_id, \"headOfHouseholdName\", debt_amount, \"createdAt\") "
               "SELECT 'a0000000-0000-4000-8000-000000000002', user_id, 'بلا دين', 0, \"createdAt\" "
               "FROM subscribers LIMIT 1");
        {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        }
        QCOMPARE(scalar(path,
                        "SELECT group_concat(line, ';') FROM (SELECT s.\"headOfHouseholdName\" || '|' || "
                        "e.kind || '|' || e.amount || '|' || e.balance_after || '|' || "
                        "(e.user_id = s.user_id) AS line FROM debt_entries e JOIN subscribers s "
                        "ON s.id = e.subscriber_id ORDER BY s.\"headOfHouseholdName\")"),
                 QByteArray("سلفة|payment|400|-400|1;علي حسن|opening|2.5|2.5|1"));
        QVERIFY(QUuid::fromString(QString::fromUtf8(scalar(path, "SELECT id FROM debt_entries LIMIT 1")))
                    .version() == QUuid::Random);
    }

    void rowsReadBackThroughTheServer_data() { committedFiles(); }
    void rowsReadBackThroughTheServer()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = copyOf(file, dir);
        QVERIFY(!path.isEmpty());
        QString error;
        auto backend = serve(path, dir.path(), &error);
        QVERIFY2(backend, qPrintable(error));
        const QByteArray key = backend->anonKey().toUtf8();
        HttpClient http(backend->baseUrl());
        const Reply signIn = http.request("POST", "/auth/v1/token?grant_type=password",
                                          {{"apikey", key}, {"Content-Type", "application/json"}},
                                          "{\"email\":\"agent@example.org\",\"password\":\"secret123\"}");
        QCOMPARE(signIn.status, 200);
        const QByteArray token = signIn.json().toObject().value("access_token").toString().toUtf8();
        const QString agent = signIn.json().toObject().value("user").toObject().value("id").toString();
        QVERIFY(!agent.isEmpty());
        auto get = [&](const QByteArray &table) {
            const Reply r = http.request("GET", "/rest/v1/" + table + "?select=*",
                                         {{"apikey", key}, {"Authorization", "Bearer " + token}});
            return r;
        };
        auto only = [](const Reply &r) { return r.json().toArray().at(0).toObject(); };

        const Reply contractors = get("contractors");
        QCOMPARE(contractors.status, 200);
        QCOMPARE(contractors.json().toArray().size(), 1);
        const QJsonObject contractor = only(contractors);
        QCOMPARE(contractor.value("name").toString(), QStringLiteral("مقاول الحي"));
        QCOMPARE(contractor.value("user_id").toString(), agent);

        const Reply families = get("subscribers");
        QCOMPARE(families.json().toArray().size(), 1);
        const QJsonObject family = only(families);
        QCOMPARE(family.value("headOfHouseholdName").toString(), QStringLiteral("علي حسن"));
        QCOMPARE(family.value("status").toString(), QStringLiteral("active"));
        QCOMPARE(family.value("debt_amount").toDouble(), 2.5);
        QCOMPARE(family.value("contractor_id").toString(), contractor.value("id").toString());
        // JSON columns come back as they were stored.
        QVERIFY(families.body.contains("\"familyMembers\":[{\"name\":\"زينب\",\"type\":\"adult\"},{\"name\":"
                                       "\"حسين\",\"type\":\"child\"}]"));

        const Reply items = get("items");
        QCOMPARE(items.json().toArray().size(), 1);
        const QJsonObject item = only(items);
        QCOMPARE(item.value("name").toString(), QStringLiteral("طحين"));
        QVERIFY(items.body.contains("\"adultQuota\":9,\"childQuota\":4.5,\"unit\":\"كغم\""));
        const QByteArray itemId = item.value("id").toString().toUtf8();
        const QByteArray familyId = family.value("id").toString().toUtf8();

        const Reply rations = get("rations");
        QCOMPARE(rations.json().toArray().size(), 1);
        const QJsonObject ration = only(rations);
        QCOMPARE(ration.value("rationDate").toString(), QStringLiteral("2026-12-01T00:00:00"));
        const QByteArray entry =
            "{\"id\":\"" + familyId + "\",\"headOfHouseholdName\":\"علي حسن\",\"debt_amount\":2.50}";
        QVERIFY(rations.body.contains("\"subscribers_snapshot\":[" + entry + "]"));
        QVERIFY(rations.body.contains(
            "\"items_snapshot\":{\"" + itemId +
            "\":{\"name\":\"طحين\",\"adultQuota\":9,\"childQuota\":4.5,\"unit\":\"كغم\"}}"));
        QVERIFY(rations.body.contains("\"itemQuantities\":{\"" + itemId + "\":10.0}"));
        // A ration recorded before rations were closed is open.
        for (const char *state : {"closed_at", "closed_by", "reopened_at", "reopened_by", "reopen_reason"})
            QVERIFY2(ration.contains(QLatin1String(state)) && ration.value(QLatin1String(state)).isNull(),
                     state);

        const Reply deliveries = get("monthly_deliveries");
        QCOMPARE(deliveries.json().toArray().size(), 1);
        const QJsonObject delivery = only(deliveries);
        QCOMPARE(delivery.value("subscriber_id").toString().toUtf8(), familyId);
        QCOMPARE(delivery.value("ration_id").toString(), ration.value("id").toString());
        QVERIFY(deliveries.body.contains("\"deliveredItems\":{\"" + itemId + "\":10.0}"));

        const QJsonObject profile = only(get("profiles"));
        QCOMPARE(profile.value("id").toString(), agent);
        QCOMPARE(profile.value("full_name").toString(), QStringLiteral("وكيل التجربة"));
        QCOMPARE(profile.value("has_seen_setup_dialog").toBool(), true);

        QCOMPARE(only(get("notifications")).value("title").toString(), QStringLiteral("تحديث جديد"));

        const Reply picked = http.request(
            "POST", "/rest/v1/rpc/get_ration_subscriber_entry",
            {{"apikey", key}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
            "{\"p_ration_id\":\"" + ration.value("id").toString().toUtf8() + "\",\"p_subscriber_id\":\"" +
                familyId + "\"}");
        QCOMPARE(picked.status, 200);
        QCOMPARE(picked.body, entry);

        // The notices climbed in empty; one is kept with the family.
        QCOMPARE(get("family_notices").json().toArray().size(), 0);
        const Reply told = http.request(
            "POST", "/rest/v1/family_notices",
            {{"apikey", key}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
            "{\"user_id\":\"" + agent.toUtf8() + "\",\"subscriber_id\":\"" + familyId +
                "\",\"ration_id\":\"" + ration.value("id").toString().toUtf8() +
                "\",\"kind\":\"ration_arrived\",\"channel\":\"whatsapp\",\"message\":\"وصلت الحصة\"}");
        QCOMPARE(told.status, 201);
        QCOMPARE(only(get("family_notices")).value("subscriber_id").toString().toUtf8(), familyId);

        // The collectors and the hand-overs climbed in empty; a collector is
        // kept with the family, and a merge keeps its hand-over.
        QCOMPARE(get("family_collectors").json().toArray().size(), 0);
        QCOMPARE(get("handovers").json().toArray().size(), 0);
        const Reply collector = http.request(
            "POST", "/rest/v1/family_collectors",
            {{"apikey", key}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
            "{\"subscriber_id\":\"" + familyId + "\",\"name\":\"حسين\",\"valid_until\":\"2027-12-31\"}");
        QCOMPARE(collector.status, 201);
        QCOMPARE(only(get("family_collectors")).value("valid_until").toString(),
                 QStringLiteral("2027-12-31"));

        // And it takes writes.
        const Reply added = http.request(
            "POST", "/rest/v1/items",
            {{"apikey", key}, {"Authorization", "Bearer " + token}, {"Content-Type", "application/json"}},
            "{\"name\":\"سكر\"}");
        QCOMPARE(added.status, 201);
        QCOMPARE(get("items").json().toArray().size(), 2);
    }

    // A backup taken of a database at an earlier step restores: its schema
    // is that step's, and climbed it is today's.
    void earlierBackupRestores_data() { committedFiles(); }
    void earlierBackupRestores()
    {
        QFETCH(QString, file);
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = copyOf(file, dir);
        QVERIFY(!path.isEmpty());
        const QString backup = dir.filePath(QStringLiteral("earlier.sunbulon-backup"));
        sbserver::BackupInfo info;
        QString error;
        QVERIFY2(sbserver::writeBackup(path, backup, &info, &error), qPrintable(error));
        QCOMPARE(info.schemaVersion, version);
        const QString database = dir.filePath(QStringLiteral("restored.sqlite"));
        {
            sbserver::Db db;
            std::string made;
            QVERIFY2(db.open(database.toStdString(), made), made.c_str());
        }
        QString kept;
        QVERIFY2(
            sbserver::restoreBackup(backup, database, dir.filePath(QStringLiteral("backups")), &kept, &error),
            qPrintable(error));
        QCOMPARE(scalar(database, "PRAGMA user_version").toInt(), sbserver::kSchemaVersion);
        QCOMPARE(scalar(database, "SELECT title FROM notifications"), QStringLiteral("تحديث جديد").toUtf8());
    }

    // The step that names what each entry of the change record is about
    // fills the entries written before it: a family's and a ration's own
    // entries, a delivery record's from its fields, from an earlier entry of
    // the same record (an update names neither), or from the record as it
    // stands; an entry about neither names nothing.
    void theStepNamesWhatEarlierEntriesAreAbout()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.db"));
        {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        }
        // The rows as a database one step before held them.
        const QByteArray sql = R"(
            DROP INDEX change_log_family;
            DROP INDEX change_log_ration;
            DROP INDEX change_log_time;
            DROP INDEX change_log_kind;
            ALTER TABLE change_log DROP COLUMN subscriber_id;
            ALTER TABLE change_log DROP COLUMN ration_id;
            INSERT INTO users (id, email, password_hash, created_at, updated_at) VALUES ('u', 'a@b.c', 'x', 't', 't');
            INSERT INTO subscribers (id, user_id, "createdAt") VALUES ('s1', 'u', 't');
            INSERT INTO rations (id, user_id, "rationDate", "yearMonth", created_at) VALUES ('r1', 'u', 't', 'm', 't');
            INSERT INTO monthly_deliveries (id, subscriber_id, ration_id, created_at) VALUES ('d2', 's1', 'r1', 't');
            INSERT INTO change_log (user_id, seq, at, table_name, row_id, action, fields_before, fields_after,
                                    prev_hash, hash) VALUES
              ('u', 1, 't', 'subscribers', 's1', 'insert', NULL, '{"id": "s1"}', 'p', 'h'),
              ('u', 2, 't', 'rations', 'r1', 'insert', NULL, '{"id": "r1"}', 'p', 'h'),
              ('u', 3, 't', 'monthly_deliveries', 'd1', 'insert', NULL,
               '{"id": "d1", "ration_id": "r1", "subscriber_id": "s1"}', 'p', 'h'),
              ('u', 4, 't', 'monthly_deliveries', 'd1', 'update', '{"deliveredItems": {}}',
               '{"deliveredItems": {"x": true}}', 'p', 'h'),
              ('u', 5, 't', 'monthly_deliveries', 'd2', 'update', '{"deliveredItems": {}}',
               '{"deliveredItems": {"x": true}}', 'p', 'h'),
              ('u', 6, 't', 'items', 'i1', 'insert', NULL, '{"id": "i1"}', 'p', 'h');
            PRAGMA user_version=)" +
                               QByteArray::number(sbserver::kSchemaVersion - 1);
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        char *why = nullptr;
        const int rc = sqlite3_exec(raw, sql.constData(), nullptr, nullptr, &why);
        const QByteArray reason = why ? QByteArray(why) : QByteArray();
        sqlite3_free(why);
        sqlite3_close(raw);
        QVERIFY2(rc == SQLITE_OK, reason.constData());

        {
            sbserver::Db db;
            std::string error;
            QVERIFY2(db.open(path.toStdString(), error), error.c_str());
        }
        QCOMPARE(scalar(path, "SELECT group_concat(seq || ':' || coalesce(subscriber_id, '-') || '/' || "
                              "coalesce(ration_id, '-'), ' ') FROM (SELECT * FROM change_log ORDER BY seq)"),
                 QByteArray("1:s1/- 2:-/r1 3:s1/r1 4:s1/r1 5:s1/r1 6:-/-"));
    }

    // A database from a newer program is refused whole, with a reason, and
    // left as it was.
    void newerDatabaseIsRefused()
    {
        QTemporaryDir dir;
        const QString path = copyOf(QStringLiteral("schema-v1.sqlite"), dir);
        QVERIFY(!path.isEmpty());
        const QByteArray raise = "PRAGMA user_version=" + QByteArray::number(sbserver::kSchemaVersion + 1);
        scalar(path, raise.constData());
        QCOMPARE(scalar(path, "PRAGMA user_version").toInt(), sbserver::kSchemaVersion + 1);
        const QByteArray before = digest(path);

        sbserver::Db db;
        std::string direct;
        QVERIFY(!db.open(path.toStdString(), direct));
        QCOMPARE(QString::fromStdString(direct),
                 QStringLiteral("the database was made by a newer version of this program"));
        QString error;
        QVERIFY(!serve(path, dir.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("newer version")), qPrintable(error));
        QCOMPARE(digest(path), before);
        QCOMPARE(scalar(path, "PRAGMA user_version").toInt(), sbserver::kSchemaVersion + 1);
    }
};

QTEST_GUILESS_MAIN(ServerSchema)
#include "tst_server_schema.moc"
