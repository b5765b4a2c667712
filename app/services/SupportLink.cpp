#include "services/SupportLink.h"

#include <QDesktopServices>
#include <QJSEngine>

#include "presentation/components/MessageBar.h"
#include "services/AppSettings.h"

QString SupportLink::message()
{
    return QStringLiteral("السلام عليكم، لدي استفسار بخصوص تطبيق سنبلون.");
}

QUrl SupportLink::chatUrl(const QString &chatAddress, const QString &number)
{
    // Every byte of the greeting outside the unreserved set is percent-encoded,
    // so the query reaches the chat exactly as written. StrictMode keeps QUrl
    // from re-encoding or decoding any of it.
    const QByteArray encoded = (chatAddress + number).toUtf8() + QByteArrayLiteral("?text=")
        + QUrl::toPercentEncoding(message());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QUrl SupportLink::url()
{
    const AppSettings *settings = AppSettings::instance();
    return chatUrl(settings->whatsappUrl(), settings->supportNumber());
}

bool SupportLink::open()
{
    const QUrl address = url();
    // An address the platform cannot even parse has no handler to open it.
    const bool opened = address.isValid() && !address.scheme().isEmpty() && QDesktopServices::openUrl(address);
    if (!opened)
        MessageBar::instance()->notice(QStringLiteral("لا يمكن فتح واتساب. الرجاء التأكد من تثبيته."));
    return opened;
}

SupportLink *SupportLink::create(QQmlEngine *, QJSEngine *)
{
    return new SupportLink();
}
