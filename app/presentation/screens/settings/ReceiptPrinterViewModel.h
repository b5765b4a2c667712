#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/AppSettings.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// The receipt printer, chosen once: the printers the platform's print system
// offers, the one receipts go to (none: the print dialog each time), and
// whether a receipt prints by itself after each delivery.
class ReceiptPrinterViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AppSettings *settings MEMBER m_settings NOTIFY settingsChanged REQUIRED)
    // The printers offered, by name; the chosen one is among them even when
    // the print system no longer lists it, so the agent sees what is set.
    Q_PROPERTY(QStringList printers READ printers NOTIFY printersChanged)
    Q_PROPERTY(QString printer READ printer NOTIFY choiceChanged)
    Q_PROPERTY(bool printAfterDelivery READ printAfterDelivery NOTIFY choiceChanged)
    // The chosen printer is not among those the print system offers now.
    Q_PROPERTY(bool printerMissing READ printerMissing NOTIFY printersChanged)

public:
    explicit ReceiptPrinterViewModel(QObject *parent = nullptr);

    QStringList printers() const { return m_printers; }
    QString printer() const;
    bool printAfterDelivery() const;
    bool printerMissing() const;

    // Reads the print system's printers again.
    Q_INVOKABLE void refresh();
    // `name` becomes the receipt printer; empty: none.
    Q_INVOKABLE void choose(const QString &name);
    Q_INVOKABLE void setPrintAfterDelivery(bool on);

Q_SIGNALS:
    void settingsChanged();
    void printersChanged();
    void choiceChanged();

protected:
    void start() override;

private:
    QPointer<AppSettings> m_settings;
    QStringList m_offered; // as the print system lists them
    QStringList m_printers;
};
