// Materials: the service, the list's and the form's view-models, against the
// real built-in backend.

#include "ItemsFixture.h"
#include "data/QuotaText.h"
#include "data/TypedNumber.h"
#include "presentation/screens/items/AddEditItemViewModel.h"
#include "presentation/screens/items/ItemsViewModel.h"
#include "providers/MessageBar.h"
#include "services/ItemService.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <set>

using itemstest::rowById;
using itemstest::rowsOf;

namespace {

// Every row passed in must carry a string "id". The set lets newRow ask for each row whether it
// was there before, without relying on the order the rows come in.
std::set<std::string> idsOf(const sb::Json &rows)
{
    std::set<std::string> ids;
    for (const auto &r : rows)
        ids.insert(r["id"].get<std::string>());
    return ids;
}

// The one row of `after` that `before` lacked.
sb::Json newRow(const sb::Json &before, const sb::Json &after)
{
    const auto known = idsOf(before);
    // Stays null until an unknown id turns up, so "no new row" and "several new rows" both end as
    // null and the caller needs one is_object() check. With a and b known, rows a, b, c give c,
    // while a, b, c, d give null.
    sb::Json found;
    for (const auto &r : after)
        if (!known.count(r["id"].get<std::string>())) {
            if (!found.is_null())
                return nullptr; // more than one: no single new row
            found = r;
        }
    return found;
}

// Turns a JSON string, held as UTF-8 bytes, into a QString, so Arabic names and units compare
// directly with the QStringLiteral texts. The value must be a string: a null column would not
// convert.
QString text(const sb::Json &v)
{
    return QString::fromStdString(v.get<std::string>());
}

// Names come back in list order. A row map without a "name" entry adds an empty string, so the
// length still equals the number of rows.
QStringList namesShown(const ItemsViewModel &list)
{
    QStringList names;
    for (const QVariant &row : list.items())
        names << row.toMap().value(QStringLiteral("name")).toString();
    return names;
}

} // namespace

// The tests share one backend and one signed-in agent, and rows written by one test are still
// there for the next. That is why they compare with a count or a set of rows taken at their own
// start, or look a row up by id, and do not expect fixed totals. A new test must do the same.
// Service calls are coroutines run to their end with QCoro::waitFor; the view-models answer
// through signals and properties, which are waited for.
class TestItems : public QObject
{
    Q_OBJECT

    std::unique_ptr<itemstest::Backend> backend;
    // Declared after the backend, so if cleanupTestCase does not run, the client is still
    // destroyed before the server it was made for.
    std::unique_ptr<sb::SupabaseClient> agent;
    std::unique_ptr<MessageBar> bar;

    // Read from the session on each call. An empty result means nobody is signed in, which
    // initTestCase rules out before any test runs.
    QString agentId() const { return agent->auth()->currentUserId(); }

    // Inserts a material as another screen would, and returns it as read back.
    Item stored(const QString &name, double adult, double child, const QString &unit)
    {
        // The material is written through the client and not through ItemService or a form, so a
        // test that needs one to start from does not depend on the code it checks.
        Item item;
        item.name = name;
        item.adultQuota = adult;
        item.childQuota = child;
        item.unit = unit;
        item.userId = agentId();
        // The second argument asks for the id of the inserted row, and the answer is an array with
        // that row at index 0. The row is then read again by this id, so the returned Item holds
        // what the backend stored, including its id, and not just the values set above.
        const sb::Json id = QCoro::waitFor(
            agent->from(QStringLiteral("items")).insert(item.toMapForInsert(), QStringLiteral("id")));
        return Item::fromSupabase(rowById(*agent, text(id[0]["id"])));
    }

