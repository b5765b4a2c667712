/*
 * Sorts a family's rations into ready and completed, and turns quantities and debts into text and
 * back. No state is kept: split works on indexes into the caller's list, and debtText and readDebt
 * are the two directions of one field.
 */
#include "FamilyRations.h"

#include "data/QuantityText.h"
#include "data/TypedNumber.h"

#include <QLocale>
#include <cmath>

namespace familyrations {

Split split(const QList<Ration> &rations, const QHash<QString, int> &deliveredCounts,
            const QDateTime &familyCreatedAt, int familyCreatedAtMicros)
{
    Split out;
    for (qsizetype i = 0; i < rations.size(); ++i) {
        const Ration &r = rations.at(i);
        const bool before = r.createdAt < familyCreatedAt ||
                            (r.createdAt == familyCreatedAt && r.createdAtMicros < familyCreatedAtMicros);
        // An invalid registration time leaves nothing out.
        if (familyCreatedAt.isValid() && before)
            continue;
        const auto found = deliveredCounts.constFind(r.id);
        if (found == deliveredCounts.cend()) {
            out.ready.append(int(i));
            continue;
        }
        // With 3 materials offered, a record naming 2 leaves the ration ready and one naming 3
        // completes it; an empty snapshot is never completed.
        const qsizetype offered = r.itemsSnapshot.is_object() ? qsizetype(r.itemsSnapshot.size()) : 0;
        if (offered > 0 && *found >= offered)
            out.completed.append(int(i));
        else
            out.ready.append(int(i));
    }
    return out;
}

QString quantityText(double value)
{
    return quantity::wholeOrTenths(value);
}

QString debtText(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0.0");
    // 2500 becomes "2500.0". From 1e15 up the shortest form below is used, which may have an
    // exponent.
    if (amount == std::floor(amount) && std::fabs(amount) < 1e15)
        return QString::number(amount, 'f', 0) + QStringLiteral(".0");
    return QString::number(amount, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> readDebt(const QString &text)
{
    // Blanks only are no amount: no debt. A debt may be below 0.
    if (typed::readNumber(text).problem == typed::NumberProblem::Empty)
        return 0.0;
    typed::NumberRules rules;
    rules.negative = true;
    return typed::readNumber(text, rules).value;
}

} // namespace familyrations
