// The delivery receipt as a real PDF, read back with poppler: its roll width
// and fitted height, the Iraq time of its record, the quantities, the debt
// block, the agent's lines, and the Cairo faces embedded.

#include "Golden.h"
#include "ReceiptPdf.h"
#include "printing/ReceiptDocument.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using printing::ReceiptData;
using printing::ReceiptDocument;
using namespace receipttest;

namespace {

// ASCII digits as the Arabic locale writes them (U+0660…U+0669).
QString arabicDigits(const QString &ascii)
{
    QString out = ascii;
    for (QChar &c : out)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = QChar(char16_t(0x0660 + (c.unicode() - '0')));
    return out;
}

// A family of five who received flour, rice and sugar at 21:30 UTC.
ReceiptData fixture()
{
    ReceiptData d;
    d.agentName = QStringLiteral("وكيل الحي");
    d.agentPhone = QStringLiteral("07701234567");
    d.agentAddress = QStringLiteral("بغداد - الكرادة");
    d.rationNumber = QStringLiteral("12");
    d.familyName = QStringLiteral("حسن علي");
    d.cardNumber = QStringLiteral("C-778");
    d.persons = 5;
    d.recordedAt = QDateTime::fromString(QStringLiteral("2026-12-14T21:30:00+00:00"), Qt::ISODate);
    d.materials = {{QStringLiteral("طحين"), 2.4, QStringLiteral("كغم")},
                   {QStringLiteral("رز"), 1.5, QStringLiteral("كغم")},
                   {QStringLiteral("سكر"), 0.65, QStringLiteral("كغم")}};
    return d;
}

struct Written
{
    QString path;
    QString text;
    QStringList lines;
    PdfInfo info;
};

Written write(const ReceiptData &data, QTemporaryDir &dir,
              const QString &name = QStringLiteral("receipt.pdf"))
{
    Written w;
    w.path = dir.filePath(name);
    printing::savePdf(ReceiptDocument(data), w.path);
    // For a person to look at the pages: SUNBULON_KEEP_PDF=folder keeps a copy.
    const QString keep = qEnvironmentVariable("SUNBULON_KEEP_PDF");
    if (!keep.isEmpty()) {
        QFile::remove(keep + QLatin1Char('/') + name);
        QFile::copy(w.path, keep + QLatin1Char('/') + name);
    }
    w.text = textOf(w.path);
    w.lines = flatLines(w.text);
    w.info = infoOf(w.path);
    return w;
}

// The flattened line holding `needle`, or empty.
QString lineWith(const QStringList &lines, const QString &needle)
{
    const QString f = flat(needle);
    for (const QString &l : lines)
        if (l.contains(f))
            return l;
    return {};
}

// The numbers written on a line, in extraction order.
QStringList numbersIn(const QString &line)
{
    static const QRegularExpression number(QStringLiteral("\\d+(\\.\\d+)?"));
    QStringList numbers;
    for (auto it = number.globalMatch(line); it.hasNext();)
        numbers << it.next().captured();
    return numbers;
}

} // namespace

class TestReceiptPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        for (const char *tool : {"pdftotext", "pdfinfo", "pdffonts"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL("poppler-utils (pdftotext, pdfinfo, pdffonts) are needed to read the receipt back");
    }

    // One page 80 mm wide whatever it holds, as tall as its content: more
    // materials make a longer strip, never a second page; both Cairo faces
    // embedded.
    void rollPage()
    {
        QTemporaryDir dir;
        const Written three = write(fixture(), dir, QStringLiteral("three.pdf"));
        ReceiptData many = fixture();
        for (int i = 0; i < 30; ++i)
            many.materials.append({QStringLiteral("مادة %1").arg(i + 1), 1, QStringLiteral("علبة")});
        const Written thirtyThree = write(many, dir, QStringLiteral("many.pdf"));

        for (const Written *w : {&three, &thirtyThree}) {
            QCOMPARE(w->info.pages, 1);
            QVERIFY2(qAbs(w->info.pageSize.width() - 226.77) < 0.5,
                     qPrintable(QString::number(w->info.pageSize.width())));
        }
        // Thirty more rows, each an 11-point line (Cairo sets it about 20.6
        // points tall) with 4 points around it.
        const double grown = thirtyThree.info.pageSize.height() - three.info.pageSize.height();
        QVERIFY2(grown > 30 * 15 && grown < 30 * 28, qPrintable(QString::number(grown)));
        // Fitted: a short receipt is a short strip, with its last line on it.
        QVERIFY2(three.info.pageSize.height() > 250 && three.info.pageSize.height() < 600,
                 qPrintable(QString::number(three.info.pageSize.height())));
        QVERIFY(!lineWith(thirtyThree.lines, QStringLiteral("تطبيق سنبلون")).isEmpty());
        QVERIFY(!lineWith(thirtyThree.lines, QStringLiteral("مادة 30")).isEmpty());

        const QStringList fonts = cairoFontLines(three.path);
        QVERIFY2(fonts.size() >= 2, qPrintable(fonts.join(QLatin1Char('\n'))));
        for (const QString &line : fonts)
            QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(line));
    }

    // Every line of the receipt, top to bottom, as golden/receipt.txt holds
    // it (see support/Golden.h), with the Iraq time of the record and the
    // persons of the family; with a debt, its lines between the materials
    // and the agent's contact (golden/receipt-debt.txt).
    void contentInOrder()
    {
        QTemporaryDir dir;
        const Written w = write(fixture(), dir);
        SUNBULON_COMPARE_GOLDEN(readableText(w.text), support::goldenPath(QStringLiteral("receipt.txt")));
        ReceiptData indebted = fixture();
        indebted.debtAmount = 25000;
        indebted.debtNotes = QStringLiteral("يسدد الشهر القادم");
        const Written d = write(indebted, dir, QStringLiteral("debt.pdf"));
        SUNBULON_COMPARE_GOLDEN(readableText(d.text),
                                support::goldenPath(QStringLiteral("receipt-debt.txt")));

        // 21:30 UTC is half past midnight the next day in Iraq, morning.
        const QString date = lineWith(w.lines, QStringLiteral("التاريخ:"));
        QVERIFY2(date.contains(flat(arabicDigits(QStringLiteral("2026/12/15")))), qPrintable(date));
        QVERIFY2(date.contains(flat(arabicDigits(QStringLiteral("12:30")))), qPrintable(date));
        QVERIFY2(date.contains(QStringLiteral("ص")) && !date.contains(QStringLiteral("م")), qPrintable(date));
        // The extractor may order the words of a right-to-left line either
        // way, and may even cut a short word off its line: the family name
        // is looked for on the receiver's line, the given name in the text.
        const QString receiver = lineWith(w.lines, QStringLiteral("المستلم"));
        QVERIFY2(receiver.contains(flat(QStringLiteral("علي"))), qPrintable(receiver));
        QVERIFY2(flat(w.text).contains(QStringLiteral("سن")), qPrintable(w.text));
        QVERIFY(lineWith(w.lines, QStringLiteral("رقم البطاقة:")).contains(QStringLiteral("C-778")));
        QVERIFY(lineWith(w.lines, QStringLiteral("رقم الحصة:")).contains(QStringLiteral("12")));
        // The quantity sits on its material's line, unit after it.
        QVERIFY2(lineWith(w.lines, QStringLiteral("الكمية")).contains(flat(QStringLiteral("المادة"))),
                 qPrintable(w.text));
        // No debt: no debt lines.
        QVERIFY(lineWith(w.lines, QStringLiteral("الدين السابق")).isEmpty());
        QVERIFY(lineWith(w.lines, QStringLiteral("ملاحظات الدين")).isEmpty());
    }

    void quantitiesOnTheirLines_data()
    {
        QTest::addColumn<QString>("material");
        QTest::addColumn<QString>("quantity");
        QTest::newRow("whole product") << QStringLiteral("طحين") << QStringLiteral("12");
        QTest::newRow("one decimal") << QStringLiteral("رز") << QStringLiteral("7.5");
        QTest::newRow("half rounded up") << QStringLiteral("سكر") << QStringLiteral("3.3");
    }

    // A family of five: 2.4, 1.5 and 0.65 a person print 12, 7.5 and 3.3.
    void quantitiesOnTheirLines()
    {
        QFETCH(QString, material);
        QFETCH(QString, quantity);
        QTemporaryDir dir;
        const Written w = write(fixture(), dir);
        const QString line = lineWith(w.lines, material);
        QVERIFY2(!line.isEmpty(), qPrintable(w.text));
        // The number stands alone: "12" is not "12.0" nor part of "3.25".
        QCOMPARE(numbersIn(line), QStringList{quantity});
        QVERIFY2(line.contains(flat(QStringLiteral("كغم"))), qPrintable(line));
    }

    void quantityText_data()
    {
        QTest::addColumn<double>("quota");
        QTest::addColumn<int>("persons");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << 5 << QStringLiteral("10");
        QTest::newRow("whole from decimals") << 2.4 << 5 << QStringLiteral("12");
        QTest::newRow("one decimal") << 1.5 << 5 << QStringLiteral("7.5");
        QTest::newRow("3.25 rounds up") << 0.65 << 5 << QStringLiteral("3.3");
        QTest::newRow("2.25 rounds up") << 0.45 << 5 << QStringLiteral("2.3");
        QTest::newRow("0.25 rounds up") << 0.05 << 5 << QStringLiteral("0.3");
        QTest::newRow("binary noise stays whole") << 0.1 << 10 << QStringLiteral("1");
        QTest::newRow("binary noise one decimal") << 1.1 << 3 << QStringLiteral("3.3");
        QTest::newRow("below a half rounds down") << 0.24 << 5 << QStringLiteral("1.2");
        QTest::newRow("nothing due") << 0.0 << 4 << QStringLiteral("0");
        QTest::newRow("large") << 9.0 << 14 << QStringLiteral("126");
    }

    void quantityText()
    {
        QFETCH(double, quota);
        QFETCH(int, persons);
        QFETCH(QString, expected);
        QCOMPARE(ReceiptDocument::formatQuantity(quota, persons), expected);
    }

    void time_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("shown");
        QTest::newRow("21:30 UTC: next day, morning")
            << QStringLiteral("2026-12-14T21:30:00+00:00") << QStringLiteral("2026/12/15 - 12:30 ص");
        QTest::newRow("noon in Iraq")
            << QStringLiteral("2026-12-14T09:05:00Z") << QStringLiteral("2026/12/14 - 12:05 م");
        QTest::newRow("evening, written with Iraq's offset")
            << QStringLiteral("2026-12-31T23:59:59+03:00") << QStringLiteral("2026/12/31 - 11:59 م");
        QTest::newRow("new year in Iraq only")
            << QStringLiteral("2026-12-31T21:00:00.123456+00:00") << QStringLiteral("2027/01/01 - 12:00 ص");
        QTest::newRow("written from another zone")
            << QStringLiteral("2026-06-01T01:15:00-05:00") << QStringLiteral("2026/06/01 - 09:15 ص");
    }

    // The record's instant in Iraq, whatever the zone of this computer (the
    // test runs in a zone of its own, with daylight saving).
    void time()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, shown);
        const QDateTime instant = QDateTime::fromString(createdAt, Qt::ISODateWithMs);
        QVERIFY(instant.isValid());
        QCOMPARE(ReceiptDocument::formatTime(instant), arabicDigits(shown));
    }

    void debt_data()
    {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("shownAmount"); // empty: no debt lines
        QTest::newRow("none") << 0.0 << QStringLiteral("ملاحظة لا تظهر") << QString();
        QTest::newRow("negative") << -500.0 << QString() << QString();
        QTest::newRow("grouped, with notes")
            << 25000.0 << QStringLiteral("يسدد الشهر القادم") << arabicDigits(QStringLiteral("25٬000"));
        QTest::newRow("fraction, no notes") << 1500.5 << QString() << arabicDigits(QStringLiteral("1٬500٫5"));
        QTest::newRow("small") << 250.0 << QString() << arabicDigits(QStringLiteral("250"));
    }

    // The debt block only above zero, in Iraqi number form with "د.ع"; its
    // notes only when there are some.
    void debt()
    {
        QFETCH(double, amount);
        QFETCH(QString, notes);
        QFETCH(QString, shownAmount);
        ReceiptData d = fixture();
        d.debtAmount = amount;
        d.debtNotes = notes;
        QTemporaryDir dir;
        const Written w = write(d, dir);
        const QString debtLine = lineWith(w.lines, QStringLiteral("الدين السابق:"));
        const QString notesLine = lineWith(w.lines, QStringLiteral("ملاحظات الدين:"));
        if (shownAmount.isEmpty()) {
            QVERIFY2(debtLine.isEmpty() && notesLine.isEmpty(), qPrintable(w.text));
            return;
        }
        QCOMPARE(ReceiptDocument::formatDebt(amount), shownAmount);
        QVERIFY2(debtLine.contains(flat(shownAmount)), qPrintable(debtLine));
        QVERIFY2(debtLine.contains(flat(QStringLiteral("د.ع"))), qPrintable(debtLine));
        QCOMPARE(notesLine.isEmpty(), notes.isEmpty());
        if (!notes.isEmpty())
            QVERIFY2(notesLine.contains(flat(notes)), qPrintable(notesLine));
        // Between the materials and the agent's contact.
        const QString all = w.lines.join(QLatin1Char('\n'));
        QVERIFY(all.indexOf(debtLine) > all.indexOf(flat(QStringLiteral("سكر"))));
        QVERIFY(all.indexOf(debtLine) < all.indexOf(QStringLiteral("07701234567")));
    }

    // What a record's map becomes: the ration's snapshot names the
    // materials in the map's order; a key the snapshot lacks is a deleted
    // material with nothing due; missing fields fall back.
    void materialsFromRecord()
    {
        const sb::Json snapshot = sb::Json::parse(R"({
            "a": {"name": "طحين", "adultQuota": 9, "childQuota": 4, "unit": "كغم"},
            "b": {"name": "زيت", "adultQuota": 1.5, "unit": "لتر"},
            "c": {"adultQuota": 2},
            "d": {"name": "عدس"}
        })");
        // Not in the snapshot's order; the entries' own fields are not what is printed.
        const sb::Json delivered = sb::Json::parse(R"({
            "b": {"name": "اسم قديم", "quotaUsed": 7, "unit": "علبة"},
            "gone": {"name": "صابون", "quotaUsed": 1, "unit": "قطعة"},
            "a": true,
            "c": {},
            "d": {"name": "عدس", "quotaUsed": 1, "unit": "كغم"}
        })");
        const QList<ReceiptData::Material> m = ReceiptData::materialsOf(delivered, snapshot);
        QCOMPARE(m.size(), 5);
        QStringList names;
        for (const auto &x : m)
            names << x.name;
        QCOMPARE(names,
                 (QStringList{QStringLiteral("زيت"), QStringLiteral("مادة محذوفة"), QStringLiteral("طحين"),
                              QStringLiteral("مادة محذوفة"), QStringLiteral("عدس")}));
        QCOMPARE(m[0].quota, 1.5);
        QCOMPARE(m[0].unit, QStringLiteral("لتر"));
        QCOMPARE(m[1].quota, 0.0);
        QCOMPARE(m[1].unit, QString());
        QCOMPARE(m[2].quota, 9.0);
        QCOMPARE(m[3].quota, 2.0);
        QCOMPARE(m[4].quota, 0.0);
        QCOMPARE(m[4].unit, QString());

        QVERIFY(ReceiptData::materialsOf(sb::Json(), snapshot).isEmpty());
        QVERIFY(ReceiptData::materialsOf(sb::Json::object(), snapshot).isEmpty());
        QCOMPARE(ReceiptData::materialsOf(delivered, sb::Json()).size(), 5);

        // A deleted material on paper: its name and a bare 0, no unit.
        ReceiptData d = fixture();
        d.materials = ReceiptData::materialsOf(delivered, snapshot);
        QTemporaryDir dir;
        const Written w = write(d, dir);
        const QString line = lineWith(w.lines, QStringLiteral("مادة محذوفة"));
        QVERIFY2(!line.isEmpty(), qPrintable(w.text));
        QCOMPARE(numbersIn(line), QStringList{QStringLiteral("0")});
        QCOMPARE(line.size(), flat(QStringLiteral("مادة محذوفة 0")).size());
    }

    // An agent without a name is "الوكيل"; without phone and address the
    // contact block is empty and the closing lines follow the materials.
    void agentWithoutDetails()
    {
        QCOMPARE(ReceiptData::agentNameOr(QString()), QStringLiteral("الوكيل"));
        QCOMPARE(ReceiptData::agentNameOr(QStringLiteral("سعد")), QStringLiteral("سعد"));
        ReceiptData d = fixture();
        d.agentName = ReceiptData::agentNameOr(QString());
        d.agentPhone.clear();
        d.agentAddress.clear();
        QTemporaryDir dir;
        const Written w = write(d, dir);
        QVERIFY2(w.lines.size() > 3, qPrintable(w.text));
        QCOMPARE(w.lines.at(1), flat(QStringLiteral("الوكيل")));
        // Last material, then the thanks: nothing between.
        const qsizetype sugar = w.lines.indexOf(lineWith(w.lines, QStringLiteral("سكر")));
        QCOMPARE(w.lines.at(sugar + 1), flat(QStringLiteral("شكراً لكم")));
    }

    // Long texts wrap inside the roll instead of running off it: every word
    // of a long name and of a long material name is on the page, and the
    // quantity keeps its own place.
    void longTextsWrap()
    {
        ReceiptData d = fixture();
        d.familyName = QStringLiteral("عبد الرحمن محمد عبد الله حسين علي جاسم الموسوي البغدادي");
        d.materials.append(
            {QStringLiteral("معجون طماطم مركز من الإنتاج المحلي عبوة كبيرة"), 1, QStringLiteral("علبة")});
        d.agentAddress =
            QStringLiteral("محافظة بغداد - قضاء الكرخ - ناحية المنصور - شارع الأميرات - قرب الجامع");
        QTemporaryDir dir;
        const Written w = write(d, dir);
        const QString all = w.lines.join(QString());
        for (const char16_t *word : {u"الرحمن", u"البغدادي", u"طماطم", u"كبيرة", u"الأميرات", u"الجامع"})
            QVERIFY2(all.contains(flat(QString::fromUtf16(word))), qPrintable(w.text));
        QVERIFY2(all.contains(QStringLiteral("5") + flat(QStringLiteral("علبة"))) ||
                     all.contains(flat(QStringLiteral("علبة")) + QStringLiteral("5")),
                 qPrintable(w.text));
        // Nothing is drawn past the page: poppler finds every word inside it
        // (the bounding-box output lists words outside the crop box too).
        const QString boxes =
            run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), w.path, QStringLiteral("-")});
        static const QRegularExpression word(QStringLiteral(
            "<word xMin=\"([\\d.-]+)\" yMin=\"([\\d.-]+)\" xMax=\"([\\d.-]+)\" yMax=\"([\\d.-]+)\""));
        int words = 0;
        for (auto it = word.globalMatch(boxes); it.hasNext();) {
            const auto m = it.next();
            ++words;
            // A glyph may reach a fraction of a point past its advance.
            QVERIFY2(m.captured(1).toDouble() >= 13.0 &&
                         m.captured(3).toDouble() <= w.info.pageSize.width() - 13.0,
                     qPrintable(m.captured()));
            QVERIFY2(m.captured(2).toDouble() >= 0 && m.captured(4).toDouble() <= w.info.pageSize.height(),
                     qPrintable(m.captured()));
        }
        QVERIFY(words > 30);
    }

    void jobName_data()
    {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("ration");
        QTest::addColumn<QString>("job");
        QTest::newRow("plain") << QStringLiteral("حسن علي") << QStringLiteral("12")
                               << QStringLiteral("وصل-حسن علي-حصة-12.pdf");
        QTest::newRow("slash in the name") << QStringLiteral("علي/حسن") << QStringLiteral("3/2026")
                                           << QStringLiteral("وصل-علي/حسن-حصة-3/2026.pdf");
    }

    // The job name is the family's name and the ration's number as they are.
    void jobName()
    {
        QFETCH(QString, family);
        QFETCH(QString, ration);
        QFETCH(QString, job);
        ReceiptData d = fixture();
        d.familyName = family;
        d.rationNumber = ration;
        QCOMPARE(ReceiptDocument(d).jobName(), job);
    }
};

int main(int argc, char **argv)
{
    // The receipt shows Iraq time whatever the computer's zone: this run is
    // in a zone of its own (set by the test's environment, see CMakeLists.txt).
    QGuiApplication app(argc, argv);
    TestReceiptPdf t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_receipt_pdf.moc"
