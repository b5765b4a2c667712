#pragma once

// The debt book: every change of a family's debt is an entry (a charge, a
// payment, or the opening balance of a debt older than the book), and the
// family's debt_amount is always its entries summed, charges and openings
// less payments. Whatever writes debt_amount (the table API, an import, the
// demo, a procedure) leaves the book to this file within the same
// transaction: the entry written is the difference between the stored debt
// and what the entries already sum to, so two computers saving the debt card
// at once each record what they changed against what the other left.

#include "Db.h"

#include <string>
#include <vector>

namespace sbserver {

struct ChangeEvent;
struct Context;
struct HttpRequest;
struct Table;

namespace debtbook {

const Table &table();

// The day an entry is dated when nobody chose one: today in Iraq (UTC+3, no
// summer time), as YYYY-MM-DD.
std::string today();

// Whether `text` is a calendar date written YYYY-MM-DD; `outOfRange` tells a
// well-formed text naming no day (2027-02-30) from one of another shape.
bool validDate(const std::string &text, bool &outOfRange);

// Writes the entry that brings family `subscriberId`'s entries to its stored
// debt; nothing when they already sum to it or the family is gone. `arrived`:
// the family came with this write, so a debt it has is one it already owed
// (an opening balance); otherwise what was added is a charge. Runs in the
// caller's transaction; returns the row written (empty when none).
Row reconcile(Db &db, const std::string &subscriberId, bool arrived, const std::string &actor,
              const std::string &installation);

// One entry of `kind` (charge or payment) that moves the family's debt by
// `amount` (> 0): the new balance is the stored one plus or less the amount,
// read and written inside the caller's transaction. Returns the entry and the
// family's row before and after.
struct Moved
{
    Row entry;
    Row familyBefore;
    Row familyAfter;
};
Moved moveBalance(Db &db, const std::string &subscriberId, const std::string &kind, const Bound &amount,
                  const std::string &date, const Bound &note, const std::string &actor,
                  const std::string &installation);

// The entries a request's changes to families call for, appended to `events`
// (so the change record and the live feeds carry them) before it commits.
void recordChanges(Context &c, const HttpRequest &r, std::vector<ChangeEvent> &events);

} // namespace debtbook
} // namespace sbserver
