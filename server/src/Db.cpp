#include "Db.h"

#include "Json.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sbserver {

namespace {
// Takes the message from the connection, so it must run right after the failing call, before
// another call on that connection replaces it.
void check(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw DbError{sqlite3_extended_errcode(db), sqlite3_errmsg(db)};
}
} // namespace

Db::~Db()
{
    close();
}

namespace {

// The agent's data and the password hashes: readable by the owner only,
// whatever mode an existing file (or its journal files) was given.
bool ownerOnly(const std::string &path, bool mustExist, std::string &error)
{
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return !mustExist || (error = "cannot read " + path + ": " + std::strerror(errno), false);
    if ((st.st_mode & 0077) == 0)
        return true;
    if (::chmod(path.c_str(), st.st_mode & 0700) != 0) {
        error = "cannot make " + path + " readable by its owner only (" + std::strerror(errno) +
                "); the server does not start with the data open to other users";
        return false;
    }
    return true;
}

// What a clean close leaves beside the database: the file's identity and
// the modification time stamped on it at that close, to the nanosecond.
// The stamp is the clock's fine reading, never the coarse one the kernel
// gives a write, so that any later write to the file, even in the same
// clock tick, leaves a time that differs.
std::string cleanMarkerPath(const std::string &path)
{
    return path + "-clean";
}

std::string fileIdentity(const struct stat &st)
{
    return std::to_string(st.st_dev) + ' ' + std::to_string(st.st_ino) + ' ' + std::to_string(st.st_size) +
           ' ' + std::to_string(st.st_mtim.tv_sec) + ' ' + std::to_string(st.st_mtim.tv_nsec);
}

// The database was closed cleanly and nothing has touched it since: no
// write-ahead log holds anything, and the file is the one the marker
// describes. A file system that keeps whole seconds only is never trusted.
bool closedCleanly(const std::string &path)
{
    struct stat st
    {
    };
    if (::stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0)
        return false;
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_nsec == 0)
        return false;
    const int fd = ::open(cleanMarkerPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[160];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    return n > 0 && std::string(buf, size_t(n)) == fileIdentity(st) + '\n';
}

void markClosedCleanly(const std::string &path)
{
    const std::string marker = cleanMarkerPath(path);
    struct stat st
    {
    };
    // Another connection still open keeps the log: the next start checks.
    if (::stat((path + "-wal").c_str(), &st) == 0) {
        ::unlink(marker.c_str());
        return;
    }
    struct timespec times[2] = {{0, UTIME_OMIT}, {0, 0}};
    if (::clock_gettime(CLOCK_REALTIME, &times[1]) != 0 ||
        ::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0 || ::stat(path.c_str(), &st) != 0) {
        ::unlink(marker.c_str());
        return;
    }
    // Written whole under another name and renamed: a torn marker never
    // matches, and then the next start merely checks.
    const std::string text = fileIdentity(st) + '\n';
    const std::string temporary = marker + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), marker.c_str()) != 0)
        ::unlink(temporary.c_str());
}

// An upgrade writes: the file is checked first, whatever the last run did.
bool upgradeDue(Db &db)
{
    sqlite3_stmt *st = db.prepare("PRAGMA user_version");
    const int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
    sqlite3_reset(st);
    return version < kSchemaVersion;
}

} // namespace

