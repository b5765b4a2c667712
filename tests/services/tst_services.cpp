// The table services against the real built-in backend: what each reads,
// writes and keeps, and that an agent reaches none of another's rows.

#include "Backend.h"
#include "Outcome.h"
#include "data/models/RecordReading.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QSignalSpy>
#include <QUuid>
#include <QtTest>

namespace {

// Each test that needs the backend signs up an agent of its own, so the rows of one test stay out
// of the lists of another. The helpers put families and rations in place, the services under test
// read or change them, and the plain client often reads the rows again to show what was really
// stored. Calls expected to succeed go through QCoro::waitFor(), while run() returns an Outcome
// where the error itself matters. The password is shared because signing up and signing in on a
// second computer must use the same one.
const QString kPassword = QStringLiteral("secret-pass-1");

// Services works through a bare pointer to the client. The client is declared first so that it is
// destroyed last, and as it lives on the heap the pointer stays good when an Agent is returned or
// moved.
struct Agent
{
    std::unique_ptr<sb::SupabaseClient> client;
    std::unique_ptr<Services> services;
};

Agent newAgent(support::Backend &backend, QString *emailOut = nullptr)
{
    Agent a;
    // The client's name and the email are random at each call, so any number of agents can share
    // the one backend without clashing.
    a.client = backend.newClient(QStringLiteral("services-") + QUuid::createUuid().toString(QUuid::Id128));
    const QString email =
        QUuid::createUuid().toString(QUuid::Id128).left(16) + QStringLiteral("@example.com");
    // Sign-up also has to leave the client signed in, since the callers ask for currentUserId()
    // straight away.
    QCoro::waitFor(a.client->auth()->signUp(email, kPassword));
    a.services = std::make_unique<Services>(a.client.get());
    if (emailOut)
        *emailOut = email;
    return a;
}

// The same agent signed in on a second computer.
Agent secondComputer(support::Backend &backend, const QString &email)
{
    Agent a;
    a.client = backend.newClient(QStringLiteral("services-") + QUuid::createUuid().toString(QUuid::Id128));
    // Signs in to the existing account, not a new one, so both computers work on the same agent's
    // rows.
    QCoro::waitFor(a.client->auth()->signInWithPassword(email, kPassword));
    a.services = std::make_unique<Services>(a.client.get());
    return a;
}

// The name serves as the card number too. The new id is what the tests use to refer to the family
// afterwards.
QString addFamily(const Agent &a, const QString &name, int persons)
{
    SubscriberService::Fields f;
    f.userId = a.client->auth()->currentUserId();
    f.name = name;
    f.phone = QStringLiteral("0770");
    f.cardNumber = name;
    f.persons = persons;
    const sb::Json row = SubscriberService::row(f);
    // Only the id column is asked for. The answer is an array even for one inserted row, hence
    // at(0).
    const sb::Json out =
        QCoro::waitFor(a.client->from(QStringLiteral("subscribers")).insert(row, QStringLiteral("id")));
    return QString::fromStdString(out.at(0).at("id").get<std::string>());
}

// A ration whose snapshots hold the agent's families now and two materials,
// the second with a decimal quota, written as the home screen writes one.
QString addRation(const Agent &a, const QString &number, const QString &date)
{
    // No filter by agent is given: the backend itself returns only the rows of the agent who is
    // signed in. Families added after this call are therefore not in the ration.
    const sb::Json families = QCoro::waitFor(a.client->from(QStringLiteral("subscribers")).select().get());
    sb::Json snapshot = sb::Json::array();
    // Each row goes through Subscriber and back, so the snapshot has the shape the model writes
    // and not that of the table row.
    for (const auto &row : families)
        snapshot.push_back(Subscriber::fromSupabase(row).toMap());
    sb::Json row = sb::Json::object();
    row["user_id"] = a.client->auth()->currentUserId().toStdString();
    row["rationNumber"] = number.toStdString();
    row["rationDate"] = date.toStdString();
    // The first seven characters of the date, so 2026-03-01T10:00:00 gives 2026-03.
    row["yearMonth"] = date.left(7).toStdString();
    // The keys are out of alphabetical order, so a step that sorted them on the way to the backend
    // or back would show in the comparisons of the tests.
    row["itemQuantities"] = sb::Json::parse(R"({"z-flour": 50, "a-oil": 12.5})");
    row["items_snapshot"] = sb::Json::parse(
        R"({"z-flour": {"name": "طحين", "adultQuota": 9, "childQuota": 9, "unit": "كغم"},
            "a-oil": {"name": "زيت", "adultQuota": 1.0, "childQuota": 1.0, "unit": "لتر"}})");
    row["subscribers_snapshot"] = snapshot;
    return QCoro::waitFor(a.services->rations()->addRation(row));
}

