// The record readers: defaults, required columns, the snapshot readers and the
// delivered-item entries. Every row is read by both the tree reader and the
// reader that works on response bytes, which must agree.

#include "data/FastJson.h"
#include "data/models/Contractor.h"
#include "data/models/DeliveredItem.h"
#include "data/models/FilterOption.h"
#include "data/models/Item.h"
#include "data/models/Profile.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"

#include <QtTest>

using sb::Json;

namespace {

const char *kUser = "2f1c3b8e-5d6a-4e7f-9a0b-1c2d3e4f5a6b";

Json parse(const char *text)
{
    return Json::parse(text);
}

QString s(const std::string &v)
{
    return QString::fromStdString(v);
}

// Reads one subscriber row both ways; returns the error text or empty.
QString readSubscriberBothWays(const Json &row, Subscriber *out)
{
    QString treeError, fastError;
    Subscriber a, b;
    try {
        a = Subscriber::fromSupabase(row);
    } catch (const RecordError &e) {
        treeError = e.message();
    }
    try {
        const QList<Subscriber> list =
            Subscriber::listFromJson(QByteArray::fromStdString(Json::array({row}).dump()));
        b = list.value(0);
    } catch (const RecordError &e) {
        fastError = e.message();
    }
    if (treeError != fastError)
        return QStringLiteral("readers disagree: '%1' vs '%2'").arg(treeError, fastError);
    if (treeError.isEmpty()) {
        // Both readers produce the same record (createdAt aside when it defaults to now).
        Json ma = a.toMap(), mb = b.toMap();
        if (!row.contains("createdAt") || !row["createdAt"].is_string()) {
            ma.erase("createdAt");
            mb.erase("createdAt");
        }
        if (ma != mb || a.debtAmount != b.debtAmount || a.debtNotes != b.debtNotes)
            return QStringLiteral("readers disagree: %1 vs %2").arg(s(ma.dump()), s(mb.dump()));
    }
    *out = a;
    return treeError;
}

} // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void subscriberReader_data();
    void subscriberReader();
    void subscriberSnapshotEntry();
    void familySize_data();
    void familySize();
    void itemReader_data();
    void itemReader();
    void itemFromSnapshot_data();
    void itemFromSnapshot();
    void rationReader_data();
    void rationReader();
    void rationState_data();
    void rationState();
    void closedRationRefusal_data();
    void closedRationRefusal();
    void deliveredItems_data();
    void deliveredItems();
    void wholeRation_data();
    void wholeRation();
    void profileAndContractor();
    void dateTimes_data();
    void dateTimes();
    void searchMatch_data();
    void searchMatch();
    void filterOptions();
    void fastJsonDecoding_data();
    void fastJsonDecoding();
};

