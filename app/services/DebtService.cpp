/*
 * Reads a family's debt book straight from the table, but adds to it through a backend procedure
 * that answers with the balance left, so no balance is reckoned here. written() follows the check
 * of that answer, so a request that throws, or an answer without a balance, announces nothing.
 */
#include "services/DebtService.h"

namespace {
const QString entriesTable = QStringLiteral("debt_entries");
}

DebtService::DebtService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, entriesTable, parent)
{
}

QCoro::Task<QList<DebtEntry>> DebtService::entriesOf(QString familyId) const
{
    sb::Query q = query();
    q.select()
        .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
        .order(QStringLiteral("created_at"), false);
    const QByteArray body = co_await q.getRaw();
    co_return DebtEntry::listFromJson(body);
}

QCoro::Task<double> DebtService::addEntry(QString familyId, bool payment, double amount, QDate date,
                                          QString note)
{
    sb::Json params = sb::Json::object();
    params["p_subscriber_id"] = familyId.toStdString();
    params["p_kind"] = payment ? "payment" : "charge";
    params["p_amount"] = amount;
    // An invalid date travels as JSON null, as does a note holding nothing but spaces on the next
    // line; other notes are sent trimmed.
    params["p_date"] = date.isValid() ? sb::Json(date.toString(Qt::ISODate).toStdString()) : sb::Json();
    params["p_note"] = note.trimmed().isEmpty() ? sb::Json() : sb::Json(note.trimmed().toStdString());
    const QString procedure = QStringLiteral("add_debt_entry");
    const sb::Json answer = co_await backend().rpc(procedure, params);
    if (!answer.is_object() || !answer.contains("balance_after"))
        throw RecordError(QStringLiteral("رد غير صالح من الخادم"));
    const double balance = records::toDouble(answer["balance_after"]);
    Q_EMIT written();
    co_return balance;
}
