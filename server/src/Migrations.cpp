// The schema as a ladder of steps: step N takes a database from version N-1
// to N, in a transaction of its own that also sets PRAGMA user_version to N,
// so a database is always at one step, never between two. Db::open climbs
// whatever steps a database lacks, and refuses one past the top (made by a
// newer program). Version 0 is a new, empty file.
//
// To add a step: write migrateToN (N one more than the last) below with the
// statements that take version N-1 to N (CREATE TABLE, ALTER TABLE ... ADD
// COLUMN, CREATE INDEX, and UPDATEs to fill what they add), append it to
// kSteps, raise kSchemaVersion (Schema.h) to N, and describe the new columns
// in tables() (Schema.cpp) if clients may reach them. Never change a step
// that has shipped: databases already past it would not see the change. Keep
// tests/server/data/schema-v1.sqlite as it is, and add beside it a small file
// made by the program before your step, with a row for it in
// tst_server_schema, which opens each such file and reads its rows back.

#include "Crypto.h"
#include "Db.h"
#include "DebtBook.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace sbserver {

namespace {

// The schema as first released. Every database written before steps were
// named is at user_version 1, made by exactly these statements.
void migrateTo1(Db &db)
{
    // Columns holding numbers are declared without a type so that SQLite keeps
    // integers as integers and decimals as decimals, as they were sent.
    // Statements always name their columns, so the stored order is free: a
    // ration's snapshots (megabytes with many families) come last, and
    // reading its light columns never walks through them.
    static const char *const statements[] = {
        R"(CREATE TABLE users (
            id TEXT PRIMARY KEY,
            email TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            created_at TEXT NOT NULL,
            updated_at TEXT NOT NULL,
            confirmed_at TEXT,
            confirmation_sent_at TEXT,
            confirmation_token_hash TEXT,
            last_sign_in_at TEXT,
            user_metadata TEXT NOT NULL DEFAULT '{}'))",
        R"(CREATE TABLE sessions (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE refresh_tokens (
            token_hash TEXT PRIMARY KEY,
            session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
            revoked INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE contractors (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE subscribers (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            "headOfHouseholdName" TEXT,
            phone TEXT,
            "rationCardNumber" TEXT,
            "familyMembers" TEXT DEFAULT '[]',
            status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active','suspended','inactive')),
            notes TEXT,
            debt_amount DEFAULT 0,
            debt_notes TEXT,
            contractor_id TEXT REFERENCES contractors(id) ON DELETE SET NULL,
            "createdAt" TEXT NOT NULL))",
        R"(CREATE TABLE items (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            name TEXT,
            "adultQuota",
            "childQuota",
            unit TEXT,
            created_at TEXT NOT NULL))",
        R"(CREATE TABLE rations (
            id TEXT PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            "rationNumber" TEXT,
            "rationDate" TEXT NOT NULL,
            "yearMonth" TEXT NOT NULL,
            created_at TEXT NOT NULL,
            "itemQuantities" TEXT DEFAULT '{}',
            items_snapshot TEXT DEFAULT '{}',
            subscribers_snapshot TEXT DEFAULT '[]'))",
        R"(CREATE TABLE monthly_deliveries (
            id TEXT PRIMARY KEY,
            subscriber_id TEXT NOT NULL REFERENCES subscribers(id) ON DELETE CASCADE,
            ration_id TEXT NOT NULL REFERENCES rations(id) ON DELETE CASCADE,
            "yearMonth" TEXT,
            "deliveredItems" TEXT DEFAULT '{}',
            created_at TEXT NOT NULL,
            UNIQUE (subscriber_id, ration_id)))",
        R"(CREATE TABLE profiles (
            id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
            full_name TEXT,
            phone_number TEXT,
            agency_number TEXT,
            address TEXT,
            has_seen_setup_dialog INTEGER NOT NULL DEFAULT 0))",
        R"(CREATE TABLE notifications (
            id TEXT PRIMARY KEY,
            title TEXT,
            message TEXT,
            created_at TEXT NOT NULL))",
        R"(CREATE INDEX subscribers_owner_name ON subscribers(user_id, "headOfHouseholdName"))",
        R"(CREATE INDEX subscribers_contractor ON subscribers(contractor_id))",
        R"(CREATE INDEX items_owner ON items(user_id, created_at))",
        R"(CREATE INDEX rations_owner ON rations(user_id, created_at))",
        R"(CREATE INDEX deliveries_ration ON monthly_deliveries(ration_id))",
        R"(CREATE INDEX contractors_owner ON contractors(user_id, created_at))",
        R"(CREATE INDEX sessions_user ON sessions(user_id))",
        R"(CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id))",
    };
    for (const char *s : statements)
        db.exec(s);
}