void TestRecords::subscriberReader_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("error");    // part of the expected error, or empty
    QTest::addColumn<QString>("expected"); // expected fields, as JSON

    QTest::newRow("full row")
        << R"({"id":"s1","user_id":"u1","headOfHouseholdName":"علي حسن","phone":"0770","rationCardNumber":"R-9","familyMembers":["فرد 1","فرد 2"],"status":"suspended","notes":"n","debt_amount":1500.5,"debt_notes":"دين","contractor_id":"c1","createdAt":"2024-05-01T08:00:00.123456+00:00"})"
        << ""
        << R"({"name":"علي حسن","phone":"0770","card":"R-9","size":3,"status":"suspended","notes":"n","debt":1500.5,"debtNotes":"دين","createdAt":"2024-05-01T08:00:00.123456Z"})";
    QTest::newRow("nulls take defaults")
        << R"({"id":"s1","user_id":"u1","headOfHouseholdName":null,"phone":null,"rationCardNumber":null,"familyMembers":null,"status":null,"notes":null,"debt_amount":null,"debt_notes":null,"createdAt":"2024-05-01T08:00:00+03:00"})"
        << ""
        << R"({"name":"اسم غير متوفر","phone":"لا يوجد رقم","card":"","size":1,"status":"active","notes":"","debt":0,"debtNotes":"","createdAt":"2024-05-01T05:00:00.000Z"})";
    QTest::newRow("missing columns take defaults")
        << R"({"id":"s1","user_id":"u1"})"
        << ""
        << R"({"name":"اسم غير متوفر","phone":"لا يوجد رقم","card":"","size":1,"status":"active","notes":"","debt":0,"debtNotes":""})";
    QTest::newRow("integer debt and blank-separated date")
        << R"({"id":"s1","user_id":"u1","debt_amount":250,"createdAt":"2024-05-01 08:00:00+00"})"
        << ""
        << R"({"debt":250,"createdAt":"2024-05-01T08:00:00.000Z"})";
    QTest::newRow("mistyped optional columns take defaults")
        << R"({"id":"s1","user_id":"u1","phone":7701234,"familyMembers":"x","status":5})"
        << ""
        << R"({"phone":"لا يوجد رقم","size":1,"status":"active"})";
    QTest::newRow("no id") << R"({"user_id":"u1","headOfHouseholdName":"x"})"
                           << "\"id\""
                           << "{}";
    QTest::newRow("null id") << R"({"id":null,"user_id":"u1"})"
                             << "\"id\""
                             << "{}";
    QTest::newRow("numeric id") << R"({"id":17,"user_id":"u1"})"
                                << "\"id\""
                                << "{}";
    QTest::newRow("no user_id") << R"({"id":"s1"})"
                                << "\"user_id\""
                                << "{}";
    QTest::newRow("numeric user_id") << R"({"id":"s1","user_id":3})"
                                     << "\"user_id\""
                                     << "{}";
    QTest::newRow("row is no object") << R"([1,2])"
                                      << "كائن"
                                      << "{}";
}

void TestRecords::subscriberReader()
{
    QFETCH(QString, row);
    QFETCH(QString, error);
    QFETCH(QString, expected);
    Subscriber sub;
    const QString got = readSubscriberBothWays(Json::parse(row.toStdString()), &sub);
    QVERIFY2(!got.startsWith(QLatin1String("readers disagree")), qPrintable(got));
    if (!error.isEmpty()) {
        QVERIFY2(got.contains(error), qPrintable(got));
        return;
    }
    QVERIFY2(got.isEmpty(), qPrintable(got));
    const Json exp = Json::parse(expected.toStdString());
    auto check = [&](const char *key, const QVariant &actual) {
        if (!exp.contains(key))
            return;
        const Json &e = exp[key];
        if (e.is_string())
            QCOMPARE(actual.toString(), s(e.get<std::string>()));
        else
            QCOMPARE(actual.toDouble(), e.get<double>());
    };
    check("name", sub.headOfHouseholdName);
    check("phone", sub.phone);
    check("card", sub.rationCardNumber);
    check("size", sub.familySize());
    check("status", sub.status);
    check("notes", sub.notes);
    check("debt", sub.debtAmount);
    check("debtNotes", sub.debtNotes);
    if (exp.contains("createdAt"))
        QCOMPARE(s(sub.toMap()["createdAt"].get<std::string>()), s(exp["createdAt"].get<std::string>()));
    else
        QVERIFY(qAbs(sub.createdAt.secsTo(QDateTime::currentDateTime())) < 60);
    QCOMPARE(sub.id, QStringLiteral("s1"));
    QCOMPARE(sub.userId, QStringLiteral("u1"));
}

