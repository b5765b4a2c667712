// A recorded ration's figures: who was served and how much of each material
// was handed out, the texts its quantities are written in, and the checks of
// the correction form.

#include "presentation/screens/rations/RationFigures.h"

#include <QtTest>

using namespace rationfigures;

namespace {

// "id:persons" or "id:persons:status"
QList<Subscriber> familiesFrom(const QStringList &specs)
{
    QList<Subscriber> out;
    for (const QString &spec : specs) {
        // The spec needs at least "id:persons", since the second part is read without a check.
        // "a:1:inactive" splits into three parts, and only then is the status set; otherwise the
        // Subscriber default stays.
        const QStringList parts = spec.split(QLatin1Char(':'));
        Subscriber s;
        s.id = parts.at(0);
        s.headOfHouseholdName = QStringLiteral("عائلة ") + s.id;
        s.familyMembers = Subscriber::membersForSize(parts.at(1).toInt());
        if (parts.size() > 2)
            s.status = parts.at(2);
        out.append(s);
    }
    return out;
}

// "family:item,item" (no items after the colon: an empty map)
QList<DeliveredKeys> recordsFrom(const QStringList &specs)
{
    QList<DeliveredKeys> out;
    for (const QString &spec : specs) {
        const QStringList parts = spec.split(QLatin1Char(':'));
        DeliveredKeys k;
        k.subscriberId = parts.at(0);
        // "a:" splits into "a" and an empty text. Splitting that empty text again would give one
        // item with an empty id, so it is skipped and the list stays empty.
        if (parts.size() > 1 && !parts.at(1).isEmpty())
            k.itemIds = parts.at(1).split(QLatin1Char(','));
        out.append(k);
    }
    return out;
}

// Turns positions in the family list back into ids, so that a row can state its expectation by
// name and a failed comparison shows which families differ. The order of the indexes is kept and
// therefore tested too.
QStringList idsAt(const QList<Subscriber> &families, const QList<int> &indexes)
{
    QStringList ids;
    for (int i : indexes)
        ids << families.at(i).id;
    return ids;
}

// The quotas differ on purpose of the rows below: oil has a fractional adult quota and no child
// quota, and tea has no quota at all, which must count as zero. Sugar, used in one row, is absent.
const char *snapshotText = R"({"rice": {"name": "رز", "adultQuota": 2, "childQuota": 1, "unit": "كغم"},
                               "flour": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
                               "oil": {"name": "زيت", "adultQuota": 0.5, "unit": "لتر"},
                               "tea": {"name": "شاي", "unit": "علبة"}})";

} // namespace

