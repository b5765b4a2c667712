#include "ExportTables.h"

#include "data/models/Item.h"

#include <algorithm>

namespace sheets {

namespace {

QVariant dateOf(const QDateTime &at)
{
    return at.isValid() ? QVariant(at.toLocalTime().date()) : QVariant();
}

QString withUnit(const QString &header, const QString &unit)
{
    return unit.trimmed().isEmpty() ? header
                                    : header + QStringLiteral(" (") + unit.trimmed() + QLatin1Char(')');
}

} // namespace

QStringList familyHeaders()
{
    return {QStringLiteral("اسم رب الأسرة"), QStringLiteral("رقم البطاقة التموينية"),
            QStringLiteral("عدد الأفراد"),   QStringLiteral("الهاتف"),
            QStringLiteral("الملاحظات"),     QStringLiteral("الحالة"),
            QStringLiteral("الدين"),         QStringLiteral("تاريخ الإضافة")};
}

QString statusText(const QString &status)
{
    if (status == QLatin1String("active"))
        return QStringLiteral("فعال");
    if (status == QLatin1String("suspended"))
        return QStringLiteral("معلق");
    return QStringLiteral("مؤرشف");
}

Table familiesTable(const QList<Subscriber> &families, const QString &sheetName)
{
    Table t;
    t.sheetName = sheetName;
    const QStringList h = familyHeaders();
    t.columns = {{h[0]}, {h[1]}, {h[2], Kind::Count}, {h[3]},
                 {h[4]}, {h[5]}, {h[6], Kind::Money}, {h[7], Kind::Date}};
    t.rows.reserve(families.size());
    for (const Subscriber &s : families)
        t.rows.append({s.headOfHouseholdName, s.rationCardNumber, s.familySize(), s.phone, s.notes,
                       statusText(s.status), s.debtAmount, dateOf(s.createdAt)});
    return t;
}

Table debtsTable(QList<Subscriber> families)
{
    families.erase(std::remove_if(families.begin(), families.end(),
                                  [](const Subscriber &s) { return !(s.debtAmount > 0); }),
                   families.end());
    std::stable_sort(families.begin(), families.end(), [](const Subscriber &a, const Subscriber &b) {
        if (a.debtAmount != b.debtAmount)
            return a.debtAmount > b.debtAmount;
        return subscriberNameLess(a.headOfHouseholdName, b.headOfHouseholdName);
    });
    Table t;
    t.sheetName = QStringLiteral("الديون");
    t.columns = {{QStringLiteral("اسم رب الأسرة")}, {QStringLiteral("رقم البطاقة التموينية")},
                 {QStringLiteral("الهاتف")},        {QStringLiteral("الدين (د.ع)"), Kind::Money},
                 {QStringLiteral("ملاحظات الدين")}, {QStringLiteral("الملاحظات")}};
    double total = 0;
    for (const Subscriber &s : families) {
        t.rows.append(
            {s.headOfHouseholdName, s.rationCardNumber, s.phone, s.debtAmount, s.debtNotes, s.notes});
        total += s.debtAmount;
    }
    t.totals = QVariantList{QStringLiteral("المجموع (%1 عائلة)").arg(families.size()),
                            QVariant(),
                            QVariant(),
                            total,
                            QVariant(),
                            QVariant()};
    return t;
}

Table distributionTable(const Distribution &d)
{
    struct Material
    {
        QString id;
        double quota = 0;
    };
    QList<Material> materials;
    Table t;
    t.sheetName = QStringLiteral("توزيع الحصة ") + d.rationNumber;
    t.columns = {{QStringLiteral("اسم رب الأسرة")},
                 {QStringLiteral("رقم البطاقة التموينية")},
                 {QStringLiteral("عدد الأفراد"), Kind::Count}};
    for (auto it = d.itemsSnapshot.begin(); it != d.itemsSnapshot.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        const Item item = Item::fromSnapshot(id, d.itemsSnapshot);
        materials.append({id, item.adultQuota});
        t.columns.append({withUnit(item.name + QStringLiteral(" - المستحق"), item.unit), Kind::Quantity});
        t.columns.append({withUnit(item.name + QStringLiteral(" - المسلَّم"), item.unit), Kind::Quantity});
    }
    t.columns.append({QStringLiteral("الاستلام")});
    t.columns.append({QStringLiteral("تاريخ الاستلام"), Kind::DateTime});
    t.columns.append({QStringLiteral("المتعهد")});

    QList<const Subscriber *> order;
    order.reserve(d.families.size());
    for (const Subscriber &s : d.families)
        order.append(&s);
    std::stable_sort(order.begin(), order.end(), [](const Subscriber *a, const Subscriber *b) {
        return subscriberNameLess(a->headOfHouseholdName, b->headOfHouseholdName);
    });

    const qsizetype n = materials.size();
    QList<double> due(n, 0), handed(n, 0);
    qint64 persons = 0;
    int whole = 0, partly = 0;
    t.rows.reserve(order.size());
    for (const Subscriber *s : order) {
        const int size = s->familySize();
        persons += size;
        const QStringList keys = d.handedKeys.value(s->id);
        QVariantList row;
        row.reserve(t.columns.size());
        row << s->headOfHouseholdName << s->rationCardNumber << size;
        int got = 0;
        for (qsizetype m = 0; m < n; ++m) {
            const double owed = materials[m].quota * size;
            due[m] += owed;
            row << owed;
            if (keys.contains(materials[m].id)) {
                handed[m] += owed;
                row << owed;
                ++got;
            } else {
                row << QVariant();
            }
        }
        // The ration's own rule of "whole": a key for each material of its snapshot.
        QString state = QStringLiteral("لم يستلم");
        if (n > 0 && keys.size() >= n) {
            state = QStringLiteral("استلم كاملاً");
            ++whole;
        } else if (got > 0) {
            state = QStringLiteral("استلم جزئياً");
            ++partly;
        }
        row << state;
        const QDateTime at = d.deliveredAt.value(s->id);
        row << (got > 0 && at.isValid() ? QVariant(at.toLocalTime()) : QVariant());
        row << d.contractorOf.value(s->id);
        t.rows.append(std::move(row));
    }
    QVariantList totals;
    totals << QStringLiteral("المجموع (%1 عائلة)").arg(order.size()) << QVariant() << persons;
    for (qsizetype m = 0; m < n; ++m)
        totals << due[m] << handed[m];
    totals << QStringLiteral("كاملاً: %1، جزئياً: %2").arg(whole).arg(partly) << QVariant() << QVariant();
    t.totals = totals;
    return t;
}

Table archiveTable(const QList<ArchiveLine> &lines, const QString &sheetName)
{
    Table t;
    t.sheetName = sheetName;
    t.columns = {{QStringLiteral("اسم رب الأسرة")},
                 {QStringLiteral("رقم البطاقة التموينية")},
                 {QStringLiteral("عدد الأفراد"), Kind::Count},
                 {QStringLiteral("الاستلام")},
                 {QStringLiteral("تاريخ الاستلام"), Kind::Date}};
    int delivered = 0;
    for (const ArchiveLine &line : lines) {
        const bool got = line.deliveredAt.isValid();
        delivered += got ? 1 : 0;
        // The date as the archive shows it: the stored time's own day.
        t.rows.append({line.family.headOfHouseholdName, line.family.rationCardNumber,
                       line.family.familySize(), got ? QStringLiteral("استلم") : QStringLiteral("لم يستلم"),
                       got ? QVariant(line.deliveredAt.date()) : QVariant()});
    }
    t.totals = QVariantList{QStringLiteral("المجموع (%1 عائلة)").arg(lines.size()), QVariant(), QVariant(),
                            QStringLiteral("استلم: %1").arg(delivered), QVariant()};
    return t;
}

} // namespace sheets
