#pragma once

// Decoding response bodies into the JSON type quickly: simdjson parses, the
// tree is then built in one pass with key order and number forms kept
// (several times faster than nlohmann's own parser on large bodies).

#include "data/BackendError.h"
#include "data/JsonTrim.h"

#include <QByteArray>
#include <simdjson.h>

namespace sb {

// The calling thread's parser (it keeps its buffers between calls).
simdjson::dom::parser &jsonParser();
// One parsed value into the JSON type.
Json toJson(simdjson::dom::element e);
// A whole body; on malformed JSON `ok` is false and the result is null. What
// simdjson refuses but JSON allows (numbers beyond 64 bits) goes to the tree
// parser.
Json parseJsonFast(const QByteArray &bytes, bool *ok);

} // namespace sb