// Every id NOT NULL: SQLite lets a TEXT PRIMARY KEY hold NULL, and such a row
// can be neither named nor linked to. SQLite cannot add the constraint to a
// column, so each table is made again with it, its rows copied (a row
// without id gets a new one), the old one dropped and the new one renamed;
// the indexes are made again on the new tables. The statements of the tables
// are those of version 1 but for NOT NULL.
void migrateTo2(Db &db)
{
    struct Rebuilt
    {
        const char *name;
        const char *columns; // as listed in its CREATE TABLE
        const char *create;  // of the table named <name>_next
    };
    static const Rebuilt tables[] = {
        {"users",
         "id, email, password_hash, created_at, updated_at, confirmed_at, confirmation_sent_at, "
         "confirmation_token_hash, last_sign_in_at, user_metadata",
         R"(CREATE TABLE users_next (
            id TEXT PRIMARY KEY NOT NULL,
            email TEXT NOT NULL UNIQUE,
            password_hash TEXT NOT NULL,
            created_at TEXT NOT NULL,
            updated_at TEXT NOT NULL,
            confirmed_at TEXT,
            confirmation_sent_at TEXT,
            confirmation_token_hash TEXT,
            last_sign_in_at TEXT,
            user_metadata TEXT NOT NULL DEFAULT '{}'))"},
        {"sessions", "id, user_id, created_at",
         R"(CREATE TABLE sessions_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            created_at TEXT NOT NULL))"},
        {"refresh_tokens", "token_hash, session_id, revoked, created_at",
         R"(CREATE TABLE refresh_tokens_next (
            token_hash TEXT PRIMARY KEY NOT NULL,
            session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
            revoked INTEGER NOT NULL DEFAULT 0,
            created_at TEXT NOT NULL))"},
        {"contractors", "id, user_id, name, created_at",
         R"(CREATE TABLE contractors_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            name TEXT NOT NULL,
            created_at TEXT NOT NULL))"},
        {"subscribers",
         "id, user_id, \"headOfHouseholdName\", phone, \"rationCardNumber\", \"familyMembers\", status, "
         "notes, "
         "debt_amount, debt_notes, contractor_id, \"createdAt\"",
         R"(CREATE TABLE subscribers_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            "headOfHouseholdName" TEXT,
            phone TEXT,
            "rationCardNumber" TEXT,
            "familyMembers" TEXT DEFAULT '[]',
            status TEXT NOT NULL DEFAULT 'active' CHECK (status IN ('active','suspended','inactive')),
            notes TEXT,
            debt_amount DEFAULT 0,
            debt_notes TEXT,
            contractor_id TEXT REFERENCES contractors(id) ON DELETE SET NULL,
            "createdAt" TEXT NOT NULL))"},
        {"items", "id, user_id, name, \"adultQuota\", \"childQuota\", unit, created_at",
         R"(CREATE TABLE items_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            name TEXT,
            "adultQuota",
            "childQuota",
            unit TEXT,
            created_at TEXT NOT NULL))"},
        {"rations",
         "id, user_id, \"rationNumber\", \"rationDate\", \"yearMonth\", created_at, \"itemQuantities\", "
         "items_snapshot, subscribers_snapshot",
         R"(CREATE TABLE rations_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            "rationNumber" TEXT,
            "rationDate" TEXT NOT NULL,
            "yearMonth" TEXT NOT NULL,
            created_at TEXT NOT NULL,
            "itemQuantities" TEXT DEFAULT '{}',
            items_snapshot TEXT DEFAULT '{}',
            subscribers_snapshot TEXT DEFAULT '[]'))"},
        {"monthly_deliveries", "id, subscriber_id, ration_id, \"yearMonth\", \"deliveredItems\", created_at",
         R"(CREATE TABLE monthly_deliveries_next (
            id TEXT PRIMARY KEY NOT NULL,
            subscriber_id TEXT NOT NULL REFERENCES subscribers(id) ON DELETE CASCADE,
            ration_id TEXT NOT NULL REFERENCES rations(id) ON DELETE CASCADE,
            "yearMonth" TEXT,
            "deliveredItems" TEXT DEFAULT '{}',
            created_at TEXT NOT NULL,
            UNIQUE (subscriber_id, ration_id)))"},
        {"profiles", "id, full_name, phone_number, agency_number, address, has_seen_setup_dialog",
         R"(CREATE TABLE profiles_next (
            id TEXT PRIMARY KEY NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            full_name TEXT,
            phone_number TEXT,
            agency_number TEXT,
            address TEXT,
            has_seen_setup_dialog INTEGER NOT NULL DEFAULT 0))"},
        {"notifications", "id, title, message, created_at",
         R"(CREATE TABLE notifications_next (
            id TEXT PRIMARY KEY NOT NULL,
            title TEXT,
            message TEXT,
            created_at TEXT NOT NULL))"},
    };
    // A version 4 uuid, for a row that had none.
    const std::string newId =
        "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || "
        "substr(hex(randomblob(2)), 2) || '-' || substr('89ab', 1 + (random() & 3), 1) || "
        "substr(hex(randomblob(2)), 2) || '-' || hex(randomblob(6)))";
    for (const Rebuilt &t : tables) {
        db.exec(t.create);
        std::string columns = t.columns;
        std::string chosen = columns;
        const std::string first = columns.substr(0, columns.find(','));
        if (first == "id")
            chosen = "coalesce(id, " + newId + ")" + columns.substr(first.size());
        db.exec(("INSERT INTO " + std::string(t.name) + "_next (" + columns + ") SELECT " + chosen +
                 " FROM " + t.name)
                    .c_str());
        db.exec(("DROP TABLE " + std::string(t.name)).c_str());
        db.exec(("ALTER TABLE " + std::string(t.name) + "_next RENAME TO " + t.name).c_str());
    }
    static const char *const indexes[] = {
        R"(CREATE INDEX subscribers_owner_name ON subscribers(user_id, "headOfHouseholdName"))",
        R"(CREATE INDEX subscribers_contractor ON subscribers(contractor_id))",
        R"(CREATE INDEX items_owner ON items(user_id, created_at))",
        R"(CREATE INDEX rations_owner ON rations(user_id, created_at))",
        R"(CREATE INDEX deliveries_ration ON monthly_deliveries(ration_id))",
        R"(CREATE INDEX contractors_owner ON contractors(user_id, created_at))",
        R"(CREATE INDEX sessions_user ON sessions(user_id))",
        R"(CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id))",
    };
    for (const char *s : indexes)
        db.exec(s);
}

