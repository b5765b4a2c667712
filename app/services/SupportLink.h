#pragma once

#include <QString>
#include <QUrl>

class AppSettings;

// The WhatsApp chat with technical support, offered by the sign-in screen and
// the home screen. The address is the click-to-chat address from the settings,
// the support number, and the greeting as the "text" query parameter.
namespace SupportLink {

// The greeting the chat opens with.
QString message();
// `chatAddress` + `number` + "?text=" + the percent-encoded greeting.
QUrl chatUrl(const QString &chatAddress, const QString &number);
// The address for `settings`.
QUrl url(const AppSettings &settings);
// Asks the platform to open the chat in the application that handles it;
// false when it cannot (the caller tells the agent).
bool open(const AppSettings &settings);

// Is an application registered with the desktop for addresses of `scheme`
// ("tel", "https")? Read from the freedesktop.org association lists
// (mimeapps.list, mimeinfo.cache) of the user's and the system's folders; a
// listed application counts only when its .desktop file is there.
bool handlerRegistered(const QString &scheme);
// Opens `address` with the desktop's handler of its scheme; false, without
// trying, when none is registered: a desktop that has none may still answer
// "opened" (a browser that knows nothing of tel: addresses, say).
bool openExternally(const QUrl &address);

} // namespace SupportLink
