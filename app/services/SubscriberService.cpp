/*
 * Turns requests about families into backend queries and procedure calls, and the answers into
 * Subscriber records. Reads that list families first take the signed-in user's id and filter by
 * it, then decode the answer, on a worker thread where the list may be large. Writes build a JSON
 * object holding just the columns to change, await the backend, and then emit written(). A write
 * that throws while awaited never reaches that signal, so listeners hear of stored changes only.
 */
#include "services/SubscriberService.h"

#include "data/OffThread.h"
#include "data/TypedNumber.h"

#include <QCoroFuture>

namespace {
const QString subscribersTable = QStringLiteral("subscribers");
}

SubscriberService::SubscriberService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, subscribersTable, parent)
{
}

// Touches no member, being static, so importFamilies() can call it from its worker thread. The
// debt key is present only when a debt was given, so code that reads the result must test for it.
sb::Json SubscriberService::row(const Fields &f)
{
    sb::Json members = sb::Json::array();
    for (const QString &m : Subscriber::membersForSize(f.persons))
        members.push_back(m.toStdString());
    sb::Json row = sb::Json::object();
    row["user_id"] = f.userId.toStdString();
    row["headOfHouseholdName"] = f.name.trimmed().toStdString();
    row["phone"] = f.phone.trimmed().toStdString();
    row["rationCardNumber"] = f.cardNumber.trimmed().toStdString();
    row["familyMembers"] = std::move(members);
    row["status"] = f.status.toStdString();
    row["notes"] = f.notes.trimmed().toStdString();
    if (f.debt)
        row["debt_amount"] = *f.debt;
    return row;
}

// The status test runs here on each decoded record, while the name order is asked for in
// watchOwnRows().
LiveFeed<Subscriber> *SubscriberService::watchListedFamilies(QObject *parent) const
{
    sb::LiveList *live = watchOwnRows(QStringLiteral("headOfHouseholdName"), true);
    return new LiveFeed<Subscriber>(
        live, &Subscriber::fromSupabase,
        [](const Subscriber &s) { return s.status != QLatin1String("inactive"); }, parent);
}

QCoro::Task<QList<Subscriber>> SubscriberService::familiesByDelivery(FilterOption filter,
                                                                     QString rationId) const
{
    const QString userId = requireUserId();
    sb::Json params = sb::Json::object();
    params["filter_option"] = filterOptionProcedureValue(filter).toStdString();
    params["current_user_id"] = userId.toStdString();
    params["p_ration_id"] = rationId.toStdString();
    const QString procedure = QStringLiteral("get_filtered_subscribers");
    const sb::Json result = co_await backend().rpc(procedure, params);
    co_return Subscriber::listFromSupabase(result);
}

// The answer is taken as raw bytes and handed to listFromJson(), so no JSON tree passes through
// this function.
QCoro::Task<QList<Subscriber>> SubscriberService::listedFamilies() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("user_id"), userId.toStdString()).neq(QStringLiteral("status"), "inactive");
    const QByteArray body = co_await q.getRaw();
    co_return Subscriber::listFromJson(body);
}

QCoro::Task<QList<Subscriber>> SubscriberService::debtors() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    // The first order() is the main key and the second only breaks ties: debts 20, 50, 20 come as
    // 50, then the two 20s by name. Swapping the calls would sort by name first.
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .neq(QStringLiteral("status"), "inactive")
        .gt(QStringLiteral("debt_amount"), 0)
        .order(QStringLiteral("debt_amount"), false)
        .order(QStringLiteral("headOfHouseholdName"), true);
    const QByteArray body = co_await q.getRaw();
    co_return Subscriber::listFromJson(body);
}

QCoro::Task<QList<Subscriber>> SubscriberService::familiesWithCard(QString cardNumber) const
{
    const QString userId = requireUserId();
    // The one number as each keyboard writes it.
    const QString western = typed::westernDigits(cardNumber.trimmed());
    // Both copies start from the Western text, so letters, dashes and other signs stay as they are
    // and only digits are replaced below.
    QString arabicIndic = western;
    QString eastern = western;
    for (qsizetype i = 0; i < western.size(); ++i) {
        const char16_t c = western.at(i).unicode();
        if (c >= u'0' && c <= u'9') {
            // The digit's distance from '0' is added to the zero of the other block: '7' gives 7,
            // hence U+0667 here and U+06F7 on the next line.
            arabicIndic[i] = QChar(char16_t(u'\u0660' + (c - u'0')));
            eastern[i] = QChar(char16_t(u'\u06F0' + (c - u'0')));
        }
    }
    // The text as typed is added too, so a stored number that mixes digit shapes is found when
    // typed the same way. A number without digits repeats the same text, which does no harm in an
    // in-list. Empty texts are skipped.
    sb::Json shapes = sb::Json::array();
    for (const QString &s : {western, arabicIndic, eastern, cardNumber})
        if (!s.isEmpty())
            shapes.push_back(s.toStdString());
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .neq(QStringLiteral("status"), "inactive")
        .in(QStringLiteral("rationCardNumber"), shapes);
    const QByteArray body = co_await q.getRaw();
    co_return Subscriber::listFromJson(body);
}

QCoro::Task<QList<Subscriber>> SubscriberService::servedFamilies() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .in(QStringLiteral("status"), sb::Json::array({"active", "suspended"}));
    const QByteArray body = co_await q.getRaw();
    // The lambda holds its own copy of the body, which is cheap because QByteArray shares its
    // data, so the worker does not depend on this coroutine's variables.
    auto decode = offThread([body] { return Subscriber::listFromJson(body); });
    co_return co_await decode;
}

