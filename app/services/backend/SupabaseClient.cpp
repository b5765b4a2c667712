#include "services/backend/SupabaseClient.h"

#include "data/FastJson.h"
#include "services/backend/ClientPrivate.h"
#include "services/backend/Realtime.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrlQuery>
#include <algorithm>

namespace sb {

namespace {
const QByteArray kClientInfo = QByteArrayLiteral("sunbulon/0.1 (supabase-compatible)");

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}
} // namespace

// ---------------------------------------------------------------- errors, session

QString Session::userId() const
{
    if (user.is_object()) {
        auto it = user.find("id");
        if (it != user.end() && it->is_string())
            return q(it->get<std::string>());
    }
    return {};
}

QString AuthClient::currentUserId() const
{
    auto s = currentSession();
    return s ? s->userId() : QString();
}

QMetaObject::Connection AuthClient::onAuthStateChange(QObject *context,
                                                      std::function<void(const AuthState &)> listener)
{
    listener(latestState());
    return connect(this, &AuthClient::authStateChanged, context, std::move(listener));
}

QByteArray HttpReply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray formEncode(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out;
    out.reserve(utf8.size() * 3);
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : utf8) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' ||
            c == '-' || c == '.' || c == '_') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
    return out;
}

static Json parseJson(const QByteArray &body, bool *ok)
{
    return parseJsonFast(body, ok);
}

static QString firstString(const Json &body, std::initializer_list<const char *> keys)
{
    if (!body.is_object())
        return {};
    for (const char *k : keys) {
        auto it = body.find(k);
        if (it != body.end() && it->is_string())
            return q(it->get<std::string>());
    }
    return {};
}

BackendError restError(const HttpReply &reply)
{
    if (reply.status == 0)
        return BackendError(0, reply.transportError);
    bool ok = false;
    Json body = parseJson(reply.body, &ok);
    if (ok && body.is_object()) {
        QString message = firstString(body, {"message", "msg", "error_description", "error"});
        if (message.isEmpty())
            message = QString::fromUtf8(reply.body);
        return BackendError(reply.status, message, firstString(body, {"code", "error_code"}), body);
    }
    QString text = QString::fromUtf8(reply.body).trimmed();
    if (text.isEmpty())
        text = QStringLiteral("HTTP %1").arg(reply.status);
    return BackendError(reply.status, text, {}, ok ? body : Json());
}

// ---------------------------------------------------------------- client core

SupabaseClient::Private::Private(SupabaseClient *q_, Options o)
    : q(q_), options(std::move(o)), store(options.storageKey, options.useCredentialStore)
{
}

QUrl SupabaseClient::Private::endpoint(const QString &path, const QByteArray &encodedQuery) const
{
    QByteArray base = options.url.toEncoded(QUrl::StripTrailingSlash);
    QByteArray full = base + path.toUtf8();
    if (!encodedQuery.isEmpty())
        full += '?' + encodedQuery;
    return QUrl::fromEncoded(full, QUrl::StrictMode);
}

HeaderList SupabaseClient::Private::baseHeaders(const QString &bearer) const
{
    return {
        {QByteArrayLiteral("X-Client-Info"), kClientInfo},
        {QByteArrayLiteral("apikey"), options.anonKey.toUtf8()},
        {QByteArrayLiteral("Authorization"), QByteArrayLiteral("Bearer ") + bearer.toUtf8()},
    };
}

