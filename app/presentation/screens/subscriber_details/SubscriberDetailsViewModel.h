#pragma once

#include "data/models/DeliveryRecord.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"
#include "presentation/ScreenViewModel.h"
#include "presentation/screens/subscriber_details/FamilyRations.h"
#include "services/DeliveryService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

// The page of one family at the counter: the rations it can still be given
// and those it received in full, the quantities due for the ration picked,
// delivering (which merges into the family's record, never removes) and
// cancelling, the family's debt, its information, and lifting a suspension.
//
// The family record is the one given at opening; the page never reads the
// family's row again. Opening reads the rations with their materials (never
// their families snapshots) and the family's own records; the persons of
// a ration come from that ration's entry for this family, asked for when the
// ration is selected and kept.
class MessageBar;

class SubscriberDetailsViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    // The family (a Subscriber from the families list).
    Q_PROPERTY(QVariant subscriber READ subscriberForQml WRITE setSubscriber NOTIFY subscriberChanged)
    Q_PROPERTY(QString name READ name NOTIFY subscriberChanged)
    Q_PROPERTY(QString cardNumber READ cardNumber NOTIFY subscriberChanged)
    Q_PROPERTY(QString phone READ phone NOTIFY subscriberChanged)
    Q_PROPERTY(QString notes READ notes NOTIFY subscriberChanged)
    Q_PROPERTY(QString addedOn READ addedOn NOTIFY subscriberChanged)
    Q_PROPERTY(bool active READ active NOTIFY subscriberChanged)
    Q_PROPERTY(bool suspended READ suspended NOTIFY subscriberChanged)

    Q_PROPERTY(bool isLoading READ busy NOTIFY busyChanged)
    // One map per ration: id, number, date ("yyyy-MM-dd"), printable (ready
    // list: the record names at least one material), selected.
    Q_PROPERTY(QVariantList readyRations READ readyRations NOTIFY rationsChanged)
    Q_PROPERTY(QVariantList completedRations READ completedRations NOTIFY rationsChanged)

    // The ration whose quantities are shown; empty id when none.
    Q_PROPERTY(QString selectedRationId READ selectedRationId NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedRationNumber READ selectedRationNumber NOTIFY selectionChanged)
    // The selected ration's persons are being asked for.
    Q_PROPERTY(bool personsPending READ personsPending NOTIFY selectionChanged)
    // The persons shown: of the selected ration, else of the family today.
    Q_PROPERTY(int persons READ persons NOTIFY selectionChanged)
    // One map per material of the selected ration: name, amount ("36 كغم").
    Q_PROPERTY(QVariantList quantityLines READ quantityLines NOTIFY selectionChanged)

    // The delivery dialog: its ration, one map per material (id, name,
    // locked, ticked), and the "select all" box (a Qt::CheckState).
    Q_PROPERTY(QString dialogRationNumber READ dialogRationNumber NOTIFY dialogChanged)
    Q_PROPERTY(QVariantList dialogItems READ dialogItems NOTIFY dialogChanged)
    Q_PROPERTY(int allState READ allState NOTIFY dialogChanged)
    Q_PROPERTY(bool allEnabled READ allEnabled NOTIFY dialogChanged)

    // "تسليم الحصة كاملة": the ration it hands over (the selected ready
    // ration, else the oldest ready one; empty when none), and its
    // confirmation: the ration's number and one map per material still due
    // (name, amount for the ration's persons of this family).
    Q_PROPERTY(QString deliverAllRationId READ deliverAllRationId NOTIFY deliverAllChanged)
    Q_PROPERTY(QString deliverAllNumber READ deliverAllNumber NOTIFY deliverAllChanged)
    Q_PROPERTY(QVariantList deliverAllLines READ deliverAllLines NOTIFY deliverAllChanged)

    Q_PROPERTY(QString debtAmountText READ debtAmountText WRITE setDebtAmountText NOTIFY debtTextsChanged)
    Q_PROPERTY(QString debtNotes READ debtNotes WRITE setDebtNotes NOTIFY debtTextsChanged)
    Q_PROPERTY(QString debtError READ debtError NOTIFY debtErrorChanged)
    Q_PROPERTY(bool isSavingDebt READ isSavingDebt NOTIFY isSavingDebtChanged)

