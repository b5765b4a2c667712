/*
 * Turns the text of a URL query string into a Query: columns to return, sort order, limit and
 * offset, write options and a tree of conditions. The text is cut at '&' and '=' first and
 * percent-decoded after, then each key picks the grammar its value is read with, and a key that is
 * no reserved word is taken as a column to filter on. Filters and logic groups become children of
 * one And root, groups nesting by recursion. Nothing is shared between calls; a parser returns
 * false at the first piece it cannot read, and what it had filled by then is not to be used.
 */
#include "Query.h"

#include <cctype>
#include <charconv>

namespace sbserver {
namespace {

// Accepts both letter cases and gives -1 for anything else, which percentDecode relies on to tell
// a real escape from a stray '%'.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The match is exact and case-sensitive. parseFilterValue stores an operator only after this test,
// so Filter::op holds one of these ten words after a successful parse.
bool knownOperator(std::string_view op)
{
    static const std::string_view ops[] = {"eq",  "neq", "gt", "gte",  "lt",
                                           "lte", "is",  "in", "like", "ilike"};
    for (auto o : ops)
        if (o == op)
            return true;
    return false;
}

std::string trim(std::string_view s)
{
    // The range [b, e) shrinks from both ends; text made only of spaces and tabs ends with b == e
    // and gives an empty string.
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

// A name, possibly double-quoted.
std::string unquoteName(std::string_view s)
{
    std::string t = trim(s);
    // The size test keeps a lone quote from counting as both the opening and the closing one.
    // Backslashes inside a name are left as they are, unlike in unquoteValue, and "" gives an
    // empty name.
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        return t.substr(1, t.size() - 2);
    return t;
}

// Splits on commas at parenthesis depth 0, outside double quotes.
bool splitTopLevel(std::string_view s, std::vector<std::string> &out)
{
    // Quotes and parentheses stay in the parts, so a later pass can still unquote or descend:
    // a,"b,c",(d,e) gives a, then "b,c" with its quotes, then (d,e).
    int depth = 0;
    bool quoted = false;
    std::string cur;
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (quoted) {
            // An escaped character is copied together with its backslash, so an escaped quote does
            // not end the quoted run; unquoteValue removes the backslash later.
            if (c == '\\' && i + 1 < s.size()) {
                cur += c;
                cur += s[++i];
                continue;
            }
            if (c == '"')
                quoted = false;
            cur += c;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A closing parenthesis with no opening one is refused at once; otherwise ")(" would
            // come back to depth 0 and pass the final test.
            if (--depth < 0)
                return false;
        } else if (c == ',' && depth == 0) {
            out.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    if (quoted || depth != 0)
        return false;
    // The last part has no comma after it, so it is added here. Empty text therefore gives one
    // empty part, not none, and callers that allow an empty list must test for it first.
    out.push_back(cur);
    return true;
}

// A value that may be written in double quotes with backslash escapes.
std::string unquoteValue(std::string_view s)
{
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
        std::string out;
        for (size_t i = 1; i + 1 < s.size(); ++i) {
            // The bound leaves out the closing quote: a backslash standing just before it escapes
            // nothing and is kept as a plain character.
            if (s[i] == '\\' && i + 2 < s.size())
                ++i;
            out += s[i];
        }
        return out;
    }
    return std::string(s);
}

// Reads a whole, non-negative decimal number. Trailing characters, a leading '+' and values too
// large for 64 bits all fail.
bool parseInt(std::string_view s, int64_t &v)
{
    if (s.empty())
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && v >= 0;
}

// Bounds the recursion between parseLogic and parseLogicMember, so the nesting in a request cannot
// use up the stack. The outermost group is at depth 0, so 17 levels are read and the next is
// refused.
constexpr int kMaxLogicDepth = 16;

// Declared ahead because groups and their members call each other.
bool parseLogic(std::string_view text, bool isOr, bool negate, Condition &out, QueryError &error, int depth);

// One member of a logic group: "col.op.value", "not.col.op.value",
// "or(...)", "and(...)", "not.or(...)".
bool parseLogicMember(std::string_view m, Condition &out, QueryError &error, int depth)
{
    bool negate = false;
    // The prefix is taken off before looking for a group, so "not.or(...)" and "not.col.op.value"
    // share this one path.
    if (m.substr(0, 4) == "not.") {
        negate = true;
        m.remove_prefix(4);
    }
    for (bool isOr : {true, false}) {
        std::string_view word = isOr ? "or(" : "and(";
        // Cutting one character less than the word keeps the opening parenthesis that parseLogic
        // expects: "or(a.eq.1,b.eq.2)" is passed on as "(a.eq.1,b.eq.2)".
        if (m.substr(0, word.size()) == word && !m.empty() && m.back() == ')')
            return parseLogic(m.substr(word.size() - 1), isOr, negate, out, error, depth + 1);
    }
    size_t dot = m.find('.');
    if (dot == std::string_view::npos || dot == 0) {
        error.message = "failed to parse logic tree (" + std::string(m) + ")";
        return false;
    }
    std::string column = unquoteName(m.substr(0, dot));
    std::string rest(m.substr(dot + 1));
    // The negation is put back in front of the operator, where parseFilterValue reads it:
    // "not.age.gt.5" becomes column age with "not.gt.5". Negating twice, as in "not.age.not.gt.5",
    // leaves "not" where an operator belongs and is refused.
    if (negate)
        rest = "not." + rest;
    return parseFilterValue(column, rest, out, error);
}

// text is "(member,member,...)".
bool parseLogic(std::string_view text, bool isOr, bool negate, Condition &out, QueryError &error, int depth)
{
    if (depth > kMaxLogicDepth) {
        error.message = "failed to parse logic tree: nested too deeply";
        return false;
    }
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') {
        error.message = "failed to parse logic tree (" + std::string(text) + ")";
        return false;
    }
    std::vector<std::string> parts;
    if (!splitTopLevel(text.substr(1, text.size() - 2), parts)) {
        error.message = "failed to parse logic tree (" + std::string(text) + ")";
        return false;
    }
    out = Condition{};
    out.type = isOr ? Condition::Or : Condition::And;
    out.negate = negate;
    // An empty group "()" still yields one empty member, which parseLogicMember refuses, so a
    // parsed group has at least one child.
    for (const std::string &p : parts) {
        Condition child;
        if (!parseLogicMember(p, child, error, depth))
            return false;
        out.children.push_back(std::move(child));
    }
    return true;
}

} // namespace

std::string asciiLower(std::string s)
{
    // The cast matters where char is signed: passing std::tolower a negative value other than EOF
    // is undefined.
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Reads form encoding, where '+' is a space and a real plus must come as %2B; "%41" gives 4 * 16 +
// 1 = 65, 'A'. A '%' without two hex digits after it is copied unchanged, so decoding never fails.
std::string percentDecode(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += char(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Keeps pairs in their order and repeated keys as separate pairs, which lets one column carry
// several filters. Cutting comes before decoding, so an encoded %26 or %3D stays part of its key
// or value.
std::vector<std::pair<std::string, std::string>> splitQuery(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> out;
    size_t start = 0;
    // When no '&' is left, amp is the end of the text and start moves one past it, which ends the
    // loop. Empty parts, as in "a=1&&b=2", are skipped.
    while (start <= query.size()) {
        size_t amp = query.find('&', start);
        if (amp == std::string_view::npos)
            amp = query.size();
        std::string_view part = query.substr(start, amp - start);
        if (!part.empty()) {
            size_t eq = part.find('=');
            if (eq == std::string_view::npos)
                out.emplace_back(percentDecode(part), std::string());
            else
                out.emplace_back(percentDecode(part.substr(0, eq)), percentDecode(part.substr(eq + 1)));
        }
        start = amp + 1;
    }
    return out;
}

// Reads "op.value" or "not.op.value" into a Leaf condition. The column is stored as given, without
// checking that it exists.
bool parseFilterValue(const std::string &column, std::string_view value, Condition &out, QueryError &error)
{
    out = Condition{};
    out.type = Condition::Leaf;
    out.filter.column = column;
    if (value.substr(0, 4) == "not.") {
        out.negate = true;
        value.remove_prefix(4);
    }
    // Only the first dot separates, so the value may hold dots itself: "eq.3.5" is operator eq
    // with value 3.5.
    size_t dot = value.find('.');
    std::string_view op = value.substr(0, dot);
    if (dot == std::string_view::npos || !knownOperator(op)) {
        error.message = "failed to parse filter (" + std::string(value) + ")";
        error.details = "unknown or missing operator";
        return false;
    }
    out.filter.op = std::string(op);
    std::string_view v = value.substr(dot + 1);
    if (op == "in") {
        if (v.size() < 2 || v.front() != '(' || v.back() != ')') {
            error.message = "failed to parse filter (" + std::string(value) + ")";
            error.details = "in needs a parenthesised list";
            return false;
        }
        std::vector<std::string> items;
        std::string_view inner = v.substr(1, v.size() - 2);
        // "in.()" is a valid list of nothing; without this test the splitter would make it a list
        // holding one empty string.
        if (!inner.empty()) {
            if (!splitTopLevel(inner, items)) {
                error.message = "failed to parse filter (" + std::string(value) + ")";
                return false;
            }
        }
        for (const std::string &item : items)
            out.filter.list.push_back(unquoteValue(item));
        return true;
    }
    if (op == "is") {
        // Checked before unquoting, so a quoted "null" is refused.
        if (v != "null" && v != "true" && v != "false" && v != "unknown" && v != "not_null") {
            error.message = "failed to parse filter (" + std::string(value) + ")";
            error.details = "is takes null, true, false or unknown";
            return false;
        }
    }
    out.filter.value = unquoteValue(v);
    return true;
}

bool parseQuery(std::string_view query, Query &q, QueryError &error)
{
    q = Query{};
    // The root is an And, so "age=gte.5&age=lt.10" asks for both. Repeated select and order keys
    // add to their lists, while a repeated limit, offset, on_conflict or columns replaces the
    // earlier one.
    q.where.type = Condition::And;
    for (auto &[key, value] : splitQuery(query)) {
        if (key == "select") {
            std::vector<std::string> parts;
            if (!splitTopLevel(value, parts)) {
                error.message = "failed to parse select parameter (" + value + ")";
                return false;
            }
            for (const std::string &raw : parts) {
                std::string p = trim(raw);
                // Embedded tables, JSON paths and casts are turned away here, even inside quotes.
                // With "::" gone, a colon outside quotes can only separate an alias.
                if (p.empty() || p.find_first_of("()") != std::string::npos ||
                    p.find("->") != std::string::npos || p.find("::") != std::string::npos) {
                    error.message = "failed to parse select parameter (" + value + ")";
                    error.details = "only plain column names are served";
                    return false;
                }
                SelectItem item;
                size_t colon = std::string::npos;
                bool quoted = false;
                for (size_t i = 0; i < p.size(); ++i) {
                    if (p[i] == '"')
                        quoted = !quoted;
                    else if (p[i] == ':' && !quoted) {
                        colon = i;
                        break;
                    }
                }
                // The alias comes first: "name:full_name" reads column full_name and returns it as
                // name. Without one, the column is its own alias.
                if (colon != std::string::npos) {
                    item.alias = unquoteName(std::string_view(p).substr(0, colon));
                    item.column = unquoteName(std::string_view(p).substr(colon + 1));
                } else {
                    item.column = unquoteName(p);
                    item.alias = item.column;
                }
                if (item.column.empty() || item.alias.empty()) {
                    error.message = "failed to parse select parameter (" + value + ")";
                    return false;
                }
                q.select.push_back(std::move(item));
            }
        } else if (key == "order") {
            std::vector<std::string> parts;
            if (!splitTopLevel(value, parts)) {
                error.message = "failed to parse order (" + value + ")";
                return false;
            }
            for (const std::string &p : parts) {
                std::vector<std::string> bits;
                std::string cur;
                bool quoted = false;
                for (char c : p) {
                    if (c == '"')
                        quoted = !quoted;
                    if (c == '.' && !quoted) {
                        bits.push_back(cur);
                        cur.clear();
                    } else {
                        cur += c;
                    }
                }
                bits.push_back(cur);
                OrderItem o;
                o.column = unquoteName(bits[0]);
                // At most a column and two modifiers: "name.desc.nullslast" is accepted. The
                // direction must come directly after the column, so "name.nullslast.desc" is
                // refused.
                bool ok = !o.column.empty() && bits.size() <= 3;
                for (size_t i = 1; ok && i < bits.size(); ++i) {
                    const std::string &b = bits[i];
                    if (b == "asc" && i == 1)
                        o.descending = false;
                    else if (b == "desc" && i == 1)
                        o.descending = true;
                    else if (b == "nullsfirst")
                        o.nulls = OrderItem::First;
                    else if (b == "nullslast")
                        o.nulls = OrderItem::Last;
                    else
                        ok = false;
                }
                if (!ok) {
                    error.message = "failed to parse order (" + value + ")";
                    return false;
                }
                q.order.push_back(std::move(o));
            }
        } else if (key == "limit" || key == "offset") {
            // Left unset on purpose: it is read only once parseInt has succeeded.
            int64_t n;
            if (!parseInt(value, n)) {
                error.message = "failed to parse " + key + " parameter (" + value + ")";
                return false;
            }
            (key == "limit" ? q.limit : q.offset) = n;
        } else if (key == "on_conflict" || key == "columns") {
            std::vector<std::string> parts;
            if (!splitTopLevel(value, parts)) {
                error.message = "failed to parse " + key + " parameter (" + value + ")";
                return false;
            }
            std::vector<std::string> names;
            for (const std::string &p : parts) {
                std::string n = unquoteName(p);
                if (n.empty()) {
                    error.message = "failed to parse " + key + " parameter (" + value + ")";
                    return false;
                }
                names.push_back(std::move(n));
            }
            (key == "on_conflict" ? q.onConflict : q.columns) = std::move(names);
        } else if (key == "or" || key == "and" || key == "not.or" || key == "not.and") {
            Condition c;
            // Of the four keys let in here, just "or" and "not.or" end in 'r', so the last letter
            // tells the group's kind.
            bool negate = key.substr(0, 4) == "not.";
            if (!parseLogic(value, key.back() == 'r', negate, c, error, 0))
                return false;
            q.where.children.push_back(std::move(c));
        } else {
            // The reserved words above are matched first, so a column named, say, limit can be
            // filtered only inside a group: "and=(limit.eq.5)".
            Condition c;
            if (!parseFilterValue(key, value, c, error))
                return false;
            q.where.children.push_back(std::move(c));
        }
    }
    return true;
}

// Reads one "column=op.value" filter, with no percent-decoding. Negation and the operators is,
// like and ilike are refused, and out is written only on success; the parser's error text is
// dropped.
bool parseRealtimeFilter(std::string_view text, Filter &out)
{
    size_t eq = text.find('=');
    if (eq == std::string_view::npos || eq == 0)
        return false;
    Condition c;
    QueryError err;
    if (!parseFilterValue(std::string(text.substr(0, eq)), text.substr(eq + 1), c, err) || c.negate)
        return false;
    static const std::string_view ops[] = {"eq", "neq", "gt", "gte", "lt", "lte", "in"};
    for (auto o : ops)
        if (c.filter.op == o) {
            out = c.filter;
            return true;
        }
    return false;
}

} // namespace sbserver