bool Db::open(const std::string &path, std::string &error)
{
    if (int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    for (const char *suffix : {"", "-wal", "-shm"})
        if (!ownerOnly(path + suffix, *suffix == 0, error))
            return false;
    m_damaged = false;
    // Read before SQLite opens the file, which may make the log.
    const bool trusted = closedCleanly(path);
    struct stat log
    {
    };
    const bool logged = ::stat((path + "-wal").c_str(), &log) == 0 && log.st_size > 0;
    if (!openHandle(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error))
        return false;
    try {
        sqlite3_busy_timeout(m_db, 5000);
        // A damaged file is reported before anything is written to it, and
        // left as it is for the agent to restore from his backup. The check
        // reads the whole file, so it is made only when the last run did
        // not close the database cleanly, or the file changed since.
        std::string damage;
        try {
            // After a clean close the statement reads nothing.
            sqlite3_stmt *st = prepare(trusted && !upgradeDue(*this) ? "SELECT 'ok'" : "PRAGMA quick_check");
            int rc = SQLITE_ROW;
            while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
                auto p = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
                std::string line = p ? p : "";
                if (line != "ok" && damage.size() < 512)
                    damage += (damage.empty() ? "" : "; ") + line;
            }
            if (rc != SQLITE_DONE && damage.empty())
                damage = sqlite3_errmsg(m_db);
            sqlite3_reset(st);
        } catch (const DbError &e) {
            damage = e.message;
        }
        if (!damage.empty()) {
            m_damaged = true;
            // Closing would otherwise copy a killed run's log into the file.
            if (logged)
                sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            error = "the database file " + path + " is damaged (" + damage +
                    "); it was not opened and nothing in it was changed";
            close();
            return false;
        }
        exec("PRAGMA journal_mode=WAL");
        // FULL: a write acknowledged to a client survives a crash or power loss.
        exec("PRAGMA synchronous=FULL");
        exec("PRAGMA foreign_keys=ON");
        exec("PRAGMA case_sensitive_like=ON");
        // Reads go through a memory map and a large page cache: no copies
        // through read() for the big lists.
        exec("PRAGMA mmap_size=1073741824");
        exec("PRAGMA cache_size=-131072");
        exec("PRAGMA temp_store=MEMORY");
        sqlite3_stmt *st = prepare("PRAGMA user_version");
        int version = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int(st, 0) : 0;
        sqlite3_reset(st);
        if (version > kSchemaVersion) {
            error = "the database was made by a newer version of this program";
            close();
            return false;
        }
        migrateSchema(*this, version);
        m_path = path;
        // Made by SQLite with the database's mode, but fixed in case an
        // earlier run left them otherwise.
        for (const char *suffix : {"-wal", "-shm"})
            if (!ownerOnly(path + suffix, false, error)) {
                close();
                return false;
            }
    } catch (const DbError &e) {
        // Damage the check was not asked to look for, met on the way.
        m_damaged = (e.code & 0xff) == SQLITE_CORRUPT || (e.code & 0xff) == SQLITE_NOTADB;
        error = m_damaged ? "the database file " + path + " is damaged (" + e.message +
                                "); it was not opened and nothing in it was changed"
                          : e.message;
        if (m_damaged && logged)
            sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        close();
        return false;
    }
    return true;
}

bool Db::openHandle(const std::string &path, int flags, std::string &error)
{
    int rc = sqlite3_open_v2(path.c_str(), &m_db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        error = m_db ? sqlite3_errmsg(m_db) : "cannot open the database";
        close();
        return false;
    }
    // A database file is data, never code: it cannot switch on the editing
    // of its own schema, and functions with side effects never run from
    // inside its schema (a trigger or view a crafted file brings).
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_exec(m_db, "PRAGMA trusted_schema=OFF", nullptr, nullptr, nullptr);
    sqlite3_progress_handler(
        m_db, 10000, [](void *self) -> int { return static_cast<Db *>(self)->pastDeadline() ? 1 : 0; }, this);
    return true;
}

bool Db::openAsIs(const std::string &path, std::string &error)
{
    return openHandle(
        path, path == ":memory:" ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_MEMORY : SQLITE_OPEN_READWRITE, error);
}

void Db::setDeadline(int64_t deadlineMs)
{
    m_deadlineMs = deadlineMs;
}

bool Db::pastDeadline() const
{
    if (m_deadlineMs <= 0)
        return false;
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    return now > m_deadlineMs;
}

