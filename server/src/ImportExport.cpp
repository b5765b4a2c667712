// The import of a hosted project's export (the JSON file of one agent's rows)
// as the rows of an account of this database.

#include "Backup.h"
#include "BackupIo.h"
#include "ChangeLog.h"
#include "Db.h"
#include "DebtBook.h"
#include "Json.h"
#include "Records.h"
#include "Schema.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace sbserver {

using backupio::Handle;

namespace {

// The export keeps one row per line, under a line naming its table:
//   {"format":"sunbulon-export","version":1,...,"tables":{
//   "contractors":[
//   {...},
//   ...
//   ],
// so that it is read as it was written, a line at a time.
const std::vector<std::string> kImportOrder = {
    "contractors", "subscribers", "items", "rations", "monthly_deliveries", "profiles", "stock_adjustments"};

} // namespace

// Turns the email into an account id through a read-only handle, then leaves the import to
// importExportForUser. An unknown email ends here, before the file is opened.
bool importExport(const QString &databasePath, const QString &file, const QString &email,
                  QList<QPair<QString, qint64>> *written, QString *error)
{
    Handle h;
    QString why;
    if (!h.open(databasePath, SQLITE_OPEN_READONLY, &why)) {
        if (error)
            *error = QStringLiteral("تعذّر فتح قاعدة البيانات: ") + why;
        return false;
    }
    sqlite3_stmt *st = nullptr;
    // lower() on both sides makes the match ignore case, but SQLite's built-in lower() folds ASCII
    // letters only.
    sqlite3_prepare_v2(h.db, "SELECT id FROM users WHERE lower(email) = lower(?1)", -1, &st, nullptr);
    const QByteArray e = email.trimmed().toUtf8();
    sqlite3_bind_text(st, 1, e.constData(), int(e.size()), SQLITE_TRANSIENT);
    QString userId;
    if (sqlite3_step(st) == SQLITE_ROW)
        userId = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    // The id was copied into userId above: the text SQLite returned is gone once the statement is
    // finalized.
    sqlite3_finalize(st);
    if (userId.isEmpty()) {
        if (error)
            *error = QStringLiteral("لا يوجد حساب بالبريد %1؛ أنشئ الحساب أولاً. لم يتغير شيء.").arg(email);
        return false;
    }
    return importExportForUser(databasePath, file, userId, written, error);
}