// The notices sent to families (WhatsApp or SMS from the agent's own phone or
// computer): what was sent, about which ration, when. A family names its
// agent with its own id, so a notice can only name a family of the agent who
// sent it; it goes with the family.
void migrateTo3(Db &db)
{
    static const char *const statements[] = {
        R"(CREATE UNIQUE INDEX subscribers_id_owner ON subscribers(id, user_id))",
        R"(CREATE TABLE family_notices (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            subscriber_id TEXT NOT NULL,
            ration_id TEXT REFERENCES rations(id) ON DELETE SET NULL,
            kind TEXT NOT NULL CHECK (kind IN ('ration_arrived','delivery_summary','debt_reminder')),
            channel TEXT NOT NULL CHECK (channel IN ('whatsapp','sms')),
            message TEXT NOT NULL,
            created_at TEXT NOT NULL,
            FOREIGN KEY (subscriber_id, user_id) REFERENCES subscribers(id, user_id) ON DELETE CASCADE))",
        R"(CREATE INDEX family_notices_family ON family_notices(subscriber_id, created_at))",
        R"(CREATE INDEX family_notices_ration ON family_notices(ration_id))",
    };
    for (const char *s : statements)
        db.exec(s);
}

// The change record (ChangeLog.h): one chain of entries per agent, written
// by the server alone and never changed. Its rows go with their agent's
// account.
void migrateTo4(Db &db)
{
    static const char *const statements[] = {
        R"(CREATE TABLE change_log (
            id INTEGER PRIMARY KEY,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            seq INTEGER NOT NULL,
            at TEXT NOT NULL,
            actor_id TEXT,
            installation_id TEXT,
            table_name TEXT NOT NULL,
            row_id TEXT NOT NULL,
            action TEXT NOT NULL,
            fields_before TEXT,
            fields_after TEXT,
            prev_hash TEXT NOT NULL,
            hash TEXT NOT NULL,
            UNIQUE (user_id, seq)))",
        R"(CREATE INDEX change_log_row ON change_log(user_id, table_name, row_id))",
    };
    for (const char *s : statements)
        db.exec(s);
}