public:
    explicit SubscriberDetailsViewModel(QObject *parent = nullptr);

    void setSubscriber(const QVariant &subscriber);
    void setSubscriber(const Subscriber &subscriber);
    QVariant subscriberForQml() const { return QVariant::fromValue(m_family); }
    QString name() const { return m_family.headOfHouseholdName; }
    QString cardNumber() const { return m_family.rationCardNumber; }
    QString phone() const { return m_family.phone; }
    QString notes() const { return m_family.notes; }
    QString addedOn() const;
    bool active() const { return m_family.status == QLatin1String("active"); }
    bool suspended() const { return m_family.status == QLatin1String("suspended"); }

    bool isLoading() const { return busy(); }
    QVariantList readyRations() const;
    QVariantList completedRations() const;

    QString selectedRationId() const { return m_selected ? m_selected->id : QString(); }
    QString selectedRationNumber() const { return m_selected ? m_selected->rationNumber : QString(); }
    bool personsPending() const { return m_selected && !m_selectedPersons; }
    int persons() const;
    QVariantList quantityLines() const;

    QString dialogRationNumber() const { return m_dialogRation ? m_dialogRation->rationNumber : QString(); }
    QVariantList dialogItems() const;
    int allState() const;
    bool allEnabled() const;

    QString deliverAllRationId() const;
    QString deliverAllNumber() const { return m_deliverAll ? m_deliverAll->rationNumber : QString(); }
    QVariantList deliverAllLines() const;

    QString debtAmountText() const { return m_debtAmountText; }
    void setDebtAmountText(const QString &text);
    QString debtNotes() const { return m_debtNotes; }
    void setDebtNotes(const QString &text);
    QString debtError() const { return m_debtError; }
    bool isSavingDebt() const { return m_isSavingDebt; }

    // Ids of the two lists, in order (tests).
    QStringList readyIds() const;
    QStringList completedIds() const;

    // Reloads the ration lists and the family's records.
    Q_INVOKABLE void load();
    // A tap on a ready ration: selects it, or clears the selection when it
    // is the selected one.
    Q_INVOKABLE void toggleSelection(const QString &rationId);
    // "تسليم" on a ready ration: reads what was already handed over, then
    // asks the screen to open the dialog (deliveryDialogRequested).
    Q_INVOKABLE void requestDelivery(const QString &rationId);
    Q_INVOKABLE void setTicked(int index, bool ticked);
    // The "select all" box: every selectable material gets one same value;
    // from the clear or the mixed state, ticked.
    Q_INVOKABLE void toggleAll();
    // The dialog's confirmation: merges the ticked materials into the record.
    // `collectedBy`: who collected (FamilyCollectorsViewModel::fromChoice);
    // empty: the head of household.
    Q_INVOKABLE void confirmDelivery(const QVariantMap &collectedBy = {});
    // The confirmed cancellation of a completed ration: its record goes.
    Q_INVOKABLE void cancelDelivery(const QString &rationId);
    // "تسليم الحصة كاملة": reads what is still due, then asks the screen to
    // confirm (deliverAllDialogRequested). A suspended family gets nothing.
    Q_INVOKABLE void requestDeliverAll();
    // The confirmation: every material still due, merged in one write; the
    // green bar then offers to take it back for ten seconds.
    Q_INVOKABLE void confirmDeliverAll(const QVariantMap &collectedBy = {});
    Q_INVOKABLE void saveDebt();
    Q_INVOKABLE void unsuspend();
    // The phone row: a "tel" link to the platform's handler.
    Q_INVOKABLE void makePhoneCall();

    // The same steps, awaitable (tests).
    QCoro::Task<> loadAllRationData();
    QCoro::Task<> showDeliverySelectionDialog(QString rationId);
    QCoro::Task<> saveDeliveryConfirmation(Ration ration, QList<QPair<QString, bool>> ticks,
                                           CollectedBy collectedBy = {});
    QCoro::Task<> cancelDeliveryOf(QString rationId);
    QCoro::Task<> showDeliverAll();
    QCoro::Task<> deliverAll(CollectedBy collectedBy = {});
    QCoro::Task<> saveDebtInfo();
    QCoro::Task<> unsuspendSubscriber();
    QCoro::Task<> selectRation(QString rationId);

Q_SIGNALS:
    void subscriberChanged();
    void rationsChanged();
    void selectionChanged();
    void dialogChanged();
    void debtTextsChanged();
    void debtErrorChanged();
    void isSavingDebtChanged();
    void deliverAllChanged();
    // The confirmation of "تسليم الحصة كاملة" is ready: the screen opens it.
    void deliverAllDialogRequested();
    // A delivery of ration `rationId` was written (the receipt's turn).
    void delivered(const QString &rationId);
    // The delivery dialog's materials are ready: the screen opens it.
    void deliveryDialogRequested();
    // The page closes with `result` (true after lifting the suspension).
    void closeRequested(const QVariant &result);

protected:
    // The page's first load.
    void start() override;

private:
    struct Tick
    {
        QString id;
        QString name;
        bool locked = false;
        bool ticked = false;
    };

    // A delivery written or cancelled: the page is busy meanwhile, the bar
    // tells the outcome, and after a success the lists are read again.
    // `write` is started once, here, and throws on failure.
    // With `undo` (the entries the write adds), the green bar offers to take
    // them back for ten seconds.
    QCoro::Task<bool> writeThenReload(std::function<QCoro::Task<>()> write, QString failurePrefix,
                                      QString success, std::optional<DeliveryMerge> undo = std::nullopt);
    // The bar's "تراجع": the entries go if still as written. Runs on the
    // services and the bar, not the page: the agent may have left it.
    static QCoro::Task<> takeBack(QPointer<DeliveryService> deliveries, QPointer<MessageBar> bar,
                                  QPointer<SubscriberDetailsViewModel> page, DeliveryMerge entries);
    void offerUndo(const DeliveryMerge &entries);
    void setSavingDebt(bool saving);
    const Ration *rationById(const QString &id) const;
    QVariantMap rationMap(const Ration &r, bool withPrint) const;

    Subscriber m_family;

    int m_generation = 0;
    QList<Ration> m_allRations; // light, with materials; newest dated first
    // Positions in m_allRations, not copies: a copy of a ration copies its
    // materials, and a family of years of rations would pay that on the UI
    // thread at every load.
    familyrations::Split m_split;
    QHash<QString, DeliveryRecord> m_records; // ration id -> this family's record

    std::optional<Ration> m_selected;
    std::optional<int> m_selectedPersons;
    QHash<QString, int> m_personsByRation; // kept: a ration's snapshot never changes

    std::optional<Ration> m_deliverAll; // the ration of the open confirmation
    QVariantList m_deliverAllLines;

    std::optional<Ration> m_dialogRation;
    QList<Tick> m_ticks;

    QString m_debtAmountText;
    QString m_debtNotes;
    QString m_debtError;
    bool m_isSavingDebt = false;
};
