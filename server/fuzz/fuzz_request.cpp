// libFuzzer target: the request query-string parser, the realtime filter
// parser and the JSON body reader, fed arbitrary bytes.

#include "Json.h"
#include "Query.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Visits a parsed value and what it holds, depth first, and traps when a string fails its round
// trip or the nesting runs too deep. The values come out of a successful parse, so a trap here
// points at the JSON code rather than at bad input.
void walk(const sbserver::json::Value &v, int depth)
{
    using namespace sbserver::json;
    // The top value has depth 0, so the trap fires at the 301st level of nesting below it.
    if (depth > 300)
        __builtin_trap();
    if (v.kind == Kind::String) {
        std::string s = decodeString(v.raw);
        std::string again;
        appendString(again, s);
        Value back;
        if (!parse(again, back) || decodeString(back.raw) != s)
            __builtin_trap(); // what is written must read back the same
    } else if (v.kind == Kind::Object) {
        std::vector<std::pair<std::string, Value>> m;
        members(v, m);
        for (auto &[k, x] : m)
            walk(x, depth + 1);
    } else if (v.kind == Kind::Array) {
        std::vector<Value> e;
        elements(v, e);
        for (auto &x : e)
            walk(x, depth + 1);
    } else if (v.kind == Kind::Number) {
        (void)isIntegerLiteral(v.raw);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A view over the fuzzer's bytes with no terminating zero: the parsers must stop at size.
    std::string_view text(reinterpret_cast<const char *>(data), size);

    sbserver::json::Value v;
    std::string error;
    if (sbserver::json::parse(text, v, &error))
        walk(v, 0);

    sbserver::Query q;
    sbserver::QueryError qe;
    (void)sbserver::parseQuery(text, q, qe);

    sbserver::Filter f;
    (void)sbserver::parseRealtimeFilter(text, f);
    return 0;
}
