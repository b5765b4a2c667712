#pragma once

#include "data/models/DeliveryRecord.h"
#include "services/HandoverService.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What a ration's summary needs of one record: the family, and the materials
// handed over (the keys of its `deliveredItems`, in their order).
struct DeliveredKeys
{
    QString subscriberId;
    QStringList itemIds;
};
Q_DECLARE_TYPEINFO(DeliveredKeys, Q_RELOCATABLE_TYPE);

// How one ration was handed out, as its details show it: reckoned by the
// backend (get_ration_distribution) from the ration's snapshots and records.
struct RationDistribution
{
    int families = 0;     // entries of the ration's families snapshot
    QList<int> delivered; // positions of the entries whose family has a record, ascending
    // Per material met in those records, in the order first met: every key of
    // a record at the snapshot's adult quota times the family's persons.
    QList<QPair<QString, double>> distributed;
};

// One family of a ration still owed some of it (get_ration_outstanding).
struct OutstandingFamily
{
    int position = 0; // in the ration's families snapshot
    QString id;
    QString name; // head of household, as the snapshot has it
    QString card; // ration card number, as the snapshot has it
    int persons = 1;
    QString phone;             // the family's as it stands now; empty once it is gone
    QString contractorId;      // the same; empty when it has none
    bool receivedPart = false; // some of the ration's materials, else none of them
    QList<double> owed;        // per material of RationOutstanding::materials: 0 when received
};
Q_DECLARE_TYPEINFO(OutstandingFamily, Q_RELOCATABLE_TYPE);

// Who of a ration is still owed what, reckoned by the backend from the
// ration's snapshots and records: per material (the materials snapshot's keys,
// in order) what was handed out and what the listed families are still owed,
// and every family owed something, in snapshot order.
struct RationOutstanding
{
    QStringList materials;
    QList<double> handedOut;
    QList<double> owed;
    QList<OutstandingFamily> families;
};

// One material a family is still owed of one ration (get_family_owed).
struct OwedMaterial
{
    QString id;           // the key of the ration's materials snapshot
    sb::Json entry;       // that snapshot's entry, as stored
    double owed = 0;      // its adultQuota times the family's persons then
    QString name() const; // the entry's name, else "مادة محذوفة"
    QString unit() const; // the entry's unit, else empty
};

// One ration a family can still be given, with what it still lacks of it.
struct OwedRation
{
    QString rationId;
    QString number;
    QString yearMonth;
    QString date; // rationDate as stored
    int persons = 1;
    QList<OwedMaterial> items; // in the snapshot's order, never empty
};

// Materials newly handed to one family for one ration.
struct DeliveryMerge
{
    QString subscriberId;
    QString rationId;
    QString yearMonth;
    sb::Json deliveredItems = sb::Json::object(); // item id -> entry (deliveredEntry)
    CollectedBy collectedBy = {};                 // kept with the hand-over the merge writes
};

// The only code that reads and writes table `monthly_deliveries`. Its rows
// carry no owner: the backend lets an agent see the rows of his own families
// and rations only.
class DeliveryService : public TableService
{
    Q_OBJECT

public:
    explicit DeliveryService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Every record of ration `rationId`, in backend order.
    QCoro::Task<QList<DeliveryRecord>> deliveriesOfRation(QString rationId) const;
    // The family and the handed-over keys of every record of ration `rationId`,
    // in backend order: two columns only, read without a JSON tree (a ration
    // may have a record for each of 10,000 families).
    QCoro::Task<QList<DeliveredKeys>> deliveredKeysOfRation(QString rationId) const;
    // When each family received ration `rationId`: subscriber id -> the
    // record's created_at as stored (its own offset kept). Reads those two
    // columns only, straight from the response bytes, since a ration may have
    // 10,000 records.
    QCoro::Task<QHash<QString, QDateTime>> deliveryTimesOfRation(QString rationId) const;
    // The record of one family for one ration, if any.
    QCoro::Task<std::optional<DeliveryRecord>> deliveryOf(QString rationId, QString subscriberId) const;
    // Every record of one family, in backend order.
    QCoro::Task<QList<DeliveryRecord>> deliveriesOfFamily(QString subscriberId) const;
    // Removes every record of ration `rationId`. Deleting the ration itself
    // (RationService::deleteRation) already takes its records with it, in the
    // same transaction; this is for clearing a ration's deliveries alone.
    QCoro::Task<> deleteDeliveriesOfRation(QString rationId);
    // Removes the record of one family for one ration.
    QCoro::Task<> deleteDelivery(QString rationId, QString subscriberId);

