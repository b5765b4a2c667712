// The rules of a family's page that need no backend: which rations are
// offered and which are received in full, and how the quantities and the
// debt are written and read.

#include "presentation/screens/subscriber_details/FamilyRations.h"
#include "printing/ReceiptDocument.h"

#include <QTest>

namespace {

// A fixed UTC instant that the rations' creation times are offset from, so no case depends on the
// clock or the time zone of the machine.
const QDateTime familyAdded = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);

// The keys come out as m0, m1 and so on, all distinct, so `materials` is exactly the size of the
// snapshot: 5 gives five entries, 0 leaves it empty. The microseconds keep their default unless a
// test sets them.
Ration ration(const QString &id, int materials, const QDateTime &createdAt)
{
    Ration r;
    r.id = id;
    r.createdAt = createdAt;
    for (int k = 0; k < materials; ++k)
        r.itemsSnapshot["m" + std::to_string(k)] = {{"name", "مادة"}, {"adultQuota", 1}, {"unit", "كغم"}};
    return r;
}

} // namespace

// Each slot named with _data fills a table, and Qt Test runs the slot of the same name once per
// row. The functions under test are free functions given all their input as arguments, so nothing
// is shared between slots and they can run in any order.
class TestFamilyRations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One ration at a time against the family's record of it.
    void split_data()
    {
        QTest::addColumn<int>("materials");
        QTest::addColumn<int>("recordKeys"); // -1: no record
        QTest::addColumn<int>("minutesAfterFamily");
        QTest::addColumn<QString>("expected"); // ready, completed or skipped

        QTest::newRow("no record") << 5 << -1 << 10 << "ready";
        QTest::newRow("empty map stays ready") << 5 << 0 << 10 << "ready";
        QTest::newRow("partly delivered") << 5 << 2 << 10 << "ready";
        QTest::newRow("one short of complete") << 5 << 4 << 10 << "ready";
        QTest::newRow("as many as the snapshot") << 5 << 5 << 10 << "completed";
        // Three recorded keys against two materials: the rule is "at least as many", so a record
        // that has outgrown its snapshot still counts as complete.
        QTest::newRow("more than the snapshot") << 2 << 3 << 10 << "completed";
        QTest::newRow("empty snapshot, empty map") << 0 << 0 << 10 << "ready";
        // A plain count would call this complete, since 3 is not less than 0; a ration without
        // materials has to be kept out of that comparison.
        QTest::newRow("empty snapshot never completed") << 0 << 3 << 10 << "ready";
        // The record is full, 5 of 5, yet the ration appears in neither list: the creation time is
        // decisive before the count matters.
        QTest::newRow("recorded before the family") << 5 << 5 << -10 << "skipped";
        QTest::newRow("before the family, no record") << 5 << -1 << -1 << "skipped";
        // The boundary belongs to the family: only a ration strictly earlier than it is left out.
        QTest::newRow("the very moment the family was added") << 5 << -1 << 0 << "ready";
    }
    void split()
    {
        QFETCH(int, materials);
        QFETCH(int, recordKeys);
        QFETCH(int, minutesAfterFamily);
        QFETCH(QString, expected);
        // A negative number of minutes moves the ration before the family: -10 gives 600 seconds
        // earlier, 11:50 against 12:00.
        const QList<Ration> rations{
            ration(QStringLiteral("r"), materials, familyAdded.addSecs(60 * minutesAfterFamily))};
        QHash<QString, int> counts;
        // With -1 the ration's id stays out of the hash altogether, so a missing record and a
        // record with zero keys reach split() as two different inputs.
        if (recordKeys >= 0)
            counts.insert(QStringLiteral("r"), recordKeys);
        const familyrations::Split s = familyrations::split(rations, counts, familyAdded);
        // Both lists hold positions in `rations`, not ids, so with a single ration 0 is the one
        // valid entry. The outcome is turned into a word to make a failing row readable.
        const QString got = s.ready == QList<int>{0}                     ? QStringLiteral("ready")
                            : s.completed == QList<int>{0}               ? QStringLiteral("completed")
                            : s.ready.isEmpty() && s.completed.isEmpty() ? QStringLiteral("skipped")
                                                                         : QStringLiteral("both?");
        QCOMPARE(got, expected);
    }

    // A ration and a family written within one millisecond: the microseconds
    // beyond it decide, as the backend stored them.
    void splitWithinAMillisecond_data()
    {
        QTest::addColumn<int>("rationMicros");
        QTest::addColumn<int>("familyMicros");
        QTest::addColumn<bool>("offered");
        // 124 µs against 998 µs within the same millisecond: the ration is 874 µs older than the
        // family, so it is not offered.
        QTest::newRow("ration first") << 124 << 998 << false;
        QTest::newRow("family first") << 998 << 124 << true;
        // A tie is offered, the same boundary as for two equal moments in split_data().
        QTest::newRow("the same microsecond") << 500 << 500 << true;
    }
    void splitWithinAMillisecond()
    {
        QFETCH(int, rationMicros);
        QFETCH(int, familyMicros);
        QFETCH(bool, offered);
        // Ration and family get the same QDateTime, so nothing but the microseconds can tell them
        // apart.
        Ration r = ration(QStringLiteral("r"), 5, familyAdded);
        r.createdAtMicros = rationMicros;
        const familyrations::Split s = familyrations::split({r}, {}, familyAdded, familyMicros);
        QCOMPARE(s.ready == QList<int>{0}, offered);
        QVERIFY(s.completed.isEmpty());
    }

    // Several rations keep their order within each list.
    void splitKeepsOrder()
    {
        // By position: 0 has no record and is ready, 1 has 3 of 3 and is completed, 2 has 1 of 3
        // and is ready, 3 predates the family and is dropped, 4 has 3 of 3 and is completed. The
        // dropped one leaves a gap; later positions are not renumbered.
        const QList<Ration> rations{ration(QStringLiteral("a"), 3, familyAdded.addDays(90)),
                                    ration(QStringLiteral("b"), 3, familyAdded.addDays(60)),
                                    ration(QStringLiteral("c"), 3, familyAdded.addDays(30)),
                                    ration(QStringLiteral("d"), 3, familyAdded.addDays(-30)),
                                    ration(QStringLiteral("e"), 3, familyAdded.addDays(10))};
        const QHash<QString, int> counts{
            {QStringLiteral("b"), 3}, {QStringLiteral("e"), 3}, {QStringLiteral("c"), 1}};
        const familyrations::Split s = familyrations::split(rations, counts, familyAdded);
        QCOMPARE(s.ready, (QList<int>{0, 2}));
        QCOMPARE(s.completed, (QList<int>{1, 4}));
    }

    // A whole value is written without a decimal, any other with exactly one, rounded.
    void quantityText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 36.0 << "36";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("one decimal") << 4.5 << "4.5";
        QTest::newRow("rounded to one decimal") << 3.33 << "3.3";
        QTest::newRow("rounds up") << 2.46 << "2.5";
        // Whether a value is whole is decided before rounding: 4.96 is not, so it gets its decimal
        // and reads "5.0" instead of "5".
        QTest::newRow("near a whole keeps its decimal") << 4.96 << "5.0";
        QTest::newRow("large whole") << 120000.0 << "120000";
    }
    void quantityText()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(familyrations::quantityText(value), text);
    }

    // The page and the paper handed over at the counter write the same
    // product alike, an exact half rounding up on its decimal value.
    void pageAndReceiptAgree_data()
    {
        QTest::addColumn<double>("quota");
        QTest::addColumn<int>("persons");
        QTest::addColumn<QString>("text");
        // The nearest double lies just under 0.35, so rounding the binary value would give 0.3.
        // The half has to be judged on the decimal digits.
        QTest::newRow("0.35 held as 0.3499…") << 0.35 << 1 << "0.4";
        // The product falls a hair short of 123, so a bare test for a whole number would fail and
        // the text would become "123.0".
        QTest::newRow("8.2 × 15 held as 122.99…") << 8.2 << 15 << "123";
        QTest::newRow("0.15 × 3 held as 0.4499…") << 0.15 << 3 << "0.5";
        QTest::newRow("1.1 × 3 held as 3.3000…04") << 1.1 << 3 << "3.3";
        QTest::newRow("below a half") << 0.24 << 5 << "1.2";
        QTest::newRow("whole") << 9.0 << 4 << "36";
    }
    void pageAndReceiptAgree()
    {
        QFETCH(double, quota);
        QFETCH(int, persons);
        QFETCH(QString, text);
        // The page passes the finished product while the receipt passes quota and persons
        // separately, so a change to the rounding in one place shows up here as a difference.
        QCOMPARE(familyrations::quantityText(quota * persons), text);
        QCOMPARE(printing::ReceiptDocument::formatQuantity(quota, persons), text);
    }

    // Unlike quantityText(), a whole amount keeps ".0" and a fraction is not cut to one decimal:
    // 0.25 stays "0.25".
    void debtText_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        QTest::newRow("no debt") << 0.0 << "0.0";
        QTest::newRow("whole") << 2500.0 << "2500.0";
        QTest::newRow("fraction") << 1500.5 << "1500.5";
        QTest::newRow("negative") << -20.0 << "-20.0";
        // Six significant digits, the usual default when a double is turned into text, would give
        // 1.23457e+07 here.
        QTest::newRow("large whole keeps its digits") << 12345678.0 << "12345678.0";
        QTest::newRow("small fraction") << 0.25 << "0.25";
    }
    void debtText()
    {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(familyrations::debtText(amount), text);
    }

    // The check and the save read the field the same way.
    void readDebt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<double>("amount");
        QTest::newRow("empty saves 0") << "" << true << 0.0;
        QTest::newRow("blank saves 0") << "   " << true << 0.0;
        QTest::newRow("decimal") << "1500.5" << true << 1500.5;
        QTest::newRow("as shown") << "2500.0" << true << 2500.0;
        QTest::newRow("negative") << "-20" << true << -20.0;
        QTest::newRow("trailing point") << "15." << true << 15.0;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("surrounding blanks") << " 750 " << true << 750.0;
        // Arabic-Indic digits with the Arabic decimal separator, which is a different character
        // from both the point and the comma.
        QTest::newRow("Arabic-Indic digits") << "١٥٠٠٫٥" << true << 1500.5;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("two points") << "1.2.3" << false << 0.0;
        // A comma is a thousands separator and must stand before a group of three digits. That is
        // why "1,5" below is refused and not taken for 1.5 or 15.
        QTest::newRow("thousands comma") << "1,500" << true << 1500.0;
        QTest::newRow("decimal comma") << "1,5" << false << 0.0;
        QTest::newRow("sign alone") << "-" << false << 0.0;
        // Common number parsers accept "nan" and "inf" as doubles, so these two rows demand that
        // such values are refused.
        QTest::newRow("not a number word") << "nan" << false << 0.0;
        QTest::newRow("infinity word") << "inf" << false << 0.0;
    }
    void readDebt()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(double, amount);
        const std::optional<double> got = familyrations::readDebt(text);
        QCOMPARE(got.has_value(), valid);
        // For a refused text the amount column is only a filler, and reading the empty optional
        // would be undefined.
        if (valid)
            QCOMPARE(*got, amount);
    }
};

// Runs under a QCoreApplication, so this test needs no display.
QTEST_GUILESS_MAIN(TestFamilyRations)
#include "tst_family_rations.moc"
