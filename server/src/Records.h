#pragma once

// The core of the table API: a parsed query turned into SQL over the rows an
// agent may see, body values checked and converted to what is stored, rows
// written, and the change events of what was written. Nothing a client sends
// is written into SQL text: names are looked up in the schema, values bound.
// The handler (RestApi.cpp) checks table rights and shapes the answers.

#include "Api.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace sbserver {

// A table's column by name; an unknown name is refused with 42703.
const Column &columnOf(const Table &t, const std::string &name);

// The selected columns of an answer, with their JSON keys ready to append.
struct Projection
{
    std::vector<int> columns;      // table column indexes
    std::vector<std::string> keys; // "\"name\":" ready to append
};
Projection projection(const Table &t, const std::vector<SelectItem> &select);
void appendProjected(std::string &out, const Table &t, const Projection &p, const Row &row);

using Values = std::vector<std::pair<int, Bound>>; // column index, value

// The columns a write may set, from one JSON object of the body (only the
// `only` ones when given), converted to what is stored.
Values rowValues(const Table &t, const json::Value &obj, const std::optional<std::vector<std::string>> &only);

// The unique key an upsert meets its existing row on: on_conflict, else the
// primary key.
std::vector<int> conflictColumns(const Table &t, const Query &q);

struct Upsert
{
    std::vector<int> conflict; // columns of the unique key
    bool ignore = false;       // ignore-duplicates: leave an existing row as it is
};

class Records
{
public:
    explicit Records(Context &c) : m_c(c) {}

    // A select's answer, built as JSON text straight from the statement.
    struct Page
    {
        std::string body; // a JSON array
        size_t rows = 0;
        std::optional<int64_t> total; // when asked for
        bool streamed = false;        // the body went to `stream` instead
    };
    // A large answer (by what the same statement made last time) goes to
    // `stream` as the rows are read, after `begin` with its counts.
    struct Stream
    {
        std::function<void(size_t rows, std::optional<int64_t> total)> begin;
        std::function<void(std::string_view)> write;
    };
    Page select(const Table &t, const Query &q, const std::string &uid, bool countTotal,
                const Stream *stream = nullptr);

    // Inserts each object (or, for an upsert, updates the row it meets), in
    // body order; returns the rows as stored.
    std::vector<Row> insert(const Table &t, const std::vector<json::Value> &objects,
                            const std::optional<std::vector<std::string>> &columns,
                            const std::optional<Upsert> &upsert, const std::string &uid,
                            std::vector<ChangeEvent> &events);
    // Sets `values` on the agent's rows that the query selects.
    std::vector<Row> update(const Table &t, const Query &q, Values values, const std::string &uid,
                            std::vector<ChangeEvent> &events);
    // Deletes the agent's rows that the query selects; returns them.
    std::vector<Row> remove(const Table &t, const Query &q, const std::string &uid,
                            std::vector<ChangeEvent> &events);

    // Sets the state columns of the agent's ration `rationId` (close_ration,
    // reopen_ration): the one write of a ration that its closed state lets
    // through. Returns the row as stored; none when the agent has no such ration.
    std::optional<Row> setRationState(const std::string &rationId, const Values &values,
                                      const std::string &uid, std::vector<ChangeEvent> &events);

    // One new row, without the agent checks (the server's own writes).
    Row insertRow(const Table &t, Values values);
    void addEvent(std::vector<ChangeEvent> &events, const Table &t, const char *type, Row record, Row old);

private:
    std::vector<std::pair<int64_t, Row>> matching(const Table &t, const Query &q, const std::string &uid);
    std::optional<std::pair<int64_t, Row>> findConflict(const Table &t, const std::vector<int> &cols,
                                                        const Values &values);
    bool rowVisible(const Table &t, int64_t rowid, const std::string &uid);
    Row rowById(const Table &t, int64_t rowid);
    std::string ownerOf(const Table &t, const Row &row);
    bool ownsRow(const std::string &table, const std::string &id, const std::string &uid);
    void checkNewValues(const Table &t, Values &values, const std::string &uid, bool inserting);
    // Refuses a write that touches a closed ration (RationLock.h): `old` the
    // row as stored (none for an insert), `values` what is written (none for
    // a delete). A ration's own state goes through setRationState alone.
    void guardRation(const Table &t, const Row *old, const Values *values, const std::string &uid);
    bool rationClosed(const std::string &rationId, const std::string &uid);
    Row updateRow(const Table &t, int64_t rowid, const Values &values);
    Row stepReturningRow(sqlite3_stmt *st, const Table &t);

    Context &m_c;
};

} // namespace sbserver