// Keys come in the order the object holds them, unsorted; a caller to whom the order means nothing
// must sort them itself.
QStringList keysOf(const sb::Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << QString::fromStdString(it.key());
    return keys;
}

} // namespace

// The backend pointer is borrowed from support::Backend and set in initTestCase(), which Qt Test
// runs before the tests. No test needs rows left by another, so each can be run alone.
class TestServices : public QObject
{
    Q_OBJECT

    support::Backend *backend = nullptr;

private Q_SLOTS:
    void initTestCase()
    {
        // Set before the backend is fetched, so that any standard path asked for from then on is a
        // test path and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        backend = &support::Backend::get();
    }

    // Lists carry no snapshots; one ration's snapshots are read once and kept,
    // the last few only; one family's entry comes alone or from what is kept.
    void rationsLightListsAndSnapshots()
    {
        Agent a = newAgent(*backend);
        const QString salem = addFamily(a, QStringLiteral("سالم"), 4);
        addFamily(a, QStringLiteral("ناصر"), 1);
        QStringList ids;
        // One ration more than the cache holds, so that reading them all must push one out. The
        // number also serves as the month after a fixed 0, which gives a valid date only up to 9;
        // a cache size above 8 would need other dates.
        for (int i = 1; i <= RationService::snapshotCacheSize + 1; ++i)
            ids << addRation(a, QString::number(i), QStringLiteral("2026-0%1-10T09:00:00").arg(i));
        RationService *rations = a.services->rations();

        const QList<Ration> light = QCoro::waitFor(rations->rationsNewestFirst());
        QCOMPARE(light.size(), ids.size());
        // The dates rise with the order of adding, so newest first is the ids list backwards.
        QCOMPARE(light.first().id, ids.last());
        QCOMPARE(light.last().id, ids.first());
        QVERIFY(light.first().subscribersSnapshot.isEmpty());
        QVERIFY(light.first().itemsSnapshot.empty());
        // The quantities belong to the light list; only the two snapshots are left out. Comparing
        // the text also checks the key order and that 12.5 comes back unchanged.
        QCOMPARE(light.first().itemQuantities.dump(), std::string(R"({"z-flour":50,"a-oil":12.5})"));
        // Both short cuts to the latest ration must agree with the head of the full list.
        const std::optional<Ration> latest = QCoro::waitFor(rations->latestRation());
        QVERIFY(latest);
        QCOMPARE(latest->id, ids.last());
        QCOMPARE(QCoro::waitFor(rations->latestRationId()), std::optional<QString>(ids.last()));

        // Asked for before any snapshot is kept: the backend's procedure answers.
        QVERIFY(!rations->hasCachedSnapshots(ids.first()));
        const std::optional<Subscriber> alone = QCoro::waitFor(rations->familyEntry(ids.first(), salem));
        QVERIFY(alone);
        QCOMPARE(alone->headOfHouseholdName, QStringLiteral("سالم"));
        QCOMPARE(alone->familySize(), 4);
        // An id that no family has gives an empty optional and not an error.
        QVERIFY(!QCoro::waitFor(
            rations->familyEntry(ids.first(), QUuid::createUuid().toString(QUuid::WithoutBraces))));

        const RationSnapshots first = QCoro::waitFor(rations->snapshots(ids.first()));
        QCOMPARE(keysOf(first.items), (QStringList{"z-flour", "a-oil"}));
        // Compared as text, so that 9 stays 9 and 1.0 stays 1.0, and neither the keys nor the
        // fields in them change places.
        QCOMPARE(first.items.dump(),
                 std::string(R"({"z-flour":{"name":"طحين","adultQuota":9,"childQuota":9,"unit":"كغم"},)"
                             R"("a-oil":{"name":"زيت","adultQuota":1.0,"childQuota":1.0,"unit":"لتر"}})"));
        QCOMPARE(first.families.size(), 2);
        QVERIFY(rations->hasCachedSnapshots(ids.first()));
        // The same question as before, now with the snapshots kept. Both ways of answering must
        // give the same family down to the last field.
        const std::optional<Subscriber> kept = QCoro::waitFor(rations->familyEntry(ids.first(), salem));
        QVERIFY(kept);
        QCOMPARE(kept->toMap().dump(), alone->toMap().dump());

        // These are exactly as many rations as the cache holds. With room for three there would be
        // four ids: the first is already kept, and reading the other three pushes it out.
        for (const QString &id : ids.mid(1))
            QCoro::waitFor(rations->snapshots(id));
        QVERIFY(!rations->hasCachedSnapshots(ids.first())); // the least recently used went
        for (const QString &id : ids.mid(1))
            QVERIFY(rations->hasCachedSnapshots(id));

        // Deleting must clear the kept snapshots as well, or a ration that is gone could still be
        // answered from memory.
        QCoro::waitFor(rations->deleteRation(ids.last()));
        QVERIFY(!rations->hasCachedSnapshots(ids.last()));
        QCOMPARE(QCoro::waitFor(rations->rationsNewestFirst()).size(), ids.size() - 1);
    }