QCoro::Task<HttpReply> SupabaseClient::Private::send(QByteArray method, QUrl url, HeaderList headers,
                                                     std::optional<QByteArray> body)
{
    QNetworkRequest req(url);
    req.setTransferTimeout(30000);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool hasAccept = false;
    for (const auto &h : headers) {
        req.setRawHeader(h.first, h.second);
        hasAccept = hasAccept || h.first.compare("Accept", Qt::CaseInsensitive) == 0;
    }
    if (!hasAccept)
        req.setRawHeader("Accept", "*/*");
    QPointer<QNetworkReply> reply;
    if (method == "GET")
        reply = nam.get(req);
    else if (body)
        reply = nam.sendCustomRequest(req, method, *body);
    else if (method == "POST")
        reply = nam.post(req, QByteArray());
    else
        reply = nam.sendCustomRequest(req, method);
    co_await reply.data();
    HttpReply out;
    if (!reply)
        co_return out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.headers = reply->rawHeaderPairs();
    if (out.status == 0) {
        out.transportError = reply->errorString();
        if (out.transportError.isEmpty())
            out.transportError = QStringLiteral("Network error");
    }
    reply->deleteLater();
    co_return out;
}

SupabaseClient::SupabaseClient(Options options, QObject *parent)
    : QObject(parent), d(std::make_unique<Private>(this, std::move(options)))
{
    d->auth = new AuthClientImpl(this, d.get());
    d->realtime = new RealtimeSocket(this, d.get());
}

SupabaseClient::~SupabaseClient()
{
    // Lists still alive stop using this client's socket.
    delete d->realtime;
    d->realtime = nullptr;
}

QCoro::Task<> SupabaseClient::start()
{
    if (d->started)
        co_return;
    d->started = true;
    co_await d->auth->restore();
}

AuthClient *SupabaseClient::auth() const
{
    return d->auth;
}
QUrl SupabaseClient::url() const
{
    return d->options.url;
}
QString SupabaseClient::anonKey() const
{
    return d->options.anonKey;
}

LiveList *SupabaseClient::stream(const StreamSpec &spec, QObject *parent) const
{
    return new LiveListImpl(const_cast<SupabaseClient *>(this), d->realtime, spec, parent);
}

QCoro::Task<Json> SupabaseClient::rpc(const QString &function, const Json &params) const
{
    // Everything the request needs is taken before the first wait: the
    // caller's arguments may be gone by then.
    QPointer<const SupabaseClient> self(this);
    const QUrl url = d->endpoint(QStringLiteral("/rest/v1/rpc/") + function);
    const QByteArray payload =
        params.is_null() ? QByteArrayLiteral("{}") : QByteArray::fromStdString(params.dump());
    const QByteArray post = QByteArrayLiteral("POST");
    const QString bearer = co_await d->auth->accessToken();
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    HeaderList h = d->baseHeaders(bearer);
    addHeader(h, "Content-Profile", "public");
    addHeader(h, "Content-Type", "application/json");
    const HttpReply r = co_await d->send(post, url, h, payload);
    if (r.status < 200 || r.status > 299)
        throw restError(r);
    if (r.body.trimmed().isEmpty())
        co_return Json();
    bool ok = false;
    Json j = parseJson(r.body, &ok);
    if (!ok)
        throw BackendError(r.status, QString::fromUtf8(r.body));
    co_return j;
}

QCoro::Task<FunctionResponse> SupabaseClient::invoke(const QString &function) const
{
    QPointer<const SupabaseClient> self(this);
    const QUrl url = d->endpoint(QStringLiteral("/functions/v1/") + function);
    const QByteArray post = QByteArrayLiteral("POST");
    const QString bearer = co_await d->auth->accessToken();
    if (!self)
        throw BackendError(0, QStringLiteral("client closed"));
    const HeaderList h = d->baseHeaders(bearer);
    const HttpReply r = co_await d->send(post, url, h);
    if (r.status == 0)
        throw BackendError(0, r.transportError);
    if (r.status < 200 || r.status > 299 || r.header("x-relay-error") == "true") {
        bool ok = false;
        Json details = parseJson(r.body, &ok);
        if (!ok)
            details = r.body.isEmpty() ? Json() : Json(r.body.toStdString());
        QString message = firstString(details, {"error", "message", "msg"});
        if (message.isEmpty())
            message = ok || r.body.isEmpty() ? QStringLiteral("Edge Function returned a non-2xx status code")
                                             : QString::fromUtf8(r.body);
        throw BackendError(r.status, message, firstString(details, {"code"}), details);
    }
    co_return FunctionResponse{r.status, r.body};
}