// Stock adjustments: what was lost or found of a ration's material, with its
// reason; they go with their ration. And what the agent saw of each material
// when a ration's batch arrived.
void migrateTo5(Db &db)
{
    static const char *const statements[] = {
        R"(CREATE TABLE stock_adjustments (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            ration_id TEXT NOT NULL REFERENCES rations(id) ON DELETE CASCADE,
            item_id TEXT NOT NULL,
            quantity NOT NULL CHECK (typeof(quantity) IN ('integer', 'real') AND quantity > 0),
            direction TEXT NOT NULL CHECK (direction IN ('loss', 'found')),
            reason TEXT NOT NULL CHECK (reason IN ('تالف', 'نقص عند الاستلام', 'مفقود', 'فائض', 'أخرى')),
            note TEXT NOT NULL DEFAULT '',
            adjusted_on TEXT NOT NULL DEFAULT (date('now', 'localtime')),
            created_by TEXT,
            installation_id TEXT,
            created_at TEXT NOT NULL,
            CHECK (reason = 'أخرى' OR (reason = 'فائض' AND direction = 'found') OR
                   (reason IN ('تالف', 'نقص عند الاستلام', 'مفقود') AND direction = 'loss'))))",
        R"(CREATE INDEX stock_adjustments_ration ON stock_adjustments(ration_id, created_at))",
        R"(ALTER TABLE rations ADD COLUMN arrival_notes)",
    };
    for (const char *s : statements)
        db.exec(s);
}

// The people a family allows to collect its ration (a son, a neighbour), and
// every hand-over: what was handed or taken back, to whom, by the counter or
// a contractor, from which computer. Both go with their family. Hand-overs
// are written by the merge and the undo alone, in their transaction; a
// collector or contractor removed later leaves the name as it was then.
void migrateTo6(Db &db)
{
    static const char *const statements[] = {
        R"(CREATE TABLE family_collectors (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            subscriber_id TEXT NOT NULL,
            name TEXT NOT NULL CHECK (trim(name) <> ''),
            relation TEXT,
            phone TEXT,
            id_number TEXT,
            note TEXT,
            valid_until TEXT CHECK (valid_until IS NULL OR date(valid_until) IS valid_until),
            created_at TEXT NOT NULL,
            FOREIGN KEY (subscriber_id, user_id) REFERENCES subscribers(id, user_id) ON DELETE CASCADE))",
        R"(CREATE INDEX family_collectors_family ON family_collectors(subscriber_id, created_at))",
        R"(CREATE TABLE handovers (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            subscriber_id TEXT NOT NULL,
            ration_id TEXT NOT NULL REFERENCES rations(id) ON DELETE CASCADE,
            action TEXT NOT NULL CHECK (action IN ('handed','taken_back')),
            items TEXT NOT NULL DEFAULT '{}',
            collected_kind TEXT CHECK (collected_kind IN ('head','collector','other','contractor')),
            collector_id TEXT REFERENCES family_collectors(id) ON DELETE SET NULL,
            collected_name TEXT,
            contractor_id TEXT REFERENCES contractors(id) ON DELETE SET NULL,
            via TEXT NOT NULL CHECK (via IN ('counter','contractor')),
            installation_id TEXT,
            created_at TEXT NOT NULL,
            FOREIGN KEY (subscriber_id, user_id) REFERENCES subscribers(id, user_id) ON DELETE CASCADE))",
        R"(CREATE INDEX handovers_family ON handovers(subscriber_id, created_at))",
        R"(CREATE INDEX handovers_ration ON handovers(ration_id))",
    };
    for (const char *s : statements)
        db.exec(s);
}

