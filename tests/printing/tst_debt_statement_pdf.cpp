// A family's debt statement, on A4 and on the 80 mm roll, read back from the
// PDF with poppler's pdftotext and pdfinfo; and the period it shows, cut out
// of the family's book.

#include "Golden.h"
#include "ReceiptPdf.h"
#include "printing/DebtStatementDocument.h"
#include "printing/PrintDocument.h"

#include <QTemporaryDir>
#include <QTest>

using printing::DebtStatementData;
using printing::DebtStatementDocument;
using namespace receipttest;

namespace {

DebtEntry entry(DebtEntry::Kind kind, double amount, const char *date, const QString &note = {},
                int writtenSecond = 0)
{
    DebtEntry e;
    e.kind = kind;
    e.amount = amount;
    e.date = QDate::fromString(QLatin1String(date), Qt::ISODate);
    e.note = note;
    e.createdAt = QDateTime(e.date, QTime(10, 0, writtenSecond), Qt::UTC);
    return e;
}

// A family's book, in the order the backend gives it (newest first).
QList<DebtEntry> book()
{
    using K = DebtEntry::Kind;
    return {
        entry(K::Charge, 750, "2027-01-03", QStringLiteral("زيت")),
        entry(K::Payment, 2000, "2026-12-31"),
        entry(K::Payment, 500.5, "2026-12-05", QStringLiteral("نقداً")),
        entry(K::Charge, 1000, "2026-12-01", QStringLiteral("سكر")),
        entry(K::Opening, 2500, "2026-11-20"),
    };
}

DebtStatementData december()
{
    DebtStatementData d = DebtStatementData::period(book(), QDate(2026, 12, 1), QDate(2026, 12, 31));
    d.agentName = QStringLiteral("وكيل الحي");
    d.familyName = QStringLiteral("حسن علي");
    d.cardNumber = QStringLiteral("C-778");
    d.printedOn = QDate(2027, 1, 2);
    return d;
}

} // namespace

class DebtStatementPdf : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The period of a book: what came before it is the opening balance, both
    // ends are in it, what came after is left out, one day's entries in the
    // order they were written.
    void periodOfTheBook_data()
    {
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<double>("opening");
        QTest::addColumn<QStringList>("listed"); // amounts, oldest first
        QTest::addColumn<double>("closing");
        QTest::newRow("a month, both ends in it") << QDate(2026, 12, 1) << QDate(2026, 12, 31) << 2500.0
                                                  << QStringList{"1000", "500.5", "2000"} << 999.5;
        QTest::newRow("the whole book") << QDate(2026, 1, 1) << QDate(2027, 12, 31) << 0.0
                                        << QStringList{"2500", "1000", "500.5", "2000", "750"} << 1749.5;
        QTest::newRow("a day with nothing")
            << QDate(2026, 12, 2) << QDate(2026, 12, 2) << 3500.0 << QStringList{} << 3500.0;
        QTest::newRow("before the book began")
            << QDate(2026, 1, 1) << QDate(2026, 1, 31) << 0.0 << QStringList{} << 0.0;
    }
    void periodOfTheBook()
    {
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(double, opening);
        QFETCH(QStringList, listed);
        QFETCH(double, closing);
        const DebtStatementData d = DebtStatementData::period(book(), from, to);
        QCOMPARE(d.opening, opening);
        QStringList got;
        for (const DebtEntry &e : d.entries)
            got << QString::number(e.amount);
        QCOMPARE(got, listed);
        QCOMPARE(d.closing(), closing);
    }

    void oneDaysEntriesAsWritten()
    {
        using K = DebtEntry::Kind;
        const QList<DebtEntry> sameDay = {entry(K::Payment, 3, "2026-12-05", {}, 30),
                                          entry(K::Charge, 2, "2026-12-05", {}, 20),
                                          entry(K::Charge, 1, "2026-12-05", {}, 10)};
        const DebtStatementData d =
            DebtStatementData::period(sameDay, QDate(2026, 12, 5), QDate(2026, 12, 5));
        QCOMPARE(d.entries.size(), 3);
        QCOMPARE(d.entries.at(0).amount, 1.0);
        QCOMPARE(d.entries.at(2).amount, 3.0);
    }

    // Every line of the statement, as the golden files hold them: the
    // family, the period, the balance before it, each entry with the balance
    // after it, and the balance at its end, on an A4 page or on the roll.
    void statementReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("golden");
        QTest::newRow("A4") << int(DebtStatementDocument::Format::A4)
                            << QStringLiteral("debt-statement-a4.txt");
        QTest::newRow("80 mm roll") << int(DebtStatementDocument::Format::Roll80)
                                    << QStringLiteral("debt-statement-roll.txt");
    }
    void statementReadBack()
    {
        QFETCH(int, format);
        QFETCH(QString, golden);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("statement.pdf"));
        const DebtStatementDocument doc(december(), DebtStatementDocument::Format(format));
        printing::savePdf(doc, path);
        const QString keep = qEnvironmentVariable("SUNBULON_KEEP_PDF");
        if (!keep.isEmpty()) {
            QFile::remove(keep + QLatin1Char('/') + golden + QStringLiteral(".pdf"));
            QFile::copy(path, keep + QLatin1Char('/') + golden + QStringLiteral(".pdf"));
        }
        SUNBULON_COMPARE_GOLDEN(readableText(textOf(path)), support::goldenPath(golden));
        const PdfInfo info = infoOf(path);
        QCOMPARE(info.pages, 1);
        if (DebtStatementDocument::Format(format) == DebtStatementDocument::Format::A4) {
            QCOMPARE(qRound(info.pageSize.width()), 595);
            QCOMPARE(qRound(info.pageSize.height()), 842);
        } else {
            QCOMPARE(qRound(info.pageSize.width() / 72 * 25.4), 80);
            QVERIFY(info.pageSize.height() > info.pageSize.width());
        }
        QCOMPARE(doc.jobName(), QStringLiteral("كشف-حساب-حسن علي.pdf"));
    }
};

QTEST_MAIN(DebtStatementPdf)
#include "tst_debt_statement_pdf.moc"
