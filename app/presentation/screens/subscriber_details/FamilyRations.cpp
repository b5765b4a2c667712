#include "FamilyRations.h"

#include <QLocale>
#include <QRegularExpression>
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
        if (familyCreatedAt.isValid() && before)
            continue;
        const auto found = deliveredCounts.constFind(r.id);
        if (found == deliveredCounts.cend()) {
            out.ready.append(int(i));
            continue;
        }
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
    if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'f', 1);
}

QString debtText(double amount)
{
    if (!std::isfinite(amount))
        return QStringLiteral("0.0");
    if (amount == std::floor(amount) && std::fabs(amount) < 1e15)
        return QString::number(amount, 'f', 0) + QStringLiteral(".0");
    return QString::number(amount, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> readDebt(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    // What an Arabic keyboard types for digits and the decimal mark.
    for (QChar &c : t) {
        if (c.unicode() >= 0x0660 && c.unicode() <= 0x0669)
            c = QChar(u'0' + (c.unicode() - 0x0660));
        else if (c.unicode() >= 0x06F0 && c.unicode() <= 0x06F9)
            c = QChar(u'0' + (c.unicode() - 0x06F0));
        else if (c == QChar(0x066B))
            c = QLatin1Char('.');
    }
    static const QRegularExpression number(QStringLiteral("^[-+]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    if (!number.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace familyrations