// A ration closed and reopened (RationLock.h): when and by whom it was
// closed, and when, by whom and why it was last reopened; its earlier closes
// and reopens are entries of the change record. The table is made again so
// that the new columns come before the snapshots, which stay last: reading a
// column stored after a ration's copy of its families would walk through all
// of it. A column an earlier step added to the table (ALTER TABLE ... ADD
// COLUMN, so after the snapshots) is carried over with its type and default,
// and now comes before them too.
void migrateTo7(Db &db)
{
    static const char *const known[] = {
        "id",         "user_id",        "rationNumber",   "rationDate",          "yearMonth",
        "created_at", "itemQuantities", "items_snapshot", "subscribers_snapshot"};
    std::string carried, carriedDeclared;
    sqlite3_stmt *info =
        db.prepare("SELECT name, type, dflt_value FROM pragma_table_info('rations') ORDER BY cid");
    while (sqlite3_step(info) == SQLITE_ROW) {
        const auto text = [&](int i) {
            const unsigned char *v = sqlite3_column_text(info, i);
            return v ? std::string(reinterpret_cast<const char *>(v)) : std::string();
        };
        const std::string name = text(0);
        if (std::find(std::begin(known), std::end(known), name) != std::end(known))
            continue;
        carried += ", " + quoteIdent(name);
        carriedDeclared += ",\n            " + quoteIdent(name) + (text(1).empty() ? "" : " " + text(1)) +
                           (sqlite3_column_type(info, 2) == SQLITE_NULL ? "" : " DEFAULT " + text(2));
    }
    sqlite3_reset(info);
    db.exec((R"(CREATE TABLE rations_next (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            "rationNumber" TEXT,
            "rationDate" TEXT NOT NULL,
            "yearMonth" TEXT NOT NULL,
            created_at TEXT NOT NULL,
            "itemQuantities" TEXT DEFAULT '{}')" +
             carriedDeclared + R"(,
            closed_at TEXT,
            closed_by TEXT,
            reopened_at TEXT,
            reopened_by TEXT,
            reopen_reason TEXT,
            items_snapshot TEXT DEFAULT '{}',
            subscribers_snapshot TEXT DEFAULT '[]'))")
                .c_str());
    const std::string columns =
        R"(id, user_id, "rationNumber", "rationDate", "yearMonth", created_at, "itemQuantities")" + carried +
        ", items_snapshot, subscribers_snapshot";
    db.exec(("INSERT INTO rations_next (" + columns + ") SELECT " + columns + " FROM rations").c_str());
    db.exec("DROP TABLE rations");
    db.exec("ALTER TABLE rations_next RENAME TO rations");
    db.exec(R"(CREATE INDEX rations_owner ON rations(user_id, created_at))");
}

// The debt book (DebtBook.h): every change of a family's debt an entry, the
// entries always summing to debt_amount. A family that owes (or is owed)
// already gets its opening entry here, so the book holds from the first day.
// Entries go with their family.
void migrateTo8(Db &db)
{
    static const char *const statements[] = {
        R"(CREATE TABLE debt_entries (
            id TEXT PRIMARY KEY NOT NULL,
            user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
            subscriber_id TEXT NOT NULL,
            kind TEXT NOT NULL CHECK (kind IN ('opening','charge','payment')),
            amount NOT NULL CHECK (amount > 0),
            balance_after NOT NULL,
            entry_date TEXT NOT NULL,
            note TEXT,
            created_at TEXT NOT NULL,
            actor_id TEXT,
            installation_id TEXT,
            FOREIGN KEY (subscriber_id, user_id) REFERENCES subscribers(id, user_id) ON DELETE CASCADE))",
        R"(CREATE INDEX debt_entries_family ON debt_entries(subscriber_id, created_at))",
        R"(CREATE INDEX debt_entries_owner ON debt_entries(user_id, created_at))",
    };
    for (const char *s : statements)
        db.exec(s);
    // In SQL alone, so that the step reads only the columns it knows of
    // whatever later steps add. A debt below zero (money paid ahead) opens as
    // a payment: an entry's amount is always above zero.
    db.run(R"(INSERT INTO debt_entries (id, user_id, subscriber_id, kind, amount, balance_after, entry_date,
                                        created_at)
              SELECT lower(hex(randomblob(4))) || '-' || lower(hex(randomblob(2))) || '-4' ||
                     substr(lower(hex(randomblob(2))), 2) || '-' || substr('89ab', 1 + abs(random()) % 4, 1) ||
                     substr(lower(hex(randomblob(2))), 2) || '-' || lower(hex(randomblob(6))),
                     user_id, id, CASE WHEN debt_amount > 0 THEN 'opening' ELSE 'payment' END,
                     abs(debt_amount), debt_amount, ?1, ?2
                FROM subscribers
               WHERE debt_amount IS NOT NULL AND debt_amount <> 0)",
           {debtbook::today(), isoNow()});
}

