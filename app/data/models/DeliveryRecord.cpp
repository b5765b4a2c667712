/*
 * Reads delivery rows into records. The ids and the creation time are required, while the month
 * and the delivered map fall back to empty values.
 */
#include "data/models/DeliveryRecord.h"

DeliveryRecord DeliveryRecord::fromSupabase(const sb::Json &row)
{
    DeliveryRecord d;
    d.id = records::requiredText(row, "id");
    d.subscriberId = records::requiredText(row, "subscriber_id");
    d.rationId = records::requiredText(row, "ration_id");
    d.yearMonth = records::optionalText(row, "yearMonth", {});
    d.deliveredItems = records::optionalObject(row, "deliveredItems");
    d.createdAt = records::requiredDateTime(row, "created_at");
    return d;
}

// One bad row throws and the whole list is lost; an empty array gives an empty list.
QList<DeliveryRecord> DeliveryRecord::listFromSupabase(const sb::Json &rows)
{
    QList<DeliveryRecord> out;
    if (!rows.is_array())
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    out.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        out.append(DeliveryRecord::fromSupabase(r));
    return out;
}
