// PostgREST-style tables: /rest/v1/<table>. Reads the request (who, which
// table, the query, Prefer and Accept), applies the table rights, and shapes
// what the core (Records) read or wrote into PostgREST's answers.

#include "Records.h"

namespace sbserver {

namespace {

// The Prefer tokens this API acts on; an unknown token is skipped without an error. merge and
// ignore can both be set when a client sends both, and insert() then lets ignore win.
struct Prefer
{
    bool representation = false;
    bool merge = false;
    bool ignore = false;
    // Set by any count= token whatever follows it, so count=planned asks for the same total as
    // count=exact.
    bool count = false;
};

// Splits the value of each prefer header at its commas and collects what it finds in one Prefer,
// so repeated headers add up. Header names are compared exactly and must already be in lower case
// here.
Prefer parsePrefer(const HttpRequest &r)
{
    Prefer p;
    for (auto &[k, v] : r.headers) {
        if (k != "prefer")
            continue;
        size_t start = 0;
        // For "return=representation, count=exact" (34 characters) the first comma is at 21, the
        // second token starts at 22 and the next start, 35, ends the loop. An empty value or a
        // trailing comma gives one empty token, which matches nothing.
        while (start <= v.size()) {
            size_t comma = v.find(',', start);
            if (comma == std::string::npos)
                comma = v.size();
            std::string tok = trimmed(std::string_view(v).substr(start, comma - start));
            if (tok == "return=representation")
                p.representation = true;
            else if (tok == "resolution=merge-duplicates")
                p.merge = true;
            else if (tok == "resolution=ignore-duplicates")
                p.ignore = true;
            else if (tok.rfind("count=", 0) == 0)
                p.count = true;
            start = comma + 1;
        }
    }
    return p;
}

// Searches for the media type anywhere in the header, so it also matches with parameters or in a
// list of types. Without an Accept header the answer is an array.
bool wantsSingle(const HttpRequest &r)
{
    const std::string *a = r.header("accept");
    return a && a->find("application/vnd.pgrst.object+json") != std::string::npos;
}

// Only builds the 406 answer; the caller must hand it to fail() to refuse the request.
HttpResponse notOneRow(size_t rows)
{
    return postgrestError(406, "PGRST116", "Cannot coerce the result to a single JSON object",
                          "The result contains " + std::to_string(rows) + " rows");
}

// Shapes the rows of a write. For a single object the count is checked after Records has written,
// as only then is it known how many rows there are.
HttpResponse singleOrArray(const HttpRequest &req, int status, std::vector<std::string> objects)
{
    if (wantsSingle(req)) {
        if (objects.size() != 1)
            fail(notOneRow(objects.size()));
        HttpResponse r = jsonResponse(status, std::move(objects[0]));
        r.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
        return r;
    }
    // Two brackets plus one comma per object: two objects of 10 bytes reserve 24 for a body of 23,
    // so appending does not reallocate.
    size_t size = 2;
    for (auto &o : objects)
        size += o.size() + 1;
    std::string body;
    body.reserve(size);
    body += '[';
    for (size_t i = 0; i < objects.size(); ++i) {
        if (i)
            body += ',';
        body += objects[i];
    }
    body += ']';
    HttpResponse r = jsonResponse(status, std::move(body));
    std::string range = objects.empty() ? "*" : "0-" + std::to_string(objects.size() - 1);
    r.headers.emplace_back("Content-Range", range + "/*");
    return r;
}

std::vector<std::string> projected(const Table &t, const Projection &p, const std::vector<Row> &rows)
{
    std::vector<std::string> objs;
    for (const Row &row : rows) {
        std::string s;
        appendProjected(s, t, p, row);
        objs.push_back(std::move(s));
    }
    return objs;
}

// The answer to an update or a delete: the rows when asked for, else 204.
HttpResponse writeResult(const HttpRequest &r, const Table &t, const Query &q, const std::vector<Row> &rows)
{
    if (!parsePrefer(r).representation) {
        HttpResponse res = emptyResponse(204);
        res.headers.emplace_back("Content-Range",
                                 rows.empty() ? "*/*" : "0-" + std::to_string(rows.size() - 1) + "/*");
        return res;
    }
    return singleOrArray(r, 200, projected(t, projection(t, q.select), rows));
}

// The head of a list's answer: its rows' range and, when asked, their total.
void setRange(HttpResponse &res, const Query &q, size_t rows, const std::optional<int64_t> &total)
{
    int64_t first = q.offset ? *q.offset : 0;
    std::string range = rows ? std::to_string(first) + "-" + std::to_string(first + int64_t(rows) - 1) : "*";
    res.headers.emplace_back("Content-Range", range + "/" + (total ? std::to_string(*total) : "*"));
}

HttpResponse select(Context &c, const HttpRequest &r, const Table &t, const Query &q, const std::string &uid)
{
    // A long list goes out as it is read (one object and HEAD never do).
    Records::Stream stream;
    // A single object is cut out of the finished array and HEAD sends no body, so both need the
    // page in memory.
    const bool streams = r.stream && r.method == "GET" && !wantsSingle(r);
    if (streams) {
        stream.begin = [&](size_t rows, std::optional<int64_t> total) {
            HttpResponse head = jsonResponse(200, {});
            setRange(head, q, rows, total);
            r.stream->begin(head);
        };
        stream.write = [&](std::string_view piece) { r.stream->write(piece); };
    }
    Records::Page page = Records(c).select(t, q, uid, parsePrefer(r).count, streams ? &stream : nullptr);
    // Passing the callbacks only offers streaming; page.streamed tells whether the core took it.
    // By then the head and the rows have gone out, so the returned response carries nothing but
    // the flag.
    if (page.streamed && r.stream) {
        r.stream->end();
        HttpResponse res;
        res.streamed = true;
        return res;
    }
    if (wantsSingle(r)) {
        if (page.rows != 1)
            fail(notOneRow(page.rows));
        // Drops the array's brackets: [{"id":1}] has 10 characters, and the 8 from position 1 are
        // the object. This holds only because the row count was checked to be 1.
        HttpResponse res = jsonResponse(200, page.body.substr(1, page.body.size() - 2));
        res.contentType = "application/vnd.pgrst.object+json; charset=utf-8";
        return res;
    }
    HttpResponse res = jsonResponse(200, std::move(page.body));
    setRange(res, q, page.rows, page.total);
    // The body is cleared last, so HEAD reports the same range and total as GET.
    if (r.method == "HEAD")
        res.body.clear();
    return res;
}

// The select list, the columns list and the conflict key are looked up before Records writes
// anything.
HttpResponse insert(Context &c, const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                    std::vector<ChangeEvent> &events)
{
    Prefer pref = parsePrefer(r);
    Projection p = projection(t, q.select);
    if (q.columns)
        for (const std::string &col : *q.columns)
            if (t.column(col) < 0)
                fail(postgrestError(400, "PGRST204",
                                    "Could not find the '" + col + "' column of '" + t.name +
                                        "' in the schema cache"));
    json::Value body = parseBody(r);
    std::vector<json::Value> objects;
    // An array gives one entry per element, and an empty one gives none. Any other value becomes a
    // list of one, without a check here that it is an object.
    if (body.kind == json::Kind::Array)
        json::elements(body, objects);
    else
        objects.push_back(body);
    std::optional<Upsert> upsert;
    // Only a resolution in Prefer makes this an upsert. With on_conflict alone the key is still
    // looked up, for its check, but the rows are inserted plainly.
    if (pref.merge || pref.ignore)
        upsert = Upsert{conflictColumns(t, q), pref.ignore};
    else if (q.onConflict)
        conflictColumns(t, q);

    std::vector<Row> rows = Records(c).insert(t, objects, q.columns, upsert, uid, events);
    if (pref.representation)
        return singleOrArray(r, 201, projected(t, p, rows));
    HttpResponse res = emptyResponse(201);
    res.headers.emplace_back("Content-Range", "*/*");
    return res;
}

HttpResponse update(Context &c, const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                    std::vector<ChangeEvent> &events)
{
    // The result is dropped: the call checks the selected names before the write, though the rows
    // are projected only afterwards.
    projection(t, q.select);
    // Without a filter the update would reach every row the agent may write, so it is refused
    // before the body is read.
    if (q.where.children.empty())
        fail(postgrestError(400, "21000", "UPDATE requires a WHERE clause"));
    json::Value body = parseBody(r);
    if (body.kind != json::Kind::Object)
        fail(postgrestError(400, "PGRST102", "Empty or invalid json", "An update takes one JSON object"));
    Values values = rowValues(t, body, q.columns);
    return writeResult(r, t, q, Records(c).update(t, q, std::move(values), uid, events));
}

// Follows update() without a body: the select list is checked first, a filter is required, and the
// rows Records returns are the deleted ones, for the answer.
HttpResponse remove(Context &c, const HttpRequest &r, const Table &t, const Query &q, const std::string &uid,
                    std::vector<ChangeEvent> &events)
{
    projection(t, q.select);
    if (q.where.children.empty())
        fail(postgrestError(400, "21000", "DELETE requires a WHERE clause"));
    return writeResult(r, t, q, Records(c).remove(t, q, uid, events));
}

} // namespace

// Resolves the caller, the table and the query in that order, then checks rights and passes on to
// one handler per right. Only the three writing handlers receive `events`.
HttpResponse serveRest(Context &c, const HttpRequest &r, const std::string &tableName,
                       std::vector<ChangeEvent> &events)
{
    Claims claims = requestClaims(c, r);
    const Table *t = findTable(tableName);
    if (!t)
        fail(postgrestError(404, "PGRST205",
                            "Could not find the table 'public." + tableName + "' in the schema cache"));
    Query query;
    QueryError qe;
    if (!parseQuery(r.query, query, qe))
        fail(postgrestError(400, qe.code, qe.message, qe.details));
    std::string uid = uidOf(claims);
    // Table rights come before row checks: the public key alone has none,
    // and a few tables are read-only or cannot lose rows through the API.
    int right = r.method == "GET" || r.method == "HEAD" ? Read
                : r.method == "POST"                    ? Insert
                : r.method == "PATCH"                   ? Update
                : r.method == "DELETE"                  ? Delete
                                                        : 0;
    // `right` is one bit of the table's rights mask. An unsupported method has 0 and skips this
    // check, to be refused with 405 at the end. A caller without a uid gets 401, a signed-in one
    // lacking the right 403.
    if (right && (uid.empty() || !(t->rights & right)))
        fail(postgrestError(uid.empty() ? 401 : 403, "42501", "permission denied for table " + t->name));
    Prefer pref = parsePrefer(r);
    // An upsert can meet an existing row, so either resolution needs the Update right besides
    // Insert.
    if (right == Insert && (pref.merge || pref.ignore) && !(t->rights & Update))
        fail(postgrestError(403, "42501", "permission denied for table " + t->name));
    if (right == Read)
        return select(c, r, *t, query, uid);
    if (right == Insert)
        return insert(c, r, *t, query, uid, events);
    if (right == Update)
        return update(c, r, *t, query, uid, events);
    if (right == Delete)
        return remove(c, r, *t, query, uid, events);
    fail(postgrestError(405, "PGRST117", "Unsupported HTTP method: " + r.method));
}

} // namespace sbserver
