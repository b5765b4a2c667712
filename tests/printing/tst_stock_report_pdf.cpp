// The stock report of a ration read back from its PDF with poppler: the
// heading with the agent and his agency number, one row per material with
// what was received, due, handed out, adjusted, left in store and the surplus
// to return, the adjustments with their reasons and the arrival notes, against
// golden text; and its spreadsheet twin.

#include "Golden.h"
#include "ReceiptPdf.h"
#include "printing/PrintDocument.h"
#include "printing/StockReportDocument.h"
#include "sheets/StockTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using printing::StockReportDocument;

namespace {

stock::Adjustment adjustment(const QString &itemId, double quantity, const QString &reason,
                             stock::Direction d, const QString &note, const QString &day)
{
    stock::Adjustment a;
    a.itemId = itemId;
    a.quantity = quantity;
    a.reason = reason;
    a.direction = d;
    a.note = note;
    a.adjustedOn = day;
    return a;
}

// Flour 120 received for 14 persons at 9 (126 due), 45 handed out, a torn bag
// (4.5) and a find (1); rice 50 received at 2 (28 due), 28 out, 2 short at
// receipt; oil 20 at 1, nothing out, a loss told as "أخرى".
QList<stock::MaterialStock> materials()
{
    Item flour, rice, oil;
    flour.id = QStringLiteral("flour");
    flour.name = QStringLiteral("طحين");
    flour.unit = QStringLiteral("كغم");
    flour.adultQuota = 9;
    rice.id = QStringLiteral("rice");
    rice.name = QStringLiteral("رز");
    rice.unit = QStringLiteral("كغم");
    rice.adultQuota = 2;
    oil.id = QStringLiteral("oil");
    oil.name = QStringLiteral("زيت");
    oil.unit = QStringLiteral("لتر");
    oil.adultQuota = 1;
    const sb::Json received = sb::Json::parse(R"({"flour": 120, "rice": 50, "oil": 20})");
    const QHash<QString, double> handedOut{{QStringLiteral("flour"), 45}, {QStringLiteral("rice"), 28}};
    const QList<stock::Adjustment> adjustments{
        adjustment(flour.id, 4.5, QStringLiteral("تالف"), stock::Direction::Loss, QStringLiteral("كيس ممزق"),
                   QStringLiteral("2026-12-02")),
        adjustment(flour.id, 1, QStringLiteral("فائض"), stock::Direction::Found, QString(),
                   QStringLiteral("2026-12-04")),
        adjustment(rice.id, 2, QStringLiteral("نقص عند الاستلام"), stock::Direction::Loss, QString(),
                   QStringLiteral("2026-12-01")),
        adjustment(oil.id, 0.5, QStringLiteral("أخرى"), stock::Direction::Loss, QStringLiteral("عينة للفحص"),
                   QStringLiteral("2026-12-03")),
    };
    const sb::Json notes = sb::Json::parse(R"({"rice": "الكيس الثالث مبلل"})");
    return stock::materialsOf({flour, rice, oil}, received, 14, handedOut, adjustments, notes);
}

StockReportDocument document()
{
    StockReportDocument::Header h;
    h.agentName = QStringLiteral("حيدر عبد الأمير");
    h.agencyNumber = QStringLiteral("7731");
    h.rationNumber = QStringLiteral("12");
    h.rationDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
    h.printedAt = QDateTime(QDate(2026, 12, 5), QTime(9, 30));
    return StockReportDocument(h, materials());
}

} // namespace

class TestStockReportPdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void theReportReadsBack()
    {
        const StockReportDocument doc = document();
        const QString path = dir.filePath(QStringLiteral("stock.pdf"));
        printing::savePdf(doc, path);
        const QString keep = qEnvironmentVariable("SUNBULON_KEEP_PDF");
        if (!keep.isEmpty())
            QFile::copy(path, keep + QStringLiteral("/stock-report.pdf"));
        QCOMPARE(receipttest::infoOf(path).pages, 1);
        QCOMPARE(doc.pageCount(), 1);
        QVERIFY(!receipttest::cairoFontLines(path).isEmpty());
        const QString text = receipttest::textOf(path);
        SUNBULON_COMPARE_GOLDEN(receipttest::readableText(text),
                                support::goldenPath(QStringLiteral("stock-report.txt")));
        // The figures of flour: 120 in, 126 due, 45 out, -3.5 adjusted, 71.5
        // left, of which 81 are still due: nothing goes back.
        const QString flat = receipttest::flat(text);
        QVERIFY2(flat.contains(QStringLiteral("71.5")), qPrintable(flat));
        QVERIFY2(flat.contains(QStringLiteral("-3.5")), qPrintable(flat));
    }

    // The figures as the report writes them, and the page it is on.
    void figuresOfTheReport()
    {
        const QList<stock::MaterialStock> all = materials();
        QCOMPARE(all.size(), 3);
        const stock::Figures &flour = all.at(0).figures, &rice = all.at(1).figures, &oil = all.at(2).figures;
        QCOMPARE(flour.leftInStore(), 71.5);
        QCOMPARE(flour.surplus(), 0.0);
        QCOMPARE(rice.leftInStore(), 20.0);
        QCOMPARE(rice.surplus(), 20.0);
        QCOMPARE(oil.leftInStore(), 19.5);
        QCOMPARE(oil.surplus(), 5.5);
        QCOMPARE(StockReportDocument::signedText(-3.5), QStringLiteral("-3.5"));
        QCOMPARE(StockReportDocument::signedText(1), QStringLiteral("+1"));
        QCOMPARE(StockReportDocument::signedText(0), QStringLiteral("0"));
    }

    // The same stock as a sheet: the numbers as numbers, the reasons as text.
    void theSheet()
    {
        const sheets::Table t = sheets::stockTable(QStringLiteral("12"), materials());
        QCOMPARE(t.columns.size(), 11);
        QCOMPARE(t.rows.size(), 3);
        const QVariantList &flour = t.rows.at(0);
        QCOMPARE(flour.at(0).toString(), QStringLiteral("طحين"));
        QCOMPARE(flour.at(2).toDouble(), 120.0);
        QCOMPARE(flour.at(3).toDouble(), 126.0);
        QCOMPARE(flour.at(4).toDouble(), 45.0);
        QCOMPARE(flour.at(5).toDouble(), 4.5);
        QCOMPARE(flour.at(6).toDouble(), 1.0);
        QCOMPARE(flour.at(7).toDouble(), 71.5);
        QCOMPARE(flour.at(8).toDouble(), 0.0);
        QCOMPARE(flour.at(9).toString(),
                 QStringLiteral("تالف: -4.5 (2026-12-02) كيس ممزق؛ فائض: +1 (2026-12-04)"));
        QCOMPARE(t.rows.at(1).at(10).toString(), QStringLiteral("الكيس الثالث مبلل"));
    }
};

QTEST_MAIN(TestStockReportPdf)
#include "tst_stock_report_pdf.moc"
