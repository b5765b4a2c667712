/*
 * Keeps a copy of a table's rows in step with the backend: it joins a realtime channel, reads the
 * rows once the join is accepted, and then applies each change in place. Changes that arrive
 * during a read wait in m_pending and are applied to its result. When the channel fails or the
 * socket closes before the first rows are in, the list is read without the feed, and joins and
 * failed reads are tried again with growing delays. m_idHashes runs parallel to m_rows, so
 * whatever moves one must move the other. A list with readRows off joins the same way but only
 * signals that something changed.
 */
#include "services/backend/LiveList.h"

#include "services/backend/RealtimeSocket.h"

#include <QPointer>
#include <algorithm>
#include <cstdint>

namespace sb {

namespace {

QString str(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString();
}

// Values of a change record that arrive as text are turned into their column's
// JSON type, as the official clients do.
Json convertRecord(const Json &record, const Json &columns)
{
    // Needed for matching as well as for display: the id "42" of an int8 column becomes the number
    // 42, which equals the id in a row that was read, while the text would not. Text that does not
    // parse as its column's type stays text.
    if (!record.is_object() || !columns.is_array())
        return record;
    Json out = record;
    for (const auto &c : columns) {
        const std::string name = c.value("name", "");
        const std::string type = c.value("type", "");
        auto it = out.find(name);
        if (it == out.end() || !it->is_string())
            continue;
        const std::string s = it->get<std::string>();
        if (type == "json" || type == "jsonb") {
            Json parsed = Json::parse(s, nullptr, false);
            if (!parsed.is_discarded())
                *it = parsed;
        } else if (type == "int2" || type == "int4" || type == "int8" || type == "float4" ||
                   type == "float8" || type == "numeric" || type == "oid") {
            Json parsed = Json::parse(s, nullptr, false);
            if (!parsed.is_discarded() && parsed.is_number())
                *it = parsed;
        } else if (type == "bool") {
            if (s == "t" || s == "true")
                *it = true;
            else if (s == "f" || s == "false")
                *it = false;
        }
    }
    return out;
}

// Order of two non-null column values. Text compares as UTF-8 bytes, which
// is code point order, with no conversion; integers compare exactly (ids and
// counters may pass 2^53); values of different types tie.
int compareValues(const Json &a, const Json &b)
{
    if (a.is_string() && b.is_string()) {
        const int c = a.get_ref<const std::string &>().compare(b.get_ref<const std::string &>());
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.is_number_integer() && b.is_number_integer()) {
        // The signs are compared first because signed and unsigned integers are stored
        // differently: cast to unsigned, -1 would pass every positive value. Once both are known
        // to be non-negative, the unsigned comparison covers the whole range.
        const bool aNegative = !a.is_number_unsigned() && a.get<std::int64_t>() < 0;
        const bool bNegative = !b.is_number_unsigned() && b.get<std::int64_t>() < 0;
        if (aNegative != bNegative)
            return aNegative ? -1 : 1;
        if (aNegative) {
            const auto x = a.get<std::int64_t>(), y = b.get<std::int64_t>();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const auto x = a.get<std::uint64_t>(), y = b.get<std::uint64_t>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_number() && b.is_number()) {
        // Reached when at least one side is a fraction; an integer on the other side is compared
        // as a double.
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.is_boolean() && b.is_boolean())
        return int(a.get<bool>()) - int(b.get<bool>());
    return 0;
}

} // namespace

LiveListImpl::LiveListImpl(SupabaseClient *client, RealtimeSocket *socket, StreamSpec spec, QObject *parent)
    : LiveList(parent), m_client(client), m_socket(socket), m_spec(std::move(spec)),
      m_orderColumn(m_spec.orderColumn.toStdString())
{
    static quint64 counter = 0;
    // The running number gives each list a channel of its own, even when two lists watch the same
    // table with the same filter.
    m_topic = QStringLiteral("realtime:%1-live-%2").arg(m_spec.table).arg(++counter);
    m_rejoin.setSingleShot(true);
    connect(&m_rejoin, &QTimer::timeout, this, [this] { join(); });
    m_joinTimeout.setSingleShot(true);
    m_joinTimeout.setInterval(10000);
    connect(&m_joinTimeout, &QTimer::timeout, this, [this] {
        // No answer to the join: leave and try again later; show the list meanwhile.
        if (m_socket && m_socket->isOpen())
            m_socket->send(Json::array({m_joinRef.toStdString(), m_socket->nextRef().toStdString(),
                                        m_topic.toStdString(), "phx_leave", Json::object()}));
        channelFailed();
    });
    m_retryRead.setSingleShot(true);
    connect(&m_retryRead, &QTimer::timeout, this, [this] { read(); });
    // Subscribe first, then read, so that no change falls between the two.
    if (m_socket)
        m_socket->attach(this);
}

LiveListImpl::~LiveListImpl()
{
    if (m_socket) {
        // Only a joined channel has to be left, but the socket must forget this list in any case,
        // or it would keep a dangling pointer.
        if (m_joined && m_socket->isOpen())
            m_socket->send(Json::array({m_joinRef.toStdString(), m_socket->nextRef().toStdString(),
                                        m_topic.toStdString(), "phx_leave", Json::object()}));
        m_socket->detach(this);
    }
}

// Used twice: sent with the join, then compared with what the server says it bound. A filter on
// user_id with the value abc is written "user_id=eq.abc"; without a value the key is left out and
// the whole table is watched.
Json LiveListImpl::binding() const
{
    Json b = Json::object();
    b["event"] = "*";
    b["schema"] = "public";
    b["table"] = m_spec.table.toStdString();
    if (!m_spec.filterValue.isEmpty())
        b["filter"] = (m_spec.filterColumn + QStringLiteral("=eq.") + m_spec.filterValue).toStdString();
    return b;
}

void LiveListImpl::socketOpened()
{
    if (!m_joined && !m_joining)
        join();
}

void LiveListImpl::socketClosed()
{
    m_joinTimeout.stop();
    m_joining = false;
    const bool wasJoined = m_joined;
    m_joined = false;
    // Without the feed the list is shown as last read (or read now, once).
    if (!wasJoined && !m_ready && !m_reading)
        read();
}

void LiveListImpl::socketGone()
{
    // Cleared so that neither the destructor nor a timer uses the socket again. A pending retry of
    // the read goes on, as it needs only the client.
    m_socket = nullptr;
    m_joined = false;
    m_joining = false;
    m_joinTimeout.stop();
    m_rejoin.stop();
}

QCoro::Task<> LiveListImpl::join()
{
    if (!m_socket || !m_socket->isOpen() || m_joining)
        co_return;
    // Set before the token is awaited, so that a timer or socketOpened() firing meanwhile does not
    // send a second join.
    m_joining = true;
    QPointer<LiveListImpl> self(this);
    QString token;
    if (m_client)
        token = co_await SupabaseClient::Private::of(m_client)->auth->accessToken();
    // Fetching the token may take a network request, during which the list, the socket or the
    // connection can go away.
    if (!self || !m_socket || !m_socket->isOpen()) {
        if (self)
            m_joining = false;
        co_return;
    }
    // A fresh reference for each attempt lets handle() tell this join's answers from those of an
    // earlier one. The join carries it both as join reference and as message reference, and the
    // reply is matched by the latter.
    m_joinRef = m_socket->nextRef();
    Json config = {{"broadcast", {{"ack", false}, {"self", false}}},
                   {"presence", {{"key", ""}, {"enabled", false}}},
                   {"postgres_changes", Json::array({binding()})},
                   {"private", false}};
    Json payload = {{"config", config}, {"access_token", token.toStdString()}};
    m_socket->send(Json::array(
        {m_joinRef.toStdString(), m_joinRef.toStdString(), m_topic.toStdString(), "phx_join", payload}));
    m_joinTimeout.start();
}

void LiveListImpl::channelFailed()
{
    m_joinTimeout.stop();
    m_joining = false;
    m_joined = false;
    // The rows are shown even if the feed never works, but a list that is ready or already being
    // read is not read again for this.
    if (!m_ready && !m_reading)
        read();
    // The delay depends on the number of failures since the last successful join. With the socket
    // closed no timer is needed, because socketOpened() joins again.
    if (m_socket && m_socket->isOpen())
        m_rejoin.start(RealtimeSocket::backoff(m_joinTries++));
}

void LiveListImpl::handle(const Json &joinRef, const Json &ref, const QString &event, const Json &payload)
{
    if (event == QLatin1String("phx_reply")) {
        // Replies to other messages, such as a leave, and late replies to a join that was given up
        // end here.
        if (!m_joining || str(ref) != m_joinRef)
            return;
        m_joinTimeout.stop();
        m_joining = false;
        const Json response = payload.value("response", Json::object());
        if (payload.value("status", "") != "ok") {
            Q_EMIT failed(response.is_object()
                              ? QString::fromStdString(response.value("reason", response.dump()))
                              : QString::fromStdString(response.dump()));
            channelFailed();
            return;
        }
        // The ids belong to one join; those of the previous one would make the list drop its own
        // changes.
        m_ids.clear();
        if (response.is_object() && response.contains("postgres_changes")) {
            const Json &pc = response["postgres_changes"];
            const Json mine = binding();
            bool matches = pc.is_array() && pc.size() == 1;
            if (matches) {
                const Json &b = pc[0];
                // The server must confirm the very table and filter that were asked for. A filter
                // missing on both sides compares as null with null and matches.
                matches = b.value("event", "") == mine["event"] && b.value("schema", "") == mine["schema"] &&
                          b.value("table", "") == mine["table"] &&
                          b.value("filter", Json()) == mine.value("filter", Json());
                if (b.contains("id") && b["id"].is_number_integer())
                    m_ids.push_back(b["id"].get<qint64>());
            }
            if (!matches) {
                // The server considers the channel joined at this point, so it is left explicitly
                // before trying again.
                m_socket->send(Json::array({m_joinRef.toStdString(), m_socket->nextRef().toStdString(),
                                            m_topic.toStdString(), "phx_leave", Json::object()}));
                Q_EMIT failed(
                    QStringLiteral("mismatch between server and client bindings for postgres changes"));
                channelFailed();
                return;
            }
        }
        m_joined = true;
        m_joinTries = 0;
        if (!m_spec.readRows) {
            m_ready = true;
            // A slot may delete the list during the first signal, so the second is sent only if it
            // still exists.
            QPointer<LiveListImpl> self(this);
            Q_EMIT rowsReset();
            if (self)
                Q_EMIT rowsChanged();
            return;
        }
        // Changes made while no feed was joined are not replayed: read again.
        read();
        return;
    }
    // Messages without a join reference are let through.
    if (!joinRef.is_null() && str(joinRef) != m_joinRef)
        return; // from an earlier join of this channel
    if (event == QLatin1String("postgres_changes")) {
        // The topic is this list's alone: a change is told without its record,
        // which the socket may not have read (RealtimeSocket::onMessage).
        if (!m_spec.readRows) {
            Q_EMIT rowsChanged();
            return;
        }
        // Without ids from the join reply there is nothing to compare with, and every change on
        // this topic is taken.
        if (!m_ids.empty()) {
            const Json ids = payload.value("ids", Json::array());
            bool mine = false;
            for (const auto &id : ids)
                mine = mine || (id.is_number_integer() &&
                                std::find(m_ids.begin(), m_ids.end(), id.get<qint64>()) != m_ids.end());
            if (!mine)
                return;
        }
        const Json data = payload.value("data", Json::object());
        // Applying now would be lost work, as the running read replaces all rows. Before the first
        // successful read there are no rows to apply it to.
        if (m_reading || !m_ready) {
            m_pending.push_back(data);
            return;
        }
        const std::optional<RowChange> change = apply(data);
        // A change that altered nothing, such as the removal of an unknown row, raises no signal.
        if (!change)
            return;
        QPointer<LiveListImpl> self(this);
        Q_EMIT rowChanged(*change);
        if (self)
            Q_EMIT rowsChanged();
    } else if (event == QLatin1String("phx_error") || event == QLatin1String("phx_close")) {
        // After a deliberate leave both flags are off, so the closing message that follows does
        // not count as another failure.
        if (m_joined || m_joining)
            channelFailed();
    } else if (event == QLatin1String("system")) {
        if (payload.value("status", "") == "error" && (m_joined || m_joining))
            channelFailed();
    }
}

// A missing column and a null value both give no key. The pointer leads into `row` and is good
// only until that row is changed or moved.
const Json *LiveListImpl::orderKey(const Json &row) const
{
    if (!row.is_object())
        return nullptr;
    const auto it = row.find(m_orderColumn);
    return it == row.end() || it->is_null() ? nullptr : &*it;
}

int LiveListImpl::compareKeys(const Json *a, const Json *b) const
{
    // This is settled before the direction is applied: a row without a key comes after one with
    // key 5 in ascending and descending order alike, and two without keys tie.
    if (!a || !b)
        return (!a) == (!b) ? 0 : (!a ? 1 : -1); // nulls last either way
    const int c = compareValues(*a, *b);
    return m_spec.ascending ? c : -c;
}

std::size_t LiveListImpl::idHash(const Json &id)
{
    // Text is hashed in place, other values by their JSON text. The number 42 and the text "42"
    // therefore share a hash, which is why indexOfId compares the ids themselves as well.
    return std::hash<std::string>()(id.is_string() ? id.get_ref<const std::string &>() : id.dump());
}

std::size_t LiveListImpl::rowIdHash(const Json &row)
{
    // A row without an id still takes a place in the list of hashes, so that positions in both
    // lists agree.
    if (!row.is_object())
        return 0;
    const auto it = row.find("id");
    return it == row.end() ? 0 : idHash(*it);
}

void LiveListImpl::hashAllIds()
{
    // To be called after the rows are replaced or reordered as a whole; apply() keeps the hashes
    // in step for single changes.
    m_idHashes.clear();
    m_idHashes.reserve(m_rows.size());
    for (const Json &row : m_rows)
        m_idHashes.push_back(rowIdHash(row));
}

qsizetype LiveListImpl::indexOfId(const Json &id) const
{
    // The hashes sit side by side, so the scan reads 80 kB at 10,000 rows
    // instead of visiting every row's object (several times slower).
    const std::size_t h = idHash(id);
    for (auto it = m_idHashes.begin(); (it = std::find(it, m_idHashes.end(), h)) != m_idHashes.end(); ++it) {
        const Json &row = m_rows[size_t(it - m_idHashes.begin())];
        // Equal hashes are only a hint. If the ids differ, the search goes on behind this
        // position.
        const auto found = row.find("id");
        if (found != row.end() && *found == id)
            return it - m_idHashes.begin();
    }
    return -1;
}

// Carries out one change and tells where it happened, or nothing if the list stayed as it was. The
// binary searches rely on the rows being in compareKeys order. With the keys 1, 2, 2, 3 and the
// new key 2, lowerBound gives 1 and upperBound gives 3.
std::optional<RowChange> LiveListImpl::apply(const Json &data)
{
    const QString type = str(data.value("type", Json())).toUpper();
    const Json columns = data.value("columns", Json::array());
    const bool ordered = !m_orderColumn.empty();
    // Where a row with this key goes among rows [first, last): after every row
    // that sorts before it or ties with it.
    auto upperBound = [&](const Json *key, size_t first, size_t last) {
        while (first < last) {
            const size_t mid = first + (last - first) / 2;
            if (compareKeys(orderKey(m_rows[mid]), key) <= 0)
                first = mid + 1;
            else
                last = mid;
        }
        return first;
    };
    auto lowerBound = [&](const Json *key, size_t first, size_t last) {
        while (first < last) {
            const size_t mid = first + (last - first) / 2;
            if (compareKeys(orderKey(m_rows[mid]), key) < 0)
                first = mid + 1;
            else
                last = mid;
        }
        return first;
    };

    if (type == QLatin1String("INSERT") || type == QLatin1String("UPDATE")) {
        Json record = convertRecord(data.value("record", Json()), columns);
        if (!record.is_object() || !record.contains("id"))
            return std::nullopt;
        // The id decides, not the kind of change: an insert already contained in the read rows
        // replaces its row instead of doubling it, and an update of an unknown row adds it.
        const qsizetype found = indexOfId(record["id"]);
        if (found < 0) {
            // New rows go after their equals, as if appended then sorted.
            const size_t at = ordered ? upperBound(orderKey(record), 0, m_rows.size()) : m_rows.size();
            // The hash is taken before the record is moved into the list, which leaves the record
            // empty.
            m_idHashes.insert(m_idHashes.begin() + std::ptrdiff_t(at), rowIdHash(record));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(at), std::move(record));
            return RowChange{RowChange::Inserted, -1, int(at)};
        }
        const size_t from = size_t(found);
        // Points into `record`, so the new place has to be worked out before the record is moved.
        const Json *newKey = orderKey(record);
        size_t to = from;
        if (ordered && compareKeys(orderKey(m_rows[from]), newKey) != 0) {
            // Among the other rows, equals of the new key keep their order
            // relative to this row's old place, as a stable sort would leave them.
            const size_t n = m_rows.size();
            // Searches the list without row `from`, in that list's indexes.
            auto without = [&](auto &&search) {
                // If the first part has no place before `from`, the search continues behind it,
                // and the result drops by one because the row itself will be gone.
                const size_t a = search(newKey, 0, from);
                return a < from ? a : search(newKey, from + 1, n) - 1;
            };
            const size_t lo = without(lowerBound);
            const size_t hi = without(upperBound);
            // Staying put is preferred wherever the order allows it. With 10, 20, 20, 30, changing
            // the first key to 25 gives lo = hi = 2, so the row moves there. Changing it to 20
            // gives lo = 0 and hi = 2, and it stays at 0.
            to = std::clamp(from, lo, hi);
        }
        if (to == from) {
            m_rows[from] = std::move(record);
        } else {
            m_rows.erase(m_rows.begin() + std::ptrdiff_t(from));
            m_rows.insert(m_rows.begin() + std::ptrdiff_t(to), std::move(record));
            // The id is the same, so its hash moves along without being computed again.
            const std::size_t h = m_idHashes[from];
            m_idHashes.erase(m_idHashes.begin() + std::ptrdiff_t(from));
            m_idHashes.insert(m_idHashes.begin() + std::ptrdiff_t(to), h);
        }
        // The first index counts before the row is taken out, the second after it is put back.
        return RowChange{RowChange::Updated, int(from), int(to)};
    }
    if (type == QLatin1String("DELETE")) {
        const Json old = convertRecord(data.value("old_record", Json()), columns);
        if (!old.is_object() || !old.contains("id"))
            return std::nullopt;
        const qsizetype i = indexOfId(old["id"]);
        // The row may be gone already, for instance when the read came after the deletion.
        if (i < 0)
            return std::nullopt;
        m_rows.erase(m_rows.begin() + i);
        m_idHashes.erase(m_idHashes.begin() + i);
        return RowChange{RowChange::Removed, int(i), -1};
    }
    return std::nullopt;
}

void LiveListImpl::sortAll()
{
    if (m_orderColumn.empty() || !m_rows.is_array())
        return;
    const auto less = [this](const Json &a, const Json &b) {
        return compareKeys(orderKey(a), orderKey(b)) < 0;
    };
    // The backend was asked for this order: most reads need no sorting at all.
    if (std::is_sorted(m_rows.begin(), m_rows.end(), less))
        return;
    // Stable, so rows with equal keys keep the order the backend gave them.
    std::stable_sort(m_rows.begin(), m_rows.end(), less);
}

QCoro::Task<> LiveListImpl::read()
{
    // Calls during a read are merged into one further read, since the running one may have been
    // answered before the change that prompted the call.
    if (m_reading) {
        m_readAgain = true;
        co_return;
    }
    if (!m_client || !m_spec.readRows)
        co_return;
    m_reading = true;
    m_retryRead.stop();
    QPointer<LiveListImpl> self(this);
    Query query = m_client->from(m_spec.table).select();
    if (!m_spec.filterValue.isEmpty())
        query.eq(m_spec.filterColumn, m_spec.filterValue.toStdString());
    if (!m_spec.orderColumn.isEmpty())
        query.order(m_spec.orderColumn, m_spec.ascending);
    QString error;
    Json rows;
    try {
        rows = co_await query.get();
    } catch (const BackendError &e) {
        error = e.message();
    }
    if (!self)
        co_return;
    m_reading = false;
    if (!error.isEmpty() || !rows.is_array()) {
        // The rows read earlier stay in place, and changes waiting in m_pending are kept for the
        // next successful read.
        Q_EMIT failed(error.isEmpty() ? QStringLiteral("invalid response") : error);
        if (!self)
            co_return;
        m_retryRead.start(RealtimeSocket::backoff(m_readTries++));
        co_return;
    }
    m_readTries = 0;
    // The rows just read may be out of date, so they are dropped and nothing is signalled until
    // the next read is done.
    if (m_readAgain) {
        m_readAgain = false;
        read();
        co_return;
    }
    m_rows = std::move(rows);
    sortAll();
    // Must follow the sorting, as the hashes are kept by position, and come before the waiting
    // changes, which look up their rows through them.
    hashAllIds();
    const auto pending = std::move(m_pending);
    m_pending.clear();
    // A waiting change may already be contained in the rows read; apply() then merely replaces the
    // row or finds nothing to remove. The results are ignored, because rowsReset covers them all.
    for (const Json &change : pending)
        apply(change);
    m_ready = true;
    Q_EMIT rowsReset();
    if (self)
        Q_EMIT rowsChanged();
}

} // namespace sb