// ---------------------------------------------------------------- queries

struct Query::Data
{
    QPointer<SupabaseClient> client;
    QString table;
    std::vector<std::pair<QString, QString>> params; // decoded, in call order
};

Query SupabaseClient::from(const QString &table) const
{
    Query query;
    query.d = std::make_shared<Query::Data>();
    query.d->client = const_cast<SupabaseClient *>(this);
    query.d->table = table;
    return query;
}

namespace {

void detach(std::shared_ptr<Query::Data> &d)
{
    if (!d)
        d = std::make_shared<Query::Data>();
    else if (d.use_count() > 1)
        d = std::make_shared<Query::Data>(*d);
}

void setParam(std::vector<std::pair<QString, QString>> &params, const QString &key, const QString &value)
{
    for (auto &p : params)
        if (p.first == key) {
            p.second = value;
            return;
        }
    params.emplace_back(key, value);
}

QString valueText(const Json &v)
{
    if (v.is_string())
        return q(v.get<std::string>());
    if (v.is_null())
        return QStringLiteral("null");
    return q(v.dump());
}

QString cleanColumns(const QString &columns)
{
    QString out;
    bool quoted = false;
    for (QChar c : columns) {
        if (c.isSpace() && !quoted)
            continue;
        if (c == u'"')
            quoted = !quoted;
        out.append(c);
    }
    return out;
}

QByteArray encodeParams(const std::vector<std::pair<QString, QString>> &params)
{
    QByteArray out;
    for (const auto &[k, v] : params) {
        if (!out.isEmpty())
            out.append('&');
        out.append(formEncode(k));
        out.append('=');
        out.append(formEncode(v));
    }
    return out;
}

// The columns of a multi-row write: the union of the rows' keys, first seen first.
QString columnsOf(const Json &rows)
{
    QStringList cols;
    std::vector<std::string> seen;
    for (const auto &row : rows) {
        if (!row.is_object())
            continue;
        for (auto it = row.begin(); it != row.end(); ++it) {
            if (std::find(seen.begin(), seen.end(), it.key()) == seen.end()) {
                seen.push_back(it.key());
                cols.append(QLatin1Char('"') + q(it.key()) + QLatin1Char('"'));
            }
        }
    }
    return cols.join(QLatin1Char(','));
}

struct Request
{
    QByteArray method;
    std::vector<std::pair<QString, QString>> params;
    HeaderList extra;
    std::optional<QByteArray> body;
};

QCoro::Task<HttpReply> perform(QPointer<SupabaseClient> client, QString table, Request r)
{
    if (!client)
        throw BackendError(0, QStringLiteral("no backend client"));
    auto *d = SupabaseClient::Private::of(client);
    const QString bearer = co_await d->auth->accessToken();
    if (!client)
        throw BackendError(0, QStringLiteral("client closed"));
    HeaderList h = d->baseHeaders(bearer);
    if (r.method == "GET" || r.method == "HEAD") {
        addHeader(h, "Accept-Profile", "public");
    } else {
        addHeader(h, "Content-Profile", "public");
        addHeader(h, "Content-Type", "application/json");
    }
    h.append(r.extra);
    const QUrl url = d->endpoint(QStringLiteral("/rest/v1/") + table, encodeParams(r.params));
    const bool idempotent = r.method == "GET" || r.method == "HEAD";
    for (int attempt = 0;; ++attempt) {
        HeaderList hh = h;
        if (attempt > 0)
            addHeader(hh, "X-Retry-Count", QByteArray::number(attempt));
        HttpReply reply = co_await d->send(r.method, url, hh, r.body);
        if (!client)
            throw BackendError(0, QStringLiteral("client closed"));
        const bool retryable = reply.status == 0 || reply.status == 503 || reply.status == 520;
        if (!idempotent || !retryable || attempt >= 3)
            co_return reply;
        int delayMs = 1000 << attempt;
        const QByteArray after = reply.header("Retry-After");
        bool ok = false;
        const int seconds = after.toInt(&ok);
        if (ok && seconds >= 0)
            delayMs = std::min(seconds, 30) * 1000;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        if (!client)
            throw BackendError(0, QStringLiteral("client closed"));
    }
}

Json decodeRows(const HttpReply &reply)
{
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
    bool ok = false;
    Json j = parseJson(reply.body, &ok);
    if (!ok)
        throw BackendError(reply.status, QString::fromUtf8(reply.body));
    return j;
}

} // namespace

