#pragma once

#include "data/models/RecordReading.h"

#include <QMetaType>
#include <QString>
#include <QVariantMap>

// The agent's profile (a `profiles` row). Every column is optional.
class Profile
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString fullName MEMBER fullName)
    Q_PROPERTY(QString phoneNumber MEMBER phoneNumber)
    Q_PROPERTY(QString agencyNumber MEMBER agencyNumber)
    Q_PROPERTY(QString address MEMBER address)

public:
    QString id;
    QString fullName;
    QString phoneNumber;
    QString agencyNumber;
    QString address;

    static Profile fromSupabase(const sb::Json &row);
    sb::Json toMapForUpdate() const; // full_name, phone_number, agency_number, address
    QVariantMap toVariantMap() const;
};
Q_DECLARE_METATYPE(Profile)
