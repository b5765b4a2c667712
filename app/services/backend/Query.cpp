/*
 * Collects the table, filters and options of a PostgREST call in a shared parameter list, then
 * sends it as one HTTP request and turns the reply into JSON or a thrown BackendError. The builder
 * methods first detach from copies that share the list, so a half-built query can be copied and
 * extended in two directions. The terminal coroutines turn the list into a Request and hand it to
 * perform(), which adds the session token and headers and repeats failed reads. The builder state
 * is read before the first suspension, so a temporary query may be gone by the time the reply
 * arrives. A query not made through SupabaseClient::from() can be built up but throws as soon as
 * it is run.
 */
#include "services/backend/Query.h"

#include "data/FastJson.h"
#include "services/backend/ClientPrivate.h"

#include <QCoroTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace sb {

// Parameters are an ordered list and not a map because a key may occur more than once: gte and lt
// on the same column give two entries that both have to reach the server. The client is held
// weakly, so a stored query does not keep it alive.
struct Query::Data
{
    QPointer<SupabaseClient> client;
    QString table;
    std::vector<std::pair<QString, QString>> params; // decoded, in call order
};

// Here and not with the client: only this file knows what a query holds.
Query SupabaseClient::from(const QString &table) const
{
    Query query;
    query.d = std::make_shared<Query::Data>();
    // The query is built from a const client, but running it later needs mutable access for the
    // token and the send.
    query.d->client = const_cast<SupabaseClient *>(this);
    query.d->table = table;
    return query;
}