Query &Query::select(const QString &columns)
{
    detach(d);
    setParam(d->params, QStringLiteral("select"),
             cleanColumns(columns.isEmpty() ? QStringLiteral("*") : columns));
    return *this;
}

#define SB_FILTER(name, op)                                                                                  \
    Query &Query::name(const QString &column, const Json &value)                                             \
    {                                                                                                        \
        detach(d);                                                                                           \
        d->params.emplace_back(column, QStringLiteral(op ".") + valueText(value));                           \
        return *this;                                                                                        \
    }
SB_FILTER(eq, "eq")
SB_FILTER(neq, "neq")
SB_FILTER(gt, "gt")
SB_FILTER(gte, "gte")
SB_FILTER(lt, "lt")
SB_FILTER(lte, "lte")
#undef SB_FILTER

Query &Query::in(const QString &column, const Json &values)
{
    detach(d);
    QStringList parts;
    if (values.is_array()) {
        for (const auto &v : values) {
            QString t = valueText(v);
            if (v.is_string() && (t.contains(u',') || t.contains(u'(') || t.contains(u')')))
                t = QLatin1Char('"') + t + QLatin1Char('"');
            if (!parts.contains(t))
                parts.append(t);
        }
    }
    d->params.emplace_back(column, QStringLiteral("in.(") + parts.join(QLatin1Char(',')) + QLatin1Char(')'));
    return *this;
}

Query &Query::isNull(const QString &column)
{
    detach(d);
    d->params.emplace_back(column, QStringLiteral("is.null"));
    return *this;
}

Query &Query::or_(const QString &conditions)
{
    detach(d);
    d->params.emplace_back(QStringLiteral("or"), QLatin1Char('(') + conditions + QLatin1Char(')'));
    return *this;
}

Query &Query::order(const QString &column, bool ascending, std::optional<bool> nullsFirst)
{
    detach(d);
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nullsFirst)
        term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    for (auto &p : d->params)
        if (p.first == QLatin1String("order")) {
            p.second += QLatin1Char(',') + term;
            return *this;
        }
    d->params.emplace_back(QStringLiteral("order"), term);
    return *this;
}

Query &Query::limit(int count)
{
    detach(d);
    setParam(d->params, QStringLiteral("limit"), QString::number(count));
    return *this;
}

static Request readRequest(const std::shared_ptr<Query::Data> &d)
{
    Request r;
    r.method = "GET";
    r.params = d->params;
    const bool hasSelect = std::any_of(r.params.begin(), r.params.end(),
                                       [](const auto &p) { return p.first == QLatin1String("select"); });
    if (!hasSelect)
        r.params.insert(r.params.begin(), {QStringLiteral("select"), QStringLiteral("*")});
    return r;
}

// Filters only: a write carries no select of a read made on the same builder.
static std::vector<std::pair<QString, QString>> filtersOf(const std::shared_ptr<Query::Data> &d)
{
    std::vector<std::pair<QString, QString>> out;
    for (const auto &p : d->params)
        if (p.first != QLatin1String("select") && p.first != QLatin1String("order") &&
            p.first != QLatin1String("limit"))
            out.push_back(p);
    return out;
}

static void requireData(const std::shared_ptr<Query::Data> &d)
{
    if (!d || !d->client)
        throw BackendError(0, QStringLiteral("no backend client"));
}

QCoro::Task<QByteArray> Query::getRaw() const
{
    requireData(d);
    const Request request = readRequest(d);
    const HttpReply reply = co_await perform(d->client, d->table, request);
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
    co_return reply.body;
}

