/*
 * Turns the rows of a sheet into a preview of what importing them would do to the stored families;
 * it writes nothing itself. guessLayout finds the header row and proposes a field for each column,
 * and preview takes that layout, possibly changed by the agent, together with the rows and the
 * families. Families are matched by card number alone. Each row after the header becomes one
 * entry: new, changed, unchanged, repeated or refused with a reason. Families that no row mentions
 * follow as missing, unless they are archived. Headers and status words are compared by the same
 * folded key.
 */
#include "presentation/screens/import/FamilyImport.h"

#include "data/SearchText.h"
#include "data/TypedNumber.h"

#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace familyimport {

namespace {

// A header as compared: folded as Arabic searches fold, blanks and
// punctuation gone ("رقم البطاقة:" and "رقم  البطاقه" are one header).
QString headerKey(const QString &header)
{
    // Folding comes first, then all but letters and digits is dropped. A header made only of
    // punctuation ends as an empty key, which fieldOfHeader has to rule out.
    const QString folded = searchtext::fold(header);
    QString out;
    out.reserve(folded.size());
    for (const QChar c : folded)
        if (c.isLetterOrNumber())
            out += c;
    return out;
}

// The accepted headers of one field. knownHeaders() replaces the readable spellings with their
// keys, so only a headerKey() result may be looked up in them.
struct Known
{
    Field field;
    QStringList headers;
};

const QList<Known> &knownHeaders()
{
    static const QList<Known> known = [] {
        QList<Known> list = {
            {Field::Name,
             {QStringLiteral("اسم رب الأسرة"), QStringLiteral("رب الأسرة"), QStringLiteral("اسم رب العائلة"),
              QStringLiteral("الاسم"), QStringLiteral("اسم"), QStringLiteral("الاسم الكامل"),
              QStringLiteral("اسم المشترك"), QStringLiteral("name"), QStringLiteral("full name"),
              QStringLiteral("head of household")}},
            {Field::Card,
             {QStringLiteral("رقم البطاقة التموينية"), QStringLiteral("رقم البطاقة"),
              QStringLiteral("البطاقة"), QStringLiteral("البطاقة التموينية"), QStringLiteral("رقم التموينية"),
              QStringLiteral("card"), QStringLiteral("card number"), QStringLiteral("ration card"),
              QStringLiteral("card no")}},
            {Field::Persons,
             {QStringLiteral("عدد الأفراد"), QStringLiteral("الأفراد"), QStringLiteral("عدد أفراد الأسرة"),
              QStringLiteral("عدد النفوس"), QStringLiteral("النفوس"), QStringLiteral("persons"),
              QStringLiteral("members"), QStringLiteral("family size")}},
            {Field::Phone,
             {QStringLiteral("الهاتف"), QStringLiteral("رقم الهاتف"), QStringLiteral("الموبايل"),
              QStringLiteral("رقم الموبايل"), QStringLiteral("الجوال"), QStringLiteral("phone"),
              QStringLiteral("mobile"), QStringLiteral("phone number")}},
            {Field::Notes,
             {QStringLiteral("الملاحظات"), QStringLiteral("ملاحظات"), QStringLiteral("ملاحظة"),
              QStringLiteral("notes"), QStringLiteral("note")}},
            {Field::Status, {QStringLiteral("الحالة"), QStringLiteral("حالة"), QStringLiteral("status")}},
            {Field::Debt,
             {QStringLiteral("الدين"), QStringLiteral("الديون"), QStringLiteral("المبلغ المتبقي"),
              QStringLiteral("debt")}},
        };
        // The keys are made once, when the static list is built. A spelling added above needs no
        // folding by hand.
        for (Known &k : list)
            for (QString &h : k.headers)
                h = headerKey(h);
        return list;
    }();
    return known;
}

// For display only: any value other than the two tested, an empty one included, reads as active.
QString statusLabel(const QString &status)
{
    if (status == QLatin1String("suspended"))
        return QStringLiteral("محجوبة");
    if (status == QLatin1String("inactive"))
        return QStringLiteral("مؤرشفة");
    return QStringLiteral("نشطة");
}

// A status as sheets write it; empty when the text names none.
QString statusOf(const QString &text)
{
    // The words go through headerKey like the cell's text, so spacing, punctuation and folded
    // letters make no difference. The results are the values stored in a family's status.
    static const QHash<QString, QString> statuses = [] {
        QHash<QString, QString> h;
        for (const char16_t *s : {u"نشط", u"نشطة", u"فعال", u"فعالة", u"مفعل", u"active"})
            h.insert(headerKey(QString::fromUtf16(s)), QStringLiteral("active"));
        for (const char16_t *s : {u"محجوب", u"محجوبة", u"موقوف", u"موقوفة", u"معلق", u"معلقة", u"suspended"})
            h.insert(headerKey(QString::fromUtf16(s)), QStringLiteral("suspended"));
        for (const char16_t *s : {u"مؤرشف", u"مؤرشفة", u"ملغى", u"ملغاة", u"inactive", u"archived"})
            h.insert(headerKey(QString::fromUtf16(s)), QStringLiteral("inactive"));
        return h;
    }();
    return statuses.value(headerKey(text));
}

QString amountText(double v)
{
    // Whole amounts have no decimals and others have two: 1500 gives "1500" and 12.5 gives
    // "12.50". The C locale keeps western digits and adds no group separators.
    return QLocale::c().toString(v, 'f', v == std::floor(v) ? 0 : 2);
}

// An Iraqi mobile number is 07 and nine digits. A sheet program that took
// the column for numbers dropped the leading zero (7701234567); it is put back,
// so the number reads as the agent wrote it and matches the one stored.
QString phoneText(const QString &text)
{
    // The conversion serves only the test; the text itself is returned. 07701234567 has eleven
    // digits and stays as it is, as does anything holding a character that is not a digit.
    const QString digits = typed::westernDigits(text);
    if (digits.size() == 10 && digits.startsWith(u'7') &&
        std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return u'0' + text;
    return text;
}

// A column of -1, meaning the field is not mapped, and a row shorter than the header both read as
// empty, so callers need no bounds check. Because of the trimming, a cell of blanks counts as
// empty too.
QString cell(const sheets::SheetRow &row, int column)
{
    return column >= 0 && column < row.cells.size() ? row.cells.at(column).trimmed() : QString();
}

} // namespace

QString fieldLabel(Field field)
{
    switch (field) {
    case Field::None:
        return QStringLiteral("لا يُستورد");
    case Field::Name:
        return QStringLiteral("اسم رب الأسرة");
    case Field::Card:
        return QStringLiteral("رقم البطاقة التموينية");
    case Field::Persons:
        return QStringLiteral("عدد الأفراد");
    case Field::Phone:
        return QStringLiteral("رقم الهاتف");
    case Field::Notes:
        return QStringLiteral("الملاحظات");
    case Field::Status:
        return QStringLiteral("الحالة");
    case Field::Debt:
        return QStringLiteral("الدين");
    case Field::IntoNotes:
        return QStringLiteral("يُضاف إلى الملاحظات");
    }
    // The switch has no default, so the compiler can warn when a new Field lacks a label.
    return {};
}

Field fieldOfHeader(const QString &header)
{
    const QString key = headerKey(header);
    if (key.isEmpty())
        return Field::None;
    // The whole key has to match, not a part of it: "phone number" is known, "phone number of the
    // son" is not.
    for (const Known &k : knownHeaders())
        if (k.headers.contains(key))
            return k.field;
    return Field::None;
}

// The form in which card numbers are compared, for sheet and stored families alike, so that a
// number in Arabic digits matches the same one in western digits. No leading zero is put back
// here, unlike in phoneText.
QString cardKey(const QString &card)
{
    return typed::westernDigits(card.trimmed());
}

Layout guessLayout(const QList<sheets::SheetRow> &rows)
{
    Layout layout;
    int best = 0;
    // The header is looked for in the first 30 rows only, so titles may stand above it.
    const int scan = int(std::min<qsizetype>(rows.size(), 30));
    for (int i = 0; i < scan; ++i) {
        QList<Field> seen;
        for (const QString &c : rows.at(i).cells) {
            // Distinct fields are counted, not cells, so a row repeating one known word scores 1.
            const Field f = fieldOfHeader(c);
            if (f != Field::None && !seen.contains(f))
                seen.append(f);
        }
        // Strictly greater, so the upper row wins a tie: with scores 0, 1, 4, 4 the third row is
        // the header.
        if (int(seen.size()) > best) {
            best = int(seen.size());
            layout.headerIndex = i;
        }
    }
    // No known header: the first row that is as wide as the sheet stands as
    // the header, and the agent maps its columns himself.
    if (layout.headerIndex < 0 && !rows.isEmpty()) {
        // The width is the largest among the scanned rows. With widths 1, 5, 5 the one-cell title
        // is passed over and the second row taken.
        qsizetype widest = 0;
        for (int i = 0; i < scan; ++i)
            widest = std::max(widest, rows.at(i).cells.size());
        for (int i = 0; i < scan && layout.headerIndex < 0; ++i)
            if (rows.at(i).cells.size() == widest)
                layout.headerIndex = i;
    }
    // Only a sheet without rows gets here with no header; its layout stays without columns, and
    // preview then reports a problem.
    if (layout.headerIndex < 0)
        return layout;

    // Data may reach further right than the header. With 5 header cells and a later row of 7 there
    // are 7 columns, the last two with empty headers. At most 199 rows below the header are
    // measured.
    qsizetype columns = rows.at(layout.headerIndex).cells.size();
    for (qsizetype i = layout.headerIndex + 1; i < rows.size() && i < layout.headerIndex + 200; ++i)
        columns = std::max(columns, rows.at(i).cells.size());
    const sheets::SheetRow &header = rows.at(layout.headerIndex);
    const sheets::SheetRow *sample =
        layout.headerIndex + 1 < rows.size() ? &rows.at(layout.headerIndex + 1) : nullptr;
    // headers, samples and mapping grow together, so one index means the same sheet column in all
    // three.
    for (int c = 0; c < columns; ++c) {
        layout.headers.append(cell(header, c));
        layout.samples.append(sample ? cell(*sample, c) : QString());
        Field f = best > 0 ? fieldOfHeader(cell(header, c)) : Field::None;
        if (f != Field::None && layout.mapping.contains(f))
            f = Field::None; // the first column of a field takes it
        layout.mapping.append(f);
    }
    return layout;
}

Preview preview(const QList<sheets::SheetRow> &rows, const Layout &layout, const QList<Subscriber> &families)
{
    Preview out;
    // Gives the first column mapped to the field, or -1 for none, which cell() reads as empty.
    // IntoNotes is the one field that may take several columns, so it is collected separately.
    const auto columnOf = [&](Field f) { return int(layout.mapping.indexOf(f)); };
    const int nameCol = columnOf(Field::Name), cardCol = columnOf(Field::Card),
              personsCol = columnOf(Field::Persons), phoneCol = columnOf(Field::Phone),
              notesCol = columnOf(Field::Notes), statusCol = columnOf(Field::Status),
              debtCol = columnOf(Field::Debt);
    QList<int> joined;
    for (int c = 0; c < layout.mapping.size(); ++c)
        if (layout.mapping.at(c) == Field::IntoNotes)
            joined.append(c);
    // Without a name and a card column no row can be judged, so only the problem is returned, with
    // no entries.
    if (layout.headerIndex < 0 || nameCol < 0 || cardCol < 0) {
        out.problem = QStringLiteral("اختر عمود اسم رب الأسرة وعمود رقم البطاقة التموينية");
        return out;
    }

    QHash<QString, qsizetype> byCard;
    // From the last to the first, so that of two families with one card
    // number the first is the one matched.
    for (qsizetype i = families.size() - 1; i >= 0; --i)
        if (const QString key = cardKey(families.at(i).rationCardNumber); !key.isEmpty())
            byCard[key] = i;
    QHash<QString, int> firstRow; // card → the sheet row that brought it
    // Runs parallel to families: true once any row has carried that family's card number.
    QList<bool> mentioned(families.size(), false);

    for (qsizetype r = layout.headerIndex + 1; r < rows.size(); ++r) {
        const sheets::SheetRow &row = rows.at(r);
        Entry e;
        // The row's number in the sheet, not the index r; the text for a repeated card refers to
        // it.
        e.row = row.number;
        e.name = cell(row, nameCol);
        e.card = cell(row, cardCol);
        const QString key = cardKey(e.card);
        const auto found = key.isEmpty() ? byCard.constEnd() : byCard.constFind(key);
        // Marked before the row is checked, so a family whose row is refused for a bad number is
        // not listed as missing as well.
        if (found != byCard.constEnd())
            mentioned[*found] = true;

        // The checks below run only while the row is not refused, so the first reason found is the
        // one kept.
        const auto refuse = [&](QString reason) {
            e.kind = Kind::Refused;
            e.reason = std::move(reason);
        };
        // Holds what the sheet says. A new family takes it whole; for a known one it is only
        // compared with the stored values.
        SubscriberService::Fields f;
        f.name = e.name;
        f.cardNumber = e.card;
        f.phone = phoneText(cell(row, phoneCol));
        QStringList notes;
        if (!cell(row, notesCol).isEmpty())
            notes.append(cell(row, notesCol));
        // Each extra column is added as "header: text", or as the bare text when it has no header.
        // Empty cells leave no trace in the notes.
        for (int c : joined)
            if (!cell(row, c).isEmpty())
                notes.append(layout.headers.value(c).isEmpty()
                                 ? cell(row, c)
                                 : layout.headers.value(c) + QStringLiteral(": ") + cell(row, c));
        f.notes = notes.join(QStringLiteral("، "));
        const bool notesMapped = notesCol >= 0 || !joined.isEmpty();

        // Stays empty when no persons column is mapped: a new family then counts 1 person and a
        // known one keeps its size.
        std::optional<int> persons;
        const QString personsText = cell(row, personsCol);
        QString status = statusCol >= 0 ? cell(row, statusCol) : QString();
        const QString debtText = debtCol >= 0 ? cell(row, debtCol) : QString();

        if (e.name.isEmpty())
            refuse(QStringLiteral("لا يوجد اسم رب الأسرة"));
        else if (e.card.isEmpty())
            refuse(QStringLiteral("لا يوجد رقم البطاقة التموينية"));
        if (e.kind != Kind::Refused && personsCol >= 0) {
            const typed::NumberReading n = typed::readNumber(personsText, typed::NumberRules{.whole = true});
            // The value is read only after ok(), and the upper limit is tested before the
            // conversion to int. 0 is refused here, 1 is the smallest size accepted.
            if (!n.ok() || *n.value < 1)
                refuse(QStringLiteral("عدد الأفراد ليس عدداً صحيحاً لا يقل عن 1: «%1»").arg(personsText));
            else if (*n.value > kMaxPersons)
                refuse(QStringLiteral("عدد الأفراد أكثر من %1").arg(kMaxPersons));
            else
                persons = int(*n.value);
        }
        if (e.kind != Kind::Refused && !status.isEmpty()) {
            const QString s = statusOf(status);
            if (s.isEmpty())
                refuse(QStringLiteral("الحالة غير معروفة: «%1»").arg(status));
            // From here on status holds a stored value and not the sheet's word. An empty cell
            // skips this and leaves it empty, which is decided differently for new and known
            // families below.
            status = s;
        }
        // An empty cell and a 0 differ: the empty one leaves the debt alone, while 0 sets it to
        // nothing.
        std::optional<double> debt;
        if (e.kind != Kind::Refused && !debtText.isEmpty()) {
            const typed::NumberReading n = typed::readNumber(debtText);
            if (!n.ok())
                refuse(QStringLiteral("الدين ليس مبلغاً: «%1»").arg(debtText));
            else
                debt = *n.value;
        }
        if (e.kind != Kind::Refused) {
            // Only accepted rows are recorded. If row 5 is refused and row 9 has the same card,
            // row 9 counts as the first; a row 12 with that card is then repeated and names row 9.
            if (const auto first = firstRow.constFind(key); first != firstRow.constEnd()) {
                e.kind = Kind::Repeated;
                e.reason = QStringLiteral("رقم البطاقة نفسه في الصف %1").arg(*first);
            } else {
                firstRow.insert(key, e.row);
            }
        }
        if (e.kind == Kind::Refused || e.kind == Kind::Repeated) {
            // The kind serves as index into counts, so counts must have a place for every Kind. It
            // is read before the entry is moved away.
            ++out.counts[int(e.kind)];
            out.entries.append(std::move(e));
            continue;
        }

        if (found == byCard.constEnd()) {
            e.kind = Kind::New;
            f.persons = persons.value_or(1);
            f.status = status.isEmpty() ? QStringLiteral("active") : status;
            f.debt = debt;
            e.fields = f;
        } else {
            const Subscriber &old = families.at(*found);
            e.familyId = old.id;
            // Starts as a copy of the stored family, and each difference found is written over it.
            // The result is thus a full set of values, while columns names just those that
            // changed; the debt is set only when it changes.
            SubscriberService::Fields now;
            now.userId = old.userId;
            now.name = old.headOfHouseholdName;
            now.phone = old.phone;
            now.cardNumber = old.rationCardNumber;
            now.persons = old.familySize();
            now.status = old.status;
            now.notes = old.notes;
            // Adds to columns and changes together, so both lists have the same length and order.
            const auto change = [&](const char *column, QString label, QString before, QString after) {
                e.columns.append(QLatin1String(column));
                e.changes.append(FieldChange{std::move(label), std::move(before), std::move(after)});
            };
            // The stored value is trimmed for the comparison because the sheet's was; blanks
            // around a stored name alone make no change.
            if (f.name != old.headOfHouseholdName.trimmed()) {
                change("headOfHouseholdName", QStringLiteral("الاسم"), old.headOfHouseholdName, f.name);
                now.name = f.name;
            }
            // An empty cell never erases a stored phone number; the notes follow the same rule
            // below.
            if (!f.phone.isEmpty() && f.phone != old.phone.trimmed()) {
                change("phone", QStringLiteral("رقم الهاتف"), old.phone, f.phone);
                now.phone = f.phone;
            }
            if (persons && *persons != old.familySize()) {
                change("familyMembers", QStringLiteral("عدد الأفراد"), QString::number(old.familySize()),
                       QString::number(*persons));
                now.persons = *persons;
            }
            // The sheet's notes replace the stored ones whole and are not appended to them.
            if (notesMapped && !f.notes.isEmpty() && f.notes != old.notes.trimmed()) {
                change("notes", QStringLiteral("الملاحظات"), old.notes, f.notes);
                now.notes = f.notes;
            }
            // An archived family the sheet lists is served again, unless the
            // sheet says otherwise.
            const QString wanted =
                !status.isEmpty()
                    ? status
                    : (old.status == QLatin1String("inactive") ? QStringLiteral("active") : old.status);
            // With an empty status cell an archived family becomes active, which counts as a
            // change, while a suspended one stays suspended.
            if (wanted != old.status) {
                change("status", QStringLiteral("الحالة"), statusLabel(old.status), statusLabel(wanted));
                now.status = wanted;
            }
            if (debt && *debt != old.debtAmount) {
                change("debt_amount", QStringLiteral("الدين"), amountText(old.debtAmount), amountText(*debt));
                now.debt = debt;
            }
            // Equal rows are listed too, with their fields filled in, so that every data row has
            // an entry.
            e.kind = e.changes.isEmpty() ? Kind::Unchanged : Kind::Changed;
            e.fields = now;
        }
        ++out.counts[int(e.kind)];
        out.entries.append(std::move(e));
    }

    // These come after all the rows, in the order of families, because only now is it known which
    // were mentioned.
    for (qsizetype i = 0; i < families.size(); ++i) {
        const Subscriber &s = families.at(i);
        if (mentioned.at(i) || s.status == QLatin1String("inactive"))
            continue;
        // A second family of the same card number is mentioned with the first.
        const auto first = byCard.constFind(cardKey(s.rationCardNumber));
        // byCard holds no empty keys, so a family without a card number finds nothing here and is
        // listed as missing.
        if (first != byCard.constEnd() && mentioned.at(*first))
            continue;
        Entry e;
        e.kind = Kind::Missing;
        e.name = s.headOfHouseholdName;
        e.card = s.rationCardNumber;
        e.familyId = s.id;
        ++out.counts[int(Kind::Missing)];
        out.entries.append(std::move(e));
    }
    return out;
}

} // namespace familyimport
