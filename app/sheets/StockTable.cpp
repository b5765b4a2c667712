/*
 * Lays a ration's stock out as one sheet: the column list fixes the order, and the loop adds one
 * row per material with its adjustments folded into a single text cell.
 */
#include "StockTable.h"

#include <QDate>
#include <QStringList>

namespace sheets {

Table stockTable(const QString &rationNumber, const QList<stock::MaterialStock> &materials)
{
    Table t;
    t.sheetName = QStringLiteral("مخزون حصة ") + rationNumber;
    // The values of each row below are matched to these eleven columns by position, so a column
    // added or moved here needs the same change in the row.
    t.columns = {
        {QStringLiteral("المادة"), Kind::Text},
        {QStringLiteral("الوحدة"), Kind::Text},
        {QStringLiteral("المستلم"), Kind::Quantity},
        {QStringLiteral("المستحق"), Kind::Quantity},
        {QStringLiteral("الموزع"), Kind::Quantity},
        {QStringLiteral("الفاقد"), Kind::Quantity},
        {QStringLiteral("الزيادة"), Kind::Quantity},
        {QStringLiteral("المتبقي في المخزن"), Kind::Quantity},
        {QStringLiteral("الفائض للإرجاع"), Kind::Quantity},
        {QStringLiteral("التسويات وأسبابها"), Kind::Text},
        {QStringLiteral("ملاحظة الاستلام"), Kind::Text},
    };
    for (const stock::MaterialStock &m : materials) {
        const stock::Figures &f = m.figures;
        QStringList reasons;
        for (const stock::Adjustment &a : m.adjustments) {
            // The sign comes from the direction, so a loss of 5 for spoilage reads "spoilage: -5",
            // then the date in brackets and the note where they are filled in.
            QString line =
                a.reason + QStringLiteral(": ") +
                (a.direction == stock::Direction::Loss ? QStringLiteral("-") : QStringLiteral("+")) +
                QString::number(a.quantity);
            if (!a.adjustedOn.isEmpty())
                line += QStringLiteral(" (") + a.adjustedOn + QLatin1Char(')');
            if (!a.note.trimmed().isEmpty())
                line += QStringLiteral(" ") + a.note.trimmed();
            reasons.append(line);
        }
        t.rows.append({m.name, m.unit, f.received, f.due, f.handedOut, f.losses, f.found, f.leftInStore(),
                       f.surplus(), reasons.join(QStringLiteral("؛ ")), m.arrivalNote});
    }
    return t;
}

} // namespace sheets
