/*
 * Checks JSON text in one recursive pass, then hands its parts out lazily as views. parse() drives
 * Parser::value(), which reports only the kind and byte span of the outermost value; nested values
 * are validated and dropped, so no tree is built. members() and elements() later go over such a
 * span through walk() and skipValue(), which trust that earlier check and split one level per
 * call. The views point into the caller's text, so that text has to outlive every Value taken from
 * it. decodeString() and appendString() translate between string literals and plain bytes.
 */
#include "Json.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace sbserver::json {
namespace {

// Containers sit at depths 0 to 199, so 200 nested brackets pass and the 201st is refused. The
// limit bounds the recursion between value() and container(), and with it the stack one input can
// use.
constexpr int kMaxDepth = 200;

// A cursor over the text. Each reading method starts at pos and on success leaves it just past
// what it consumed; on failure it returns false and the whole parse stops there.
struct Parser
{
    std::string_view s;
    size_t pos = 0;
    std::string err;

    // Keeps only the first message and always returns false, so callers can report and leave in
    // one statement. The offset is wherever pos stands at the time, which may be the start of the
    // faulty part and not the exact byte.
    bool fail(const char *what)
    {
        if (err.empty())
            err = std::string(what) + " at offset " + std::to_string(pos);
        return false;
    }
    void blanks()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }
    bool literal(std::string_view word)
    {
        // substr shortens at the end of the text, so a cut-off "nul" compares unequal without
        // reading past the end. What follows the word is left to the caller: in "nullx" the x is
        // refused by parse() or container().
        if (s.substr(pos, word.size()) != word)
            return fail("invalid literal");
        pos += word.size();
        return true;
    }
    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }
    // Sets v on the failing paths too: the optimiser cannot always follow a
    // false return through fail() and then warns that v may be read unset.
    bool hex4(unsigned &v)
    {
        v = 0;
        if (pos + 4 > s.size())
            return fail("short unicode escape");
        for (int i = 0; i < 4; ++i) {
            int h = hex(s[pos + i]);
            if (h < 0)
                return fail("bad unicode escape");
            v = v * 16 + unsigned(h);
        }
        // Moved only after all four digits pass, so an error's offset points at the first digit of
        // the escape.
        pos += 4;
        return true;
    }
    // One UTF-8 sequence, well formed (no overlongs, no surrogates).
    bool utf8()
    {
        auto c = static_cast<unsigned char>(s[pos]);
        int n;
        uint32_t cp;
        if (c < 0x80) {
            ++pos;
            return true;
        } else if ((c & 0xE0) == 0xC0) {
            // n counts the continuation bytes after the lead byte, and cp starts with the lead
            // byte's payload bits.
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else
            return fail("invalid UTF-8");
        // pos + n is the index of the last byte needed. A three-byte sequence at offset 5 reads up
        // to offset 7, so the text must hold at least 8 bytes.
        if (pos + n >= s.size())
            return fail("invalid UTF-8");
        for (int i = 1; i <= n; ++i) {
            auto d = static_cast<unsigned char>(s[pos + i]);
            if ((d & 0xC0) != 0x80)
                return fail("invalid UTF-8");
            cp = (cp << 6) | (d & 0x3F);
        }
        // Refuses a code point that a shorter form could hold. For example, C0 80 has n = 1 and
        // gives cp = 0, which is below 0x80.
        if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return fail("invalid UTF-8");
        pos += n + 1;
        return true;
    }
    // Expects pos on the opening quote; value() and container() both check that before calling. It
    // validates without decoding and serves for keys as well as string values.
    bool string()
    {
        ++pos; // opening quote
        while (true) {
            if (pos >= s.size())
                return fail("unterminated string");
            char c = s[pos];
            if (c == '"') {
                ++pos;
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("control character in string");
            if (c == '\\') {
                if (++pos >= s.size())
                    return fail("unterminated string");
                char e = s[pos++];
                switch (e) {
                case '"':
                case '\\':
                case '/':
                case 'b':
                case 'f':
                case 'n':
                case 'r':
                case 't':
                    break;
                case 'u': {
                    unsigned v;
                    if (!hex4(v))
                        return false;
                    // With raw control bytes refused above and this escape refused here, a string
                    // that passed parse() never decodes to one containing a NUL byte.
                    if (v == 0)
                        return fail("unsupported Unicode escape sequence");
                    // A high surrogate has to be followed at once by an escaped low one.
                    // decodeString() relies on this when it joins the two halves without checking
                    // the second.
                    if (v >= 0xD800 && v <= 0xDBFF) {
                        unsigned w;
                        if (s.substr(pos, 2) != "\\u")
                            return fail("unpaired surrogate");
                        pos += 2;
                        if (!hex4(w))
                            return false;
                        if (w < 0xDC00 || w > 0xDFFF)
                            return fail("unpaired surrogate");
                    } else if (v >= 0xDC00 && v <= 0xDFFF) {
                        return fail("unpaired surrogate");
                    }
                    break;
                }
                default:
                    return fail("invalid escape");
                }
                continue;
            }
            if (!utf8())
                return false;
        }
    }
    bool digits()
    {
        size_t start = pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
            ++pos;
        return pos > start;
    }
    // value() calls this only on a minus sign or a digit, so s[pos] is readable. The number is
    // only checked for form, never converted, so its size and precision are unlimited here.
    bool number()
    {
        if (s[pos] == '-')
            ++pos;
        if (pos >= s.size())
            return fail("invalid number");
        // A leading zero stands alone. In "01" the number ends after the 0, and the 1 is then
        // refused by the caller as unexpected data.
        if (s[pos] == '0') {
            ++pos;
        } else if (!digits()) {
            return fail("invalid number");
        }
        if (pos < s.size() && s[pos] == '.') {
            ++pos;
            if (!digits())
                return fail("invalid number");
        }
        if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
            ++pos;
            if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
                ++pos;
            if (!digits())
                return fail("invalid number");
        }
        return true;
    }
    // Sets out.kind as soon as the first byte is known but out.raw only on success, so after a
    // failure out must not be used.
    bool value(Value &out, int depth)
    {
        blanks();
        if (pos >= s.size())
            return fail("unexpected end of input");
        // Taken after the blanks are skipped, so raw begins at the value's first byte; the blanks
        // after it are left to the caller.
        size_t start = pos;
        char c = s[pos];
        bool ok;
        switch (c) {
        case 'n':
            out.kind = Kind::Null;
            ok = literal("null");
            break;
        case 't':
            out.kind = Kind::True;
            ok = literal("true");
            break;
        case 'f':
            out.kind = Kind::False;
            ok = literal("false");
            break;
        case '"':
            out.kind = Kind::String;
            ok = string();
            break;
        case '{':
            out.kind = Kind::Object;
            ok = container(depth, '}');
            break;
        case '[':
            out.kind = Kind::Array;
            ok = container(depth, ']');
            break;
        default:
            if (c == '-' || (c >= '0' && c <= '9')) {
                out.kind = Kind::Number;
                ok = number();
            } else {
                ok = fail("unexpected character");
            }
        }
        if (!ok)
            return false;
        out.raw = s.substr(start, pos - start);
        return true;
    }
    // Handles objects and arrays alike; close tells them apart, and only '}' makes it ask for a
    // key and colon before each value.
    bool container(int depth, char close)
    {
        if (depth >= kMaxDepth)
            return fail("nesting too deep");
        ++pos;
        blanks();
        if (pos < s.size() && s[pos] == close) {
            ++pos;
            return true;
        }
        while (true) {
            // Only a scratch target: the child's span is discarded, and walk() finds it again when
            // someone asks for it.
            Value v;
            if (close == '}') {
                blanks();
                if (pos >= s.size() || s[pos] != '"')
                    return fail("expected a key");
                if (!string())
                    return false;
                blanks();
                if (pos >= s.size() || s[pos] != ':')
                    return fail("expected ':'");
                ++pos;
            }
            if (!value(v, depth + 1))
                return false;
            blanks();
            if (pos >= s.size())
                return fail("unexpected end of input");
            if (s[pos] == ',') {
                ++pos;
                // After a comma another member is required, because the empty-container test ran
                // only once, before the loop. So "[1,]" fails in value() on the bracket, and
                // "{"a":1,}" fails for want of a key.
                continue;
            }
            if (s[pos] == close) {
                ++pos;
                return true;
            }
            return fail("expected ',' or closing bracket");
        }
    }
};