namespace {

QString q(const std::string &s)
{
    return QString::fromStdString(s);
}

Json parseJson(const QByteArray &body, bool *ok)
{
    return parseJsonFast(body, ok);
}

// Copy on write: called first by each builder method. A sole owner is changed in place, a shared
// Data is cloned, and a default-constructed query gets an empty Data without a client, which
// requireData() rejects later.
void detach(std::shared_ptr<Query::Data> &d)
{
    if (!d)
        d = std::make_shared<Query::Data>();
    else if (d.use_count() > 1)
        d = std::make_shared<Query::Data>(*d);
}

// For parameters that may occur once, such as select and limit: a later call replaces the earlier
// value and keeps its position. Filters bypass this and append.
void setParam(std::vector<std::pair<QString, QString>> &params, const QString &key, const QString &value)
{
    for (auto &p : params)
        if (p.first == key) {
            p.second = value;
            return;
        }
    params.emplace_back(key, value);
}

// Strings go in bare, without JSON quotes, while other values use their JSON text: "abc" gives
// abc, 5 gives 5, true gives true.
QString valueText(const Json &v)
{
    if (v.is_string())
        return q(v.get<std::string>());
    if (v.is_null())
        return QStringLiteral("null");
    return q(v.dump());
}

// Drops whitespace between columns but keeps it inside double quotes, where it belongs to the
// name: id, "first name" becomes id,"first name". A quote character flips the state and is itself
// kept.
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

// Parameters are stored decoded and encoded here once, so callers must not pass text that is
// already percent-encoded.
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
    // Rows may have different keys: [{"a":1},{"a":2,"b":3}] gives "a","b". Names are quoted so
    // that a comma or other special character in one does not split the list. Elements that are
    // not objects are skipped.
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

// One HTTP request apart from what perform() adds: the address, the session token and the profile
// and content headers.
struct Request
{
    QByteArray method;
    std::vector<std::pair<QString, QString>> params;
    HeaderList extra;
    std::optional<QByteArray> body;
    BodyPieces pieces; // the body when `body` is none
};

// Arguments are taken by value because the coroutine outlives the caller's expressions; references
// could dangle after the first suspension. The client may be destroyed during any wait, and d
// points into it, so the weak pointer is tested after each co_await before d is used again.
QCoro::Task<HttpReply> perform(QPointer<SupabaseClient> client, QString table, Request r)
{
    if (!client)
        throw BackendError(0, QStringLiteral("no backend client"));
    auto *d = SupabaseClient::Private::of(client);
    // Fetched once per call: the retries below reuse this token.
    const QString bearer = co_await d->auth->accessToken();
    if (!client)
        throw BackendError(0, QStringLiteral("client closed"));
    HeaderList h = d->baseHeaders(bearer);
    // The schema is chosen by a different header for reads than for writes.
    if (r.method == "GET" || r.method == "HEAD") {
        addHeader(h, "Accept-Profile", "public");
    } else {
        addHeader(h, "Content-Profile", "public");
        addHeader(h, "Content-Type", "application/json");
    }
    h.append(r.extra);
    const QUrl url = d->endpoint(QStringLiteral("/rest/v1/") + table, encodeParams(r.params));
    // Writes are sent once: when a reply is lost, the client can't tell whether the row was
    // already stored, and a repeat could store it twice.
    const bool idempotent = r.method == "GET" || r.method == "HEAD";
    for (int attempt = 0;; ++attempt) {
        // A fresh copy for each attempt, so that the retry headers of earlier attempts do not pile
        // up.
        HeaderList hh = h;
        if (attempt > 0)
            addHeader(hh, "X-Retry-Count", QByteArray::number(attempt));
        HttpReply reply = co_await d->send(r.method, url, hh, r.body, r.pieces);
        if (!client)
            throw BackendError(0, QStringLiteral("client closed"));
        // Status 0 is no HTTP status, so it stands apart from an answer of the server; other
        // errors, such as 404, are returned at once for the caller to turn into an exception.
        const bool retryable = reply.status == 0 || reply.status == 503 || reply.status == 520;
        // A read is sent at most four times, attempts 0 to 3; the last reply is returned even if
        // it failed.
        if (!idempotent || !retryable || attempt >= 3)
            co_return reply;
        // Waits 1, 2 and then 4 seconds, unless the server names a delay in whole seconds. That
        // delay is capped at 30, so Retry-After: 120 waits 30 seconds and 0 retries without a
        // pause. The date form of the header does not parse as a number and leaves the doubling
        // delay in place.
        int delayMs = 1000 << attempt;
        const QByteArray after = reply.header("Retry-After");
        bool ok = false;
        const int seconds = after.toInt(&ok);
        if (ok && seconds >= 0)
            delayMs = std::min(seconds, 30) * 1000;
        // The timer lives in the coroutine frame, so it survives the suspension, and the wait
        // leaves the event loop running.
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(delayMs);
        co_await timer;
        if (!client)
            throw BackendError(0, QStringLiteral("client closed"));
    }
}

// Shared last step of the calls that return JSON. The status is checked before parsing, since an
// error body is for restError() to read; a successful reply that is not valid JSON throws with the
// raw body as its message.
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

// Each filter appends column and operator.value, so eq("id", 5) stores id with eq.5. Appending
// rather than replacing lets several conditions on one column apply together.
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
    // Builds a list such as in.(1,2). Strings holding a comma or parenthesis are quoted, because
    // those characters delimit the list: ["a,b","c","c"] gives in.("a,b",c). Duplicates are
    // dropped by their text, so the number 1 and the string "1" count as one. An empty array, or a
    // value that is not an array, gives in.().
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

// Kept apart from eq(), which would write a null value as the equality test eq.null.
Query &Query::isNull(const QString &column)
{
    detach(d);
    d->params.emplace_back(column, QStringLiteral("is.null"));
    return *this;
}

Query &Query::or_(const QString &conditions)
{
    detach(d);
    // The outer parentheses are added here; the caller passes just the comma-separated conditions.
    d->params.emplace_back(QStringLiteral("or"), QLatin1Char('(') + conditions + QLatin1Char(')'));
    return *this;
}

Query &Query::order(const QString &column, bool ascending, std::optional<bool> nullsFirst)
{
    detach(d);
    QString term = column + (ascending ? QStringLiteral(".asc") : QStringLiteral(".desc"));
    if (nullsFirst)
        term += *nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast");
    // Further calls extend the one order parameter, so the first column sorts first and later ones
    // break ties: a ascending, then b descending, gives a.asc,b.desc.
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

// Copies the parameters, so the default select added here does not leak into the builder, which
// can be run again or extended.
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

// Run at the start of each terminal method, before d is dereferenced. As these are coroutines, the
// exception reaches the caller when the task is awaited.
static void requireData(const std::shared_ptr<Query::Data> &d)
{
    if (!d || !d->client)
        throw BackendError(0, QStringLiteral("no backend client"));
}

// Checks the status itself because it skips decodeRows(), leaving the parsing to the caller.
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
    // Asks the server for a bare object in place of an array, so that a row count other than one
    // comes back as an error status.
    addHeader(r.extra, "Accept", "application/vnd.pgrst.object+json");
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    Json row = decodeRows(reply);
    // A server that ignores the object media type answers with an array.
    if (row.is_array()) {
        // Builds the same kind of error locally, so callers see code PGRST116 with status 406
        // whichever side noticed that there were zero or several rows.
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

// Reads a plain array without the object media type, since no rows is a valid result here and not
// an error. An empty array gives nullopt, one element gives that row, and two or more throw.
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
    // Sent for arrays alone, where rows may differ in their keys; a single object names its own
    // columns.
    if (rowOrRows.is_array())
        r.params.emplace_back(QStringLiteral("columns"), columnsOf(rowOrRows));
    if (!returning.isEmpty()) {
        r.params.emplace_back(QStringLiteral("select"), cleanColumns(returning));
        addHeader(r.extra, "Prefer", "return=representation");
    }
    r.body = QByteArray::fromStdString(rowOrRows.dump());
    // Worked out before the wait, because returning is a reference that may no longer be valid
    // once the coroutine resumes.
    const bool wantRows = !returning.isEmpty();
    const HttpReply reply = co_await perform(d->client, d->table, std::move(r));
    if (reply.status < 200 || reply.status > 299)
        throw restError(reply);
    // Without a requested representation, or with a blank body, the result is a null Json; parsing
    // an empty body would otherwise throw.
    if (!wantRows || reply.body.trimmed().isEmpty())
        co_return Json();
    co_return decodeRows(reply);
}

QCoro::Task<Json> Query::insert(QList<QByteArray> jsonPieces, const QString &returning) const
{
    requireData(d);
    Request r;
    r.method = "POST";
    if (!returning.isEmpty()) {
        r.params.emplace_back(QStringLiteral("select"), cleanColumns(returning));
        addHeader(r.extra, "Prefer", "return=representation");
    }
    // The body field stays unset, which marks the pieces as the body. The text is not parsed here,
    // so no columns parameter is derived from it as in the other overload.
    r.pieces = std::move(jsonPieces);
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
    // The filters pick the rows to change, so they must be set on the builder before this call;
    // the values travel in the body.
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

// An insert that merges into existing rows on conflict. onConflict names the columns that decide
// what counts as the same row; when empty, the parameter is left out and the choice is the
// server's.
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
    // Both preferences go into one header, separated by a comma, so the merge setting is kept when
    // rows are also asked back.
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