    // How much of each material of ration `rationId` was handed out: item id
    // -> quantity, reckoned by the backend (get_ration_delivered_totals) over
    // every record of the ration with the families' persons of its snapshot,
    // so a ration of 10,000 records answers with a few dozen numbers. A
    // material nobody received has no key.
    QCoro::Task<QHash<QString, double>> deliveredTotalsOfRation(QString rationId) const;

    // What a ration's details show of its records (RationDistribution): a
    // few kilobytes, where the records and the families snapshot of a ration
    // of 10,000 families are megabytes. A ration the agent cannot read fails
    // with PGRST116.
    QCoro::Task<RationDistribution> distributionOfRation(QString rationId) const;
    // Who is still owed what of ration `rationId` (RationOutstanding), decoded
    // off the user-interface thread (a ration of 10,000 families nobody has
    // served yet answers with a megabyte or two). A ration the agent cannot
    // read fails with PGRST116.
    QCoro::Task<RationOutstanding> outstandingOfRation(QString rationId) const;
    // The answer's bytes decoded (for the above, and for tests).
    static RationOutstanding outstandingFrom(const QByteArray &body);

    // Adds each row's entries to the record of its (family, ration), all rows
    // in one request: a missing record is made (an empty map makes an empty
    // record), stored entries stay unchanged and first, new keys follow,
    // nothing is removed. The backend merges in the write itself
    // (merge_delivered_items), so the counter, a contractor's pass and a second
    // computer never erase each other's entries. A row the agent may not write
    // refuses the whole request, as does a collector who is not one of the
    // row's family's. Each (family, ration) that gains an entry keeps a
    // hand-over naming who collected. No request when `rows` is empty.
    QCoro::Task<> mergeDeliveries(QList<DeliveryMerge> rows);
    // Everything family `subscriberId` is still owed, one request
    // (get_family_owed): each ration its page offers that still lacks a
    // material, oldest dated first, with those materials and quantities;
    // never a snapshot moved. Empty for a family the agent cannot see.
    QCoro::Task<QList<OwedRation>> owedToFamily(QString subscriberId) const;
    static QList<OwedRation> owedFrom(const sb::Json &answer);
    // The rows that hand over all of `owed`: one per ration, each with an
    // entry (deliveredEntry) per material owed.
    static QList<DeliveryMerge> mergesFor(const QString &subscriberId, const QList<OwedRation> &owed);
    // The families owed from a ration dated before ration `beforeRationId`,
    // or before the agent's newest ration when it is empty, as the family's
    // page reads "owed" (get_families_in_arrears): family id -> how many such
    // rations. One request, reading the records' keys only.
    QCoro::Task<QHash<QString, int>> familiesInArrears(QString beforeRationId) const;

    // A hand-over at the counter: `rows` merged as mergeDeliveries does, in
    // one request and so one transaction, each row carrying `collectedBy`
    // ({"kind": "head"|"collector"|"other"|"contractor", "collector_id",
    // "name", "contractor_id"}) when it is an object; without it the head of
    // household collected at the counter.
    QCoro::Task<> mergeHandOver(QList<DeliveryMerge> rows, sb::Json collectedBy = sb::Json());

    // Takes back the entries one merge added (`rows`: for each record, the
    // entries exactly as that merge sent them), all records or none: only
    // when every entry is still stored as written; entries written since by
    // anyone else stay, and a record left empty goes. The backend checks and
    // removes in one step (undo_delivered_items). False when something was
    // no longer as written, and nothing changed.
    QCoro::Task<bool> undoDeliveries(QList<DeliveryMerge> rows);
    // The entry recorded for one material handed over: the name, the quota of
    // one person as `quotaUsed` (readers multiply it by the family's size) and
    // the unit, each copied from the ration's items-snapshot entry as it
    // stands there, and left out when the snapshot has none.
    static sb::Json deliveredEntry(const sb::Json &itemsSnapshotEntry);

    // The families `subscriberIds` among the records of ration `rationId`,
    // with the keys handed over to each: those two columns of those families
    // only (a contractor's group, not the ration's 10,000 records). No
    // request when `subscriberIds` is empty.
    QCoro::Task<QList<DeliveredKeys>> deliveredKeysOfFamilies(QString rationId,
                                                              QStringList subscriberIds) const;

    // Every change of a record of ration `rationId`, without the records, on
    // this computer or another. The feed belongs to `parent`.
    ChangeFeed *watchChangesOfRation(const QString &rationId, QObject *parent) const
    {
        return watchChangesWhere(QStringLiteral("ration_id"), rationId, parent);
    }

private:
    // Every record whose `column` equals `value`, in backend order.
    QCoro::Task<QList<DeliveryRecord>> recordsWhere(QString column, QString value) const;
};
