#pragma once

// A closed ration: its month's book is done. While a ration is closed nothing
// that names it is written (no delivery record made, changed or removed, no
// correction, no deletion) until its agent reopens it with a reason. The
// refusal is the same on both backends (a hosted project's trigger function
// refuse_write_of_closed_ration, supabase/migrations): PostgreSQL's
// raise_exception code with a fixed message, which the application turns
// into its own words.
//
// Records (Records.cpp) makes the check on every write of the table API, and
// the procedures write through it; close_ration and reopen_ration are the
// only writes that change a ration's state (RpcApi.cpp).

#include <string_view>

namespace sbserver {

struct Table;

namespace rationlock {

constexpr const char *kClosedCode = "P0001";
constexpr const char *kClosedMessage = "ration is closed";
constexpr const char *kClosedHint = "Reopen it with reopen_ration first.";
// A client writing the state columns itself.
constexpr const char *kStateMessage =
    "a ration is closed and reopened through close_ration and reopen_ration alone";

// The tables whose rows name a ration in `ration_id` and are kept as they are
// while it is closed.
bool guarded(const Table &t);

// The columns of a ration's state, written by the two procedures alone.
bool stateColumn(std::string_view column);

} // namespace rationlock
} // namespace sbserver