void TestRecords::subscriberSnapshotEntry()
{
    // The snapshot entry carries exactly nine keys in this order; debt and
    // contractor columns stay out, and the entry reads back to the same record.
    const Json row = parse(
        R"({"contractor_id":"c","debt_amount":900,"debt_notes":"x","createdAt":"2024-05-01T11:30:00.5+03:00","notes":" ","status":"inactive","familyMembers":["فرد 1"],"rationCardNumber":"44","phone":null,"headOfHouseholdName":"حسين","user_id":"u","id":"s"})");
    const Json entry = Subscriber::fromSupabase(row).toMap();
    QCOMPARE(
        s(entry.dump()),
        QStringLiteral(
            R"({"id":"s","user_id":"u","headOfHouseholdName":"حسين","phone":"لا يوجد رقم","rationCardNumber":"44","familyMembers":["فرد 1"],"status":"inactive","notes":" ","createdAt":"2024-05-01T08:30:00.500Z"})"));
    const Subscriber back = Subscriber::fromSupabase(entry);
    QCOMPARE(back.debtAmount, 0.0);
    QCOMPARE(back.debtNotes, QString());
    QCOMPARE(s(back.toMap().dump()), s(entry.dump()));
}

void TestRecords::familySize_data()
{
    QTest::addColumn<int>("persons");
    QTest::addColumn<QStringList>("members");
    QTest::newRow("one person") << 1 << QStringList();
    QTest::newRow("none") << 0 << QStringList();
    QTest::newRow("five persons") << 5 << QStringList{"فرد 1", "فرد 2", "فرد 3", "فرد 4"};
    QTest::newRow("twelve persons") << 12
                                    << QStringList{"فرد 1", "فرد 2", "فرد 3", "فرد 4",  "فرد 5", "فرد 6",
                                                   "فرد 7", "فرد 8", "فرد 9", "فرد 10", "فرد 11"};
}

void TestRecords::familySize()
{
    QFETCH(int, persons);
    QFETCH(QStringList, members);
    QCOMPARE(Subscriber::membersForSize(persons), members);
    Json row = {{"id", "s"}, {"user_id", "u"}, {"familyMembers", Json::array()}};
    for (const QString &m : members)
        row["familyMembers"].push_back(m.toStdString());
    QCOMPARE(Subscriber::fromSupabase(row).familySize(), std::max(persons, 1));
}

void TestRecords::itemReader_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("insertMap");
    QTest::addColumn<QString>("updateMap");

    QTest::newRow("full")
        << R"({"id":"i","user_id":"u","name":"طحين","adultQuota":9,"childQuota":4.5,"unit":"كيلو","created_at":"2024-05-01T08:00:00+00:00"})"
        << ""
        << R"({"user_id":"u","name":"طحين","adultQuota":9,"childQuota":4.5,"unit":"كيلو"})"
        << R"({"name":"طحين","adultQuota":9,"childQuota":4.5,"unit":"كيلو"})";
    QTest::newRow("decimal form kept")
        << R"({"id":"i","user_id":"u","name":"رز","adultQuota":3.0,"childQuota":0,"unit":"كيلو","created_at":"2024-05-01T08:00:00Z"})"
        << ""
        << R"({"user_id":"u","name":"رز","adultQuota":3.0,"childQuota":0,"unit":"كيلو"})"
        << R"({"name":"رز","adultQuota":3.0,"childQuota":0,"unit":"كيلو"})";
    QTest::newRow("nulls take defaults")
        << R"({"id":"i","user_id":"u","name":null,"adultQuota":null,"childQuota":null,"unit":null,"created_at":"2024-05-01T08:00:00Z"})"
        << ""
        << R"({"user_id":"u","name":"","adultQuota":0,"childQuota":0,"unit":"وحدة"})"
        << R"({"name":"","adultQuota":0,"childQuota":0,"unit":"وحدة"})";
    QTest::newRow("no created_at") << R"({"id":"i","user_id":"u"})"
                                   << "\"created_at\""
                                   << ""
                                   << "";
    QTest::newRow("created_at no date") << R"({"id":"i","user_id":"u","created_at":"yesterday"})"
                                        << "\"created_at\""
                                        << ""
                                        << "";
    QTest::newRow("no user_id") << R"({"id":"i","created_at":"2024-05-01T08:00:00Z"})"
                                << "\"user_id\""
                                << ""
                                << "";
    QTest::newRow("numeric id") << R"({"id":1,"user_id":"u","created_at":"2024-05-01T08:00:00Z"})"
                                << "\"id\""
                                << ""
                                << "";
}

