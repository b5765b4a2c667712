/*
 * Holds the catalogue of the backend's tables as one constant list and the two lookups over it.
 * findTable turns a name into an entry of that list, and Table::column then turns a name into a
 * position among that entry's columns. Both compare whole names, case included, and report a miss
 * through their return value, so a caller has to test the result before using it. The list does
 * not change once built, so pointers and positions taken from it hold while the program runs.
 */
#include "Schema.h"

namespace sbserver {

// The result depends on the order in which tables() lists the columns: in subscribers, id is 0 and
// notes is 7. Spelling differs between tables, so created_at is 6 in items but -1 in subscribers,
// which has createdAt.
int Table::column(std::string_view n) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == n)
            return int(i);
    // Zero is a real position, that of id in each table here, so a caller must test for a negative
    // value.
    return -1;
}

const std::vector<Table> &tables()
{
    // Built on the first call; C++ makes other threads wait until it is complete. An entry gives
    // name, columns, owner, unique keys, rights and since, by position. The last two may be left
    // out and then mean All and 1, but since cannot be given without rights before it. In a column
    // the closing flags are serverTime, then localTime, so rationDate has to write false before
    // its true.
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
        {"family_notices",
         {{"id", ColType::Text, "uuid"},
          {"user_id", ColType::Text, "uuid"},
          {"subscriber_id", ColType::Text, "uuid"},
          {"ration_id", ColType::Text, "uuid"},
          {"kind", ColType::Text, "text"},
          {"channel", ColType::Text, "text"},
          {"message", ColType::Text, "text"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::UserId,
         {{"id"}},
         // A notice sent stays as it was sent.
         Read | Insert | Delete,
         3},
        {"notifications",
         {{"id", ColType::Text, "uuid"},
          {"title", ColType::Text, "text"},
          {"message", ColType::Text, "text"},
          {"created_at", ColType::Text, "timestamptz", true}},
         Owner::ReadOnly,
         {{"id"}},
         Read},
        // Written by the server alone (ChangeLog.h); its agent reads it.
        {"change_log",
         {{"id", ColType::Number, "int8"},
          {"user_id", ColType::Text, "uuid"},
          {"seq", ColType::Number, "int8"},
          {"at", ColType::Text, "timestamptz"},
          {"actor_id", ColType::Text, "uuid"},
          {"installation_id", ColType::Text, "text"},
          {"table_name", ColType::Text, "text"},
          {"row_id", ColType::Text, "text"},
          {"action", ColType::Text, "text"},
          {"fields_before", ColType::Json, "jsonb"},
          {"fields_after", ColType::Json, "jsonb"},
          {"prev_hash", ColType::Text, "text"},
          {"hash", ColType::Text, "text"},
          // What the entry is about, written with it (changelog::recordRow;
          // the entries before them by Migrations.cpp, migrateTo5).
          {"subscriber_id", ColType::Text, "text"},
          {"ration_id", ColType::Text, "text"}},
         Owner::UserId,
         {{"id"}},
         Read,
         4},
    };
    return all;
}

const Table *findTable(std::string_view name)
{
    // Bound by reference because the address handed out must be that of the list's own element; a
    // copy would be gone after its turn of the loop.
    for (const Table &t : tables())
        if (t.name == name)
            return &t;
    return nullptr;
}

} // namespace sbserver
