/*
 * Keeps the rows of debt_entries in step with subscribers.debt_amount. There are two ways in:
 * moveBalance writes an entry and the new debt together, while reconcile runs after a debt was
 * stored by other means and writes the missing difference. recordChanges reads a request's change
 * events, calls reconcile once for each family whose debt changed and appends an event for each
 * entry written. No function here opens a transaction, so the caller's must cover both the debt
 * and its entry.
 */
#include "DebtBook.h"

#include "Api.h"
#include "ChangeLog.h"
#include "Crypto.h"
#include "Schema.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>

namespace sbserver::debtbook {

namespace {

// Amounts are summed in millionths of a dinar: a stored double's error never
// reaches the book, and a whole amount stays a whole number.
constexpr double kScale = 1e6;
// Past this many dinars the millionths would not fit: refused as PostgreSQL
// refuses a number out of its column's range.
constexpr double kLargest = 1e12;

int64_t scaled(double d)
{
    // Tested before llround, whose result is unspecified for a value that does not fit. At the
    // limit itself 10^12 × 10^6 = 10^18, still under the int64 maximum of about 9.2 × 10^18.
    if (!std::isfinite(d) || std::fabs(d) > kLargest)
        fail(postgrestError(400, "22003", "numeric field overflow",
                            "A debt or an amount of the debt book is at most 10^12."));
    return std::llround(d * kScale);
}

int64_t scaled(const Cell &c)
{
    if (c.type == SQLITE_INTEGER)
        return scaled(double(c.i));
    if (c.type == SQLITE_FLOAT)
        return scaled(c.d);
    // NULL and text count as no debt, so a family without a stored amount compares equal to an
    // empty book.
    return 0;
}

int64_t scaled(const Bound &b)
{
    if (const auto *i = std::get_if<int64_t>(&b))
        return scaled(double(*i));
    if (const auto *d = std::get_if<double>(&b))
        return scaled(*d);
    return 0;
}

Bound unscaled(int64_t v)
{
    // 5000000000 goes out as the integer 5000, 2500000 as the double 2.5.
    if (v % int64_t(kScale) == 0)
        return Bound{v / int64_t(kScale)};
    return Bound{double(v) / kScale};
}

Bound asBound(const Cell &c)
{
    switch (c.type) {
    case SQLITE_INTEGER:
        return c.i;
    case SQLITE_FLOAT:
        return c.d;
    case SQLITE_TEXT:
        return c.s;
    default:
        return std::monostate{};
    }
}

Row familyRow(Db &db, const std::string &id)
{
    const Table &t = *findTable("subscribers");
    sqlite3_stmt *st = db.prepare("SELECT " + columnList(t) + " FROM subscribers WHERE id = ?");
    db.bind(st, {id});
    Row row;
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        row = readRow(st, 0, int(t.columns.size()));
    sqlite3_reset(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw db.lastError();
    return row;
}

struct Sum
{
    int64_t balance = 0; // scaled
    int64_t entries = 0;
};

Sum entriesOf(Db &db, const std::string &subscriberId)
{
    // Summed here in whole units of the scale, one entry at a time: SQL's sum
    // of doubles would carry their error.
    sqlite3_stmt *st = db.prepare("SELECT kind, amount FROM debt_entries WHERE subscriber_id = ?");
    db.bind(st, {subscriberId});
    Sum s;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Cell amount;
        // The type is read first: SQLite leaves it undefined once another column call has
        // converted the value.
        amount.type = sqlite3_column_type(st, 1);
        amount.i = sqlite3_column_int64(st, 1);
        amount.d = sqlite3_column_double(st, 1);
        const bool payment =
            std::string_view(reinterpret_cast<const char *>(sqlite3_column_text(st, 0))) == "payment";
        // The kind gives the direction: an opening of 10000, a charge of 5000 and a payment of
        // 3000 sum to 12000.
        s.balance += payment ? -scaled(amount) : scaled(amount);
        ++s.entries;
    }
    sqlite3_reset(st);
    // A read that broke off must not return a partial sum, or reconcile would book the rest as a
    // new difference.
    if (rc != SQLITE_DONE)
        throw db.lastError();
    return s;
}

Row insertEntry(Db &db, const std::string &owner, const std::string &subscriberId, const std::string &kind,
                const Bound &amount, const Bound &balance, const std::string &date, const Bound &note,
                const std::string &actor, const std::string &installation)
{
    const Table &t = table();
    auto nullable = [](const std::string &s) { return s.empty() ? Bound{std::monostate{}} : Bound{s}; };
    sqlite3_stmt *st =
        db.prepare("INSERT INTO debt_entries (id, user_id, subscriber_id, kind, amount, balance_after, "
                   "entry_date, note, "
                   "created_at, actor_id, installation_id) VALUES (?,?,?,?,?,?,?,?,?,?,?) RETURNING " +
                   columnList(t));
    db.bind(st, {randomUuid(), owner, subscriberId, kind, amount, balance, date, note, isoNow(),
                 nullable(actor), nullable(installation)});
    Row row;
    // SQLite does the whole insert in the first step of a RETURNING statement, so one step is
    // enough before the reset.
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW)
        row = readRow(st, 0, int(t.columns.size()));
    sqlite3_reset(st);
    if (rc != SQLITE_ROW)
        throw db.lastError();
    return row;
}

} // namespace

