#pragma once

// The query string of a REST request: selected columns, filters (with and/or/
// not groups), order, limit, offset, on_conflict and columns. Parsing only:
// names are checked against the schema by the caller. No Qt here (fuzzed).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbserver {

struct Filter
{
    std::string column;
    std::string op;                // eq neq gt gte lt lte is in like ilike
    std::string value;             // for every operator but in
    std::vector<std::string> list; // for in
};

struct Condition
{
    enum Type
    {
        Leaf,
        And,
        Or
    } type = And;
    bool negate = false;
    Filter filter;                   // Leaf
    std::vector<Condition> children; // And, Or
};

struct SelectItem
{
    std::string alias;  // output name; the column name when no alias was given
    std::string column; // "*" for every column
};

struct OrderItem
{
    std::string column;
    bool descending = false;
    enum Nulls
    {
        Default,
        First,
        Last
    } nulls = Default;
};

struct Query
{
    std::vector<SelectItem> select; // empty: every column
    Condition where;                // an And of every filter
    std::vector<OrderItem> order;
    std::optional<int64_t> limit;
    std::optional<int64_t> offset;
    std::optional<std::vector<std::string>> onConflict;
    std::optional<std::vector<std::string>> columns;
    std::vector<std::pair<std::string, std::string>> other; // unknown keys, decoded
};

struct QueryError
{
    std::string code = "PGRST100";
    std::string message;
    std::string details;
};

std::string percentDecode(std::string_view s);
// ASCII lower case: header names, e-mail addresses, keywords.
std::string asciiLower(std::string s);
std::vector<std::pair<std::string, std::string>> splitQuery(std::string_view query);

// Parses the whole query string. Keys that are not reserved words become
// column filters.
bool parseQuery(std::string_view query, Query &out, QueryError &error);

// Parses one filter value such as "eq.5", "not.in.(a,b)" or "is.null".
bool parseFilterValue(const std::string &column, std::string_view value, Condition &out, QueryError &error);

// A realtime subscription filter: "column=op.value".
bool parseRealtimeFilter(std::string_view text, Filter &out);

} // namespace sbserver
