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

} // namespace SupportLink
