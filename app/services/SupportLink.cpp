#include "services/SupportLink.h"

#include "services/AppSettings.h"

#include <QDesktopServices>

namespace SupportLink {

QString message()
{
    return QStringLiteral("السلام عليكم، لدي استفسار بخصوص تطبيق سنبلون.");
}

QUrl chatUrl(const QString &chatAddress, const QString &number)
{
    // Every byte of the greeting outside the unreserved set is percent-encoded,
    // so the query reaches the chat exactly as written. StrictMode keeps QUrl
    // from re-encoding or decoding any of it.
    const QByteArray encoded =
        (chatAddress + number).toUtf8() + QByteArrayLiteral("?text=") + QUrl::toPercentEncoding(message());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl url(const AppSettings &settings)
{
    return chatUrl(settings.whatsappUrl(), settings.supportNumber());
}

bool open(const AppSettings &settings)
{
    // Without a number there is nobody to open a chat with: the caller says
    // the chat cannot be opened, as for a platform without a handler.
    if (settings.supportNumber().trimmed().isEmpty())
        return false;
    const QUrl address = url(settings);
    // An address the platform cannot even parse has no handler to open it.
    return address.isValid() && !address.scheme().isEmpty() && QDesktopServices::openUrl(address);
}

} // namespace SupportLink
