#pragma once

// The tables the agent exports, built from the records their screens show:
// the families list, the debts, a ration's distribution and the archive's
// report of one ration. Plain functions of plain values, run off the window's
// thread for a large ration.

#include "SheetWriter.h"
#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace sheets {

// The families sheet's headers, in its column order: what the families
// import recognises, then the date each family was added.
QStringList familyHeaders();

// The status as the family page words it: "فعال", "معلق", or "مؤرشف".
QString statusText(const QString &status);

// One row per family, in the order given.
Table familiesTable(const QList<Subscriber> &families, const QString &sheetName);

// The families with a debt above 0, largest first (equal debts by name), with
// their notes and the debt's notes, and a totals row.
Table debtsTable(QList<Subscriber> families);

// A ration's distribution: each family of its snapshot, in name order, with
// per material of `itemsSnapshot` (its order) what it was due and what it
// was handed (the adult quota times its persons, as the ration's figures
// reckon both), whether it received the whole ration, part of it or nothing,
// when its record was written, and the contractor it is linked to; then the
// totals. A record of a family outside the snapshot is left out, as the
// ration's figures leave it out.
struct Distribution
{
    QString rationNumber;
    sb::Json itemsSnapshot = sb::Json::object();
    QList<Subscriber> families;
    QHash<QString, QStringList> handedKeys; // family id -> the materials of its record
    QHash<QString, QDateTime> deliveredAt;  // family id -> its record's time
    QHash<QString, QString> contractorOf;   // family id -> contractor's name
};
Table distributionTable(const Distribution &distribution);

// The archive's report of one ration, as the archive lists it: the families
// in the order given, delivered or not, and the delivery's date as stored.
struct ArchiveLine
{
    Subscriber family;
    QDateTime deliveredAt; // invalid: not delivered
};
Table archiveTable(const QList<ArchiveLine> &lines, const QString &sheetName);

} // namespace sheets
