/*
 * Builds Ration values from backend rows and answers questions about their materials. fromSupabase
 * checks the required columns and keeps itemQuantities and itemsSnapshot as JSON objects keyed by
 * item id; the lookup methods read those objects on each call instead of caching Items. The
 * families in the snapshot are turned into Subscriber records at once. toVariantMap gives the
 * ration's own figures and state, without the two snapshots.
 */
#include "data/models/Ration.h"

using namespace records;

Ration Ration::fromSupabase(const sb::Json &row)
{
    Ration r;
    r.id = requiredText(row, "id");
    // The result is dropped on purpose: the call is there to throw when the column is missing or
    // mistyped.
    requiredText(row, "user_id");
    r.yearMonth = requiredText(row, "yearMonth");
    // Passing the field's own initial value as the fallback keeps that default when the column is
    // absent.
    r.rationNumber = optionalText(row, "rationNumber", r.rationNumber);
    r.rationDate = requiredDateTime(row, "rationDate");
    r.createdAt = requiredDateTime(row, "created_at", &r.createdAtMicros);
    r.itemQuantities = optionalObject(row, "itemQuantities");
    r.itemsSnapshot = optionalObject(row, "items_snapshot");
    // A row of a backend before rations were closed has no state: open.
    for (auto [column, time] :
         {std::pair{"closed_at", &r.closedAt}, std::pair{"reopened_at", &r.reopenedAt}}) {
        // An empty text leaves the time at its default, so these two columns, unlike rationDate,
        // may be absent.
        const QString text = optionalText(row, column, {});
        if (!text.isEmpty())
            *time = parseDateTime(text).value;
    }
    r.reopenReason = optionalText(row, "reopen_reason", {});
    const sb::Json snapshot = optionalArray(row, "subscribers_snapshot");
    r.subscribersSnapshot.reserve(qsizetype(snapshot.size()));
    // A family that Subscriber::fromSupabase rejects makes the whole ration fail, as the exception
    // is not caught here.
    for (const auto &entry : snapshot)
        r.subscribersSnapshot.append(Subscriber::fromSupabase(entry));
    return r;
}

QList<Ration> Ration::listFromSupabase(const sb::Json &rows)
{
    if (!rows.is_array())
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    QList<Ration> out;
    out.reserve(qsizetype(rows.size()));
    for (const auto &r : rows)
        out.append(fromSupabase(r));
    return out;
}

double Ration::quantityOf(const QString &itemId) const
{
    auto it = itemQuantities.find(itemId.toStdString());
    // A material without a recorded quantity reads as 0, the same as one recorded with 0.
    return it == itemQuantities.end() ? 0 : toDouble(*it, 0);
}

QList<Item> Ration::snapshotItems(const QString &userId) const
{
    QList<Item> out;
    // The key is the item id; fromSnapshot gets the whole snapshot because it looks the entry up
    // itself.
    for (auto it = itemsSnapshot.begin(); it != itemsSnapshot.end(); ++it)
        out.append(Item::fromSnapshot(QString::fromStdString(it.key()), itemsSnapshot, userId));
    return out;
}

Item Ration::snapshotItem(const QString &itemId, const QString &userId) const
{
    return Item::fromSnapshot(itemId, itemsSnapshot, userId);
}

QVariantMap Ration::toVariantMap() const
{
    QVariantMap quantities;
    // QVariantMap sorts by key, so the quantities come out in order of item id. They are converted
    // as in quantityOf, with 0 as the fallback.
    for (auto it = itemQuantities.begin(); it != itemQuantities.end(); ++it)
        quantities.insert(QString::fromStdString(it.key()), toDouble(*it, 0));
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("yearMonth"), yearMonth},
        {QStringLiteral("rationNumber"), rationNumber},
        {QStringLiteral("rationDate"), rationDate},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("itemQuantities"), quantities},
        {QStringLiteral("closed"), closed()},
        {QStringLiteral("closedAt"), closedAt},
        {QStringLiteral("reopenedAt"), reopenedAt},
        {QStringLiteral("reopenReason"), reopenReason},
    };
}
