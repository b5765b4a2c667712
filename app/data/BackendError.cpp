/*
 * Carries a failed backend call as an exception and turns an exception into the text a screen
 * shows. Known refusals are recognised by code and exact message together, since P0001 alone
 * stands for two of them; other messages pass through unchanged.
 */
#include "data/BackendError.h"

namespace sb {

// The base is initialised first, so it copies the message to UTF-8 before the member moves it
// away.
BackendError::BackendError(int status, QString message, QString code, Json details)
    : std::runtime_error(message.toStdString()), m_status(status), m_message(std::move(message)),
      m_code(std::move(code)), m_details(std::move(details))
{
}

bool isRationClosed(const std::exception &e)
{
    const auto *backend = dynamic_cast<const BackendError *>(&e);
    return backend && backend->code() == QLatin1String("P0001") &&
           backend->message() == QLatin1String("ration is closed");
}

QString rationClosedText()
{
    return QStringLiteral("هذه الحصة مغلقة. أعد فتحها أولاً.");
}

QString errorText(const std::exception &e)
{
    if (isRationClosed(e))
        return rationClosedText();
    if (const auto *backend = dynamic_cast<const BackendError *>(&e)) {
        if (backend->code() == QLatin1String("P0001") &&
            backend->message() == QLatin1String("ration is not closed"))
            return QStringLiteral("هذه الحصة مفتوحة.");
        if (backend->code() == QLatin1String("22023") &&
            backend->message() == QLatin1String("a reason is required to reopen a ration"))
            return QStringLiteral("اكتب سبب إعادة فتح الحصة.");
        return backend->message();
    }
    return QString::fromUtf8(e.what());
}

} // namespace sb