    // Fills the form and presses save; true when it closed itself.
    static bool save(AddEditItemViewModel &form)
    {
        // The spy has to exist before saveItem() so that it is connected when the signal comes.
        // wait() runs the event loop and counts an emission during the wait, so a save that is
        // refused costs the full 10 seconds and gives false.
        QSignalSpy saved(&form, &AddEditItemViewModel::saved);
        form.saveItem();
        return saved.wait(10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Comes before the backend and the client are built, so that any QStandardPaths location
        // they ask for is a test directory and not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        backend = std::make_unique<itemstest::Backend>();
        agent = itemstest::newAgent(*backend->server);
        // With an empty id the owner checks further down would prove nothing. A failure here makes
        // Qt Test skip the test functions.
        QVERIFY(!agentId().isEmpty());
    }

    // Runs before each test function and again before each row of a data table. A message left by
    // one test can therefore not satisfy, or spoil, a shown() check in the next. The view-models
    // get a plain pointer to the bar; they are locals of the test and are gone before cleanup()
    // frees it.
    void init() { bar = std::make_unique<MessageBar>(); }
    void cleanup() { bar.reset(); }

    // The client goes first, while the server it was connected to still exists.
    void cleanupTestCase()
    {
        agent.reset();
        backend.reset();
    }

    // A quota read as typed is written back in the list's decimal form.
    void quotaText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("read");
        QTest::addColumn<QString>("shown");
        // The written form has at least one decimal place, so a whole 2 becomes "2.0", while 12.25
        // below keeps both of its places.
        QTest::newRow("whole") << "2" << 2.0 << "2.0";
        QTest::newRow("decimal") << "1.5" << 1.5 << "1.5";
        QTest::newRow("two places") << "12.25" << 12.25 << "12.25";
        QTest::newRow("tenth") << "0.1" << 0.1 << "0.1";
        QTest::newRow("leading point") << ".5" << 0.5 << "0.5";
        QTest::newRow("trailing point") << "5." << 5.0 << "5.0";
        QTest::newRow("blanks around") << " 2 " << 2.0 << "2.0";
        // These rows use Arabic-Indic digits, this one with the Arabic decimal separator as well.
        // The reading gives an ordinary number, and what is shown afterwards has ASCII digits and
        // a point.
        QTest::newRow("Arabic-Indic digits") << "٢٫٥" << 2.5 << "2.5";
        QTest::newRow("Arabic-Indic whole") << "٣" << 3.0 << "3.0";
        // A comma followed by three digits groups thousands, so "1,000" is one thousand and not
        // one. A comma with one digit after it, as in "2,5", is refused; see
        // refusedFieldsStopTheSave.
        QTest::newRow("thousands") << "1,000" << 1000.0 << "1000.0";
    }
    void quotaText()
    {
        QFETCH(QString, typed);
        QFETCH(double, read);
        QFETCH(QString, shown);
        const typed::NumberReading reading = typed::readNumber(typed);
        // Must come before the value is dereferenced: QVERIFY leaves the test when the reading
        // failed.
        QVERIFY(reading.ok());
        // QCOMPARE allows doubles a tiny relative difference, whereas the comparison of the
        // formatted text on the next line is exact.
        QCOMPARE(*reading.value, read);
        QCOMPARE(quota::format(*reading.value), shown);
    }

