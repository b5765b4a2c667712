#pragma once

#include "data/models/Item.h"
#include "data/models/Subscriber.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One received monthly ration batch (a `rations` row).
class Ration
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString yearMonth MEMBER yearMonth)
    Q_PROPERTY(QString rationNumber MEMBER rationNumber)
    Q_PROPERTY(QDateTime rationDate MEMBER rationDate)
    Q_PROPERTY(QDateTime createdAt MEMBER createdAt)
    Q_PROPERTY(bool closed READ closed)

public:
    QString id;
    QString yearMonth;
    QString rationNumber = QStringLiteral("غير محدد");
    QDateTime rationDate;                         // local time, as written
    sb::Json itemQuantities = sb::Json::object(); // item id -> quantity received
    QDateTime createdAt;
    int createdAtMicros = 0;                     // sub-millisecond part of createdAt
    sb::Json itemsSnapshot = sb::Json::object(); // item id -> {name, adultQuota, childQuota, unit}
    QList<Subscriber> subscribersSnapshot;       // the families when the ration was recorded
    // Its state: closed when closedAt is valid (close_ration); the last
    // reopening's time and reason (reopen_ration) stay after it.
    QDateTime closedAt;
    QDateTime reopenedAt;
    QString reopenReason;

    // A closed ration takes no delivery, undo, correction or deletion.
    bool closed() const { return closedAt.isValid(); }

    // Throws RecordError when `id`, `yearMonth`, `rationDate`, `created_at` or
    // `user_id` is missing or mistyped (or a snapshot entry is unreadable).
    static Ration fromSupabase(const sb::Json &row);
    // The same from the undecoded JSON of one row (a `rations` object), the
    // fast way for rations that carry a large family snapshot.
    static Ration fromJson(const QByteArray &jsonObject);
    static QList<Ration> listFromSupabase(const sb::Json &rows);

    // Received quantity of a material; a missing key counts as 0.
    double quantityOf(const QString &itemId) const;
    // The ration's materials from its snapshot, in snapshot order.
    QList<Item> snapshotItems(const QString &userId = {}) const;
    // One material of the ration (see Item::fromSnapshot).
    Item snapshotItem(const QString &itemId, const QString &userId = {}) const;

    // id, yearMonth, rationNumber, rationDate, createdAt, itemQuantities (as
    // a map of numbers), closed, closedAt, reopenedAt and reopenReason for QML.
    QVariantMap toVariantMap() const;
};
Q_DECLARE_METATYPE(Ration)
