#pragma once

#include "data/models/RecordReading.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One entry of a family's debt book (table debt_entries): what moved the
// debt, by how much, and what it was after.
struct DebtEntry
{
    enum class Kind
    {
        Opening, // the debt the family had when its book began
        Charge,
        Payment,
    };

    QString id;
    QString subscriberId;
    Kind kind = Kind::Charge;
    double amount = 0; // above zero
    double balanceAfter = 0;
    QDate date;
    QString note;
    QDateTime createdAt;

    // What the entry does to the balance: the amount, taken off for a payment.
    double signedAmount() const { return kind == Kind::Payment ? -amount : amount; }

    // The row must carry id, subscriber_id, kind (opening, charge or
    // payment), amount, balance_after, entry_date (YYYY-MM-DD) and
    // created_at; otherwise RecordError.
    static DebtEntry fromSupabase(const sb::Json &row);
    static QList<DebtEntry> listFromJson(const QByteArray &body);
};
