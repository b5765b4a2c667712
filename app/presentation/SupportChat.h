#pragma once

namespace sbui {

// Opens the chat with technical support (the settings of the run); when the
// platform cannot, the message bar says so. Returns whether it opened.
bool openSupportChat();

} // namespace sbui
