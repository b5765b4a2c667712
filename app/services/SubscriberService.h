#pragma once

#include "data/models/FilterOption.h"
#include "data/models/Subscriber.h"
#include "services/LiveFeed.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// The only code that reads and writes table `subscribers` (the families).
class SubscriberService : public TableService
{
    Q_OBJECT

public:
    explicit SubscriberService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // What a family row is written from; texts are stored trimmed.
    struct Fields
    {
        QString userId;
        QString name;
        QString phone;
        QString cardNumber;
        int persons = 1;
        QString status = QStringLiteral("active");
        QString notes;
        std::optional<double> debt; // left out: the column keeps what it has
    };
    // The one builder of a family row: the form writes with it, and so do the
    // tests' fixtures, so both write what a family really looks like.
    static sb::Json row(const Fields &fields);

    // The signed-in agent's families that are not archived, kept current by
    // the change feed, in name order (code point by code point). Nobody signed
    // in: an empty list that never changes. The feed belongs to `parent`.
    LiveFeed<Subscriber> *watchListedFamilies(QObject *parent) const;
    // The families that did or did not receive the whole ration `rationId`
    // (`filter` is delivered or notDelivered), by the backend's procedure.
    QCoro::Task<QList<Subscriber>> familiesByDelivery(FilterOption filter, QString rationId) const;
    // Every family of the agent that is not archived, in backend order.
    QCoro::Task<QList<Subscriber>> listedFamilies() const;
    // The agent's listed families (not archived) whose ration card number is
    // `cardNumber` in any of its digit shapes (Western, Arabic-Indic, Eastern),
    // blanks around it ignored.
    QCoro::Task<QList<Subscriber>> familiesWithCard(QString cardNumber) const;
    // The families the agent serves this month (status active or suspended),
    // every column, in backend order.
    QCoro::Task<QList<Subscriber>> servedFamilies() const;

    // The agent's families that owe (a debt above 0) and are not archived,
    // the largest debt first; equal debts by head-of-household name.
    QCoro::Task<QList<Subscriber>> debtors() const;

    // Every family of the agent whatever its status, every column, in backend
    // order (what a new ration freezes). Decoded off the UI thread.
    QCoro::Task<QList<Subscriber>> everyFamily() const;

    // A family an import changes: its id, what it becomes, and which columns
    // of row() change (every other column stays as it is).
    struct Change
    {
        QString id;
        Fields fields;
        QStringList columns;
    };
    struct ImportCounts
    {
        int added = 0;
        int updated = 0;
    };
    // Adds the families `added` (as the signed-in agent's) and applies
    // `changed`, in one call that is one transaction on either backend: all
    // of it, or on a failure none. The rows are built with row() and written
    // out off the UI thread (5,000 families are one call).
    QCoro::Task<ImportCounts> importFamilies(QList<Fields> added, QList<Change> changed);

    QCoro::Task<> addFamily(sb::Json row);
    QCoro::Task<> updateFamily(QString id, sb::Json row);
    // Links the families `ids` to contractor `contractorId`, or unlinks them
    // when it is empty; one request for all of them, none when `ids` is empty.
    QCoro::Task<> setContractor(QStringList ids, QString contractorId);
    // Removal keeps the family's history: the row is archived (status inactive).
    QCoro::Task<> archiveFamily(QString id);

    // Stores the family's debt: `notes` exactly as given.
    QCoro::Task<> setDebt(QString id, double amount, QString notes);
    // Lifts a suspension: the family is active again.
    QCoro::Task<> activateFamily(QString id);
    // One family of the agent by id, every column (a printed receipt takes
    // its name, card number and debt as they are now). A family the agent
    // cannot read fails with PGRST116.
    QCoro::Task<Subscriber> familyById(QString id) const;
    // The agent's family that is not archived and holds ration card `cardNumber`
    // (as stored, trimmed); none when no such family. With several, the one
    // added first.
    QCoro::Task<std::optional<Subscriber>> familyByCard(QString cardNumber) const;
};