void TestRecords::itemReader()
{
    QFETCH(QString, row);
    QFETCH(QString, error);
    QFETCH(QString, insertMap);
    QFETCH(QString, updateMap);
    try {
        const Item item = Item::fromSupabase(Json::parse(row.toStdString()));
        QVERIFY2(error.isEmpty(), "the reader accepted a bad row");
        QCOMPARE(s(item.toMapForInsert().dump()), insertMap);
        QCOMPARE(s(item.toMapForUpdate().dump()), updateMap);
    } catch (const RecordError &e) {
        QVERIFY2(!error.isEmpty() && e.message().contains(error), qPrintable(e.message()));
    }
}

void TestRecords::itemFromSnapshot_data()
{
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("adult");
    QTest::addColumn<QString>("unit");
    QTest::newRow("in snapshot") << "i1"
                                 << "طحين" << 9.0 << "كيلو";
    QTest::newRow("deleted material keeps its snapshot values") << "i2"
                                                                << "سكر قديم" << 1.5 << "كيلو";
    QTest::newRow("not in snapshot") << "zz"
                                     << "مادة محذوفة" << 0.0 << "";
    QTest::newRow("entry without name or unit") << "i3"
                                                << "مادة محذوفة" << 0.0 << "";
    QTest::newRow("entry that is no object") << "i4"
                                             << "مادة محذوفة" << 0.0 << "";
}

void TestRecords::itemFromSnapshot()
{
    QFETCH(QString, itemId);
    QFETCH(QString, name);
    QFETCH(double, adult);
    QFETCH(QString, unit);
    const Json snapshot = parse(
        R"({"i1":{"name":"طحين","adultQuota":9,"childQuota":4,"unit":"كيلو"},"i2":{"name":"سكر قديم","adultQuota":1.5,"childQuota":1,"unit":"كيلو"},"i3":{"adultQuota":null},"i4":true})");
    const Item item = Item::fromSnapshot(itemId, snapshot, kUser);
    QCOMPARE(item.id, itemId);
    QCOMPARE(item.name, name);
    QCOMPARE(item.adultQuota, adult);
    QCOMPARE(item.unit, unit);
    QCOMPARE(item.userId, QString::fromLatin1(kUser));
    QVERIFY(item.createdAt.isValid());
}

void TestRecords::rationReader_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("error");
    const QString light =
        R"("id":"r","user_id":"u","yearMonth":"2024-05","rationDate":"2024-05-01T00:00:00.000","created_at":"2024-05-02T10:00:00.5+00:00")";

    QTest::newRow("full")
        << "{" + light +
               R"(,"rationNumber":"12","itemQuantities":{"i1":100,"i2":2.5},"items_snapshot":{"i1":{"name":"طحين","adultQuota":9,"childQuota":4,"unit":"كيلو"}},"subscribers_snapshot":[{"id":"s","user_id":"u","headOfHouseholdName":"x","phone":"1","rationCardNumber":"","familyMembers":["فرد 1"],"status":"active","notes":"","createdAt":"2024-05-01T08:00:00.000Z"}]})"
        << "";
    QTest::newRow("nulls take defaults")
        << "{" + light +
               R"(,"rationNumber":null,"itemQuantities":null,"items_snapshot":null,"subscribers_snapshot":null})"
        << "";
    QTest::newRow("missing optional columns") << "{" + light + "}"
                                              << "";
    QTest::newRow("no yearMonth")
        << R"({"id":"r","user_id":"u","rationDate":"2024-05-01T00:00:00.000","created_at":"2024-05-02T10:00:00Z"})"
        << "\"yearMonth\"";
    QTest::newRow("no rationDate")
        << R"({"id":"r","user_id":"u","yearMonth":"2024-05","created_at":"2024-05-02T10:00:00Z"})"
        << "\"rationDate\"";
    QTest::newRow("no created_at")
        << R"({"id":"r","user_id":"u","yearMonth":"2024-05","rationDate":"2024-05-01T00:00:00.000"})"
        << "\"created_at\"";
    QTest::newRow("no user_id")
        << R"({"id":"r","yearMonth":"2024-05","rationDate":"2024-05-01T00:00:00.000","created_at":"2024-05-02T10:00:00Z"})"
        << "\"user_id\"";
    QTest::newRow("snapshot entry without id")
        << "{" + light + R"(,"subscribers_snapshot":[{"user_id":"u"}]})"
        << "\"id\"";
}

