#pragma once

// Rows written straight through a signed-in backend client, in the shapes the
// application writes them: families, rations with their materials and
// families snapshots, and delivery records, one at a time for a test or by
// the thousand for a benchmark (a thousand rows a request; copies of a
// ration made straight in the backend's SQLite file, which the REST API
// would take minutes to write). Each writes as the client's current agent.

#include "services/backend/SupabaseClient.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <vector>

namespace support {

// --- One row at a time, for tests ---------------------------------------

struct Family
{
    QString name;
    QString card;
    int persons = 1;
    QString status = QStringLiteral("active");
    double debt = 0;
    QString phone = QStringLiteral("07700000000");
};

// Each returns the new row's id.
QString addFamily(sb::SupabaseClient &client, const Family &f);
// A ration whose materials snapshot has the given item keys ("مادة <key>",
// 2 كغم each), dated 2026-12-01 and with no families snapshot.
QString addRation(sb::SupabaseClient &client, const QStringList &itemKeys);
void deliver(sb::SupabaseClient &client, const QString &familyId, const QString &rationId,
             const QStringList &itemKeys);

// --- Any number, for benchmarks and large fixtures ------------------------

// `count` rows of `table`, row i made by `rowOf(i)`, a thousand a request;
// returns the written rows with the `returning` columns (none when empty).
sb::Json insertRows(sb::SupabaseClient &client, const QString &table, int count,
                    const std::function<sb::Json(int)> &rowOf, const QString &returning = QString());

struct Families
{
    std::vector<std::string> ids; // in batch order
    sb::Json rows;                // as the backend returned them
    sb::Json snapshot;            // the rows without the live columns a ration's snapshot leaves out
};
// `count` families of `members` members each ("فرد 1" … "فرد n"); family i
// is "رب الأسرة i" unless `name(i)` says otherwise, has card number
// 100000 + i, and is active unless `status(i)` says otherwise.
Families addFamilies(sb::SupabaseClient &client, int count, int members = 1,
                     const std::function<std::string(int)> &name = {},
                     const std::function<const char *(int)> &status = {});

// A ration row as the application records it.
struct RationRow
{
    std::string number = "1";
    std::string date = "2026-12-01T10:00:00"; // local, as written; its month is the yearMonth
    sb::Json items = sb::Json::object();      // materials snapshot: key → {name, adultQuota, unit…}
    sb::Json quantities = sb::Json::object(); // itemQuantities
    sb::Json families = sb::Json::array();    // families snapshot
};
std::string addRationRow(sb::SupabaseClient &client, const RationRow &ration);

// Copies of ration `sourceId` written straight into the backend's database
// in one transaction; an empty field keeps the source's value.
struct RationCopy
{
    std::string id;
    std::string number;
    std::string date;      // rationDate; its first 7 characters become the yearMonth
    std::string createdAt; // created_at
};
void copyRation(const QString &databasePath, const std::string &sourceId,
                const std::vector<RationCopy> &copies);

// Delivery records of `rationId` for each family of `familyIds` that
// `delivered(i)` gives a map for (a null Json: no record for family i),
// a thousand a request.
void addDeliveries(sb::SupabaseClient &client, const std::string &rationId,
                   const std::vector<std::string> &familyIds, const std::string &yearMonth,
                   const std::function<sb::Json(int)> &delivered);

// A statement run straight on the backend's database file.
void execSql(const QString &databasePath, const std::string &sql);

// --- Reading back ---------------------------------------------------------

// The rows of `table` the client may read, as the backend holds them.
sb::Json rowsOf(const sb::SupabaseClient &client, const QString &table);
sb::Json familyRow(const sb::SupabaseClient &client, const QString &id);
sb::Json familiesOfAgent(const sb::SupabaseClient &client);

} // namespace support
