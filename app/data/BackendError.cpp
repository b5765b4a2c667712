#include "data/BackendError.h"

namespace sb {

BackendError::BackendError(int status, QString message, QString code, Json details)
    : std::runtime_error(message.toStdString()), m_status(status), m_message(std::move(message)),
      m_code(std::move(code)), m_details(std::move(details))
{
}

QString errorText(const std::exception &e)
{
    if (const auto *backend = dynamic_cast<const BackendError *>(&e))
        return backend->message();
    return QString::fromUtf8(e.what());
}

} // namespace sb