void TestRecords::rationReader()
{
    QFETCH(QString, row);
    QFETCH(QString, error);
    const Json json = Json::parse(row.toStdString());
    QString treeError, fastError;
    Ration a, b;
    try {
        a = Ration::fromSupabase(json);
    } catch (const RecordError &e) {
        treeError = e.message();
    }
    try {
        b = Ration::fromJson(row.toUtf8());
    } catch (const RecordError &e) {
        fastError = e.message();
    }
    QCOMPARE(fastError, treeError);
    if (!error.isEmpty()) {
        QVERIFY2(treeError.contains(error), qPrintable(treeError));
        return;
    }
    QVERIFY2(treeError.isEmpty(), qPrintable(treeError));
    for (const Ration *r : {&a, &b}) {
        QCOMPARE(r->id, QStringLiteral("r"));
        QCOMPARE(r->yearMonth, QStringLiteral("2024-05"));
        QCOMPARE(r->rationDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0), Qt::LocalTime));
        QCOMPARE(r->createdAt.toUTC(), QDateTime(QDate(2024, 5, 2), QTime(10, 0, 0, 500), Qt::UTC));
        QCOMPARE(r->rationNumber, json.value("rationNumber", Json()).is_string()
                                      ? QStringLiteral("12")
                                      : QStringLiteral("غير محدد"));
        QVERIFY(r->itemQuantities.is_object());
        QVERIFY(r->itemsSnapshot.is_object());
    }
    QCOMPARE(s(b.itemQuantities.dump()), s(a.itemQuantities.dump())); // 100 stays 100, 2.5 stays 2.5
    QCOMPARE(s(b.itemsSnapshot.dump()), s(a.itemsSnapshot.dump()));
    QCOMPARE(b.subscribersSnapshot.size(), a.subscribersSnapshot.size());
    for (qsizetype i = 0; i < a.subscribersSnapshot.size(); ++i)
        QCOMPARE(s(b.subscribersSnapshot[i].toMap().dump()), s(a.subscribersSnapshot[i].toMap().dump()));
    if (json.contains("itemQuantities") && json["itemQuantities"].is_object()) {
        QCOMPARE(a.quantityOf("i1"), 100.0);
        QCOMPARE(a.quantityOf("i2"), 2.5);
        QCOMPARE(s(a.itemQuantities.dump()), QStringLiteral(R"({"i1":100,"i2":2.5})"));
        QCOMPARE(a.subscribersSnapshot.value(0).familySize(), 2);
        QCOMPARE(a.snapshotItems().size(), 1);
    } else {
        QCOMPARE(a.itemQuantities.size(), size_t(0));
        QCOMPARE(a.subscribersSnapshot.size(), 0);
    }
    QCOMPARE(a.quantityOf("missing"), 0.0);
}

// A ration's state: closed while closed_at holds a time, whatever else the
// row says of an earlier reopening; a row without the columns is open.
void TestRecords::rationState_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("reason");
    QTest::newRow("never closed") << "" << false << "";
    QTest::newRow("closed") << R"(,"closed_at":"2027-01-02T04:00:00.123456+00:00","closed_by":"u")" << true
                            << "";
    QTest::newRow("reopened")
        << R"(,"closed_at":null,"reopened_at":"2027-01-03T09:30:00+00:00","reopen_reason":"نقص كيس")" << false
        << "نقص كيس";
    QTest::newRow("closed again after a reopening")
        << R"(,"closed_at":"2027-01-04T00:00:00Z","reopened_at":"2027-01-03T09:30:00+00:00","reopen_reason":"نقص كيس")"
        << true << "نقص كيس";
}

