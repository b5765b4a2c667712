/*
 * Builds a contractor from its row and a family list passed in by the caller, and turns it into
 * nested maps.
 */
#include "data/models/Contractor.h"

using namespace records;

Contractor Contractor::fromSupabase(const sb::Json &row, QList<Subscriber> subscribers)
{
    Contractor c;
    c.id = requiredText(row, "id");
    // Checked but not kept: the call is here for its throw, as is the one for created_at below.
    requiredText(row, "user_id");
    c.name = requiredText(row, "name");
    requiredDateTime(row, "created_at");
    c.subscribers = std::move(subscribers);
    return c;
}

QVariantMap Contractor::toVariantMap() const
{
    QVariantList families;
    families.reserve(subscribers.size());
    for (const Subscriber &s : subscribers)
        families.append(s.toVariantMap());
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("subscribers"), families},
    };
}
