/*
 * Tells by exact name which tables and columns the closed-ration lock covers; it keeps no state
 * and touches no data.
 */
#include "RationLock.h"

#include "Schema.h"

namespace sbserver::rationlock {

bool guarded(const Table &t)
{
    return t.name == "monthly_deliveries" || t.name == "stock_adjustments";
}

bool stateColumn(std::string_view column)
{
    return column == "closed_at" || column == "closed_by" || column == "reopened_at" ||
           column == "reopened_by" || column == "reopen_reason";
}

} // namespace sbserver::rationlock
