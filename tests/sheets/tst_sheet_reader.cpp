// The spreadsheet reader on files real office programs wrote (committed
// under data/, made by data/make-fixtures.py) and on hostile and damaged
// files, each refused with its own line and no rows.

#include "sheets/SheetReader.h"

#include <QTest>

using namespace sheets;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(SUNBULON_TEST_SOURCE_DIR "/data/") + QLatin1String(name);
}

// The rows as "number: cell|cell|..." lines, so a whole sheet compares at once.
QStringList lines(const SheetReading &r)
{
    QStringList out;
    for (const SheetRow &row : r.rows)
        out.append(QString::number(row.number) + QStringLiteral(": ") + row.cells.join(u'|'));
    return out;
}

} // namespace

class TestSheetReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void numberCells_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole as decimal") << "123.0"
                                          << "123";
        QTest::newRow("whole") << "5"
                               << "5";
        QTest::newRow("fraction") << "2.5"
                                  << "2.5";
        QTest::newRow("exponent") << "1.2E3"
                                  << "1200";
        QTest::newRow("long card number") << "12345678901234"
                                          << "12345678901234";
        QTest::newRow("binary noise of a sum") << "2.0000000000000004"
                                               << "2";
        QTest::newRow("not a number stays") << "#N/A"
                                            << "#N/A";
    }
    void numberCells()
    {
        QFETCH(QString, raw);
        QFETCH(QString, text);
        QCOMPARE(numberText(raw), text);
    }

    // openpyxl: a merged title above the header, empty rows kept out with
    // their numbers, card numbers as text keep their zeros and digits, a
    // number 5.0 reads 5, two sheets named.
    void openpyxlWorkbook()
    {
        const SheetReading r = readSheet(fixture("openpyxl-families.xlsx"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.sheetNames, QStringList({QStringLiteral("العوائل"), QStringLiteral("ملاحظات")}));
        QCOMPARE(r.sheet, 0);
        QCOMPARE(lines(r), QStringList({
                               QStringLiteral("1: قائمة عوائل الوكيل - حي الجهاد"),
                               QStringLiteral("2: تاريخ الطبع: 2026-12-01"),
                               QStringLiteral("4: ت|اسم رب الأسرة|رقم البطاقة التموينية|عدد الأفراد|رقم "
                                              "الهاتف|الملاحظات"),
                               QStringLiteral("5: 1|علي حسين كاظم|0123|5|07701234567|قرب الجامع"),
                               QStringLiteral("6: 2|فاطمة جاسم محمد|456789|3|07812345678"),
                               QStringLiteral("8: 3|حسن عبد الله|٠٧٨٩|٤||بلا هاتف"),
                               QStringLiteral("9: 4|زينب كريم|1002003|2.5|07900000000"),
                           }));

        const SheetReading second = readSheet(fixture("openpyxl-families.xlsx"), 1);
        QVERIFY(second.ok());
        QCOMPARE(second.sheet, 1);
        QCOMPARE(lines(second), QStringList({QStringLiteral("1: ورقة ثانية"), QStringLiteral("2: 42")}));
    }

    // LibreOffice Calc's own .xlsx and .ods of the same sheet read alike:
    // shared strings in one, paragraphs in the other, numbers as numbers.
    void libreOfficeFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("xlsx") << fixture("libreoffice-families.xlsx");
        QTest::newRow("ods") << fixture("libreoffice-families.ods");
    }
    void libreOfficeFiles()
    {
        QFETCH(QString, file);
        const SheetReading r = readSheet(file);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.sheetNames.size(), 1);
        QCOMPARE(lines(r), QStringList({
                               QStringLiteral("1: اسم رب الأسرة|رقم البطاقة|عدد الأفراد|الهاتف|الحالة|الدين"),
                               QStringLiteral("2: سلمان داود|9001|6|7705550001|نشط|2500"),
                               QStringLiteral("3: هدى عباس|9002|1|7705550002|محجوب|0"),
                               QStringLiteral("4: مصطفى جواد|9003|3|7705550003|نشط"),
                           }));
    }

    void csvFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("windows-1256, commas, CRLF")
            << fixture("windows-1256.csv")
            << QStringList({QStringLiteral("1: الاسم|رقم البطاقة|عدد الأفراد|الهاتف"),
                            QStringLiteral("2: كريم ناصر|7001|4|07700000001"),
                            QStringLiteral("3: سعاد علي|7002|2")});
        // The mark at the start is no part of the first header; a quoted
        // field keeps its separator, its doubled quotes and its line break.
        QTest::newRow("utf-8 with its mark, semicolons, quotes")
            << fixture("semicolon.csv")
            << QStringList({QStringLiteral("1: name|card|persons|notes"),
                            QStringLiteral("2: Ali; the elder|0042|3|قال \"نعم\"\nوذهب"),
                            QStringLiteral("3: مريم|0043|1")});
    }
    void csvFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, expected);
        const SheetReading r = readSheet(file);
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(lines(r), expected);
    }

    // Every hostile or damaged file is refused with a line of its own, and no row.
    void refusals_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("says");
        QTest::newRow("zip bomb") << fixture("hostile-bomb.xlsx") << QStringLiteral("يتمدد");
        QTest::newRow("entities") << fixture("hostile-entities.xlsx") << QStringLiteral("تعريفات");
        QTest::newRow("deep xml") << fixture("hostile-deep.xlsx") << QStringLiteral("متداخلة");
        QTest::newRow("too wide") << fixture("hostile-wide.xlsx") << QStringLiteral("أعرض");
        QTest::newRow("string index nowhere") << fixture("damaged-index.xlsx") << QStringLiteral("تالف");
        QTest::newRow("cut xlsx") << fixture("damaged-cut.xlsx") << QStringLiteral("تالف");
        QTest::newRow("cut ods") << fixture("damaged-cut.ods") << QStringLiteral("تالف");
        QTest::newRow("altered part") << fixture("damaged-checksum.xlsx") << QStringLiteral("تالف");
        QTest::newRow("quote never closed") << fixture("damaged-quote.csv") << QStringLiteral("تالف");
        QTest::newRow("missing file") << fixture("no-such-file.xlsx") << QStringLiteral("تعذر فتح");
    }
    void refusals()
    {
        QFETCH(QString, file);
        QFETCH(QString, says);
        const SheetReading r = readSheet(file);
        QVERIFY2(!r.ok(), "the file was read");
        QVERIFY2(r.error.contains(says), qPrintable(r.error));
        QVERIFY(r.rows.isEmpty());
    }

    // The limits hold whatever the kind: a sheet of more rows than allowed,
    // a file larger than allowed, a .xls by its name.
    void limits()
    {
        SheetLimits small;
        small.rows = 3;
        SheetReading r = readSheet(fixture("openpyxl-families.xlsx"), 0, {}, small);
        QVERIFY(r.error.contains(QStringLiteral("أكبر مما يُستورد")));
        r = readSheet(fixture("windows-1256.csv"), 0, {}, small);
        QVERIFY(r.ok()); // three rows exactly
        small.rows = 2;
        QVERIFY(!readSheet(fixture("libreoffice-families.ods"), 0, {}, small).ok());

        SheetLimits tiny;
        tiny.fileBytes = 64;
        QVERIFY(readSheet(fixture("windows-1256.csv"), 0, {}, tiny).error.contains(QStringLiteral("أكبر")));
        QVERIFY(readSheetData("abc", QStringLiteral("old.xls")).error.contains(QStringLiteral("xlsx")));
        QVERIFY(readSheetData("abc", QStringLiteral("list.pdf")).error.contains(QStringLiteral("غير مدعوم")));
        QVERIFY(readSheetData("PK\x03\x04garbage", QStringLiteral("x.xlsx"))
                    .error.contains(QStringLiteral("تالف")));
    }

    // Progress rises to 100 on the way through a file.
    void progress()
    {
        QList<int> heard;
        const SheetReading r =
            readSheet(fixture("openpyxl-families.xlsx"), 0, [&](int p) { heard.append(p); });
        QVERIFY(r.ok());
        QVERIFY(!heard.isEmpty());
        QCOMPARE(heard.last(), 100);
        QVERIFY(std::is_sorted(heard.begin(), heard.end()));
    }
};

QTEST_GUILESS_MAIN(TestSheetReader)
#include "tst_sheet_reader.moc"
