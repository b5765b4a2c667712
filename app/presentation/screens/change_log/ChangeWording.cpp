/*
 * Turns raw change entries into the Arabic lines the agent reads. describe() finds the table's
 * words, picks a title and a mark, says who made the change, where and about whom, then lists the
 * fields through fieldName() and valueText(); for an update, the fields that show something can
 * then replace the general title. One static table holds the words and the way each field is
 * shown, and the rest works from its arguments alone: the page gives families and rations, the
 * context gives names and ids. plainText() and styledText() join a field's two sides, and
 * checkText() words the result of a chain check.
 */
#include "ChangeWording.h"

#include "data/QuantityText.h"
#include "data/models/RecordReading.h"

#include <QSet>
#include <vector>

namespace changewords {

namespace {

// How a field's value is shown.
enum class Shown
{
    Text,
    Status,     // active, suspended, inactive
    Number,     // a quantity: 12, 7.5
    Money,      // 25000 د.ع
    Date,       // a date without time: 2024-05-01
    Month,      // 2024-05
    Persons,    // the family's members: the head and them, counted
    Delivered,  // a delivery record's materials: "رز 3 كغم، زيت 1 لتر"
    Quantities, // material id -> quantity: "رز 300، زيت 50"
    Materials,  // a ration's materials snapshot: their names
    Material,   // a material's id: its name
    Word,       // a fixed word of the record (a debt entry's kind, a direction): in Arabic
    Contractor, // a contractor's id: his name
    Hidden,     // ids and times the entry itself shows
};

// Ties a key of the record's JSON to its Arabic name and its way of being shown. The pointers
// refer to string literals, so nothing here owns memory.
struct FieldWords
{
    const char *field;
    const char16_t *name;
    Shown shown;
};

// An update's title chosen by what it changed; the first that fits wins.
struct UpdateTitle
{
    enum How
    {
        // Looks only at the value after the change, which must be a string.
        ValueIs,    // `field` became `value`
        KeysGrew,   // `field` (an object) has more keys than before, none lost
        KeysShrank, // fewer keys, none gained
        OnlyField,  // nothing but `field` changed
        Filled,     // `field` was empty and now holds a value
        Emptied,    // `field` held a value and now is empty
    };
    How how;
    const char *field;
    // Read for ValueIs alone; nullptr in the other rules.
    const char *value;
    const char16_t *title;
    const char *kind;
};

// All the words for one table. An update has no mark of its own here: describe() uses "changed"
// unless one of `updates` fits.
struct TableWords
{
    const char *table;
    const char16_t *inserted;
    const char16_t *updated;
    const char16_t *deleted;
    // Kinds (the row's mark) of the three actions.
    const char *insertKind;
    const char *deleteKind;
    // Their order here is the order in which the agent sees them.
    std::vector<FieldWords> fields;
    // Tried from the top, so a narrower rule has to stand before a wider one.
    std::vector<UpdateTitle> updates;
};

// Fields every table shares, named once.
const std::vector<FieldWords> kCommon = {
    {"id", u"", Shown::Hidden},
    {"user_id", u"", Shown::Hidden},
    {"created_at", u"", Shown::Hidden},
    {"createdAt", u"", Shown::Hidden},
    {"subscriber_id", u"", Shown::Hidden},
    {"ration_id", u"", Shown::Hidden},
};

// The one place that names the record's tables and fields in Arabic.
const std::vector<TableWords> &tables()
{
    // Built on the first call and never changed, so the pointers that wordsOf() and fieldWordsOf()
    // give out stay valid until the program ends.
    static const std::vector<TableWords> all = {
        {"subscribers",
         u"أُضيفت العائلة",
         u"عُدّلت العائلة",
         u"حُذفت العائلة",
         "added",
         "removed",
         {{"headOfHouseholdName", u"اسم رب الأسرة", Shown::Text},
          {"rationCardNumber", u"رقم البطاقة", Shown::Text},
          {"phone", u"الهاتف", Shown::Text},
          {"familyMembers", u"عدد الأفراد", Shown::Persons},
          {"status", u"الحالة", Shown::Status},
          {"notes", u"الملاحظات", Shown::Text},
          {"debt_amount", u"الدين", Shown::Money},
          {"debt_notes", u"ملاحظات الدين", Shown::Text},
          {"contractor_id", u"المتعهد", Shown::Contractor}},
         {{UpdateTitle::ValueIs, "status", "suspended", u"عُلّقت العائلة", "changed"},
          {UpdateTitle::ValueIs, "status", "inactive", u"أُرشفت العائلة", "removed"},
          {UpdateTitle::ValueIs, "status", "active", u"أُعيد تفعيل العائلة", "changed"},
          {UpdateTitle::OnlyField, "debt_amount", nullptr, u"عُدّل دين العائلة", "changed"}}},
        {"monthly_deliveries",
         u"سُلّمت مواد",
         u"عُدّل تسليم",
         u"أُلغي تسليم",
         "delivered",
         "undone",
         {{"deliveredItems", u"المواد المسلّمة", Shown::Delivered}, {"yearMonth", u"الشهر", Shown::Month}},
         {{UpdateTitle::KeysGrew, "deliveredItems", nullptr, u"سُلّمت مواد", "delivered"},
          {UpdateTitle::KeysShrank, "deliveredItems", nullptr, u"أُلغي تسليم", "undone"}}},
        {"rations",
         u"سُجّلت حصة",
         u"صُحّحت الحصة",
         u"حُذفت الحصة",
         "added",
         "removed",
         {{"rationNumber", u"رقم الحصة", Shown::Text},
          {"rationDate", u"تاريخ الحصة", Shown::Date},
          {"yearMonth", u"الشهر", Shown::Month},
          {"itemQuantities", u"الكميات المستلمة", Shown::Quantities},
          {"items_snapshot", u"المواد", Shown::Materials},
          {"arrival_notes", u"ملاحظات الاستلام", Shown::Text},
          {"closed_at", u"أُغلقت في", Shown::Date},
          {"closed_by", u"", Shown::Hidden},
          {"reopened_at", u"أُعيد فتحها في", Shown::Date},
          {"reopened_by", u"", Shown::Hidden},
          {"reopen_reason", u"سبب إعادة الفتح", Shown::Text}},
         {{UpdateTitle::Filled, "closed_at", nullptr, u"أُغلقت الحصة", "removed"},
          {UpdateTitle::Emptied, "closed_at", nullptr, u"أُعيد فتح الحصة", "changed"}}},
        {"items",
         u"أُضيفت مادة",
         u"عُدّلت مادة",
         u"حُذفت مادة",
         "added",
         "removed",
         {{"name", u"اسم المادة", Shown::Text},
          {"unit", u"الوحدة", Shown::Text},
          {"adultQuota", u"حصة الفرد", Shown::Number},
          {"childQuota", u"حصة الطفل", Shown::Number}},
         {}},
        {"contractors",
         u"أُضيف متعهد",
         u"عُدّل متعهد",
         u"حُذف متعهد",
         "added",
         "removed",
         {{"name", u"اسم المتعهد", Shown::Text}},
         {}},
        {"stock_adjustments",
         u"سُجّلت تسوية مخزون",
         u"عُدّلت تسوية مخزون",
         u"حُذفت تسوية مخزون",
         "added",
         "removed",
         {{"item_id", u"المادة", Shown::Material},
          {"quantity", u"الكمية", Shown::Number},
          {"direction", u"الاتجاه", Shown::Word},
          {"reason", u"السبب", Shown::Text},
          {"note", u"الملاحظة", Shown::Text},
          {"adjusted_on", u"التاريخ", Shown::Date},
          {"created_by", u"", Shown::Hidden},
          {"installation_id", u"", Shown::Hidden}},
         {}},
        {"family_collectors",
         u"أُضيف مخوّل بالاستلام",
         u"عُدّل مخوّل بالاستلام",
         u"حُذف مخوّل بالاستلام",
         "added",
         "removed",
         {{"name", u"الاسم", Shown::Text},
          {"relation", u"الصلة", Shown::Text},
          {"phone", u"الهاتف", Shown::Text},
          {"id_number", u"رقم الهوية", Shown::Text},
          {"note", u"الملاحظة", Shown::Text},
          {"valid_until", u"صالح حتى", Shown::Date}},
         {}},
        {"debt_entries",
         u"قيد في دفتر الدين",
         u"عُدّل قيد في دفتر الدين",
         u"حُذف قيد من دفتر الدين",
         "changed",
         "removed",
         {{"kind", u"النوع", Shown::Word},
          {"amount", u"المبلغ", Shown::Money},
          {"balance_after", u"الرصيد بعده", Shown::Money},
          {"entry_date", u"التاريخ", Shown::Date},
          {"note", u"الملاحظة", Shown::Text},
          {"actor_id", u"", Shown::Hidden},
          {"installation_id", u"", Shown::Hidden}},
         {}},
    };
    return all;
}

// Gives nullptr for a table without words; callers then fall back on the names in the record.
const TableWords *wordsOf(const QString &table)
{
    // A QByteArray compares with a C string by content, where two bare pointers would compare by
    // address.
    const QByteArray name = table.toUtf8();
    for (const TableWords &t : tables())
        if (name == t.table)
            return &t;
    return nullptr;
}

// The shared fields are searched first and need no table, so "id" or "created_at" stays hidden
// even for a table without words. Gives nullptr when neither list has the field.
const FieldWords *fieldWordsOf(const TableWords *t, const QString &field)
{
    const QByteArray name = field.toUtf8();
    for (const FieldWords &f : kCommon)
        if (name == f.field)
            return &f;
    if (t)
        for (const FieldWords &f : t->fields)
            if (name == f.field)
                return &f;
    return nullptr;
}

// A string comes out without its JSON quotes and null as empty text. Anything else is written as
// JSON: true gives "true", an array its brackets and values.
QString jsonText(const sb::Json &v)
{
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

// A value that is not a number is shown as it stands rather than dropped.
QString numberText(const sb::Json &v)
{
    if (v.is_number())
        return quantity::wholeOrTenths(v.get<double>());
    return jsonText(v);
}

QString joined(const QStringList &parts)
{
    return parts.join(QStringLiteral("، "));
}

// An id missing from the context is worded as a deleted material, so the raw id is not shown.
QString materialName(const QString &id, const Context &context)
{
    return context.materialNames.value(id, QStringLiteral("مادة محذوفة"));
}

// Null or any other value that is not an object gives an empty set, so an object that appears
// where there was none counts as grown.
QSet<QString> keysOf(const sb::Json &v)
{
    QSet<QString> keys;
    if (v.is_object())
        for (auto it = v.begin(); it != v.end(); ++it)
            keys.insert(QString::fromStdString(it.key()));
    return keys;
}

// Gives null both for a missing key and for a value that is not an object, so lookups can be
// chained without a test at each step. The result is a copy and does not depend on `object`
// afterwards.
sb::Json member(const sb::Json &object, const char *key)
{
    if (!object.is_object())
        return {};
    const auto it = object.find(key);
    return it != object.end() ? *it : sb::Json();
}

// Without an AM/PM mark in the format, hh counts 24 hours.
QString localTime(const QDateTime &t)
{
    return t.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Digits and dashes kept left to right inside an Arabic line (a date would
// otherwise read 01-05-2024).
QString leftToRight(const QString &text)
{
    // Wrapped in the Unicode isolates U+2066 and U+2069. Empty text must stay empty, since
    // describe() drops a field by testing its two sides for emptiness.
    return text.isEmpty() ? text : QChar(0x2066) + text + QChar(0x2069);
}

// A missing number becomes a dash, and a date that cannot be parsed leaves out the bracket.
QString rationText(const QString &number, const QString &date)
{
    QString out = QStringLiteral("الحصة رقم ") + (number.isEmpty() ? QStringLiteral("—") : number);
    const QDateTime day = records::parseDateTime(date.toStdString()).value;
    if (day.isValid())
        out +=
            QStringLiteral(" (") + leftToRight(day.toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(')');
    return out;
}

} // namespace

// A field that is unknown or hidden keeps its key from the record, so a new column still appears
// under some name.
QString fieldName(const QString &table, const QString &field)
{
    const FieldWords *f = fieldWordsOf(wordsOf(table), field);
    return f && f->shown != Shown::Hidden ? QString::fromUtf16(f->name) : field;
}

// Words one value by the Shown kind of its field; a field without words is treated as Text. Null
// gives empty text, which describe() takes as nothing to show. A value of an unexpected type
// mostly falls back on jsonText(), so the agent sees it raw instead of losing it.
QString valueText(const QString &table, const QString &field, const sb::Json &value, const Context &context)
{
    const FieldWords *f = fieldWordsOf(wordsOf(table), field);
    if (value.is_null())
        return {};
    switch (f ? f->shown : Shown::Text) {
    case Shown::Status: {
        const QString s = jsonText(value);
        if (s == QLatin1String("active"))
            return QStringLiteral("فعال");
        if (s == QLatin1String("suspended"))
            return QStringLiteral("معلق");
        if (s == QLatin1String("inactive"))
            return QStringLiteral("مؤرشف");
        // A status not named above is shown as the record has it.
        return s;
    }
    case Shown::Number:
        return numberText(value);
    case Shown::Material:
        return materialName(jsonText(value), context);
    case Shown::Word: {
        static const QHash<QString, QString> words{
            {QStringLiteral("opening"), QStringLiteral("رصيد سابق")},
            {QStringLiteral("charge"), QStringLiteral("دين جديد")},
            {QStringLiteral("payment"), QStringLiteral("تسديد")},
            {QStringLiteral("loss"), QStringLiteral("نقص")},
            {QStringLiteral("found"), QStringLiteral("زيادة")},
        };
        const QString s = jsonText(value);
        // A word missing from the list stands for itself.
        return words.value(s, s);
    }
    case Shown::Money:
        // The left-to-right mark U+200E goes before the amount, so 25000 gives the mark, "25000"
        // and the currency.
        return value.is_number() ? QStringLiteral("\u200E") + quantity::wholeOrTenths(value.get<double>()) +
                                       QStringLiteral(" د.ع")
                                 : jsonText(value);
    case Shown::Date: {
        const QDateTime day = records::parseDateTime(jsonText(value).toStdString()).value;
        // Text that cannot be parsed as a date is shown unchanged, still isolated.
        return leftToRight(day.isValid() ? day.toString(QStringLiteral("yyyy-MM-dd")) : jsonText(value));
    }
    case Shown::Month:
        return leftToRight(jsonText(value));
    case Shown::Persons:
        // The array leaves out the head of the family, hence the one added: four members in it
        // give 5, and an empty array gives 1.
        return value.is_array() ? QString::number(value.size() + 1) : jsonText(value);
    // An object from material id to what was handed over. An entry with name "رز", quotaUsed 3 and
    // unit "كغم" gives "رز 3 كغم"; a missing quantity or unit is simply left out.
    case Shown::Delivered: {
        if (!value.is_object())
            return jsonText(value);
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const sb::Json &e = it.value();
            const QString id = QString::fromStdString(it.key());
            const sb::Json name = member(e, "name");
            // The name stored with the delivery comes first, so it reads as it did then even if
            // the material was renamed or deleted since.
            QString part = name.is_string() ? jsonText(name) : materialName(id, context);
            const sb::Json q = member(e, "quotaUsed");
            if (q.is_number())
                part += QLatin1Char(' ') + quantity::wholeOrTenths(q.get<double>());
            const sb::Json unit = member(e, "unit");
            if (unit.is_string() && !jsonText(unit).isEmpty())
                part += QLatin1Char(' ') + jsonText(unit);
            parts << part;
        }
        // An empty object says "nothing" in words. Empty text would make describe() treat this
        // side as having no value.
        return parts.isEmpty() ? QStringLiteral("لا شيء") : joined(parts);
    }
    case Shown::Quantities: {
        if (!value.is_object())
            return jsonText(value);
        QStringList parts;
        // The values here are bare quantities with no name beside them, so the names can only come
        // from the context.
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << materialName(QString::fromStdString(it.key()), context) + QLatin1Char(' ') +
                         numberText(it.value());
        return parts.isEmpty() ? QStringLiteral("لا شيء") : joined(parts);
    }
    case Shown::Materials: {
        if (!value.is_object())
            return jsonText(value);
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const sb::Json name = member(it.value(), "name");
            // As with deliveries, the name in the snapshot is preferred and the id is looked up
            // only without one.
            parts << (name.is_string() ? jsonText(name)
                                       : materialName(QString::fromStdString(it.key()), context));
        }
        return parts.isEmpty() ? QStringLiteral("لا شيء") : joined(parts);
    }
    case Shown::Contractor:
        // Without a name in the context, the agent reads just the word for a contractor and not
        // the id.
        return context.contractorNames.value(jsonText(value), QStringLiteral("متعهد"));
    case Shown::Text:
    case Shown::Hidden:
        break;
    }
    return jsonText(value);
}

// Builds the whole line for one entry. `page` supplies families and rations by id, and `context`
// tells the agent's own account and computer from others.
ChangeLine describe(const ChangeEntry &entry, const ChangePage &page, const Context &context)
{
    ChangeLine line;
    const TableWords *t = wordsOf(entry.table);
    const bool inserted = entry.action == QLatin1String("insert");
    // An action that is neither insert nor delete is worded as an update.
    const bool deleted = entry.action == QLatin1String("delete");
    if (t) {
        // For an update this is only the general title; the rules at the end may replace it.
        line.title = QString::fromUtf16(inserted ? t->inserted : deleted ? t->deleted : t->updated);
        line.kind = QLatin1String(inserted ? t->insertKind : deleted ? t->deleteKind : "changed");
    } else {
        // A table these words do not know yet: said as it is named.
        line.title = (inserted  ? QStringLiteral("أُضيف سجل إلى ")
                      : deleted ? QStringLiteral("حُذف سجل من ")
                                : QStringLiteral("عُدّل سجل في ")) +
                     entry.table;
        line.kind = QLatin1String(inserted ? "added" : deleted ? "removed" : "changed");
    }
    line.when = localTime(entry.at);
    // The empty id is tested first, so it cannot match an own id that is itself empty. The same
    // holds for the installation below.
    if (entry.actorId.isEmpty())
        line.who = QStringLiteral("بواسطة: الخادم");
    else if (entry.actorId == context.ownUserId)
        line.who = QStringLiteral("بواسطة: ") +
                   (context.ownName.isEmpty() ? QStringLiteral("أنت") : context.ownName);
    else
        line.who = QStringLiteral("بواسطة: حساب آخر");
    if (entry.installationId.isEmpty())
        line.where = QStringLiteral("من حاسوب غير معروف");
    else if (entry.installationId.compare(context.installationId, Qt::CaseInsensitive) == 0)
        line.where = QStringLiteral("من هذا الحاسوب");
    else
        line.where = QStringLiteral("من حاسوب آخر");

    // What it is about: the family and the ration as they stand, or as the
    // entry's own fields name them when they are gone.
    const sb::Json fields = inserted ? entry.after : entry.before.is_object() ? entry.before : entry.after;
    QStringList about;
    if (!entry.subscriberId.isEmpty()) {
        // The page's own data wins over the entry's fields. Those fields help only when the entry
        // belongs to the subscribers table, because other tables do not carry the name and card
        // read here.
        const auto family = page.families.constFind(entry.subscriberId);
        QString name, card;
        if (family != page.families.constEnd()) {
            name = family->name;
            card = family->card;
        } else if (entry.table == QLatin1String("subscribers")) {
            // Before comes first, then after: a deletion is named by what it removed, while an
            // insertion has nothing before and takes the new values.
            name = jsonText(member(entry.before, "headOfHouseholdName"));
            if (name.isEmpty())
                name = jsonText(member(entry.after, "headOfHouseholdName"));
            card = jsonText(member(entry.before, "rationCardNumber"));
            if (card.isEmpty())
                card = jsonText(member(entry.after, "rationCardNumber"));
        }
        // With no name from either source, the family is called deleted.
        QString text = QStringLiteral("العائلة: ") + (name.isEmpty() ? QStringLiteral("عائلة محذوفة") : name);
        if (!card.isEmpty())
            text += QStringLiteral(" (البطاقة ") + card + QLatin1Char(')');
        about << text;
    }
    if (!entry.rationId.isEmpty()) {
        const auto ration = page.rations.constFind(entry.rationId);
        // Same order as for the family: the page, then the entry's own fields if it is a rations
        // entry, then the words for a deleted ration.
        if (ration != page.rations.constEnd())
            about << rationText(ration->number, ration->date);
        else if (entry.table == QLatin1String("rations"))
            about << rationText(jsonText(member(fields, "rationNumber")),
                                jsonText(member(fields, "rationDate")));
        else
            about << QStringLiteral("حصة محذوفة");
    }
    line.about = about.join(QStringLiteral(" · "));

    // The fields: an addition's values, a deletion's, an update's before and after.
    const sb::Json &shape = entry.after.is_object() ? entry.after : entry.before;
    // Keys of the later state come first, followed by those found only in the earlier one. Before
    // {a, b} and after {a, c} give a, c, b, so a key that vanished is still listed.
    QStringList order;
    if (shape.is_object())
        for (auto it = shape.begin(); it != shape.end(); ++it)
            order << QString::fromStdString(it.key());
    if (entry.before.is_object() && entry.after.is_object())
        for (auto it = entry.before.begin(); it != entry.before.end(); ++it)
            if (!order.contains(QString::fromStdString(it.key())))
                order << QString::fromStdString(it.key());
    // Known fields in the table's order first, then the others as they came.
    QStringList known, unknown;
    // Walks the table's list rather than the entry's keys, which is what gives the fixed order.
    if (t)
        for (const FieldWords &f : t->fields)
            if (f.shown != Shown::Hidden && order.contains(QString::fromUtf8(f.field)))
                known << QString::fromUtf8(f.field);
    // Collects only the fields without any words; hidden ones and those already in `known` are
    // passed over.
    for (const QString &field : order) {
        const FieldWords *f = fieldWordsOf(t, field);
        if (!f)
            unknown << field;
        else if (f->shown == Shown::Hidden || known.contains(field))
            continue;
    }
    // The fields that really show something. The title rules below judge an update by these and
    // not by all keys in the entry.
    QStringList shownKeys;
    for (const QString &field : known + unknown) {
        const QByteArray key = field.toUtf8();
        FieldChange change;
        change.name = fieldName(entry.table, field);
        // An insertion has no earlier side and a deletion no later one; each is left empty so that
        // plainText() and styledText() write a single value without an arrow.
        change.before = inserted
                            ? QString()
                            : valueText(entry.table, field, member(entry.before, key.constData()), context);
        change.after = deleted ? QString()
                               : valueText(entry.table, field, member(entry.after, key.constData()), context);
        // What the row held, not its empty fields (nothing made an empty text).
        if (change.before.isEmpty() && change.after.isEmpty())
            continue;
        line.fields << change;
        shownKeys << field;
    }
    if (t && !inserted && !deleted) {
        // What changed as the agent sees it: a null become an empty text is no change.
        const QSet<QString> changed(shownKeys.begin(), shownKeys.end());
        // The first rule that fits sets title and mark and ends the search. If none fits, the
        // general title from above stays.
        for (const UpdateTitle &u : t->updates) {
            const QString field = QString::fromUtf8(u.field);
            bool fits = false;
            switch (u.how) {
            case UpdateTitle::ValueIs:
                // The type is tested too, because jsonText() would turn a number or true into text
                // that could equal the wanted word. A missing status is null and does not fit.
                fits = jsonText(member(entry.after, u.field)) == QLatin1String(u.value) &&
                       member(entry.after, u.field).is_string();
                break;
            case UpdateTitle::KeysGrew:
            case UpdateTitle::KeysShrank: {
                if (!changed.contains(field))
                    break;
                const QSet<QString> was = keysOf(member(entry.before, u.field));
                const QSet<QString> now = keysOf(member(entry.after, u.field));
                // contains() with a set asks whether all its members are present. From {rice} to
                // {rice, oil} has grown and the reverse has shrunk; from {rice} to {oil} is
                // neither, so the general title stays.
                fits = u.how == UpdateTitle::KeysGrew ? now.contains(was) && now.size() > was.size()
                                                      : was.contains(now) && was.size() > now.size();
                break;
            }
            case UpdateTitle::OnlyField:
                // A debt changed alone gets its own title; changed together with the phone, it
                // gets the general one. Hidden fields are not counted.
                fits = changed.size() == 1 && changed.contains(field);
                break;
            case UpdateTitle::Filled:
            case UpdateTitle::Emptied: {
                if (!changed.contains(field))
                    break;
                const bool filled = !member(entry.after, u.field).is_null();
                // Compares the rule's wish with what was found. When closed_at goes from null to a
                // date, `filled` is true and Filled fits; when it goes back to null, Emptied does.
                fits = (u.how == UpdateTitle::Filled) == filled;
                break;
            }
            }
            if (fits) {
                line.title = QString::fromUtf16(u.title);
                line.kind = QLatin1String(u.kind);
                break;
            }
        }
    }

    return line;
}

// One field as plain text, as used for the print. With two sides the arrow points left, the
// direction in which the Arabic line runs from old to new; with one side, that value follows the
// name alone.
QString plainText(const FieldChange &f)
{
    if (!f.before.isEmpty() && !f.after.isEmpty())
        return f.name + QStringLiteral(": ") + f.before + QStringLiteral(" ← ") + f.after;
    return f.name + QStringLiteral(": ") + (f.before.isEmpty() ? f.after : f.before);
}

// The same wording as plainText() in rich text, with the old value in grey. Names and values are
// escaped because they can hold free text, where a "<" would otherwise be read as the start of a
// tag.
QString styledText(const FieldChange &f)
{
    const QString name = QStringLiteral("<b>") + f.name.toHtmlEscaped() + QStringLiteral(":</b> ");
    if (!f.before.isEmpty() && !f.after.isEmpty())
        return name + QStringLiteral("<font color=\"#A9B4B2\">") + f.before.toHtmlEscaped() +
               QStringLiteral("</font> ← ") + f.after.toHtmlEscaped();
    return name + (f.before.isEmpty() ? f.after : f.before).toHtmlEscaped();
}

// Words a broken chain by its reason and the number of the entry where it broke. Any reason other
// than the two named here is worded as data altered after it was written.
QString checkText(const ChainCheck &check)
{
    if (check.ok)
        return QStringLiteral("السجل سليم");
    const QString why = check.reason == QLatin1String("out_of_sequence")
                            ? QStringLiteral("رقمه لا يلي ما قبله (قيد محذوف أو مضاف)")
                        : check.reason == QLatin1String("previous_hash")
                            ? QStringLiteral("لا يتصل بالقيد الذي قبله")
                            : QStringLiteral("عُدّلت بياناته بعد كتابته");
    return QStringLiteral("السجل غير سليم: القيد رقم ") + QString::number(check.badSeq) +
           QStringLiteral("، ") + why;
}

} // namespace changewords
