/*
 * Reads and writes contractors and ties them to families, the `subscribers` rows, through the
 * contractor_id column. A live feed serves the contractor list, withFamilies() fills in their
 * families, availableFamilies() lists those a contractor may take, and contractorNamesOfFamilies()
 * maps family ids to names. Where whole families are decoded, the raw answer is parsed through
 * offThread() to spare the calling thread. The three writes emit written() once the backend has
 * answered.
 */
#include "services/ContractorService.h"

#include "data/FastJson.h"
#include "data/OffThread.h"
#include "data/models/RecordReading.h"

#include <QCoroFuture>
#include <QHash>
#include <QRegularExpression>

namespace {
const QString contractorsTable = QStringLiteral("contractors");
const QString familiesTable = QStringLiteral("subscribers");

// The contractor id of every row of a `subscribers` answer, in row order
// (empty for a row without one).
QStringList contractorIdsOf(const QByteArray &body)
{
    namespace dom = simdjson::dom;
    dom::element root;
    dom::array rows;
    // These calls report failure as a code, so both are tested: text that is not JSON and JSON
    // that is not an array end in the same RecordError.
    if (sb::jsonParser().parse(body.constData(), size_t(body.size())).get(root) != simdjson::SUCCESS ||
        root.get(rows) != simdjson::SUCCESS)
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    QStringList ids;
    ids.reserve(qsizetype(rows.size()));
    for (dom::element e : rows) {
        std::string_view id;
        // A missing, null or non-text id fails this read alike. The empty placeholder keeps the
        // list in step with the rows, because withFamilies() pairs the two by position. The view
        // points into the parser's memory, so the text is copied out at once.
        if (e["contractor_id"].get(id) == simdjson::SUCCESS)
            ids.append(QString::fromUtf8(id.data(), qsizetype(id.size())));
        else
            ids.append(QString());
    }
    return ids;
}
} // namespace

ContractorService::ContractorService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, contractorsTable, parent)
{
}

LiveFeed<Contractor> *ContractorService::watchContractors(QObject *parent) const
{
    sb::LiveList *live = watchOwnRows(QStringLiteral("created_at"), false);
    return new LiveFeed<Contractor>(
        live, [](const sb::Json &row) { return Contractor::fromSupabase(row); }, {}, parent);
}

QCoro::Task<QList<Contractor>> ContractorService::withFamilies(QList<Contractor> contractors) const
{
    // With no contractor there is no id to ask for, so no request is made.
    if (contractors.isEmpty())
        co_return contractors;
    sb::Json ids = sb::Json::array();
    for (const Contractor &c : contractors)
        ids.push_back(c.id.toStdString());
    sb::Query q = backend().from(familiesTable);
    q.select().in(QStringLiteral("contractor_id"), ids);
    const QByteArray body = co_await q.getRaw();
    // The worker gets its own copies, and `mutable` lets it fill its list and return it; the list
    // held by this coroutine is not touched meanwhile.
    auto group = offThread([body, contractors]() mutable {
        // One body is read twice, for the owner ids and for the families. Pairing them by index
        // relies on listFromJson() giving one family per row, in row order.
        const QStringList owners = contractorIdsOf(body);
        const QList<Subscriber> families = Subscriber::listFromJson(body);
        QHash<QString, qsizetype> at;
        at.reserve(contractors.size());
        for (qsizetype i = 0; i < contractors.size(); ++i) {
            // Emptied first, so that a list already filled by an earlier call gets fresh families
            // instead of doubled ones.
            contractors[i].subscribers.clear();
            at.insert(contractors[i].id, i);
        }
        // For contractors A and B and owners B, A, B, family 0 and family 2 go to B and family 1
        // to A. A family whose owner is not in the map is left out.
        for (qsizetype i = 0; i < families.size() && i < owners.size(); ++i)
            if (const auto it = at.constFind(owners[i]); it != at.cend())
                contractors[*it].subscribers.append(families[i]);
        return contractors;
    });
    co_return co_await group;
}

QCoro::Task<QList<Subscriber>> ContractorService::availableFamilies(QString contractorId) const
{
    const QString userId = requireUserId();
    sb::Query q = backend().from(familiesTable);
    q.select().eq(QStringLiteral("user_id"), userId.toStdString()).eq(QStringLiteral("status"), "active");
    // The id goes inside a filter expression: only an id's own characters may.
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_-]+$"));
    // Tested before the id is joined to the filter text, where a comma or a dot would be read as
    // syntax. An id such as "c-12" passes; "c,12" throws here and no request is sent. An empty id
    // is let through, as it means no contractor.
    if (!contractorId.isEmpty() && !plainId.match(contractorId).hasMatch())
        throw sb::BackendError(400, QStringLiteral("invalid contractor id"));
    // Without a contractor, just the families that belong to none. With one, its own families are
    // offered too, so those it already has stay in the list.
    if (contractorId.isEmpty())
        q.isNull(QStringLiteral("contractor_id"));
    else
        q.or_(QStringLiteral("contractor_id.is.null,contractor_id.eq.") + contractorId);
    q.order(QStringLiteral("headOfHouseholdName"), true, false);
    const QByteArray body = co_await q.getRaw();
    auto decode = offThread([body] { return Subscriber::listFromJson(body); });
    co_return co_await decode;
}

QCoro::Task<QHash<QString, QString>> ContractorService::contractorNamesOfFamilies() const
{
    const QString userId = requireUserId();
    // The names come in two steps joined in memory: first the agent's contractors, id to name,
    // then the families linked to one of those ids.
    sb::Query contractors = query();
    contractors.select(QStringLiteral("id,name")).eq(QStringLiteral("user_id"), userId.toStdString());
    const sb::Json rows = co_await contractors.get();
    QHash<QString, QString> nameOf;
    sb::Json ids = sb::Json::array();
    for (const sb::Json &row : rows) {
        const QString id = records::requiredText(row, "id");
        nameOf.insert(id, records::optionalText(row, "name", QString()));
        ids.push_back(id.toStdString());
    }
    QHash<QString, QString> out;
    // Without contractors no family can have a name, so the second query is skipped.
    if (ids.empty())
        co_return out;
    sb::Query links = backend().from(familiesTable);
    links.select(QStringLiteral("id,contractor_id"))
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .in(QStringLiteral("contractor_id"), ids);
    const sb::Json families = co_await links.get();
    // Families without a contractor were not asked for, so a family absent from the result has
    // none. If the contractor's own name is missing, the family is still listed, with an empty
    // name.
    for (const sb::Json &row : families)
        out.insert(records::requiredText(row, "id"),
                   nameOf.value(records::optionalText(row, "contractor_id", QString())));
    co_return out;
}

QCoro::Task<QString> ContractorService::addContractor(QString name)
{
    sb::Json row = sb::Json::object();
    row["user_id"] = requireUserId().toStdString();
    row["name"] = name.toStdString();
    sb::Query q = query();
    // Only the new id is asked back, since the caller already has the name.
    const QString returning = QStringLiteral("id");
    const sb::Json inserted = co_await q.insert(row, returning);
    Q_EMIT written();
    // Accepts a list of one row or the row itself. The signal has gone out by now, so listeners
    // may refresh before the caller has the id.
    co_return records::requiredText(inserted.is_array() ? inserted.at(0) : inserted, "id");
}

QCoro::Task<> ContractorService::renameContractor(QString id, QString name)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    // The name is the only column sent, so the rest of the row stays as it is. It is written as
    // given, without trimming.
    values["name"] = name.toStdString();
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> ContractorService::deleteContractor(QString id)
{
    // Removes the contractor's row alone; nothing here changes the families that carry its id.
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
