/*
 * Gathers the stock figures of one ration and turns them into a printout, a PDF or a spreadsheet.
 * The public requests lead to run(), which reads the profile and the stock and then branches on
 * the action. The spreadsheet's path is asked for before the gathering, the PDF's after it, so
 * m_document keeps the report until a path is known. setRation() has to come first: without a
 * ration id run() does nothing.
 */
#include "StockReportPrinter.h"

#include "RationStock.h"
#include "data/models/Profile.h"
#include "presentation/SaveFileDialog.h"
#include "providers/MessageBar.h"
#include "services/ProfileService.h"
#include "services/Services.h"
#include "sheets/ExportFile.h"
#include "sheets/StockTable.h"

#include <QDir>

namespace {
const QString gatherFailure = QStringLiteral("خطأ في جلب بيانات التقرير: ");
}

StockReportPrinter::StockReportPrinter(QObject *parent) : ExportingViewModel(parent) {}

void StockReportPrinter::setRation(const QVariant &ration)
{
    // A value that holds no Ration is ignored, and the ration set before stays.
    if (ration.canConvert<Ration>())
        setRation(ration.value<Ration>());
}

void StockReportPrinter::setRation(const Ration &ration)
{
    m_ration = ration;
    Q_EMIT rationChanged();
}

void StockReportPrinter::printReport()
{
    run(Action::Print, {});
}

void StockReportPrinter::askSavePdf()
{
    run(Action::AskPdf, {});
}

void StockReportPrinter::askExport()
{
    if (m_ration.id.isEmpty())
        return;
    const QString base = QStringLiteral("مخزون-حصة-") + m_ration.rationNumber;
    if (!sheets::askSavePath(this, QStringLiteral("تصدير تقرير المخزون"), base,
                             [this](const QString &path) { run(Action::Sheet, path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

void StockReportPrinter::savePdfTo(const QString &path)
{
    run(Action::Pdf, path);
}

void StockReportPrinter::exportTo(const QString &path)
{
    run(Action::Sheet, path);
}

QCoro::Task<> StockReportPrinter::run(Action action, QString path)
{
    // One gathering at a time: a request made while another is busy is dropped, not queued.
    if (!services() || busy() || m_ration.id.isEmpty())
        co_return;
    setBusy(true);
    // Copied because setRation() may replace m_ration during the waits; the heading and the stock
    // must belong to the same ration.
    const Ration ration = m_ration;
    // Both tasks are created before the first wait, so the two reads can overlap instead of
    // following one another.
    auto profileTask = services()->profiles()->getProfile();
    auto stockTask = readRationStock(services(), ration.id);
    const auto profile = co_await step(std::move(profileTask));
    const auto materials = co_await step(std::move(stockTask));
    if (profile.gone() || materials.gone())
        co_return;
    // Cleared before the outcome is looked at, so a failed read leaves the printer ready for
    // another request.
    setBusy(false);
    if (profile.failed() || materials.failed()) {
        messageBar()->failure(gatherFailure + (profile.failed() ? profile.error() : materials.error()));
        co_return;
    }
    // A spreadsheet needs no document: m_document keeps the earlier report and documentReady() is
    // not emitted.
    if (action == Action::Sheet || action == Action::AskSheet) {
        writeSheet(sheets::stockTable(ration.rationNumber, *materials), path);
        co_return;
    }
    printing::StockReportDocument::Header header;
    header.agentName = profile->fullName;
    header.agencyNumber = profile->agencyNumber;
    header.rationNumber = ration.rationNumber;
    header.rationDate = ration.rationDate;
    m_document = std::make_shared<printing::StockReportDocument>(header, *materials);
    Q_EMIT documentReady();
    if (action == Action::Pdf) {
        writePdf(path);
        co_return;
    }
    // Without a print dialog, Print falls through to askPdfPath() just as AskPdf does. A print
    // that fails is reported and ends here, without offering the PDF.
    if (action == Action::Print && printing::canShowPrintDialog()) {
        try {
            printing::printWithDialog(*m_document);
        } catch (const printing::PrintError &e) {
            messageBar()->failure(gatherFailure + e.message());
        }
        co_return;
    }
    askPdfPath();
}

void StockReportPrinter::askPdfPath()
{
    const QString suggested = sbui::documentsPath(m_document->jobName());
    if (!sbui::askSaveFile(this, QStringLiteral("حفظ تقرير المخزون"), suggested,
                           [this](const QString &path) { writePdf(path); }))
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
}

void StockReportPrinter::writePdf(const QString &path)
{
    // An empty file name ends the request without a message, and nothing is written.
    const QString file = sbui::chosenPdf(path);
    if (!m_document || file.isEmpty())
        return;
    try {
        printing::savePdf(*m_document, file);
        messageBar()->success(QStringLiteral("تم حفظ التقرير في الملف: ") + QDir::toNativeSeparators(file));
        Q_EMIT pdfSaved(file);
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + e.message());
    }
}
