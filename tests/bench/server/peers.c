/* The peers of the families-select benchmark: the same rows rendered as JSON
 * by PostgreSQL itself (json_agg, as a PostgREST-based project asks it, through
 * libpq on loopback) and by raw SQLite (json_group_array on the server's file).
 *
 *   peers pg-load CONNINFO FAMILIES.json      create and fill the table
 *   peers pg CONNINFO USER_ID RUNS            time the json_agg select
 *   peers sqlite DBFILE USER_ID RUNS          time the json_group_array select
 *
 * Each timing mode prints "median_ms min_ms bytes" on one line. */
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Milliseconds on a clock that ignores changes to the system time. Its starting point is
   arbitrary, so only differences between two calls mean anything. */
static double now_ms(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Compares rather than subtracts, because a difference cut to int would make 1.2 and 1.7 look
   equal. */
static int cmp_double(const void *a, const void *b)
{
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Sorts t in place, so the order of the runs is lost. The median is the upper middle value when n
   is even: index 2 for both n = 4 and n = 5. n must be at least 1. */
static void report(double *t, int n, size_t bytes)
{
    qsort(t, n, sizeof *t, cmp_double);
    printf("%.3f %.3f %zu\n", t[n / 2], t[0], bytes);
}

/* Reads a whole file into a zero-terminated heap string, which the caller frees. The size comes
   from seeking to the end, so the path must be a seekable file; a failed open or a short read ends
   the program. */
static char *slurp(const char *path)
{
    FILE *f = fopen(path, "rb");
    if (!f) {
        perror(path);
        exit(1);
    }
    fseek(f, 0, SEEK_END);
    long n = ftell(f);
    fseek(f, 0, SEEK_SET);
    char *buf = malloc(n + 1);
    if (fread(buf, 1, n, f) != (size_t)n) {
        perror(path);
        exit(1);
    }
    buf[n] = 0;
    fclose(f);
    return buf;
}

/* libpq reports a failed connection through the status of the object it returns, so the status is
   checked here and callers get only a working connection, which they close with PQfinish. */
static PGconn *pg_connect(const char *conninfo)
{
    PGconn *c = PQconnectdb(conninfo);
    if (PQstatus(c) != CONNECTION_OK) {
        fprintf(stderr, "%s", PQerrorMessage(c));
        exit(1);
    }
    return c;
}

/* Accepts statements without a result set as well as queries, including those with no rows; any
   other status prints the server's message and ends the program. The result stays with the caller. */
static void pg_ok(PGconn *c, PGresult *r)
{
    ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) {
        fprintf(stderr, "%s", PQerrorMessage(c));
        exit(1);
    }
}

/* The hosted table's column types. */
static const char *pg_schema =
    "SET client_min_messages = warning; DROP TABLE IF EXISTS subscribers;"
    "CREATE TABLE subscribers (id uuid PRIMARY KEY, user_id uuid, \"headOfHouseholdName\" text, phone text,"
    " \"rationCardNumber\" text, \"familyMembers\" json, status text, notes text, debt_amount numeric,"
    " debt_notes text, contractor_id uuid, \"createdAt\" timestamptz);"
    "CREATE INDEX subscribers_user_id ON subscribers (user_id);";

/* Replaces any subscribers table already in the target database. The rows are matched to columns
   by JSON key, and the final count is printed so the load can be checked. */
static int pg_load(const char *conninfo, const char *path)
{
    PGconn *c = pg_connect(conninfo);
    pg_ok(c, PQexec(c, pg_schema));
    char *json = slurp(path);
    const char *params[1] = {json};
    pg_ok(c,
          PQexecParams(
              c, "INSERT INTO subscribers SELECT * FROM json_populate_recordset(NULL::subscribers, $1::json)",
              1, NULL, params, NULL, NULL, 0));
    /* VACUUM cannot run in a transaction block, and several statements in one PQexec string share
       a transaction, so it gets its own call. ANALYZE gives the planner fresh statistics for the
       timed select. */
    pg_ok(c, PQexec(c, "VACUUM ANALYZE subscribers"));
    PGresult *r = PQexec(c, "SELECT count(*) FROM subscribers");
    pg_ok(c, r);
    printf("%s\n", PQgetvalue(r, 0, 0));
    PQfinish(c);
    free(json);
    return 0;
}

static int pg_time(const char *conninfo, const char *user, int runs)
{
    PGconn *c = pg_connect(conninfo);
    /* the statement PostgREST sends for select=*&user_id=eq.U&order=headOfHouseholdName.asc */
    const char *sql =
        "WITH pgrst_source AS (SELECT \"public\".\"subscribers\".* FROM \"public\".\"subscribers\""
        " WHERE \"public\".\"subscribers\".\"user_id\" = $1::uuid"
        " ORDER BY \"public\".\"subscribers\".\"headOfHouseholdName\" ASC NULLS LAST)"
        " SELECT coalesce(json_agg(_postgrest_t), '[]')::character varying AS body FROM (SELECT * FROM "
        "pgrst_source) _postgrest_t";
    const char *params[1] = {user};
    double *t = calloc(runs, sizeof *t);
    size_t bytes = 0;
    /* Rounds -3 to -1 warm the caches and are not recorded, so runs = 20 executes the query 23
       times. */
    for (int i = -3; i < runs; ++i) {
        double t0 = now_ms();
        PGresult *r = PQexecParams(c, sql, 1, NULL, params, NULL, NULL, 0);
        pg_ok(c, r);
        /* The result is in text format and zero-terminated, and coalesce turns a user with no rows
           into "[]", 2 bytes, rather than null. This scan falls within the timed span. */
        bytes = strlen(PQgetvalue(r, 0, 0));
        PQclear(r);
        if (i >= 0)
            t[i] = now_ms() - t0;
    }
    report(t, runs, bytes);
    PQfinish(c);
    return 0;
}

static int sqlite_time(const char *path, const char *user, int runs)
{
    sqlite3 *db;
    /* Opened read-only, so timing cannot change the server's file, and a wrong path fails instead
       of creating an empty database. */
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    /* one json_object over every column, JSON columns embedded as JSON */
    char sql[8192] = "SELECT json_group_array(json_object(";
    sqlite3_stmt *info;
    /* The column list is read from the table itself, so the query follows the schema without a
       copy of it here. */
    sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info('subscribers')", -1, &info, NULL);
    int first = 1;
    while (sqlite3_step(info) == SQLITE_ROW) {
        const char *col = (const char *)sqlite3_column_text(info, 0);
        char part[512];
        /* Without json() the stored text would come out as one quoted, escaped string instead of
           nested JSON. The parts read like 'id', "id", then 'familyMembers',
           json("familyMembers"). */
        if (strcmp(col, "familyMembers") == 0)
            snprintf(part, sizeof part, "%s'%s', json(\"%s\")", first ? "" : ", ", col, col);
        else
            snprintf(part, sizeof part, "%s'%s', \"%s\"", first ? "" : ", ", col, col);
        /* The limit counts the characters that may still be added, not the buffer size, so one
           byte is kept back for the terminator. */
        strncat(sql, part, sizeof sql - strlen(sql) - 1);
        first = 0;
    }
    sqlite3_finalize(info);
    strncat(sql, ")) FROM (SELECT * FROM subscribers WHERE user_id = ?1 ORDER BY \"headOfHouseholdName\")",
            sizeof sql - strlen(sql) - 1);
    sqlite3_stmt *st;
    if (sqlite3_prepare_v2(db, sql, -1, &st, NULL) != SQLITE_OK) {
        fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        return 1;
    }
    double *t = calloc(runs, sizeof *t);
    size_t bytes = 0;
    for (int i = -3; i < runs; ++i) {
        double t0 = now_ms();
        sqlite3_bind_text(st, 1, user, -1, SQLITE_STATIC);
        /* An aggregate without GROUP BY gives one row even when nothing matches, so any other
           result is an error. */
        if (sqlite3_step(st) != SQLITE_ROW) {
            fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            return 1;
        }
        /* Read before the reset, which ends access to the current row. */
        bytes = (size_t)sqlite3_column_bytes(st, 0);
        sqlite3_reset(st);
        if (i >= 0)
            t[i] = now_ms() - t0;
    }
    report(t, runs, bytes);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "pg-load") == 0)
        return pg_load(argv[2], argv[3]);
    /* The run count must be at least 1, since the report reads the first and middle times. */
    if (argc == 5 && strcmp(argv[1], "pg") == 0)
        return pg_time(argv[2], argv[3], atoi(argv[4]));
    if (argc == 5 && strcmp(argv[1], "sqlite") == 0)
        return sqlite_time(argv[2], argv[3], atoi(argv[4]));
    /* Wrong usage exits with 2, which a calling script can tell from the 1 of a failed operation. */
    fprintf(stderr, "usage: peers pg-load CONNINFO FILE | pg CONNINFO USER RUNS | sqlite DBFILE USER RUNS\n");
    return 2;
}
