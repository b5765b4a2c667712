#pragma once

#include <QObject>
#include <QString>

// The family list filters, in this order.
namespace FilterOptions {
Q_NAMESPACE
enum class FilterOption
{
    all,
    delivered,
    notDelivered,
    debtors,
    suspended
};
Q_ENUM_NS(FilterOption)
} // namespace FilterOptions

using FilterOption = FilterOptions::FilterOption;

// The `get_filtered_subscribers` value of a filter: "delivered", "not_delivered",
// or empty for the filters computed without the procedure.
QString filterOptionProcedureValue(FilterOption option);