void TestRecords::rationState()
{
    QFETCH(QString, state);
    QFETCH(bool, closed);
    QFETCH(QString, reason);
    const QString row =
        R"({"id":"r","user_id":"u","yearMonth":"2024-05","rationDate":"2024-05-01T00:00:00.000","created_at":"2024-05-02T10:00:00Z")" +
        state + "}";
    for (const Ration &r :
         {Ration::fromSupabase(Json::parse(row.toStdString())), Ration::fromJson(row.toUtf8())}) {
        QCOMPARE(r.closed(), closed);
        QCOMPARE(r.reopenReason, reason);
        QCOMPARE(r.toVariantMap().value(QStringLiteral("closed")).toBool(), closed);
    }
    if (closed)
        QVERIFY(Ration::fromSupabase(Json::parse(row.toStdString())).closedAt.isValid());
}

// The refusals of a closed ration in the agent's words, told by their code
// and message together; any other refusal keeps the backend's text.
void TestRecords::closedRationRefusal_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QString>("text");
    QTest::newRow("closed") << "P0001"
                            << "ration is closed" << true << "هذه الحصة مغلقة. أعد فتحها أولاً.";
    QTest::newRow("not closed") << "P0001"
                                << "ration is not closed" << false << "هذه الحصة مفتوحة.";
    QTest::newRow("no reason") << "22023"
                               << "a reason is required to reopen a ration" << false
                               << "اكتب سبب إعادة فتح الحصة.";
    QTest::newRow("another raise") << "P0001"
                                   << "something else" << false << "something else";
    QTest::newRow("the message under another code") << "42501"
                                                    << "ration is closed" << false << "ration is closed";
}

void TestRecords::closedRationRefusal()
{
    QFETCH(QString, code);
    QFETCH(QString, message);
    QFETCH(bool, closed);
    QFETCH(QString, text);
    const sb::BackendError e(400, message, code);
    QCOMPARE(sb::isRationClosed(e), closed);
    QCOMPARE(sb::errorText(e), text);
}

void TestRecords::deliveredItems_data()
{
    QTest::addColumn<QString>("itemId");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("name");
    QTest::addColumn<double>("quota");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<QString>("written"); // the entry written back
    QTest::newRow("full entry") << "i1"
                                << R"({"name":"طحين قديم","quotaUsed":8,"unit":"كغم"})"
                                << "طحين قديم" << 8.0 << "كغم"
                                << R"({"name":"طحين قديم","quotaUsed":8,"unit":"كغم"})";
    QTest::newRow("bare true takes the snapshot") << "i1"
                                                  << "true"
                                                  << "طحين" << 9.0 << "كيلو"
                                                  << R"({"name":"طحين","quotaUsed":9,"unit":"كيلو"})";
    QTest::newRow("decimal quota kept") << "i2"
                                        << R"({"name":"زيت","quotaUsed":1.0,"unit":"لتر"})"
                                        << "زيت" << 1.0 << "لتر"
                                        << R"({"name":"زيت","quotaUsed":1.0,"unit":"لتر"})";
    QTest::newRow("bare true, material not in snapshot")
        << "gone"
        << "true"
        << "مادة محذوفة" << 0.0 << ""
        << R"({"name":"مادة محذوفة","quotaUsed":0,"unit":""})";
    QTest::newRow("entry missing keys falls back to snapshot")
        << "i2"
        << R"({})"
        << "زيت" << 1.0 << "لتر"
        << R"({"name":"زيت","quotaUsed":1.0,"unit":"لتر"})";
}