const Table &table()
{
    return *findTable("debt_entries");
}

std::string today()
{
    // The time is shifted three hours and then formatted as UTC, so the server's own time zone
    // plays no part: 22:30 UTC on 31 December is dated 1 January.
    const std::time_t now = std::time(nullptr) + 3 * 3600;
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

bool validDate(const std::string &text, bool &outOfRange)
{
    outOfRange = false;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    // Digits are checked first so that std::stoi below cannot throw or accept a sign.
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return false;
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)),
              d = std::stoi(text.substr(8, 2));
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(unsigned(m)),
                                          std::chrono::day(unsigned(d))};
    // chrono knows leap years (2028-02-29 passes, 2027-02-29 does not) but accepts year 0, which
    // is refused here by hand.
    if (!day.ok() || y == 0) {
        outOfRange = true;
        return false;
    }
    return true;
}

Row reconcile(Db &db, const std::string &subscriberId, bool arrived, const std::string &actor,
              const std::string &installation)
{
    const Row family = familyRow(db, subscriberId);
    if (family.empty())
        return {};
    const Table &subs = *findTable("subscribers");
    const Cell &debt = family[size_t(subs.column("debt_amount"))];
    const Sum sum = entriesOf(db, subscriberId);
    // With 15000 stored and entries summing to 10000 this is 5000, a charge; with 4000 stored it
    // is -6000, written as a payment of 6000.
    const int64_t difference = scaled(debt) - sum.balance;
    if (difference == 0)
        return {};
    // The debt a family came with opens its book; what is added later is a
    // charge, even to a book still empty (a family added owing nothing).
    const char *kind = difference < 0 ? "payment" : arrived && sum.entries == 0 ? "opening" : "charge";
    const Bound balance = debt.type == SQLITE_NULL ? Bound{int64_t(0)} : asBound(debt);
    return insertEntry(db, family[size_t(subs.column("user_id"))].s, subscriberId, kind,
                       unscaled(std::llabs(difference)), balance, today(), std::monostate{}, actor,
                       installation);
}

Moved moveBalance(Db &db, const std::string &subscriberId, const std::string &kind, const Bound &amount,
                  const std::string &date, const Bound &note, const std::string &actor,
                  const std::string &installation)
{
    Moved out;
    out.familyBefore = familyRow(db, subscriberId);
    if (out.familyBefore.empty())
        return out;
    const Table &subs = *findTable("subscribers");
    const int debtColumn = subs.column("debt_amount");
    const int64_t stored = scaled(out.familyBefore[size_t(debtColumn)]);
    const int64_t change = scaled(amount);
    // A debt of 20000 becomes 15000 after a payment of 5000; a kind other than payment adds.
    const Bound balance = unscaled(kind == "payment" ? stored - change : stored + change);
    // The book first, so that what the debt becomes is already its sum.
    out.entry = insertEntry(db, out.familyBefore[size_t(subs.column("user_id"))].s, subscriberId, kind,
                            unscaled(change), balance, date, note, actor, installation);
    // The same balance goes to both rows, so if the book agreed before, a later reconcile finds no
    // difference and writes no second entry.
    db.run("UPDATE subscribers SET debt_amount = ? WHERE id = ?", {balance, subscriberId});
    out.familyAfter = familyRow(db, subscriberId);
    return out;
}

void recordChanges(Context &c, const HttpRequest &r, std::vector<ChangeEvent> &events)
{
    const Table *subs = findTable("subscribers");
    const int debtColumn = subs->column("debt_amount");
    std::vector<std::string> touched;
    std::set<std::string> seen, arrived;
    for (const ChangeEvent &e : events) {
        if (e.table != subs || e.type == "DELETE")
            continue;
        const Cell &now = e.record[size_t(debtColumn)];
        // Compared in scaled units, so 5000 and 5000.0 are the same debt.
        if (e.type == "UPDATE" && scaled(now) == scaled(e.oldRecord[size_t(debtColumn)]))
            continue;
        if (e.type == "INSERT" && scaled(now) == 0)
            continue;
        const std::string &id = e.record[0].s;
        if (e.type == "INSERT")
            arrived.insert(id);
        // A family changed several times in a request is listed once, because reconcile reads its
        // final stored debt and covers the changes in one entry.
        if (seen.insert(id).second)
            touched.push_back(id);
    }
    if (touched.empty())
        return;
    std::string actor, installation;
    changelog::requestIdentity(c, r, actor, installation);
    const Table &t = table();
    // New events are appended here, after the loop over events has ended, as growing the vector
    // would invalidate its iterators.
    for (const std::string &id : touched) {
        Row entry = reconcile(c.db, id, arrived.count(id) != 0, actor, installation);
        if (entry.empty())
            continue;
        ChangeEvent e;
        e.table = &t;
        e.type = "INSERT";
        e.owner = entry[size_t(t.column("user_id"))].s;
        e.record = std::move(entry);
        events.push_back(std::move(e));
    }
}

} // namespace sbserver::debtbook
