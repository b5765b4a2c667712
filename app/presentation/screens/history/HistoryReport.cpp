/*
 * Turns stored rations, family snapshots and delivery times into the texts, order and quantities
 * the archive shows. The functions keep no state and work only on their arguments, apart from the
 * local time zone in monthRange(). buildResults() joins families with their delivery times, and
 * the other functions word or filter single entries.
 */
#include "presentation/screens/history/HistoryReport.h"

#include "data/QuantityText.h"
#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"

#include <QLocale>
#include <algorithm>

namespace history {

namespace {
QLocale arabic()
{
    // Gives the month names and the digits of the Arabic texts; rationLabel() uses the C locale
    // instead, for Western digits.
    return QLocale(QLocale::Arabic, QLocale::Iraq);
}
} // namespace

MonthRange monthRange(int year, int month)
{
    const QDate first(year, month, 1);
    // addMonths() carries over the year: December 2024 ends at the first moment of 1 January 2025.
    return {QDateTime(first, QTime(0, 0), Qt::LocalTime),
            QDateTime(first.addMonths(1), QTime(0, 0), Qt::LocalTime)};
}

QString monthTitle(int year, int month)
{
    return arabic().toString(QDate(year, month, 1), QStringLiteral("MMMM yyyy"));
}

QString rationLabel(const Ration &ration)
{
    return QStringLiteral("حصة رقم: ") + ration.rationNumber + QStringLiteral(" - بتاريخ ") +
           QLocale::c().toString(ration.rationDate.date(), QStringLiteral("yyyy/MM/dd"));
}

QString deliveryDate(const QDateTime &at)
{
    // Arabic short date: day/month/year, a right-to-left mark before each
    // slash keeps the three numbers in that order on screen.
    return arabic().toString(at.date(), QStringLiteral("d\u200F/M\u200F/yyyy"));
}

QString deliveryStatus(const HistoryResult &result)
{
    return result.delivered() ? QStringLiteral("تم التسليم بتاريخ: ") + deliveryDate(result.deliveredAt)
                              : QStringLiteral("لم يستلم");
}

QList<HistoryResult> buildResults(const QList<Subscriber> &snapshot,
                                  const QHash<QString, QDateTime> &deliveredAt)
{
    QList<HistoryResult> results;
    results.reserve(snapshot.size());
    // value() gives an invalid time for an id that is not in the hash, which is how "not
    // delivered" is told.
    for (const Subscriber &family : snapshot)
        results.append({family, deliveredAt.value(family.id)});
    // A stable sort is what keeps families of the same name in snapshot order.
    std::stable_sort(results.begin(), results.end(), [](const HistoryResult &a, const HistoryResult &b) {
        return subscriberNameLess(a.family.headOfHouseholdName, b.family.headOfHouseholdName);
    });
    return results;
}

bool matches(const Subscriber &family, const QString &query)
{
    // The empty query is settled here, without asking subscriberMatches().
    return query.isEmpty() || subscriberMatches(family, query);
}

QStringList entitlementLines(const sb::Json &itemsSnapshot, int familySize)
{
    QStringList lines;
    // A snapshot that is not an object, null for one, gives no lines.
    if (!itemsSnapshot.is_object())
        return lines;
    for (const auto &[key, entry] : itemsSnapshot.items()) {
        Q_UNUSED(key);
        const QString name = records::optionalText(entry, "name", QStringLiteral("مادة محذوفة"));
        const QString unit = records::optionalText(entry, "unit", QStringLiteral("وحدة"));
        // A material without a quota counts as 0 and still gets its line; a quota of 0.5 for 7
        // persons gives 3.5.
        const double quantity = records::optionalNumber(entry, "adultQuota", 0) * familySize;
        lines.append(QStringLiteral("• ") + name + QStringLiteral(": ") + quantity::tenths(quantity) +
                     QLatin1Char(' ') + unit);
    }
    return lines;
}

} // namespace history
