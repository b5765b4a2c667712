#pragma once

#include "data/models/Contractor.h"
#include "data/models/Ration.h"
#include "presentation/ScreenViewModel.h"
#include "services/LiveFeed.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The contractors tab: the agent's contractors followed live with their
// linked families, deleting one, the rations offered for a delivery through a
// contractor, the checks before the delivery dialog opens, and the writing of
// what the dialog returns. Created with the tab and destroyed with it; every
// answer that arrives after that is dropped.
class ContractorsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY listChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY listChanged)
    // One map per contractor, newest first: id, name, familyCount.
    Q_PROPERTY(QVariantList contractors READ contractorRows NOTIFY listChanged)
    Q_PROPERTY(bool rationsLoading READ rationsLoading NOTIFY rationsChanged)
    // The rations offered in the delivery dialog (Ration values), latest date first.
    Q_PROPERTY(QVariantList rations READ rationValues NOTIFY rationsChanged)
    // A delivery is being written (the dialog that cannot be dismissed).
    Q_PROPERTY(bool saving READ busy NOTIFY busyChanged)

public:
    explicit ContractorsViewModel(QObject *parent = nullptr);
    ~ContractorsViewModel() override;

    // Subscribes to the contractors afresh (after the form saved, after a
    // deletion); the cards shown stay until the new list has come.
    Q_INVOKABLE void subscribe();
    // Reloads the rations; the contractors are left as they are.
    Q_INVOKABLE void fetchAgentRations();

    bool loading() const { return !m_hasList && m_error.isEmpty(); }
    QString errorText() const { return m_error; }
    QVariantList contractorRows() const { return m_rows; }
    QList<Contractor> contractors() const { return m_contractors; }
    bool rationsLoading() const { return m_rationsLoading; }
    QVariantList rationValues() const;
    QList<Ration> rations() const { return m_rations; }
    bool saving() const { return busy(); }

    // The contractor at `row` with his families, for the form and the dialog.
    Q_INVOKABLE QVariant contractorAt(int row) const;
    // The confirmation text of deleting the contractor named `name`.
    Q_INVOKABLE static QString deleteQuestion(const QString &name);
    // The deletion of the contractor `id` was confirmed.
    Q_INVOKABLE void deleteContractor(const QString &id);
    // The deliver button of the card at `row`: either deliveryRequested, or a
    // notice saying why nothing opens.
    Q_INVOKABLE void requestDelivery(int row);
    // Writes what the delivery dialog returned (see ContractorDeliveryViewModel::result()).
    Q_INVOKABLE void processGranularDelivery(const QVariant &result);
    // The last pass written: its ration (a Ration, null before any) and what
    // each family took in it (family id -> item ids), for the hand-over sheet.
    Q_INVOKABLE QVariant lastPassRation() const;
    Q_INVOKABLE QVariantMap lastPassReceived() const { return m_lastPassReceived; }

Q_SIGNALS:
    void listChanged();
    void rationsChanged();
    // Open the delivery dialog for `contractor` over `rations`.
    void deliveryRequested(const QVariant &contractor);
    // For tests and the view: a deletion or a delivery finished.
    void deleteFinished(bool ok);
    void deliveryFinished(bool ok);

protected:
    // Subscribes to the contractors and loads the rations.
    void start() override;

private:
    void take();
    QCoro::Task<> readFamilies(QList<Contractor> contractors, quint64 serial);
    QCoro::Task<> loadRations();
    QCoro::Task<> runDelete(QString id);
    QCoro::Task<> runDelivery(QVariant result);

    QPointer<LiveFeed<Contractor>> m_feed;
    quint64 m_serial = 0; // the emission whose families are being read
    QList<Contractor> m_contractors;
    QVariantList m_rows;
    bool m_hasList = false;
    QString m_error;

    QList<Ration> m_rations;
    QString m_lastPassRation;
    QVariantMap m_lastPassReceived;
    bool m_rationsLoading = true;
    quint64 m_rationsSerial = 0;
};
