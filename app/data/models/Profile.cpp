/*
 * Reads a profile row leniently, each column falling back to empty text, and gives it back as an
 * update body or a map for QML.
 */
#include "data/models/Profile.h"

using namespace records;

Profile Profile::fromSupabase(const sb::Json &row)
{
    Profile p;
    p.id = optionalText(row, "id", {});
    p.fullName = optionalText(row, "full_name", {});
    p.phoneNumber = optionalText(row, "phone_number", {});
    p.agencyNumber = optionalText(row, "agency_number", {});
    p.address = optionalText(row, "address", {});
    return p;
}

sb::Json Profile::toMapForUpdate() const
{
    // All four fields are sent each time, so an empty one overwrites the stored text. The id is
    // left out, so the caller must select the row itself.
    sb::Json m = sb::Json::object();
    m["full_name"] = fullName.toStdString();
    m["phone_number"] = phoneNumber.toStdString();
    m["agency_number"] = agencyNumber.toStdString();
    m["address"] = address.toStdString();
    return m;
}

QVariantMap Profile::toVariantMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("fullName"), fullName},
        {QStringLiteral("phoneNumber"), phoneNumber},
        {QStringLiteral("agencyNumber"), agencyNumber},
        {QStringLiteral("address"), address},
    };
}
