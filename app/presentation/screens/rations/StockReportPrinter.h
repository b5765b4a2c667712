#pragma once

#include "data/models/Ration.h"
#include "presentation/ExportingViewModel.h"
#include "printing/StockReportDocument.h"

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

// The stock report of one ration: gathered afresh at each request (the
// agent's profile and the ration's stock, RationStock.h), then printed,
// saved as a PDF or written as a spreadsheet. A run without the print dialog
// saves the PDF instead.
class StockReportPrinter : public ExportingViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The ration reported on (a Ration).
    Q_PROPERTY(QVariant ration READ rationForQml WRITE setRation NOTIFY rationChanged)
    Q_PROPERTY(bool working READ busy NOTIFY busyChanged)

public:
    explicit StockReportPrinter(QObject *parent = nullptr);

    QVariant rationForQml() const { return QVariant::fromValue(m_ration); }
    void setRation(const QVariant &ration);
    void setRation(const Ration &ration);

    // The print dialog (or, without one, the PDF's file dialog).
    Q_INVOKABLE void printReport();
    // Asks where to save the PDF, then writes it.
    Q_INVOKABLE void askSavePdf();
    // Asks where to write the spreadsheet (.xlsx or .csv), then writes it.
    Q_INVOKABLE void askExport();
    // The same without a dialog (tests): pdfSaved() or exportFinished() follows.
    void savePdfTo(const QString &path);
    void exportTo(const QString &path);

    // The last document made (tests).
    const printing::StockReportDocument *lastDocument() const { return m_document.get(); }

Q_SIGNALS:
    void rationChanged();
    // The report was made (and printed, or is being saved).
    void documentReady();
    void pdfSaved(const QString &path);

private:
    enum class Action
    {
        Print,
        AskPdf,
        Pdf,
        AskSheet,
        Sheet
    };
    QCoro::Task<> run(Action action, QString path);
    void writePdf(const QString &path);
    void askPdfPath();

    Ration m_ration;
    std::shared_ptr<printing::StockReportDocument> m_document;
};
