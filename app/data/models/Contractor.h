#pragma once

#include "data/models/Subscriber.h"

#include <QList>
#include <QMetaType>
#include <QString>

// A contractor with the families that he takes goods for.
class Contractor
{
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString name MEMBER name)

public:
    QString id;
    QString name;
    QList<Subscriber> subscribers; // the families whose contractor_id is id

    // The row must carry `id`, `user_id`, `name` and `created_at` as text,
    // `created_at` a valid date-time; otherwise RecordError.
    static Contractor fromSupabase(const sb::Json &row, QList<Subscriber> subscribers = {});
    QVariantMap toVariantMap() const; // id, name, subscribers (a list of maps)
};
Q_DECLARE_METATYPE(Contractor)
