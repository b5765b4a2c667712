/*
 * Keeps two hand-written descriptions of the same data: the catalogue in which table and column
 * names are looked up, and the SQL that creates the SQLite database. findTable() and then
 * Table::column() lead from a name to its catalogue entry, while schemaStatements() shares nothing
 * with them in code. A column added, renamed or removed in one therefore has to be changed in the
 * other too. The tables users, sessions and refresh_tokens appear in the SQL alone, so a lookup by
 * name does not reach them. Both lists are built on first use and stay constant afterwards.
 */
#include "Schema.h"

namespace sbserver {

// Compares names exactly, case included, and returns the position in columns. On subscribers
// "phone" gives 3, but "created_at" gives -1, because that table spells it "createdAt". Callers
// must test for -1 before using the result as an index.
int Table::column(std::string_view n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == n)
            return int(i);
    return -1;
}

// A column's position here is the number column() returns, and it need not match CREATE TABLE:
// created_at of rations is at position 8 here but at 5 in the SQL. Reading rows with SELECT * and
// these positions would mix columns up.
const std::vector<Table> &tables()
{
    // Values go by position, and those left out take the defaults of the struct. After the type
    // name comes serverTime, then localTime, which is why rationDate has false, true. A table
    // without a last value gets All; profiles gets 1 + 2 + 4 = 7, so the Delete bit, 8, is
    // missing. The second key of monthly_deliveries mirrors the UNIQUE constraint in its CREATE
    // TABLE, and the two have to stay alike.
    static const std::vector<Table> all = {
        {"subscribers",
         {{"id", ColType::Text, "uuid"},
          {"user_id", ColType::Text, "uuid"},
          {"headOfHouseholdName", ColType::Text, "text"},
          {"phone", ColType::Text, "text"},
          {"rationCardNumber", ColType::Text, "text"},
          {"familyMembers", ColType::Json, "jsonb"},
          {"status", ColType::Text, "text"},
          {"notes", ColType::Text, "text"},
          {"debt_amount", ColType::Number, "numeric"},
          {"debt_notes", ColType::Text, "text"},
          {"contractor_id", ColType::Text, "uuid"},
          {"createdAt", ColType::Text, "timestamptz", true}},
         Owner::UserId,
         {{"id"}}},
        {"items",
         {{"id", ColType::Text, "uuid"},
          {"user_id", ColType::Text, "uuid"},
          {"name", ColType::Text, "text"},
          {"adultQuota", ColType::Number, "numeric"},
          {"childQuota", ColType::Number, "numeric"},
          {"unit", ColType::Text, "text"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::UserId,
         {{"id"}}},
        {"rations",
         {{"id", ColType::Text, "uuid"},
          {"user_id", ColType::Text, "uuid"},
          {"rationNumber", ColType::Text, "text"},
          {"rationDate", ColType::Text, "timestamp", false, true},
          {"yearMonth", ColType::Text, "text"},
          {"itemQuantities", ColType::Json, "jsonb"},
          {"items_snapshot", ColType::Json, "jsonb"},
          {"subscribers_snapshot", ColType::Json, "jsonb"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::UserId,
         {{"id"}}},
        {"monthly_deliveries",
         {{"id", ColType::Text, "uuid"},
          {"subscriber_id", ColType::Text, "uuid"},
          {"ration_id", ColType::Text, "uuid"},
          {"yearMonth", ColType::Text, "text"},
          {"deliveredItems", ColType::Json, "jsonb"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::Delivery,
         {{"id"}, {"subscriber_id", "ration_id"}}},
        {"contractors",
         {{"id", ColType::Text, "uuid"},
          {"user_id", ColType::Text, "uuid"},
          {"name", ColType::Text, "text"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::UserId,
         {{"id"}}},
        {"profiles",
         {{"id", ColType::Text, "uuid"},
          {"full_name", ColType::Text, "text"},
          {"phone_number", ColType::Text, "text"},
          {"agency_number", ColType::Text, "text"},
          {"address", ColType::Text, "text"},
          {"has_seen_setup_dialog", ColType::Bool, "bool"}},
         Owner::Self,
         {{"id"}},
         Read | Insert | Update},
        {"notifications",
         {{"id", ColType::Text, "uuid"},
          {"title", ColType::Text, "text"},
          {"message", ColType::Text, "text"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::ReadOnly,
         {{"id"}},
         Read},
    };
    return all;
}

// The pointer leads into the static list of tables(), so it stays valid while the program runs and
// must not be deleted. The result is nullptr for an unknown name, which includes "Items" (case
// counts) and "sessions" (not in the catalogue).
const Table *findTable(std::string_view name)
{
    for (const Table &t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

// Meant for an empty database: without IF NOT EXISTS, a statement fails where its table or index
// already exists. Order matters, since an index needs its table. Deleting a user removes the rows
// that refer to it by cascade, while deleting a contractor just empties contractor_id, but SQLite
// does either only on connections with foreign_keys switched on. deliveries_ration is needed
// beside the UNIQUE key, whose index begins with subscriber_id and so is no help in finding rows
// by ration_id alone.
const std::vector<std::string> &schemaStatements()
{
    // Columns holding numbers are declared without a type so that SQLite keeps
    // integers as integers and decimals as decimals, as they were sent.
    // Statements always name their columns, so the stored order is free: a
    // ration's snapshots (megabytes with many families) come last, and
    // reading its light columns never walks through them.
    static const std::vector<std::string> statements = {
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
    return statements;
}

} // namespace sbserver
