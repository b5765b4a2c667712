// The home screen's texts that need no screen: the age of a notification in
// Arabic words, the backend's time forms it reads, the message of a failed
// account deletion, and the cells of the figures table.

#include "data/BackendError.h"
#include "presentation/screens/home/FigureCells.h"
#include "presentation/screens/home/HomeViewModel.h"

#include <QTest>

// Checks text and number formatting on fixed inputs, with a fixed "now" wherever a time is read.
// Most tests come in pairs: Qt Test runs the _data slot first, then calls the slot of the same
// name once for each row, which fetches its columns by name and compares the result with the
// expected text. The figures are checked twice, as typed cells built from ItemStat and as variant
// maps from HomeViewModel, and the two must agree cell by cell. The slots share no state, so a row
// can be run alone.
class TestHomeTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of each change of unit. After three, the word form changes as
    // well: 3 to 10 take the Arabic plural, 11 and up the singular.
    void relativeTime_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        const double m = 60, h = 3600, d = 86400;
        // The prefix is joined here, so a row lists only the amount. The parameter s is a double,
        // which turns whole literals such as 45 into the type the column demands.
        const auto row = [](const char *name, double s, const char *amount) {
            QTest::newRow(name) << s << QStringLiteral("منذ ") + QString::fromUtf8(amount);
        };
        row("no time", 0, "0 ثانية");
        // A negative age is held at zero instead of showing a minus sign.
        row("clock behind the backend", -5, "0 ثانية");
        row("1 s", 1, "ثانية واحدة");
        row("1.4 s rounds to one", 1.4, "ثانية واحدة");
        row("2 s", 2, "ثانيتين");
        // Rounding half to even would give 2 here and select the dual word instead.
        row("2.5 s rounds half away from zero", 2.5, "3 ثواني");
        row("10 s", 10, "10 ثواني");
        row("11 s", 11, "11 ثانية");
        row("30 s", 30, "30 ثانية");
        // The unit is chosen from the raw age and only then is the amount rounded: 44.6 is below
        // 45, so it stays in seconds although it shows as 45.
        row("44.6 s rounds to 45 seconds", 44.6, "45 ثانية");
        row("45 s", 45, "دقيقة تقريباً");
        row("50 s", 50, "دقيقة تقريباً");
        row("89.9 s", 89.9, "دقيقة تقريباً");
        row("90 s", 90, "دقيقتين");
        row("3 min", 3 * m, "3 دقائق");
        row("10 min", 10 * m, "10 دقائق");
        row("11 min", 11 * m, "11 دقيقة");
        row("44 min", 44 * m, "44 دقيقة");
        row("45 min", 45 * m, "ساعة تقريباً");
        row("89 min", 89 * m, "ساعة تقريباً");
        row("90 min", 90 * m, "ساعتين");
        row("2.5 h", 2.5 * h, "3 ساعات");
        row("10 h", 10 * h, "10 ساعات");
        row("11 h", 11 * h, "11 ساعة");
        // Same order as at 44.6 s: 23.9 is still under 24 hours, so it rounds to 24 hours and does
        // not become a day.
        row("23.9 h", 23.9 * h, "24 ساعة");
        row("24 h", 24 * h, "يوم");
        // 47 / 24 is about 1.96, yet the text stays at one day: the dual starts at the full 48
        // hours, not where rounding would reach two.
        row("47 h", 47 * h, "يوم");
        row("48 h", 48 * h, "يومين");
        row("3 days", 3 * d, "3 ايام");
        row("10 days", 10 * d, "10 ايام");
        row("11 days", 11 * d, "11 يوم");
        row("29 days", 29 * d, "29 يوم");
        row("30 days", 30 * d, "شهر تقريباً");
        row("59 days", 59 * d, "شهر تقريباً");
        row("60 days", 60 * d, "شهرين");
        row("90 days", 90 * d, "3 اشهر");
        row("300 days", 300 * d, "10 اشهر");
        row("330 days", 330 * d, "11 شهر");
        // Months are counted as 30 days: 364 / 30 is about 12.1, so twelve months can appear just
        // before the year begins at 365 days.
        row("364 days", 364 * d, "12 شهر");
        row("365 days", 365 * d, "سنة تقريباً");
        row("729 days", 729 * d, "سنة تقريباً");
        row("730 days", 730 * d, "سنتين");
        row("3 years", 3 * 365 * d, "3 سنوات");
        row("11 years", 11 * 365 * d, "11 سنة");
    }
    void relativeTime()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(HomeViewModel::relativeTime(seconds), text);
    }

    // The forms the backends write created_at in, read against a fixed now.
    void ageOfBackendTimes_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("text");
        QTest::newRow("microseconds and offset")
            << QStringLiteral("2026-12-15T10:28:29.500000+00:00") << QStringLiteral("منذ دقيقتين");
        // The age is 44.000001 s. Dropping the fraction would make it 45 s and change the text to
        // about a minute, so this row proves that the fraction is read.
        QTest::newRow("microseconds past a boundary")
            << QStringLiteral("2026-12-15T10:29:15.999999+00:00") << QStringLiteral("منذ 44 ثانية");
        QTest::newRow("Z, milliseconds")
            << QStringLiteral("2026-12-15T10:29:30.000Z") << QStringLiteral("منذ 30 ثانية");
        // 13:00 at +03 is 10:00 UTC, half an hour before the fixed now.
        QTest::newRow("blank for T, short offset")
            << QStringLiteral("2026-12-15 13:00:00+03") << QStringLiteral("منذ 30 دقيقة");
        QTest::newRow("other offset")
            << QStringLiteral("2026-12-15T06:00:00-04:00") << QStringLiteral("منذ 30 دقيقة");
        QTest::newRow("no zone is UTC")
            << QStringLiteral("2026-12-12T10:30:00") << QStringLiteral("منذ 3 ايام");
        // 09:00 to 10:30 is exactly 90 minutes, the first age that reads as two hours.
        QTest::newRow("no seconds") << QStringLiteral("2026-12-15T09:00Z") << QStringLiteral("منذ ساعتين");
        // A time that cannot be parsed gives an empty text, without even the prefix.
        QTest::newRow("unreadable") << QStringLiteral("yesterday") << QString();
        QTest::newRow("empty") << QString() << QString();
    }
    void ageOfBackendTimes()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, text);
        // The trailing Z makes this a UTC time, so the ages do not depend on the time zone of the
        // machine running the test.
        const QDateTime now = QDateTime::fromString(QStringLiteral("2026-12-15T10:30:00Z"), Qt::ISODate);
        QCOMPARE(HomeViewModel::relativeTime(createdAt, now), text);
    }

    void deletionFailureText_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("details"); // JSON; empty: none
        QTest::addColumn<QString>("text");
        QTest::newRow("refused, JSON body")
            << 401 << QStringLiteral("Unauthorized") << QByteArray(R"({"error":"Unauthorized","code":7})")
            << QStringLiteral("فشل الحذف: Unauthorized");
        // The status message "x" differs from the body's error, which shows that the body's text
        // is the one used.
        QTest::newRow("refused, Arabic text kept")
            << 500 << QStringLiteral("x") << QByteArray(R"({"error":"تعذر"})")
            << QStringLiteral("فشل الحذف: تعذر");
        QTest::newRow("refused, JSON body without a message")
            << 500 << QStringLiteral("x") << QByteArray(R"({"code":7})")
            << QStringLiteral("فشل الحذف: خطأ غير معروف");
        // The inner quotes belong to the data: the body is a JSON string, not an object, and its
        // value is shown as it is.
        QTest::newRow("refused, plain text body")
            << 502 << QStringLiteral("Bad gateway") << QByteArray(R"("Bad gateway")")
            << QStringLiteral("فشل الحذف: Bad gateway");
        // The exception's own message is not used as a fallback; a refusal without a body gets the
        // unknown error text.
        QTest::newRow("refused, empty body")
            << 500 << QStringLiteral("Edge Function returned a non-2xx status code") << QByteArray()
            << QStringLiteral("فشل الحذف: خطأ غير معروف");
        // Status 0 stands for no answer, which changes the prefix and takes the reason from the
        // exception's message.
        QTest::newRow("not reached") << 0 << QStringLiteral("Connection refused") << QByteArray()
                                     << QStringLiteral("حدث خطأ: Connection refused");
    }
    void deletionFailureText()
    {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QByteArray, details);
        QFETCH(QString, text);
        // Empty text is not valid JSON, so a row without details passes a default Json instead of
        // parsing.
        const sb::Json body = details.isEmpty() ? sb::Json() : sb::Json::parse(details.toStdString());
        QCOMPARE(HomeViewModel::deletionFailureText(sb::BackendError(status, message, {}, body)), text);
        // Anything that is not the backend's failure is "an other failure".
        if (status == 0)
            QCOMPARE(HomeViewModel::deletionFailureText(std::runtime_error("Connection refused")), text);
    }

    // One material's row of the figures table: its name, then received (the
    // shortest form), due, handed out, adjusted and left in store (one
    // decimal, rounded), the last one bold, every number followed by the unit; the received cell
    // marked when it is below what is due by a hundredth or more.
    void figureCells_data()
    {
        // The streamed values must match the column types exactly, hence 50.0 and not 50. The
        // numbers column holds the five figures after the name, in display order.
        QTest::addColumn<double>("received");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("handedOut");
        QTest::addColumn<double>("lost");
        QTest::addColumn<double>("found");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QStringList>("numbers");
        QTest::addColumn<bool>("shortfall");
        QTest::newRow("whole numbers") << 50.0 << 6.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("كغم")
                                       << QStringList{"50.0", "6.0", "0.0", "0.0", "50.0"} << false;
        QTest::newRow("received keeps its digits, the rest one decimal")
            << 12.25 << 1.5 << 0.0 << 0.0 << 0.0 << QStringLiteral("كغم")
            << QStringList{"12.25", "1.5", "0.0", "0.0", "12.3"} << false;
        // Left in store may go negative: 2.0 - 4.46 = -2.46, shown as -2.5.
        QTest::newRow("more handed out than received, received short")
            << 2.0 << 4.46 << 4.46 << 0.0 << 0.0 << QStringLiteral("لتر")
            << QStringList{"2.0", "4.5", "4.5", "0.0", "-2.5"} << true;
        QTest::newRow("a tenth and a third, short")
            << 0.1 << (1.0 / 3) << 0.05 << 0.0 << 0.0 << QStringLiteral("علبة")
            << QStringList{"0.1", "0.3", "0.1", "0.0", "0.1"} << true;
        QTest::newRow("no unit") << 3.0 << 0.0 << 1.0 << 0.0 << 0.0 << QString()
                                 << QStringList{"3.0", "0.0", "1.0", "0.0", "2.0"} << false;
        QTest::newRow("exactly what is due") << 45.0 << 45.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("كغم")
                                             << QStringList{"45.0", "45.0", "0.0", "0.0", "45.0"} << false;
        // The mark compares quantities, not shown texts. 44.99 has no exact double, so the
        // difference falls beside 0.01, not on it, and a change to the comparison can flip this
        // row.
        QTest::newRow("a hundredth short") << 44.99 << 45.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("كغم")
                                           << QStringList{"44.99", "45.0", "0.0", "0.0", "45.0"} << true;
        QTest::newRow("less than a hundredth short")
            << 44.996 << 45.0 << 0.0 << 0.0 << 0.0 << QStringLiteral("كغم")
            << QStringList{"44.996", "45.0", "0.0", "0.0", "45.0"} << false;
        // The adjustments: a loss takes from what is left in store, a find adds.
        QTest::newRow("a loss and a find") << 50.0 << 6.0 << 6.0 << 2.5 << 1.0 << QStringLiteral("كغم")
                                           << QStringList{"50.0", "6.0", "6.0", "-1.5", "42.5"} << false;
        // Adjusted is found minus lost, here 4.0, and left is received - handed out + adjusted: 10
        // - 12 + 4 = 2.0.
        QTest::newRow("found beyond what went out")
            << 10.0 << 6.0 << 12.0 << 0.0 << 4.0 << QStringLiteral("كغم")
            << QStringList{"10.0", "6.0", "12.0", "4.0", "2.0"} << false;
    }
    void figureCells()
    {
        QFETCH(double, received);
        QFETCH(double, due);
        QFETCH(double, handedOut);
        QFETCH(double, lost);
        QFETCH(double, found);
        QFETCH(QString, unit);
        QFETCH(QStringList, numbers);
        QFETCH(bool, shortfall);
        ItemStat stat;
        stat.item.name = QStringLiteral("طحين");
        stat.item.unit = unit;
        stat.receivedQuantity = received;
        stat.requiredQuantity = due;
        stat.distributedQuantity = handedOut;
        stat.lostQuantity = lost;
        stat.foundQuantity = found;

        const QList<homefigures::Cell> row = homefigures::cells({stat});
        QCOMPARE(row.size(), homefigures::columns);
        // The name cell carries the material's name in its unit field and leaves number empty.
        QCOMPARE(row.at(0), (homefigures::Cell{QString(), QStringLiteral("طحين"), false, false}));
        // Column 0 is the name, so column c matches numbers entry c - 1; a new figure column needs
        // another entry in every row.
        for (int c = 1; c < homefigures::columns; ++c) {
            QCOMPARE(row.at(c).number, numbers.at(c - 1));
            QCOMPARE(row.at(c).unit, unit);
            QVERIFY(row.at(c).numeric);
            QCOMPARE(row.at(c).bold, c == homefigures::columns - 1);
            QCOMPARE(row.at(c).shortfall, c == 1 && shortfall);
        }

        // The same cells from the maps the screen holds.
        const QVariantList qml = HomeViewModel::figureCells({stat.toVariantMap()});
        QCOMPARE(qml.size(), row.size());
        for (int c = 0; c < row.size(); ++c) {
            // A key absent from the map reads as an empty string or false, so the cells expecting
            // text or true are the ones that pin the key names.
            const QVariantMap cell = qml.at(c).toMap();
            QCOMPARE(cell.value(QStringLiteral("number")).toString(), row.at(c).number);
            QCOMPARE(cell.value(QStringLiteral("unit")).toString(), row.at(c).unit);
            QCOMPARE(cell.value(QStringLiteral("bold")).toBool(), row.at(c).bold);
            QCOMPARE(cell.value(QStringLiteral("numeric")).toBool(), row.at(c).numeric);
            QCOMPARE(cell.value(QStringLiteral("shortfall")).toBool(), row.at(c).shortfall);
        }
    }

    // Rows follow the materials' order; no material, no cell.
    void figureCellsFollowTheMaterials()
    {
        QVERIFY(homefigures::cells({}).isEmpty());
        QVERIFY(HomeViewModel::figureCells({}).isEmpty());
        ItemStat flour;
        flour.item.name = QStringLiteral("طحين");
        ItemStat sugar;
        sugar.item.name = QStringLiteral("سكر");
        const QList<homefigures::Cell> all = homefigures::cells({flour, sugar});
        // The cells form one flat list, row after row, so the second material starts at index
        // columns.
        QCOMPARE(all.size(), 2 * homefigures::columns);
        QCOMPARE(all.at(0).unit, flour.item.name);
        QCOMPARE(all.at(homefigures::columns).unit, sugar.item.name);
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestHomeTexts)
#include "tst_home_texts.moc"
