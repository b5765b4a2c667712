#pragma once

#include "services/TableService.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

// One person a family allows to collect its ration (table family_collectors).
struct FamilyCollector
{
    QString id;
    QString subscriberId;
    QString name;
    QString relation; // ابن، زوجة، جار ...; may be empty
    QString phone;
    QString idNumber; // the identity document's number
    QString note;
    QDate validUntil; // invalid: no end

    // Past its last day on `today`: still offered at the counter, with a warning.
    bool expiredOn(const QDate &today) const { return validUntil.isValid() && validUntil < today; }
};
Q_DECLARE_TYPEINFO(FamilyCollector, Q_RELOCATABLE_TYPE);

// The only code that reads and writes table `family_collectors`: the people
// each family allows to collect for it. The backend keeps them with the
// family and lets an agent reach his own families' only.
class CollectorService : public TableService
{
    Q_OBJECT

public:
    explicit CollectorService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Every collector of one family, in the order they were added.
    QCoro::Task<QList<FamilyCollector>> collectorsOfFamily(QString subscriberId) const;
    // Writes a new collector of the signed-in agent; returns it as stored.
    QCoro::Task<FamilyCollector> addCollector(FamilyCollector collector);
    // Writes every field but the family of the collector `collector.id`.
    QCoro::Task<> updateCollector(FamilyCollector collector);
    QCoro::Task<> removeCollector(QString id);

    // The row written for `collector`: its fields, empty texts as null.
    static sb::Json row(const FamilyCollector &collector);
    static FamilyCollector fromRow(const sb::Json &row);
};