// The end of the value starting at `pos` in text already validated by parse():
// no second validation, only bracket and quote tracking.
size_t skipValue(std::string_view s, size_t pos)
{
    char c = s[pos];
    if (c == '"') {
        for (++pos; pos < s.size() && s[pos] != '"'; ++pos)
            if (s[pos] == '\\')
                ++pos;
        return pos + 1;
    }
    if (c == '{' || c == '[') {
        int depth = 0;
        bool inString = false;
        // The opening bracket itself raises depth to 1, and the scan ends one past the bracket
        // that brings it back to 0. Both bracket kinds share one counter, which is enough because
        // parse() has already matched them. Brackets inside strings don't count: for {"a":"}"} the
        // result is 9, the full length.
        for (; pos < s.size(); ++pos) {
            char d = s[pos];
            if (inString) {
                if (d == '\\')
                    ++pos;
                else if (d == '"')
                    inString = false;
                continue;
            }
            if (d == '"')
                inString = true;
            else if (d == '{' || d == '[')
                ++depth;
            else if ((d == '}' || d == ']') && --depth == 0)
                return pos + 1;
        }
        return pos;
    }
    // Numbers and the three literals have no closing mark, so they run up to the next separator,
    // bracket or blank.
    while (pos < s.size() && s[pos] != ',' && s[pos] != '}' && s[pos] != ']' && s[pos] != ' ' &&
           s[pos] != '\t' && s[pos] != '\n' && s[pos] != '\r')
        ++pos;
    return pos;
}

