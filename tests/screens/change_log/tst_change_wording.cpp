// How each kind of entry of the change record reads: one table of entries as
// the backend answers them (get_change_history's shape), each with the title,
// the mark, what it is about, its fields before and after, by whom and from
// where. TZ is Asia/Baghdad (UTC+3) for unit tests.

#include "presentation/screens/change_log/ChangeWording.h"

#include <QTest>

using namespace changewords;

namespace {
// The account context() reports as the user's own. It is also entry()'s default actor, so a row
// that names no actor reads as done by the user.
const char *const kOwn = "11111111-1111-1111-1111-111111111111";
// The installation context() reports as this computer. It is made of letters, so its upper-case
// form differs, which the row with the id in capitals relies on.
const char *const kHere = "aaaaaaaa-aaaa-aaaa-aaaa-aaaaaaaaaaaa";
// The one family pageOf() knows; an entry with any other family id, such as "gone", finds no name
// on the page.
const char *const kFamily = "f0000000-0000-0000-0000-000000000001";
const char *const kRation = "r0000000-0000-0000-0000-000000000001";

// The page around one entry: the family and the ration as they stand.
ChangePage pageOf(const QByteArray &entry)
{
    // The two maps hold only kFamily and kRation, keyed by id. An entry about "gone" therefore has
    // to be worded from its own fields or as deleted. The explicit array keeps the single entry a
    // list, as the page parser is given a list of entries.
    const sb::Json answer = {{"entries", sb::Json::array({sb::Json::parse(entry.toStdString())})},
                             {"families", {{kFamily, {{"name", "أحمد علي"}, {"card", "1001"}}}}},
                             {"rations", {{kRation, {{"number", "5"}, {"date", "2024-05-01T00:00:00"}}}}}};
    return ChangeLogService::pageFrom(answer);
}

// What the wording needs to know about the reader. Only whoAndWhere() passes another name, to
// reach the case of an account without one.
Context context(const QString &ownName = QStringLiteral("أبو علي"))
{
    Context c;
    c.ownUserId = QLatin1String(kOwn);
    c.ownName = ownName;
    c.installationId = QLatin1String(kHere);
    // "sugar" is left out on purpose of the rows below: the ration row gives 40 of it and expects
    // the wording for a deleted material. Rows that carry only an item's id, such as the loss of
    // stock, get its name from here.
    c.materialNames = {{QStringLiteral("rice"), QStringLiteral("رز")},
                       {QStringLiteral("oil"), QStringLiteral("زيت")}};
    return c;
}

// Builds one entry as JSON text. before and after are pasted in as raw JSON, so "null" there is a
// JSON null, while the ids are quoted here. Nothing is escaped, so an id must not contain quotes
// or backslashes.
QByteArray entry(const char *table, const char *action, const QByteArray &before, const QByteArray &after,
                 const char *subscriber, const char *ration, const char *actor = kOwn,
                 const char *where = kHere)
{
    // A null pointer becomes a bare null, but an empty string would become "", which is a
    // different value to the parser. Callers that mean "none" must pass nullptr.
    const auto textOrNull = [](const char *s) {
        return s ? "\"" + QByteArray(s) + "\"" : QByteArray("null");
    };
    return "{\"seq\": 7, \"at\": \"2027-01-02T03:04:05.123456Z\", \"actor_id\": " + textOrNull(actor) +
           ", \"installation_id\": " + textOrNull(where) + ", \"table_name\": \"" + table +
           "\", \"row_id\": \"x\"" + ", \"action\": \"" + action + "\", \"before\": " + before +
           ", \"after\": " + after + ", \"subscriber_id\": " + textOrNull(subscriber) +
           ", \"ration_id\": " + textOrNull(ration) + "}";
}

// Flattens the fields so that one list comparison checks names, both values and their order. An
// empty side leaves nothing between the bars: a value that appeared reads "name||after", one that
// went away "name|before|".
QStringList fieldsOf(const ChangeLine &line)
{
    QStringList out;
    for (const FieldChange &f : line.fields)
        out << f.name + u'|' + f.before + u'|' + f.after;
    return out;
}
} // namespace