std::vector<std::string> schemaLines(Db &db)
{
    // The planner's statistics (sqlite_stat*) are SQLite's own and change
    // nothing a statement does: left out.
    sqlite3_stmt *st = db.prepare("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                  "WHERE name NOT LIKE 'sqlite\\_stat%' ESCAPE '\\' ORDER BY type, name");
    std::vector<std::string> lines;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::string line;
        for (int i = 0; i < 4; ++i) {
            if (i)
                line += '\x1f';
            if (const unsigned char *t = sqlite3_column_text(st, i))
                line += reinterpret_cast<const char *>(t);
            else
                line += '\x1e';
        }
        lines.push_back(std::move(line));
    }
    sqlite3_reset(st);
    if (rc != SQLITE_DONE)
        throw db.lastError();
    return lines;
}

std::vector<std::string> schemaAtVersion(int version)
{
    Db db;
    std::string error;
    if (!db.openAsIs(":memory:", error))
        throw DbError{SQLITE_CANTOPEN, error};
    migrateSchema(db, 0, version);
    return schemaLines(db);
}

void Db::close()
{
    for (auto &[sql, st] : m_cache)
        sqlite3_finalize(st);
    m_cache.clear();
    m_used.clear();
    if (m_db) {
        const bool closed = sqlite3_close_v2(m_db) == SQLITE_OK;
        m_db = nullptr;
        if (closed && !m_path.empty())
            markClosedCleanly(m_path);
    }
    m_path.clear();
}

sqlite3_stmt *Db::prepare(const std::string &sql)
{
    auto it = m_cache.find(sql);
    if (it != m_cache.end()) {
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        m_used.insert(it->second);
        return it->second;
    }
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v3(m_db, sql.c_str(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    check(m_db, rc);
    m_cache.emplace(sql, st);
    m_used.insert(st);
    return st;
}

void Db::releaseStatements()
{
    for (sqlite3_stmt *st : m_used) {
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
    }
    m_used.clear();
}

void Db::bind(sqlite3_stmt *st, const std::vector<Bound> &values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        // SQLite numbers parameters from 1, so values[0] goes to parameter 1.
        int idx = int(i) + 1;
        const Bound &v = values[i];
        int rc;
        if (std::holds_alternative<int64_t>(v))
            rc = sqlite3_bind_int64(st, idx, std::get<int64_t>(v));
        else if (std::holds_alternative<double>(v))
            rc = sqlite3_bind_double(st, idx, std::get<double>(v));
        else if (std::holds_alternative<std::string>(v)) {
            const std::string &s = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text, so `values` may be destroyed before the
            // statement is stepped.
            rc = sqlite3_bind_text(st, idx, s.data(), int(s.size()), SQLITE_TRANSIENT);
        } else
            rc = sqlite3_bind_null(st, idx);
        check(m_db, rc);
    }
}

void Db::trimCache()
{
    // Statements built from request shapes vary; keep the cache bounded.
    if (m_cache.size() > 1000) {
        for (auto &[sql, st] : m_cache)
            sqlite3_finalize(st);
        m_cache.clear();
        m_used.clear();
    }
}

void Db::exec(const char *sql)
{
    char *msg = nullptr;
    int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &msg);
    if (rc != SQLITE_OK) {
        // The message is copied before it is freed, because SQLite allocated it and the exception
        // outlives it.
        std::string text = msg ? msg : "sqlite error";
        sqlite3_free(msg);
        throw DbError{sqlite3_extended_errcode(m_db), text};
    }
}

void Db::run(const std::string &sql, const std::vector<Bound> &values)
{
    sqlite3_stmt *st = prepare(sql);
    bind(st, values);
    // Steps once, so a statement that returns rows is accepted but its rows are dropped.
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
        // The error is taken before the reset, while it is still the connection's latest. The
        // reset on both paths ends the statement, so it holds no lock while it waits in the cache.
        DbError e = lastError();
        sqlite3_reset(st);
        throw e;
    }
    sqlite3_reset(st);
}

DbError Db::lastError() const
{
    return DbError{sqlite3_extended_errcode(m_db), sqlite3_errmsg(m_db)};
}

void Db::begin()
{
    // IMMEDIATE takes the write lock at once. Waiting for another writer, up to the busy timeout,
    // happens here and not at the first write in the middle of the work.
    exec("BEGIN IMMEDIATE");
}

void Db::commit()
{
    exec("COMMIT");
}

