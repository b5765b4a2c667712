#pragma once

// The pure rules of a family's page: which rations the family can still be
// given and which it has received in full, and how its numbers are written.

#include "data/models/Ration.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace familyrations {

struct Split
{
    QList<int> ready; // indexes into the rations, in their order
    QList<int> completed;
};

// `deliveredCounts` holds, for each ration that has a record of the family,
// how many materials that record names (0 for an empty or missing map).
// Rations recorded before the family was registered are offered neither way
// (to the microsecond: both are often written within one millisecond).
// A ration is completed when its materials snapshot is not empty and the
// record names at least as many materials; only the counts are compared.
Split split(const QList<Ration> &rations, const QHash<QString, int> &deliveredCounts,
            const QDateTime &familyCreatedAt, int familyCreatedAtMicros = 0);

// A quantity due: no decimals when whole, else exactly one (rounded).
QString quantityText(double value);

// The debt as the amount field shows it: always with a fractional part
// (0.0, 2500.0, 1500.5).
QString debtText(double amount);

// The amount field read as a number (typed::readNumber, a sign allowed): an
// empty (or blank) text is 0; a text the reader refuses gives none. The check
// and the save both read the field through this.
std::optional<double> readDebt(const QString &text);

} // namespace familyrations
