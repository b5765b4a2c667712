/*
 * Serves row changes to WebSocket clients over Phoenix-style channels. A join verifies the token,
 * session and limits, turns the requested changes into bindings and stores them under the topic;
 * deliver later tests a change against those bindings and pushes one frame to a channel that
 * matches. The claims stored at the join are tested again on delivery, and an access_token message
 * replaces them in place. Frames go out through send, which drops a socket whose unsent data has
 * grown past the limit.
 */
#include "Realtime.h"

#include "Api.h"
#include "Json.h"
#include "Server.h"

#include <QUrlQuery>
#include <QWebSocket>
#include <cstring>
#include <strings.h>

namespace sbserver {

namespace {

// FNV-1a over the four texts, cut to 27 bits, so an id lies between 0 and 134217727. It depends on
// nothing but the binding, so the same request gets the same id after a reconnect. The event is
// hashed as the client spelled it: "insert" and "INSERT" give different ids.
long long bindingId(const RealtimeBinding &b)
{
    uint32_t h = 2166136261u;
    for (const std::string *s : {&b.event, &b.schema, &b.table, &b.filterText}) {
        for (unsigned char c : *s) {
            h ^= c;
            h *= 16777619u;
        }
        // The separator marks where a text ends; without it "ab" then "c" would hash like "a" then
        // "bc".
        h ^= '|';
        h *= 16777619u;
    }
    return (long long)(h & 0x7FFFFFF);
}

std::string tokenMessage(TokenProblem p)
{
    switch (p) {
    case TokenProblem::Expired:
        return "Token has expired";
    case TokenProblem::MissingClaims:
        return "Fields `role` and `exp` are required in JWT";
    default:
        return "Invalid token";
    }
}

} // namespace

// The lambda compare leaves the sign of cell against operand in its out argument and returns false
// when the two can't be compared. That means no match under any operator, neq included: a null
// cell fails both eq.5 and neq.5, as in SQL.
bool filterMatches(const Filter &f, const Table &t, const Row &row)
{
    int i = t.column(f.column);
    if (i < 0 || size_t(i) >= row.size())
        return false;
    const Column &col = t.columns[size_t(i)];
    const Cell &c = row[size_t(i)];
    auto compare = [&](const std::string &v, int &out) -> bool {
        if (c.type == SQLITE_NULL)
            return false;
        // Texts compare byte by byte, so "10" is less than "9". An operand for a uuid column that
        // canonicalUuid can't convert is compared as written.
        if (col.type == ColType::Text || col.type == ColType::Json) {
            if (c.type != SQLITE_TEXT)
                return false;
            // Ids are stored in their canonical form; a filter may name one in any.
            out = c.s.compare(col.pgType == "uuid" ? canonicalUuid(v).value_or(v) : v);
            out = out < 0 ? -1 : out > 0;
            return true;
        }
        // Takes true, t, false and f in any case; another word matches nothing. False sorts before
        // true: a cell of 1 against "false" gives 1, so gt holds.
        if (col.type == ColType::Bool) {
            std::string s = asciiLower(v);
            int want = (s == "true" || s == "t") ? 1 : (s == "false" || s == "f") ? 0 : -1;
            if (want < 0)
                return false;
            out = int(c.i) - want;
            return true;
        }
        // Both sides become doubles, so an integer column can be tested against a fraction: a cell
        // of 3 against "2.5" gives 1.
        auto n = parseNumber(v);
        if (!n)
            return false;
        double want =
            std::holds_alternative<int64_t>(*n) ? double(std::get<int64_t>(*n)) : std::get<double>(*n);
        double have = c.type == SQLITE_INTEGER ? double(c.i) : c.d;
        out = have < want ? -1 : have > want;
        return true;
    };
    int cmp = 0;
    // An operand that can't be compared is passed over and the rest of the list still counts; an
    // empty list matches nothing.
    if (f.op == "in") {
        for (const std::string &v : f.list)
            if (compare(v, cmp) && cmp == 0)
                return true;
        return false;
    }
    if (!compare(f.value, cmp))
        return false;
    if (f.op == "eq")
        return cmp == 0;
    if (f.op == "neq")
        return cmp != 0;
    if (f.op == "gt")
        return cmp > 0;
    if (f.op == "gte")
        return cmp >= 0;
    if (f.op == "lt")
        return cmp < 0;
    if (f.op == "lte")
        return cmp <= 0;
    // An operator not handled above, such as like, matches no row.
    return false;
}

// A row past a megabyte (a ration with its family snapshot) travels as the
// hosted service sends it: only its values of 64 bytes or less, with the
// error said in `errors`, so that no client is sent tens of megabytes per
// change.
constexpr size_t kMaxRecordBytes = 1024 * 1024;
// Measured on the value as written in JSON, so the quotes around a text count too.
constexpr size_t kMaxCutValueBytes = 64;

// Sets cut when values may have been left out and never clears it, so one flag can serve both
// records of an update. The caller must start it at false.
std::string recordJson(const Table &t, const Row &row, bool &cut)
{
    std::string whole = rowJson(t, row);
    if (whole.size() <= kMaxRecordBytes)
        return whole;
    cut = true;
    std::string out = "{";
    for (size_t i = 0; i < t.columns.size() && i < row.size(); ++i) {
        std::string value;
        appendCell(value, t.columns[i].type, row[i]);
        if (value.size() > kMaxCutValueBytes)
            continue;
        // The length tells whether a column has been written yet; the index can't, since the first
        // columns may have been skipped.
        if (out.size() > 1)
            out += ',';
        json::appendString(out, t.columns[i].name);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

// Builds the payload of one postgres_changes message. The ids name the bindings that matched, and
// the client knows them from the reply to its join.
std::string changePayload(const ChangeEvent &e, const std::vector<long long> &ids)
{
    const Table &t = *e.table;
    std::string o = "{\"ids\":[";
    for (size_t i = 0; i < ids.size(); ++i) {
        if (i)
            o += ',';
        o += std::to_string(ids[i]);
    }
    o += "],\"data\":{\"schema\":\"public\",\"table\":";
    json::appendString(o, t.name);
    o += ",\"commit_timestamp\":";
    json::appendString(o, e.commitTimestamp);
    o += ",\"type\":";
    json::appendString(o, e.type);
    o += ",\"columns\":[";
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (i)
            o += ',';
        o += "{\"name\":";
        json::appendString(o, t.columns[i].name);
        o += ",\"type\":";
        json::appendString(o, t.columns[i].pgType);
        o += '}';
    }
    bool cut = false;
    // Both records are built before either is written, because "errors" comes first in the text
    // and depends on whether one of them was cut. An INSERT carries no old_record and a DELETE no
    // record.
    const std::string record = e.type != "DELETE" ? recordJson(t, e.record, cut) : std::string();
    const std::string oldRecord = e.type != "INSERT" ? recordJson(t, e.oldRecord, cut) : std::string();
    o += cut ? "],\"errors\":[\"Error 413: Payload Too Large\"]" : "],\"errors\":null";
    if (e.type != "DELETE")
        o += ",\"record\":" + record;
    if (e.type != "INSERT")
        o += ",\"old_record\":" + oldRecord;
    o += "}}";
    return o;
}

// ---------------------------------------------------------------------------

RealtimeClient::RealtimeClient(QWebSocket *socket, Server *server)
    : QObject(server), m_socket(socket), m_server(server)
{
    // Paired with connectionClosed in the destructor, which keeps the server's count of open
    // connections balanced.
    server->connectionOpened();
    const ServerLimits &limits = server->limits();
    // The socket now belongs to this object, and this object to the server, so deleting the client
    // deletes its socket too.
    socket->setParent(this);
    // Past this a frame is refused from its header, before its payload is read.
    socket->setMaxAllowedIncomingFrameSize(quint64(limits.maxWebSocketMessage));
    socket->setMaxAllowedIncomingMessageSize(quint64(limits.maxWebSocketMessage));
    // vsn=2.0.0 frames are arrays, 1.0.0 objects; with none given, the
    // client's first message tells.
    QString vsn = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn"));
    if (vsn.startsWith(QLatin1String("2.")))
        m_framing = Framing::Arrays;
    else if (vsn.startsWith(QLatin1String("1.")))
        m_framing = Framing::Objects;
    // Restarted by incoming text messages alone: a client that just listens must send heartbeats
    // to stay connected, however many changes it is sent.
    m_idle.setSingleShot(true);
    m_idle.setInterval(limits.realtimeIdleTimeoutMs);
    connect(&m_idle, &QTimer::timeout, this,
            [this] { m_socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle")); });
    m_idle.start();
    connect(socket, &QWebSocket::textMessageReceived, this, &RealtimeClient::onMessage);
    // deleteLater and not delete, because this runs inside a signal of the socket, which the
    // destructor would destroy.
    connect(socket, &QWebSocket::disconnected, this, [this] {
        m_server->forget(this);
        deleteLater();
    });
}

RealtimeClient::~RealtimeClient()
{
    m_server->connectionClosed();
}

// False means nothing more can be sent. A backlog exactly at the limit still passes; one byte more
// aborts the connection, which discards the unsent data instead of letting it grow in memory for a
// slow reader.
bool RealtimeClient::keepingUp()
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_socket->bytesToWrite() <= m_server->limits().maxRealtimeBacklog)
        return true;
    m_socket->abort();
    return false;
}

// The payload must already be JSON, as it is inserted unchanged; the other texts are escaped here.
// An empty joinRef or ref goes out as null. In the array form a reply reads
// ["1","2","realtime:a","phx_reply",{...}], the same order in which onMessage reads its parts.
void RealtimeClient::send(const std::string &joinRef, const std::string &ref, const std::string &topic,
                          const std::string &event, const std::string &payload)
{
    if (!keepingUp())
        return;
    auto nullable = [](std::string &o, const std::string &v) {
        if (v.empty())
            o += "null";
        else
            json::appendString(o, v);
    };
    std::string o;
    o.reserve(payload.size() + topic.size() + 96);
    if (m_framing == Framing::Objects) {
        o += "{\"join_ref\":";
        nullable(o, joinRef);
        o += ",\"ref\":";
        nullable(o, ref);
        o += ",\"topic\":";
        json::appendString(o, topic);
        o += ",\"event\":";
        json::appendString(o, event);
        o += ",\"payload\":" + payload + '}';
    } else {
        o += '[';
        nullable(o, joinRef);
        o += ',';
        nullable(o, ref);
        o += ',';
        json::appendString(o, topic);
        o += ',';
        json::appendString(o, event);
        o += ',' + payload + ']';
    }
    m_socket->sendTextMessage(QString::fromStdString(o));
}

// Answers one client message: ref is handed back so that the client can pair the two. The response
// must be JSON already.
void RealtimeClient::reply(const std::string &joinRef, const std::string &ref, const std::string &topic,
                           const std::string &status, const std::string &response)
{
    std::string p = "{\"status\":";
    json::appendString(p, status);
    p += ",\"response\":" + response + "}";
    send(joinRef, ref, topic, "phx_reply", p);
}

// A message the server starts itself; it answers no request, so its ref is null.
void RealtimeClient::push(const std::string &joinRef, const std::string &topic, const std::string &event,
                          const std::string &payload)
{
    send(joinRef, {}, topic, event, payload);
}

// Tells the client why, then closes the channel under its own join ref, then forgets it. A topic
// that isn't joined is left alone. The entry goes last because the iterator is needed for the
// erase; callers must not use their own iterator to it afterwards.
void RealtimeClient::closeChannel(const std::string &topic, const std::string &message)
{
    auto it = m_channels.find(topic);
    if (it == m_channels.end())
        return;
    std::string jr = it->second.joinRef;
    // Drops the nine characters of the prefix: "realtime:notes" is reported as "notes".
    std::string channel = topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
    std::string p = "{\"message\":";
    json::appendString(p, message);
    p += ",\"status\":\"error\",\"extension\":\"system\",\"channel\":";
    json::appendString(p, channel);
    p += '}';
    push(jr, topic, "system", p);
    send(jr, jr, topic, "phx_close", "{}");
    m_channels.erase(it);
}

void RealtimeClient::onMessage(const QString &text)
{
    // Comes before parsing, so even a message that is then ignored counts as activity.
    m_idle.start();
    std::string msg = text.toStdString();
    json::Value v;
    std::vector<json::Value> parts;
    if (!json::parse(msg, v))
        return;
    // Either shape is read whatever the framing; the framing decides just how answers are written.
    // An object is laid out in the five slots of the array form, so the code below handles one
    // layout.
    if (v.kind == json::Kind::Object) {
        // 1.0.0: {"topic","event","payload","ref","join_ref"}.
        std::vector<std::pair<std::string, json::Value>> om;
        json::members(v, om);
        parts.assign(5, json::Value{});
        for (auto &[k, val] : om) {
            int i = k == "join_ref"  ? 0
                    : k == "ref"     ? 1
                    : k == "topic"   ? 2
                    : k == "event"   ? 3
                    : k == "payload" ? 4
                                     : -1;
            if (i >= 0)
                parts[size_t(i)] = val;
        }
        if (m_framing == Framing::Unknown)
            m_framing = Framing::Objects;
    } else if (json::elements(v, parts) && m_framing == Framing::Unknown) {
        m_framing = Framing::Arrays;
    }
    if (parts.size() != 5 || parts[2].kind != json::Kind::String || parts[3].kind != json::Kind::String)
        return; // not a Phoenix message: ignored, as the reference server does
    // Anything but a string becomes empty, so a ref sent as the number 5 comes back as null.
    auto str = [](const json::Value &x) {
        return x.kind == json::Kind::String ? json::decodeString(x.raw) : std::string();
    };
    std::string joinRef = str(parts[0]), ref = str(parts[1]), topic = str(parts[2]), event = str(parts[3]);
    const json::Value &payload = parts[4];
    std::vector<std::pair<std::string, json::Value>> pm;
    json::members(payload, pm);
    // The pointer leads into the vector passed in and is good no longer than that vector.
    auto field = [&](const std::vector<std::pair<std::string, json::Value>> &m,
                     std::string_view k) -> const json::Value * {
        for (auto &[key, val] : m)
            if (key == k)
                return &val;
        return nullptr;
    };

    if (topic == "phoenix" && event == "heartbeat") {
        reply({}, ref, topic, "ok", "{}");
        return;
    }
    // The channel is built aside and stored after the last check, so a refused join leaves an
    // earlier channel of the same topic as it was.
    if (event == "phx_join") {
        RealtimeChannel ch;
        ch.topic = topic;
        ch.joinRef = joinRef;
        std::string token;
        // A token in the message wins over the apikey of the connection's address.
        if (const json::Value *t = field(pm, "access_token"); t && t->kind == json::Kind::String)
            token = json::decodeString(t->raw);
        else
            token = QUrlQuery(m_socket->requestUrl()).queryItemValue(QStringLiteral("apikey")).toStdString();
        TokenProblem p = m_server->engine().verifyToken(token, ch.claims);
        if (p != TokenProblem::None) {
            std::string r = "{\"reason\":";
            json::appendString(r, tokenMessage(p));
            reply(joinRef, ref, topic, "error", r + "}");
            return;
        }
        // A valid token of another role may join, but deliver skips its channel, so it receives no
        // changes.
        ch.signedIn = ch.claims.role == "authenticated" && !ch.claims.sub.empty();
        if (ch.signedIn && !m_server->engine().sessionLive(ch.claims)) {
            reply(joinRef, ref, topic, "error", "{\"reason\":\"Session has ended\"}");
            return;
        }
        const ServerLimits &limits = m_server->limits();
        // Joining a known topic again replaces its channel and adds none, so it is allowed even at
        // the limit.
        if (!m_channels.count(topic) && int(m_channels.size()) >= limits.maxChannelsPerSocket) {
            reply(joinRef, ref, topic, "error", "{\"reason\":\"Too many channels\"}");
            return;
        }
        std::vector<std::pair<std::string, json::Value>> config;
        if (const json::Value *c = field(pm, "config"))
            json::members(*c, config);
        std::vector<json::Value> changes;
        if (const json::Value *pc = field(config, "postgres_changes"))
            json::elements(*pc, changes);
        size_t bindings = changes.size();
        // The limit spans the whole socket, less the channel being replaced. With a limit of 10, a
        // topic going from 4 bindings to 6 beside another with 4 counts as 6 + 4 and passes.
        for (auto &[t, other] : m_channels)
            if (t != topic)
                bindings += other.bindings.size();
        if (bindings > size_t(limits.maxBindingsPerSocket)) {
            reply(joinRef, ref, topic, "error", "{\"reason\":\"Too many bindings\"}");
            return;
        }
        std::string echo = "[";
        for (const json::Value &c : changes) {
            std::vector<std::pair<std::string, json::Value>> cm;
            json::members(c, cm);
            RealtimeBinding b;
            const json::Value *ev = field(cm, "event"), *sc = field(cm, "schema"), *tb = field(cm, "table"),
                              *fl = field(cm, "filter");
            // The defaults apply to a missing key. An event present but not a string becomes empty
            // and is refused below.
            b.event = ev ? str(*ev) : "*";
            b.schema = sc ? str(*sc) : "public";
            b.table = tb ? str(*tb) : "";
            bool hasFilter = fl && fl->kind == json::Kind::String;
            if (hasFilter)
                b.filterText = json::decodeString(fl->raw);
            // The upper-case copy serves the check alone; the binding keeps the client's spelling
            // for the echo, and deliver compares without regard to case.
            std::string upper = b.event;
            for (char &x : upper)
                x = char(std::toupper(static_cast<unsigned char>(x)));
            bool ok = b.schema == "public" && findTable(b.table) &&
                      (upper == "*" || upper == "INSERT" || upper == "UPDATE" || upper == "DELETE");
            // An empty filter text means no filter. The table is known to exist once ok holds,
            // which the lookup of its column relies on. The operand isn't checked against the
            // column's type here; filterMatches simply finds no match for one it can't convert.
            if (ok && hasFilter && !b.filterText.empty()) {
                Filter f;
                ok = parseRealtimeFilter(b.filterText, f) && findTable(b.table)->column(f.column) >= 0;
                if (ok)
                    b.filter = f;
            }
            // One bad binding refuses the whole join, including those already accepted in this
            // loop.
            if (!ok) {
                reply(joinRef, ref, topic, "error",
                      "{\"reason\":\"Unable to subscribe to changes with given parameters. Please check "
                      "Realtime is enabled for the given connect parameters: [schema: " +
                          b.schema + ", table: " + b.table + "]\"}");
                return;
            }
            // Must follow the assignments above, since the id is a hash of those four texts.
            b.id = bindingId(b);
            if (echo.size() > 1)
                echo += ',';
            echo += "{\"event\":";
            json::appendString(echo, b.event);
            echo += ",\"schema\":";
            json::appendString(echo, b.schema);
            echo += ",\"table\":";
            json::appendString(echo, b.table);
            if (hasFilter) {
                echo += ",\"filter\":";
                json::appendString(echo, b.filterText);
            }
            echo += ",\"id\":" + std::to_string(b.id) + "}";
            ch.bindings.push_back(std::move(b));
        }
        echo += ']';
        m_channels[topic] = std::move(ch);
        reply(joinRef, ref, topic, "ok", "{\"postgres_changes\":" + echo + "}");
        // Sent after the reply, and just when changes were asked for.
        if (!changes.empty()) {
            std::string channel = topic.rfind("realtime:", 0) == 0 ? topic.substr(9) : topic;
            std::string p = "{\"message\":\"Subscribed to "
                            "PostgreSQL\",\"status\":\"ok\",\"extension\":\"postgres_changes\",\"channel\":";
            json::appendString(p, channel);
            push(joinRef, topic, "system", p + "}");
        }
        return;
    }
    auto it = m_channels.find(topic);
    // Leaving a topic that was never joined is answered with ok as well.
    if (event == "phx_leave") {
        reply(joinRef, ref, topic, "ok", "{}");
        if (it != m_channels.end())
            m_channels.erase(it);
        return;
    }
    // Renews the token of a joined channel and keeps its bindings. Success gets no reply; a bad
    // token or an ended session closes the channel.
    if (event == "access_token") {
        if (it == m_channels.end())
            return;
        std::string token;
        if (const json::Value *t = field(pm, "access_token"); t && t->kind == json::Kind::String)
            token = json::decodeString(t->raw);
        Claims c;
        TokenProblem p = m_server->engine().verifyToken(token, c);
        if (p != TokenProblem::None) {
            closeChannel(topic, tokenMessage(p));
            return;
        }
        if (c.role == "authenticated" && !m_server->engine().sessionLive(c)) {
            closeChannel(topic, "Session has ended");
            return;
        }
        it->second.claims = c;
        // Worked out anew, so a token of another role stops the changes without closing the
        // channel.
        it->second.signedIn = c.role == "authenticated" && !c.sub.empty();
        return;
    }
    // Broadcast and presence are not served; their pushes get a plain ok.
    if (!ref.empty() && it != m_channels.end())
        reply(joinRef, ref, topic, "ok", "{}");
}

// Passes one committed change to the channels entitled to it. The cheap tests come before the
// session lookup, and the payload is built last, once a binding has matched.
void RealtimeClient::deliver(const ChangeEvent &e)
{
    // closeChannel erases from the map being walked here, so the closing waits until the loop is
    // over. The topics are copies and outlive their entries.
    std::vector<std::pair<std::string, const char *>> ended;
    std::map<std::string, bool> live; // by session, for this change
    for (auto &[topic, ch] : m_channels) {
        if (!ch.signedIn)
            continue;
        // The second of expiry already counts as expired. This stands before the owner test, so an
        // expired channel is closed even by a change that belongs to someone else.
        if (ch.claims.exp <= nowSeconds()) {
            ended.emplace_back(topic, "Token has expired");
            continue;
        }
        // A change without an owner goes on to any signed-in channel; one with an owner goes to
        // that user alone.
        if (!e.owner.empty() && e.owner != ch.claims.sub)
            continue;
        // Channels of one socket often share a session, so it is looked up once per change. The
        // false inserted here is a placeholder, overwritten at once when the entry is new.
        auto [at, fresh] = live.try_emplace(ch.claims.sessionId, false);
        if (fresh)
            at->second = m_server->engine().sessionLive(ch.claims);
        if (!at->second) {
            ended.emplace_back(topic, "Session has ended");
            continue;
        }
        std::vector<long long> ids;
        // An update is tested on its new row: with status=eq.open, a change from open to closed is
        // not sent, while one from closed to open is.
        const Row &row = e.type == "DELETE" ? e.oldRecord : e.record;
        for (const RealtimeBinding &b : ch.bindings) {
            if (b.table != e.table->name)
                continue;
            if (b.event != "*" && strcasecmp(b.event.c_str(), e.type.c_str()) != 0)
                continue;
            if (b.filter && !filterMatches(*b.filter, *e.table, row))
                continue;
            // A channel bound to both * and INSERT gets one message with two ids for an insert,
            // not two messages.
            ids.push_back(b.id);
        }
        if (!ids.empty()) {
            // Asked before the payload is built, to spare that work. Returning also skips the
            // closings below, as there is no connection left to tell.
            if (!keepingUp())
                return;
            push({}, topic, "postgres_changes", changePayload(e, ids));
        }
    }
    for (auto &[t, why] : ended)
        closeChannel(t, why);
}

} // namespace sbserver
