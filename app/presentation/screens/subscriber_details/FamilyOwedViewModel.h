#pragma once

#include "presentation/ScreenViewModel.h"
#include "services/DeliveryService.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// What one family is still owed across the rations its page offers, and the
// one action that hands all of it over. Read in one request (the backend
// reckons it from the snapshots and the record); delivering reads it again at
// the confirmation, so what is written is what is owed then, and merges every
// ration in one write, one transaction.
//
//     FamilyOwedViewModel {
//         services: Services; messageBar: MessageBar
//         subscriberId: details.subscriber.id
//         suspended: details.suspended
//         onConfirmRequested: dialog.open()          // its lines: rations
//         onDeliveredAll: (rationIds) => ...         // the receipts' turn
//     }
class FamilyOwedViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subscriberId READ subscriberId WRITE setSubscriberId NOTIFY subscriberIdChanged)
    // A suspended family is given nothing.
    Q_PROPERTY(bool suspended MEMBER m_suspended NOTIFY suspendedChanged)
    // Who collected, put on every row of the write when set (a map of the
    // collected-by shape); empty: the head of household at the counter.
    Q_PROPERTY(QVariantMap collectedBy MEMBER m_collectedBy NOTIFY collectedByChanged)
    // One map per ration owed, oldest first: id, number, month, date
    // ("yyyy-MM-dd"), persons, lines (one map per material: name, amount).
    Q_PROPERTY(QVariantList rations READ rations NOTIFY owedChanged)
    Q_PROPERTY(int rationCount READ rationCount NOTIFY owedChanged)
    // Shown from two rations on: one ration owed is what the page's
    // delivery cards already show.
    Q_PROPERTY(bool shown READ shown NOTIFY owedChanged)

public:
    explicit FamilyOwedViewModel(QObject *parent = nullptr);

    QString subscriberId() const { return m_subscriberId; }
    void setSubscriberId(const QString &id);
    QVariantList rations() const;
    int rationCount() const { return int(m_owed.size()); }
    bool shown() const { return !m_suspended && m_owed.size() > 1; }
    // The rations last read (tests).
    QList<OwedRation> owed() const { return m_owed; }

    // Reads what is owed again (after any delivery on the page).
    Q_INVOKABLE void reload();
    // "تسليم كل المستحق": asks the screen to confirm (confirmRequested) when
    // anything is owed.
    Q_INVOKABLE void requestDeliverAll();
    // The confirmation: everything owed now, every ration in one write.
    Q_INVOKABLE void confirmDeliverAll();

    // The same steps, awaitable (tests).
    QCoro::Task<> load();
    QCoro::Task<> deliverAll();

Q_SIGNALS:
    void subscriberIdChanged();
    void suspendedChanged();
    void collectedByChanged();
    void owedChanged();
    void confirmRequested();
    // The rations handed over in full by the last confirmation, oldest first.
    void deliveredAll(const QStringList &rationIds);

protected:
    void start() override;

private:
    QString m_subscriberId;
    bool m_suspended = false;
    QVariantMap m_collectedBy;
    QList<OwedRation> m_owed;
    int m_generation = 0;
    bool m_started = false;
};
