#pragma once

// The tables this backend serves, their columns and who may see which rows.
// Every table or column name in a request is looked up here; nothing a client
// sends is ever written into SQL text. No Qt here (shared with the fuzz target).

#include <string>
#include <string_view>
#include <vector>

namespace sbserver {

enum class ColType
{
    Text,
    Number,
    Json,
    Bool
};

struct Column
{
    std::string name;
    ColType type;
    std::string pgType;      // the type name a PostgreSQL project reports for it
    bool serverTime = false; // set by the server at insert, never by a client
    bool localTime = false;  // a date-time without zone, kept in one canonical form
};

// Which rows a signed-in agent may see and change.
enum class Owner
{
    UserId,   // user_id = agent
    Self,     // id = agent (profiles)
    Delivery, // subscriber and ration both the agent's
    ReadOnly, // every signed-in agent reads, nobody writes
};

// What a signed-in agent may do to a table at all (before row checks).
enum Right
{
    Read = 1,
    Insert = 2,
    Update = 4,
    Delete = 8,
    All = 15
};

struct Table
{
    std::string name;
    std::vector<Column> columns;
    Owner owner;
    std::vector<std::vector<std::string>> uniqueKeys; // first one is the primary key
    int rights = All;
    int since = 1;                           // the schema step that made it
    int column(std::string_view name) const; // -1 when unknown
};

const std::vector<Table> &tables();
const Table *findTable(std::string_view name);

// The schema version this program brings a database to (PRAGMA user_version):
// the last step of the ladder in Migrations.cpp.
constexpr int kSchemaVersion = 9;

} // namespace sbserver
