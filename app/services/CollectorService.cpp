/*
 * Maps a FamilyCollector to and from its table row, and runs the select, insert, update and delete
 * on queries that TableService supplies. Adding and updating share row(), and addCollector() puts
 * the user and the family on top of it. The three writes emit written() after the backend has
 * answered, so one that throws sends no signal.
 */
#include "services/CollectorService.h"

#include "data/models/RecordReading.h"

namespace {
const QString collectorsTable = QStringLiteral("family_collectors");

sb::Json textOrNull(const QString &text)
{
    // Trimmed before the test, so a field holding only blanks is stored as null and not as an
    // empty-looking text.
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? sb::Json() : sb::Json(trimmed.toStdString());
}
} // namespace

CollectorService::CollectorService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, collectorsTable, parent)
{
}

sb::Json CollectorService::row(const FamilyCollector &c)
{
    // The id, the user and the family are left out on purpose of the update: with no such keys in
    // the values, editing a collector cannot move it to another family.
    sb::Json row = sb::Json::object();
    // The one text sent as a string even when it is empty; the optional ones become null.
    row["name"] = c.name.trimmed().toStdString();
    row["relation"] = textOrNull(c.relation);
    row["phone"] = textOrNull(c.phone);
    row["id_number"] = textOrNull(c.idNumber);
    row["note"] = textOrNull(c.note);
    // Null is sent rather than the key left out, because an update leaves columns it does not name
    // alone and an old end date would survive being cleared.
    row["valid_until"] =
        c.validUntil.isValid() ? sb::Json(c.validUntil.toString(Qt::ISODate).toStdString()) : sb::Json();
    return row;
}

FamilyCollector CollectorService::fromRow(const sb::Json &row)
{
    FamilyCollector c;
    // The id is the only column demanded, since updates and removals find the row by it; the
    // others fall back to an empty text.
    c.id = records::requiredText(row, "id");
    c.subscriberId = records::optionalText(row, "subscriber_id", QString());
    c.name = records::optionalText(row, "name", QString());
    c.relation = records::optionalText(row, "relation", QString());
    c.phone = records::optionalText(row, "phone", QString());
    c.idNumber = records::optionalText(row, "id_number", QString());
    c.note = records::optionalText(row, "note", QString());
    // An empty text parses to an invalid date, which FamilyCollector takes as no end.
    c.validUntil = QDate::fromString(records::optionalText(row, "valid_until", QString()), Qt::ISODate);
    return c;
}

QCoro::Task<QList<FamilyCollector>> CollectorService::collectorsOfFamily(QString subscriberId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("subscriber_id"), subscriberId.toStdString())
        .order(QStringLiteral("created_at"), true);
    const sb::Json rows = co_await q.get();
    QList<FamilyCollector> out;
    for (const sb::Json &r : rows)
        out.append(fromRow(r));
    co_return out;
}

QCoro::Task<FamilyCollector> CollectorService::addCollector(FamilyCollector collector)
{
    sb::Json values = row(collector);
    values["user_id"] = requireUserId().toStdString();
    values["subscriber_id"] = collector.subscriberId.toStdString();
    sb::Query q = query();
    const QString returning = QStringLiteral("*");
    const sb::Json inserted = co_await q.insert(values, returning);
    Q_EMIT written();
    // The answer may be a list holding the new row or the row itself. Reading it back gives the
    // caller the stored id, which later edits need.
    co_return fromRow(inserted.is_array() ? inserted.at(0) : inserted);
}

QCoro::Task<> CollectorService::updateCollector(FamilyCollector collector)
{
    sb::Query q = query();
    // The filter must be on the query before the update runs: it is what limits the change to one
    // collector.
    q.eq(QStringLiteral("id"), collector.id.toStdString());
    const sb::Json values = row(collector);
    co_await q.update(values);
    Q_EMIT written();
}

QCoro::Task<> CollectorService::removeCollector(QString id)
{
    sb::Query q = query();
    q.eq(QStringLiteral("id"), id.toStdString());
    co_await q.remove();
    Q_EMIT written();
}
