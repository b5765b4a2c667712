#pragma once

// The change record: one entry for every change to an agent's rows (families,
// materials, rations, delivery records, contractors), written in the same
// transaction as the change, never altered afterwards. Each agent's entries
// form one chain: entry N carries seq N and the hash of entry N-1, so an entry
// edited, removed or slipped in between is found by walking the chain.
//
// The hash, the same on both backends (a hosted project computes it in SQL,
// supabase/migrations):
//
//   hash = lower-case hex SHA-256 of the UTF-8 bytes of prev_hash || canonical
//
// where prev_hash is the previous entry's hash (64 zeros for an agent's first
// entry) and canonical is the entry as one JSON object of the keys at, seq,
// after, action, before, row_id, user_id, actor_id, table_name and
// installation_id, written as PostgreSQL writes a jsonb value as text (a
// hosted project has it in one cast):
//   - object keys the shorter first, then by their UTF-8 bytes, at every
//     depth; a repeated key keeps its last value;
//   - ", " between members and elements, ": " after a key, no other blank;
//   - strings escaped as JSON requires and no more: \" \\ \b \f \n \r \t,
//     other bytes below 0x20 as \u00xx (lower-case hex), the rest as it is;
//   - numbers as plain decimals, as numeric prints the text they came in: no
//     exponent, no leading zeros, as many digits after the point as the text
//     had less its exponent (2.50 stays 2.50, 1e2 is 100, 1.0e-2 is 0.010),
//     no sign on zero; a stored double is first written in its shortest form;
//   - at in UTC as 2027-01-02T03:04:05.123456Z (always six digits).
// `before` and `after` are the row's fields: the whole row for an insert
// (after) or a delete (before), only the fields that changed for an update,
// without a ration's copy of its families (subscribers_snapshot, recorded by
// the families' own entries).

#include "Db.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sbserver {

struct ChangeEvent;
struct Context;
struct HttpRequest;
struct Table;

namespace json {
struct Value;
}

namespace changelog {

// The header the application names its installation in (a uuid).
constexpr const char *kInstallationHeader = "x-sunbulon-installation";
constexpr const char *kFirstPrevious = "0000000000000000000000000000000000000000000000000000000000000000";

struct Entry
{
    std::string userId;         // whose chain
    int64_t seq = 0;            // 1, 2, ... in the chain
    std::string at;             // canonical time
    std::string actorId;        // the account that made it; empty: null
    std::string installationId; // empty: null
    std::string table;
    std::string rowId;
    std::string action;       // insert, update, delete
    std::string before;       // canonical JSON; empty: null
    std::string after;        // canonical JSON; empty: null
    std::string previousHash; // prev_hash
};

void appendCanonical(std::string &out, const json::Value &v);
// A number's text (JSON or what a double prints) as a canonical decimal.
std::string canonicalNumber(std::string_view text);
std::string canonicalEntry(const Entry &e);
std::string entryHash(const Entry &e);

// The installation a request names in kInstallationHeader, lower case; empty
// when it names none or no uuid.
std::string installationOf(const HttpRequest &r);

// Whether a table's rows are recorded.
bool recorded(const Table &t);

// Who made a request's changes: the signed-in account (empty for none) and
// the installation its header names (empty when it names none).
void requestIdentity(Context &c, const HttpRequest &r, std::string &actor, std::string &installation);

// Writes the entries of a request's changes, before its transaction commits:
// the account and installation are the request's.
void recordChanges(Context &c, const HttpRequest &r, const std::vector<ChangeEvent> &events);

// Writes one entry for a change of `t` (old or new row empty for an insert or
// a delete); nothing when an update changed no recorded field. The chain's
// head is read from the database. Runs inside the caller's transaction.
// Whether an entry was written.
bool recordRow(Db &db, const Table &t, const std::string &owner, const std::string &actor,
               const std::string &installation, const Row &before, const Row &after);

struct CheckResult
{
    bool ok = true;
    int64_t entries = 0;
    int64_t chains = 0;
    // The first entry that does not fit (the lowest id among the chains'
    // first misfits), and why.
    int64_t badId = 0;
    std::string badUser;
    int64_t badSeq = 0;
    std::string reason;
};
// Walks every chain, or `userId`'s alone.
CheckResult check(Db &db, const std::string &userId = {});
std::string checkJson(const CheckResult &r);

} // namespace changelog
} // namespace sbserver
