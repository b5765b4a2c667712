// Family cards on A4, read back as a person and a counter's scanner would:
// the text through poppler's pdftotext, the QR codes of the rendered sheets
// through an independent reader (zbarimg), which must give each card's number
// and nothing else; and the receipt's code.

#include "ReceiptPdf.h"
#include "data/models/Subscriber.h"
#include "printing/FamilyCardsDocument.h"
#include "printing/PrintDocument.h"
#include "printing/ReceiptDocument.h"
#include "support/UiWindow.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using printing::FamilyCardsDocument;

namespace {

Subscriber family(const QString &name, const QString &card, int persons)
{
    Subscriber s;
    s.id = card;
    s.headOfHouseholdName = name;
    s.rationCardNumber = card;
    s.familyMembers = Subscriber::membersForSize(persons);
    return s;
}

QList<Subscriber> twelveFamilies()
{
    const QStringList names{
        QStringLiteral("حسين عبد الكريم"), QStringLiteral("كريم ناصر"),
        QStringLiteral("مريم صالح"),       QStringLiteral("عبد الرحمن محمد جاسم الخزرجي البغدادي"),
        QStringLiteral("زينب علي"),        QStringLiteral("فاطمة حسين"),
        QStringLiteral("أحمد كاظم"),       QStringLiteral("سعاد جبار"),
        QStringLiteral("علي مهدي"),        QStringLiteral("نور الهدى قاسم"),
        QStringLiteral("حيدر عباس"),       QStringLiteral("رقية سلمان"),
    };
    QList<Subscriber> out;
    for (int i = 0; i < names.size(); ++i) {
        // Cards as agents number them: digits mostly, sometimes with letters and a dash.
        const QString card = i == 7 ? QStringLiteral("BG-2207") : QString::number(4410001 + i * 37);
        out << family(names.at(i), card, 1 + i % 6);
    }
    return out;
}

QString writePdf(const QByteArray &bytes, const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return {};
    return path;
}

// The QR codes zbarimg reads on a rendered page, sorted.
QStringList codesOn(const QString &png)
{
    QProcess p;
    p.start(QStringLiteral("zbarimg"), {QStringLiteral("--quiet"), QStringLiteral("--raw"),
                                        QStringLiteral("-Sdisable"), QStringLiteral("-Sqrcode.enable"), png});
    if (!p.waitForFinished(60000))
        return {QStringLiteral("zbarimg did not finish")};
    QStringList codes =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    codes.sort();
    return codes;
}

// The text pdftotext finds inside card `index` of sheet `page`, flattened.
QString cardText(const QString &pdf, int page, int index)
{
    const QRect card = FamilyCardsDocument::cardRect(index).toRect(); // points: pdftotext's pixels at 72 dpi
    const QString p = QString::number(page);
    return receipttest::flat(receipttest::run(
        QStringLiteral("pdftotext"),
        {QStringLiteral("-f"), p, QStringLiteral("-l"), p, QStringLiteral("-x"), QString::number(card.x()),
         QStringLiteral("-y"), QString::number(card.y()), QStringLiteral("-W"), QString::number(card.width()),
         QStringLiteral("-H"), QString::number(card.height()), QStringLiteral("-enc"),
         QStringLiteral("UTF-8"), pdf, QStringLiteral("-")}));
}

// Card `index` cut out of a sheet rendered at `dpi`, as a file of its own.
QString cutOut(const QString &sheetPng, int index, int dpi = 150)
{
    const QImage sheet(sheetPng);
    const QRectF points = FamilyCardsDocument::cardRect(index);
    const double scale = dpi / 72.0;
    const QImage card = sheet.copy(QRectF(points.topLeft() * scale, points.size() * scale).toRect());
    const QString out = sheetPng + QStringLiteral(".card-%1.png").arg(index);
    return card.save(out) ? out : QString();
}

} // namespace