// Each test is a pair: Qt Test runs the _data slot first, then the slot of the same name once for
// each row, where QFETCH and QTEST look values up by column name. Renaming a column or slot
// therefore needs both halves changed.
class TestChangeWording : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Values are streamed into a row in the order the columns are added, and their types must
    // match; plain literals are taken for the QString columns. Each entry holds only the columns
    // that matter to its case.
    void eachKindOfEntry_data()
    {
        QTest::addColumn<QByteArray>("entry");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("about");
        QTest::addColumn<QStringList>("fields"); // name|before|after
        // How the page's own family reads. Rows with kFamily expect it even when the entry itself
        // carries another name or none.
        const QString family = QStringLiteral("العائلة: أحمد علي (البطاقة 1001)");
        // U+2066 and U+2069 isolate the date, so that its digits and hyphens keep their
        // left-to-right order inside Arabic text. The expected strings must contain them or the
        // comparison fails.
        const QString ration = QStringLiteral("الحصة رقم 5 (\u20662024-05-01\u2069)");
        // A fragment without outer braces: rows splice it inside deliveredItems, alone or joined
        // to oil with a comma.
        const char *const rice = R"("rice": {"name": "رز", "quotaUsed": 3, "unit": "كغم"})";
        const char *const oil = R"("oil": {"name": "زيت", "quotaUsed": 1.5, "unit": "لتر"})";

        // Two familyMembers give a count of 3, as the head is counted too. The null note gives no
        // line, while a debt of 0 still does. The expected order starts with the name although the
        // JSON puts it last, so the order comes from the wording and not from the entry. U+200E
        // keeps the amount's digits left to right.
        QTest::newRow("a family added: what it holds, ids and times left out")
            << entry("subscribers", "insert", "null",
                     R"({"id": "x", "notes": null, "phone": "0770", "status": "active", "user_id": "u",
                         "createdAt": "2027-01-02T03:04:05Z", "debt_amount": 0, "familyMembers": ["ب", "ج"],
                         "rationCardNumber": "1001", "headOfHouseholdName": "أحمد علي"})",
                     kFamily, nullptr)
            << "أُضيفت العائلة"
            << "added" << family
            << QStringList{"اسم رب الأسرة||أحمد علي", "رقم البطاقة||1001", "الهاتف||0770",
                           "عدد الأفراد||3",          "الحالة||فعال",      "الدين||\u200E0 د.ع"};
        QTest::newRow("a family renamed")
            << entry("subscribers", "update", R"({"headOfHouseholdName": "أحمد"})",
                     R"({"headOfHouseholdName": "أحمد علي"})", kFamily, nullptr)
            << "عُدّلت العائلة"
            << "changed" << family << QStringList{"اسم رب الأسرة|أحمد|أحمد علي"};
        // A change of status alone picks the title by the new value; suspended keeps the mark
        // "changed", unlike the archived row after it.
        QTest::newRow("a family suspended") << entry("subscribers", "update", R"({"status": "active"})",
                                                     R"({"status": "suspended"})", kFamily, nullptr)
                                            << "عُلّقت العائلة"
                                            << "changed" << family << QStringList{"الحالة|فعال|معلق"};
        // The stored status is "inactive" and the action is an update, yet the mark is "removed":
        // the mark follows the meaning for the reader, not the database action.
        QTest::newRow("a family archived") << entry("subscribers", "update", R"({"status": "active"})",
                                                    R"({"status": "inactive"})", kFamily, nullptr)
                                           << "أُرشفت العائلة"
                                           << "removed" << family << QStringList{"الحالة|فعال|مؤرشف"};
        // The new value "active" gives this title here from "suspended"; the field line still
        // shows both states.
        QTest::newRow("a family made active again")
            << entry("subscribers", "update", R"({"status": "suspended"})", R"({"status": "active"})",
                     kFamily, nullptr)
            << "أُعيد تفعيل العائلة"
            << "changed" << family << QStringList{"الحالة|معلق|فعال"};
        // The special title needs the debt to be the only field that changed. A whole amount is
        // written without decimals (0) and a fraction is kept (2500.5).
        QTest::newRow("a debt changed, and nothing else")
            << entry("subscribers", "update", R"({"debt_amount": 0})", R"({"debt_amount": 2500.5})", kFamily,
                     nullptr)
            << "عُدّل دين العائلة"
            << "changed" << family << QStringList{"الدين|\u200E0 د.ع|\u200E2500.5 د.ع"};
        // null and "" both read as empty, so debt_notes yields no field line and does not count as
        // a change. Only 0 to 750 remains, which keeps the debt title.
        QTest::newRow("a debt changed, its note's null made an empty text: still the debt alone")
            << entry("subscribers", "update", R"({"debt_notes": null, "debt_amount": 0})",
                     R"({"debt_notes": "", "debt_amount": 750})", kFamily, nullptr)
            << "عُدّل دين العائلة"
            << "changed" << family << QStringList{"الدين|\u200E0 د.ع|\u200E750 د.ع"};
        // Here the note goes from empty to real text, so two fields differ and the title falls
        // back to the general one for a changed family.
        QTest::newRow("a debt changed with its note: a change of the family")
            << entry("subscribers", "update", R"({"debt_notes": null, "debt_amount": 0})",
                     R"({"debt_notes": "قرض", "debt_amount": 10})", kFamily, nullptr)
            << "عُدّلت العائلة"
            << "changed" << family << QStringList{"الدين|\u200E0 د.ع|\u200E10 د.ع", "ملاحظات الدين||قرض"};
        // "gone" is not on the page, so the name and card 2002 are taken from the before side. The
        // id is not listed as a field.
        QTest::newRow("a family deleted, named by its own fields")
            << entry(
                   "subscribers", "delete",
                   R"({"id": "gone", "status": "active", "rationCardNumber": "2002", "headOfHouseholdName": "سعاد"})",
                   "null", "gone", nullptr)
            << "حُذفت العائلة"
            << "removed"
            << "العائلة: سعاد (البطاقة 2002)"
            << QStringList{"اسم رب الأسرة|سعاد|", "رقم البطاقة|2002|", "الحالة|فعال|"};
        // The 3 is quotaUsed and the unit comes from the same item. The family and ration ids are
        // used for the about text, joined by a middle dot, and are not repeated as fields.
        QTest::newRow("materials handed over")
            << entry("monthly_deliveries", "insert", "null",
                     QByteArray(R"({"id": "d", "ration_id": "r", "yearMonth": "2024-05", "subscriber_id": "f",
                                    "deliveredItems": {)") +
                         rice + "}}",
                     kFamily, kRation)
            << "سُلّمت مواد"
            << "delivered" << family + " · " + ration
            << QStringList{"المواد المسلّمة||رز 3 كغم", "الشهر||\u20662024-05\u2069"};
        // Rice stays and oil is new, so the update only adds materials and reads as a hand-over.
        // The line shows both whole lists, not just the difference.
        QTest::newRow("more materials handed over later")
            << entry("monthly_deliveries", "update", QByteArray(R"({"deliveredItems": {)") + rice + "}}",
                     QByteArray(R"({"deliveredItems": {)") + rice + ", " + oil + "}}", kFamily, kRation)
            << "سُلّمت مواد"
            << "delivered" << family + " · " + ration
            << QStringList{"المواد المسلّمة|رز 3 كغم|رز 3 كغم، زيت 1.5 لتر"};
        // The reverse: oil stays and rice is missing afterwards, so materials were only taken away
        // and the update counts as undone.
        QTest::newRow("a part of a hand-over taken back")
            << entry("monthly_deliveries", "update",
                     QByteArray(R"({"deliveredItems": {)") + rice + ", " + oil + "}}",
                     QByteArray(R"({"deliveredItems": {)") + oil + "}}", kFamily, kRation)
            << "أُلغي تسليم"
            << "undone" << family + " · " + ration
            << QStringList{"المواد المسلّمة|رز 3 كغم، زيت 1.5 لتر|زيت 1.5 لتر"};
        // Rice goes and oil comes in the same update, which is neither purely a gain nor purely a
        // loss, so it gets the neutral title and mark.
        QTest::newRow("one material for another: a hand-over changed")
            << entry("monthly_deliveries", "update", QByteArray(R"({"deliveredItems": {)") + rice + "}}",
                     QByteArray(R"({"deliveredItems": {)") + oil + "}}", kFamily, kRation)
            << "عُدّل تسليم"
            << "changed" << family + " · " + ration << QStringList{"المواد المسلّمة|رز 3 كغم|زيت 1.5 لتر"};
        // Unlike the deleted family above, a delivery's before side carries no family name or
        // card, so the about text can only say that the family is deleted. The ration is still on
        // the page and is named as usual.
        QTest::newRow("a hand-over cancelled, its family since deleted")
            << entry("monthly_deliveries", "delete", QByteArray(R"({"deliveredItems": {)") + rice + "}}",
                     "null", "gone", kRation)
            << "أُلغي تسليم"
            << "undone"
            << "العائلة: عائلة محذوفة · " + ration << QStringList{"المواد المسلّمة|رز 3 كغم|"};
        // "rice" is found by name, while "sugar" is neither in the snapshot nor in context(), so
        // its 40 is kept under the wording for a deleted material. The snapshot itself is reduced
        // to the names of its materials, and quantities are shown without units.
        QTest::newRow("a ration recorded: the quantities by the materials' names")
            << entry("rations", "insert", "null",
                     R"({"id": "r", "yearMonth": "2024-05", "rationDate": "2024-05-01T00:00:00",
                         "rationNumber": "5", "items_snapshot": {"rice": {"name": "رز", "unit": "كغم"}},
                         "itemQuantities": {"rice": 300, "sugar": 40}})",
                     nullptr, kRation)
            << "سُجّلت حصة"
            << "added" << ration
            << QStringList{"رقم الحصة||5", "تاريخ الحصة||\u20662024-05-01\u2069",
                           "الشهر||\u20662024-05\u2069", "الكميات المستلمة||رز 300، مادة محذوفة 40",
                           "المواد||رز"};
        // The entry has no snapshot to take a name from, so "rice" is named through context().
        QTest::newRow("a ration corrected")
            << entry("rations", "update", R"({"itemQuantities": {"rice": 300}})",
                     R"({"itemQuantities": {"rice": 280.5}})", nullptr, kRation)
            << "صُحّحت الحصة"
            << "changed" << ration << QStringList{"الكميات المستلمة|رز 300|رز 280.5"};
        // closed_at going from null to a time makes this a closing, marked "removed". Only the
        // date is shown, without 10:00, and closed_by gives no field line because the entry's
        // actor already tells who did it.
        QTest::newRow("a ration closed: who closed it left to the entry")
            << entry("rations", "update", R"({"closed_at": null, "closed_by": null})",
                     R"({"closed_at": "2024-06-02T10:00:00", "closed_by": "u"})", nullptr, kRation)
            << "أُغلقت الحصة"
            << "removed" << ration << QStringList{"أُغلقت في||\u20662024-06-02\u2069"};
        // closed_at going back to null decides the title; the reason is listed as a further field
        // and does not turn it into a plain correction.
        QTest::newRow("a ration reopened, with its reason")
            << entry("rations", "update", R"({"closed_at": "2024-06-02T10:00:00", "reopen_reason": null})",
                     R"({"closed_at": null, "reopen_reason": "عدّ خاطئ"})", nullptr, kRation)
            << "أُعيد فتح الحصة"
            << "changed" << ration
            << QStringList{"أُغلقت في|\u20662024-06-02\u2069|", "سبب إعادة الفتح||عدّ خاطئ"};
        // Codes are turned into words: the item id through the material names, and the direction
        // "loss" through its own text.
        QTest::newRow("a loss of stock")
            << entry("stock_adjustments", "insert", "null",
                     R"({"item_id": "rice", "quantity": 2, "direction": "loss", "reason": "تالف"})", nullptr,
                     kRation)
            << "سُجّلت تسوية مخزون"
            << "added" << ration << QStringList{"المادة||رز", "الكمية||2", "الاتجاه||نقص", "السبب||تالف"};
        // An insert that is still marked "changed", since it is a line about an existing family's
        // debt. Amounts get the currency, as the family's debt does.
        QTest::newRow("a payment in the debt book")
            << entry("debt_entries", "insert", "null",
                     R"({"kind": "payment", "amount": 500, "balance_after": 250, "note": "نقداً"})", kFamily,
                     nullptr)
            << "قيد في دفتر الدين"
            << "changed" << family
            << QStringList{"النوع||تسديد", "المبلغ||\u200E500 د.ع", "الرصيد بعده||\u200E250 د.ع",
                           "الملاحظة||نقداً"};
        // The page's ration is number 5; getting 6 and the June date shows that the entry's own
        // before side was used.
        QTest::newRow("a ration deleted, named by its own fields")
            << entry("rations", "delete", R"({"rationDate": "2024-06-01T00:00:00", "rationNumber": "6"})",
                     "null", nullptr, "gone")
            << "حُذفت الحصة"
            << "removed"
            << "الحصة رقم 6 (\u20662024-06-01\u2069)"
            << QStringList{"رقم الحصة|6|", "تاريخ الحصة|\u20662024-06-01\u2069|"};
        // With neither a family nor a ration the about text is empty. Quotas are shown to one
        // decimal place, so 0.25 becomes 0.3 while 1.5 stays as it is.
        QTest::newRow("a material added")
            << entry("items", "insert", "null",
                     R"({"name": "سكر", "unit": "كغم", "adultQuota": 1.5, "childQuota": 0.25})", nullptr,
                     nullptr)
            << "أُضيفت مادة"
            << "added"
            << "" << QStringList{"اسم المادة||سكر", "الوحدة||كغم", "حصة الفرد||1.5", "حصة الطفل||0.3"};
        QTest::newRow("a contractor renamed") << entry("contractors", "update", R"({"name": "أبو علي"})",
                                                       R"({"name": "أبو حسن"})", nullptr, nullptr)
                                              << "عُدّل متعهد"
                                              << "changed"
                                              << "" << QStringList{"اسم المتعهد|أبو علي|أبو حسن"};
        // An unknown table puts its raw name in the title. Its columns keep their raw names as
        // well, even "reason", which has a label under stock_adjustments: labels belong to a
        // table. ration_id is still left out and used for the about text.
        QTest::newRow("a table not named yet: said plainly, its fields as they are named")
            << entry("weighings", "insert", "null", R"({"reason": "تالف", "quantity": 2, "ration_id": "r"})",
                     nullptr, kRation)
            << "أُضيف سجل إلى weighings"
            << "added" << ration << QStringList{"reason||تالف", "quantity||2"};
        // An unknown column keeps its raw name under the table's usual title, and a value that is
        // an object is printed as compact JSON, {"a":1}, rather than dropped.
        QTest::newRow("a field not named yet, on a known table")
            << entry("subscribers", "update", R"({"nickname": "أبو أحمد"})", R"({"nickname": {"a": 1}})",
                     kFamily, nullptr)
            << "عُدّلت العائلة"
            << "changed" << family << QStringList{"nickname|أبو أحمد|{\"a\":1}"};
    }

    void eachKindOfEntry()
    {
        // The local entry hides the helper function of that name inside this slot.
        QFETCH(QByteArray, entry);
        const ChangePage page = pageOf(entry);
        // QCOMPARE leaves the slot when it fails, so at(0) below is reached only when there is
        // exactly one entry.
        QCOMPARE(page.entries.size(), 1);
        const ChangeLine line = describe(page.entries.at(0), page, context());
        QTEST(line.title, "title");
        QTEST(line.kind, "kind");
        QTEST(line.about, "about");
        QTEST(fieldsOf(line), "fields");
        // entry() always writes 03:04:05 UTC, which is 06:04 at UTC+3; seconds are cut. Run under
        // another time zone, every row would fail here.
        QCOMPARE(line.when, QStringLiteral("2027-01-02 06:04"));
    }

    // By which account, from which computer.
    void whoAndWhere_data()
    {
        // actor and installation are plain strings here; an empty one stands for null in the
        // entry.
        QTest::addColumn<QString>("ownName");
        QTest::addColumn<QString>("actor");
        QTest::addColumn<QString>("installation");
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("where");
        QTest::newRow("the agent on this computer") << "أبو علي" << kOwn << kHere << "بواسطة: أبو علي"
                                                    << "من هذا الحاسوب";
        // Ids are compared without regard to case, so an upper-case installation id is still this
        // computer.
        QTest::newRow("this computer, its id in capitals")
            << "أبو علي" << kOwn << QString(kHere).toUpper() << "بواسطة: أبو علي"
            << "من هذا الحاسوب";
        // The actor is the user's own account, but with no name to show the wording falls back to
        // "you".
        QTest::newRow("the agent without a name, on another computer")
            << "" << kOwn << "bbbbbbbb-bbbb-bbbb-bbbb-bbbbbbbbbbbb"
            << "بواسطة: أنت"
            << "من حاسوب آخر";
        QTest::newRow("another account, no computer named") << "أبو علي"
                                                            << "22222222-2222-2222-2222-222222222222"
                                                            << ""
                                                            << "بواسطة: حساب آخر"
                                                            << "من حاسوب غير معروف";
        // An entry without an actor is put down to the server, not to another account.
        QTest::newRow("the server itself") << "أبو علي"
                                           << ""
                                           << ""
                                           << "بواسطة: الخادم"
                                           << "من حاسوب غير معروف";
    }

    void whoAndWhere()
    {
        QFETCH(QString, ownName);
        QFETCH(QString, actor);
        QFETCH(QString, installation);
        // a and i own the UTF-8 bytes that the pointers passed to entry() refer to.
        const QByteArray a = actor.toUtf8(), i = installation.toUtf8();
        // An empty string is passed as nullptr, so that the JSON gets null and not "".
        const ChangePage page = pageOf(entry("items", "insert", "null", R"({"name": "سكر"})", nullptr,
                                             nullptr, actor.isEmpty() ? nullptr : a.constData(),
                                             installation.isEmpty() ? nullptr : i.constData()));
        const ChangeLine line = describe(page.entries.at(0), page, context(ownName));
        QTEST(line.who, "who");
        QTEST(line.where, "where");
    }

    // One row for each reason code the wording knows, plus the whole record; the failing texts
    // expect the entry number 12 that theCheck() sets.
    void theCheck_data()
    {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << "" << true << "السجل سليم";
        QTest::newRow("edited") << "hash" << false << "السجل غير سليم: القيد رقم 12، عُدّلت بياناته بعد كتابته";
        QTest::newRow("one removed")
            << "out_of_sequence" << false
            << "السجل غير سليم: القيد رقم 12، رقمه لا يلي ما قبله (قيد محذوف أو مضاف)";
        QTest::newRow("linked to another")
            << "previous_hash" << false << "السجل غير سليم: القيد رقم 12، لا يتصل بالقيد الذي قبله";
    }

    void theCheck()
    {
        QFETCH(QString, reason);
        QFETCH(bool, ok);
        ChainCheck c;
        c.ok = ok;
        // A whole record has no bad entry, hence 0; any failing row points at entry 12.
        c.badSeq = ok ? 0 : 12;
        c.reason = reason;
        QTEST(checkText(c), "text");
    }
};

// Runs with a QCoreApplication, so no display is needed. The .moc include below is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TestChangeWording)
#include "tst_change_wording.moc"
