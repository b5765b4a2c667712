// The signature sheet and the contractor's hand-over sheet, read back from the
// PDF with poppler's pdftotext and pdfinfo: pages counted, the heading on
// every page, the rows in their order, the totals, and the whole text of
// small sheets against golden files.

#include "Golden.h"
#include "ReceiptPdf.h"
#include "printing/PageFrame.h"
#include "printing/PrintDocument.h"
#include "printing/RationSheetDocument.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using printing::RationSheetDocument;
using receipttest::flat;

namespace {

RationSheetDocument::Header header(const QString &scope)
{
    RationSheetDocument::Header h;
    h.agentName = QStringLiteral("حيدر عبد الأمير");
    h.agencyNumber = QStringLiteral("7731");
    h.rationNumber = QStringLiteral("12");
    h.rationDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    h.scope = scope;
    h.contractor = QStringLiteral("أبو مصطفى");
    h.printedAt = QDateTime(QDate(2026, 12, 3), QTime(14, 5));
    return h;
}

QList<RationSheetDocument::Material> materials(int n)
{
    static const char16_t *names[] = {u"طحين", u"رز",    u"سكر", u"زيت",  u"عدس",
                                      u"حليب", u"معجون", u"شاي", u"صابون"};
    QList<RationSheetDocument::Material> out;
    for (int i = 0; i < n; ++i)
        out.append({QString::fromUtf16(names[i % 9]) + (i >= 9 ? QString::number(i / 9 + 1) : QString()),
                    i % 4 == 3 ? QStringLiteral("لتر") : QStringLiteral("كغم")});
    return out;
}

// The PDF of `doc` in `dir`, as pdftotext lays it out, page by page.
QStringList pagesOf(const printing::PrintDocument &doc, QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    const QByteArray pdf = printing::toPdf(doc);
    if (!f.open(QIODevice::WriteOnly) || f.write(pdf) != pdf.size())
        return {};
    f.close();
    const QString keep = qEnvironmentVariable("SUNBULON_KEEP_PDF");
    if (!keep.isEmpty())
        QFile::copy(path, keep + QLatin1Char('/') + name);
    QStringList pages = receipttest::textOf(path).split(QChar(0x0C));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

} // namespace

class TestRationSheets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quantities_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12");
        QTest::newRow("half") << 7.5 << QStringLiteral("7.5");
        QTest::newRow("half of a tenth rounds up") << 3.25 << QStringLiteral("3.3");
        QTest::newRow("nothing") << 0.0 << QStringLiteral("0");
        QTest::newRow("near whole") << 26.999999 << QStringLiteral("27");
    }
    void quantities()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(printing::quantityText(value), text);
    }

    // A small sheet whole, against its golden text: the heading, the rows
    // sorted by name, each family's quantities, the wide cell, the totals.
    void signatureSheetGolden()
    {
        const QList<RationSheetDocument::Family> families = {
            {QStringLiteral("مريم جاسم"), QStringLiteral("2203"), 4, {36, 8, 4}},
            {QStringLiteral("باقر حسن"), QStringLiteral("2201"), 1, {9, 2, 1}},
            {QStringLiteral("علي كريم"), QStringLiteral("2202"), 3, {27, 6, 3}},
        };
        const RationSheetDocument doc(RationSheetDocument::Kind::Signature,
                                      header(QStringLiteral("جميع العوائل")), materials(3), families);
        QCOMPARE(doc.jobName(), QStringLiteral("كشف التوقيع-حصة-12.pdf"));
        QCOMPARE(doc.families().at(0).name, QStringLiteral("باقر حسن"));
        QTemporaryDir dir;
        const QStringList pages = pagesOf(doc, dir, QStringLiteral("signature.pdf"));
        QCOMPARE(pages.size(), 1);
        QCOMPARE(doc.pageCount(), 1);
        SUNBULON_COMPARE_GOLDEN(receipttest::readableText(pages.join(QChar(0x0C))),
                                support::goldenPath(QStringLiteral("signature-sheet.txt")));
    }

    // 120 families and 12 materials: the materials that do not fit the page's
    // width follow in further bands, each over its own pages; the heading and
    // the header row on every page; every family once per band, in card order;
    // the totals at the end of each band; pdfinfo counts the pages painted.
    void signatureSheetInBands()
    {
        QList<RationSheetDocument::Family> families;
        for (int i = 0; i < 120; ++i) {
            RationSheetDocument::Family f{
                QStringLiteral("عائلة %1").arg(i + 1), QStringLiteral("K%1").arg(9000 - i), 1 + i % 5, {}};
            for (int m = 0; m < 12; ++m)
                f.quantities.append((m + 1) * f.persons);
            families.append(f);
        }
        const RationSheetDocument doc(RationSheetDocument::Kind::Signature,
                                      header(QStringLiteral("من لم يستلم بعد")), materials(12), families,
                                      RationSheetDocument::Order::ByCard);
        QTemporaryDir dir;
        const QStringList pages = pagesOf(doc, dir, QStringLiteral("bands.pdf"));
        QVERIFY(doc.bandCount() >= 2);
        QCOMPARE(receipttest::infoOf(dir.filePath(QStringLiteral("bands.pdf"))).pages, doc.pageCount());
        QCOMPARE(pages.size(), doc.pageCount());
        QVERIFY(doc.pageCount() > doc.bandCount());

        const QString all = flat(pages.join(QString()));
        // The first band's pages: those before the second band's first total-less page.
        int firstBandPages = 0;
        while (firstBandPages < pages.size() &&
               flat(pages[firstBandPages]).contains(flat(QStringLiteral("الجزء 1 من"))))
            ++firstBandPages;
        QVERIFY(firstBandPages > 0 && firstBandPages < pages.size());
        int persons = 0;
        for (const auto &f : families)
            persons += f.persons;
        for (int p = 0; p < pages.size(); ++p) {
            const QString page = flat(pages[p]);
            for (const char16_t *part : {u"كشف التوقيع", u"حيدر عبد", u"رقم الوكالة", u"7731", u"الحصة رقم",
                                         u"من لم يستلم بعد", u"اسم رب الأسرة", u"البطاقة", u"الأفراد"})
                QVERIFY2(page.contains(flat(QString::fromUtf16(part))),
                         qPrintable(QString::fromUtf16(part) + pages[p]));
            QVERIFY2(page.contains(flat(printing::PageFrame::pageText(p + 1, doc.pageCount()))),
                     qPrintable(pages[p]));
        }
        // The signature cell only in the first band; every family in every band.
        QCOMPARE(all.count(flat(QStringLiteral("البصمة"))), firstBandPages);
        QCOMPARE(all.count(QStringLiteral("K8881")), doc.bandCount());
        QCOMPARE(all.count(flat(QStringLiteral("المجموع"))), doc.bandCount());
        // Sorted by card: K8881 (the last family) first.
        QVERIFY(flat(pages[0]).indexOf(QStringLiteral("K8881")) <
                flat(pages[0]).indexOf(QStringLiteral("K8882")));
        // The last material's total: 12 per person.
        QVERIFY2(flat(pages.last()).contains(QString::number(12 * persons)), qPrintable(pages.last()));
        // Fonts embedded.
        const QStringList fonts = receipttest::cairoFontLines(dir.filePath(QStringLiteral("bands.pdf")));
        QVERIFY(fonts.size() >= 2);
    }

    // The contractor's sheet whole: his families with what each receives
    // through him, the totals he takes, the date and time, and the two lines
    // to sign on.
    void handOverGolden()
    {
        const QList<RationSheetDocument::Family> families = {
            {QStringLiteral("سجاد فاضل"), QStringLiteral("3101"), 2, {18, 4, 0}},
            {QStringLiteral("نور الهدى"), QStringLiteral("3102"), 5, {45, 10, 5}},
        };
        const RationSheetDocument doc(RationSheetDocument::Kind::ContractorHandOver,
                                      header(QStringLiteral("عوائل المتعهد: أبو مصطفى")), materials(3),
                                      families);
        QCOMPARE(doc.jobName(), QStringLiteral("كشف تسليم المتعهد-حصة-12-أبو مصطفى.pdf"));
        QTemporaryDir dir;
        const QStringList pages = pagesOf(doc, dir, QStringLiteral("handover.pdf"));
        QCOMPARE(pages.size(), 1);
        const QString page = flat(pages[0]);
        for (const char16_t *part : {u"توقيع المتعهد", u"توقيع الوكيل", u"تاريخ ووقت التسليم"})
            QVERIFY2(page.contains(flat(QString::fromUtf16(part))), qPrintable(pages[0]));
        QVERIFY(!page.contains(flat(QStringLiteral("البصمة"))));
        SUNBULON_COMPARE_GOLDEN(receipttest::readableText(pages.join(QChar(0x0C))),
                                support::goldenPath(QStringLiteral("handover-sheet.txt")));
    }
};

QTEST_MAIN(TestRationSheets)
#include "tst_ration_sheets.moc"
