/*
 * Decodes a response body into the JSON type, with simdjson first and the tree parser for what
 * simdjson refuses. Parsing leaves its result in a parser kept per thread, that result is copied
 * into an independent tree, and only then may the parser's buffers be given back.
 */
#include "data/FastJson.h"

#include <algorithm>

namespace sb {

namespace dom = simdjson::dom;

// An element read from this parser points into its buffers and is valid only until the thread's
// next parse or trim.
dom::parser &jsonParser()
{
    thread_local dom::parser p;
    return p;
}

void trimJsonParser()
{
    // Bodies up to a megabyte (most answers) reuse the buffers they grew.
    constexpr size_t kKeptCapacity = 1024 * 1024;
    dom::parser &p = jsonParser();
    if (p.capacity() > kKeptCapacity)
        p = dom::parser();
}

Json toJson(dom::element e)
{
    switch (e.type()) {
    case dom::element_type::ARRAY: {
        Json a = Json::array();
        const dom::array arr(e);
        a.get_ref<Json::array_t &>().reserve(arr.size());
        for (dom::element c : arr)
            a.push_back(toJson(c));
        return a;
    }
    case dom::element_type::OBJECT: {
        Json o = Json::object();
        auto &members = o.get_ref<Json::object_t &>();
        const dom::object obj(e);
        members.reserve(obj.size());
        for (dom::key_value_pair kv : obj) {
            // A repeated key keeps its place and takes the last value, as with
            // the tree parser.
            auto it = std::find_if(members.begin(), members.end(),
                                   [&](const auto &m) { return m.first == kv.key; });
            if (it != members.end())
                it->second = toJson(kv.value);
            else
                members.emplace_back(std::string(kv.key), toJson(kv.value));
        }
        return o;
    }
    case dom::element_type::INT64:
        return int64_t(e);
    case dom::element_type::UINT64:
        return uint64_t(e);
    case dom::element_type::DOUBLE:
        return double(e);
    case dom::element_type::STRING:
        return std::string(std::string_view(e));
    case dom::element_type::BOOL:
        return bool(e);
    case dom::element_type::NULL_VALUE:
        return nullptr;
    }
    return nullptr;
}

Json parseJsonFast(const QByteArray &bytes, bool *ok)
{
    dom::element root;
    // The true lets simdjson copy the body into a padded buffer of its own, as it reads past the
    // end of its input.
    if (jsonParser().parse(bytes.constData(), size_t(bytes.size()), true).get(root) == simdjson::SUCCESS) {
        *ok = true;
        Json tree = toJson(root);
        trimJsonParser();
        return tree;
    }
    // With exceptions off, malformed text gives a discarded value, which becomes null below.
    Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    *ok = !j.is_discarded();
    return *ok ? j : Json();
}

} // namespace sb