    // A month runs from its first moment to before the next month's, so the
    // last second of a month is in it, fraction and all.
    void rationsOfAMonth()
    {
        Agent a = newAgent(*backend);
        const QString first = addRation(a, QStringLiteral("1"), QStringLiteral("2026-01-01T00:00:00"));
        // Half a second before February. A range that ended at 23:59:59 would lose this ration.
        const QString last = addRation(a, QStringLiteral("2"), QStringLiteral("2026-01-31T23:59:59.500"));
        addRation(a, QStringLiteral("3"), QStringLiteral("2026-02-01T00:00:00"));
        addRation(a, QStringLiteral("4"), QStringLiteral("2025-12-31T23:59:59.999"));
        const QDate january(2026, 1, 1);
        // The start counts and the end does not: ration 1 lies exactly on the first and is in,
        // ration 3 exactly on the second and is out. The stored dates name no time zone while
        // startOfDay() is local midnight, so both must be compared as the same clock reading.
        const QList<Ration> month = QCoro::waitFor(a.services->rations()->rationsDatedBetween(
            january.startOfDay(), january.addMonths(1).startOfDay()));
        QStringList got;
        for (const Ration &r : month)
            got << r.id;
        // The order is checked too: a month comes oldest first, the reverse of
        // rationsNewestFirst().
        QCOMPARE(got, (QStringList{first, last}));
    }

    // Another agent's ration gives no snapshots and no entry.
    void rationsOfAnotherAgent()
    {
        Agent a = newAgent(*backend);
        const QString family = addFamily(a, QStringLiteral("سالم"), 2);
        const QString ration = addRation(a, QStringLiteral("1"), QStringLiteral("2026-03-01T10:00:00"));
        Agent b = newAgent(*backend);
        // The second agent knows the real ids and still gets an empty optional, the same answer as
        // for a family that does not exist.
        QVERIFY(!QCoro::waitFor(b.services->rations()->familyEntry(ration, family)));
        // Through run(), because this call has to fail and the error is looked at.
        const Outcome<RationSnapshots> read = run(b.services->rations()->snapshots(ration));
        QVERIFY(read.error);
        // PostgREST's code for a single row asked for and not found, so another agent's ration
        // looks just like one that does not exist.
        QCOMPARE(read.error->code(), QStringLiteral("PGRST116"));
        // The failed read must leave nothing behind in the cache.
        QVERIFY(!b.services->rations()->hasCachedSnapshots(ration));
    }

    // A ration's records: one family's, all of them, then gone before the ration.
    void deliveries()
    {
        Agent a = newAgent(*backend);
        const QString one = addFamily(a, QStringLiteral("أ"), 1);
        const QString two = addFamily(a, QStringLiteral("ب"), 1);
        const QString ration = addRation(a, QStringLiteral("1"), QStringLiteral("2026-03-01T10:00:00"));
        for (const QString &family : {one, two}) {
            sb::Json row = sb::Json::object();
            row["subscriber_id"] = family.toStdString();
            row["ration_id"] = ration.toStdString();
            row["yearMonth"] = "2026-03";
            row["deliveredItems"] =
                sb::Json::parse(R"({"z-flour": {"name": "طحين", "quotaUsed": 9, "unit": "كغم"}})");
            // Written with the plain client, so the reading and deleting below are tested apart
            // from mergeDeliveries().
            QCoro::waitFor(a.client->from(QStringLiteral("monthly_deliveries")).insert(row));
        }
        DeliveryService *deliveries = a.services->deliveries();
        QCOMPARE(QCoro::waitFor(deliveries->deliveriesOfRation(ration)).size(), 2);
        // The second family is asked for, so an answer that ignored the family and took the first
        // row of the ration would show.
        const std::optional<DeliveryRecord> record = QCoro::waitFor(deliveries->deliveryOf(ration, two));
        QVERIFY(record);
        QCOMPARE(record->subscriberId, two);
        QCOMPARE(keysOf(record->deliveredItems), QStringList{"z-flour"});
        QCOMPARE(QCoro::waitFor(deliveries->deliveriesOfFamily(one)).size(), 1);

        // Removes one family's record only; the other is still there for the deletion of the whole
        // ration's records to take.
        QCoro::waitFor(deliveries->deleteDelivery(ration, one));
        QVERIFY(!QCoro::waitFor(deliveries->deliveryOf(ration, one)));
        QCoro::waitFor(deliveries->deleteDeliveriesOfRation(ration));
        QVERIFY(QCoro::waitFor(deliveries->deliveriesOfRation(ration)).isEmpty());
    }