    void newFormStartsWithDefaults()
    {
        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(agent.get()));
        form.setMessageBar(bar.get());
        // An empty QVariant carries no Item, so the form stays in add mode and keeps its default
        // values.
        form.setItem(QVariant()); // what the list passes for "add"
        QVERIFY(!form.isEditing());
        QCOMPARE(form.title(), QStringLiteral("إضافة مادة جديدة"));
        QCOMPARE(form.property("name").toString(), QString());
        QCOMPARE(form.property("adultQuota").toString(), QString());
        QCOMPARE(form.property("childQuota").toString(), QString());
        // The unit is the one field with a starting value, which is why some tests below set just
        // the name and the adult quota before saving.
        QCOMPARE(form.property("unit").toString(), QStringLiteral("كيلو"));
    }

    // What the agent typed, and what the backend then holds. Nothing is trimmed;
    // a quota that is not an ASCII decimal is stored as 0 without a message.
    void addStoresWhatWasTyped_data()
    {
        // The first three columns are put into the form as text and the last is the number
        // expected in the row. Name and unit have no expected column because they must come back
        // exactly as typed, spaces included.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("adultQuota");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("storedAdult");
        QTest::newRow("decimal quota") << "رز"
                                       << "1.5"
                                       << "كيلو" << 1.5;
        QTest::newRow("whole quota") << "طحين"
                                     << "9"
                                     << "كيلو" << 9.0;
        QTest::newRow("other unit") << "زيت"
                                    << "1"
                                    << "لتر" << 1.0;
        QTest::newRow("Arabic-Indic digits") << "عدس"
                                             << "٢٫٥"
                                             << "كيلو" << 2.5;
        // Shows that the form reads quotas by the same rules as quotaText: the grouped "1,000"
        // reaches the backend as the number 1000.
        QTest::newRow("thousands") << "سكر"
                                   << "1,000"
                                   << "كيلو" << 1000.0;
        QTest::newRow("name of spaces") << "   "
                                        << "2"
                                        << "كيلو" << 2.0;
        QTest::newRow("blanks around the name") << "  شاي  "
                                                << "0.25"
                                                << " علبة " << 0.25;
    }
    void addStoresWhatWasTyped()
    {
        QFETCH(QString, name);
        QFETCH(QString, adultQuota);
        QFETCH(QString, unit);
        QFETCH(double, storedAdult);

        // Earlier tests and earlier rows of this table have left materials behind, so the new one
        // is found by comparing ids before and after the save.
        const sb::Json before = rowsOf(*agent);
        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(agent.get()));
        form.setMessageBar(bar.get());
        // The fields are set through Qt properties. setItem() is not called here: a form that was
        // given no item saves a new one.
        form.setProperty("name", name);
        form.setProperty("adultQuota", adultQuota);
        form.setProperty("unit", unit);
        QVERIFY(save(form));

        const sb::Json row = newRow(before, rowsOf(*agent));
        QVERIFY2(row.is_object(), "exactly one new row");
        QCOMPARE(text(row["name"]), name);
        QCOMPARE(row["adultQuota"].get<double>(), storedAdult);
        QCOMPARE(row["childQuota"].get<double>(), 0.0); // the hidden quota of a new material
        QCOMPARE(text(row["unit"]), unit);
        // No owner was entered in the form; the row must still belong to the agent who is signed
        // in.
        QCOMPARE(text(row["user_id"]), agentId());
        QVERIFY(!text(row["id"]).isEmpty());
        QVERIFY(!text(row["created_at"]).isEmpty());
        QVERIFY(!bar->shown()); // no message on success
    }

    void refusedFieldsStopTheSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("adultQuota");
        QTest::addColumn<QString>("unit");
        // An empty entry means that the field must show no message. The "letters" row takes its
        // text from the number reader, so it checks that the form passes the reader's message on
        // unchanged; the rows after it spell the text out.
        QTest::addColumn<QStringList>("errors"); // name, adult quota, unit
        const QString noName = QStringLiteral("الرجاء إدخال اسم المادة");
        const QString noQuota = QStringLiteral("الرجاء إدخال حصة البالغ");
        const QString noUnit = QStringLiteral("الرجاء إدخال وحدة القياس");
        // Three messages at once: the checks go on after the first empty field, so the agent sees
        // everything that is missing in one go.
        QTest::newRow("all empty") << ""
                                   << ""
                                   << "" << QStringList{noName, noQuota, noUnit};
        QTest::newRow("name empty") << ""
                                    << "1"
                                    << "كيلو" << QStringList{noName, "", ""};
        QTest::newRow("quota empty") << "رز"
                                     << ""
                                     << "كيلو" << QStringList{"", noQuota, ""};
        QTest::newRow("unit cleared") << "رز"
                                      << "1"
                                      << "" << QStringList{"", "", noUnit};
        // A quota the reader cannot be sure of is refused, never stored as 0.
        QTest::newRow("letters") << "رز"
                                 << "abc"
                                 << "كيلو"
                                 << QStringList{"", typed::readNumber(QStringLiteral("abc")).message(), ""};
        // One digit after the comma cannot be a thousands group, and guessing could store 25 in
        // place of 2.5. The message tells the agent to write a point.
        QTest::newRow("decimal comma")
            << "رز"
            << "2,5"
            << "كيلو" << QStringList{"", QStringLiteral("اكتب الكسر بنقطة، مثل 2.5"), ""};
        QTest::newRow("negative") << "رز"
                                  << "-1"
                                  << "كيلو"
                                  << QStringList{"", QStringLiteral("لا يقبل هذا الحقل رقماً سالباً"), ""};
        // Blanks are not the same as an empty field: "" gets the "enter the adult quota" message,
        // while two spaces get the number reader's request for a number.
        QTest::newRow("blanks only") << "رز"
                                     << "  "
                                     << "كيلو" << QStringList{"", QStringLiteral("أدخل رقماً"), ""};
    }
    void refusedFieldsStopTheSave()
    {
        QFETCH(QString, name);
        QFETCH(QString, adultQuota);
        QFETCH(QString, unit);
        QFETCH(QStringList, errors);

        // Compared at the very end, after one refused and one accepted save. A total of one more
        // row covers both.
        const size_t before = rowsOf(*agent).size();
        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(agent.get()));
        form.setMessageBar(bar.get());
        QCOMPARE(form.nameError(), QString()); // nothing is checked before save
        form.setProperty("name", name);
        form.setProperty("adultQuota", adultQuota);
        form.setProperty("unit", unit);
        QSignalSpy saved(&form, &AddEditItemViewModel::saved);
        form.saveItem();
        // Read straight after saveItem() with no event loop in between, so the messages have to be
        // set before that call returns.
        QCOMPARE(QStringList({form.nameError(), form.adultQuotaError(), form.unitError()}), errors);
        // A save that started would be saving now: the checks refused it on the spot.
        QVERIFY(!form.busy());
        QCOMPARE(saved.count(), 0);
        QVERIFY(!bar->shown());

        // Filling the fields and saving again clears the messages.
        form.setProperty("name", QStringLiteral("رز"));
        // The same form object is used again on purpose: a message left from the refused save
        // would show up in the comparison that follows.
        form.setProperty("adultQuota", QStringLiteral("1"));
        form.setProperty("unit", QStringLiteral("كيلو"));
        QVERIFY(save(form));
        QCOMPARE(QStringList({form.nameError(), form.adultQuotaError(), form.unitError()}),
                 QStringList({"", "", ""}));
        QCOMPARE(rowsOf(*agent).size(), before + 1); // the refused save wrote nothing
    }

    void editKeepsIdOwnerAndChildQuota()
    {
        // The child quota and the unit differ from a new form's values (2.5 and not 0, a tin and
        // not a kilo), so an edit that fell back to the defaults would be noticed.
        const Item original = stored(QStringLiteral("حليب"), 3, 2.5, QStringLiteral("علبة"));
        const sb::Json rowBefore = rowById(*agent, original.id);
        const size_t countBefore = rowsOf(*agent).size();

        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(agent.get()));
        form.setMessageBar(bar.get());
        // An Item inside the QVariant switches the form to edit mode and fills its fields from
        // that item.
        form.setItem(QVariant::fromValue(original));
        QVERIFY(form.isEditing());
        QCOMPARE(form.title(), QStringLiteral("تعديل مادة"));
        QCOMPARE(form.property("name").toString(), QStringLiteral("حليب"));
        // The stored number 3 appears as "3.0", the same form the list uses. This text must also
        // be readable again, since saving reads it back.
        QCOMPARE(form.property("adultQuota").toString(), QStringLiteral("3.0"));
        QCOMPARE(form.property("childQuota").toString(), QStringLiteral("2.5"));
        QCOMPARE(form.property("unit").toString(), QStringLiteral("علبة"));

        form.setProperty("name", QStringLiteral("حليب مجفف"));
        form.setProperty("adultQuota", QStringLiteral("4.5"));
        QVERIFY(save(form));

        const sb::Json row = rowById(*agent, original.id);
        QCOMPARE(text(row["name"]), QStringLiteral("حليب مجفف"));
        QCOMPARE(row["adultQuota"].get<double>(), 4.5);
        // The dumps compare the JSON text of a column before and after, so even a small change in
        // a column that was not edited fails. The child quota matters most here, as the form has
        // no field for it.
        QCOMPARE(row["childQuota"].dump(), rowBefore["childQuota"].dump());
        QCOMPARE(row["unit"].dump(), rowBefore["unit"].dump());
        QCOMPARE(row["user_id"].dump(), rowBefore["user_id"].dump());
        QCOMPARE(row["created_at"].dump(), rowBefore["created_at"].dump());
        QCOMPARE(rowsOf(*agent).size(), countBefore); // changed in place, nothing added
    }

    // The backend refuses a user_id that is not the caller's: an update that
    // carries a foreign owner succeeds only because the owner is never sent.
    void updateSendsNoOwner()
    {
        Item item = stored(QStringLiteral("فاصوليا"), 1, 0, QStringLiteral("كيلو"));
        // This id belongs to no one in the test. Changing the name as well gives the update
        // something visible to do, so the test can tell a successful update from one that did
        // nothing.
        item.userId = QStringLiteral("00000000-0000-0000-0000-000000000000");
        item.name = QStringLiteral("فاصوليا بيضاء");
        ItemService service(agent.get());
        // waitFor passes on an exception thrown inside the coroutine, so a failed update that
        // throws ends the test here and does not reach the checks below.
        QCoro::waitFor(service.updateItem(item));
        const sb::Json row = rowById(*agent, item.id);
        QCOMPARE(text(row["name"]), QStringLiteral("فاصوليا بيضاء"));
        QCOMPARE(text(row["user_id"]), agentId());
    }

    void secondTapWhileSavingAddsOnce()
    {
        const size_t before = rowsOf(*agent).size();
        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(agent.get()));
        form.setMessageBar(bar.get());
        form.setProperty("name", QStringLiteral("معجون"));
        form.setProperty("adultQuota", QStringLiteral("1"));
        QSignalSpy saved(&form, &AddEditItemViewModel::saved);
        form.saveItem();
        // The form is busy as soon as saveItem() returns. No event loop runs between the three
        // calls, so the second and the third certainly meet the first while it is still going on.
        QVERIFY(form.busy());
        form.saveItem();
        form.saveItem();
        QVERIFY(saved.wait(10000));
        // This wait is meant to time out: half a second is left for a second save to finish and
        // give itself away. The row count below would also catch a save that wrote without
        // emitting the signal.
        QVERIFY(!saved.wait(500));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(rowsOf(*agent).size(), before + 1);
    }

    void deleteTouchesNoOtherTable()
    {
        const Item item = stored(QStringLiteral("صابون"), 1, 0, QStringLiteral("قطعة"));
        // Rows of every other table the agent writes, one naming the material in a snapshot.
        const sb::Json family =
            QCoro::waitFor(agent->from(QStringLiteral("subscribers"))
                               .insert(sb::Json{{"user_id", agentId().toStdString()},
                                                {"headOfHouseholdName", "علي حسن"},
                                                {"familyMembers", sb::Json::array({"زينب"})}},
                                       QStringLiteral("id")));
        // The material's id is used as a key in both maps of the ration. A delete that cleaned up
        // references would have to change them, and the comparison at the end would show it.
        const sb::Json ration = QCoro::waitFor(
            agent->from(QStringLiteral("rations"))
                .insert(sb::Json{{"user_id", agentId().toStdString()},
                                 {"rationNumber", "1"},
                                 {"yearMonth", "2026-12"},
                                 {"rationDate", "2026-12-01T00:00:00.000"},
                                 {"itemQuantities", {{item.id.toStdString(), 100}}},
                                 {"items_snapshot", {{item.id.toStdString(), item.toSnapshotEntry()}}}},
                        QStringLiteral("id")));
        // Has to come after the two inserts above, because it refers to the ids they returned.
        QCoro::waitFor(agent->from(QStringLiteral("monthly_deliveries"))
                           .insert(sb::Json{{"subscriber_id", family[0]["id"]},
                                            {"ration_id", ration[0]["id"]},
                                            {"yearMonth", "2026-12"},
                                            {"deliveredItems",
                                             {{item.id.toStdString(),
                                               {{"name", "صابون"}, {"quotaUsed", 1}, {"unit", "قطعة"}}}}}}));
        QCoro::waitFor(agent->from(QStringLiteral("contractors"))
                           .insert(sb::Json{{"user_id", agentId().toStdString()}, {"name", "متعهد"}}));

        // The profiles table gets no insert here, yet it is watched as well, since the agent's
        // account has data of its own.
        const QStringList others{"subscribers", "rations", "monthly_deliveries", "contractors", "profiles"};
        QStringList before;
        // Keeps each table as one text, so a changed value is found as well as an added or missing
        // row. The items table is counted separately because it is meant to lose one row.
        for (const QString &t : others)
            before << QString::fromStdString(rowsOf(*agent, t).dump());
        const size_t itemsBefore = rowsOf(*agent).size();

        ItemsViewModel list;
        list.setServices(itemstest::servicesOf(agent.get()));
        list.setMessageBar(bar.get());
        list.deleteItem(item.id);
        // deleteItem() returns before the backend has answered. The message is the sign that the
        // deletion is over, so the tables are read after it.
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown(), 10000);
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(bar->text(), QStringLiteral("تم حذف المادة بنجاح"));

        QCOMPARE(rowsOf(*agent).size(), itemsBefore - 1);
        // The count alone could be right with the wrong row gone; asking for this id shows that
        // the right one was deleted.
        QVERIFY(QCoro::waitFor(agent->from(QStringLiteral("items"))
                                   .select()
                                   .eq(QStringLiteral("id"), item.id.toStdString())
                                   .get())
                    .empty());
        for (qsizetype i = 0; i < others.size(); ++i)
            QCOMPARE(QString::fromStdString(rowsOf(*agent, others[i]).dump()), before[i]);
    }

    // The list follows what another computer of the same agent writes, with no reload of its own.
    void listFollowsAnotherClient()
    {
        // Signed in with the same email, so it is the same agent with a separate client. Changes
        // made through it do not pass through the client that the list uses.
        auto other = itemstest::secondClient(*backend->server, itemstest::emailOf(*agent));
        ItemService elsewhere(other.get());

        ItemsViewModel list;
        list.setServices(itemstest::servicesOf(agent.get()));
        list.setMessageBar(bar.get());
        // The first list must be in before it is counted. Counted too early, the number would be
        // too low and the later "shown + 1" would not measure the new material.
        QTRY_VERIFY_WITH_TIMEOUT(!list.loading(), 10000);
        QCOMPARE(list.error(), QString());
        const qsizetype shown = list.items().size();

        Item item;
        item.name = QStringLiteral("معكرونة");
        item.adultQuota = 2;
        item.unit = QStringLiteral("كيلو");
        item.userId = other->auth()->currentUserId();
        QCoro::waitFor(elsewhere.addItem(item));
        // Nothing is called on the list between the insert and this check, so the extra row can
        // only come from the list following the backend.
        QTRY_COMPARE_WITH_TIMEOUT(list.items().size(), shown + 1, 10000);
        QVariantMap card;
        for (const QVariant &row : list.items())
            if (row.toMap().value(QStringLiteral("name")) == item.name)
                card = row.toMap();
        // No child quota was set (the form has no field for it): none is shown.
        QCOMPARE(card.value(QStringLiteral("subtitle")).toString(), QStringLiteral("حصة البالغ: 2.0 كيلو"));

        // Each row map carries the whole Item beside its display texts. It was read from the
        // backend and so has its id, which updateItem and deleteItem need; the local item above
        // was never given one.
        Item changed = card.value(QStringLiteral("item")).value<Item>();
        changed.name = QStringLiteral("معكرونة قصيرة");
        changed.childQuota = 1.5;
        QCoro::waitFor(elsewhere.updateItem(changed));
        QTRY_VERIFY_WITH_TIMEOUT(namesShown(list).contains(changed.name), 10000);
        // The new name is waited for first. Once it is there the old one must be gone, which shows
        // that the row was replaced and not added a second time.
        QVERIFY(!namesShown(list).contains(item.name));

        QCoro::waitFor(elsewhere.deleteItem(changed.id));
        QTRY_COMPARE_WITH_TIMEOUT(list.items().size(), shown, 10000);
        QVERIFY(!namesShown(list).contains(changed.name));
        // Changes from elsewhere update the list silently. Messages belong to what the agent does
        // on this screen.
        QVERIFY(!bar->shown());
    }

    void withoutSessionNothingIsListedOrSaved()
    {
        sb::SupabaseClient nobody(itemstest::optionsFor(*backend->server));
        // Started but never signed in, so the client works and has no user.
        QCoro::waitFor(nobody.start());
        ItemService service(&nobody);
        QObject owner;
        ItemFeed *feed = service.getItems(&owner);
        // The feed is ready at once, with no records and no live connection. That is what lets the
        // list below skip its progress indicator: a feed that was never ready would leave it
        // loading for good.
        QVERIFY(feed->isReady());
        QVERIFY(!feed->isLive());
        QVERIFY(feed->records().isEmpty());
        QVERIFY(QCoro::waitFor(service.currentItems()).isEmpty());

        ItemsViewModel list;
        list.setServices(itemstest::servicesOf(&nobody));
        list.setMessageBar(bar.get());
        QVERIFY(!list.loading());
        QCOMPARE(list.error(), QString());
        QVERIFY(list.items().isEmpty());

        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(&nobody));
        form.setMessageBar(bar.get());
        form.setProperty("name", QStringLiteral("رز"));
        form.setProperty("adultQuota", QStringLiteral("1"));
        QSignalSpy saved(&form, &AddEditItemViewModel::saved);
        form.saveItem();
        // Checked without waiting: the missing session is noticed inside saveItem(), before
        // anything is sent. The fields are valid, so it is the session and not a field that stops
        // the save.
        QCOMPARE(bar->kind(), MessageBar::Failure);
        QCOMPARE(bar->text(), QStringLiteral("خطأ: المستخدم غير مسجل"));
        QVERIFY(!form.busy());
        QCOMPARE(saved.count(), 0);
    }

    void currentItemsGivesTheFirstList()
    {
        const Item item = stored(QStringLiteral("ملح"), 0.5, 0, QStringLiteral("كيلو"));
        ItemService service(agent.get());
        const QList<Item> items = QCoro::waitFor(service.currentItems());
        // size() is unsigned, and QCOMPARE needs the same type on both sides, hence the cast.
        QCOMPARE(items.size(), qsizetype(rowsOf(*agent).size()));
        // The material just stored is looked for by id together with its quota of 0.5, because the
        // list also holds what earlier tests left.
        QVERIFY(std::any_of(items.begin(), items.end(),
                            [&](const Item &i) { return i.id == item.id && i.adultQuota == 0.5; }));
    }

    // With the backend gone, save and delete report their failures and the form keeps its input.
    void failuresAreReported()
    {
        // A backend of its own, because stopping the shared one would break the tests that follow.
        itemstest::Backend lost;
        auto client = itemstest::newAgent(*lost.server);
        // Stopped after the agent has signed in. The session check therefore passes and the save
        // fails at the request, which is the case wanted here.
        lost.server->stop();

        AddEditItemViewModel form;
        form.setServices(itemstest::servicesOf(client.get()));
        form.setMessageBar(bar.get());
        form.setProperty("name", QStringLiteral("برغل"));
        form.setProperty("adultQuota", QStringLiteral("2"));
        QSignalSpy saved(&form, &AddEditItemViewModel::saved);
        form.saveItem();
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown(), 20000);
        QCOMPARE(bar->kind(), MessageBar::Failure);
        QVERIFY2(bar->text().startsWith(QStringLiteral("حدث خطأ أثناء الحفظ: ")), qPrintable(bar->text()));
        // The text must be longer than its fixed beginning, so a reason follows the colon.
        QVERIFY(bar->text().size() > QStringLiteral("حدث خطأ أثناء الحفظ: ").size());
        QCOMPARE(saved.size(), 0);
        // Busy has to end on failure too; otherwise the form would ignore the next tap on save and
        // the agent could not try again.
        QVERIFY(!form.busy());
        QCOMPARE(form.property("name").toString(), QStringLiteral("برغل"));
        QCOMPARE(form.property("adultQuota").toString(), QStringLiteral("2"));

        // The list cannot read its first list: the error replaces the progress indicator.
        bar->hide();
        // The bar was hidden just before, since the message of the failed save would otherwise
        // satisfy the shown() check for the deletion below.
        ItemsViewModel list;
        list.setServices(itemstest::servicesOf(client.get()));
        list.setMessageBar(bar.get());
        QTRY_VERIFY_WITH_TIMEOUT(!list.error().isEmpty(), 20000);
        QVERIFY(!list.loading());
        QVERIFY(list.items().isEmpty());

        // Any well-formed id will do: the server is stopped, so the request fails whether or not
        // such a row exists.
        list.deleteItem(QStringLiteral("11111111-1111-1111-1111-111111111111"));
        QTRY_VERIFY_WITH_TIMEOUT(bar->shown(), 20000);
        QCOMPARE(bar->kind(), MessageBar::Failure);
        QVERIFY2(bar->text().startsWith(QStringLiteral("حدث خطأ أثناء الحذف: ")), qPrintable(bar->text()));
    }

    // A list closed while its deletion runs shows nothing afterwards.
    void closedListShowsNoDeleteMessage()
    {
        const Item item = stored(QStringLiteral("خل"), 1, 0, QStringLiteral("قنينة"));
        Services *services = itemstest::servicesOf(agent.get());
        // The list will be gone when the answer arrives, so the end of the deletion is observed on
        // the service, which outlives it.
        QSignalSpy deleted(services->items(), &ItemService::written);
        auto list = std::make_unique<ItemsViewModel>();
        list->setServices(services);
        list->setMessageBar(bar.get());
        list->deleteItem(item.id);
        // No event loop has run since deleteItem(), so the list is destroyed while its request is
        // still open.
        list.reset();
        // The answer came back, and the closed list's step after it has run.
        QVERIFY(deleted.wait(10000));
        // Closing the list does not cancel the deletion: the row is gone although nobody was told.
        QVERIFY(QCoro::waitFor(agent->from(QStringLiteral("items"))
                                   .select()
                                   .eq(QStringLiteral("id"), item.id.toStdString())
                                   .get())
                    .empty());
        QVERIFY(!bar->shown());
    }
};

// Supplies main() and runs the private slots in the order they are declared. The class has
// Q_OBJECT and lives in a .cpp file, so its moc file must be included after it or the build fails.
QTEST_MAIN(TestItems)
#include "tst_items.moc"