void TestRecords::deliveredItems()
{
    QFETCH(QString, itemId);
    QFETCH(QString, value);
    QFETCH(QString, name);
    QFETCH(double, quota);
    QFETCH(QString, unit);
    QFETCH(QString, written);
    const Json snapshot = parse(
        R"({"i1":{"name":"طحين","adultQuota":9,"childQuota":4,"unit":"كيلو"},"i2":{"name":"زيت","adultQuota":1.0,"childQuota":0.5,"unit":"لتر"}})");
    const DeliveredItem d = DeliveredItem::fromEntry(itemId, Json::parse(value.toStdString()), snapshot);
    QCOMPARE(d.name, name);
    QCOMPARE(d.quotaUsed, quota);
    QCOMPARE(d.unit, unit);
    QCOMPARE(d.quantityFor(4), quota * 4);
    QCOMPARE(s(d.toMap().dump()), written);
    // As one entry of a map, it is counted as delivered.
    const Json map = {{itemId.toStdString(), Json::parse(value.toStdString())}};
    QVERIFY(deliveries::isDelivered(map, itemId));
    QCOMPARE(DeliveredItem::listFrom(map, snapshot).size(), 1);
}

void TestRecords::wholeRation_data()
{
    QTest::addColumn<QString>("delivered");
    QTest::addColumn<QString>("snapshot");
    QTest::addColumn<bool>("whole");
    const QString two =
        R"({"a":{"name":"x","adultQuota":1,"childQuota":0,"unit":"u"},"b":{"name":"y","adultQuota":1,"childQuota":0,"unit":"u"}})";
    QTest::newRow("all keys") << R"({"a":true,"b":{"name":"y","quotaUsed":1,"unit":"u"}})" << two << true;
    QTest::newRow("partial") << R"({"a":true})" << two << false;
    QTest::newRow("more keys than the snapshot") << R"({"a":true,"b":true,"c":true})" << two << true;
    QTest::newRow("empty snapshot") << R"({"a":true})"
                                    << "{}" << false;
    QTest::newRow("null snapshot") << R"({"a":true})"
                                   << "null" << false;
    QTest::newRow("null delivered") << "null" << two << false;
}

void TestRecords::wholeRation()
{
    QFETCH(QString, delivered);
    QFETCH(QString, snapshot);
    QFETCH(bool, whole);
    QCOMPARE(deliveries::receivedWholeRation(Json::parse(delivered.toStdString()),
                                             Json::parse(snapshot.toStdString())),
             whole);
}

void TestRecords::profileAndContractor()
{
    const Profile empty = Profile::fromSupabase(parse(R"({"id":null,"full_name":null})"));
    QCOMPARE(empty.id, QString());
    QCOMPARE(empty.fullName, QString());
    const Profile p = Profile::fromSupabase(parse(
        R"({"id":"u","full_name":"أحمد","phone_number":"0780","agency_number":"77","address":"بغداد","has_seen_setup_dialog":true})"));
    QCOMPARE(s(p.toMapForUpdate().dump()),
             QStringLiteral(
                 R"({"full_name":"أحمد","phone_number":"0780","agency_number":"77","address":"بغداد"})"));

    const Json good =
        parse(R"({"id":"c","user_id":"u","name":"أبو علي","created_at":"2024-05-01T08:00:00+00:00"})");
    const Contractor c =
        Contractor::fromSupabase(good, {Subscriber::fromSupabase(parse(R"({"id":"s","user_id":"u"})"))});
    QCOMPARE(c.name, QStringLiteral("أبو علي"));
    QCOMPARE(c.subscribers.size(), 1);
    for (const char *column : {"id", "user_id", "name", "created_at"}) {
        Json bad = good;
        bad.erase(column);
        QVERIFY_THROWS_EXCEPTION(RecordError, Contractor::fromSupabase(bad));
    }
    Json badDate = good;
    badDate["created_at"] = "not a date";
    QVERIFY_THROWS_EXCEPTION(RecordError, Contractor::fromSupabase(badDate));
}

