#pragma once

// The figures of one recorded ration, reckoned from its own snapshots and its
// delivery records, and the texts its quantities are written in. Pure
// functions: no backend, no window.

#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"
#include "services/DeliveryService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace rationfigures {

struct Distribution
{
    QList<int> delivered; // indexes into the families, snapshot order
    QList<int> pending;
    // Quantity handed out per material, in the order materials were first met.
    QList<QString> itemOrder;
    QHash<QString, double> distributed;
};

// Walks the families of the snapshot: one with a record is delivered, and the
// first record with its id adds, for every key of its handed-over materials
// whatever the key's value, the snapshot's adult quota of that material (0
// when absent there) times the family's persons. Records of families outside
// the snapshot count for nothing.
Distribution distribute(const QList<Subscriber> &families, const QList<DeliveredKeys> &records,
                        const sb::Json &itemsSnapshot);

// The snapshot's adult quota of a material; 0 when the material or its quota
// is absent, or the quota is not a number.
double adultQuotaOf(const sb::Json &itemsSnapshot, const QString &itemId);

// A number as it is stored: a whole number without a decimal point (50), a
// decimal with one (12.5, and 50.0 when it was stored as a decimal).
QString storedText(const sb::Json &number);
// Exactly one decimal, rounded as every quantity is (quantity::tenths).
QString tenthsText(double value);

// One material's field of the correction form.
struct CorrectionField
{
    QString itemId;
    QString text;
};

struct Correction
{
    sb::Json quantities = sb::Json::object(); // one key per field, in the fields' order
    QStringList errors;                       // per field, empty when it passed
    bool ok = false;
};

// Checks the texts of the correction form, read by typed::readNumber (every
// digit shape, either decimal mark): empty -> "الرجاء إدخال كمية", not read
// -> "الرجاء إدخال رقم صحيح", below zero -> "الكمية لا يمكن أن تكون سالبة".
// When all pass, the new quantities: a number written without a decimal mark
// is stored as an integer, one written with it as a decimal.
Correction readCorrection(const QList<CorrectionField> &fields);

} // namespace rationfigures