QCoro::Task<QList<Subscriber>> SubscriberService::everyFamily() const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select().eq(QStringLiteral("user_id"), userId.toStdString());
    const QByteArray body = co_await q.getRaw();
    auto decode = offThread([body] { return Subscriber::listFromJson(body); });
    co_return co_await decode;
}

// The row is sent as the caller built it, so it must already carry user_id, as row() writes it
// from its fields.
QCoro::Task<> SubscriberService::addFamily(sb::Json row)
{
    sb::Query q = query();
    co_await q.insert(row);
    Q_EMIT written();
}

QCoro::Task<SubscriberService::ImportCounts> SubscriberService::importFamilies(QList<Fields> added,
                                                                               QList<Change> changed)
{
    const QString userId = requireUserId();
    // The user id is read before the work leaves this thread, and the lambda owns everything it
    // uses. It is mutable because the loop below writes into the moved list.
    auto write = offThread([added = std::move(added), changed = std::move(changed), userId]() mutable {
        sb::Json args = sb::Json::object();
        sb::Json &rows = args["p_new"] = sb::Json::array();
        for (Fields &f : added) {
            // Replaces whatever user the caller put in the fields, so added families belong to the
            // signed-in agent.
            f.userId = userId;
            rows.push_back(row(f));
        }
        sb::Json &changes = args["p_updates"] = sb::Json::array();
        for (const Change &c : changed) {
            // The complete row is built first and then cut down to the named columns, so an import
            // trims and formats values just as a form does. With columns {"phone"} the change
            // holds only id and phone.
            const sb::Json full = row(c.fields);
            sb::Json change = sb::Json::object();
            change["id"] = c.id.toStdString();
            for (const QString &column : c.columns) {
                const std::string key = column.toStdString();
                // A named column can be absent from the row: debt_amount is, when the fields carry
                // no debt. It is then left out of the change, and the const lookup below never
                // meets a missing key.
                if (full.contains(key))
                    change[key] = full[key];
            }
            changes.push_back(std::move(change));
        }
        return QByteArray::fromStdString(args.dump());
    });
    const QByteArray body = co_await write;
    const QString procedure = QStringLiteral("import_families");
    const sb::Json answer = co_await backend().rpcText(procedure, body);
    ImportCounts counts;
    // An answer that is not an object, or lacks a key, leaves the count at 0 instead of failing
    // the import.
    if (answer.is_object()) {
        counts.added = answer.value("added", 0);
        counts.updated = answer.value("updated", 0);
    }
    Q_EMIT written();
    co_return counts;
}

QCoro::Task<> SubscriberService::updateFamily(QString id, sb::Json row)
{
    sb::Query q = query();
    // The filter has to be on the query before update(), since it is what narrows the write to one
    // family.
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.update(row);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::archiveFamily(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    // Only the status is sent, so the other columns keep their values. The family then drops out
    // of the reads that exclude "inactive", while everyFamily() still returns it.
    values["status"] = "inactive";
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::setContractor(QStringList ids, QString contractorId)
{
    if (ids.isEmpty())
        co_return;
    sb::Json values = sb::Json::object();
    // Unlinking stores JSON null, not an empty text, in the column.
    values["contractor_id"] =
        contractorId.isEmpty() ? sb::Json(nullptr) : sb::Json(contractorId.toStdString());
    // The ids go in the request's address, whose head a server takes up to
    // 64 KiB (some 1,700 ids): a contractor's families are linked a few
    // hundred a request.
    constexpr qsizetype kIdsPerRequest = 500;
    // mid() shortens the last batch by itself: 1,200 ids go as 500, 500 and 200. The requests run
    // one after another, and written() follows once, after the last.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerRequest) {
        sb::Json idList = sb::Json::array();
        for (const QString &id : ids.mid(from, kIdsPerRequest))
            idList.push_back(id.toStdString());
        sb::Query q = query();
        q.in(QStringLiteral("id"), idList);
        co_await q.update(values);
    }
    Q_EMIT written();
}

QCoro::Task<Subscriber> SubscriberService::familyById(QString id) const
{
    sb::Query q = query();
    q.select().eq(QStringLiteral("id"), id.toStdString());
    // single() yields the row itself, not a list, so it goes straight to fromSupabase().
    const sb::Json row = co_await q.single();
    co_return Subscriber::fromSupabase(row);
}

// Compares the trimmed number in the digits it was given, without the other shapes
// familiesWithCard() tries. Ascending createdAt with a limit of 1 picks the earliest family.
QCoro::Task<std::optional<Subscriber>> SubscriberService::familyByCard(QString cardNumber) const
{
    const QString userId = requireUserId();
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("user_id"), userId.toStdString())
        .eq(QStringLiteral("rationCardNumber"), cardNumber.trimmed().toStdString())
        .neq(QStringLiteral("status"), "inactive")
        .order(QStringLiteral("createdAt"), true)
        .limit(1);
    const sb::Json rows = co_await q.get();
    // A list query is used instead of single() so that an unknown card is an ordinary empty
    // result, not an error.
    if (!rows.is_array() || rows.empty())
        co_return std::nullopt;
    co_return Subscriber::fromSupabase(rows.front());
}

QCoro::Task<> SubscriberService::setDebt(QString id, double amount, QString notes)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    // The amount replaces the stored debt and is not added to it. Storing 0 takes the family out
    // of debtors(), which asks for amounts above 0.
    values["debt_amount"] = amount;
    values["debt_notes"] = notes.toStdString();
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> SubscriberService::activateFamily(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    sb::Json values = sb::Json::object();
    // The present status is not consulted, so the family becomes active whatever it was before.
    values["status"] = "active";
    co_await q.update(values);
    Q_EMIT written();
}
