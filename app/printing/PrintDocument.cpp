#include "printing/PrintDocument.h"

#include "printing/DialogLook.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QSaveFile>
#include <QWindow>

namespace printing {

namespace {

void paintOn(const PrintDocument &document, QPagedPaintDevice &device)
{
    QPainter painter;
    if (!painter.begin(&device))
        throw PrintError(QStringLiteral("تعذّر بدء الرسم على المستند"));
    painter.setLayoutDirection(Qt::RightToLeft);
    document.paint(painter, device);
    // Ending the painter completes the PDF, so it comes before the caller closes or commits the
    // device under the writer.
    painter.end();
}

void writePdf(const PrintDocument &document, QIODevice *out)
{
    QPdfWriter writer(out);
    writer.setCreator(QStringLiteral("سنبلون"));
    writer.setTitle(document.jobName());
    // The receipt measures its height at this same resolution (kMeasureDpi in
    // ReceiptDocument.cpp); the two change together, or the text may no longer fit its page.
    writer.setResolution(1200);
    if (!writer.setPageLayout(document.pageLayout()))
        throw PrintError(QStringLiteral("تعذّر ضبط حجم الصفحة"));
    paintOn(document, writer);
}

} // namespace

QByteArray toPdf(const PrintDocument &document)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writePdf(document, &buffer);
    buffer.close();
    return bytes;
}

void savePdf(const PrintDocument &document, const QString &path)
{
    // Written beside the target and renamed at the end: an interrupted save
    // never leaves a half document under the chosen name.
    // A folder that is not there yet (a fresh account's documents folder) is made.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw PrintError(file.errorString());
    writePdf(document, &file);
    if (!file.commit())
        throw PrintError(file.errorString());
}

bool canShowPrintDialog()
{
    return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr;
}

bool printWithDialog(const PrintDocument &document)
{
    if (!canShowPrintDialog())
        return false;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(document.jobName());
    printer.setPageLayout(document.pageLayout());
    QPrintDialog dialog(&printer);
    dialog.setWindowTitle(QStringLiteral("طباعة"));
    applyDialogLook(&dialog);
    // A widget dialog that closes leaves no window active: the keyboard would
    // reach nothing until a click.
    const QPointer<QWindow> previous = QGuiApplication::focusWindow();
    const int answer = dialog.exec();
    if (previous)
        previous->requestActivate();
    if (answer != QDialog::Accepted)
        return false;
    // The document keeps its own page format whatever paper the dialog chose.
    printer.setPageLayout(document.pageLayout());
    paintOn(document, printer);
    return true;
}

void printTo(const PrintDocument &document, const QString &printerName)
{
    if (!printerNames().contains(printerName))
        throw PrintError(QStringLiteral("الطابعة غير موجودة: ") + printerName);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(printerName);
    if (!printer.isValid())
        throw PrintError(QStringLiteral("الطابعة غير متاحة: ") + printerName);
    printer.setDocName(document.jobName());
    printer.setPageLayout(document.pageLayout());
    // The job is handed to the print system when the painter ends.
    paintOn(document, printer);
}

QStringList printerNames()
{
    return QPrinterInfo::availablePrinterNames();
}

CairoFonts loadCairoFonts()
{
    static CairoFonts fonts;
    if (!fonts.regular.isEmpty() && !fonts.bold.isEmpty())
        return fonts;
    const auto load = [](const char *file) {
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/qt/qml/Sunbulon/assets/fonts/") +
                                                         QLatin1String(file));
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            throw PrintError(QStringLiteral("تعذّر تحميل الخط ") + QLatin1String(file));
        return families.constFirst();
    };
    fonts.regular = load("Cairo-Regular.ttf");
    fonts.bold = load("Cairo-Bold.ttf");
    return fonts;
}

} // namespace printing
