#pragma once

class AppSettings;
class MessageBar;

namespace sbui {

// Opens the chat with technical support at the address `settings` give; when
// the platform cannot, `bar` says so. Returns whether it opened.
bool openSupportChat(const AppSettings &settings, MessageBar &bar);

} // namespace sbui
