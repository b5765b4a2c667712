#include "services/backend/SupabaseClient.h"

namespace sb {

namespace {
[[noreturn]] void notYet() { throw BackendError(0, QStringLiteral("not implemented")); }
} // namespace

BackendError::BackendError(int status, QString message, QString code, Json details)
    : std::runtime_error(message.toStdString()), m_status(status), m_message(std::move(message)),
      m_code(std::move(code)), m_details(std::move(details))
{
}

QString Session::userId() const
{
    if (user.is_object() && user.contains("id") && user["id"].is_string())
        return QString::fromStdString(user["id"].get<std::string>());
    return {};
}

QString AuthClient::currentUserId() const
{
    auto s = currentSession();
    return s ? s->userId() : QString();
}

QMetaObject::Connection AuthClient::onAuthStateChange(QObject *context, std::function<void(const AuthState &)> listener)
{
    listener(latestState());
    return connect(this, &AuthClient::authStateChanged, context, std::move(listener));
}

struct Query::Data {};

Query &Query::select(const QString &) { return *this; }
Query &Query::eq(const QString &, const Json &) { return *this; }
Query &Query::neq(const QString &, const Json &) { return *this; }
Query &Query::gt(const QString &, const Json &) { return *this; }
Query &Query::gte(const QString &, const Json &) { return *this; }
Query &Query::lt(const QString &, const Json &) { return *this; }
Query &Query::lte(const QString &, const Json &) { return *this; }
Query &Query::in(const QString &, const Json &) { return *this; }
Query &Query::isNull(const QString &) { return *this; }
Query &Query::or_(const QString &) { return *this; }
Query &Query::order(const QString &, bool, std::optional<bool>) { return *this; }
Query &Query::limit(int) { return *this; }
QCoro::Task<Json> Query::get() const { notYet(); co_return Json(); }
QCoro::Task<QByteArray> Query::getRaw() const { notYet(); co_return QByteArray(); }
QCoro::Task<Json> Query::single() const { notYet(); co_return Json(); }
QCoro::Task<std::optional<Json>> Query::maybeSingle() const { notYet(); co_return std::nullopt; }
QCoro::Task<Json> Query::insert(const Json &, const QString &) const { notYet(); co_return Json(); }
QCoro::Task<> Query::update(const Json &) const { notYet(); co_return; }
QCoro::Task<> Query::remove() const { notYet(); co_return; }
QCoro::Task<Json> Query::upsert(const Json &, const QString &, const QString &) const { notYet(); co_return Json(); }

SupabaseClient *SupabaseClient::instance() { return nullptr; }
QCoro::Task<> SupabaseClient::initialize(Options) { co_return; }
AuthClient *SupabaseClient::auth() const { return nullptr; }
Query SupabaseClient::from(const QString &) const { return Query(); }
QCoro::Task<Json> SupabaseClient::rpc(const QString &, const Json &) const { notYet(); co_return Json(); }
QCoro::Task<FunctionResponse> SupabaseClient::invoke(const QString &) const { notYet(); co_return FunctionResponse(); }
LiveList *SupabaseClient::stream(const StreamSpec &, QObject *) const { return nullptr; }
QUrl SupabaseClient::url() const { return {}; }
QString SupabaseClient::anonKey() const { return {}; }

} // namespace sb
