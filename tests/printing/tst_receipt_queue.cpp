// The receipt sent to a real print queue of the platform's print system
// (CUPS with a queue that writes PDF files), with no dialog, and read back
// from what the queue wrote: the roll's width, the family and its materials.
// Run through with-cups-queue.sh, which gives the test its own scheduler.

#include "PrintQueue.h"
#include "ReceiptPdf.h"
#include "printing/PrintDocument.h"
#include "printing/ReceiptDocument.h"

#include <QGuiApplication>
#include <QStandardPaths>
#include <QTest>

// A job passes through the print system's filters and the PDF printer's
// renderer, which take a while on a busy machine.
constexpr int kPrintedWithin = 90000;

using printing::ReceiptData;
using namespace receipttest;

class TestReceiptQueue : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        if (printqueue::printer().isEmpty())
            QSKIP("no print queue of its own: run through tests/printing/with-cups-queue.sh as root");
    }

    void printedToTheQueue()
    {
        QVERIFY(printing::printerNames().contains(printqueue::printer()));
        ReceiptData d;
        d.agentName = QStringLiteral("وكيل الحي");
        d.rationNumber = QStringLiteral("7");
        d.familyName = QStringLiteral("عائلة الطابعة");
        d.cardNumber = QStringLiteral("Q-4410");
        d.persons = 4;
        d.recordedAt = QDateTime::fromString(QStringLiteral("2026-12-14T09:00:00+00:00"), Qt::ISODate);
        d.materials = {{QStringLiteral("طحين"), 9, QStringLiteral("كغم")},
                       {QStringLiteral("زيت"), 1.5, QStringLiteral("لتر")}};
        printqueue::Watch watch;
        printing::printTo(printing::ReceiptDocument(d), printqueue::printer());
        QString file;
        QTRY_VERIFY_WITH_TIMEOUT(!(file = watch.jobWith(d.familyName)).isEmpty(), kPrintedWithin);

        const QStringList lines = flatLines(textOf(file));
        QVERIFY2(lines.contains(flat(QStringLiteral("وصل استلام"))), qPrintable(lines.join('\n')));
        QVERIFY(lines.join(QString()).contains(flat(QStringLiteral("المستلم: عائلة الطابعة"))));
        // 9 for each of four persons, 1.5 for each: 36 and 6.
        QVERIFY(lines.join(QString()).contains(QStringLiteral("36")));
        QVERIFY(lines.join(QString()).contains(flat(QStringLiteral("طحين"))));
        // The roll's own width survives the print system: 80 mm, 226.77 points.
        const PdfInfo info = infoOf(file);
        QCOMPARE(info.pages, 1);
        QVERIFY2(qAbs(info.pageSize.width() - 226.77) < 1.5,
                 qPrintable(QString::number(info.pageSize.width())));
    }

    void unknownPrinterRefused()
    {
        const QString missing = QStringLiteral("no-such-printer");
        ReceiptData d;
        d.familyName = QStringLiteral("ع");
        d.materials = {{QStringLiteral("طحين"), 1, QStringLiteral("كغم")}};
        QVERIFY_THROWS_EXCEPTION(printing::PrintError,
                                 printing::printTo(printing::ReceiptDocument(d), missing));
    }
};

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    TestReceiptQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_receipt_queue.moc"