class TestFamilyCardsPdf : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty(),
                 "zbarimg (zbar-tools) is needed");
    }

    // Twelve families: a full sheet of ten and a second one with two, each
    // card's text on its sheet and every code read back as its card number.
    void sheetsReadBack()
    {
        const QList<Subscriber> families = twelveFamilies();
        const FamilyCardsDocument document(families, QStringLiteral("وكيل الحي"));
        QCOMPARE(document.sheetCount(), 2);
        const QString pdf = writePdf(printing::toPdf(document), dir.filePath(QStringLiteral("cards.pdf")));
        QVERIFY(!pdf.isEmpty());

        const QString info = receipttest::run(QStringLiteral("pdfinfo"), {pdf});
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+2\\n"))), qPrintable(info));
        QVERIFY2(info.contains(QStringLiteral("pts (A4)")), qPrintable(info));
        const QString fonts = receipttest::run(QStringLiteral("pdffonts"), {pdf});
        QVERIFY2(fonts.contains(QStringLiteral("Cairo")), qPrintable(fonts));

        for (int sheet = 0; sheet < 2; ++sheet) {
            const QString page = QString::number(sheet + 1);
            const QString stem = dir.filePath(QStringLiteral("sheet-") + page);
            receipttest::run(QStringLiteral("pdftoppm"),
                             {QStringLiteral("-f"), page, QStringLiteral("-l"), page, QStringLiteral("-r"),
                              QStringLiteral("150"), QStringLiteral("-gray"), QStringLiteral("-png"),
                              QStringLiteral("-singlefile"), pdf, stem});
            QVERIFY(QFile::exists(stem + QStringLiteral(".png")));
            const QString shots = uitest::screenshotDir();
            if (!shots.isEmpty()) {
                QFile::remove(shots + QStringLiteral("/family-cards-") + page + QStringLiteral(".png"));
                QFile::copy(stem + QStringLiteral(".png"),
                            shots + QStringLiteral("/family-cards-") + page + QStringLiteral(".png"));
            }
            const QList<Subscriber> onSheet = families.mid(sheet * 10, 10);
            for (int i = 0; i < onSheet.size(); ++i) {
                // Each card's own text inside its own rectangle.
                const Subscriber &s = onSheet.at(i);
                const QString text = cardText(pdf, sheet + 1, i);
                QVERIFY2(text.contains(receipttest::flat(s.headOfHouseholdName)), qPrintable(text));
                QVERIFY2(text.contains(s.rationCardNumber), qPrintable(text));
                QVERIFY2(text.contains(receipttest::flat(QStringLiteral("عدد الأفراد: ")) +
                                       QString::number(s.familySize())),
                         qPrintable(text));
                QVERIFY2(text.contains(receipttest::flat(QStringLiteral("بطاقة العائلة — وكيل الحي"))),
                         qPrintable(text));
                // Its code, read from that card alone, is its number and nothing else.
                QCOMPARE(codesOn(cutOut(stem + QStringLiteral(".png"), i)), QStringList{s.rationCardNumber});
            }
            // The places left on the second sheet stay empty.
            if (onSheet.size() < FamilyCardsDocument::cardsPerSheet)
                QCOMPARE(cardText(pdf, sheet + 1, onSheet.size()), QString());
        }
    }

    // One family's card from its page: one card on one sheet, named after the family.
    void oneFamilysCard()
    {
        const FamilyCardsDocument document(
            {family(QStringLiteral("كريم ناصر"), QStringLiteral("720146"), 3)});
        QCOMPARE(document.jobName(), QStringLiteral("بطاقة-كريم ناصر.pdf"));
        const QString pdf = writePdf(printing::toPdf(document), dir.filePath(QStringLiteral("one.pdf")));
        const QString stem = dir.filePath(QStringLiteral("one"));
        receipttest::run(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                          QStringLiteral("-singlefile"), pdf, stem});
        QCOMPARE(codesOn(cutOut(stem + QStringLiteral(".png"), 0)), QStringList{QStringLiteral("720146")});
        const QString text = receipttest::flat(receipttest::textOf(pdf));
        QVERIFY(text.contains(receipttest::flat(QStringLiteral("عدد الأفراد: 3"))));
        QVERIFY(text.contains(receipttest::flat(QStringLiteral("بطاقة العائلة"))));
    }

    // The receipt carries the family's card code under its closing lines: the
    // scanner reads a receipt brought back to the counter as it reads the card.
    void receiptCarriesTheCardCode()
    {
        printing::ReceiptData d;
        d.agentName = QStringLiteral("وكيل الحي");
        d.rationNumber = QStringLiteral("12");
        d.familyName = QStringLiteral("حسن علي");
        d.cardNumber = QStringLiteral("C-778");
        d.persons = 5;
        d.recordedAt = QDateTime::fromString(QStringLiteral("2026-12-14T21:30:00+00:00"), Qt::ISODate);
        d.materials = {{QStringLiteral("طحين"), 2.4, QStringLiteral("كغم")}};
        const QString pdf =
            writePdf(printing::toPdf(printing::ReceiptDocument(d)), dir.filePath(QStringLiteral("r.pdf")));
        const QString stem = dir.filePath(QStringLiteral("receipt"));
        receipttest::run(QStringLiteral("pdftoppm"),
                         {QStringLiteral("-r"), QStringLiteral("200"), QStringLiteral("-png"),
                          QStringLiteral("-singlefile"), pdf, stem});
        QCOMPARE(codesOn(stem + QStringLiteral(".png")), QStringList{QStringLiteral("C-778")});
    }
};

QTEST_MAIN(TestFamilyCardsPdf)
#include "tst_family_cards_pdf.moc"