void TestRecords::dateTimes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("utc"); // empty: invalid
    QTest::newRow("offset with colon") << "2024-05-01T08:00:00+03:00"
                                       << "2024-05-01T05:00:00.000Z";
    QTest::newRow("short offset") << "2024-05-01 08:00:00-01"
                                  << "2024-05-01T09:00:00.000Z";
    QTest::newRow("Z with micros") << "2024-05-01T08:00:00.000001Z"
                                   << "2024-05-01T08:00:00.000001Z";
    QTest::newRow("long fraction") << "2024-05-01T08:00:00.1234567Z"
                                   << "2024-05-01T08:00:00.123456Z";
    QTest::newRow("local, Baghdad") << "2024-05-01T00:00:00.000"
                                    << "2024-04-30T21:00:00.000Z";
    QTest::newRow("date only") << "2024-05-01"
                               << "2024-04-30T21:00:00.000Z";
    QTest::newRow("not a date") << "01/05/2024"
                                << "";
    QTest::newRow("bad month") << "2024-13-01T00:00:00Z"
                               << "";
    QTest::newRow("trailing text") << "2024-05-01T00:00:00Zx"
                                   << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecords::dateTimes()
{
    QFETCH(QString, text);
    QFETCH(QString, utc);
    const records::ParsedDateTime p = records::parseDateTime(text);
    QCOMPARE(p.value.isValid(), !utc.isEmpty());
    if (p.value.isValid())
        QCOMPARE(records::utcIso(p.value, p.microRemainder), utc);
}

void TestRecords::searchMatch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("match");
    QTest::newRow("part of the name") << "حسن" << true;
    QTest::newRow("latin name, other case") << "ALI" << true;
    QTest::newRow("card number as typed") << "B-7" << true;
    QTest::newRow("card number other case") << "b-7" << false;
    QTest::newRow("no match") << "زيد" << false;
}

void TestRecords::searchMatch()
{
    QFETCH(QString, text);
    QFETCH(bool, match);
    const Subscriber sub = Subscriber::fromSupabase(
        parse(R"({"id":"s","user_id":"u","headOfHouseholdName":"Ali حسن","rationCardNumber":"AB-77"})"));
    QCOMPARE(subscriberMatches(sub, text), match);
}

void TestRecords::filterOptions()
{
    QCOMPARE(filterOptionProcedureValue(FilterOption::delivered), QStringLiteral("delivered"));
    QCOMPARE(filterOptionProcedureValue(FilterOption::notDelivered), QStringLiteral("not_delivered"));
    QCOMPARE(filterOptionProcedureValue(FilterOption::debtors), QString());
}

void TestRecords::fastJsonDecoding_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("written"); // empty: malformed
    QTest::newRow("key order and number forms")
        << QByteArray(R"({"z":1,"a":2.0,"m":[1.5,-3,1e2],"u":18446744073709551615})")
        << QByteArray(R"({"z":1,"a":2.0,"m":[1.5,-3,100.0],"u":18446744073709551615})");
    QTest::newRow("nested objects keep their order")
        << QByteArray(R"([{"b":{"y":true,"x":null}},{}])") << QByteArray(R"([{"b":{"y":true,"x":null}},{}])");
    QTest::newRow("arabic text and escapes")
        << QByteArray(R"({"n":"علي \"حسن\"\n"})") << QByteArray(R"({"n":"علي \"حسن\"\n"})");
    QTest::newRow("repeated key: last value, first place")
        << QByteArray(R"({"a":1,"b":2,"a":3})") << QByteArray(R"({"a":3,"b":2})");
    QTest::newRow("integer beyond 64 bits")
        << QByteArray(R"([123456789012345678901234567890])") << QByteArray(R"([1.2345678901234568e+29])");
    QTest::newRow("empty body") << QByteArray() << QByteArray();
    QTest::newRow("truncated") << QByteArray(R"([{"a":1})") << QByteArray();
    QTest::newRow("html error page") << QByteArray("<html>502</html>") << QByteArray();
}

void TestRecords::fastJsonDecoding()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, written);
    bool ok = false;
    const Json j = sb::parseJsonFast(body, &ok);
    QCOMPARE(ok, !written.isEmpty());
    if (ok) {
        QCOMPARE(QByteArray::fromStdString(j.dump()), written);
        // The same tree as the reference parser builds.
        QCOMPARE(j, Json::parse(body.toStdString()));
    }
}

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