// Table-driven checks of the free functions in rationfigures. Each _data slot fills the rows, and
// the slot of the same name runs once for each row, fetching the columns by name. There is no
// state between rows and no backend, so rows can be added or moved freely.
class TestRationFigures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The expected quantities follow one rule: persons in the family times the material's adult
    // quota, summed over the served families. The child quota plays no part, as the row with three
    // persons shows: 3 × 9 = 27 of flour.
    void distribution_data()
    {
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QStringList>("records");
        QTest::addColumn<QStringList>("delivered");
        QTest::addColumn<QStringList>("pending");
        QTest::addColumn<QStringList>("distributed"); // "item=quantity" in order of first meeting

        // Ten families of one person each, f1 to f10. Four are served rice at a quota of 2, which
        // makes 8.
        QStringList ten;
        for (int i = 1; i <= 10; ++i)
            ten << QStringLiteral("f%1:1").arg(i);
        QTest::newRow("ten families, four of them served")
            << ten << QStringList{"f2:rice", "f5:rice", "f7:rice", "f9:rice"}
            << QStringList{"f2", "f5", "f7", "f9"} << QStringList{"f1", "f3", "f4", "f6", "f8", "f10"}
            << QStringList{"rice=8"};
        QTest::newRow("three persons, rice and flour")
            << QStringList{"a:3"} << QStringList{"a:rice,flour"} << QStringList{"a"} << QStringList{}
            << QStringList{"rice=6", "flour=27"};
        // Family b has 4 persons at 0.5 of oil, which makes 2. The stranger's rice and flour must
        // not even leave a line with zero.
        QTest::newRow("a record of a family outside the snapshot counts for nothing")
            << QStringList{"a:2", "b:4"} << QStringList{"stranger:rice,flour", "b:oil"} << QStringList{"b"}
            << QStringList{"a"} << QStringList{"oil=2"};
        QTest::newRow("served with an empty map still counts as served")
            << QStringList{"a:2", "b:1"} << QStringList{"a:"} << QStringList{"a"} << QStringList{"b"}
            << QStringList{};
        // Sugar stands first because the record names it first, although it adds nothing; rice is
        // 5 × 2 = 10.
        QTest::newRow("a material missing from the snapshot adds zero but has a line")
            << QStringList{"a:5"} << QStringList{"a:sugar,rice"} << QStringList{"a"} << QStringList{}
            << QStringList{"sugar=0", "rice=10"};
        QTest::newRow("a material without a quota in the snapshot adds zero")
            << QStringList{"a:5"} << QStringList{"a:tea"} << QStringList{"a"} << QStringList{}
            << QStringList{"tea=0"};
        // The records list b first, but the families are walked in their own order. Family a
        // brings flour and rice, then b adds to rice and brings oil, so rice is 2 + 2 = 4 and oil
        // comes last.
        QTest::newRow("order of materials is the order first met, over the families")
            << QStringList{"a:1", "b:1"} << QStringList{"b:rice,oil", "a:flour,rice"} << QStringList{"a", "b"}
            << QStringList{} << QStringList{"flour=9", "rice=4", "oil=0.5"};
        // Two persons at 2 of rice make 4; the flour of the second record appears nowhere, so the
        // records are not merged.
        QTest::newRow("only a family's first record counts")
            << QStringList{"a:2"} << QStringList{"a:rice", "a:flour"} << QStringList{"a"} << QStringList{}
            << QStringList{"rice=4"};
        QTest::newRow("families inactive at recording are in the total and pending")
            << QStringList{"a:1:inactive", "b:1:suspended", "c:1"} << QStringList{"c:rice"}
            << QStringList{"c"} << QStringList{"a", "b"} << QStringList{"rice=2"};
        QTest::newRow("no families") << QStringList{} << QStringList{"x:rice"} << QStringList{}
                                     << QStringList{} << QStringList{};
    }
    void distribution()
    {
        QFETCH(QStringList, families);
        QFETCH(QStringList, records);
        QFETCH(QStringList, delivered);
        QFETCH(QStringList, pending);
        QFETCH(QStringList, distributed);

        // The list is kept in a variable because the result holds indexes into it, which idsAt()
        // resolves below.
        const QList<Subscriber> fams = familiesFrom(families);
        const Distribution d = distribute(fams, recordsFrom(records), sb::Json::parse(snapshotText));
        QCOMPARE(idsAt(fams, d.delivered), delivered);
        QCOMPARE(idsAt(fams, d.pending), pending);
        // Each family is either served or pending, so the two counts must add up to the number of
        // families.
        QCOMPARE(d.delivered.size() + d.pending.size(), fams.size());
        QStringList got;
        // Walks itemOrder rather than the quantities themselves, since the order of the lines is
        // part of what is expected. QString::number() writes 8.0 as "8" and 0.5 as "0.5", which is
        // the form used in the rows.
        for (const QString &id : d.itemOrder)
            got << id + QLatin1Char('=') + QString::number(d.distributed.value(id));
        QCOMPARE(got, distributed);
    }

    // Each row gives a number as JSON text and the two ways it is written: as stored, where "50"
    // and "50.0" stay different, and with exactly one decimal, where both become "50.0".
    void numberTexts_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("tenths");
        QTest::newRow("whole number") << "50"
                                      << "50"
                                      << "50.0";
        QTest::newRow("the same as a decimal") << "50.0"
                                               << "50.0"
                                               << "50.0";
        QTest::newRow("a fraction") << "12.5"
                                    << "12.5"
                                    << "12.5";
        // 12.25 is held exactly in binary, so this is a true tie, and it must go up to 12.3 rather
        // than to the even digit, 12.2.
        QTest::newRow("two decimals") << "12.25"
                                      << "12.25"
                                      << "12.3";
        QTest::newRow("zero") << "0"
                              << "0"
                              << "0.0";
        QTest::newRow("a tenth") << "0.1"
                                 << "0.1"
                                 << "0.1";
        QTest::newRow("negative") << "-3"
                                  << "-3"
                                  << "-3.0";
        QTest::newRow("large whole") << "250000"
                                     << "250000"
                                     << "250000.0";
        // Rounded on the decimal value, not on the double that holds it.
        QTest::newRow("a half held below it") << "0.35"
                                              << "0.35"
                                              << "0.4";
        QTest::newRow("a whole held below it") << "122.99999999999999"
                                               << "122.99999999999999"
                                               << "123.0";
    }
    void numberTexts()
    {
        QFETCH(QString, json);
        QFETCH(QString, stored);
        QFETCH(QString, tenths);
        const sb::Json n = sb::Json::parse(json.toStdString());
        // storedText() takes the JSON value itself, because the difference between a whole number
        // and a decimal is lost once it is read as a double. tenthsText() needs only the double.
        QCOMPARE(storedText(n), stored);
        QCOMPARE(tenthsText(n.get<double>()), tenths);
    }

    void remainingOfWholeNumberHasOneDecimal()
    {
        // Received 50 (stored whole), nothing handed out: 50 received, 50.0 left.
        const sb::Json received = sb::Json::parse("50");
        QCOMPARE(storedText(received), QStringLiteral("50"));
        // The subtraction is done on doubles, so what is left no longer knows that 50 was stored
        // whole and gets its decimal.
        QCOMPARE(tenthsText(received.get<double>() - 0.0), QStringLiteral("50.0"));
    }

    // Each row gives the texts typed into the form, one error per field, and the map that results.
    // An empty "written" column stands for a refusal.
    void correction_data()
    {
        QTest::addColumn<QStringList>("texts"); // for materials rice, flour, ...
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("written"); // the map as JSON text; empty when refused
        // Stands for a field without an error. A null QString compares equal to an empty one, so
        // either form passes.
        const QString none;
        QTest::newRow("whole number is an integer")
            << QStringList{"12"} << QStringList{none} << R"({"rice":12})";
        QTest::newRow("fraction is a decimal")
            << QStringList{"12.5"} << QStringList{none} << R"({"rice":12.5})";
        // The typed form decides the JSON type: "50.0" must stay a decimal although its value is
        // whole, while "12" above becomes an integer.
        QTest::newRow("a point keeps it a decimal")
            << QStringList{"50.0"} << QStringList{none} << R"({"rice":50.0})";
        QTest::newRow("blanks around are trimmed")
            << QStringList{" 7 "} << QStringList{none} << R"({"rice":7})";
        QTest::newRow("zero is allowed") << QStringList{"0"} << QStringList{none} << R"({"rice":0})";
        QTest::newRow("minus one refused")
            << QStringList{"-1"} << QStringList{"الكمية لا يمكن أن تكون سالبة"} << QString();
        QTest::newRow("negative fraction refused")
            << QStringList{"-0.5"} << QStringList{"الكمية لا يمكن أن تكون سالبة"} << QString();
        QTest::newRow("letters refused")
            << QStringList{"abc"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
        QTest::newRow("digits then letters refused")
            << QStringList{"12kg"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
        // A general number parser may accept this word and the next one, but JSON has no way to
        // write either value, so both must be stopped at the field.
        QTest::newRow("not a number refused")
            << QStringList{"NaN"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
        QTest::newRow("infinity refused")
            << QStringList{"Infinity"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
        // Blanks are trimmed first, so this counts as nothing entered and gets its own message
        // rather than the one for a wrong number.
        QTest::newRow("empty refused") << QStringList{"  "} << QStringList{"الرجاء إدخال كمية"} << QString();
        // The first field is valid, yet nothing is written: the map stays empty as a whole instead
        // of holding the good part.
        QTest::newRow("each field its own message; one bad field stops the save")
            << QStringList{"5", "x", "", "-2"}
            << QStringList{none, "الرجاء إدخال رقم صحيح", "الرجاء إدخال كمية", "الكمية لا يمكن أن تكون سالبة"}
            << QString();
        QTest::newRow("several fields in form order")
            << QStringList{"3", "2.75", "100"} << QStringList{none, none, none}
            << R"({"rice":3,"flour":2.75,"oil":100})";
        // Twenty digits are beyond a 64-bit integer. The text is refused and not quietly turned
        // into a rounded decimal.
        QTest::newRow("too large refused")
            << QStringList{"99999999999999999999"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
        // As an Arabic keyboard types it; thousands in groups of three.
        QTest::newRow("arabic-indic whole is an integer")
            << QStringList{"٥٠"} << QStringList{none} << R"({"rice":50})";
        QTest::newRow("arabic decimal mark is a decimal")
            << QStringList{"١٢٫٥"} << QStringList{none} << R"({"rice":12.5})";
        // The comma only groups digits by three. "1,000" is therefore one thousand, while "2,5" in
        // the next row is refused instead of being read as 25 or 2.5.
        QTest::newRow("thousands") << QStringList{"1,000"} << QStringList{none} << R"({"rice":1000})";
        QTest::newRow("decimal comma refused")
            << QStringList{"2,5"} << QStringList{"الرجاء إدخال رقم صحيح"} << QString();
    }
    void correction()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, errors);
        QFETCH(QString, written);
        // Paired with the texts by position, so a row can have at most four of them.
        const QStringList ids{"rice", "flour", "oil", "tea"};
        QList<CorrectionField> fields;
        for (int i = 0; i < texts.size(); ++i)
            fields.append({ids.at(i), texts.at(i)});
        const Correction c = readCorrection(fields);
        QCOMPARE(c.errors, errors);
        // A row is expected to succeed exactly when it names a written map, so no separate column
        // is needed.
        QCOMPARE(c.ok, !written.isEmpty());
        if (written.isEmpty()) {
            // A refused form must not leave quantities that a caller could store by mistake.
            QVERIFY(c.quantities.empty());
            return;
        }
        // Compared as text, so the key order counts as well: rice, flour, oil is the order of the
        // form, not the alphabet.
        QCOMPARE(QString::fromStdString(c.quantities.dump()), written);
        // Integer and decimal forms as the backend will receive them.
        const sb::Json expected = sb::Json::parse(written.toStdString());
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(c.quantities.at(it.key()).is_number_integer(), it->is_number_integer());
    }

    // A quota that cannot be read counts as zero and raises nothing: the material without a quota,
    // the unknown material, the null snapshot and the quota stored as text, where "2" is not
    // converted.
    void adultQuotaLookups()
    {
        const sb::Json snapshot = sb::Json::parse(snapshotText);
        QCOMPARE(adultQuotaOf(snapshot, QStringLiteral("flour")), 9.0);
        QCOMPARE(adultQuotaOf(snapshot, QStringLiteral("oil")), 0.5);
        QCOMPARE(adultQuotaOf(snapshot, QStringLiteral("tea")), 0.0);
        QCOMPARE(adultQuotaOf(snapshot, QStringLiteral("missing")), 0.0);
        QCOMPARE(adultQuotaOf(sb::Json(), QStringLiteral("rice")), 0.0);
        QCOMPARE(adultQuotaOf(sb::Json::parse(R"({"rice": {"adultQuota": "2"}})"), QStringLiteral("rice")),
                 0.0);
    }
};

// Starts only a core application, which is enough because nothing here opens a window.
QTEST_GUILESS_MAIN(TestRationFigures)
#include "tst_ration_figures.moc"
