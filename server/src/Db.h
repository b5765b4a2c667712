#pragma once

// SQLite access in one place: connection settings, schema versions, cached
// prepared statements, and rows copied out of statements for change events.

#include "Schema.h"

#include <cstdint>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace sbserver {

// A value bound into a statement.
using Bound = std::variant<std::monostate, int64_t, double, std::string>;

// One table row copied out of a statement, in the table's column order.
struct Cell
{
    int type = SQLITE_NULL; // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT or SQLITE_NULL
    int64_t i = 0;
    double d = 0;
    std::string s;
};
using Row = std::vector<Cell>;

struct DbError
{
    int code; // sqlite extended result code
    std::string message;
};

class Db
{
public:
    Db() = default;
    ~Db();
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;

    // Opens (creating if missing) and brings the schema up to date.
    bool open(const std::string &path, std::string &error);
    // Opens an existing file as it is: no journal mode, schema step or
    // pragma of the server's own; ":memory:" for a database in memory.
    bool openAsIs(const std::string &path, std::string &error);
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // The last open() refused the file because it is damaged.
    bool damaged() const { return m_damaged; }

    // A cached statement, reset and with its bindings cleared.
    sqlite3_stmt *prepare(const std::string &sql);
    void bind(sqlite3_stmt *st, const std::vector<Bound> &values);
    void exec(const char *sql);
    // Runs one statement with its values for its effect; throws DbError.
    void run(const std::string &sql, const std::vector<Bound> &values);
    // The connection's last error, to throw after a failed step.
    DbError lastError() const;
    // Drops cached statements when there are many; call only between requests.
    void trimCache();
    // Resets the cached statements used since the last call and clears their
    // bindings: a statement left on a row, or still bound, keeps those values
    // (tens of megabytes for a ration's family snapshot) and a left one its
    // read of the file, until its next use otherwise. Call only between
    // requests.
    void releaseStatements();

    // Statements running past `deadline` (steady clock, in milliseconds) stop
    // with SQLITE_INTERRUPT; 0 lifts it. Long work of C++ between statements
    // asks pastDeadline().
    void setDeadline(int64_t deadlineMs);
    bool pastDeadline() const;

    // Prefer Transaction below to calling these directly.
    void begin(); // BEGIN IMMEDIATE
    void commit();
    void rollback(); // never throws

    sqlite3 *handle() const { return m_db; }

private:
    bool openHandle(const std::string &path, int flags, std::string &error);

    sqlite3 *m_db = nullptr;
    bool m_damaged = false;
    int64_t m_deadlineMs = 0;
    std::string m_path; // once opened whole: a clean close is marked beside it
    std::map<std::string, sqlite3_stmt *> m_cache;
    std::unordered_set<sqlite3_stmt *> m_used; // handed out since releaseStatements()
};

// One unit of work: begun when made, rolled back when left without commit()
// (an exception included), so nothing half done survives a failure.
class Transaction
{
public:
    explicit Transaction(Db &db) : m_db(db) { m_db.begin(); }
    ~Transaction()
    {
        if (!m_done)
            m_db.rollback();
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    // Durable once this returns (synchronous=FULL); throws DbError if not.
    void commit()
    {
        m_db.commit();
        m_done = true;
    }

private:
    Db &m_db;
    bool m_done = false;
};

// Takes a database at schema version `from` (PRAGMA user_version) up to
// `to` (kSchemaVersion unless told), one step per transaction (Migrations.cpp); throws DbError,
// leaving the database at the last step completed.
void migrateSchema(Db &db, int from, int to = kSchemaVersion);

// The schema of a database as (type, name, table, sql) lines of its
// sqlite_master, in a fixed order; what the schema ladder makes at `version`
// when asked of the ladder (schemaAtVersion). A database whose lines differ
// carries something this program did not make: a trigger, a view, a changed
// constraint.
std::vector<std::string> schemaLines(Db &db);
std::vector<std::string> schemaAtVersion(int version);

// Copies the statement's current row (columns from `first`) into a Row.
Row readRow(sqlite3_stmt *st, int first, int count);

// Appends a column's value as JSON: JSON columns as their stored text, numbers
// in the form they were stored, booleans as true/false.
void appendCell(std::string &out, ColType type, const Cell &c);
void appendColumn(std::string &out, ColType type, sqlite3_stmt *st, int index);
void appendNumber(std::string &out, double d);

// "SELECT" list of every column of a table, quoted.
std::string columnList(const Table &t, const std::string &prefix = {});

// A row as a JSON object of every column.
std::string rowJson(const Table &t, const Row &row);

std::string quoteIdent(const std::string &name);

} // namespace sbserver