QCoro::Task<Json> Query::get() const
{
    requireData(d);
    const Request request = readRequest(d);
    const HttpReply reply = co_await perform(d->client, d->table, request);
    co_return decodeRows(reply);
}

QCoro::Task<Json> Query::single() const
{
    requireData(d);
    Request r = readRequest(d);
    addHeader(r.extra, "Accept", "application/vnd.pgrst.object+json");
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    Json row = decodeRows(reply);
    // A server that ignores the object media type answers with an array.
    if (row.is_array()) {
        if (row.size() != 1)
            throw BackendError(
                406, QStringLiteral("Cannot coerce the result to a single JSON object"),
                QStringLiteral("PGRST116"),
                Json{{"code", "PGRST116"},
                     {"details", "The result contains " + std::to_string(row.size()) + " rows"},
                     {"hint", nullptr},
                     {"message", "Cannot coerce the result to a single JSON object"}});
        row = row[0];
    }
    co_return row;
}

QCoro::Task<std::optional<Json>> Query::maybeSingle() const
{
    requireData(d);
    const Request request = readRequest(d);
    const HttpReply reply = co_await perform(d->client, d->table, request);
    Json rows = decodeRows(reply);
    if (rows.is_object())
        co_return rows;
    if (!rows.is_array() || rows.empty())
        co_return std::nullopt;
    if (rows.size() > 1) {
        const std::string details = "Results contain " + std::to_string(rows.size()) +
                                    " rows, application/vnd.pgrst.object+json requires 1 row";
        throw BackendError(406, QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                           QStringLiteral("PGRST116"),
                           Json{{"code", "PGRST116"},
                                {"details", details},
                                {"hint", nullptr},
                                {"message", "JSON object requested, multiple (or no) rows returned"}});
    }
    co_return rows[0];
}

QCoro::Task<Json> Query::insert(const Json &rowOrRows, const QString &returning) const
{
    requireData(d);
    Request r;
    r.method = "POST";
    if (rowOrRows.is_array())
        r.params.emplace_back(QStringLiteral("columns"), columnsOf(rowOrRows));
    if (!returning.isEmpty()) {
        r.params.emplace_back(QStringLiteral("select"), cleanColumns(returning));
        addHeader(r.extra, "Prefer", "return=representation");
    }
    r.body = QByteArray::fromStdString(rowOrRows.dump());
    const bool wantRows = !returning.isEmpty();
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
    if (!wantRows || reply.body.trimmed().isEmpty())
        co_return Json();
    co_return decodeRows(reply);
}

QCoro::Task<> Query::update(const Json &values) const
{
    requireData(d);
    Request r;
    r.method = "PATCH";
    r.params = filtersOf(d);
    r.body = QByteArray::fromStdString(values.dump());
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
}

QCoro::Task<> Query::remove() const
{
    requireData(d);
    Request r;
    r.method = "DELETE";
    r.params = filtersOf(d);
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
}

QCoro::Task<Json> Query::upsert(const Json &rowOrRows, const QString &onConflict,
                                const QString &returning) const
{
    requireData(d);
    Request r;
    r.method = "POST";
    if (!onConflict.isEmpty())
        r.params.emplace_back(QStringLiteral("on_conflict"), onConflict);
    if (rowOrRows.is_array())
        r.params.emplace_back(QStringLiteral("columns"), columnsOf(rowOrRows));
    QByteArray prefer = "resolution=merge-duplicates";
    if (!returning.isEmpty()) {
        r.params.emplace_back(QStringLiteral("select"), cleanColumns(returning));
        prefer += ", return=representation";
    }
    addHeader(r.extra, "Prefer", prefer);
    r.body = QByteArray::fromStdString(rowOrRows.dump());
    const bool wantRows = !returning.isEmpty();
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
    if (!wantRows || reply.body.trimmed().isEmpty())
        co_return Json();
    co_return decodeRows(reply);
}

} // namespace sb
