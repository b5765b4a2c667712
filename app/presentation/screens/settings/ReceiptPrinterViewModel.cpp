/*
 * Offers the system's printers for receipts and passes the choice on to the settings, which hold
 * it. refresh() keeps two lists: m_offered, what the system names now, and m_printers, what is
 * shown.
 */
#include "presentation/screens/settings/ReceiptPrinterViewModel.h"

#include "printing/PrintDocument.h"

ReceiptPrinterViewModel::ReceiptPrinterViewModel(QObject *parent) : ScreenViewModel(parent)
{
    connect(this, &ReceiptPrinterViewModel::settingsChanged, this, [this] {
        // The same settings object may be announced twice; the unique connection keeps
        // choiceChanged() from being emitted twice for one change.
        if (m_settings)
            connect(m_settings, &AppSettings::receiptChanged, this, &ReceiptPrinterViewModel::choiceChanged,
                    Qt::UniqueConnection);
        Q_EMIT choiceChanged();
    });
}

void ReceiptPrinterViewModel::start()
{
    refresh();
}

QString ReceiptPrinterViewModel::printer() const
{
    return m_settings ? m_settings->receiptPrinter() : QString();
}

bool ReceiptPrinterViewModel::printAfterDelivery() const
{
    return m_settings && m_settings->printAfterDelivery();
}

bool ReceiptPrinterViewModel::printerMissing() const
{
    return !printer().isEmpty() && !m_offered.contains(printer());
}

void ReceiptPrinterViewModel::refresh()
{
    // Must be set before printerMissing(), which looks in it. With "A" chosen and only "B" and "C"
    // offered, the shown list is A, B, C.
    m_offered = printing::printerNames();
    m_printers = m_offered;
    if (printerMissing())
        m_printers.prepend(printer());
    Q_EMIT printersChanged();
}

void ReceiptPrinterViewModel::choose(const QString &name)
{
    if (!m_settings)
        return;
    m_settings->setReceiptPrinter(name);
    // Rebuilds the shown list, so a missing printer drops out once another is chosen.
    refresh();
}

void ReceiptPrinterViewModel::setPrintAfterDelivery(bool on)
{
    if (m_settings)
        m_settings->setPrintAfterDelivery(on);
}
