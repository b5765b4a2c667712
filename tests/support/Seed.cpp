/*
 * Writes subscribers, rations and monthly_deliveries rows through a signed-in client and reads
 * rows back, blocking on each request with QCoro::waitFor. The bulk writers addFamilies and
 * addDeliveries pass a row-making function to insertRows, which splits the work into requests,
 * while addRation fills a RationRow and goes through addRationRow. copyRation bypasses the client:
 * it builds one SQL script and has execSql run it on the database file. Deliveries name a family
 * and a ration by id, so those rows are written first and their returned ids passed on.
 */
#include "Seed.h"

#include "services/SubscriberService.h"

#include <QCoroTask>
#include <algorithm>
#include <sqlite3.h>

namespace support {

namespace {

// Rows per request in insertRows: a count of 2500 goes out as 1000, 1000 and 500.
constexpr int kBatch = 1000;

QString idOf(const sb::Json &out)
{
    // Takes the first row of an array or the object itself; at() throws on an empty array or a
    // missing id, so no caller carries on with an empty id.
    return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
}

sb::Json deliveryRow(const std::string &familyId, const std::string &rationId, const std::string &yearMonth,
                     sb::Json delivered)
{
    // Both deliver and addDeliveries build their rows here, so single and bulk records have the
    // same columns.
    sb::Json row = sb::Json::object();
    row["subscriber_id"] = familyId;
    row["ration_id"] = rationId;
    row["yearMonth"] = yearMonth;
    row["deliveredItems"] = std::move(delivered);
    return row;
}

std::string quoted(const std::string &text)
{
    // Doubles each single quote, so O'Neil becomes 'O''Neil' and stays one SQL literal.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    return out + "'";
}

} // namespace

QString addFamily(sb::SupabaseClient &client, const Family &f)
{
    SubscriberService::Fields fields;
    fields.userId = client.auth()->currentUserId();
    fields.name = f.name;
    fields.phone = f.phone;
    fields.cardNumber = f.card;
    fields.persons = f.persons;
    fields.status = f.status;
    fields.debt = f.debt;
    // The column names come from the application's own SubscriberService, so this row follows its
    // mapping; addFamilies spells the columns out itself.
    const sb::Json row = SubscriberService::row(fields);
    const QString returning = QStringLiteral("id");
    return idOf(QCoro::waitFor(client.from(QStringLiteral("subscribers")).insert(row, returning)));
}

QString addRation(sb::SupabaseClient &client, const QStringList &itemKeys)
{
    RationRow ration;
    // Name, unit and the quota of 2 match what deliver writes for the same key, so a delivery uses
    // up exactly one adult quota.
    for (const QString &k : itemKeys)
        ration.items[k.toStdString()] = {
            {"name", "مادة " + k.toStdString()}, {"adultQuota", 2}, {"unit", "كغم"}};
    return QString::fromStdString(addRationRow(client, ration));
}

void deliver(sb::SupabaseClient &client, const QString &familyId, const QString &rationId,
             const QStringList &itemKeys)
{
    sb::Json delivered = sb::Json::object();
    for (const QString &k : itemKeys)
        delivered[k.toStdString()] = {{"name", "مادة " + k.toStdString()}, {"quotaUsed", 2}, {"unit", "كغم"}};
    // The month is fixed to the one addRationRow derives from RationRow's default date, which
    // addRation leaves unchanged.
    const sb::Json row = deliveryRow(familyId.toStdString(), rationId.toStdString(), "2026-12", delivered);
    QCoro::waitFor(client.from(QStringLiteral("monthly_deliveries")).insert(row));
}

// Calls rowOf once for each index, in rising order. Each batch is a request of its own, so a
// failure in a later one leaves the earlier batches written.
sb::Json insertRows(sb::SupabaseClient &client, const QString &table, int count,
                    const std::function<sb::Json(int)> &rowOf, const QString &returning)
{
    sb::Json written = sb::Json::array();
    for (int start = 0; start < count; start += kBatch) {
        sb::Json rows = sb::Json::array();
        for (int i = start; i < std::min(count, start + kBatch); ++i) {
            sb::Json row = rowOf(i);
            // A null row means "skip this index"; the gap is not filled from the next batch, so a
            // request may hold fewer than kBatch rows.
            if (!row.is_null())
                rows.push_back(std::move(row));
        }
        // When every index of a batch was skipped there is nothing to send, but later batches may
        // still have rows.
        if (rows.empty())
            continue;
        sb::Json out = QCoro::waitFor(client.from(table).insert(rows, returning));
        if (out.is_array())
            for (sb::Json &row : out)
                written.push_back(std::move(row));
    }
    return written;
}

Families addFamilies(sb::SupabaseClient &client, int count, int members,
                     const std::function<std::string(int)> &name,
                     const std::function<const char *(int)> &status)
{
    const std::string agent = client.auth()->currentUserId().toStdString();
    sb::Json memberNames = sb::Json::array();
    for (int m = 1; m <= members; ++m)
        memberNames.push_back("فرد " + std::to_string(m));
    Families out{{}, sb::Json::array(), sb::Json::array()};
    const auto rowOf = [&](int i) -> sb::Json {
        return {{"user_id", agent},
                {"headOfHouseholdName", name ? name(i) : "رب الأسرة " + std::to_string(i)},
                {"phone", "07700000000"},
                {"rationCardNumber", std::to_string(100000 + i)},
                {"familyMembers", memberNames},
                {"status", status ? status(i) : "active"},
                {"notes", ""}};
    };
    // All columns are asked for because the ids and the snapshot below are both built from the
    // returned rows, including values the backend filled in.
    out.rows = insertRows(client, QStringLiteral("subscribers"), count, rowOf, QStringLiteral("*"));
    for (const sb::Json &row : out.rows) {
        out.ids.push_back(row.at("id").get<std::string>());
        // Erasing works on a copy, so out.rows keeps the columns that the snapshot leaves out.
        sb::Json entry = row;
        entry.erase("debt_amount");
        entry.erase("debt_notes");
        entry.erase("contractor_id");
        out.snapshot.push_back(std::move(entry));
    }
    return out;
}

std::string addRationRow(sb::SupabaseClient &client, const RationRow &ration)
{
    sb::Json row = sb::Json::object();
    row["user_id"] = client.auth()->currentUserId().toStdString();
    row["rationNumber"] = ration.number;
    row["rationDate"] = ration.date;
    // The first seven characters are the month: "2026-12-01T10:00:00" gives "2026-12".
    row["yearMonth"] = ration.date.substr(0, 7);
    row["itemQuantities"] = ration.quantities;
    row["items_snapshot"] = ration.items;
    row["subscribers_snapshot"] = ration.families;
    const QString returning = QStringLiteral("id");
    return idOf(QCoro::waitFor(client.from(QStringLiteral("rations")).insert(row, returning))).toStdString();
}

void copyRation(const QString &databasePath, const std::string &sourceId,
                const std::vector<RationCopy> &copies)
{
    // An empty value yields the bare column name, which the SELECT reads from the source row; any
    // other value becomes a literal. Number "7" with an empty date selects '7' and "rationDate".
    const auto orKeep = [](const std::string &value, const char *column) {
        return value.empty() ? std::string(column) : quoted(value);
    };
    std::string sql = "BEGIN;";
    // INSERT … SELECT copies the snapshots inside SQLite, so their JSON never passes through this
    // process. A sourceId that matches no ration selects no row and inserts nothing, without an
    // error.
    for (const RationCopy &c : copies)
        sql +=
            "INSERT INTO rations (id, user_id, \"rationNumber\", \"rationDate\", \"yearMonth\", created_at, "
            "\"itemQuantities\", items_snapshot, subscribers_snapshot) SELECT " +
            quoted(c.id) + ", user_id, " + orKeep(c.number, "\"rationNumber\"") + ", " +
            orKeep(c.date, "\"rationDate\"") + ", " +
            (c.date.empty() ? std::string("\"yearMonth\"") : quoted(c.date.substr(0, 7))) + ", " +
            orKeep(c.createdAt, "created_at") +
            ", \"itemQuantities\", items_snapshot, subscribers_snapshot FROM rations WHERE id = " +
            quoted(sourceId) + ";";
    sql += "COMMIT;";
    execSql(databasePath, sql);
}

void addDeliveries(sb::SupabaseClient &client, const std::string &rationId,
                   const std::vector<std::string> &familyIds, const std::string &yearMonth,
                   const std::function<sb::Json(int)> &delivered)
{
    // Index i picks both the family and its items; a null from delivered is passed on as a null
    // row, which insertRows skips.
    insertRows(client, QStringLiteral("monthly_deliveries"), int(familyIds.size()), [&](int i) {
        sb::Json items = delivered(i);
        return items.is_null() ? sb::Json()
                               : deliveryRow(familyIds[size_t(i)], rationId, yearMonth, std::move(items));
    });
}

void execSql(const QString &databasePath, const std::string &sql)
{
    sqlite3 *db = nullptr;
    sqlite3_open(databasePath.toUtf8().constData(), &db);
    // Waits up to 30 seconds for a lock held by another connection, such as the running backend's,
    // instead of failing at once.
    sqlite3_busy_timeout(db, 30000);
    char *error = nullptr;
    // Runs the statements in order and stops at the first error, which ends the test process; a
    // transaction not yet committed is then not kept.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK)
        qFatal("sqlite: %s", error);
    sqlite3_close(db);
}

sb::Json rowsOf(const sb::SupabaseClient &client, const QString &table)
{
    return QCoro::waitFor(client.from(table).select().get());
}

sb::Json familyRow(const sb::SupabaseClient &client, const QString &id)
{
    sb::Query q = client.from(QStringLiteral("subscribers"));
    // The filters change q itself, which is why the chain's result can be dropped and q.single()
    // still sees them.
    q.select().eq(QStringLiteral("id"), id.toStdString());
    return QCoro::waitFor(q.single());
}

sb::Json familiesOfAgent(const sb::SupabaseClient &client)
{
    sb::Query q = client.from(QStringLiteral("subscribers"));
    // Narrows the result to the current agent's own families, whatever other rows the client may
    // read.
    q.select().eq(QStringLiteral("user_id"), client.auth()->currentUserId().toStdString());
    return QCoro::waitFor(q.get());
}

} // namespace support
