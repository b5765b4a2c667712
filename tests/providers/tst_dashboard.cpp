// The home screen's figures, computed by DashboardProvider against the real
// built-in backend from rows written as the application writes them.

#include "ClientFixture.h"
#include "data/models/Subscriber.h"
#include "providers/DashboardProvider.h"
#include "services/DeliveryService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <sqlite3.h>

namespace {

// Checks the dashboard's counts and per-material figures by writing rows through a signed-in
// client and comparing what a provider makes of them. Each test signs up agents of its own on one
// shared backend, so rows left by earlier tests belong to other users. Families come first,
// because snapshots and deliveries look up their ids by name; the ration follows, then its
// deliveries. A provider begins loading when it is made, so the tests wait for that load to end
// before they count signals. Later tests change rows or the session while the provider lives and
// watch its figures follow.
const QString kPassword = QStringLiteral("secret-pass-1");

struct Agent
{
    // The client stands before the services built on its raw pointer. Members are destroyed in
    // reverse order, so the services go first, while their client still exists.
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
    QString email;
    // Filled by addFamily and read by snapshotEntry and addDelivery. Adding the same name twice
    // replaces the earlier id, so names must differ within one agent.
    QHash<QString, QString> familyIds; // by the test's name
};

// Signs up a new account under a random name and address, so no two calls share a session or rows.
// The Id128 form is 32 hex digits without braces or dashes; the first 16 make the local part of
// the address.
Agent newAgent(Backend &backend)
{
    Agent a;
    a.client =
        backend.client(QStringLiteral("dashboard-") + QUuid::createUuid().toString(QUuid::Id128), false);
    a.email = QUuid::createUuid().toString(QUuid::Id128).left(16) + QStringLiteral("@example.com");
    // Must leave the client signed in: userOf takes the owner of the rows written later from this
    // session.
    QCoro::waitFor(a.client->auth()->signUp(a.email, kPassword));
    a.services = std::make_unique<Services>(a.client.get());
    return a;
}

// Read from the live session at each call, so the answer changes when the client signs in as
// somebody else.
QString userOf(const Agent &a)
{
    return a.client->auth()->currentUserId();
}

// Builds the row with SubscriberService::row, so the columns are those the service itself
// produces, and asks for the new id back. The name doubles as the card number, which keeps cards
// distinct as long as names are.
void addFamily(Agent &a, const QString &name, const QString &status, int persons)
{
    SubscriberService::Fields f;
    f.userId = userOf(a);
    f.name = name;
    f.phone = QStringLiteral("0770");
    f.cardNumber = name;
    f.persons = persons;
    f.status = status;
    const sb::Json out = QCoro::waitFor(a.client->from(QStringLiteral("subscribers"))
                                            .insert(SubscriberService::row(f), QStringLiteral("id")));
    // The insert answers with a list of rows; one row was sent, so its id is in the first.
    a.familyIds.insert(name, QString::fromStdString(out.at(0).at("id").get<std::string>()));
}

// `families`: name -> [status, persons today], in order.
void addFamilies(Agent &a, const sb::Json &families)
{
    for (auto it = families.begin(); it != families.end(); ++it)
        addFamily(a, QString::fromStdString(it.key()),
                  QString::fromStdString(it.value().at(0).get<std::string>()), it.value().at(1).get<int>());
}

// A family snapshot entry, with the persons the family had when the ration was recorded.
sb::Json snapshotEntry(const Agent &a, const QString &name, int personsThen)
{
    // The family must have been added before: an unknown name yields an empty id here, not an
    // error. The members are made from personsThen and not from the stored row, which lets a test
    // record 3 persons for a family that has 5 today.
    Subscriber s;
    s.id = a.familyIds.value(name);
    s.userId = userOf(a);
    s.headOfHouseholdName = name;
    s.rationCardNumber = name;
    s.familyMembers = Subscriber::membersForSize(personsThen);
    s.createdAt = QDateTime::currentDateTimeUtc();
    return s.toMap();
}

// Inserts the ration directly and returns its id, which deliveries and later comparisons need. The
// default date falls in 2026-03, the month addDelivery writes.
QString addRation(const Agent &a, const QString &number, const sb::Json &familiesSnapshot,
                  const sb::Json &items, const sb::Json &quantities,
                  const QString &rationDate = QStringLiteral("2026-03-01T10:00:00"))
{
    sb::Json row = sb::Json::object();
    row["user_id"] = userOf(a).toStdString();
    row["rationNumber"] = number.toStdString();
    row["rationDate"] = rationDate.toStdString();
    // The first seven characters of the ISO date are its month: "2026-03-01T10:00:00" gives
    // "2026-03". Two rations dated in the same month therefore share this value, which the
    // duplicate batch test relies on.
    row["yearMonth"] = rationDate.left(7).toStdString();
    row["itemQuantities"] = quantities;
    row["items_snapshot"] = items;
    row["subscribers_snapshot"] = familiesSnapshot;
    const sb::Json out =
        QCoro::waitFor(a.client->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
    return QString::fromStdString(out.at(0).at("id").get<std::string>());
}

// deliveredItems maps an item's key to true, false or an object that may carry quotaUsed. The
// family is looked up by name, so it must already be in familyIds, even when the ration's snapshot
// leaves it out.
void addDelivery(const Agent &a, const QString &rationId, const QString &family,
                 const sb::Json &deliveredItems)
{
    sb::Json row = sb::Json::object();
    row["subscriber_id"] = a.familyIds.value(family).toStdString();
    row["ration_id"] = rationId.toStdString();
    row["yearMonth"] = "2026-03";
    row["deliveredItems"] = deliveredItems;
    QCoro::waitFor(a.client->from(QStringLiteral("monthly_deliveries")).insert(row));
}

// One line per material: "name|unit|received|distributed|required|remaining".
QStringList statLines(const DashboardProvider &provider)
{
    QStringList lines;
    for (const QVariant &v : provider.itemStatsForQml()) {
        const QVariantMap m = v.toMap();
        QStringList fields{m.value(QStringLiteral("name")).toString(),
                           m.value(QStringLiteral("unit")).toString()};
        // The order of these keys fixes the order of the numbers in the expected lines.
        // QString::number drops trailing zeros, so 100 reads "100" and 7.5 reads "7.5"; a key
        // missing from the map would read "0".
        for (const char *key :
             {"receivedQuantity", "distributedQuantity", "requiredQuantity", "remainingQuantity"})
            fields << QString::number(m.value(QString::fromLatin1(key)).toDouble());
        lines << fields.join(QLatin1Char('|'));
    }
    return lines;
}

// A provider on the agent's services, past the load its sign-in started.
// A provider follows its agent's changes and reloads by itself; one still
// awaiting the backend when the test's clients go would never end, so it is
// let finish before it goes (it goes before the agent it was made for).
struct LetFinish
{
    void operator()(DashboardProvider *provider) const
    {
        // qWaitFor runs the event loop while it polls, which lets the pending replies arrive.
        // After 20 seconds it gives up with a warning and the provider is deleted all the same.
        if (!QTest::qWaitFor([provider] { return !provider->isReloading(); }, 20000))
            qWarning("the dashboard was still reloading when it went");
        delete provider;
    }
};
using Provider = std::unique_ptr<DashboardProvider, LetFinish>;

Provider providerOf(const Agent &a)
{
    return Provider(new DashboardProvider(a.services.get()));
}

// Tests call this before they attach a spy or call load, since the signals of the first load would
// otherwise be counted with those under test.
void waitUntilLoaded(const DashboardProvider &provider)
{
    QTRY_VERIFY_WITH_TIMEOUT(!provider.isLoading(), 20000);
}

// Loads once and checks that the load announced itself twice: start and end.
void load(DashboardProvider &provider)
{
    // The spy has to exist before the load begins, or the start signal would be missed. waitFor
    // then runs the event loop until the task ends, by which time the end signal must have come
    // too.
    QSignalSpy changed(&provider, &DashboardProvider::changed);
    QCoro::waitFor(provider.loadDashboardStats());
    QCOMPARE(changed.count(), 2);
    QVERIFY(!provider.isLoading());
}

sb::Json json(const char *text)
{
    return sb::Json::parse(text);
}

// Oil has different quotas for adults and children, so its figures show which one was used: five
// persons due 7.5 means 5 × 1.5, the adult quota for everyone. Flour has 9 for both and cannot
// tell them apart.
const char *kFlourAndOil = R"({"flour": {"name": "طحين", "adultQuota": 9, "childQuota": 9, "unit": "كغم"},
                               "oil": {"name": "زيت", "adultQuota": 1.5, "childQuota": 1, "unit": "لتر"}})";

} // namespace

