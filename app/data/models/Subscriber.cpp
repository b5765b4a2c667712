/*
 * Maps a family between JSON rows, the Subscriber object and QML, and searches and sorts families.
 * fromSupabase can also read snapshot entries, since toMap writes the column names it expects; the
 * debt columns are not in toMap, so a family read back from its output has debt 0 and no debt
 * notes. Sorting goes from sortSubscribersByName through subscriberNameLess to codePointOrder,
 * which ranks a single UTF-16 unit.
 */
#include "data/models/Subscriber.h"

#include "data/SearchText.h"
#include "data/TypedNumber.h"

#include <algorithm>

using namespace records;

Subscriber Subscriber::fromSupabase(const sb::Json &row)
{
    Subscriber s;
    s.id = requiredText(row, "id");
    s.userId = requiredText(row, "user_id");
    // The field's own initial value serves as the fallback, so a missing or null name keeps the
    // placeholder text from the header.
    s.headOfHouseholdName = optionalText(row, "headOfHouseholdName", s.headOfHouseholdName);
    s.phone = optionalText(row, "phone", s.phone);
    s.rationCardNumber = optionalText(row, "rationCardNumber", {});
    s.status = optionalText(row, "status", s.status);
    s.notes = optionalText(row, "notes", {});
    s.debtNotes = optionalText(row, "debt_notes", {});
    s.familyMembers = optionalTextList(row, "familyMembers");
    s.debtAmount = optionalNumber(row, "debt_amount", 0);
    const ParsedDateTime created = parseDateTime(optionalText(row, "createdAt", {}));
    if (created.value.isValid()) {
        s.createdAt = created.value;
        s.createdAtMicros = created.microRemainder;
    } else {
        // Without a readable creation time the moment of reading stands in, so reading the same
        // row twice can give different values.
        s.createdAt = QDateTime::currentDateTime();
    }
    return s;
}

QList<Subscriber> Subscriber::listFromSupabase(const sb::Json &rows)
{
    QList<Subscriber> out;
    if (!rows.is_array())
        throw RecordError(QStringLiteral("الرد ليس قائمة صفوف"));
    out.reserve(qsizetype(rows.size()));
    // One unreadable row throws and ends the whole read; no partial list is returned.
    for (const auto &r : rows)
        out.append(fromSupabase(r));
    return out;
}

sb::Json Subscriber::toMap() const
{
    sb::Json m = sb::Json::object();
    m["id"] = id.toStdString();
    m["user_id"] = userId.toStdString();
    m["headOfHouseholdName"] = headOfHouseholdName.toStdString();
    m["phone"] = phone.toStdString();
    m["rationCardNumber"] = rationCardNumber.toStdString();
    sb::Json members = sb::Json::array();
    for (const QString &f : familyMembers)
        members.push_back(f.toStdString());
    m["familyMembers"] = std::move(members);
    m["status"] = status.toStdString();
    m["notes"] = notes.toStdString();
    m["createdAt"] = utcIso(createdAt, createdAtMicros).toStdString();
    return m;
}

QVariantMap Subscriber::toVariantMap() const
{
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("headOfHouseholdName"), headOfHouseholdName},
        {QStringLiteral("phone"), phone},
        {QStringLiteral("rationCardNumber"), rationCardNumber},
        {QStringLiteral("familyMembers"), familyMembers},
        {QStringLiteral("status"), status},
        {QStringLiteral("notes"), notes},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("userId"), userId},
        {QStringLiteral("debtAmount"), debtAmount},
        {QStringLiteral("debtNotes"), debtNotes},
        {QStringLiteral("familySize"), familySize()},
    };
}

QStringList Subscriber::membersForSize(int persons)
{
    QStringList out;
    // One entry fewer than persons, as familySize adds the head: 4 gives three entries, for which
    // familySize is 4 again.
    for (int k = 1; k < persons; ++k)
        out.append(QStringLiteral("فرد ") + QString::number(k));
    return out;
}

bool subscriberMatches(const Subscriber &s, const QString &text)
{
    // As a reader of Arabic matches a name (searchtext::fold); a card number
    // typed in Arabic-Indic digits finds the Western one.
    return searchtext::matches(s.headOfHouseholdName, text) || s.rationCardNumber.contains(text) ||
           s.rationCardNumber.contains(typed::westernDigits(text));
}

namespace {
// UTF-16 units ordered as the code points they encode: surrogates (above the
// basic plane) sort after every unit of the basic plane.
inline char16_t codePointOrder(char16_t u)
{
    // Swaps the two top ranges: surrogates move up to F800–FFFF, and E000–FFFF moves down to
    // D800–F7FF. So U+FB50 ranks as F350, below the lead surrogate D83D of U+1F600, which ranks as
    // F83D.
    if (u >= 0xD800 && u < 0xE000)
        return char16_t(u + 0x2000);
    if (u >= 0xE000)
        return char16_t(u - 0x800);
    return u;
}
} // namespace

// A name that is a prefix of another comes first, and equal names give false both ways, as the
// standard sorts require.
bool subscriberNameLess(const QString &a, const QString &b)
{
    const auto *pa = reinterpret_cast<const char16_t *>(a.constData());
    const auto *pb = reinterpret_cast<const char16_t *>(b.constData());
    return std::lexicographical_compare(pa, pa + a.size(), pb, pb + b.size(), [](char16_t x, char16_t y) {
        return codePointOrder(x) < codePointOrder(y);
    });
}

void sortSubscribersByName(QList<Subscriber> &families)
{
    // Stable, so families with equal names keep the order they came in.
    std::stable_sort(families.begin(), families.end(), [](const Subscriber &x, const Subscriber &y) {
        return subscriberNameLess(x.headOfHouseholdName, y.headOfHouseholdName);
    });
}
