#pragma once

#include "data/models/DebtEntry.h"
#include "services/TableService.h"

#include <QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

// The only code that reads table `debt_entries` (the families' debt books).
// Nobody writes an entry: the backend writes one with every change of a
// family's debt (the debt card's save, an import, a new family), and the
// book's own payments and charges go through its procedure, which moves the
// debt by the amount from what is stored.
class DebtService : public TableService
{
    Q_OBJECT

public:
    explicit DebtService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // The family's entries, newest first.
    QCoro::Task<QList<DebtEntry>> entriesOf(QString familyId) const;

    // A payment (`payment` true) or a charge of `amount` (> 0) dated `date`
    // (invalid: today) with `note` (empty: none). Returns the family's new
    // debt.
    QCoro::Task<double> addEntry(QString familyId, bool payment, double amount, QDate date, QString note);
};