// The first byte decides the kind on validated text; what remains for the default is a digit or a
// minus sign.
Kind kindOf(char c)
{
    switch (c) {
    case 'n':
        return Kind::Null;
    case 't':
        return Kind::True;
    case 'f':
        return Kind::False;
    case '"':
        return Kind::String;
    case '{':
        return Kind::Object;
    case '[':
        return Kind::Array;
    default:
        return Kind::Number;
    }
}

// Walks the members of an already validated container.
template <typename F> void walk(std::string_view raw, bool object, F &&each)
{
    // Starts at 1 to step over the opening bracket. The Parser is borrowed for its cursor and
    // blanks() only; nothing is validated again.
    Parser p{raw, 1, {}};
    p.blanks();
    if (p.pos < raw.size() && (raw[p.pos] == '}' || raw[p.pos] == ']'))
        return;
    while (p.pos < raw.size()) {
        std::string_view key;
        if (object) {
            p.blanks();
            size_t k = p.pos;
            p.pos = skipValue(raw, p.pos);
            // The key keeps its quotes and escapes, as decodeString() expects. For arrays it stays
            // empty.
            key = raw.substr(k, p.pos - k);
            p.blanks();
            ++p.pos; // ':'
        }
        p.blanks();
        if (p.pos >= raw.size())
            return;
        size_t start = p.pos;
        p.pos = skipValue(raw, p.pos);
        Value v{kindOf(raw[start]), raw.substr(start, p.pos - start)};
        each(key, v);
        p.blanks();
        if (p.pos >= raw.size() || raw[p.pos] != ',')
            return;
        ++p.pos;
    }
}