// Qt Test runs the private slots in the order they are declared. They share the backend but no
// agent, so none of them needs the rows of another.
class TestDashboard : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> backend;

private Q_SLOTS:
    // Test mode is switched on before the backend is made, so that paths asked from QStandardPaths
    // lead to test folders and not to the user's own.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        backend = std::make_unique<Backend>();
    }

    // The first five columns hold JSON text that figures() parses, the last three the expected
    // results. Values must be streamed in the order of the columns and with their exact types,
    // hence the explicit QStringList. In the stats, remaining is received less distributed, and
    // required covers the persons of today.
    void figures_data()
    {
        // Families: name -> [status, persons today]. Snapshot: name -> persons
        // when the ration was recorded; null: the agent has no ration.
        // Deliveries: name -> that family's deliveredItems.
        QTest::addColumn<QString>("families");
        QTest::addColumn<QString>("snapshot");
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("quantities");
        QTest::addColumn<QString>("deliveries");
        QTest::addColumn<int>("totalFamilies");
        QTest::addColumn<int>("totalPersons");
        QTest::addColumn<QStringList>("stats"); // name|unit|received|distributed|required|remaining

        // A with 4 and B with 2 make two families and 6 persons; C's 3 are left out. The "null"
        // snapshot means that no ration is written, so no stats lines are expected.
        QTest::newRow("inactive not counted, suspended counted, no ration")
            << R"({"A": ["active", 4], "B": ["suspended", 2], "C": ["inactive", 3]})"
            << "null"
            << "{}"
            << "{}"
            << "{}" << 2 << 6 << QStringList();
        // The two numbers of persons pull apart here: 27 distributed is 9 × 3 from the snapshot,
        // 45 required is 9 × 5 from today's row, and 100 − 27 leaves 73.
        QTest::newRow("persons handed out to as recorded, due as today")
            << R"({"A": ["active", 5]})"
            << R"({"A": 3})" << kFlourAndOil << R"({"flour": 100, "oil": 20})"
            << R"({"A": {"flour": true}})" << 1 << 5
            << QStringList{"طحين|كغم|100|27|45|73", "زيت|لتر|20|0|7.5|20"};
        // quotaUsed is an amount per person: 2.5 × 4 = 10 distributed. What is required still
        // follows the ration's own quota, 1.5 × 4 = 6, so more can be handed out than was due.
        QTest::newRow("quotaUsed 2.5 for four persons")
            << R"({"A": ["active", 4]})"
            << R"({"A": 4})" << kFlourAndOil << R"({"flour": 100, "oil": 20})"
            << R"({"A": {"oil": {"name": "زيت", "quotaUsed": 2.5, "unit": "لتر"}}})" << 1 << 4
            << QStringList{"طحين|كغم|100|0|36|100", "زيت|لتر|20|10|6|10"};
        // A plain true carries no amount, so the quota comes from the ration's items: 1.5 × 2 = 3
        // distributed, and 20 − 3 = 17 remain.
        QTest::newRow("true at the snapshot's adult quota, decimal")
            << R"({"A": ["active", 2]})"
            << R"({"A": 2})" << kFlourAndOil << R"({"flour": 100, "oil": 20})"
            << R"({"A": {"oil": true}})" << 1 << 2
            << QStringList{"طحين|كغم|100|0|18|100", "زيت|لتر|20|3|3|17"};
        // An item's key being present is not enough to count it. Both distributed figures stay 0
        // and the received amounts remain whole, while 9 × 2 = 18 and 1.5 × 2 = 3 are still
        // required.
        QTest::newRow("false and a map without quotaUsed hand out nothing")
            << R"({"A": ["active", 2]})"
            << R"({"A": 2})" << kFlourAndOil << R"({"flour": 100, "oil": 20})"
            << R"({"A": {"flour": false, "oil": {"name": "زيت", "unit": "لتر"}}})" << 1 << 2
            << QStringList{"طحين|كغم|100|0|18|100", "زيت|لتر|20|0|3|20"};
        // The row gets a fixed Arabic name and an empty unit, which shows as two bars in a row.
        // Its figures are worked out as usual: 2 × 2 = 4 distributed and required, 6 remaining.
        QTest::newRow("entry without name or unit")
            << R"({"A": ["active", 2]})"
            << R"({"A": 2})"
            << R"({"gone": {"adultQuota": 2}})"
            << R"({"gone": 10})"
            << R"({"A": {"gone": true}})" << 1 << 2 << QStringList{"مادة محذوفة||10|4|4|6"};
        // B has a delivery but no place in the snapshot, so flour distributed is A's 9 × 2 = 18
        // alone. B does count among today's persons: 9 × (2 + 3) = 45 required.
        QTest::newRow("family added after the ration adds nothing")
            << R"({"A": ["active", 2], "B": ["active", 3]})"
            << R"({"A": 2})" << kFlourAndOil << R"({"flour": 100, "oil": 20})"
            << R"({"A": {"flour": true}, "B": {"flour": true, "oil": true}})" << 2 << 5
            << QStringList{"طحين|كغم|100|18|45|82", "زيت|لتر|20|0|7.5|20"};
        // The rows follow the ration's items and not its quantities: sugar has a quantity but no
        // item, so it gets no line. Flour has an item but no quantity, which gives 0 − 18 = −18,
        // not cut off at zero.
        QTest::newRow("received missing: 0 and a negative remainder; extra key no row")
            << R"({"A": ["active", 2]})"
            << R"({"A": 2})" << kFlourAndOil << R"({"oil": 20, "sugar": 5})"
            << R"({"A": {"flour": true}})" << 1 << 2
            << QStringList{"طحين|كغم|0|18|18|-18", "زيت|لتر|20|0|3|20"};
    }

    void figures()
    {
        QFETCH(QString, families);
        QFETCH(QString, snapshot);
        QFETCH(QString, items);
        QFETCH(QString, quantities);
        QFETCH(QString, deliveries);
        QFETCH(int, totalFamilies);
        QFETCH(int, totalPersons);
        QFETCH(QStringList, stats);

        // The function runs once for each data row, and a new agent each time keeps the families
        // of one row out of the totals of the next.
        Agent a = newAgent(*backend);
        addFamilies(a, sb::Json::parse(families.toStdString()));
        // The text "null" parses to a JSON null, which leaves rationId empty; the checks at the
        // end use that to tell the case without a ration.
        const sb::Json personsThen = sb::Json::parse(snapshot.toStdString());
        QString rationId;
        if (!personsThen.is_null()) {
            sb::Json entries = sb::Json::array();
            for (auto it = personsThen.begin(); it != personsThen.end(); ++it)
                entries.push_back(snapshotEntry(a, QString::fromStdString(it.key()), it.value().get<int>()));
            rationId = addRation(a, QStringLiteral("7"), entries, sb::Json::parse(items.toStdString()),
                                 sb::Json::parse(quantities.toStdString()));
            const sb::Json given = sb::Json::parse(deliveries.toStdString());
            for (auto it = given.begin(); it != given.end(); ++it)
                addDelivery(a, rationId, QString::fromStdString(it.key()), it.value());
        }

        // Made after the rows are written, so its first load already finds them. The explicit load
        // that follows must come to the same figures and is the one whose signals are counted.
        auto provider = providerOf(a);
        waitUntilLoaded(*provider);
        load(*provider);

        QCOMPARE(provider->totalFamilies(), totalFamilies);
        QCOMPARE(provider->totalPersons(), totalPersons);
        QCOMPARE(statLines(*provider), stats);
        if (rationId.isEmpty()) {
            QVERIFY(!provider->latestRationForQml().isValid());
        } else {
            QCOMPARE(provider->latestRationForQml().toMap().value(QStringLiteral("id")).toString(), rationId);
            QCOMPARE(provider->latestRationForQml().toMap().value(QStringLiteral("rationNumber")).toString(),
                     QStringLiteral("7"));
        }
    }

    // The latest created ration counts, whatever the dates the agent gave them.
    void latestCreatedRation()
    {
        Agent a = newAgent(*backend);
        addFamily(a, QStringLiteral("A"), QStringLiteral("active"), 1);
        const sb::Json entries = sb::Json::array({snapshotEntry(a, QStringLiteral("A"), 1)});
        addRation(a, QStringLiteral("1"), entries, json(kFlourAndOil), json(R"({"flour": 1})"),
                  QStringLiteral("2026-09-01T10:00:00"));
        // Inserted second but dated eight months earlier than the first, so choosing by rationDate
        // would pick the wrong one.
        const QString newer = addRation(a, QStringLiteral("2"), entries, json(kFlourAndOil),
                                        json(R"({"flour": 2})"), QStringLiteral("2026-01-01T10:00:00"));

        auto provider = providerOf(a);
        waitUntilLoaded(*provider);
        load(*provider);
        QCOMPARE(provider->latestRationForQml().toMap().value(QStringLiteral("id")).toString(), newer);
        // The 2 received belongs to the newer ration, the older one has 1. One person is due 9.
        // Should the list be empty, value(0) gives an empty string and the comparison fails
        // without reading out of bounds.
        QCOMPARE(statLines(*provider).value(0), QStringLiteral("طحين|كغم|2|0|9|2"));
    }

    // A batch recorded twice (one number, one month): the dashboard says when
    // the ration it shows was recorded; a number of its own says nothing more.
    void duplicateBatchSaysWhichIsShown()
    {
        Agent a = newAgent(*backend);
        const sb::Json entries = sb::Json::array();
        addRation(a, QStringLiteral("5"), entries, json(kFlourAndOil), json(R"({"flour": 1})"),
                  QStringLiteral("2026-09-01T10:00:00"));
        auto provider = providerOf(a);
        waitUntilLoaded(*provider);
        // With a single ration under number 5 in its month, the label must be empty.
        QCOMPARE(provider->latestRationRecorded(), QString());

        // Another day but the same month and number, which is what makes the two a duplicate pair.
        addRation(a, QStringLiteral("5"), entries, json(kFlourAndOil), json(R"({})"),
                  QStringLiteral("2026-09-02T10:00:00"));
        load(*provider);
        const QVariantMap latest = provider->latestRationForQml().toMap();
        const QDateTime createdAt = latest.value(QStringLiteral("createdAt")).toDateTime();
        QVERIFY(createdAt.isValid());
        // The time shown is the creation time in local time, to the minute, not the rationDate.
        // The characters U+2066 and U+2069 enclose the date as a left-to-right run, so its digits
        // keep their order inside the Arabic sentence.
        QCOMPARE(provider->latestRationRecorded(),
                 QStringLiteral("سُجّلت في \u2066") +
                     createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                     QStringLiteral("\u2069، ولهذا الرقم حصة أخرى هذا الشهر"));
    }

    // A snapshot entry without an id is no family of any record: it adds
    // nothing and spoils nothing. A latest ration that cannot be read as a
    // ration: the counts of this load stay, the table goes, and the load
    // still ends.
    void unreadableRationKeepsTheCounts()
    {
        Agent a = newAgent(*backend);
        addFamily(a, QStringLiteral("A"), QStringLiteral("active"), 2);
        addRation(a, QStringLiteral("1"), sb::Json::array({snapshotEntry(a, QStringLiteral("A"), 2)}),
                  json(kFlourAndOil), json(R"({"flour": 10})"));
        auto provider = providerOf(a);
        waitUntilLoaded(*provider);
        load(*provider);
        // One line for flour and one for oil: there is a table now, so its absence at the end
        // comes from the damaged row.
        QCOMPARE(statLines(*provider).size(), 2);

        addFamily(a, QStringLiteral("B"), QStringLiteral("suspended"), 3);
        const QString second =
            addRation(a, QStringLiteral("2"), json(R"([{"headOfHouseholdName": "بلا معرف"}])"),
                      json(kFlourAndOil), json(R"({"flour": 10})"));
        addDelivery(a, second, QStringLiteral("A"), json(R"({"flour": true})"));
        load(*provider);
        QCOMPARE(statLines(*provider).size(), 2);
        // Section 3, counted from 0, is the distributed amount. A's delivery adds nothing because
        // this ration's snapshot holds no entry with A's id.
        QCOMPARE(statLines(*provider).value(0).section(QLatin1Char('|'), 3, 3), QStringLiteral("0"));

        // Written behind the backend's checks, as a damaged or foreign row would be.
        sqlite3 *db = nullptr;
        // Opens a second connection to the database file the running backend uses.
        QCOMPARE(
            sqlite3_open(backend->dir.filePath(QStringLiteral("backend.sqlite")).toUtf8().constData(), &db),
            SQLITE_OK);
        // The backend may hold a lock on the file at this moment; SQLite then retries for up to 5
        // seconds before it reports the database busy.
        sqlite3_busy_timeout(db, 5000);
        const QByteArray sql =
            "UPDATE rations SET \"rationDate\" = 'ليس تاريخاً' WHERE id = '" + second.toUtf8() + "'";
        // The result is kept and compared after the close, because a failing QCOMPARE returns at
        // once and would leave the connection open.
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr);
        sqlite3_close(db);
        QCOMPARE(rc, SQLITE_OK);
        load(*provider);
        // The counts include B, added since the first load: two families and 2 + 3 = 5 persons.
        QCOMPARE(provider->totalFamilies(), 2);
        QCOMPARE(provider->totalPersons(), 5);
        QVERIFY(provider->itemStatsForQml().isEmpty());
    }

    // A load asked for while another runs is not dropped nor queued: both
    // run, each announces its start and its end.
    void loadsRunSideBySide()
    {
        Agent a = newAgent(*backend);
        addFamily(a, QStringLiteral("A"), QStringLiteral("suspended"), 2);
        auto provider = providerOf(a);
        waitUntilLoaded(*provider);

        QSignalSpy changed(provider.get(), &DashboardProvider::changed);
        provider->refresh();
        provider->refresh();
        // The event loop has not run between the calls, so these two signals are the two starts,
        // sent before refresh returns.
        QCOMPARE(changed.count(), 2);
        QVERIFY(provider->isLoading());
        // Both loads have to end for the count to reach 4, and the loading state may go only then.
        QTRY_COMPARE_WITH_TIMEOUT(changed.count(), 4, 20000);
        QVERIFY(!provider->isLoading());
        QCOMPARE(provider->totalFamilies(), 1);
        QCOMPARE(provider->totalPersons(), 2);
    }

    // The figures follow the signed-in agent: a sign-out loads (and, nobody
    // being signed in, changes no figure), the next sign-in loads his.
    void followsSignInAndSignOut()
    {
        Agent a = newAgent(*backend);
        addFamily(a, QStringLiteral("A"), QStringLiteral("active"), 3);
        Agent b = newAgent(*backend);
        addFamily(b, QStringLiteral("B1"), QStringLiteral("active"), 1);
        addFamily(b, QStringLiteral("B2"), QStringLiteral("active"), 1);

        auto provider = providerOf(a);
        // Holds straight after construction, before any event is handled: the provider starts
        // loading by itself for an agent who is already signed in.
        QVERIFY(provider->isLoading());
        waitUntilLoaded(*provider);
        QCOMPARE(provider->totalFamilies(), 1);

        QSignalSpy changed(provider.get(), &DashboardProvider::changed);
        QCoro::waitFor(a.client->auth()->signOut());
        // The spy was attached after the first load, so these two are the start and end of the
        // load the sign-out caused. A's figures, 1 family and 3 persons, are still there
        // afterwards.
        QTRY_COMPARE(changed.count(), 2);
        QVERIFY(!provider->isLoading());
        QCOMPARE(provider->totalFamilies(), 1);
        QCOMPARE(provider->totalPersons(), 3);

        // The client is still the one the provider was made on; only the account changes. B1 and
        // B2 with one person each give 2 and 2, and the running signal count goes from 2 to 4.
        QCoro::waitFor(a.client->auth()->signInWithPassword(b.email, kPassword));
        QTRY_COMPARE(changed.count(), 4);
        QVERIFY(!provider->isLoading());
        QCOMPARE(provider->totalFamilies(), 2);
        QCOMPARE(provider->totalPersons(), 2);
    }

    // The figures follow the counter without being asked: a delivery merged
    // by a second computer of the same agent, then a ration recorded there,
    // then a delivery of that new ration (whose records the provider follows
    // from then on), each reloads the figures quietly; nothing of another
    // agent does.
    void followsAnotherComputer()
    {
        Agent a = newAgent(*backend);
        addFamilies(a, json(R"({"A": ["active", 2], "B": ["active", 3], "C": ["suspended", 1]})"));
        const sb::Json entries = sb::Json::array({snapshotEntry(a, QStringLiteral("A"), 2),
                                                  snapshotEntry(a, QStringLiteral("B"), 3),
                                                  snapshotEntry(a, QStringLiteral("C"), 1)});
        const QString first = addRation(a, QStringLiteral("1"), entries, json(kFlourAndOil),
                                        json(R"({"flour": 40, "oil": 20})"));
        auto provider = providerOf(a);
        waitUntilLoaded(*provider);
        // The end of loading does not yet mean that changes are followed, so the test waits for
        // that as well before it makes any.
        QTRY_VERIFY_WITH_TIMEOUT(provider->isFollowing(), 20000);
        // Due: 9 × 6 = 54 flour for 40 received; 1.5 × 6 = 9 oil for 20.
        QCOMPARE(statLines(*provider), (QStringList{"طحين|كغم|40|0|54|40", "زيت|لتر|20|0|9|20"}));
        QCOMPARE(provider->rationFamilies(), 3);
        QCOMPARE(provider->familiesToServe(), 3);

        // Plays the second computer: another client with its own session, signed in to the same
        // account.
        auto second = backend->client(
            QStringLiteral("dashboard-second-") + QUuid::createUuid().toString(QUuid::Id128), false);
        QCoro::waitFor(second->auth()->signInWithPassword(a.email, kPassword));
        Services there(second.get());
        Agent other = newAgent(*backend);
        addFamily(other, QStringLiteral("X"), QStringLiteral("active"), 4);

        QSignalSpy followed(provider.get(), &DashboardProvider::followed);
        // Goes through the delivery service on the second client, whereas addDelivery inserts a
        // bare row. The family ids come from the first agent's table, as both clients work on the
        // same families.
        const auto merge = [&](const QString &rationId, const QString &family, const char *items) {
            DeliveryMerge m;
            m.subscriberId = a.familyIds.value(family);
            m.rationId = rationId;
            m.yearMonth = QStringLiteral("2026-03");
            m.deliveredItems = json(items);
            QCoro::waitFor(there.deliveries()->mergeDeliveries({m}));
        };
        // B has 3 persons, so 9 × 3 = 27 are handed out of 40 and 13 remain; B no longer waits,
        // which leaves 2 families to serve.
        merge(first, QStringLiteral("B"), R"({"flour": {"name": "طحين", "quotaUsed": 9, "unit": "كغم"}})");
        QTRY_COMPARE_WITH_TIMEOUT(provider->familiesToServe(), 2, 10000);
        QVERIFY(!provider->isLoading());
        QCOMPARE(statLines(*provider).value(0), QStringLiteral("طحين|كغم|40|27|54|13"));
        QVERIFY(followed.count() >= 1);

        // A family added there is due its share at once.
        QSignalSpy changed(provider.get(), &DashboardProvider::changed);
        // Written through the second client, since addFamily would use the provider's own. The
        // four persons raise the total from 6 to 10 and the flour due from 54 to 90; distributed
        // and remaining stay, as D is not in the snapshot.
        SubscriberService::Fields f;
        f.userId = userOf(a);
        f.name = QStringLiteral("D");
        f.phone = QStringLiteral("0770");
        f.cardNumber = QStringLiteral("D");
        f.persons = 4;
        QCoro::waitFor(second->from(QStringLiteral("subscribers")).insert(SubscriberService::row(f)));
        QTRY_COMPARE_WITH_TIMEOUT(provider->totalPersons(), 10, 10000);
        QCOMPARE(statLines(*provider).value(0), QStringLiteral("طحين|كغم|40|27|90|13"));
        // The quiet reload announced its figures once, without a loading state.
        QCOMPARE(changed.count(), 1);

        // A ration recorded there becomes the one followed.
        Agent there_agent{std::move(second), nullptr, a.email, a.familyIds};
        const QString next = addRation(there_agent, QStringLiteral("2"), entries, json(kFlourAndOil),
                                       json(R"({"flour": 100, "oil": 50})"));
        QTRY_COMPARE_WITH_TIMEOUT(
            provider->latestRationForQml().toMap().value(QStringLiteral("id")).toString(), next, 10000);
        // Three again: the new ration has no deliveries yet, and D was left out of the snapshot
        // entries it reuses.
        QCOMPARE(provider->familiesToServe(), 3);
        QTRY_VERIFY_WITH_TIMEOUT(provider->isFollowing(), 10000);
        merge(next, QStringLiteral("A"), R"({"oil": true})");
        QTRY_COMPARE_WITH_TIMEOUT(provider->familiesToServe(), 2, 10000);
        // A's 2 persons at 1.5 take 3 of the 50 litres, and the ten persons of today are due 15.
        QCOMPARE(statLines(*provider).value(1), QStringLiteral("زيت|لتر|50|3|15|47"));

        // Another agent's delivery is not this agent's change: his own figures
        // stay, and a later change of his still shows.
        const QString foreign = addRation(other, QStringLiteral("9"),
                                          sb::Json::array({snapshotEntry(other, QStringLiteral("X"), 4)}),
                                          json(kFlourAndOil), json(R"({"flour": 1})"));
        addDelivery(other, foreign, QStringLiteral("X"), json(R"({"flour": true})"));
        // This change of the agent's own comes after the foreign delivery, so once it shows, the
        // checks below can tell whether the foreign rows altered anything. The four families are
        // A, B, C and D, without X.
        merge(next, QStringLiteral("B"), R"({"oil": true})");
        QTRY_COMPARE_WITH_TIMEOUT(provider->familiesToServe(), 1, 10000);
        QCOMPARE(provider->latestRationForQml().toMap().value(QStringLiteral("id")).toString(), next);
        QCOMPARE(provider->totalFamilies(), 4);
    }
};

// Runs on a QCoreApplication: the provider and the clients need an event loop but no window or
// display.
QTEST_GUILESS_MAIN(TestDashboard)
#include "tst_dashboard.moc"
