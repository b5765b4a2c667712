/*
 * Converts materials between backend rows, ration snapshot entries and the maps written back. Each
 * quota is held twice, as a double for reckoning and as the JSON form it was read in, and the
 * write side compares the two to decide which form to send. Inserts and snapshot entries are both
 * built on toMapForUpdate, so a field added there reaches all three.
 */
#include "data/models/Item.h"

using namespace records;

namespace {
// A number is returned in its own form, text is converted to a decimal, and everything else, a
// missing column included, gives 0.
sb::Json numberOr0(const sb::Json &row, const char *column)
{
    if (row.is_object()) {
        auto it = row.find(column);
        if (it != row.end() && it->is_number())
            return *it;
        if (it != row.end() && it->is_string())
            return toDouble(*it, 0);
    }
    return 0;
}
} // namespace

Item Item::fromSupabase(const sb::Json &row)
{
    Item i;
    i.id = requiredText(row, "id");
    i.userId = requiredText(row, "user_id");
    i.createdAt = requiredDateTime(row, "created_at");
    i.name = optionalText(row, "name", {});
    // A row without a unit keeps the member's initial value, whereas fromSnapshot falls back to an
    // empty unit.
    i.unit = optionalText(row, "unit", i.unit);
    i.adultQuotaJson = numberOr0(row, "adultQuota");
    i.childQuotaJson = numberOr0(row, "childQuota");
    i.adultQuota = toDouble(i.adultQuotaJson);
    i.childQuota = toDouble(i.childQuotaJson);
    return i;
}

QList<Item> Item::listFromSupabase(const sb::Json &rows)
{
    if (!rows.is_array())
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    QList<Item> out;
    out.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        out.append(fromSupabase(r));
    return out;
}

// Does not fail on a missing entry: the placeholders set first stay in place, so a material
// deleted since can still be shown.
Item Item::fromSnapshot(const QString &itemId, const sb::Json &itemsSnapshot, const QString &userId)
{
    Item i;
    i.id = itemId;
    i.userId = userId;
    i.createdAt = QDateTime::currentDateTime();
    i.name = QStringLiteral("مادة محذوفة");
    i.unit = QString();
    if (itemsSnapshot.is_object()) {
        auto it = itemsSnapshot.find(itemId.toStdString());
        if (it != itemsSnapshot.end() && it->is_object()) {
            i.name = optionalText(*it, "name", i.name);
            i.unit = optionalText(*it, "unit", {});
            i.adultQuotaJson = numberOr0(*it, "adultQuota");
            i.childQuotaJson = numberOr0(*it, "childQuota");
            i.adultQuota = toDouble(i.adultQuotaJson);
            i.childQuota = toDouble(i.childQuotaJson);
        }
    }
    return i;
}

static sb::Json quotaJson(const sb::Json &kept, double value)
{
    // Keep the form the backend gave when the value did not change.
    if (kept.is_number() && kept.get<double>() == value)
        return kept;
    // With 2.0 kept, a value of 2 is written back as 2.0; changed to 3 it is written as the
    // integer 3, and changed to 2.5 as a decimal.
    if (value == double(qint64(value)) && std::abs(value) < 1e15)
        return qint64(value);
    return value;
}

sb::Json Item::toMapForUpdate() const
{
    sb::Json m = sb::Json::object();
    m["name"] = name.toStdString();
    m["adultQuota"] = quotaJson(adultQuotaJson, adultQuota);
    m["childQuota"] = quotaJson(childQuotaJson, childQuota);
    m["unit"] = unit.toStdString();
    return m;
}

sb::Json Item::toMapForInsert() const
{
    // The JSON type keeps insertion order, so user_id comes first and the editable fields follow.
    // The id and creation time are not sent.
    sb::Json m = sb::Json::object();
    m["user_id"] = userId.toStdString();
    const sb::Json rest = toMapForUpdate();
    for (auto it = rest.begin(); it != rest.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

sb::Json Item::toSnapshotEntry() const
{
    // A snapshot entry carries exactly the editable fields, in the same order.
    return toMapForUpdate();
}

QVariantMap Item::toVariantMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("adultQuota"), adultQuota},
        {QStringLiteral("childQuota"), childQuota},
        {QStringLiteral("unit"), unit},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("createdAt"), createdAt},
    };
}
