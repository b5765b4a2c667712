// Readers straight from response bytes into records, for the lists that grow
// with the agent's families (10,000 families are about 3 MB of JSON). They
// follow the same rules as the fromSupabase readers.

#include "data/FastJson.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"

#include <algorithm>
#include <unordered_map>

using namespace records;
namespace dom = simdjson::dom;

namespace {

dom::parser &parser()
{
    // simdjson hands out elements that point into the parser's own memory, and the next parse with
    // the same parser invalidates them. Whoever holds an element from parse() must finish with it
    // before this parser is used again.
    return sb::jsonParser();
}

QString qstr(std::string_view v)
{
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

using sb::toJson;

[[noreturn]] void fail(const char *column, bool present)
{
    // Same texts as the tree readers: rebuild a minimal row and let them throw.
    sb::Json row = sb::Json::object();
    // A number where text is due makes requiredText report a mistyped column; an empty row makes
    // it report a missing one.
    if (present)
        row[column] = 0;
    records::requiredText(row, column);
    throw RecordError(QString());
}

// Texts that repeat from row to row (the owner, the status, "فرد 1" …) are
// made once per response and shared by the records.
class Interner
{
public:
    // Copies of a QString share one buffer, so a repeated text is converted once. When the map
    // holds 4096 texts, new ones are still converted but no longer kept, which bounds its size.
    QString get(std::string_view v)
    {
        auto it = m_map.find(v);
        if (it != m_map.end())
            return it->second;
        QString s = qstr(v);
        if (m_map.size() < 4096)
            m_map.emplace(v, s);
        return s;
    }

private:
    // The keys do not own their bytes, so an Interner must not outlive the parse that its views
    // came from.
    std::unordered_map<std::string_view, QString> m_map; // views into the parsed buffer
};

// Walks the keys once, in the order they come, and ignores those it does not know. As no key can
// be expected at a given place, the have flags record which columns were seen, and the missing
// ones are dealt with after the loop.
Subscriber subscriberFrom(dom::element e, Interner &shared)
{
    dom::object o;
    if (e.get(o) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("الصف ليس كائناً"));
    Subscriber s;
    bool haveId = false, haveUser = false, haveCreated = false;
    for (dom::key_value_pair kv : o) {
        const std::string_view k = kv.key;
        const dom::element v = kv.value;
        const bool isString = v.type() == dom::element_type::STRING;
        // Call it only when isString holds: for other types the conversion to string_view throws
        // simdjson's own error, not RecordError.
        auto text = [&]() { return qstr(std::string_view(v)); };
        if (k == "id") {
            // null leaves haveId false, so the column is reported after the loop as missing
            // instead of mistyped.
            if (v.is_null())
                continue;
            if (!isString)
                fail("id", true);
            s.id = text();
            haveId = true;
        } else if (k == "user_id") {
            if (v.is_null())
                continue;
            if (!isString)
                fail("user_id", true);
            s.userId = shared.get(std::string_view(v));
            haveUser = true;
        } else if (k == "headOfHouseholdName") {
            if (isString)
                s.headOfHouseholdName = text();
        } else if (k == "phone") {
            if (isString)
                s.phone = text();
        } else if (k == "rationCardNumber") {
            if (isString)
                s.rationCardNumber = text();
        } else if (k == "status") {
            if (isString)
                s.status = shared.get(std::string_view(v));
        } else if (k == "notes") {
            if (isString)
                s.notes = text();
        } else if (k == "debt_notes") {
            if (isString)
                s.debtNotes = text();
        } else if (k == "debt_amount") {
            if (v.is_number())
                s.debtAmount = double(v);
            else if (isString)
                s.debtAmount = toDouble(sb::Json(std::string(std::string_view(v))), 0);
        } else if (k == "familyMembers") {
            dom::array a;
            if (v.get(a) == simdjson::SUCCESS) {
                s.familyMembers.reserve(qsizetype(a.size()));
                // An entry that is not text is kept in its JSON form, 5 as "5", so the list has as
                // many members as the array.
                for (dom::element m : a) {
                    if (m.type() == dom::element_type::STRING)
                        s.familyMembers.append(shared.get(std::string_view(m)));
                    else
                        s.familyMembers.append(QString::fromStdString(toJson(m).dump()));
                }
            }
        } else if (k == "createdAt") {
            if (isString) {
                const ParsedDateTime p = parseDateTime(std::string_view(v));
                // QDateTime resolves only milliseconds, so the microseconds left over are stored
                // beside it.
                if (p.value.isValid()) {
                    s.createdAt = p.value;
                    s.createdAtMicros = p.microRemainder;
                    haveCreated = true;
                }
            }
        }
    }
    if (!haveId)
        fail("id", false);
    if (!haveUser)
        fail("user_id", false);
    // Unlike id and user_id, an absent or unreadable creation time is no error: the record takes
    // the time of reading.
    if (!haveCreated)
        s.createdAt = QDateTime::currentDateTime();
    return s;
}

dom::element parse(const QByteArray &bytes)
{
    dom::element root;
    // The true lets simdjson copy the input into a padded buffer, because it may read past the end
    // and a QByteArray does not promise that room.
    const auto err = parser().parse(bytes.constData(), size_t(bytes.size()), true).get(root);
    if (err)
        throw RecordError(QStringLiteral("رد غير صالح: ") + QString::fromUtf8(simdjson::error_message(err)));
    return root;
}

} // namespace

sb::Json records::parseJson(const QByteArray &bytes)
{
    bool ok = false;
    sb::Json j = sb::parseJsonFast(bytes, &ok);
    if (!ok)
        throw RecordError(QStringLiteral("رد غير صالح"));
    return j;
}

QList<Subscriber> Subscriber::listFromJson(const QByteArray &jsonArray)
{
    const dom::element root = parse(jsonArray);
    dom::array a;
    if (root.get(a) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    QList<Subscriber> out;
    out.reserve(qsizetype(a.size()));
    Interner shared;
    for (dom::element e : a)
        out.append(subscriberFrom(e, shared));
    return out;
}

Ration Ration::fromJson(const QByteArray &jsonObject)
{
    const dom::element root = parse(jsonObject);
    dom::object o;
    if (root.get(o) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("الصف ليس كائناً"));
    // The light columns go through the tree reader, so that both readers share
    // one set of rules; only the family snapshot is read here directly.
    sb::Json light = sb::Json::object();
    dom::element snapshot;
    bool haveSnapshot = false;
    for (dom::key_value_pair kv : o) {
        if (kv.key == "subscribers_snapshot") {
            snapshot = kv.value;
            haveSnapshot = true;
        } else {
            light[std::string(kv.key)] = toJson(kv.value);
        }
    }
    // light has no subscribers_snapshot, so the families are never built as a JSON tree. They are
    // appended below from the snapshot element, which still points into the parser's memory.
    Ration r = Ration::fromSupabase(light);
    dom::array a;
    // A snapshot that is null or not an array leaves the list empty instead of throwing.
    if (haveSnapshot && snapshot.get(a) == simdjson::SUCCESS) {
        r.subscribersSnapshot.reserve(qsizetype(a.size()));
        Interner shared;
        for (dom::element e : a)
            r.subscribersSnapshot.append(subscriberFrom(e, shared));
    }
    return r;
}
