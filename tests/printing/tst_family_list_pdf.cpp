// The printed family list, read back from the PDF with poppler's pdftotext and pdffonts.

#include "Golden.h"
#include "ReceiptPdf.h"
#include "data/models/Subscriber.h"
#include "printing/FamilyListDocument.h"
#include "printing/PrintDocument.h"

#include <QDate>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using printing::FamilyListDocument;

namespace {

Subscriber family(const QString &name, const QString &card, int persons,
                  const QString &phone = QStringLiteral("07701234567"))
{
    Subscriber s;
    s.id = name;
    s.headOfHouseholdName = name;
    s.rationCardNumber = card;
    s.phone = phone;
    s.familyMembers = Subscriber::membersForSize(persons);
    return s;
}

// Text of each page, with poppler's reading order (no layout columns).
QStringList pagesOf(const QByteArray &pdf, QTemporaryDir &dir)
{
    const QString in = dir.filePath(QStringLiteral("list.pdf"));
    QFile f(in);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    // For a person to look at the pages: SUNBULON_KEEP_PDF=folder keeps a copy.
    const QString keep = qEnvironmentVariable("SUNBULON_KEEP_PDF");
    if (!keep.isEmpty()) {
        static int n = 0;
        QFile::copy(in, keep + QStringLiteral("/family-list-%1.pdf").arg(++n));
    }
    QProcess p;
    p.start(QStringLiteral("pdftotext"),
            {QStringLiteral("-enc"), QStringLiteral("UTF-8"), in, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QChar(0x0C));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Text as a reader gets it back, for comparing: the Arabic presentation forms
// the font's glyphs map to folded to plain letters (NFKC), direction marks
// and all blanks dropped (the extractor puts blanks where glyphs are spaced).
QString flat(const QString &text)
{
    QString out;
    const QString folded = text.normalized(QString::NormalizationForm_KC);
    out.reserve(folded.size());
    for (QChar c : folded) {
        const char16_t u = c.unicode();
        if (c.isSpace() || (u >= 0x202A && u <= 0x202E) || u == 0x200E || u == 0x200F)
            continue;
        out.append(c);
    }
    return out;
}

QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestFamilyListPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QFAIL("pdftotext (poppler-utils) is needed to read the documents back");
    }

    void titles_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QString>("title");
        QTest::newRow("all") << int(FilterOption::all) << QStringLiteral("قائمة العوائل الإجمالية");
        QTest::newRow("delivered") << int(FilterOption::delivered) << QStringLiteral("قائمة المستلمين");
        QTest::newRow("not delivered")
            << int(FilterOption::notDelivered) << QStringLiteral("قائمة غير المستلمين");
        QTest::newRow("debtors") << int(FilterOption::debtors) << QStringLiteral("قائمة المديونين");
        QTest::newRow("suspended") << int(FilterOption::suspended) << QStringLiteral("قائمة المحجوبين");
    }

    // The title follows the filter, the job name is the title and ".pdf", and the
    // title is real, extractable Arabic text.
    void titles()
    {
        QFETCH(int, filter);
        QFETCH(QString, title);
        const FamilyListDocument doc({family(QStringLiteral("حسن"), QStringLiteral("1"), 1)},
                                     FilterOption(filter), {});
        QCOMPARE(doc.title(), title);
        QCOMPARE(doc.jobName(), title + QStringLiteral(".pdf"));
        QTemporaryDir dir;
        const QStringList pages = pagesOf(printing::toPdf(doc), dir);
        QCOMPARE(pages.size(), 1);
        QVERIFY2(flat(pages[0]).contains(flat(title)), qPrintable(pages[0]));
        QVERIFY(!flat(pages[0]).contains(flat(QStringLiteral("فلتر البحث"))));
    }

