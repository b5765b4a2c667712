// The family form and the families list against the real local backend.

#include "Backend.h"
#include "presentation/screens/subscribers/AddSubscriberViewModel.h"
#include "presentation/screens/subscribers/SubscribersViewModel.h"
#include "providers/MessageBar.h"
#include "providers/NavigationProvider.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using Fixture = support::Backend;

namespace {

// Keeps the list's order, so comparing the result with an expected QStringList checks order and
// content at once.
QStringList names(const QList<Subscriber> &list)
{
    QStringList out;
    for (const Subscriber &s : list)
        out << s.headOfHouseholdName;
    return out;
}

QStringList jsonTexts(const sb::Json &array)
{
    QStringList out;
    for (const auto &v : array)
        out << QString::fromStdString(v.get<std::string>());
    return out;
}

// Reads the value as a string, so it suits only text columns; numbers such as debt_amount are read
// directly with their own type.
QString text(const sb::Json &row, const char *key)
{
    return QString::fromStdString(row.at(key).get<std::string>());
}

// Saves through the form and waits until the save has answered.
bool saveAndWait(AddSubscriberViewModel &form, bool close)
{
    // The spy has to exist before save() runs, or a signal sent from inside that call would be
    // missed.
    QSignalSpy done(&form, &AddSubscriberViewModel::saveFinished);
    form.save(close);
    // wait() answers only to a signal that arrives after it is called, so the count is looked at
    // first; without that, a save answered at once would sit out the full 10 seconds and then
    // count as failed. True means only that the save has ended, not that it succeeded.
    return done.count() > 0 || done.wait(10000);
}

// The main button: saves, and closes with true once the success bar has gone.
bool saveAndClose(AddSubscriberViewModel &form, MessageBar *bar)
{
    QSignalSpy finished(&form, &AddSubscriberViewModel::finished);
    if (!saveAndWait(form, true))
        return false;
    // A failed save also ends with saveFinished, and the form then stays open, so the kind of
    // message decides whether waiting for the close makes sense.
    if (bar->kind() != MessageBar::Success)
        return false;
    // Ends the message now shown by its own serial instead of waiting for its display time to run
    // out.
    bar->expire(bar->serial());
    // The && matters: finished.at(0) may be read only once a signal has been recorded, as an empty
    // spy has no element 0.
    return (finished.count() > 0 || finished.wait(5000)) && finished.at(0).at(0) == QVariant(true);
}

// Writes the fields through the property system by name, so each name here must match a property
// of the form exactly; the result of setProperty is not looked at. Notes are written on every
// call, so leaving the argument out clears them.
void fill(AddSubscriberViewModel &form, const QString &name, const QString &phone, const QString &card,
          const QString &persons, const QString &notes = {})
{
    form.setProperty("name", name);
    form.setProperty("phone", phone);
    form.setProperty("cardNumber", card);
    form.setProperty("persons", persons);
    form.setProperty("notes", notes);
}

// A started families screen, waiting until its first list is drawn.
std::unique_ptr<SubscribersViewModel> openScreen(MessageBar *bar, NavigationProvider *nav)
{
    // The view model may still be loading when it is returned, so the tests call waitForList
    // before they read its rows. It is given plain pointers to the bar and the provider; the tests
    // keep it in a local variable, so it is gone before cleanup() destroys those two.
    auto vm = std::make_unique<SubscribersViewModel>();
    vm->setNavigation(nav);
    vm->setServices(Fixture::get().services());
    vm->setMessageBar(bar);
    return vm;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot named with _data feeds
// its rows to the test of the same name. That order matters here: backendGone() stops the server
// all tests share, so a test that needs the backend has to stand above it.
class TestFamilies : public QObject
{
    Q_OBJECT

    std::unique_ptr<NavigationProvider> nav;
    // Both objects are made anew for each test, so a pending action or a message left by one test
    // cannot satisfy a check in the next.
    std::unique_ptr<MessageBar> bar;

    void wire(AddSubscriberViewModel &form)
    {
        form.setServices(Fixture::get().services());
        form.setMessageBar(bar.get());
    }

    // Polls loading() while letting events run, since the answers arrive through the event loop.
    // It returns at once when nothing is loading, so after chooseFilter() it works only because a
    // fetch sets loading before that call returns. The result is read from loading() again, so a
    // list that finishes right at the limit still counts as loaded.
    bool waitForList(SubscribersViewModel &vm, int timeout = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (vm.loading() && t.elapsed() < timeout)
            QTest::qWait(10);
        return !vm.loading();
    }

private Q_SLOTS:
    void initTestCase() { Fixture::get(); }

    // Runs before each test and before each data row. The new agent starts without families, which
    // is what lets tests compare whole lists and take row 0 as the one they have just written.
    void init()
    {
        nav = std::make_unique<NavigationProvider>();
        bar = std::make_unique<MessageBar>();
        Fixture::get().newAgent();
    }

    void cleanup()
    {
        // By now the test function has returned, so its local forms and screens, which held
        // pointers to these objects, no longer exist.
        bar.reset();
        nav.reset();
    }

    // ---- the list model (no backend) -----------------------------------

    void nameOrder()
    {
        QList<Subscriber> list;
        // U+FB50 sorts before U+1D400 by code point, though its UTF-16 unit is larger.
        for (const QString &n :
             {QStringLiteral("ب"), QString::fromUcs4(U"\U0001D400"), QStringLiteral("\uFB50"),
              QStringLiteral("a"), QStringLiteral("Z"), QStringLiteral("ا"), QStringLiteral("اب")}) {
            Subscriber s;
            s.headOfHouseholdName = n;
            list << s;
        }
        sortSubscribersByName(list);
        // U+1D400 is stored as two UTF-16 units, the first being 0xD835. Compared unit by unit it
        // would come before 0xFB50; compared by code point, 0x1D400 comes after it. The other rows
        // show that capitals precede small letters (Z is 0x5A, a is 0x61) and that a name comes
        // before a longer one starting with it.
        QCOMPARE(names(list),
                 (QStringList{"Z", "a", QStringLiteral("ا"), QStringLiteral("اب"), QStringLiteral("ب"),
                              QStringLiteral("\uFB50"), QString::fromUcs4(U"\U0001D400")}));
    }

    void modelUpdates_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("search");
        const QStringList abcde{"a1", "b2", "c3", "d4", "e5"};
        QTest::newRow("insert in the middle")
            << abcde << QStringList{"a1", "b2", "bb9", "c3", "d4", "e5"} << QString();
        QTest::newRow("remove the head") << abcde << QStringList{"b2", "c3", "d4", "e5"} << QString();
        QTest::newRow("remove the tail") << abcde << QStringList{"a1", "b2", "c3", "d4"} << QString();
        QTest::newRow("replace all") << abcde << QStringList{"x7", "y8"} << QString();
        QTest::newRow("from empty") << QStringList{} << abcde << QString();
        QTest::newRow("to empty") << abcde << QStringList{} << QString();
        // The source keeps its length of four, yet the shown rows grow from ab2, ab4 to ab2, ab3x,
        // ab4: a hidden row leaves and a visible one comes in. Signals based on source positions
        // instead of shown positions would be wrong here.
        QTest::newRow("under a search")
            << QStringList{"a1", "ab2", "b3", "ab4"} << QStringList{"a1", "ab2", "ab3x", "ab4"} << "ab";
    }

    // A new source keeps the rows that stay and reports exact changes (the
    // model tester checks every signal); the shown rows follow the search.
    void modelUpdates()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(QString, search);
        // One text serves as id and name, so the rows can be checked by id while the search looks
        // at the name. The card is "0" because the search covers cards too, and none of the
        // searches used below contains that digit; a row can therefore match by its name alone.
        const auto make = [](const QStringList &ids) {
            QList<Subscriber> out;
            for (const QString &id : ids) {
                Subscriber s;
                s.id = id;
                s.headOfHouseholdName = id;
                s.rationCardNumber = QStringLiteral("0");
                out << s;
            }
            return out;
        };
        SubscriberListModel model;
        // Attached before the first rows go in, so the filling is checked as well. In QtTest mode
        // an inconsistent signal or row count fails the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setSearchText(search);
        model.setSource(make(before));
        // Created after the first filling, so only the step from the old list to the new one is
        // held to the rule of no reset. A reset would make a view drop its scroll position and
        // selection.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.setSource(make(after));
        QCOMPARE(resets.count(), 0);
        // Worked out separately from the model. An empty search is contained in every text, so in
        // the rows without a search all of the new list is expected.
        QStringList expected;
        for (const QString &id : after)
            if (id.contains(search))
                expected << id;
        QStringList shown;
        for (int r = 0; r < model.rowCount(); ++r)
            shown << model.data(model.index(r), SubscriberListModel::IdRole).toString();
        QCOMPARE(shown, expected);
        QCOMPARE(model.count(), int(expected.size()));

        // Narrowing and widening the search again.
        model.setSearchText(search + QStringLiteral("1"));
        model.setSearchText(QString());
        // Rows hidden until now must come back too: in the "under a search" case three rows were
        // shown, and clearing the search has to bring all four.
        QCOMPARE(model.rowCount(), int(after.size()));
    }

