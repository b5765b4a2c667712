#pragma once

#include "data/models/RecordReading.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One material.
class Item
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(double adultQuota MEMBER adultQuota)
    Q_PROPERTY(double childQuota MEMBER childQuota)
    Q_PROPERTY(QString unit MEMBER unit)
    Q_PROPERTY(QString userId MEMBER userId)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)

public:
    QString id;
    QString name;
    double adultQuota = 0;
    double childQuota = 0;
    QString unit = QStringLiteral("وحدة");
    QString userId;
    QDateTime createdAt;
    // The quotas as the backend wrote them (integer or decimal form), kept so
    // that a value read and written back does not change its form.
    sb::Json adultQuotaJson = 0;
    sb::Json childQuotaJson = 0;

    // Throws RecordError when `id`, `user_id` or `created_at` is missing or mistyped.
    static Item fromSupabase(const sb::Json &row);
    static QList<Item> listFromSupabase(const sb::Json &rows);

    // A material of a ration, from the ration's materials snapshot: an entry
    // that is missing, or has no name, reads as "مادة محذوفة"; quotas 0 and
    // unit "" when missing; created now.
    static Item fromSnapshot(const QString &itemId, const sb::Json &itemsSnapshot,
                             const QString &userId = {});

    sb::Json toMapForInsert() const; // user_id, name, adultQuota, childQuota, unit
    sb::Json toMapForUpdate() const; // name, adultQuota, childQuota, unit
    // The entry this material gets in a ration's materials snapshot:
    // name, adultQuota, childQuota, unit.
    sb::Json toSnapshotEntry() const;
    QVariantMap toVariantMap() const;
};
Q_DECLARE_METATYPE(Item)
