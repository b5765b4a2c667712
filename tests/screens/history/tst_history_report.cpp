// The archive's rules without a backend: month ranges, the texts of a month,
// a ration and a delivery date, which families a report holds and in what
// order, the search, the entitlement lines, and the list model's rows as a
// search narrows and widens them.

#include "Golden.h"
#include "data/SearchText.h"
#include "data/models/RecordReading.h"
#include "presentation/screens/history/HistoryReport.h"
#include "presentation/screens/history/HistoryResultModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using history::HistoryResult;

namespace {

// `members` leaves out the head of the household, while the size passed to membersForSize counts
// him: 4 gives a family of 5. The default 0 is a head living alone.
Subscriber family(const QString &id, const QString &name, const QString &card = {}, int members = 0)
{
    Subscriber s;
    s.id = id;
    s.headOfHouseholdName = name;
    s.rationCardNumber = card;
    s.familyMembers = Subscriber::membersForSize(members + 1);
    return s;
}

// Takes just the value from the parse result and checks nothing, so a literal given here must be
// well formed.
QDateTime at(const char *iso)
{
    return records::parseDateTime(std::string_view(iso)).value;
}

// Reads the names through data() and index() as a view would, so one comparison covers the row
// count, the order and the name role together.
QStringList namesOf(const HistoryResultModel &model)
{
    QStringList names;
    for (int i = 0; i < model.count(); ++i)
        names << model.data(model.index(i), HistoryResultModel::NameRole).toString();
    return names;
}

} // namespace

