/*
 * Works out what a ration has in store per material and checks what is typed for an adjustment.
 * materialsOf() joins the snapshot's items with received quantities, hand-outs, adjustments and
 * notes by item id; what is left, still due or surplus is computed from those sums when asked for.
 * checkAdjustment() stands apart: it returns error texts and a quantity and stores nothing.
 */
#include "StockFigures.h"

#include "TypedNumber.h"

#include <QSet>
#include <algorithm>

namespace stock {

const QStringList &reasons()
{
    static const QStringList all = {QStringLiteral("تالف"), QStringLiteral("نقص عند الاستلام"),
                                    QStringLiteral("مفقود"), QStringLiteral("فائض"), QStringLiteral("أخرى")};
    return all;
}

std::optional<Direction> directionOf(const QString &reason)
{
    const QStringList &all = reasons();
    // The direction follows the position in reasons(): 0 to 2 are losses, 3 is found, and both 4
    // and an unknown text (-1) give none. Reordering that list changes the directions.
    const qsizetype at = all.indexOf(reason);
    if (at >= 0 && at <= 2)
        return Direction::Loss;
    if (at == 3)
        return Direction::Found;
    return std::nullopt;
}

QString directionText(Direction d)
{
    return d == Direction::Loss ? QStringLiteral("loss") : QStringLiteral("found");
}

std::optional<Direction> directionFromText(const QString &text)
{
    if (text == QLatin1String("loss"))
        return Direction::Loss;
    if (text == QLatin1String("found"))
        return Direction::Found;
    return std::nullopt;
}

double Figures::stillDue() const
{
    return std::max(0.0, due - handedOut);
}

double Figures::surplus() const
{
    // With 100 received, 80 due, 50 handed out and 5 lost, 45 are left and 30 still due, so 15 go
    // back. When less is left than is still due, the result is 0.
    return std::max(0.0, leftInStore() - stillDue());
}

void addAdjustments(Figures &figures, const QString &itemId, const QList<Adjustment> &adjustments)
{
    for (const Adjustment &a : adjustments) {
        if (a.itemId != itemId)
            continue;
        if (a.direction == Direction::Loss)
            figures.losses += a.quantity;
        else
            figures.found += a.quantity;
    }
}

QList<MaterialStock> materialsOf(const QList<Item> &items, const sb::Json &received, int persons,
                                 const QHash<QString, double> &handedOut,
                                 const QList<Adjustment> &adjustments, const sb::Json &arrivalNotes)
{
    const auto numberOf = [](const sb::Json &map, const std::string &key) {
        if (!map.is_object())
            return 0.0;
        const auto found = map.find(key);
        // An absent key, or a value that is not a JSON number, such as a quantity in quotes,
        // counts as 0.
        return found != map.end() && found->is_number() ? found->get<double>() : 0.0;
    };
    const auto textOf = [](const sb::Json &map, const std::string &key) {
        if (!map.is_object())
            return QString();
        const auto found = map.find(key);
        return found != map.end() && found->is_string()
                   ? QString::fromStdString(found->get<std::string>()).trimmed()
                   : QString();
    };
    const auto make = [&](const QString &id, const QString &name, const QString &unit, double quota) {
        MaterialStock m;
        m.itemId = id;
        m.name = name;
        m.unit = unit;
        const std::string key = id.toStdString();
        m.figures.received = numberOf(received, key);
        m.figures.due = quota * persons;
        m.figures.handedOut = handedOut.value(id, 0.0);
        addAdjustments(m.figures, id, adjustments);
        for (const Adjustment &a : adjustments)
            if (a.itemId == id)
                m.adjustments.append(a);
        m.arrivalNote = textOf(arrivalNotes, key);
        return m;
    };
    QList<MaterialStock> out;
    QSet<QString> seen;
    for (const Item &item : items) {
        // The first item with an id wins; a second entry would show the same receipts and
        // hand-outs twice.
        if (seen.contains(item.id))
            continue;
        seen.insert(item.id);
        out.append(make(item.id, item.name, item.unit, item.adultQuota));
    }
    if (received.is_object())
        for (auto it = received.begin(); it != received.end(); ++it) {
            const QString id = QString::fromStdString(it.key());
            if (seen.contains(id))
                continue;
            seen.insert(id);
            // No quota is known for an item outside the snapshot, so its due is 0 and whatever is
            // left above zero counts as surplus.
            out.append(make(id, QStringLiteral("مادة محذوفة"), QString(), 0));
        }
    return out;
}

AdjustmentCheck checkAdjustment(const QString &quantityText, const QString &reason,
                                std::optional<Direction> direction)
{
    // Both fields are checked in one go, so both errors may be set; quantity stays 0 when its text
    // is refused.
    AdjustmentCheck c;
    typed::NumberRules rules;
    rules.negative = true; // read, so that a negative quantity gets its own line
    const typed::NumberReading reading = typed::readNumber(quantityText, rules);
    if (reading.problem == typed::NumberProblem::Empty)
        c.quantityError = QStringLiteral("أدخل الكمية");
    else if (!reading.ok())
        c.quantityError = QStringLiteral("رقم غير صالح");
    else if (*reading.value <= 0)
        c.quantityError = QStringLiteral("الكمية يجب أن تكون أكبر من صفر");
    else
        c.quantity = *reading.value;
    // Of the listed reasons only the last has no direction of its own, so it alone needs the one
    // passed in; for the others that argument is not looked at.
    if (!reasons().contains(reason))
        c.reasonError = QStringLiteral("اختر السبب");
    else if (!directionOf(reason) && !direction)
        c.reasonError = QStringLiteral("حدّد هل هي نقص أم زيادة");
    return c;
}

} // namespace stock
