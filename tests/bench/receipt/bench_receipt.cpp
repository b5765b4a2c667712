// Building and saving one delivery receipt PDF: the first one of a run (the
// Cairo faces loaded from the application's resources) and the ones after it.
// Prints the figures; asserts nothing.

#include "printing/ReceiptDocument.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

namespace {

printing::ReceiptData receipt(int materials)
{
    printing::ReceiptData d;
    d.agentName = QStringLiteral("وكيل حي المنصور");
    d.agentPhone = QStringLiteral("07701234567");
    d.agentAddress = QStringLiteral("بغداد - المنصور - قرب الجامع");
    d.rationNumber = QStringLiteral("12");
    d.familyName = QStringLiteral("عبد الرحمن محمد الموسوي");
    d.cardNumber = QStringLiteral("778812");
    d.persons = 6;
    d.debtAmount = 25000;
    d.debtNotes = QStringLiteral("يسدد الشهر القادم");
    d.recordedAt = QDateTime::fromString(QStringLiteral("2026-12-14T21:30:00+00:00"), Qt::ISODate);
    const QStringList names = {QStringLiteral("طحين"),      QStringLiteral("رز"),
                               QStringLiteral("سكر"),       QStringLiteral("زيت نباتي"),
                               QStringLiteral("عدس"),       QStringLiteral("معجون طماطم"),
                               QStringLiteral("حليب مجفف"), QStringLiteral("شاي"),
                               QStringLiteral("صابون"),     QStringLiteral("منظف")};
    // Names repeat after the tenth while quantities keep growing: i = 12 takes the third name with
    // 0.25 + 12 * 0.6 = 7.45.
    for (int i = 0; i < materials; ++i)
        d.materials.append({names.at(i % names.size()), 0.25 + i * 0.6, QStringLiteral("كغم")});
    return d;
}

// Returns milliseconds for building the document and saving it to disk. The caller makes the data
// before the call, so that cost stays outside the clock.
double buildAndSave(const printing::ReceiptData &data, const QString &path)
{
    QElapsedTimer t;
    t.start();
    const printing::ReceiptDocument document(data);
    printing::savePdf(document, path);
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    // The directory and the receipt in it are removed when this object is destroyed at the end of
    // main.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("receipt.pdf"));

    // Must stay the first document built in the process, or the font loading would already be paid
    // for and this figure would match the later ones.
    const double first = buildAndSave(receipt(10), path);
    out << "receipt PDF, first of the run (fonts loaded), 10 materials: " << QString::number(first, 'f', 1)
        << " ms (goal <= 100 ms)\n";

    for (int materials : {3, 10, 30}) {
        QList<double> times;
        // Each save goes to the same path, so the size printed below is that of the last receipt
        // with this number of materials.
        for (int i = 0; i < 30; ++i)
            times << buildAndSave(receipt(materials), path);
        std::sort(times.begin(), times.end());
        // With 30 sorted times, index 15 is the upper of the two middle ones; it has to change
        // along with the number of runs.
        out << "receipt PDF, " << materials << " materials, 30 runs: median "
            << QString::number(times.at(15), 'f', 1) << " ms, slowest "
            << QString::number(times.last(), 'f', 1) << " ms (goal <= 100 ms); " << QFileInfo(path).size()
            << " bytes\n";
    }
    return 0;
}