    // A list over three pages: the heading once, the search line under it, the
    // header row and the dated footer on every page, the rows in the given order
    // with their position, card number, phone and persons, fonts embedded.
    void threePages()
    {
        QList<Subscriber> list;
        QStringList expectedNames;
        for (int i = 0; i < 50; ++i) {
            const QString name = QStringLiteral("عائلة رقم %1").arg(i + 1);
            // Position and card number differ, so each can be found on its own.
            list << family(name, QStringLiteral("C%1").arg(1000 + i), 1 + i % 7);
            expectedNames << name;
        }
        // A long name wraps inside its cell instead of being cut.
        list[10].headOfHouseholdName =
            QStringLiteral("عبد الرحمن محمد عبد الله حسين علي جاسم الموسوي البغدادي الكبير");
        expectedNames[10] = list[10].headOfHouseholdName;

        const QDate today(2026, 12, 15);
        FamilyListDocument doc(list, FilterOption::debtors, QStringLiteral("عائلة"), today);
        const QByteArray pdf = printing::toPdf(doc);
        QTemporaryDir dir;
        const QStringList pages = pagesOf(pdf, dir);
        QCOMPARE(doc.pageCount(), 3);
        QCOMPARE(pages.size(), 3);

        const QString date = QLocale(QLocale::Arabic).toString(today, QStringLiteral("yyyy/MM/dd"));
        QStringList flatPages;
        for (const QString &page : pages)
            flatPages << flat(page);
        const QString all = flatPages.join(QString());
        QCOMPARE(all.count(flat(QStringLiteral("قائمة المديونين"))), 1);
        // The search line under the title (the extractor may move its quotation marks).
        QVERIFY2(flatPages[0].contains(flat(QStringLiteral("فلتر البحث"))), qPrintable(pages[0]));
        QVERIFY(flatPages[0].indexOf(flat(QStringLiteral("فلتر البحث"))) <
                flatPages[0].indexOf(QStringLiteral("C1000")));
        for (const QString &page : std::as_const(flatPages)) {
            // The header row and the footer on every page.
            for (const char16_t *heading : {u"رقم البطاقة", u"اسم رب الأسرة", u"الهاتف", u"عدد الأفراد"})
                QVERIFY2(page.count(flat(QString::fromUtf16(heading))) == 1, qPrintable(page));
            QVERIFY2(page.contains(flat(QStringLiteral("قائمة صادرة من تطبيق سنبلون بتاريخ"))),
                     qPrintable(page));
            QVERIFY2(page.contains(date), qPrintable(page));
        }

        // Every row once, in order, with its position, card, phone and
        // persons, as golden/family-list-debtors.txt holds the pages.
        const QString layout = receipttest::textOf(dir.filePath(QStringLiteral("list.pdf")));
        SUNBULON_COMPARE_GOLDEN(receipttest::readableText(layout),
                                support::goldenPath(QStringLiteral("family-list-debtors.txt")));
        // The long name wrapped over lines, every word kept.
        for (const char16_t *word : {u"الرحمن", u"الموسوي", u"البغدادي", u"الكبير"})
            QVERIFY(all.contains(QString::fromUtf16(word)));
        QCOMPARE(all.count(QStringLiteral("07701234567")), list.size());

        // Both Cairo faces are embedded.
        const QString fonts = run(QStringLiteral("pdffonts"), {dir.filePath(QStringLiteral("list.pdf"))});
        const QStringList cairoLines = fonts.split(QLatin1Char('\n')).filter(QStringLiteral("Cairo"));
        QVERIFY2(cairoLines.size() >= 2, qPrintable(fonts));
        for (const QString &line : cairoLines)
            QVERIFY2(line.contains(QStringLiteral(" yes ")), qPrintable(fonts));
    }

    // Saving writes the same document to the chosen file, making its folder
    // when there is none yet (a fresh account has no documents folder).
    void savesToFile()
    {
        QTemporaryDir dir;
        const FamilyListDocument doc({family(QStringLiteral("سعاد"), QStringLiteral("42"), 3)},
                                     FilterOption::all, {});
        const QString path = dir.filePath(QStringLiteral("قائمة.pdf"));
        printing::savePdf(doc, path);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(5) == "%PDF-");
        const QString fresh = dir.filePath(QStringLiteral("Documents/قوائم/x.pdf"));
        printing::savePdf(doc, fresh);
        QVERIFY(QFile::exists(fresh));
        // A folder that cannot be made (a file stands in its place) is a failure.
        QVERIFY_THROWS_EXCEPTION(printing::PrintError,
                                 printing::savePdf(doc, dir.filePath(QStringLiteral("قائمة.pdf/x.pdf"))));
    }
};

QTEST_MAIN(TestFamilyListPdf)
#include "tst_family_list_pdf.moc"
