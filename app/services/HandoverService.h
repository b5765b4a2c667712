#pragma once

#include "services/TableService.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// Who collected a hand-over: the head of household (the default), one of
// the family's collectors, another person named at the counter, or a
// contractor. Sent with each row of a merge as collected_by; the backend
// checks it and keeps the name of that moment.
struct CollectedBy
{
    enum class Kind
    {
        Head,
        Collector,
        Other,
        Contractor
    };
    Kind kind = Kind::Head;
    QString collectorId;  // Collector
    QString name;         // Other: as typed; elsewhere what the screen showed
    QString contractorId; // Contractor

    static QString kindName(Kind kind); // as sent and stored: head, collector, other, contractor
    static Kind kindOf(const QString &name);
    // The object a merge row carries.
    sb::Json json() const;
};

// One hand-over of a family (table handovers), written by the backend with
// the merge or the undo that made it.
struct Handover
{
    QString id;
    QString subscriberId;
    QString rationId;
    bool takenBack = false; // the undo of a hand-over, not one
    CollectedBy::Kind kind = CollectedBy::Kind::Head;
    QString collectedName; // as it was at that moment
    QString collectorId;   // empty once the collector was removed
    QString contractorId;
    bool viaContractor = false;
    sb::Json items = sb::Json::object(); // what was handed (or taken back): item id -> entry
    QDateTime at;
};
Q_DECLARE_TYPEINFO(Handover, Q_RELOCATABLE_TYPE);

// The only code that reads table `handovers`. Nobody writes it but the
// backend's merge and undo.
class HandoverService : public TableService
{
    Q_OBJECT

public:
    explicit HandoverService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The family's hand-overs, newest first.
    QCoro::Task<QList<Handover>> handoversOfFamily(QString subscriberId) const;
    // The last hand-over (not a taking back) of one ration to one family, if any.
    QCoro::Task<std::optional<Handover>> lastHandover(QString rationId, QString subscriberId) const;

    static Handover fromRow(const sb::Json &row);
};
