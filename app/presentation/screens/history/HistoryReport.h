#pragma once

// The archive's rules, free of any screen or backend: which rations belong to
// a month, how a ration and a delivery date read, which families a ration's
// report holds and in what order, which of them a search keeps, and what a
// family was entitled to.

#include "data/models/Ration.h"
#include "data/models/Subscriber.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace history {

// One line of the report: a family as the ration's snapshot holds it and,
// when it received the ration, the time its delivery record was written.
struct HistoryResult
{
    Subscriber family;
    QDateTime deliveredAt; // invalid: not delivered

    bool delivered() const { return deliveredAt.isValid(); }
};

// A month as a half-open range of local time: from its first moment up to,
// not including, the first moment of the next month. A closed range ending
// at 23:59:59.000 would leave out a ration dated in the last second after its
// first millisecond, and a kept date carries its fraction.
struct MonthRange
{
    QDateTime from;
    QDateTime until;
};
MonthRange monthRange(int year, int month);

// The month as the month button shows it: its Iraqi Arabic name and its year
// ("أيار ٢٠٢٤").
QString monthTitle(int year, int month);

// A drop-down entry: "حصة رقم: 3 - بتاريخ 2024/05/15".
QString rationLabel(const Ration &ration);

// A delivery date in Arabic day/month/year, from the stored time as it is
// (its own offset, no change of zone).
QString deliveryDate(const QDateTime &at);

// The row's second line: "تم التسليم بتاريخ: …" or "لم يستلم".
QString deliveryStatus(const HistoryResult &result);

// Every family of the snapshot (a delivery record of a family outside it is
// not shown), with its delivery time when `deliveredAt` has its id, sorted by
// the head of household's name character by character; families of the same
// name keep their snapshot order.
QList<HistoryResult> buildResults(const QList<Subscriber> &snapshot,
                                  const QHash<QString, QDateTime> &deliveredAt);

// The search: the name in lower case contains the query in lower case, or the
// card number contains the query as typed. An empty query keeps every family.
bool matches(const Subscriber &family, const QString &query);

// One line per material of the ration's materials snapshot, in its order:
// "• <name>: <adult quota × persons, one decimal> <unit>".
QStringList entitlementLines(const sb::Json &itemsSnapshot, int familySize);

} // namespace history