    // ---- the form ------------------------------------------------------

    void formChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QString>("persons");
        // An empty entry means that the field must show no error, so each row also proves that
        // valid fields are left alone.
        QTest::addColumn<QStringList>("errors"); // name, phone, card, persons

        const QString noName = QStringLiteral("الرجاء إدخال اسم رب الأسرة");
        const QString noPhone = QStringLiteral("الرجاء إدخال رقم الهاتف");
        const QString noCard = QStringLiteral("الرجاء إدخال رقم البطاقة التموينية");
        const QString noPersons = QStringLiteral("الرجاء إدخال إجمالي عدد الأفراد");
        const QString notWhole = QStringLiteral("الرجاء إدخال رقم صحيح");
        const QString atLeastOne = QStringLiteral("يجب أن يكون العدد 1 على الأقل");

        QTest::newRow("all empty") << ""
                                   << ""
                                   << ""
                                   << "" << QStringList{noName, noPhone, noCard, noPersons};
        // Blanks count as empty. Three messages are expected together, so the checks must not stop
        // at the first field that fails.
        QTest::newRow("blanks only") << "   "
                                     << " \t"
                                     << "  "
                                     << "3" << QStringList{noName, noPhone, noCard, {}};
        QTest::newRow("zero") << "أحمد"
                              << "0770"
                              << "11"
                              << "0" << QStringList{{}, {}, {}, atLeastOne};
        // "-3" is a whole number, so it gets the message about the minimum, not the one about the
        // format.
        QTest::newRow("negative") << "أحمد"
                                  << "0770"
                                  << "11"
                                  << "-3" << QStringList{{}, {}, {}, atLeastOne};
        QTest::newRow("word") << "أحمد"
                              << "0770"
                              << "11"
                              << "ثلاثة" << QStringList{{}, {}, {}, notWhole};
        QTest::newRow("decimal") << "أحمد"
                                 << "0770"
                                 << "11"
                                 << "2.5" << QStringList{{}, {}, {}, notWhole};
        QTest::newRow("arabic-indic digit") << "أحمد"
                                            << "0770"
                                            << "11"
                                            << "٣" << QStringList{{}, {}, {}, notWhole};
        // Twenty nines exceed even an unsigned 64-bit integer (about 1.8e19), so this is reported
        // as not being a number. The next row, 99999999, fits an ordinary int and must get the
        // message about the limit of 100 instead.
        QTest::newRow("too large for a number")
            << "أحمد"
            << "0770"
            << "11"
            << "99999999999999999999" << QStringList{{}, {}, {}, notWhole};
        QTest::newRow("beyond any family")
            << "أحمد"
            << "0770"
            << "11"
            << "99999999" << QStringList{{}, {}, {}, QStringLiteral("الرجاء إدخال عدد لا يزيد على 100")};
    }

    // A failed check shows its message and writes nothing.
    void formChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, phone);
        QFETCH(QString, card);
        QFETCH(QString, persons);
        QFETCH(QStringList, errors);

        AddSubscriberViewModel form;

        wire(form);
        fill(form, name, phone, card, persons);
        // No waiting here: a failed check is settled before save() returns, so the errors can be
        // read on the next line.
        form.save(true);
        QCOMPARE(form.nameError(), errors[0]);
        QCOMPARE(form.phoneError(), errors[1]);
        QCOMPARE(form.cardNumberError(), errors[2]);
        QCOMPARE(form.personsError(), errors[3]);
        QVERIFY(!form.busy());
        // The agent is new for this data row, so a single family found here could only have come
        // from the refused save.
        QCOMPARE(Fixture::get().familiesOfAgent().size(), size_t(0));
    }

    // The head of the household is counted in persons but not listed as a member, so n persons
    // give n - 1 placeholders: 4 gives three and 1 gives an empty list. The blanks around 4 check
    // that the count is trimmed as well.
    void formStoresRow_data()
    {
        QTest::addColumn<QString>("persons");
        QTest::addColumn<QStringList>("members");
        QTest::newRow("one person") << "1" << QStringList{};
        QTest::newRow("four persons")
            << " 4 "
            << QStringList{QStringLiteral("فرد 1"), QStringLiteral("فرد 2"), QStringLiteral("فرد 3")};
    }

    // The row written: trimmed texts, members rebuilt from the count, the agent's id,
    // active status, empty notes; reopening it in edit mode shows the same count.
    void formStoresRow()
    {
        QFETCH(QString, persons);
        QFETCH(QStringList, members);
        const QString agent = Fixture::get().client()->auth()->currentUserId();

        AddSubscriberViewModel form;

        wire(form);
        // A new form starts as active, and the status stored further down follows from that
        // default.
        QVERIFY(form.active());
        fill(form, QStringLiteral("  علي حسن  "), QStringLiteral(" 0771 "), QStringLiteral(" 123 "), persons);
        // Saving with false empties the form, so from here on the values are checked in the stored
        // row and not in the form.
        QVERIFY(saveAndWait(form, false));
        QCOMPARE(bar->text(), QStringLiteral("تمت إضافة المشترك بنجاح"));
        QCOMPARE(bar->kind(), MessageBar::Success);

        const sb::Json rows = Fixture::get().familiesOfAgent();
        QCOMPARE(rows.size(), size_t(1));
        const sb::Json &row = rows.at(0);
        QCOMPARE(text(row, "user_id"), agent);
        QCOMPARE(text(row, "headOfHouseholdName"), QStringLiteral("علي حسن"));
        QCOMPARE(text(row, "phone"), QStringLiteral("0771"));
        QCOMPARE(text(row, "rationCardNumber"), QStringLiteral("123"));
        QCOMPARE(jsonTexts(row.at("familyMembers")), members);
        QCOMPARE(text(row, "status"), QStringLiteral("active"));
        QCOMPARE(text(row, "notes"), QString());

        AddSubscriberViewModel edit;
        wire(edit);
        // Feeds the stored row back through the same conversion from the backend's format, so
        // writing and reading are checked against each other: three stored members plus the head
        // must show as "4" again.
        edit.setSubscriber(QVariant::fromValue(Subscriber::fromSupabase(row)));
        QVERIFY(edit.editMode());
        QCOMPARE(edit.property("persons").toString(), persons.trimmed());
    }

    // The row sent carries exactly these keys, in this order.
    void formRowKeys()
    {
        AddSubscriberViewModel form;
        wire(form);
        fill(form, QStringLiteral("س"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("2"));
        // Builds the row directly without saving, so nothing reaches the backend and any text can
        // serve as the user id.
        const sb::Json row = form.rowFor(QStringLiteral("u1"));
        QStringList keys;
        for (const auto &item : row.items())
            keys << QString::fromStdString(item.key());
        // Comparing the whole list catches a missing key, an extra one and a changed order. The
        // debt columns are not among the keys, so a row built here carries no debt value.
        QCOMPARE(keys, (QStringList{"user_id", "headOfHouseholdName", "phone", "rationCardNumber",
                                    "familyMembers", "status", "notes"}));
    }

    // Edit mode keeps user_id and the debt, replaces the members by placeholders,
    // and keeps the status unless the switch is used.
    void formEditKeepsOwnerAndDebt()
    {
        Fixture &fx = Fixture::get();
        const QString id =
            fx.addFamily({QStringLiteral("قديم"), QStringLiteral("77"), 1, QStringLiteral("suspended"), 50});
        // Members with other texts than the placeholders.
        {
            sb::Query q = fx.client()->from(QStringLiteral("subscribers"));
            q.eq(QStringLiteral("id"), id.toStdString());
            // The filter on id limits the update to this one family. Waiting for the answer is
            // needed because the row is read again right below and must already hold the new
            // members and the debt note.
            QCoro::waitFor(q.update({{"familyMembers", {"زوجة", "ابن"}}, {"debt_notes", "من الشهر الماضي"}}));
        }
        const sb::Json before = fx.family(id);

        AddSubscriberViewModel form;

        wire(form);
        form.setSubscriber(QVariant::fromValue(Subscriber::fromSupabase(before)));
        // Two members plus the head make 3. The suspended status shows as the switch being off.
        QCOMPARE(form.property("persons").toString(), QStringLiteral("3"));
        QVERIFY(!form.active());
        form.setProperty("name", QStringLiteral("جديد"));
        QVERIFY(saveAndClose(form, bar.get()));
        QCOMPARE(bar->text(), QStringLiteral("تم تحديث البيانات بنجاح"));

        sb::Json after = fx.family(id);
        QCOMPARE(text(after, "headOfHouseholdName"), QStringLiteral("جديد"));
        QCOMPARE(text(after, "user_id"), text(before, "user_id"));
        QCOMPARE(after.at("debt_amount").get<double>(), 50.0);
        QCOMPARE(text(after, "debt_notes"), QStringLiteral("من الشهر الماضي"));
        QCOMPARE(text(after, "createdAt"), text(before, "createdAt"));
        // The form holds only a count, so the two member texts cannot survive an edit: 3 persons
        // become two numbered placeholders.
        QCOMPARE(jsonTexts(after.at("familyMembers")),
                 (QStringList{QStringLiteral("فرد 1"), QStringLiteral("فرد 2")}));
        QCOMPARE(text(after, "status"), QStringLiteral("suspended"));

        AddSubscriberViewModel again;

        wire(again);
        again.setSubscriber(QVariant::fromValue(Subscriber::fromSupabase(after)));
        // This is the only change made in the second edit, so the new status can come from nothing
        // but the switch. The first edit left the switch alone and the family stayed suspended.
        again.setActive(true);
        QVERIFY(saveAndClose(again, bar.get()));
        QCOMPARE(text(fx.family(id), "status"), QStringLiteral("active"));
    }

    // "Save and add another" empties the form and leaves it open; the main
    // button closes with true only once the success bar has gone, and a second
    // tap meanwhile does nothing.
    void formSaveModes()
    {
        AddSubscriberViewModel form;
        wire(form);
        // One spy watches both saves: it must stay at 0 after the first, still be 0 after the
        // second while its message is shown, and reach 1 only when that message expires.
        QSignalSpy finished(&form, &AddSubscriberViewModel::finished);

        fill(form, QStringLiteral("أ"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("2"),
             QStringLiteral("ملاحظة"));
        // Set to something other than the default, so that the return to active after the save
        // shows a real reset, while the stored row must still carry the suspended status chosen
        // here.
        form.setActive(false);
        QVERIFY(saveAndWait(form, false));
        for (const char *field : {"name", "phone", "cardNumber", "persons", "notes"})
            QCOMPARE(form.property(field).toString(), QString());
        QVERIFY(form.active());
        QVERIFY(!form.busy());
        QCOMPARE(finished.count(), 0);
        QCOMPARE(text(Fixture::get().familiesOfAgent().at(0), "status"), QStringLiteral("suspended"));

        // A failed check after the reset shows no stale message from before.
        QCOMPARE(form.nameError(), QString());

        fill(form, QStringLiteral("ب"), QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1"));
        QVERIFY(saveAndWait(form, true));
        // The save has already been answered, but the form stays busy until its success message is
        // gone. This is what blocks a second tap from storing the family twice.
        QVERIFY(form.busy());
        // Created after the accepted save, so it counts only signals caused by the ignored tap.
        QSignalSpy checked(&form, &AddSubscriberViewModel::errorsChanged);
        form.save(true); // ignored while busy: not even checked
        QCOMPARE(checked.count(), 0);
        QCOMPARE(finished.count(), 0);
        // One row from each accepted save; a third would mean that the second tap had been
        // written.
        QCOMPARE(Fixture::get().familiesOfAgent().size(), size_t(2));

        bar->expire(bar->serial()); // the bar's time is up
        // The close may arrive through the event loop after expire() has returned, so it is
        // retried and not compared at once.
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0), QVariant(true));
        QVERIFY(!form.busy());
    }

    // ---- the list ------------------------------------------------------

    // "All" is live, without inactive families, sorted code point by code point.
    void liveListOrderAndRemoval()
    {
        Fixture &fx = Fixture::get();
        for (const QString &n :
             {QStringLiteral("b"), QStringLiteral("ا"), QStringLiteral("B"), QStringLiteral("a")})
            fx.addFamily({n, QStringLiteral("1")});
        // Never expected in a list below, although it belongs to the same agent and was stored
        // before the screen opened.
        fx.addFamily({QStringLiteral("مؤرشف"), QStringLiteral("2"), 1, QStringLiteral("inactive")});

        auto vm = openScreen(bar.get(), nav.get());
        QAbstractItemModelTester tester(vm->families(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(waitForList(*vm));
        // Plain code point order puts B (0x42) before a (0x61) and b (0x62), with Arabic letters
        // after them. An order that ignores case would start with a.
        QCOMPARE(names(vm->shownList()), (QStringList{"B", "a", "b", QStringLiteral("ا")}));

        // A family added elsewhere appears by itself, in its place.
        fx.addFamily({QStringLiteral("Ab"), QStringLiteral("3")});
        // Nothing is called on the view model in between, so the new row can only come from the
        // live list. "Ab" starts with 0x41 and must therefore go in at the top, not at the end.
        QTRY_COMPARE(names(vm->shownList()), (QStringList{"Ab", "B", "a", "b", QStringLiteral("ا")}));
    }

    void search_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("empty");
        QTest::newRow("lower case finds capitals") << "ahmed" << QStringList{"Ahmed Ali"} << QString();
        // "45" occurs in 12345 and in 9945 but not in XY-7, so two families match by their cards.
        QTest::newRow("digits anywhere in the card")
            << "45" << QStringList{"Ahmed Ali", QStringLiteral("زينب")} << QString();
        QTest::newRow("trimmed") << "  زين " << QStringList{QStringLiteral("زينب")} << QString();
        // Together with the next row this fixes the rule for cards: "xy" does not find XY-7 but
        // "XY" does. Names, in contrast, are found whatever the case.
        QTest::newRow("card is not lower-cased")
            << "xy" << QStringList{} << QStringLiteral("لا توجد نتائج بحث مطابقة");
        QTest::newRow("card as typed") << "XY" << QStringList{QStringLiteral("كريم")} << QString();
        QTest::newRow("nothing matches")
            << "qqq" << QStringList{} << QStringLiteral("لا توجد نتائج بحث مطابقة");
    }

    void search()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(QString, empty);
        Fixture &fx = Fixture::get();
        fx.addFamily({QStringLiteral("Ahmed Ali"), QStringLiteral("12345")});
        fx.addFamily({QStringLiteral("زينب"), QStringLiteral("9945")});
        fx.addFamily({QStringLiteral("كريم"), QStringLiteral("XY-7")});

        auto vm = openScreen(bar.get(), nav.get());
        QAbstractItemModelTester tester(vm->families(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(waitForList(*vm));
        // The first search leaves only "Ahmed Ali". The full text does not have to extend it: "45"
        // must bring back a family that "a" had hidden, so the second search may not look only at
        // the rows left by the first.
        vm->setSearch(QStringLiteral("a")); // a first keystroke, then the full text
        vm->setSearch(search);
        QCOMPARE(vm->searchText(), search.trimmed());
        QCOMPARE(names(vm->shownList()), expected);
        QCOMPARE(vm->emptyText(), empty);

        // With no rows shown, printing is refused with a warning. The data rows with matches skip
        // this, as they would start a real print.
        if (expected.isEmpty()) {
            vm->handlePrint();
            QCOMPARE(bar->text(), QStringLiteral("لا يوجد مشتركين في القائمة الحالية لطباعتهم."));
            QCOMPARE(bar->kind(), MessageBar::Warning);
        }
        vm->setSearch(QString());
        QCOMPARE(vm->shownList().size(), 3);
    }

    // A search that runs on the thread pool (as one over 100,000 families
    // does) ends with the same rows and the same empty-list text, told to
    // the screen when its rows are shown; a family added meanwhile is found.
    void searchOnTheThreadPool()
    {
        Fixture &fx = Fixture::get();
        fx.addFamily({QStringLiteral("Ahmed Ali"), QStringLiteral("12345")});
        fx.addFamily({QStringLiteral("زينب"), QStringLiteral("9945")});
        auto vm = openScreen(bar.get(), nav.get());
        QAbstractItemModelTester tester(vm->families(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(waitForList(*vm));
        // With the limit at 0 even these two families are too many to search in place, so the
        // thread pool path is tested without building a huge list.
        vm->families()->setInPlaceUpTo(0);
        QSignalSpy states(vm.get(), &SubscribersViewModel::listStateChanged);

        vm->setSearch(QStringLiteral("qqq"));
        // The answer is taken over through the event loop, which has not run since setSearch(), so
        // the search must still be pending here.
        QVERIFY(vm->families()->searching());
        // Drops the signals sent by setSearch() itself. Whatever is recorded afterwards shows that
        // the screen was told again when the result arrived, which it needs to update its
        // empty-list text.
        states.clear();
        QTRY_VERIFY(!vm->families()->searching());
        QVERIFY(!states.isEmpty());
        QCOMPARE(vm->shownList().size(), 0);
        QCOMPARE(vm->emptyText(), QStringLiteral("لا توجد نتائج بحث مطابقة"));

        vm->setSearch(QStringLiteral("زين"));
        fx.addFamily({QStringLiteral("زينة"), QStringLiteral("777")});
        // The new family has to get through both the live list and the search, hence the longer
        // limit. The two names differ only in the last letter, U+0628 before U+0629, which gives
        // their order.
        QTRY_COMPARE_WITH_TIMEOUT(names(vm->shownList()),
                                  (QStringList{QStringLiteral("زينب"), QStringLiteral("زينة")}), 20000);
        QVERIFY(!vm->families()->searching());
        QCOMPARE(vm->emptyText(), QString());
    }

    // Without a recorded ration the delivery filters cannot be chosen, and an
    // empty filtered list asks for a ration first.
    void filtersWithoutRation()
    {
        Fixture::get().addFamily({QStringLiteral("أ"), QStringLiteral("1")});
        auto vm = openScreen(bar.get(), nav.get());
        // Created before the event loop runs again, so the answer of the lookup that begins with
        // the screen is still caught. Waiting for it matters: hasLatestRation() is false before
        // the answer as well, and would prove nothing.
        QSignalSpy lookedUp(vm.get(), &SubscribersViewModel::latestRationChanged);
        QVERIFY(waitForList(*vm));
        QTRY_COMPARE(lookedUp.count(), 1); // the latest-ration lookup has answered
        QVERIFY(!vm->hasLatestRation());
        vm->chooseFilter(int(FilterOption::delivered));
        QCOMPARE(vm->filter(), int(FilterOption::all));
        vm->chooseFilter(int(FilterOption::notDelivered));
        QCOMPARE(vm->filter(), int(FilterOption::all));
        // The debtors filter does not depend on a ration, so it is accepted. The only family has
        // no debt, which makes the list empty and brings up the text checked below.
        vm->chooseFilter(int(FilterOption::debtors));
        QCOMPARE(vm->filter(), int(FilterOption::debtors));
        QVERIFY(waitForList(*vm));
        QCOMPARE(vm->emptyText(), QStringLiteral("الرجاء إضافة حصة أولاً لتتمكن من استخدام الفلترة."));
        vm->chooseFilter(int(FilterOption::all));
        // Read without waiting: returning to "all" shows the live rows at once.
        QCOMPARE(names(vm->shownList()), QStringList{QStringLiteral("أ")});
    }

    void filters_data()
    {
        QTest::addColumn<int>("filter");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("delivered") << int(FilterOption::delivered) << QStringList{"a-full"};
        // A partial delivery counts as not delivered, and a suspended family is still listed. The
        // inactive family is missing from each filter, although it has a debt and received the
        // full ration.
        QTest::newRow("not delivered") << int(FilterOption::notDelivered)
                                       << QStringList{"b-partial", "c-none", "d-suspended-debt", "f-debt"};
        QTest::newRow("debtors") << int(FilterOption::debtors) << QStringList{"d-suspended-debt", "f-debt"};
        QTest::newRow("suspended") << int(FilterOption::suspended) << QStringList{"d-suspended-debt"};
    }

    // The filters, with a ration and deliveries written through the client.
    void filters()
    {
        QFETCH(int, filter);
        QFETCH(QStringList, expected);
        Fixture &fx = Fixture::get();
        // The ration has two items, so a family counts as delivered only with both: a-full gets 2
        // of 2, b-partial 1 of 2 and c-none nothing.
        const QString ration = fx.addRation({"i1", "i2"});
        // Inserted out of order: every filtered list comes back sorted.
        const QString f = fx.addFamily({"f-debt", "6", 1, "active", 5});
        const QString c = fx.addFamily({"c-none", "3"});
        const QString a = fx.addFamily({"a-full", "1"});
        const QString b = fx.addFamily({"b-partial", "2"});
        fx.addFamily({"d-suspended-debt", "4", 1, "suspended", 10});
        const QString e = fx.addFamily({"e-inactive-debt", "5", 1, "inactive", 20});
        fx.deliver(a, ration, {"i1", "i2"});
        fx.deliver(b, ration, {"i1"});
        fx.deliver(e, ration, {"i1", "i2"});
        Q_UNUSED(c)
        Q_UNUSED(f)

        auto vm = openScreen(bar.get(), nav.get());
        QVERIFY(waitForList(*vm));
        // The delivery filters are refused until the latest ration is known, so choosing one
        // before this point would leave the filter on "all".
        QTRY_VERIFY(vm->hasLatestRation());
        QCOMPARE(vm->latestRationId(), ration);
        vm->chooseFilter(filter);
        QCOMPARE(vm->filter(), filter);
        QVERIFY(waitForList(*vm));
        QCOMPARE(names(vm->shownList()), expected);

        // The search narrows the filtered list too.
        vm->setSearch(QStringLiteral("DEBT"));
        // The capitals check that names match in any case under a filter too. For "not delivered"
        // this leaves d-suspended-debt and f-debt; for "delivered" it leaves nothing.
        QCOMPARE(names(vm->shownList()), expected.filter(QStringLiteral("debt")));
    }

    // Only the latest filtered fetch is shown.
    void latestFetchWins()
    {
        Fixture &fx = Fixture::get();
        fx.addFamily({"debtor", "1", 1, "active", 5});
        fx.addFamily({"paused", "2", 1, "suspended"});
        auto vm = openScreen(bar.get(), nav.get());
        QVERIFY(waitForList(*vm));
        QSignalSpy answered(vm.get(), &SubscribersViewModel::fetchAnswered);
        vm->chooseFilter(int(FilterOption::debtors));
        // Chosen before any event can run, so the answer for the debtors is already outdated when
        // it arrives, whichever of the two comes first.
        vm->chooseFilter(int(FilterOption::suspended));
        QTRY_COMPARE(answered.count(), 2); // the earlier answer has arrived too
        QCOMPARE(names(vm->shownList()), QStringList{"paused"});
        vm->chooseFilter(int(FilterOption::debtors));
        vm->chooseFilter(int(FilterOption::all));
        // Only one more answer is expected, the one for the debtors: going back to "all" starts no
        // fetch of this kind. That late answer must not replace the live list.
        QTRY_COMPARE(answered.count(), 3);
        QCOMPARE(vm->filter(), int(FilterOption::all));
        QCOMPARE(names(vm->shownList()), (QStringList{"debtor", "paused"}));
    }

    // A family added while "debtors" is selected fetches the debtors again.
    void addRefetchesFilter()
    {
        Fixture &fx = Fixture::get();
        fx.addFamily({"old-debtor", "1", 1, "active", 5});
        auto vm = openScreen(bar.get(), nav.get());
        QVERIFY(waitForList(*vm));
        vm->chooseFilter(int(FilterOption::debtors));
        QVERIFY(waitForList(*vm));
        QCOMPARE(names(vm->shownList()), QStringList{"old-debtor"});

        // A filtered list is not live, so this family stays out of sight until the debtors are
        // fetched again. That makes its appearance the proof of a new fetch.
        fx.addFamily({"new-debtor", "2", 1, "active", 7}); // written elsewhere meanwhile
        AddSubscriberViewModel form;
        wire(form);
        // Saved without a debt, so this family itself must not turn up among the debtors; it only
        // gives the form a reason to close with true.
        fill(form, "no-debt", "1", "3", "1");
        QVERIFY(saveAndWait(form, false));
        vm->addFormClosed(QVariant()); // closed with the back control: nothing fetched
        QVERIFY(!vm->loading());       // a fetch shows its progress from the start
        QCOMPARE(names(vm->shownList()), QStringList{"old-debtor"});
        vm->addFormClosed(QVariant(true));
        QTRY_COMPARE(names(vm->shownList()), (QStringList{"new-debtor", "old-debtor"}));
    }

    // What a tap does follows the pending action; edit and delete go back to view.
    void tapModes()
    {
        Fixture &fx = Fixture::get();
        const QString id = fx.addFamily({QStringLiteral("سالم"), "1"});
        fx.addFamily({QStringLiteral("نور"), "2"});
        auto vm = openScreen(bar.get(), nav.get());
        QVERIFY(waitForList(*vm));
        QSignalSpy details(vm.get(), &SubscribersViewModel::detailsRequested);
        QSignalSpy edit(vm.get(), &SubscribersViewModel::editRequested);
        QSignalSpy remove(vm.get(), &SubscribersViewModel::deleteRequested);

        // Rows follow the name order: the first name starts with U+0633 and the second with
        // U+0646, so row 0 is the family whose id was kept.
        vm->tap(0);
        QCOMPARE(details.count(), 1);
        QCOMPARE(details.at(0).at(0).value<Subscriber>().id, id);

        nav->setActionAndNavigate(SubscriberAction::Edit);
        vm->tap(0);
        QCOMPARE(edit.count(), 1);
        vm->tap(1); // still edit until the form closes
        QCOMPARE(edit.count(), 2);
        // An empty value means closed without saving; the mode goes back to view all the same.
        vm->editFormClosed(QVariant());
        QCOMPARE(nav->pendingAction(), SubscriberAction::View);
        vm->tap(0);
        QCOMPARE(details.count(), 2);

        nav->setActionAndNavigate(SubscriberAction::Delete);
        vm->tap(0);
        QCOMPARE(remove.count(), 1);
        QCOMPARE(remove.at(0).at(1).toString(),
                 QStringLiteral("سيتم حذف المشترك \"سالم\" من القوائم النشطة، لكن سجلاته السابقة ستبقى "
                                "محفوظة. هل أنت متأكد؟"));
        // Refused: nothing happens and the mode stays.
        QCOMPARE(nav->pendingAction(), SubscriberAction::Delete);

        QSignalSpy removed(vm.get(), &SubscribersViewModel::removalFinished);
        // The family goes back in exactly as the signal delivered it, as the confirmation dialog
        // would do.
        vm->removeConfirmed(remove.at(0).at(0));
        QVERIFY(removed.wait(10000));
        // The first argument tells whether the removal succeeded; backendGone() checks the other
        // outcome.
        QCOMPARE(removed.at(0).at(0).toBool(), true);
        QCOMPARE(bar->text(), QStringLiteral("تم حذف المشترك بنجاح (مؤرشف)"));
        QCOMPARE(bar->kind(), MessageBar::Success);
        QCOMPARE(nav->pendingAction(), SubscriberAction::View);
        // Archived, not deleted; the live list drops it by itself.
        QCOMPARE(text(fx.family(id), "status"), QStringLiteral("inactive"));
        QTRY_COMPARE(names(vm->shownList()), QStringList{QStringLiteral("نور")});
    }

    // Last: the backend goes away. The form keeps its values and says why; a
    // removal fails with its own prefix and keeps the mode.
    void backendGone()
    {
        Fixture &fx = Fixture::get();
        fx.addFamily({QStringLiteral("باقي"), "1"});
        auto vm = openScreen(bar.get(), nav.get());
        QVERIFY(waitForList(*vm));
        nav->setActionAndNavigate(SubscriberAction::Delete);
        QSignalSpy remove(vm.get(), &SubscribersViewModel::deleteRequested);
        // Asked for while the server still runs, so that the failure below belongs to the removal
        // itself and not to loading the list.
        vm->tap(0);
        QCOMPARE(remove.count(), 1);

        // The server is shared and not started again, so nothing that needs it can run after this.
        fx.server().stop();

        QSignalSpy removed(vm.get(), &SubscribersViewModel::removalFinished);
        vm->removeConfirmed(remove.at(0).at(0));
        QVERIFY(removed.wait(20000));
        QCOMPARE(removed.at(0).at(0).toBool(), false);
        // Only the prefix is compared, since the rest of the text is the reason for the failure
        // and can vary.
        QVERIFY2(bar->text().startsWith(QStringLiteral("خطأ في الحذف: ")), qPrintable(bar->text()));
        QCOMPARE(bar->kind(), MessageBar::Failure);
        // The mode stays on delete after a failure, unlike after a success, so the user can tap
        // the family again.
        QCOMPARE(nav->pendingAction(), SubscriberAction::Delete);

        AddSubscriberViewModel form;

        wire(form);
        fill(form, QStringLiteral("جديد"), "1", "2", "3");
        // True here only says that the save was answered; the failure shows in the bar.
        QVERIFY(saveAndWait(form, true));
        QVERIFY2(bar->text().startsWith(QStringLiteral("حدث خطأ: ")), qPrintable(bar->text()));
        QCOMPARE(bar->kind(), MessageBar::Failure);
        QCOMPARE(form.property("name").toString(), QStringLiteral("جديد"));
        // A failed save frees the form at once. Only a successful one keeps it busy until its
        // message has gone.
        QVERIFY(!form.busy());

        vm->chooseFilter(int(FilterOption::debtors));
        // A failed fetch must end the loading state too, or the screen would show its progress for
        // good.
        QVERIFY(waitForList(*vm, 20000));
        // The bar last held the form's message with another prefix, so this cannot pass on a
        // leftover text.
        QVERIFY2(bar->text().startsWith(QStringLiteral("خطأ في جلب البيانات: ")), qPrintable(bar->text()));
    }
};

// Supplies main() with an application object, which the signals, timers and waits above need for
// their event loop. The moc file is included below because a class with Q_OBJECT is defined in
// this source file and not in a header.
QTEST_MAIN(TestFamilies)
#include "tst_families.moc"
