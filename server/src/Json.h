#pragma once

// A small JSON reader that keeps every value as the exact bytes it was sent
// with, so that JSON columns come back with their key order and number forms
// untouched. No Qt here: the fuzz target compiles this file on its own.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sbserver::json {

enum class Kind
{
    Null,
    True,
    False,
    Number,
    String,
    Object,
    Array
};

struct Value
{
    Kind kind = Kind::Null;
    std::string_view raw; // the value's own bytes, quotes and brackets included
};

// Parses one complete JSON document (surrounding blanks allowed). On failure
// returns false and sets `error` to a short English description.
bool parse(std::string_view text, Value &out, std::string *error = nullptr);

// Splits an already parsed object or array into its parts (raw spans of the
// parsed text; no second validation needed).
bool members(const Value &object, std::vector<std::pair<std::string, Value>> &out);
bool elements(const Value &array, std::vector<Value> &out);

// Decodes the raw text of a parsed string value (with its quotes).
std::string decodeString(std::string_view raw);

// Appends `s` as a JSON string literal, quotes included.
void appendString(std::string &out, std::string_view s);

// True when the raw number has neither fraction nor exponent.
bool isIntegerLiteral(std::string_view raw);

} // namespace sbserver::json
