#pragma once

namespace sb {

// Gives back the calling thread's JSON parser buffers when a large body grew
// them (about 14 bytes per byte parsed, kept by every thread that ever parsed
// one): called once nothing read from the parser is used any more. Declared
// apart from FastJson.h so that the thread pool's helper need not include
// the parser.
void trimJsonParser();

} // namespace sb