// Reads the file line by line and writes its rows in one transaction. Each row is parsed, given to
// the account, checked against rows already stored, upserted by id and entered in the change log.
// userId is taken as given, without a lookup. Each refusal returns before tx.commit(), the one
// place where the import becomes final, so a new check must stay above it.
bool importExportForUser(const QString &databasePath, const QString &file, const QString &userId,
                         QList<QPair<QString, qint64>> *written, QString *error)
{
    // Returns false so that a refusal is a single `return fail(...)`; `written` is left untouched
    // on that path.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString notExport = QStringLiteral("هذا الملف ليس تصديراً لبيانات سنبلون. لم يتغير شيء.");
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("تعذّرت قراءة الملف. لم يتغير شيء."));
    // The header line is read up to 1 MiB, so a huge file without line breaks is not loaded whole
    // just to be refused.
    QByteArray first = in.readLine(1 << 20).trimmed();
    if (!first.startsWith("{\"format\":\"sunbulon-export\"") || !first.endsWith("\"tables\":{"))
        return fail(notExport);
    // The header line leaves two objects open, the outer one and "tables"; the added "}}" closes
    // both so that it parses alone. If it still does not parse, the object is empty, version reads
    // as 0 and the file is refused.
    const QJsonObject head = QJsonDocument::fromJson(first + "}}").object();
    if (head.value(QStringLiteral("version")).toInt() != 1)
        return fail(notExport);

    // Declared before the transaction and outside the try block, so the database outlives tx on
    // every way out.
    Db db;
    std::string openError;
    if (!db.open(databasePath.toStdString(), openError))
        return fail(QStringLiteral("تعذّر فتح قاعدة البيانات: ") + QString::fromStdString(openError));
    QList<QPair<QString, qint64>> counts;
    const std::string uid = userId.toStdString();
    try {
        Transaction tx(db);
        // Null until the first accepted heading, which is how a row ahead of any heading is
        // recognised and refused.
        const Table *table = nullptr;
        qint64 n = 0;
        bool ended = false;
        // Another database's change record names its own accounts and
        // chains: it is not carried over. What the import writes becomes
        // entries of the importing account's own chain instead.
        bool skipping = false;
        qint64 entries = 0;
        std::set<std::string> seenTables;
        while (!in.atEnd()) {
            QByteArray line = in.readLine().trimmed();
            if (line.isEmpty())
                continue;
            // Closes the last array, "tables" and the outer object. It is the proof that the file
            // is complete; whatever follows it is not read.
            if (line == "]}}" || line == "]}}\n") {
                ended = true;
                break;
            }
            // A heading such as "items":[ has 9 characters; dropping the opening quote and the
            // last three leaves 9 - 4 = 5, the name items. Rows start with a brace, so they do not
            // match.
            if (line.startsWith("\"") && line.endsWith("\":[")) {
                const std::string name = line.mid(1, line.size() - 4).toStdString();
                // Only the first change_log heading starts a skip. A second one falls through to
                // the check below and is refused, as kImportOrder does not list it.
                skipping = name == "change_log" && seenTables.insert(name).second;
                if (skipping)
                    continue;
                table = findTable(name);
                // Membership and repetition are checked here, not order. Order still matters: the
                // checks below look for contractors, families and rations already stored, by this
                // transaction or earlier, so a file with children ahead of new parents is refused.
                if (!table ||
                    std::find(kImportOrder.begin(), kImportOrder.end(), name) == kImportOrder.end() ||
                    !seenTables.insert(name).second)
                    return fail(notExport);
                n = 0;
                // Added at the heading, so a table without rows is still reported, with 0.
                counts.append({QString::fromStdString(name), 0});
                continue;
            }
            // Tested before the skip below, or a skipped change_log would never end and the tables
            // after it would be lost.
            if (line == "]," || line == "]") {
                skipping = false;
                continue;
            }
            if (skipping)
                continue;
            if (!table)
                return fail(notExport);
            // Rows are separated by a comma at the line's end, which is not part of the row's own
            // JSON.
            if (line.endsWith(','))
                line.chop(1);
            const std::string text = line.toStdString();
            json::Value row;
            if (!json::parse(text, row) || row.kind != json::Kind::Object)
                return fail(notExport);
            Values values = rowValues(*table, row, std::nullopt);
            // The server's own times are kept as they were.
            std::vector<std::pair<std::string, json::Value>> members;
            json::members(row, members);
            for (const auto &[k, v] : members) {
                const int c = table->column(k);
                if (c >= 0 && table->columns[size_t(c)].serverTime && v.kind == json::Kind::String)
                    values.emplace_back(c, json::decodeString(v.raw));
            }
            // The rows become the importing account's.
            const char *ownerColumn = table->owner == Owner::UserId ? "user_id"
                                      : table->owner == Owner::Self ? "id"
                                                                    : nullptr;
            // The old owner is erased before the new one is added, so that the column is not named
            // twice in the INSERT. With Owner::Self the id itself becomes uid, whatever the file
            // had. Tables with neither kind of owner are tied to the account through their parent
            // rows, checked below.
            if (ownerColumn) {
                const int c = table->column(ownerColumn);
                values.erase(
                    std::remove_if(values.begin(), values.end(), [&](const auto &p) { return p.first == c; }),
                    values.end());
                values.emplace_back(c, uid);
            }
            // Looks in the values about to be written, not in the file's row, so it sees the
            // replaced owner. A column that is absent gives monostate.
            auto valueOf = [&](const char *name) -> Bound {
                const int c = table->column(name);
                for (const auto &[ci, b] : values)
                    if (ci == c)
                        return b;
                return std::monostate{};
            };
            // Every row is named: the export always carries ids, and a row
            // without one could never be found again.
            if (!std::holds_alternative<std::string>(valueOf("id")) ||
                std::get<std::string>(valueOf("id")).empty())
                return fail(QStringLiteral("في الملف صفٌّ بلا معرّف. لم يتغير شيء."));
            // A family's contractor is the importing account's own, as the
            // table API requires. Whether another account's contractor of
            // that id exists is not told apart from there being none.
            if (table->name == "subscribers")
                if (const Bound contractor = valueOf("contractor_id");
                    std::holds_alternative<std::string>(contractor)) {
                    // Contractors written earlier in this transaction are found too. A family
                    // whose contractor_id is not a string skips this check.
                    sqlite3_stmt *own = db.prepare("SELECT 1 FROM contractors WHERE id=?1 AND user_id=?2");
                    db.bind(own, {contractor, uid});
                    const bool mine = sqlite3_step(own) == SQLITE_ROW;
                    sqlite3_reset(own);
                    if (!mine)
                        return fail(QStringLiteral(
                            "في الملف عائلة مرتبطة بمتعهد ليس من متعهدي هذا الحساب. لم يتغير شيء."));
                }
            // An adjustment goes with one of the importing account's rations.
            if (table->name == "stock_adjustments") {
                sqlite3_stmt *own = db.prepare("SELECT 1 FROM rations WHERE id=?1 AND user_id=?2");
                db.bind(own, {valueOf("ration_id"), uid});
                const bool mine = sqlite3_step(own) == SQLITE_ROW;
                sqlite3_reset(own);
                if (!mine)
                    return fail(QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء."));
            }
            // One loop builds all four, which keeps columns, placeholders and binds in step. For
            // id and name the placeholders are ?1,?2, while only name enters the update list: id
            // is the conflict key.
            std::string cols, params, sets;
            std::vector<Bound> binds;
            for (const auto &[c, b] : values) {
                const std::string q = quoteIdent(table->columns[size_t(c)].name);
                cols += (cols.empty() ? "" : ",") + q;
                params += (params.empty() ? "?" : ",?") + std::to_string(binds.size() + 1);
                if (table->columns[size_t(c)].name != "id")
                    sets += (sets.empty() ? "" : ",") + q + "=excluded." + q;
                binds.push_back(b);
            }
            // A row of another account with the same id is never touched,
            // nor a delivery tied to another account's family or ration.
            if (table->owner == Owner::Delivery) {
                // Only a sum of 2 passes: own family 1, own ration 1, no foreign delivery of that
                // id. The factor 10 keeps the parts apart: with one parent missing and a foreign
                // delivery the sum is 1 + 10 = 11, where an unweighted one would wrongly give 2.
                sqlite3_stmt *mine = db.prepare(
                    "SELECT (SELECT count(*) FROM subscribers WHERE id=?1 AND user_id=?3)"
                    " + (SELECT count(*) FROM rations WHERE id=?2 AND user_id=?3)"
                    " + (SELECT count(*) FROM monthly_deliveries d JOIN subscribers s ON s.id=d.subscriber_id"
                    "    WHERE d.id=?4 AND s.user_id<>?3) * 10");
                db.bind(mine, {valueOf("subscriber_id"), valueOf("ration_id"), uid, valueOf("id")});
                const bool ok = sqlite3_step(mine) == SQLITE_ROW && sqlite3_column_int64(mine, 0) == 2;
                sqlite3_reset(mine);
                if (!ok)
                    return fail(QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء."));
            }
            // The upsert below goes by id alone and would overwrite another account's row, so the
            // stored owner is compared first. No stored row means a plain insert.
            if (table->owner == Owner::UserId) {
                sqlite3_stmt *owner =
                    db.prepare("SELECT user_id FROM " + quoteIdent(table->name) + " WHERE id=?1");
                const int idc = table->column("id");
                auto idIt =
                    std::find_if(values.begin(), values.end(), [&](const auto &p) { return p.first == idc; });
                if (idIt != values.end()) {
                    db.bind(owner, {idIt->second});
                    if (sqlite3_step(owner) == SQLITE_ROW &&
                        reinterpret_cast<const char *>(sqlite3_column_text(owner, 0)) != uid) {
                        sqlite3_reset(owner);
                        return fail(
                            QStringLiteral("بعض ما في الملف يخص حساباً آخر في هذا الجهاز. لم يتغير شيء."));
                    }
                    sqlite3_reset(owner);
                }
            }
            std::string sql =
                "INSERT INTO " + quoteIdent(table->name) + " (" + cols + ") VALUES (" + params + ")";
            // Importing the same file again updates rows in place, and columns the file lacks keep
            // their stored values. A row with nothing but an id has nothing to update, hence DO
            // NOTHING.
            sql += sets.empty() ? " ON CONFLICT DO NOTHING" : " ON CONFLICT(id) DO UPDATE SET " + sets;
            // Reads the row as the database holds it, including defaults for columns the file did
            // not give; an empty Row means there is none.
            auto stored = [&] {
                sqlite3_stmt *read = db.prepare("SELECT " + columnList(*table) + " FROM " +
                                                quoteIdent(table->name) + " WHERE id=?1");
                db.bind(read, {valueOf("id")});
                Row row;
                if (sqlite3_step(read) == SQLITE_ROW)
                    row = readRow(read, 0, int(table->columns.size()));
                sqlite3_reset(read);
                return row;
            };
            // Must be read before the upsert, which replaces the old values the change entry
            // needs.
            const Row before = changelog::recorded(*table) ? stored() : Row{};
            db.run(sql, binds);
            if (changelog::recorded(*table)) {
                const Row after = stored();
                if (changelog::recordRow(db, *table, uid, {}, {}, before, after))
                    ++entries;
            }
            // A family's debt as the file has it is what its book sums to.
            if (table->name == "subscribers") {
                // Runs after the family's row is written. An entry that comes back is logged with
                // an empty `before`, as a new row of the debt book's table.
                const Row entry =
                    debtbook::reconcile(db, std::get<std::string>(valueOf("id")), before.empty(), {}, {});
                if (!entry.empty() && changelog::recordRow(db, debtbook::table(), uid, {}, {}, {}, entry))
                    ++entries;
            }
            // Counts rows taken from the file, whether inserted, updated or left as they were.
            // last() is the current table because each accepted heading appends its own entry.
            counts.last().second = ++n;
        }
        // A file cut between two rows parses well up to the cut; only the missing end line tells,
        // and the rows written so far stay uncommitted.
        if (!ended)
            return fail(QStringLiteral("ملف التصدير ناقص، ربما لم يكتمل. لم يتغير شيء."));
        // Appended only after the loop, since row counting relies on last(). The number is of
        // entries made by this import, not of those skipped in the file.
        counts.append({QStringLiteral("change_log"), entries});
        tx.commit();
    } catch (const DbError &e) {
        // By the time a handler runs, unwinding has already destroyed tx without a commit.
        return fail(QStringLiteral("لم يُستورد شيء: ") + QString::fromStdString(e.message));
    } catch (const ApiError &) {
        return fail(QStringLiteral("في الملف قيم لا تُقبل. لم يتغير شيء."));
    }
    // Handed over only after the commit, so the caller never gets counts of an import that failed.
    if (written)
        *written = counts;
    return true;
}

} // namespace sbserver