// Each slot builds its own families, results and models, so no test depends on another having run.
// Qt Test calls each `_data` slot before the slot it is named after and runs that slot once per
// row.
class TestHistoryReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `until` is the first moment of the following month, so the length of the month never has to
    // be written down: February 2024 ends where March 1st begins.
    void monthRange_data()
    {
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("until");
        QTest::newRow("31 days") << 2024 << 5 << "2024-05-01T00:00:00.000"
                                 << "2024-06-01T00:00:00.000";
        QTest::newRow("30 days") << 2024 << 4 << "2024-04-01T00:00:00.000"
                                 << "2024-05-01T00:00:00.000";
        QTest::newRow("29 days, leap February") << 2024 << 2 << "2024-02-01T00:00:00.000"
                                                << "2024-03-01T00:00:00.000";
        QTest::newRow("28 days") << 2023 << 2 << "2023-02-01T00:00:00.000"
                                 << "2023-03-01T00:00:00.000";
        // The one row where the end of the range falls in the next year: month 12 of 2024 must
        // give January 2025, not a month 13.
        QTest::newRow("December") << 2024 << 12 << "2024-12-01T00:00:00.000"
                                  << "2025-01-01T00:00:00.000";
        QTest::newRow("first month offered") << 2020 << 1 << "2020-01-01T00:00:00.000"
                                             << "2020-02-01T00:00:00.000";
    }
    // The bounds are compared as text that includes the milliseconds, so a bound that is off by a
    // single one fails, and a failure prints both moments readably.
    void monthRange()
    {
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(QString, from);
        QFETCH(QString, until);
        const history::MonthRange r = history::monthRange(year, month);
        QCOMPARE(records::localIso(r.from), from);
        QCOMPARE(records::localIso(r.until), until);
    }

    // The last second of a month, after its first millisecond, is still the
    // month's; the next month's first moment is not.
    void monthRangeEdges_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<bool>("inMay");
        QTest::newRow("first moment") << "2024-05-01T00:00:00.000" << true;
        QTest::newRow("last second") << "2024-05-31T23:59:59.000" << true;
        // This row and the next fall after 23:59:59.000. A range closed at the last whole second
        // would lose them, which is why the end is the next month's start, left out.
        QTest::newRow("last second, half elapsed") << "2024-05-31T23:59:59.500" << true;
        QTest::newRow("last millisecond") << "2024-05-31T23:59:59.999" << true;
        QTest::newRow("next month") << "2024-06-01T00:00:00.000" << false;
        QTest::newRow("month before") << "2024-04-30T23:59:59.999" << false;
    }
    void monthRangeEdges()
    {
        QFETCH(QString, date);
        QFETCH(bool, inMay);
        const history::MonthRange r = history::monthRange(2024, 5);
        const QDateTime t = records::parseDateTime(date).value;
        // Must come before the range check: Qt orders an invalid time before each valid one, so a
        // date that failed to parse would count as outside May and the `false` rows would pass for
        // nothing.
        QVERIFY(t.isValid());
        // The start belongs to the month and the end does not, so a moment on the boundary falls
        // in exactly one of two neighbouring months.
        QCOMPARE(t >= r.from && t < r.until, inMay);
    }

    // The two texts write digits differently: a month's title uses Arabic-Indic digits, while a
    // ration's label keeps Western ones, with the month and day padded to two places.
    void texts()
    {
        QCOMPARE(history::monthTitle(2024, 5), QStringLiteral("أيار ٢٠٢٤"));
        QCOMPARE(history::monthTitle(2020, 1), QStringLiteral("كانون الثاني ٢٠٢٠"));
        QCOMPARE(history::monthTitle(2024, 12), QStringLiteral("كانون الأول ٢٠٢٤"));

        Ration r;
        r.rationNumber = QStringLiteral("7");
        // Half a second before midnight: the label must still say the 9th, so the time may be
        // neither rounded up nor moved to another zone before its date is taken.
        r.rationDate = at("2024-05-09T23:59:59.500");
        QCOMPARE(history::rationLabel(r), QStringLiteral("حصة رقم: 7 - بتاريخ 2024/05/09"));
    }

    // The date as stored: a time written in UTC late on the 31st is the 31st,
    // though it is already the 1st in Baghdad.
    void deliveryTexts_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("status");
        // The right-to-left marks before the slashes are part of the expected text; without them
        // the comparison fails although the two strings may look alike.
        QTest::newRow("utc, late in the day")
            << "2024-05-31T22:30:00+00:00" << QStringLiteral("تم التسليم بتاريخ: ٣١\u200F/٥\u200F/٢٠٢٤");
        // Almost the same instant as the row above, since 01:30 at +03:00 is 22:30 UTC on May
        // 31st, yet the text says June 1st. The parsed time therefore has to keep the offset it
        // was written with; converting both to one zone would break one of the rows.
        QTest::newRow("with its own offset") << "2024-06-01T01:30:00.123456+03:00"
                                             << QStringLiteral("تم التسليم بتاريخ: ١\u200F/٦\u200F/٢٠٢٤");
        // An empty text stands for a family with no delivery record: it must parse to a value that
        // delivered() takes as not received.
        QTest::newRow("no record") << QString() << QStringLiteral("لم يستلم");
    }
    void deliveryTexts()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, status);
        const HistoryResult r{family(QStringLiteral("f"), QStringLiteral("أحمد")),
                              records::parseDateTime(createdAt).value};
        QCOMPARE(r.delivered(), !createdAt.isEmpty());
        QCOMPARE(history::deliveryStatus(r), status);
    }

    // Only the snapshot's families, each with its own record's time, in name
    // order by characters (Latin capitals before small letters, those before
    // Arabic); equal names keep their snapshot order.
    void buildResults()
    {
        // The ids follow the snapshot's order and the names do not, so the ids in the result show
        // both the sorting and how ties are settled. Families 2 and 5 share a name on purpose.
        const QList<Subscriber> snapshot{
            family(QStringLiteral("1"), QStringLiteral("ياسر")),
            family(QStringLiteral("2"), QStringLiteral("علي")),
            family(QStringLiteral("3"), QStringLiteral("ali")),
            family(QStringLiteral("4"), QStringLiteral("Zaid")),
            family(QStringLiteral("5"), QStringLiteral("علي")),
            family(QStringLiteral("6"), QStringLiteral("عباس")),
        };
        const QHash<QString, QDateTime> delivered{
            {QStringLiteral("2"), at("2024-05-03T10:00:00Z")},
            {QStringLiteral("4"), at("2024-05-04T10:00:00Z")},
            {QStringLiteral("99"), at("2024-05-05T10:00:00Z")}, // a family outside the snapshot
        };
        const QList<HistoryResult> results = history::buildResults(snapshot, delivered);
        QStringList ids;
        QList<bool> deliveredFlags;
        for (const HistoryResult &r : results) {
            ids << r.family.id;
            deliveredFlags << r.delivered();
        }
        // Z comes before a small a, and both before Arabic. عباس precedes علي because its second
        // letter, ب, comes before ل. The two families named علي stay as 2 then 5, which needs a
        // stable sort.
        QCOMPARE(ids, (QStringList{"4", "3", "6", "2", "5", "1"}));
        // Family 5 has the same name as family 2 but no record, and stays undelivered: records are
        // joined by id, never by name. Id 99 adds no row.
        QCOMPARE(deliveredFlags, (QList<bool>{true, false, false, true, false, false}));
        QCOMPARE(results.at(0).deliveredAt, at("2024-05-04T10:00:00Z"));

        // Records alone make no rows: the snapshot decides who is in the report, and the records
        // just add times to it.
        QVERIFY(history::buildResults({}, delivered).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("kept");
        QTest::newRow("empty query") << "محمد"
                                     << "100"
                                     << "" << true;
        QTest::newRow("part of the name") << "محمد جاسم"
                                          << "100"
                                          << "جاس" << true;
        // The query runs across the space between the two names, so the name is searched as one
        // text and not word by word.
        QTest::newRow("name, any case") << "Ahmed Kareem"
                                        << "100"
                                        << "aHMED k" << true;
        QTest::newRow("part of the card") << "محمد"
                                          << "A-4521"
                                          << "452" << true;
        // The card does contain "A-45", but its letters are compared with their case, unlike those
        // of a name.
        QTest::newRow("card as typed only") << "محمد"
                                            << "A-4521"
                                            << "a-45" << false;
        QTest::newRow("neither") << "محمد"
                                 << "100"
                                 << "علي" << false;
    }
    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, card);
        QFETCH(QString, query);
        QFETCH(bool, kept);
        QCOMPARE(history::matches(family(QStringLiteral("x"), name, card), query), kept);
    }

    void entitlementLines_data()
    {
        QTest::addColumn<QByteArray>("items");
        QTest::addColumn<int>("members");
        QTest::addColumn<QStringList>("lines");
        // The quota is per person and the head counts: 2.5 × (4 + 1) = 12.5.
        QTest::newRow("four members and the head, 2.5 each")
            << QByteArray(R"({"rice":{"name":"رز","adultQuota":2.5,"unit":"كغم"}})") << 4
            << QStringList{QStringLiteral("• رز: 12.5 كغم")};
        // The key "z" is written before "a" and its line must come first, so the parsed JSON has
        // to keep the order of its keys; a map sorted by key would swap the lines. With no members
        // the size is 1, so the amounts equal the quotas.
        QTest::newRow("snapshot order, whole numbers with one decimal")
            << QByteArray(
                   R"({"z":{"name":"طحين","adultQuota":9,"unit":"كغم"},"a":{"name":"زيت","adultQuota":1,"unit":"لتر"}})")
            << 0 << QStringList{QStringLiteral("• طحين: 9.0 كغم"), QStringLiteral("• زيت: 1.0 لتر")};
        QTest::newRow("no name, no unit, no quota")
            << QByteArray(R"({"gone":{}})") << 2 << QStringList{QStringLiteral("• مادة محذوفة: 0.0 وحدة")};
        // A null field is treated like an absent one. The amount is rounded, not cut: 0.333 × 3 =
        // 0.999 is written as 1.0.
        QTest::newRow("null name and unit")
            << QByteArray(R"({"gone":{"name":null,"unit":null,"adultQuota":0.333}})") << 2
            << QStringList{QStringLiteral("• مادة محذوفة: 1.0 وحدة")};
        QTest::newRow("no materials") << QByteArray("{}") << 3 << QStringList();
    }
    void entitlementLines()
    {
        QFETCH(QByteArray, items);
        QFETCH(int, members);
        QFETCH(QStringList, lines);
        const Subscriber f = family(QStringLiteral("f"), QStringLiteral("أحمد"), {}, members);
        QCOMPARE(history::entitlementLines(records::parseJson(items), f.familySize()), lines);
    }

    // A ration's whole report as the archive shows it, from its month's
    // title to each family's lines, in golden/report.txt: the order of the
    // families (Latin before Arabic, equal names in snapshot order), the
    // delivery dates as stored whatever their offset, and what each family
    // was entitled to for its size.
    void wholeReport()
    {
        Ration ration;
        ration.rationNumber = QStringLiteral("14");
        ration.rationDate = at("2024-05-15T09:00:00.000");
        const sb::Json items = records::parseJson(QByteArray(
            R"({"flour":{"name":"طحين","adultQuota":9,"unit":"كغم"},"rice":{"name":"رز","adultQuota":2.5,"unit":"كغم"},)"
            R"("oil":{"name":"زيت","adultQuota":0.333,"unit":"لتر"},"gone":{}})"));
        const QList<Subscriber> snapshot{
            family(QStringLiteral("1"), QStringLiteral("ياسر عبد الله"), QStringLiteral("A-4521"), 3),
            family(QStringLiteral("2"), QStringLiteral("علي حسين"), QStringLiteral("100200"), 0),
            family(QStringLiteral("3"), QStringLiteral("ali kareem"), QStringLiteral("100201"), 5),
            family(QStringLiteral("4"), QStringLiteral("Zaid"), QStringLiteral("100202"), 1),
            family(QStringLiteral("5"), QStringLiteral("علي حسين"), QStringLiteral("100203"), 7),
            family(QStringLiteral("6"), QStringLiteral("عباس"), QString(), 2),
        };
        // Family 4's delivery is dated June 1st though the ration is May's: the report shows
        // records by family and does not hold them to the month. Id 99 is outside the snapshot and
        // must leave no trace.
        const QHash<QString, QDateTime> delivered{
            {QStringLiteral("2"), at("2024-05-31T22:30:00+00:00")},
            {QStringLiteral("4"), at("2024-06-01T01:30:00.123456+03:00")},
            {QStringLiteral("6"), at("2024-05-16T08:00:00Z")},
            {QStringLiteral("99"), at("2024-05-17T08:00:00Z")},
        };
        QStringList out{history::monthTitle(2024, 5), history::rationLabel(ration)};
        for (const HistoryResult &r : history::buildResults(snapshot, delivered)) {
            out << QString();
            // The number printed is the size with the head, so the 3 members given for family 1
            // appear as 4. Family 6 has no card and leaves the middle column empty.
            out << r.family.headOfHouseholdName + QStringLiteral(" | ") + r.family.rationCardNumber +
                       QStringLiteral(" | ") + QString::number(r.family.familySize());
            out << history::deliveryStatus(r);
            out << history::entitlementLines(items, r.family.familySize());
        }
        // join() puts nothing after the last line, so the final newline is added here; the golden
        // file has to end with one too.
        SUNBULON_COMPARE_GOLDEN(out.join(QLatin1Char('\n')) + QLatin1Char('\n'),
                                support::goldenPath(QStringLiteral("report.txt")));
    }

    // Every query shows what a look at each result shows (the name folded,
    // the card as written against the query as typed and folded), typed a
    // key at a time or at once, with the folded names given or made here.
    void modelSearchAsAFullScan_data()
    {
        // Each list is what the search box holds after successive changes, not separate searches:
        // the model that is typed into carries its rows from one key to the next.
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("hamza and tatweel") << QStringList{u"ا"_qs, u"اح"_qs, u"احمد"_qs, u"احـمد"_qs};
        // Each query is shorter than the one before, so rows that had left must come back in their
        // places, up to the whole list for the empty query.
        QTest::newRow("taken back") << QStringList{u"علي ح"_qs, u"علي"_qs, u"ع"_qs, QString()};
        // "xy" does not extend "XY", so its rows cannot be found by narrowing the previous ones
        // alone: the family with card XY-1 matches the first and has to leave at the second.
        QTest::newRow("card letters as typed") << QStringList{u"X"_qs, u"XY"_qs, u"xy"_qs};
        QTest::newRow("card in arabic-indic digits") << QStringList{u"٥"_qs, u"٥٠"_qs, u"٥٠١"_qs};
        // Going from "12" to "2" widens the search without emptying it: card xy-2 has to appear
        // again beside 1200 and 5012.
        QTest::newRow("digits in names and cards") << QStringList{u"1"_qs, u"12"_qs, u"2"_qs};
        QTest::newRow("marks only") << QStringList{u"ـ"_qs, u"qq"_qs};
    }
    void modelSearchAsAFullScan()
    {
        QFETCH(QStringList, keys);
        QList<HistoryResult> results;
        const QStringList names{u"أحمد علي"_qs, u"احمد 12"_qs, u"عـلي حسين"_qs, u"فاطمة علي"_qs,
                                u"Ali XY"_qs,   u"مُحَمَّد"_qs,    u"زينب"_qs,      u"هائل"_qs};
        const QStringList cards{u"501"_qs,  u"XY-1"_qs, u"xy-2"_qs, u"٥٠١"_qs,
                                u"1200"_qs, u"7"_qs,    u"5012"_qs, u"88"_qs};
        // Runs parallel to `results`: entry i is the folded name of result i.
        QList<QString> folded;
        for (int i = 0; i < names.size(); ++i) {
            results.append({family(QString::number(i), names.at(i), cards.at(i)), {}});
            folded.append(searchtext::fold(names.at(i)));
        }
        // The expected rows, worked out afresh for each query with no memory of the last. It uses
        // the same searchtext functions as its yardstick, so this test checks the model's
        // bookkeeping and not the folding rules themselves.
        const auto scanned = [&](const QString &query) {
            QStringList out;
            for (int i = 0; i < names.size(); ++i)
                if (searchtext::matches(names.at(i), query) || cards.at(i).contains(query) ||
                    cards.at(i).contains(searchtext::fold(query)))
                    out << names.at(i);
            return out;
        };
        for (const bool given : {true, false}) {
            HistoryResultModel typed;
            // Watches the model's signals and fails the test if the rows announced do not agree
            // with the rows the model then holds.
            QAbstractItemModelTester tester(&typed, QAbstractItemModelTester::FailureReportingMode::QtTest);
            typed.setResults(results, given ? folded : QList<QString>());
            for (const QString &key : keys) {
                typed.setQuery(key);
                QCOMPARE(namesOf(typed), scanned(key));
                // A fresh model for each key, with the query set before the results: it has no
                // earlier rows to build on, so a fault in narrowing or widening shows in `typed`
                // alone.
                HistoryResultModel atOnce;
                atOnce.setQuery(key);
                atOnce.setResults(results, given ? folded : QList<QString>());
                QCOMPARE(namesOf(atOnce), scanned(key));
            }
        }
    }

    // A keystroke shows the matching families in report order, never by a
    // reset of the whole list; a narrowing keystroke removes only the rows
    // that left, so the rows that stay keep their delegates.
    void modelSearch()
    {
        HistoryResultModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<HistoryResult> results;
        const QStringList names{"أحمد", "باسم", "جاسم", "حسن", "حسين", "كاظم"};
        // The cards run from 500 to 505, so a card also names one family: 503 is حسن, the fourth.
        for (int i = 0; i < names.size(); ++i)
            results.append({family(QString::number(i), names.at(i), QStringLiteral("50%1").arg(i)), {}});
        // Set while the model is still empty: the query has to be kept and applied when the
        // results arrive.
        model.setQuery(QStringLiteral("سم"));
        model.setResults(results);
        QCOMPARE(namesOf(model), (QStringList{"باسم", "جاسم"}));

        // The spies start after setResults, so they see the changes made by queries and nothing
        // from the loading of the report.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setQuery(QString());
        QCOMPARE(namesOf(model), names);
        QCOMPARE(reset.size(), 0);

        model.setQuery(QStringLiteral("حس"));
        QCOMPARE(namesOf(model), (QStringList{"حسن", "حسين"}));
        removed.clear();
        inserted.clear();
        // One more letter leaves حسين and drops حسن, which was row 0. rowsRemoved carries the
        // parent, the first row and the last, hence 0 and 0 below, and nothing may be inserted.
        model.setQuery(QStringLiteral("حسي"));
        QCOMPARE(namesOf(model), QStringList{"حسين"});
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed.last().at(1).toInt(), 0);
        QCOMPARE(removed.last().at(2).toInt(), 0);
        QCOMPARE(inserted.size(), 0);

        // Not a continuation of "حسي": حسن, dropped by the last query, has to return, this time by
        // its card.
        model.setQuery(QStringLiteral("503"));
        QCOMPARE(namesOf(model), QStringList{"حسن"});
        model.setQuery(QStringLiteral("x"));
        QCOMPARE(model.count(), 0);
        // This spy was never cleared, so the zero covers each query since the first report was
        // loaded, including the one that emptied the list.
        QCOMPARE(reset.size(), 0);

        // A new report keeps the query.
        model.setQuery(QStringLiteral("كاظم"));
        // Holds حسن, حسين and كاظم; only the last fits the query still in force.
        model.setResults(results.mid(3));
        QCOMPARE(namesOf(model), QStringList{"كاظم"});
        // The results were made with an empty delivery time, so both roles must report the family
        // as not having received.
        QCOMPARE(model.data(model.index(0), HistoryResultModel::StatusRole).toString(),
                 QStringLiteral("لم يستلم"));
        QCOMPARE(model.data(model.index(0), HistoryResultModel::DeliveredRole).toBool(), false);
    }
};

// Runs on a QCoreApplication: the item models need no window, so the test works without a display.
QTEST_GUILESS_MAIN(TestHistoryReport)
#include "tst_history_report.moc"