    // The counter and a second computer deliver to the same family at the
    // same moment: each sends only what it handed over, and the record ends
    // with both, the first entries unchanged.
    void mergedDeliveriesKeepEveryWriter()
    {
        // The email is kept so that the second client can sign in to the same account; both then
        // write to the very same record.
        QString email;
        Agent counter = newAgent(*backend, &email);
        Agent other = secondComputer(*backend, email);
        const QString family = addFamily(counter, QStringLiteral("أ"), 3);
        const QString ration = addRation(counter, QStringLiteral("1"), QStringLiteral("2026-03-01T10:00:00"));
        const RationSnapshots snapshots = QCoro::waitFor(counter.services->rations()->snapshots(ration));
        auto merge = [&](const Agent &a, const char *item) {
            // The family comes first here and the ration second, the reverse of deliveryOf(ration,
            // family). Both are strings, so a swap would compile.
            DeliveryMerge m{family, ration, QStringLiteral("2026-03")};
            // Only the one item is sent. A writer that sent the whole record as it last saw it
            // could wipe out what the other had just added.
            m.deliveredItems[item] = DeliveryService::deliveredEntry(snapshots.items.at(item));
            return a.services->deliveries()->mergeDeliveries({m});
        };

        // Watches the counter's service alone. The other computer has its own service object, so
        // one signal is expected although two merges run.
        QSignalSpy written(counter.services->deliveries(), &DeliveryService::written);
        // A QCoro task starts running when it is made, so both requests are under way before
        // either is waited for.
        auto first = merge(counter, "z-flour");
        auto second = merge(other, "a-oil");
        QCoro::waitFor(first);
        QCoro::waitFor(second);
        QCOMPARE(written.size(), 1);

        const std::optional<DeliveryRecord> record =
            QCoro::waitFor(counter.services->deliveries()->deliveryOf(ration, family));
        QVERIFY(record);
        QStringList keys = keysOf(record->deliveredItems);
        // Whichever request arrives first decides the order of the keys, so they are sorted before
        // comparing.
        keys.sort();
        QCOMPARE(keys, (QStringList{"a-oil", "z-flour"}));
        // The quota of one person, as the snapshot has it, never multiplied.
        QCOMPARE(record->deliveredItems.at("z-flour"),
                 sb::Json::parse(R"({"name": "طحين", "quotaUsed": 9, "unit": "كغم"})"));

        // Handing the flour over again changes nothing stored.
        QCoro::waitFor(merge(other, "z-flour"));
        // Compared with the record read before the repeat, so the oil must survive it as well as
        // the flour.
        QCOMPARE(QCoro::waitFor(counter.services->deliveries()->deliveryOf(ration, family))->deliveredItems,
                 record->deliveredItems);
    }

    // What a delivered entry copies from a snapshot entry: missing stays missing.
    void deliveredEntryShape()
    {
        // adultQuota becomes quotaUsed and childQuota is left out: quotas of 2.5 and 1 give just
        // 2.5.
        QCOMPARE(DeliveryService::deliveredEntry(
                     sb::Json::parse(R"({"name": "رز", "adultQuota": 2.5, "childQuota": 1, "unit": "كغم"})")),
                 sb::Json::parse(R"({"name": "رز", "quotaUsed": 2.5, "unit": "كغم"})"));
        // No name and no unit go in, so none come out, not even as null or empty text.
        QCOMPARE(DeliveryService::deliveredEntry(sb::Json::parse(R"({"adultQuota": 3})")),
                 sb::Json::parse(R"({"quotaUsed": 3})"));
        // An entry that is no object at all gives an empty object and does not throw.
        QCOMPARE(DeliveryService::deliveredEntry(sb::Json(true)), sb::Json::object());
    }

