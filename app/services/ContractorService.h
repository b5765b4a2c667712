#pragma once

#include <QList>
#include <QString>

#include <QCoroTask>

#include "data/models/Contractor.h"
#include "services/LiveFeed.h"
#include "services/TableService.h"

// The only code that reads and writes table `contractors`. Which families a
// contractor takes goods for is a column of the families: SubscriberService
// links and unlinks them.
class ContractorService : public TableService
{
    Q_OBJECT

public:
    explicit ContractorService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The signed-in agent's contractors kept current by the change feed, newest
    // first, without their families. Nobody signed in: an empty list that
    // never changes. The feed belongs to `parent`.
    LiveFeed<Contractor> *watchContractors(QObject *parent) const;
    // Writes a contractor of the signed-in agent; returns its id.
    QCoro::Task<QString> addContractor(QString name);
    QCoro::Task<> renameContractor(QString id, QString name);
    // The backend unlinks the contractor's families.
    QCoro::Task<> deleteContractor(QString id);
};