void Db::rollback()
{
    // SQLite rolls back by itself after some errors, and autocommit is then on again with nothing
    // left to undo. sqlite3_exec is called directly because exec() could throw, and this runs from
    // Transaction's destructor.
    if (m_db && !sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

Row readRow(sqlite3_stmt *st, int first, int count)
{
    Row row(count);
    for (int i = 0; i < count; ++i) {
        Cell &c = row[i];
        c.type = sqlite3_column_type(st, first + i);
        switch (c.type) {
        case SQLITE_INTEGER:
            c.i = sqlite3_column_int64(st, first + i);
            break;
        case SQLITE_FLOAT:
            c.d = sqlite3_column_double(st, first + i);
            break;
        case SQLITE_NULL:
            break;
        default: {
            c.type = SQLITE_TEXT;
            auto p = reinterpret_cast<const char *>(sqlite3_column_text(st, first + i));
            c.s.assign(p, size_t(sqlite3_column_bytes(st, first + i)));
        }
        }
    }
    return row;
}

void appendNumber(std::string &out, double d)
{
    // JSON has no form for infinity or NaN, so they become null.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    char buf[64];
    // to_chars gives the shortest digits that read back as the same double, whatever the locale.
    // 50.0 comes out as "50" and gets ".0" below, while 1e+30 is left alone.
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    std::string_view s(buf, size_t(r.ptr - buf));
    out += s;
    // Keep a decimal written as 50.0 recognisable as a decimal.
    if (s.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
}

namespace {
void appendInt(std::string &out, int64_t v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, size_t(r.ptr - buf));
}
} // namespace

void appendCell(std::string &out, ColType type, const Cell &c)
{
    switch (c.type) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_INTEGER:
        if (type == ColType::Bool)
            out += c.i ? "true" : "false";
        else
            appendInt(out, c.i);
        return;
    case SQLITE_FLOAT:
        appendNumber(out, c.d);
        return;
    default:
        // Stored JSON goes in without quoting or checking, so the column must hold valid JSON for
        // the whole output to be valid.
        if (type == ColType::Json)
            out += c.s;
        else
            json::appendString(out, c.s);
    }
}

// Follows the same rules as appendCell but reads the statement's current row directly, which saves
// copying it into a Row first.
void appendColumn(std::string &out, ColType type, sqlite3_stmt *st, int index)
{
    switch (sqlite3_column_type(st, index)) {
    case SQLITE_NULL:
        out += "null";
        return;
    case SQLITE_INTEGER:
        if (type == ColType::Bool)
            out += sqlite3_column_int64(st, index) ? "true" : "false";
        else
            appendInt(out, sqlite3_column_int64(st, index));
        return;
    case SQLITE_FLOAT:
        appendNumber(out, sqlite3_column_double(st, index));
        return;
    default: {
        auto p = reinterpret_cast<const char *>(sqlite3_column_text(st, index));
        std::string_view s(p, size_t(sqlite3_column_bytes(st, index)));
        if (type == ColType::Json)
            out += s;
        else
            json::appendString(out, s);
    }
    }
}

std::string quoteIdent(const std::string &name)
{
    std::string out = "\"";
    for (char c : name) {
        // A quote inside the name is doubled, as SQL requires: a"b becomes "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string columnList(const Table &t, const std::string &prefix)
{
    std::string out;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (i)
            out += ',';
        // The prefix goes in unquoted before each name, so it must bring its own dot: "t." with
        // the column id gives t."id".
        out += prefix;
        out += quoteIdent(t.columns[i].name);
    }
    return out;
}

std::string rowJson(const Table &t, const Row &row)
{
    std::string out = "{";
    // Cells are matched to columns by position, so the row must have been read in the table's
    // column order, as columnList() writes it. A shorter row leaves out the remaining columns.
    for (size_t i = 0; i < t.columns.size() && i < row.size(); ++i) {
        if (i)
            out += ',';
        json::appendString(out, t.columns[i].name);
        out += ':';
        appendCell(out, t.columns[i].type, row[i]);
    }
    out += '}';
    return out;
}

} // namespace sbserver
