/*
 * Calls two backend procedures about the change record and turns their JSON answers into plain
 * structs. history() sends the filter as named parameters, null for those left unset, and hands
 * the answer to pageFrom(); check() reads its own answer in place. Reading is lenient: through the
 * helpers at the top, a text or number that is missing or of another type becomes empty or 0
 * instead of an error.
 */
#include "services/ChangeLogService.h"

#include "data/models/RecordReading.h"

namespace {

QString text(const sb::Json &row, const char *column)
{
    const auto it = row.find(column);
    return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// An absent column and a stored null both come out as null, so callers cannot tell them apart and
// need no separate test.
sb::Json field(const sb::Json &row, const char *column)
{
    const auto it = row.find(column);
    return it != row.end() ? *it : sb::Json();
}

sb::Json timeOrNull(const QDateTime &t)
{
    return t.isValid() ? sb::Json(records::utcIso(t).toStdString()) : sb::Json();
}

sb::Json textOrNull(const QString &s)
{
    return s.isEmpty() ? sb::Json() : sb::Json(s.toStdString());
}

} // namespace

ChangeLogService::ChangeLogService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, QStringLiteral("change_log"), parent)
{
}

ChangePage ChangeLogService::pageFrom(const sb::Json &answer)
{
    ChangePage page;
    if (!answer.is_object())
        return page;
    const sb::Json entries = field(answer, "entries");
    if (entries.is_array())
        for (const sb::Json &row : entries) {
            // Dropped without an error, so the page can hold fewer entries than the array had
            // elements.
            if (!row.is_object())
                continue;
            ChangeEntry e;
            const sb::Json seq = field(row, "seq");
            e.seq = seq.is_number() ? seq.get<qint64>() : 0;
            // Converted here so that ChangeEntry::at keeps its promise of UTC whatever zone the
            // parsed value carries.
            e.at = records::parseDateTime(text(row, "at").toStdString()).value.toUTC();
            e.actorId = text(row, "actor_id");
            e.installationId = text(row, "installation_id");
            e.table = text(row, "table_name");
            e.rowId = text(row, "row_id");
            e.action = text(row, "action");
            // Left as JSON, since the columns differ from one table to the next.
            e.before = field(row, "before");
            e.after = field(row, "after");
            e.subscriberId = text(row, "subscriber_id");
            e.rationId = text(row, "ration_id");
            page.entries.append(e);
        }
    const sb::Json families = field(answer, "families");
    // The answer's keys are carried over as they are. An entry may name a family that is not here,
    // so a lookup must allow for a miss; the same holds for the rations below.
    if (families.is_object())
        for (auto it = families.begin(); it != families.end(); ++it)
            page.families.insert(QString::fromStdString(it.key()),
                                 {text(it.value(), "name"), text(it.value(), "card")});
    const sb::Json rations = field(answer, "rations");
    if (rations.is_object())
        for (auto it = rations.begin(); it != rations.end(); ++it)
            page.rations.insert(QString::fromStdString(it.key()),
                                {text(it.value(), "number"), text(it.value(), "date")});
    return page;
}

QCoro::Task<ChangePage> ChangeLogService::history(ChangeFilter filter) const
{
    // A null parameter stands for no narrowing, so a search of blanks alone is trimmed to nothing
    // and sent as null. A beforeSeq of 0 asks for the first page; if that ends at entry 41,
    // passing 41 asks for the entries below it.
    const sb::Json params = {{"p_subscriber_id", textOrNull(filter.subscriberId)},
                             {"p_ration_id", textOrNull(filter.rationId)},
                             {"p_from", timeOrNull(filter.from)},
                             {"p_to", timeOrNull(filter.until)},
                             {"p_search", textOrNull(filter.search.trimmed())},
                             {"p_before_seq", filter.beforeSeq > 0 ? sb::Json(filter.beforeSeq) : sb::Json()},
                             {"p_limit", filter.limit}};
    const QString procedure = QStringLiteral("get_change_history");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    co_return pageFrom(answer);
}

QCoro::Task<ChainCheck> ChangeLogService::check() const
{
    const QString procedure = QStringLiteral("check_change_log");
    const sb::Json params = sb::Json::object();
    const sb::Json answer = co_await backend().rpc(procedure, params);
    ChainCheck c;
    if (answer.is_object()) {
        const sb::Json ok = field(answer, "ok");
        // Only a real boolean true counts: an answer object without "ok", or with the text "true",
        // is reported as not whole.
        c.ok = ok.is_boolean() && ok.get<bool>();
        const sb::Json entries = field(answer, "entries");
        c.entries = entries.is_number() ? entries.get<qint64>() : 0;
        const sb::Json seq = field(answer, "seq");
        // 0 means that the backend named no entry.
        c.badSeq = seq.is_number() ? seq.get<qint64>() : 0;
        c.reason = text(answer, "reason");
    }
    co_return c;
}
