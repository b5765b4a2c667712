/*
 * Reads debt book rows from the backend's JSON into DebtEntry values. listFromJson parses the body
 * and passes its rows in order to fromSupabase, which throws RecordError at the first column it
 * cannot accept. One bad row therefore loses the whole list, and no caller sees a half-read entry.
 */
#include "data/models/DebtEntry.h"

using namespace records;

DebtEntry DebtEntry::fromSupabase(const sb::Json &row)
{
    DebtEntry e;
    e.id = requiredText(row, "id");
    e.subscriberId = requiredText(row, "subscriber_id");
    const QString kind = requiredText(row, "kind");
    if (kind == QLatin1String("opening"))
        e.kind = Kind::Opening;
    else if (kind == QLatin1String("charge"))
        e.kind = Kind::Charge;
    else if (kind == QLatin1String("payment"))
        e.kind = Kind::Payment;
    else
        throw RecordError(QStringLiteral("نوع قيد الدين غير معروف: ") + kind);
    // Both must be JSON numbers: an amount sent as text, such as "12.5", is refused rather than
    // converted.
    if (!row.contains("amount") || !row["amount"].is_number() || !row.contains("balance_after") ||
        !row["balance_after"].is_number())
        throw RecordError(QStringLiteral("قيد الدين بلا مبلغ"));
    e.amount = toDouble(row["amount"]);
    e.balanceAfter = toDouble(row["balance_after"]);
    // fromString returns an invalid date for something like 30 February instead of throwing, hence
    // the test after it.
    e.date = QDate::fromString(requiredText(row, "entry_date"), Qt::ISODate);
    if (!e.date.isValid())
        throw RecordError(QStringLiteral("تاريخ قيد الدين غير صالح"));
    e.note = optionalText(row, "note", QString());
    e.createdAt = requiredDateTime(row, "created_at");
    return e;
}

QList<DebtEntry> DebtEntry::listFromJson(const QByteArray &body)
{
    const sb::Json rows = parseJson(body);
    if (!rows.is_array())
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    QList<DebtEntry> out;
    out.reserve(qsizetype(rows.size()));
    for (const sb::Json &row : rows)
        out.append(fromSupabase(row));
    return out;
}
