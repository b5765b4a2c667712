#pragma once

// The printing path shared by every printed document of the application (the
// A4 family list, the 80 mm delivery receipt). A document knows its own page
// format and paints itself page by page on any paged device: the same painting
// produces the PDF bytes, the file saved for an agent without a printer, and the
// pages sent to a printer, so all three look alike.

#include <QByteArray>
#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <stdexcept>

class QPainter;
class QPagedPaintDevice;

namespace printing {

// Thrown when the fonts cannot be loaded or a device refuses to paint.
class PrintError : public std::runtime_error
{
public:
    explicit PrintError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

class PrintDocument
{
public:
    virtual ~PrintDocument() = default;
    // The document's own page format; a printer is set to it whatever paper it proposes.
    virtual QPageLayout pageLayout() const = 0;
    // The name the print system shows for the job (also the suggested file name).
    virtual QString jobName() const = 0;
    // Paints every page on `device`, whose page layout is already pageLayout();
    // calls device->newPage() between pages. The painter is active on `device`.
    virtual void paint(QPainter &painter, QPagedPaintDevice &device) const = 0;
};

// Bytes of the document as a PDF with its fonts embedded.
QByteArray toPdf(const PrintDocument &document);
// Writes the PDF to `path`; throws PrintError with a readable reason.
void savePdf(const PrintDocument &document, const QString &path);
// The platform print dialog with the document's job name; the document is
// printed when the agent confirms. Returns false when the dialog was closed
// without printing, and also when this run cannot show the dialog
// (canShowPrintDialog() false): the caller then offers saving instead.
bool printWithDialog(const PrintDocument &document);
// The print dialog is a widget: it needs the widget application object.
bool canShowPrintDialog();
// Sends the document to printer `printerName` of the platform's print system
// (CUPS on Linux) with no dialog, at the document's own page format. Returns
// when the job has been handed over; throws PrintError when the printer is
// not known or refuses the job.
void printTo(const PrintDocument &document, const QString &printerName);
// The printers the platform's print system offers, by name.
QStringList printerNames();

// The family names of the two Cairo faces, loaded from the application's
// assets; throws PrintError when a face cannot be loaded.
struct CairoFonts
{
    QString regular;
    QString bold;
};
CairoFonts loadCairoFonts();

} // namespace printing