// Takes the shortest form that fits. U+20AC falls in the three-byte branch: 0x20AC >> 12 is 2,
// giving E2, then 82 and AC.
void appendUtf8(std::string &out, uint32_t cp)
{
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

} // namespace

// The offset in an error counts bytes from the start of text. error is written only on failure,
// and may be null.
bool parse(std::string_view text, Value &out, std::string *error)
{
    Parser p{text, 0, {}};
    if (!p.value(out, 0)) {
        if (error)
            *error = p.err;
        return false;
    }
    p.blanks();
    // The value was fine but something follows it: "1 2" fails at offset 2. By then out already
    // describes the 1, so the return value has to be checked first.
    if (p.pos != text.size()) {
        if (error)
            *error = "unexpected data after the value at offset " + std::to_string(p.pos);
        return false;
    }
    return true;
}

// Appends to out without clearing it, in the order of the text, and keeps duplicate keys as
// separate entries. Keys are decoded copies, while the values still view the parsed text.
bool members(const Value &object, std::vector<std::pair<std::string, Value>> &out)
{
    if (object.kind != Kind::Object)
        return false;
    walk(object.raw, true,
         [&](std::string_view key, const Value &v) { out.emplace_back(decodeString(key), v); });
    return true;
}

bool elements(const Value &array, std::vector<Value> &out)
{
    if (array.kind != Kind::Array)
        return false;
    walk(array.raw, false, [&](std::string_view, const Value &v) { out.push_back(v); });
    return true;
}

std::string decodeString(std::string_view raw)
{
    std::string out;
    if (raw.size() < 2)
        return out;
    std::string_view s = raw.substr(1, raw.size() - 2);
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= s.size())
            break;
        switch (s[i]) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            auto h4 = [&](size_t at) {
                uint32_t v = 0;
                for (size_t k = 0; k < 4 && at + k < s.size(); ++k)
                    v = v * 16 + uint32_t(std::max(0, Parser::hex(s[at + k])));
                return v;
            };
            uint32_t cp = h4(i + 1);
            // Leaves i on the last hex digit, since the loop's own ++i moves to the next
            // character. A following escape then takes i + 1 to i + 6, with its digits from i + 3.
            i += 4;
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 < s.size() && s.substr(i + 1, 2) == "\\u") {
                uint32_t lo = h4(i + 3);
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                i += 6;
            }
            appendUtf8(out, cp);
            break;
        }
        default:
            // A quote, backslash or slash stands for itself once the backslash before it is
            // dropped.
            out += s[i];
            break;
        }
    }
    return out;
}

// Copies unescaped stretches in one append each: run marks the first byte not yet written. For a"b
// it writes a, then the escaped quote, and the final append after the loop adds b. The bytes are
// not checked as UTF-8.
void appendString(std::string &out, std::string_view s)
{
    static const char *hexd = "0123456789abcdef";
    // Bytes that need an escape; everything else, UTF-8 included, is copied.
    static const auto needs = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 0x20; ++c)
            t[size_t(c)] = true;
        t['"'] = t['\\'] = true;
        return t;
    }();
    out += '"';
    const char *p = s.data();
    const char *end = p + s.size();
    const char *run = p;
    for (; p < end; ++p) {
        // The unsigned cast keeps bytes from 0x80 up as valid indexes into the table; a signed
        // char would turn them negative.
        auto c = static_cast<unsigned char>(*p);
        if (!needs[c])
            continue;
        out.append(run, size_t(p - run));
        run = p + 1;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            out += "\\u00";
            out += hexd[c >> 4];
            out += hexd[c & 15];
        }
    }
    out.append(run, size_t(end - run));
    out += '"';
}

// Judges the spelling, not the value: "1e3" and "1.0" give false, and a digit string too long for
// any integer type gives true. Check that the kind is Number first, since "null" would also give
// true.
bool isIntegerLiteral(std::string_view raw)
{
    return raw.find_first_of(".eE") == std::string_view::npos;
}

} // namespace sbserver::json