    // Families linked in one request, unlinked by an empty contractor, and
    // unlinked by the backend when their contractor goes.
    void contractorsAndTheirFamilies()
    {
        Agent a = newAgent(*backend);
        const QString one = addFamily(a, QStringLiteral("أ"), 1);
        const QString two = addFamily(a, QStringLiteral("ب"), 1);
        const QString three = addFamily(a, QStringLiteral("ج"), 1);
        ContractorService *contractors = a.services->contractors();
        SubscriberService *families = a.services->subscribers();
        QObject screen;
        LiveFeed<Contractor> *feed = contractors->watchContractors(&screen);
        // The feed fills while the event loop runs, so the test waits for the first list before
        // adding anything.
        QTRY_VERIFY(feed->isReady());
        const QString older = QCoro::waitFor(contractors->addContractor(QStringLiteral("الأقدم")));
        // The older contractor must have reached the feed before the spy is set up, or its arrival
        // could be counted along with the next one.
        QTRY_COMPARE(feed->records().size(), 1);
        QSignalSpy inserted(feed, &LiveFeedBase::inserted);
        const QString id = QCoro::waitFor(contractors->addContractor(QStringLiteral("متعهد")));
        QVERIFY(!id.isEmpty());
        QTRY_COMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(0).toInt(), 0); // newest first
        // The new contractor went in at row 0 and moved the older one down to row 1.
        QCOMPARE(feed->records().at(1).id, older);
        QCoro::waitFor(families->setContractor({one, two, three}, id));
        // An empty contractor id clears the link. Of the three just linked, only this family drops
        // out, which is why linked() expects the other two.
        QCoro::waitFor(families->setContractor({three}, QString()));
        QCoro::waitFor(contractors->renameContractor(id, QStringLiteral("متعهد الحي")));

        // Builds a new query at each call, so it can be asked again after the contractor is
        // deleted. Sorting by name gives the answer a fixed order to compare with.
        auto linked = [&] {
            sb::Query q = a.client->from(QStringLiteral("subscribers"));
            q.select(QStringLiteral("id"))
                .eq(QStringLiteral("contractor_id"), id.toStdString())
                .order(QStringLiteral("headOfHouseholdName"), true);
            QStringList out;
            for (const auto &row : QCoro::waitFor(q.get()))
                out << QString::fromStdString(row.at("id").get<std::string>());
            return out;
        };
        QCOMPARE(linked(), (QStringList{one, two}));
        // Read with the plain client, so the new name is seen in the table itself. The links were
        // checked after the renaming and had to survive it.
        const sb::Json row = QCoro::waitFor(a.client->from(QStringLiteral("contractors"))
                                                .select()
                                                .eq(QStringLiteral("id"), id.toStdString())
                                                .single());
        QCOMPARE(QString::fromStdString(row.at("name").get<std::string>()), QStringLiteral("متعهد الحي"));

