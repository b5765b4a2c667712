#pragma once

#include "data/models/Item.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// The two snapshots of one ration: its materials and its families as they were
// when it was recorded.
struct RationSnapshots
{
    sb::Json items = sb::Json::object(); // item id -> {name, adultQuota, childQuota, unit}
    QList<Subscriber> families;
};

// What the agent entered for a new ration.
struct NewRation
{
    QString userId;
    sb::Json itemQuantities = sb::Json::object(); // item id -> whole number received
    QString rationNumber;                         // trimmed
    QString rationDate;                           // local ISO-8601 text without zone
    QString yearMonth;                            // "yyyy-MM"
    // What the agent saw of each material when the batch arrived: item id ->
    // text; only the materials with a note. Not written when empty.
    sb::Json arrivalNotes = sb::Json::object();
};

// The only code that reads and writes table `rations`.
//
// A ration's snapshots never change after it is recorded (a correction writes
// its quantities only), and the family snapshot holds every family of the
// agent: lists of rations read the light columns, the snapshots of one ration
// are read on demand and kept, and a screen that needs one family's entry asks
// the backend for that entry alone.
class RationService : public TableService
{
    Q_OBJECT

public:
    explicit RationService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Every column but the two snapshots.
    static const QString lightColumns;
    // How many rations' snapshots are kept (the latest used stay), and how
    // many families they may hold in all: a ration of 100,000 families is
    // some 70 MB as records, so a snapshot past this is read when asked for,
    // never kept.
    static constexpr int snapshotCacheSize = 4;
    static constexpr qsizetype snapshotCacheFamilies = 25000;

    // Light rations (snapshots empty) of the signed-in agent, newest created first.
    QCoro::Task<QList<Ration>> rationsNewestFirst() const;
    // The latest created ration, light; none when the agent has none.
    QCoro::Task<std::optional<Ration>> latestRation() const;
    // The agent's light rations of month `yearMonth` numbered `number`.
    QCoro::Task<QList<Ration>> rationsNumbered(QString number, QString yearMonth) const;
    // One ration of the agent as it stands now, light; none when it is gone.
    QCoro::Task<std::optional<Ration>> rationById(QString rationId) const;
    // Its id only, for screens that only filter by it.
    QCoro::Task<std::optional<QString>> latestRationId() const;
    // Light rations whose date is in [from, until), by date.
    QCoro::Task<QList<Ration>> rationsDatedBetween(QDateTime from, QDateTime until) const;

    // The snapshots of ration `rationId`, from the cache when it holds them.
    // A ration the agent cannot read fails with PGRST116.
    QCoro::Task<RationSnapshots> snapshots(QString rationId);
    // The family `subscriberId` as the ration's family snapshot holds it (its
    // first entry with that id); none when the snapshot has no such entry.
    // Served from the cache when the snapshots are there.
    QCoro::Task<std::optional<Subscriber>> familyEntry(QString rationId, QString subscriberId) const;

    // The materials snapshot of ration `rationId` alone (a few dozen entries),
    // from the cache when it holds the ration's snapshots. A ration the agent
    // cannot read fails with PGRST116.
    QCoro::Task<sb::Json> itemsSnapshot(QString rationId) const;

    // Writes a new ration (a row with its snapshots); returns its id.
    QCoro::Task<QString> addRation(sb::Json row);
    // The row of a new ration: exactly user_id, itemQuantities, rationNumber,
    // rationDate, yearMonth, items_snapshot (each material's name, quotas as
    // decimals, unit, in the list's order) and subscribers_snapshot (each
    // family's snapshot entry, in the list's order).
    static sb::Json newRationRow(const NewRation &ration, const QList<Item> &items,
                                 const QList<Subscriber> &families);
    // The same row as JSON text, byte for byte newRationRow(...).dump(),
    // written straight from the records (no JSON tree of every family) in
    // pieces of about `pieceBytes`, for a body sent as it is.
    static QList<QByteArray> newRationBody(const NewRation &ration, const QList<Item> &items,
                                           const QList<Subscriber> &families,
                                           qsizetype pieceBytes = 256 * 1024);
    // Writes a new ration with the snapshots of `items` and `families`;
    // returns its id. The row is built off the UI thread (it carries every
    // family), and the snapshots just written are kept as the new ration's,
    // so the dashboard that follows does not read them back.
    QCoro::Task<QString> recordRation(NewRation ration, QList<Item> items, QList<Subscriber> families);
    // Replaces the quantities received; quantitiesCorrected() follows.
    QCoro::Task<> updateQuantities(QString rationId, sb::Json itemQuantities);
    // The persons of the ration's families snapshot (each family's members
    // plus one), reckoned by the backend: what the ration's dues are counted
    // on. A ration the agent cannot read fails with PGRST116.
    QCoro::Task<int> personsOfRation(QString rationId) const;
    // The ration's arrival notes (item id -> text), empty when it has none.
    QCoro::Task<sb::Json> arrivalNotes(QString rationId) const;
    // Closes the ration (close_ration): the backends then refuse every write
    // that names it; stateChanged() follows.
    QCoro::Task<> closeRation(QString rationId);
    // Reopens a closed ration for `reason` (reopen_ration; a reason of blanks
    // alone is refused by the backend); stateChanged() follows.
    QCoro::Task<> reopenRation(QString rationId, QString reason);
    // Removes the ration and, with it in the same transaction, every delivery
    // record of it (the records refer to the ration with a cascading key in
    // both backends): one request, so a failure leaves both in place.
    QCoro::Task<> deleteRation(QString rationId);

    // What the cache holds of `rationId` (tests).
    bool hasCachedSnapshots(const QString &rationId) const { return m_cache.contains(rationId); }

    // Light rations (snapshots empty) of the signed-in agent, latest ration
    // date first.
    QCoro::Task<QList<Ration>> rationsByDateNewestFirst() const;

    // The light columns and the materials snapshot (a few dozen entries per
    // ration), never the families snapshot: what a family's page reads of
    // every ration.
    static const QString withItemsColumns;
    // The agent's rations with their materials snapshot (families snapshot
    // left empty), newest dated first. Decoded off the UI thread.
    QCoro::Task<QList<Ration>> rationsWithItemsByDate() const;

Q_SIGNALS:
    // A correction was stored: lists that hold the ration follow it.
    void quantitiesCorrected(const QString &rationId, const sb::Json &itemQuantities);
    // A ration was closed or reopened: screens that show it read it again.
    void stateChanged(const QString &rationId, bool closed);

private:
    void remember(const QString &rationId, const RationSnapshots &snapshots);

    QHash<QString, RationSnapshots> m_cache;
    QList<QString> m_recent; // ids, least recently used first

public:
    // One ration, light, with its materials snapshot but without its family
    // snapshot (what one family's receipt needs of it). A ration the agent
    // cannot read fails with PGRST116.
    QCoro::Task<Ration> rationWithItems(QString rationId) const;
};
