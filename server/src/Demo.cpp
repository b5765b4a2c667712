// Demo data: one agent with realistic families, materials, rations and
// deliveries, for demonstrations and benchmarks.

#include "Api.h"
#include "DebtBook.h"

#include <fcntl.h>
#include <random>
#include <unistd.h>

namespace sbserver {

// Creates the rows in one transaction, so a database error leaves none of them behind, and writes
// the account file after the commit. When the demo account already exists it returns true at once
// and `families` is ignored.
bool Engine::createDemo(int families, std::string &error)
{
    const std::string email = "demo@sunbulon.local";
    Db &db = d->db;
    sqlite3_stmt *exists = db.prepare("SELECT 1 FROM users WHERE email = ?");
    db.bind(exists, {email});
    bool made = sqlite3_step(exists) == SQLITE_ROW;
    sqlite3_reset(exists);
    if (made)
        return true;
    // The picks below use the literal sizes 20, 10 and 12 for these three arrays; a name added or
    // removed needs its pick changed too.
    static const char *first[] = {"محمد",  "علي",   "حسين", "أحمد",  "عباس", "حسن", "كاظم",
                                  "جاسم",  "كريم",  "سعد",  "مصطفى", "حيدر", "عمر", "خالد",
                                  "ياسين", "فاطمة", "زينب", "مريم",  "نور",  "سارة"};
    static const char *father[] = {"جبار", "عبد الله", "ناصر", "هادي",  "صالح",
                                   "رحيم", "مهدي",     "فاضل", "سلمان", "طالب"};
    static const char *family[] = {"الساعدي", "الموسوي", "الجبوري", "العبيدي", "الخفاجي", "التميمي",
                                   "الربيعي", "الزبيدي", "الشمري",  "الدليمي", "الحسيني", "الكعبي"};
    struct Material
    {
        const char *name;
        // Quotas are text so that the same digits can be parsed for the items table and copied as
        // they are into the JSON.
        const char *adult;
        const char *child;
        const char *unit;
    };
    static const Material materials[] = {{"طحين", "9", "9", "كيلو"},
                                         {"رز", "3", "3", "كيلو"},
                                         {"سكر", "2", "2", "كيلو"},
                                         {"زيت", "1", "1", "لتر"},
                                         {"معجون طماطم", "0.5", "0.5", "علبة"}};
    // A fixed seed gives the same sequence of picks on each run; ids and the password do not draw
    // from it.
    std::mt19937 rng(20261215);
    // Gives 0 to n - 1, so n must be above zero.
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };

