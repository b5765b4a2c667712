/*
 * Turns a ration's snapshots and delivery records into totals per material, and converts
 * quantities between stored JSON and form text. The distribution pass splits the families by
 * whether a record carries their id, then multiplies quotas from the materials snapshot by family
 * size. The correction pass checks each typed field and builds the new quantity map, which is
 * handed back empty if one field fails. No state is kept between calls.
 */
#include "RationFigures.h"

#include "data/QuantityText.h"
#include "data/TypedNumber.h"

#include <cmath>

namespace rationfigures {

double adultQuotaOf(const sb::Json &itemsSnapshot, const QString &itemId)
{
    if (!itemsSnapshot.is_object())
        return 0;
    const auto entry = itemsSnapshot.find(itemId.toStdString());
    if (entry == itemsSnapshot.end() || !entry->is_object())
        return 0;
    // The type is tested before the value is taken, since get<double>() throws on text or null.
    const auto quota = entry->find("adultQuota");
    if (quota == entry->end() || !quota->is_number())
        return 0;
    return quota->get<double>();
}

Distribution distribute(const QList<Subscriber> &families, const QList<DeliveredKeys> &records,
                        const sb::Json &itemsSnapshot)
{
    // The first record of each family.
    QHash<QString, qsizetype> firstRecord;
    // Indexing the records by family first spares a search through them for each family. A later
    // record with the same id is ignored, so a family is not counted twice.
    firstRecord.reserve(records.size());
    for (qsizetype i = 0; i < records.size(); ++i)
        if (!firstRecord.contains(records.at(i).subscriberId))
            firstRecord.insert(records.at(i).subscriberId, i);

    QHash<QString, double> quotas; // adult quota per material, looked up once
    Distribution d;
    for (int f = 0; f < families.size(); ++f) {
        const Subscriber &family = families.at(f);
        const auto found = firstRecord.constFind(family.id);
        if (found == firstRecord.cend()) {
            d.pending.append(f);
            continue;
        }
        d.delivered.append(f);
        const int persons = family.familySize();
        for (const QString &itemId : records.at(*found).itemIds) {
            // With a quota of 2.5, a delivered family of 4 adds 10 and one of 3 adds 7.5, making
            // 17.5.
            auto quota = quotas.constFind(itemId);
            if (quota == quotas.cend())
                quota = quotas.insert(itemId, adultQuotaOf(itemsSnapshot, itemId));
            auto total = d.distributed.find(itemId);
            // The hash has no order of its own, so a material joins itemOrder just once, when its
            // total is created.
            if (total == d.distributed.end()) {
                d.itemOrder.append(itemId);
                total = d.distributed.insert(itemId, 0.0);
            }
            *total += *quota * persons;
        }
    }
    return d;
}

QString storedText(const sb::Json &number)
{
    // Integers are dumped directly, without passing through a double that could round large ones.
    if (number.is_number_integer())
        return QString::fromStdString(number.dump());
    if (!number.is_number())
        return QStringLiteral("0");
    const double v = number.get<double>();
    QString text = QString::number(v, 'f', QLocale::FloatingPointShortest);
    // Infinity and NaN come out as words, so they get no ".0".
    if (std::isfinite(v) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString tenthsText(double value)
{
    return quantity::tenths(value);
}

Correction readCorrection(const QList<CorrectionField> &fields)
{
    Correction c;
    c.ok = true;
    for (const CorrectionField &field : fields) {
        // Read as a sign is allowed, so that a negative quantity gets its own line.
        typed::NumberRules rules;
        rules.negative = true;
        const typed::NumberReading reading = typed::readNumber(field.text, rules);
        QString error;
        if (reading.problem == typed::NumberProblem::Empty)
            error = QStringLiteral("الرجاء إدخال كمية");
        else if (!reading.ok())
            error = QStringLiteral("الرجاء إدخال رقم صحيح");
        else if (*reading.value < 0)
            error = QStringLiteral("الكمية لا يمكن أن تكون سالبة");
        // Appended for passing fields too, so that errors keeps the same positions as fields.
        c.errors.append(error);
        if (!error.isEmpty()) {
            c.ok = false;
            continue;
        }
        const std::string key = field.itemId.toStdString();
        const double real = *reading.value;
        // Written without a decimal mark, a quantity is stored as an integer.
        if (!reading.decimalMark && std::fabs(real) < 9e15)
            c.quantities[key] = std::int64_t(real);
        else
            c.quantities[key] = real;
    }
    // Drops what the passing fields had already written, so a partial map never leaves here.
    if (!c.ok)
        c.quantities = sb::Json::object();
    return c;
}

} // namespace rationfigures