        QCoro::waitFor(contractors->deleteContractor(id));
        // No family may still point at the deleted id. This alone would also hold if the families
        // had been deleted, so the count that follows shows that all three remain.
        QVERIFY(linked().isEmpty());
        QCOMPARE(QCoro::waitFor(a.client->from(QStringLiteral("subscribers")).select().get()).size(),
                 size_t(3));
    }

    // Five thousand families, more than the ids one request's address
    // holds: linked to a contractor, unlinked, and their delivery records
    // read back, each whole.
    void thousandsOfFamiliesAtOnce()
    {
        Agent a = newAgent(*backend);
        const support::Families made = support::addFamilies(*a.client, 5000);
        QStringList ids;
        for (const std::string &id : made.ids)
            ids << QString::fromStdString(id);
        const QString contractor =
            QCoro::waitFor(a.services->contractors()->addContractor(QStringLiteral("متعهد")));
        // Counts what is stored in the table, so a batch that was silently dropped shows up as a
        // number that is too small.
        auto linked = [&] {
            return QCoro::waitFor(a.client->from(QStringLiteral("subscribers"))
                                      .select(QStringLiteral("id"))
                                      .eq(QStringLiteral("contractor_id"), contractor.toStdString())
                                      .get())
                .size();
        };
        // Through run(), so that a failed request is reported with its text and does not leave the
        // test waiting.
        const Outcome<void> linking = run(a.services->subscribers()->setContractor(ids, contractor));
        QVERIFY2(linking.done, qPrintable(linking.errorText()));
        QCOMPARE(linked(), size_t(5000));
        // All but the first are unlinked. The one left shows that the ids sent were the ones
        // cleared, and not every family of the contractor.
        const Outcome<void> unlinking = run(a.services->subscribers()->setContractor(ids.mid(1), QString()));
        QVERIFY2(unlinking.done, qPrintable(unlinking.errorText()));
        QCOMPARE(linked(), size_t(1));

        const QString ration = support::addRation(*a.client, {QStringLiteral("rice")});
        // Called with the index of each family. An odd index gives a null value, which stands for
        // no delivery, so the even ones from 0 to 4998 make 2500 records.
        support::addDeliveries(*a.client, ration.toStdString(), made.ids, "2026-12", [](int i) {
            return i % 2 ? sb::Json() : sb::Json::parse(R"({"rice": true})");
        });
        const Outcome<QList<DeliveredKeys>> read =
            run(a.services->deliveries()->deliveredKeysOfFamilies(ration, ids));
        QVERIFY2(read.value, qPrintable(read.errorText()));
        QCOMPARE(read.value->size(), 2500);
        // A set beside the list's size: a family returned by two of the batches would count twice
        // in the list and once here.
        QSet<QString> families;
        for (const DeliveredKeys &d : *read.value) {
            QCOMPARE(d.itemIds, QStringList{QStringLiteral("rice")});
            families.insert(d.subscriberId);
        }
        QCOMPARE(families.size(), 2500);
        // Index 4998 is the last family with a record, so finding it shows that the final batch
        // was read too.
        QVERIFY(families.contains(ids.at(0)) && families.contains(ids.at(4998)) &&
                !families.contains(ids.at(1)));
    }

    // A new ration's body as its writer makes it, piece by piece straight
    // from the records, is the text of the row's tree byte for byte, however
    // the pieces fall: texts a JSON writer must escape, letters beyond the
    // basic plane, a moment with microseconds, no members, no families,
    // notes written on arrival.
    void rationBodyIsTheRowAsWritten_data()
    {
        QTest::addColumn<int>("families");
        // The size at which the writer closes a piece. It may only move the cuts, never change the
        // joined text.
        QTest::addColumn<qsizetype>("pieceBytes");
        QTest::newRow("no families") << 0 << qsizetype(256 * 1024);
        // With a limit of one byte, each family is enough to fill a piece by itself.
        QTest::newRow("a piece per family") << 7 << qsizetype(1);
        QTest::newRow("families across pieces") << 400 << qsizetype(4096);
        QTest::newRow("one piece") << 400 << qsizetype(256 * 1024);
    }

    void rationBodyIsTheRowAsWritten()
    {
        QFETCH(int, families);
        QFETCH(qsizetype, pieceBytes);
        // Quotes, backslashes and control characters need escaping, while the slash and the
        // letters do not. The emoji and the clef take two UTF-16 units each in a QString, so a
        // writer that handled units singly would break them.
        static const QStringList awkward{
            QStringLiteral("علي \"الكبير\" \\ حسن"), QStringLiteral("سطر\nثانٍ\tو\r"),
            QStringLiteral("\x01\x1f\b\f control"),  QStringLiteral("زينب 😀 𝄞"),
            QStringLiteral("/slash/ and \x7f"),      QString()};
        QList<Subscriber> list;
        // The fields repeat at different steps (6, 3, 4 and 5), so awkward names, missing phones,
        // single members and suspended families meet in many combinations. The pattern starts
        // again only after 60 families, well within the 400.
        for (int i = 0; i < families; ++i) {
            Subscriber s;
            s.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
            s.userId = QStringLiteral("owner-1");
            s.headOfHouseholdName = awkward.at(i % awkward.size());
            s.phone = i % 3 ? QStringLiteral("0770%1").arg(i) : QString();
            s.rationCardNumber = QString::number(100 + i);
            // Every fourth family has one member with an awkward name, so escaping is tested
            // inside the list of members too.
            s.familyMembers = i % 4 ? Subscriber::membersForSize(1 + i % 9)
                                    : QStringList{awkward.at((i + 1) % awkward.size())};
            s.status = i % 5 ? QStringLiteral("active") : QStringLiteral("suspended");
            s.notes = awkward.at((i + 2) % awkward.size());
            // Days stop at 28, so that each one exists in any month; an invalid date would spoil
            // the comparison.
            s.createdAt =
                QDateTime(QDate(2026, 1 + i % 12, 1 + i % 28), QTime(i % 24, 5, 7, i % 1000), Qt::UTC);
            // QDateTime goes no finer than milliseconds, so the digits below them travel in a
            // field of their own, here from 0 to 999.
            s.createdAtMicros = i % 1000;
            list << s;
        }
        Item flour;
        flour.id = QStringLiteral("z-flour");
        flour.name = QStringLiteral("طحين \"صفر\"");
        flour.adultQuota = 9;
        // 0.1 has no exact binary form, so both writers must choose the same digits for it.
        flour.childQuota = 0.1;
        flour.unit = QStringLiteral("كغم");
        // A copy of the flour, of which only the id, the name and the adult quota are changed.
        Item oil = flour;
        oil.id = QStringLiteral("a-oil");
        oil.name = QStringLiteral("زيت");
        oil.adultQuota = 1.25;
        NewRation ration;
        ration.userId = QStringLiteral("owner-1");
        ration.itemQuantities = sb::Json::parse(R"({"z-flour": 500, "a-oil": -3})");
        ration.rationNumber = QStringLiteral("12 \"ب\"");
        ration.rationDate = QStringLiteral("2026-03-01T10:00:00.123456");
        ration.yearMonth = QStringLiteral("2026-03");
        // Only the row with 7 families is odd, so that one has a note and the others show the body
        // without any.
        if (families % 2)
            ration.arrivalNotes["z-flour"] = "كيس \"ممزق\"";

        const QList<QByteArray> pieces = RationService::newRationBody(ration, {flour, oil}, list, pieceBytes);
        // The tree's own dump is the measure: the pieces are right when, joined, they equal it
        // byte for byte.
        const std::string tree = RationService::newRationRow(ration, {flour, oil}, list).dump();
        QCOMPARE(pieces.join().toStdString(), tree);
        // Each family closes a piece and one more is left for the end, so 7 families give 8
        // pieces.
        if (pieceBytes == 1)
            QCOMPARE(pieces.size(), qsizetype(families + 1));
    }

    // Sent in pieces, a ration is stored as the same row sent whole would be,
    // and recording one through the service keeps its snapshots as read back.
    void rationSentInPiecesIsStoredWhole()
    {
        Agent a = newAgent(*backend);
        // The quotes in the names have to be escaped in the body and come back from the backend as
        // they were.
        for (int i = 0; i < 30; ++i)
            addFamily(a, QStringLiteral("عائلة \"%1\"").arg(i), 1 + i % 6);
        // Read back through the service, so the families carry the ids and times the backend gave
        // them, as they would when a real ration is recorded.
        const QList<Subscriber> families = QCoro::waitFor(a.services->subscribers()->everyFamily());
        NewRation ration;
        ration.userId = a.client->auth()->currentUserId();
        ration.itemQuantities = sb::Json::parse(R"({"z-flour": 500})");
        ration.rationNumber = QStringLiteral("7");
        ration.rationDate = QStringLiteral("2026-03-01T10:00:00.000");
        ration.yearMonth = QStringLiteral("2026-03");
        Item flour;
        flour.id = QStringLiteral("z-flour");
        flour.name = QStringLiteral("طحين");
        flour.adultQuota = 9;
        flour.childQuota = 4.5;
        flour.unit = QStringLiteral("كغم");

        // Reads only columns that the ration's content decides. The id differs from one insert to
        // the next and would make equal rations look different.
        const auto stored = [&](const QString &id) {
            sb::Query q = a.client->from(QStringLiteral("rations"));
            q.select(QStringLiteral("itemQuantities,items_snapshot,subscribers_snapshot,rationNumber"))
                .eq(QStringLiteral("id"), id.toStdString());
            return QCoro::waitFor(q.single());
        };
        const QString returning = QStringLiteral("id");
        const sb::Json whole =
            QCoro::waitFor(a.client->from(QStringLiteral("rations"))
                               .insert(RationService::newRationRow(ration, {flour}, families), returning));
        // At 512 bytes the thirty families fall into many pieces, so the stored row shows whether
        // they were joined correctly.
        const sb::Json piecewise = QCoro::waitFor(
            a.client->from(QStringLiteral("rations"))
                .insert(RationService::newRationBody(ration, {flour}, families, 512), returning));
        const sb::Json expected = stored(QString::fromStdString(whole.at(0).at("id").get<std::string>()));
        // Makes sure the families are there at all; otherwise two rations that were equally empty
        // would pass as equal.
        QCOMPARE(expected.at("subscribers_snapshot").size(), size_t(30));
        QCOMPARE(stored(QString::fromStdString(piecewise.at(0).at("id").get<std::string>())), expected);

        // The third way in, through the service itself, which must store the same row as the two
        // direct inserts.
        const QString recorded =
            QCoro::waitFor(a.services->rations()->recordRation(ration, {flour}, families));
        QCOMPARE(stored(recorded), expected);
        // What it keeps of the ration is what a fresh read gives.
        QVERIFY(a.services->rations()->hasCachedSnapshots(recorded));
        const RationSnapshots kept = QCoro::waitFor(a.services->rations()->snapshots(recorded));
        // A second Services on the same client starts with nothing kept, so its snapshots() has to
        // ask the backend.
        Services fresh(a.client.get());
        const RationSnapshots read = QCoro::waitFor(fresh.rations()->snapshots(recorded));
        QCOMPARE(kept.items, read.items);
        QCOMPARE(kept.families.size(), read.families.size());
        // Compared through toMap(), one family at a time and in order, so a difference such as a
        // time cut short would show.
        for (qsizetype i = 0; i < read.families.size(); ++i)
            QCOMPARE(kept.families.at(i).toMap(), read.families.at(i).toMap());
    }

    // The snapshots kept hold a bounded number of families in all: one past
    // the bound is never kept, and a newer one that takes the total past it
    // sends the least recently used away.
    void keptSnapshotsHoldBoundedFamilies()
    {
        Agent a = newAgent(*backend);
        RationService *rations = a.services->rations();
        // Bare families that are never added as subscribers. The snapshot is stored inside the
        // ration, so large ones can be made without inserting thousands of rows.
        const auto families = [&](qsizetype count) {
            QList<Subscriber> list;
            list.reserve(count);
            for (qsizetype i = 0; i < count; ++i) {
                Subscriber s;
                s.id = QString::number(i);
                s.userId = a.client->auth()->currentUserId();
                s.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
                list << s;
            }
            return list;
        };
        // Goes through recordRation(), which also keeps the snapshots, so each call is a store in
        // the cache as well as in the table.
        const auto record = [&](const QString &number, qsizetype count) {
            NewRation ration;
            ration.userId = a.client->auth()->currentUserId();
            ration.rationNumber = number;
            ration.rationDate = QStringLiteral("2026-03-01T10:00:00.000");
            ration.yearMonth = QStringLiteral("2026-03");
            return QCoro::waitFor(rations->recordRation(ration, {}, families(count)));
        };
        const qsizetype bound = RationService::snapshotCacheFamilies;
        // One family too many: the ration is stored whole but not kept. Reading it returns every
        // family and still leaves nothing in the cache.
        const QString tooLarge = record(QStringLiteral("1"), bound + 1);
        QVERIFY(!rations->hasCachedSnapshots(tooLarge));
        QCOMPARE(QCoro::waitFor(rations->snapshots(tooLarge)).families.size(), bound + 1);
        QVERIFY(!rations->hasCachedSnapshots(tooLarge));
        // Sizes chosen around the bound. If it were 1000, these two would hold 501 and 499 and
        // just fit together.
        const QString first = record(QStringLiteral("2"), bound / 2 + 1);
        const QString second = record(QStringLiteral("3"), bound / 2 - 1);
        QVERIFY(rations->hasCachedSnapshots(first) && rations->hasCachedSnapshots(second));
        // Two more families make 1002 in that example, past the bound. Dropping the first leaves
        // 501, so the second may stay.
        const QString third = record(QStringLiteral("4"), 2);
        QVERIFY(!rations->hasCachedSnapshots(first));
        QVERIFY(rations->hasCachedSnapshots(second) && rations->hasCachedSnapshots(third));
    }

    // The profile made with the account, written back into the agent's own
    // row whatever id the record carries, and refused once signed out.
    void profile()
    {
        // waitFor() would never return on a failure: catch it inside.
        const auto failureOf = [](QCoro::Task<> task) -> QCoro::Task<QString> {
            try {
                // The exception is caught within the coroutine and comes out as text. An empty
                // string means success; an error of any type but BackendError is not caught here.
                co_await std::move(task);
            } catch (const sb::BackendError &e) {
                co_return e.message();
            }
            co_return QString();
        };

        Agent a = newAgent(*backend);
        Agent other = newAgent(*backend);
        ProfileService *profiles = a.services->profiles();
        Profile p = QCoro::waitFor(profiles->getProfile());
        const QString ownId = a.client->auth()->currentUserId();
        QCOMPARE(p.id, ownId);
        // The record now names the other agent's row. updateProfile() must go by the signed-in
        // user and not by this id.
        p.id = other.client->auth()->currentUserId();
        p.fullName = QStringLiteral("وكيل التموين");
        p.agencyNumber = QStringLiteral("1234");
        QCoro::waitFor(profiles->updateProfile(p));
        const Profile again = QCoro::waitFor(profiles->getProfile());
        QCOMPARE(again.id, ownId);
        QCOMPARE(again.fullName, QStringLiteral("وكيل التموين"));
        QCOMPARE(again.agencyNumber, QStringLiteral("1234"));
        // The other agent's name must still be empty, which shows that the update did not land in
        // the row the id pointed to.
        QCOMPARE(QCoro::waitFor(other.services->profiles()->getProfile()).fullName, QString());

        QCoro::waitFor(a.client->auth()->signOut());
        // getProfile() yields a Profile while failureOf() takes a task without a result, so this
        // wraps the one in the other. The service is passed as a parameter, which the coroutine
        // keeps for itself.
        const auto read = [](ProfileService *s) -> QCoro::Task<> { co_await s->getProfile(); };
        QCOMPARE(QCoro::waitFor(failureOf(read(profiles))), QStringLiteral("User not logged in"));
        // Writing is refused with the same message as reading, although the record passed in is
        // complete and has the right id.
        QCOMPARE(QCoro::waitFor(failureOf(profiles->updateProfile(again))),
                 QStringLiteral("User not logged in"));
    }
};

// Makes a QCoreApplication, so no display is needed, while waitFor() and the QTRY checks still
// have the event loop they run on.
QTEST_GUILESS_MAIN(TestServices)
#include "tst_services.moc"