// What each entry of the change record is about, for the history screens:
// the family and the ration. New entries are written with them
// (changelog::recordRow: a family's or a ration's own row, else the family
// and ration the row names); the entries already written are filled here as
// the hosted project's migration fills them: from their own fields, else from
// an earlier entry of the same row, else from the delivery record as it
// stands. The two columns index the record and stay outside its hash; the
// other indexes serve a search (a family's additions and deletions) and a
// span of days.
void migrateTo9(Db &db)
{
    const auto about = [](const std::string &own, const std::string &field) {
        const std::string fields = "coalesce(json_extract(c.fields_after, '$." + field +
                                   "'), json_extract(c.fields_before, '$." + field + "'))";
        return "CASE WHEN change_log.table_name = '" + own + "' THEN change_log.row_id ELSE coalesce(" +
               "json_extract(change_log.fields_after, '$." + field +
               "'), json_extract(change_log.fields_before, '$." + field + "'), (SELECT " + fields +
               " FROM change_log c WHERE c.user_id = change_log.user_id AND c.table_name = "
               "change_log.table_name"
               " AND c.row_id = change_log.row_id AND c.id <> change_log.id AND " +
               fields + " IS NOT NULL ORDER BY c.seq DESC LIMIT 1), (SELECT m." + field +
               " FROM monthly_deliveries m WHERE change_log.table_name = 'monthly_deliveries'"
               " AND m.id = change_log.row_id)) END";
    };
    db.exec("ALTER TABLE change_log ADD COLUMN subscriber_id TEXT");
    db.exec("ALTER TABLE change_log ADD COLUMN ration_id TEXT");
    db.exec(("UPDATE change_log SET subscriber_id = " + about("subscribers", "subscriber_id") +
             ", ration_id = " + about("rations", "ration_id"))
                .c_str());
    db.exec("CREATE INDEX change_log_family ON change_log(user_id, subscriber_id, seq)");
    db.exec("CREATE INDEX change_log_ration ON change_log(user_id, ration_id, seq)");
    db.exec("CREATE INDEX change_log_time ON change_log(user_id, at)");
    db.exec("CREATE INDEX change_log_kind ON change_log(user_id, table_name, action)");
}

using Step = void (*)(Db &);
// kSteps[N - 1] takes the database to version N.
constexpr Step kSteps[] = {migrateTo1, migrateTo2, migrateTo3, migrateTo4, migrateTo5,
                           migrateTo6, migrateTo7, migrateTo8, migrateTo9};
static_assert(std::size(kSteps) == kSchemaVersion, "kSchemaVersion (Schema.h) names the last step");

} // namespace

void migrateSchema(Db &db, int from, int to)
{
    // A step may make a table again: its old one is dropped while other
    // tables still refer to it, so foreign keys are off during a step (they
    // cannot be switched inside a transaction) and checked whole before it
    // commits.
    sqlite3_stmt *st = db.prepare("PRAGMA foreign_keys");
    const bool foreignKeys = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) != 0;
    sqlite3_reset(st);
    struct Restore
    {
        Db &db;
        bool on;
        ~Restore()
        {
            if (on)
                sqlite3_exec(db.handle(), "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
        }
    } restore{db, foreignKeys};
    db.exec("PRAGMA foreign_keys=OFF");
    // A negative version is no step of ours: climbed from the start, as an
    // empty file is.
    for (int version = std::max(from, 0) + 1; version <= std::min(to, kSchemaVersion); ++version) {
        Transaction tx(db);
        kSteps[version - 1](db);
        sqlite3_stmt *check = db.prepare("PRAGMA foreign_key_check");
        const int rc = sqlite3_step(check);
        sqlite3_reset(check);
        if (rc == SQLITE_ROW)
            throw DbError{SQLITE_CONSTRAINT_FOREIGNKEY,
                          "schema step " + std::to_string(version) + " would leave a row linked to nothing"};
        db.exec(("PRAGMA user_version=" + std::to_string(version)).c_str());
        tx.commit();
    }
}

} // namespace sbserver