    std::string password = randomToken(12);
    try {
        Transaction tx(db);
        std::string now = isoNow();
        std::string uid = randomUuid();
        db.run("INSERT INTO users (id,email,password_hash,created_at,updated_at,confirmed_at) VALUES "
               "(?,?,?,?,?,?)",
               {uid, email, hashPassword(password), now, now, now});
        db.run("INSERT INTO profiles (id,full_name,phone_number,agency_number,address,has_seen_setup_dialog) "
               "VALUES (?,?,?,?,?,1)",
               {uid, std::string("وكيل تجريبي"), std::string("07700000000"), std::string("1024"),
                std::string("بغداد - الكرادة")});
        // Holds the ids in the order of `materials`: the deliveries further down pair itemIds[k]
        // with materials[k].
        std::vector<std::string> itemIds;
        std::string itemsSnapshot = "{", quantities = "{";
        for (const Material &m : materials) {
            std::string id = randomUuid();
            itemIds.push_back(id);
            db.run("INSERT INTO items (id,user_id,name,\"adultQuota\",\"childQuota\",unit,created_at) VALUES "
                   "(?,?,?,?,?,?,?)",
                   {id, uid, std::string(m.name), *parseNumber(m.adult), *parseNumber(m.child),
                    std::string(m.unit), isoNow()});
            // Longer than the opening brace means an item is already in, and since both objects
            // grow together one test serves both.
            if (itemsSnapshot.size() > 1) {
                itemsSnapshot += ',';
                quantities += ',';
            }
            json::appendString(itemsSnapshot, id);
            itemsSnapshot += ":{\"name\":";
            json::appendString(itemsSnapshot, m.name);
            itemsSnapshot +=
                std::string(",\"adultQuota\":") + m.adult + ",\"childQuota\":" + m.child + ",\"unit\":";
            json::appendString(itemsSnapshot, m.unit);
            itemsSnapshot += '}';
            json::appendString(quantities, id);
            // Seven adult quotas per family plus ten: for 100 families, a quota of 9 gives 6310
            // and one of 0.5 gives 360. The cast drops a fraction.
            quantities += ':' + std::to_string(int(std::strtod(m.adult, nullptr) * 7 * families + 10));
        }
        itemsSnapshot += '}';
        quantities += '}';
        std::vector<std::string> contractors;
        for (const char *name : {"مقاول حي الزهراء", "مقاول السوق", "مقاول المحلة ٥٢"}) {
            std::string id = randomUuid();
            contractors.push_back(id);
            db.run("INSERT INTO contractors (id,user_id,name,created_at) VALUES (?,?,?,?)",
                   {id, uid, std::string(name), isoNow()});
        }
        struct Family
        {
            std::string id, status;
            int persons;
        };
        std::vector<Family> list;
        std::string snapshot = "[";
        sqlite3_stmt *st = db.prepare(
            "INSERT INTO subscribers "
            "(id,user_id,\"headOfHouseholdName\",phone,\"rationCardNumber\",\"familyMembers\",status,"
            "notes,debt_amount,debt_notes,contractor_id,\"createdAt\") VALUES (?,?,?,?,?,?,?,?,?,?,?,?)");
        for (int i = 0; i < families; ++i) {
            Family f{randomUuid(), "active", 1 + pick(12)};
            // Of the 100 values, 0 to 4 mean suspended, 5 to 7 inactive and the other 92 active.
            int r = pick(100);
            if (r < 5)
                f.status = "suspended";
            else if (r < 8)
                f.status = "inactive";
            std::string name = std::string(first[pick(20)]) + " " + father[pick(10)] + " " + family[pick(12)];
            // Runs from 07700000000 to 07799999998, so it has 11 digits whatever is picked.
            std::string phone = "07" + std::to_string(700000000 + pick(99999999));
            std::string card = std::to_string(100000 + i);
            std::string members = "[";
            // Starts at 1 because the head of the household is counted in `persons` but not
            // listed: a family of 4 has 3 names, a family of 1 an empty array.
            for (int k = 1; k < f.persons; ++k) {
                if (k > 1)
                    members += ',';
                json::appendString(members, "فرد " + std::to_string(k));
            }
            members += ']';
            bool debt = pick(100) < 10;
            Bound contractor = pick(100) < 15 ? Bound{contractors[size_t(pick(3))]} : Bound{std::monostate{}};
            std::string created = isoNow();
            // A debt is a multiple of 5000 from 5000 to 100000; a family without one gets 0 and
            // not NULL.
            db.bind(st, {f.id, uid, name, phone, card, members, f.status, std::string(),
                         debt ? Bound{int64_t(5000 * (1 + pick(20)))} : Bound{int64_t(0)},
                         debt ? Bound{std::string("دين من الشهر الماضي")} : Bound{std::string()}, contractor,
                         created});
            if (sqlite3_step(st) != SQLITE_DONE)
                throw db.lastError();
            // The statement is reused for the next family, and SQLite refuses to bind one that was
            // stepped and not reset.
            sqlite3_reset(st);
            // reconcile reads the stored debt, so it comes after the insert; `true` makes the
            // entry an opening balance and not a charge.
            if (debt)
                debtbook::reconcile(db, f.id, true, {}, {});
            if (i)
                snapshot += ',';
            snapshot += "{\"id\":";
            json::appendString(snapshot, f.id);
            snapshot += ",\"user_id\":";
            json::appendString(snapshot, uid);
            snapshot += ",\"headOfHouseholdName\":";
            json::appendString(snapshot, name);
            snapshot += ",\"phone\":";
            json::appendString(snapshot, phone);
            snapshot += ",\"rationCardNumber\":";
            json::appendString(snapshot, card);
            // `members` is already a JSON array, so it goes in as it is; appendString would turn
            // it into a quoted string.
            snapshot += ",\"familyMembers\":" + members + ",\"status\":";
            json::appendString(snapshot, f.status);
            snapshot += ",\"notes\":\"\",\"createdAt\":";
            // 23 characters reach to the milliseconds of an ISO timestamp, and whatever follows
            // them is replaced by Z.
            json::appendString(snapshot, created.substr(0, 23) + "Z");
            snapshot += '}';
            list.push_back(std::move(f));
        }
        snapshot += ']';
        const char *months[] = {"2026-10", "2026-11", "2026-12"};
        for (int m = 0; m < 3; ++m) {
            std::string rid = randomUuid();
            // The three rations carry the same quantities and snapshots. Their numbers, 10 to 12,
            // match the months.
            db.run("INSERT INTO rations "
                   "(id,user_id,\"rationNumber\",\"rationDate\",\"yearMonth\",\"itemQuantities\","
                   "items_snapshot,subscribers_snapshot,created_at) VALUES (?,?,?,?,?,?,?,?,?)",
                   {rid, uid, std::to_string(m + 10), std::string(months[m]) + "-01T00:00:00",
                    std::string(months[m]), quantities, itemsSnapshot, snapshot, isoNow()});
            // Older rations mostly handed out, the latest one about half.
            int share = m == 2 ? 50 : 90;
            for (const Family &f : list) {
                // Suspended and inactive families get no delivery, though they are in the
                // snapshot. For active ones a share of 90 lets picks 0 to 89 through.
                if (f.status != "active" || pick(100) >= share)
                    continue;
                // About 85 in 100 deliveries hold all five materials; the others hold the first 1
                // to 4 of the list, so a partial delivery still includes the first one.
                size_t count = pick(100) < 85 ? itemIds.size() : size_t(1 + pick(int(itemIds.size()) - 1));
                std::string delivered = "{";
                for (size_t k = 0; k < count; ++k) {
                    if (k)
                        delivered += ',';
                    json::appendString(delivered, itemIds[k]);
                    delivered += ":{\"name\":";
                    json::appendString(delivered, materials[k].name);
                    // The quota written is that for one adult, not multiplied by the number of
                    // persons.
                    delivered += std::string(",\"quotaUsed\":") + materials[k].adult + ",\"unit\":";
                    json::appendString(delivered, materials[k].unit);
                    delivered += '}';
                }
                delivered += '}';
                db.run("INSERT INTO monthly_deliveries "
                       "(id,subscriber_id,ration_id,\"yearMonth\",\"deliveredItems\",created_at) "
                       "VALUES (?,?,?,?,?,?)",
                       {randomUuid(), f.id, rid, std::string(months[m]), delivered, isoNow()});
            }
        }
        tx.commit();
    } catch (const DbError &e) {
        error = "cannot create the demo data: " + e.message;
        return false;
    }
    // The demo password is random and written for the owner only.
    std::string path = d->demoAccountPath();
    ::unlink(path.c_str());
    // With the old file unlinked, O_EXCL makes the open fail if something is at the path again, so
    // the 0600 mode applies to a file created here.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + path;
        return false;
    }
    std::string line = email + "\t" + password + "\n";
    // A short write counts as a failure too.
    bool ok = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::fsync(fd);
    ::close(fd);
    if (!ok)
        error = "cannot write " + path;
    return ok;
}

} // namespace sbserver
