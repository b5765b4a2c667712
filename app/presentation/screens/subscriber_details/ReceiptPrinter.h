#pragma once

#include "presentation/ScreenViewModel.h"
#include "printing/ReceiptDocument.h"
#include "services/AppSettings.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

// Prints or saves the delivery receipt of one family for one ration. It reads
// what the receipt needs itself: the family's delivery record, the ration with
// its materials (never its family snapshot), the family's entry in that
// snapshot for the persons counted that month, the family's row and the
// agent's profile. Messages go to the message bar; none once the object is gone.
//
// From a page (the printer belongs to it, so nothing is shown after it closes):
//
//     ReceiptPrinter {
//         id: receipt
//         services: Services
//         messageBar: MessageBar
//         onSaveRequested: (suggestedPath) => { savePath.text = suggestedPath; saveDialog.open() }
//     }
//     // a print button:                 receipt.print(family.id, ration.id)
//     // a "save as file" button:        receipt.requestSave(family.id, ration.id)
//     // the save dialog's confirmation: receipt.savePdf(savePath.text)
//
// print() opens the platform's print dialog; a run that cannot show one asks
// for a file instead through saveRequested.
//
// busy: gathering is under way; a second request meanwhile is ignored.
class ReceiptPrinter : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // Where the receipt printer chosen once is kept; without it every print
    // asks the dialog.
    Q_PROPERTY(AppSettings *settings MEMBER m_settings NOTIFY settingsChanged)

public:
    explicit ReceiptPrinter(QObject *parent = nullptr);
    ~ReceiptPrinter() override;

    // The receipt of family `subscriberId` for ration `rationId`: straight
    // to the receipt printer when one is chosen, else the print dialog.
    Q_INVOKABLE void print(const QString &subscriberId, const QString &rationId);
    // The print dialog whatever printer is chosen.
    Q_INVOKABLE void printWithDialog(const QString &subscriberId, const QString &rationId);
    // Right after a delivery: to the receipt printer when one is chosen and
    // receipts print by themselves; no printer chosen: as print().
    Q_INVOKABLE void printAfterDelivery(const QString &subscriberId, const QString &rationId);
    // Gathers the receipt, then asks where to save it (saveRequested).
    Q_INVOKABLE void requestSave(const QString &subscriberId, const QString &rationId);
    // Writes the receipt of the last saveRequested to `path` (a path or a
    // file URL; ".pdf" is added when missing).
    Q_INVOKABLE void savePdf(const QString &path);
    // Gathers the receipt and writes it to `path` at once.
    Q_INVOKABLE void saveToFile(const QString &subscriberId, const QString &rationId, const QString &path);

    // The file name offered for a receipt: its job name, with what a file
    // name cannot hold (a family name may contain "/") replaced by "-".
    static QString fileNameFor(const printing::ReceiptData &data);

Q_SIGNALS:
    // Ask the agent where to save; `suggestedPath` in the documents folder.
    void saveRequested(const QString &suggestedPath);
    // A receipt was written to `path`.
    void saved(const QString &path);
    // A receipt was handed to printer `printer` of the print system.
    void printed(const QString &printer);
    void settingsChanged();
    // Every request ends with this, whatever came of it.
    void finished();

private:
    enum class Then
    {
        Print,
        PrintDirect,      // after a delivery: the bar stays the delivery's
        PrintDirectAsked, // the print button: the bar offers the dialog too
        AskForFile,
        Save
    };
    QCoro::Task<> run(QString subscriberId, QString rationId, Then then, QString path);
    // The receipt's data; none when the family has no record for the ration
    // (the agent has been told). Throws on any failure.
    QCoro::Task<std::optional<printing::ReceiptData>> gather(QString subscriberId, QString rationId);
    void write(const printing::ReceiptData &data, const QString &path);
    QString chosenPrinter() const;
    void offerDialog(const QString &subscriberId, const QString &rationId, const QString &printer);
    std::optional<printing::ReceiptData> m_pending; // waiting for the agent's file choice
    QPointer<AppSettings> m_settings;
};
