#pragma once

#include "data/models/Contractor.h"
#include "services/LiveFeed.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

// The only code that reads and writes table `contractors`. Which families a
// contractor takes goods for is a column of the families: SubscriberService
// links and unlinks them; the two reads of families by contractor are here,
// with the contractors they serve.
class ContractorService : public TableService
{
    Q_OBJECT

public:
    explicit ContractorService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The signed-in agent's contractors kept current by the change feed, newest
    // first, without their families. Nobody signed in: an empty list that
    // never changes. The feed belongs to `parent`.
    LiveFeed<Contractor> *watchContractors(QObject *parent) const;
    // `contractors` with their linked families filled in, every column, in
    // backend order per contractor: one read for all of them (none when the
    // list is empty), grouped here. Decoded off the UI thread.
    QCoro::Task<QList<Contractor>> withFamilies(QList<Contractor> contractors) const;
    // The families the agent may give contractor `contractorId` (empty: a
    // new contractor): active ones without a contractor or linked to this
    // one, by head-of-household name, empty names last.
    QCoro::Task<QList<Subscriber>> availableFamilies(QString contractorId) const;
    // The contractor's name of every family of the agent linked to one:
    // family id -> name (two small reads: the contractors, then the links).
    QCoro::Task<QHash<QString, QString>> contractorNamesOfFamilies() const;

    // Writes a contractor of the signed-in agent; returns its id.
    QCoro::Task<QString> addContractor(QString name);
    QCoro::Task<> renameContractor(QString id, QString name);
    // The backend unlinks the contractor's families.
    QCoro::Task<> deleteContractor(QString id);
};
