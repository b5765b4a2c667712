// The debt book of the built-in backend: whatever path changes a family's
// debt, its entries sum to debt_amount afterwards (the debt card's update,
// add_debt_entry, a family added with a debt, an upsert, import_families, the
// import of an export file), also with two computers writing at once; the
// procedure against the shared scenario table (tests/scenarios/), which the
// hosted function runs too (supabase/tests/debt_book.test.sql); and nobody
// writes an entry through the table API.

#include "ServerFixture.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>
#include <thread>

namespace {

// as() sends this with each request it makes, and entriesNameTheirWriterAndGoWithTheirFamily
// expects to read it back as installation_id on the entries.
const QByteArray kInstallation = "3a7d9c10-2b4e-4f6a-8c1d-5e9f0a2b3c4d";

QString number(const QJsonValue &v)
{
    return QString::number(v.toDouble(), 'g', 15);
}

// The day the server dates an entry nobody dated: Iraq's.
QString today()
{
    // A fixed three hours is added to UTC, so the result does not depend on the time zone of the
    // machine running the tests: 22:30 UTC on the 1st is already the 2nd.
    return QDateTime::currentDateTimeUtc().addSecs(3 * 3600).date().toString(Qt::ISODate);
}

} // namespace

// Each test drives a backend over its HTTP interface and then reads the debt and the book back
// separately, so an update that touches only one of the two shows up.
class ServerDebt : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    // Two accounts signed up anew by init(). The agent makes the calls; the other one owns
    // families the agent must not reach, and must not see the agent's entries.
    Agent agent, other;

    // A file that cannot be opened ends the whole run through qFatal, since a QVERIFY could not be
    // used in a function that returns a value.
    static QJsonArray scenarios(const char *file)
    {
        QFile f(QStringLiteral(SCENARIOS_DIR "/") + QLatin1String(file));
        if (!f.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(f.fileName()));
        return QJsonDocument::fromJson(f.readAll()).array();
    }

    // Asks for the touched rows back, which is how addFamily learns the new family's id. Callers
    // that need another Prefer header have to use b->call themselves.
    Reply as(const Agent &a, const QByteArray &method, const QByteArray &path, const QByteArray &body = {})
    {
        return b->call(method, path, a.accessToken.toUtf8(), body,
                       {{"x-sunbulon-installation", kInstallation}, {"prefer", "return=representation"}});
    }

    // Returns the new family's id, or an empty string when the server refused the row: an error
    // reply is no array, and reading element 0 of an empty one gives an undefined value.
    QString addFamily(const Agent &a, const QJsonValue &debt)
    {
        QJsonObject row{{"headOfHouseholdName", "عائلة"}, {"rationCardNumber", "1"}};
        // Undefined leaves the column out of the request altogether, while a JSON null is sent as
        // null, so a scenario can cover both a family with no debt given and one with an explicit
        // null.
        if (!debt.isUndefined())
            row.insert("debt_amount", debt);
        Reply r = as(a, "POST", "/rest/v1/subscribers?select=id",
                     QJsonDocument(row).toJson(QJsonDocument::Compact));
        return r.json().toArray().at(0).toObject().value("id").toString();
    }

    // A family's entries, oldest first, as "kind|amount|balance|date|note"
    // ("today" for today's date).
    QStringList book(const Agent &a, const QString &family)
    {
        Reply r =
            as(a, "GET",
               "/rest/v1/debt_entries?select=*&order=created_at.asc&subscriber_id=eq." + family.toUtf8());
        QStringList out;
        for (const QJsonValue &v : r.json().toArray()) {
            const QJsonObject e = v.toObject();
            const QString date = e.value("entry_date").toString();
            // An entry without a note ends in a bare bar, because a null note reads as an empty
            // string: a payment of 2749.25 that leaves 1250.75 becomes
            // "payment|2749.25|1250.75|today|".
            out << QStringList{e.value("kind").toString(), number(e.value("amount")),
                               number(e.value("balance_after")),
                               date == today() ? QStringLiteral("today") : date, e.value("note").toString()}
                       .join(QLatin1Char('|'));
        }
        return out;
    }

    // Reads the column itself rather than working it out from entries. A family the given agent
    // cannot read yields an undefined value, which number() would print as "0".
    QJsonValue debtOf(const Agent &a, const QString &family)
    {
        Reply r = as(a, "GET", "/rest/v1/subscribers?select=debt_amount&id=eq." + family.toUtf8());
        return r.json().toArray().at(0).toObject().value("debt_amount");
    }

    // Whether the family's entries, openings and charges less payments, sum
    // to its debt; the figures when they do not.
    QString unbalanced(const Agent &a, const QString &family)
    {
        Reply r = as(
            a, "GET",
            "/rest/v1/debt_entries?select=kind,amount,balance_after&order=created_at.asc&subscriber_id=eq." +
                family.toUtf8());
        double sum = 0;
        // Stays undefined when the family has no entries. The balance comparison is then left out,
        // and the book passes only if the debt itself is zero.
        QJsonValue last;
        for (const QJsonValue &v : r.json().toArray()) {
            const QJsonObject e = v.toObject();
            const double amount = e.value("amount").toDouble();
            // Amounts carry no sign of their own, the kind does: an opening of 2500, a charge of
            // 1500 and a payment of 2749.25 sum to 1250.75.
            sum += e.value("kind").toString() == QLatin1String("payment") ? -amount : amount;
            last = e.value("balance_after");
        }
        const double debt = debtOf(a, family).toDouble();
        // Two separate promises are checked: the entries sum to the debt, and the newest entry's
        // balance_after equals it. The small tolerance allows for rounding when fractions are
        // added as doubles.
        if (qAbs(sum - debt) > 1e-6 || (!last.isUndefined() && qAbs(last.toDouble() - debt) > 1e-6))
            return QStringLiteral("entries sum to %1, last balance %2, debt %3")
                .arg(sum)
                .arg(last.toDouble())
                .arg(debt);
        return {};
    }

    Reply pay(const Agent &a, const QString &family, const char *kind, const QJsonValue &amount,
              const QJsonValue &date = QJsonValue::Null, const QJsonValue &note = QJsonValue::Null)
    {
        // An undefined value drops its key from the object, so a scenario call that names no date
        // or note sends no p_date or p_note at all, whereas the defaults of this method send them
        // as null.
        const QJsonObject args{{"p_subscriber_id", family},
                               {"p_kind", QLatin1String(kind)},
                               {"p_amount", amount},
                               {"p_date", date},
                               {"p_note", note}};
        return as(a, "POST", "/rest/v1/rpc/add_debt_entry",
                  QJsonDocument(args).toJson(QJsonDocument::Compact));
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each test function and each scenario row, so every one starts with an empty
        // book. Queries below that filter by no family rely on this.
        b = std::make_unique<Backend>();
        agent = b->signUp(QStringLiteral("agent@example.org"));
        other = b->signUp(QStringLiteral("other@example.org"));
    }
    void cleanup() { b.reset(); }

    void addDebtEntry_data()
    {
        QTest::addColumn<QJsonObject>("scenario");
        // Each scenario becomes a row of its own, named after it, so a failure reports which
        // scenario broke and the rest still run.
        for (const QJsonValue &v : scenarios("add_debt_entry.json"))
            QTest::newRow(qPrintable(v.toObject().value("name").toString())) << v.toObject();
    }

    // The family made with the scenario's debt (by the other agent when it
    // is "other"), each call made by the agent, then the family's balance
    // and its book read by its owner.
    void addDebtEntry()
    {
        QFETCH(QJsonObject, scenario);
        const QString whose = scenario.value("family").toString();
        // Only "other" changes the owner. For "missing" the family is still made by the agent, and
        // must come out of the calls untouched.
        const Agent &owner = whose == QLatin1String("other") ? other : agent;
        const QString family = addFamily(owner, scenario.value("debt"));
        QVERIFY(!family.isEmpty());
        // A random id that belongs to no family stands in for the real one, so the calls are aimed
        // at nothing while the checks below still read the real family.
        const QString called =
            whose == QLatin1String("missing") ? QUuid::createUuid().toString(QUuid::WithoutBraces) : family;
        // Only the last call's reply is judged. What the earlier calls did is checked through the
        // entries and the balance, so a scenario that expects an error must have it come from its
        // final call.
        Reply last;
        for (const QJsonValue &v : scenario.value("calls").toArray()) {
            const QJsonObject call = v.toObject();
            last = pay(agent, called, call.value("kind").toString().toUtf8().constData(),
                       call.value("amount"), call.value("date"), call.value("note"));
        }
        // A scenario that should succeed has to say "error": null outright. A missing key is
        // undefined, not null, and would send the test into the branch that expects a refusal.
        if (scenario.value("error").isNull()) {
            QVERIFY2(last.status == 200, last.body.constData());
            QCOMPARE(number(last.json().toObject().value("balance_after")),
                     number(scenario.value("balance")));
            QVERIFY(!last.json().toObject().value("id").toString().isEmpty());
        } else {
            QVERIFY2(last.status >= 400, last.body.constData());
            QCOMPARE(last.json().toObject().value("code").toString(), scenario.value("error").toString());
        }
        // Checked after a refusal too: a refused call must leave the debt and the entries exactly
        // as they were. The owner reads them, since the agent may have no access to the family.
        QCOMPARE(number(debtOf(owner, family)), number(scenario.value("balance")));
        QStringList want;
        for (const QJsonValue &v : scenario.value("entries").toArray())
            want << v.toString();
        QCOMPARE(book(owner, family), want);
        QCOMPARE(unbalanced(owner, family), QString());
    }

    // Every way a debt changes leaves entries that sum to it, each path
    // adding the entry it should (or none).
    void everyPathKeepsTheBookWhole()
    {
        const QString family = addFamily(agent, 2500);
        QCOMPARE(book(agent, family), QStringList{"opening|2500|2500|today|"});
        // A family added owing nothing has no balance from before the book:
        // its first debt is a charge.
        const QString owedNothing = addFamily(agent, 0);
        QVERIFY(book(agent, owedNothing).isEmpty());
        as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + owedNothing.toUtf8(), R"({"debt_amount":750})");
        QCOMPARE(book(agent, owedNothing), QStringList{"charge|750|750|today|"});
        struct Case
        {
            // Shown when a step fails, as the steps share one loop and the line number alone would
            // not tell them apart.
            const char *name;
            std::function<Reply()> act;
            QStringList added; // the entries this step adds, oldest first
        };
        // The order matters, as each step starts from the debt the one before it left: 2500, 4000,
        // 1250.75, unchanged twice, 1000, 1500, 0, 700, 900. Adding or moving a step means working
        // out the amounts of those after it again.
        const QList<Case> cases = {
            {"debt card saves a larger debt",
             [&] {
                 return as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                           R"({"debt_amount":4000,"debt_notes":"طحين"})");
             },
             {"charge|1500|4000|today|"}},
            {"debt card saves a smaller one with a fraction",
             [&] {
                 // The entry holds the difference and not the figure saved: 4000 down to 1250.75
                 // is a payment of 2749.25.
                 return as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                           R"({"debt_amount":1250.75})");
             },
             {"payment|2749.25|1250.75|today|"}},
            {"debt card saves the same debt",
             [&] {
                 // The notes change but the debt does not, so the update touches the debt columns
                 // and must still add no entry.
                 return as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                           R"({"debt_amount":1250.75,"debt_notes":"كما هو"})");
             },
             {}},
            {"another field changed",
             [&] {
                 return as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                           R"({"phone":"0770"})");
             },
             {}},
            {"a payment from the book",
             [&] { return pay(agent, family, "payment", 250.75, "2026-12-20", "نقداً"); },
             {"payment|250.75|1000|2026-12-20|نقداً"}},
            {"a charge from the book",
             [&] { return pay(agent, family, "charge", 500); },
             {"charge|500|1500|today|"}},
            {"the debt card clears the debt",
             [&] {
                 return as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(),
                           R"({"debt_amount":0})");
             },
             {"payment|1500|0|today|"}},
            {"an import changes the debt",
             [&] {
                 // The family already exists, so its debt going from 0 to 700 is a charge. An
                 // opening appears only where a family is added already owing.
                 const QJsonObject args{
                     {"p_new", QJsonArray{}},
                     {"p_updates", QJsonArray{QJsonObject{{"id", family}, {"debt_amount", 700}}}}};
                 return as(agent, "POST", "/rest/v1/rpc/import_families",
                           QJsonDocument(args).toJson(QJsonDocument::Compact));
             },
             {"charge|700|700|today|"}},
            {"an upsert of the family with a new debt",
             [&] {
                 // Calls the backend directly because as() sends a Prefer header of its own, and
                 // this request needs the one that turns an insert of an existing id into an
                 // update.
                 return b->call("POST", "/rest/v1/subscribers", agent.accessToken.toUtf8(),
                                "{\"id\":\"" + family.toUtf8() +
                                    "\",\"headOfHouseholdName\":\"عائلة\",\"debt_amount\":900}",
                                {{"Prefer", "resolution=merge-duplicates"}});
             },
             {"charge|200|900|today|"}},
        };
        // The whole book is compared after each step, not just its newest lines, so a step that
        // altered, doubled or dropped an earlier entry fails as well.
        QStringList want = book(agent, family);
        for (const Case &c : cases) {
            const Reply r = c.act();
            QVERIFY2(r.status < 300,
                     qPrintable(QLatin1String(c.name) + QLatin1Char(' ') + QString::fromUtf8(r.body)));
            want += c.added;
            QCOMPARE(book(agent, family), want);
            QVERIFY2(unbalanced(agent, family).isEmpty(),
                     qPrintable(QLatin1String(c.name) + QStringLiteral(": ") + unbalanced(agent, family)));
        }

        // New families: by the table API, by the import, without a debt, below zero.
        const QString none = addFamily(agent, 0);
        QCOMPARE(book(agent, none), QStringList());
        // A debt below zero is money the family is owed. It cannot be an opening with a negative
        // amount, so it is entered as a payment of 400 leaving -400.
        const QString credit = addFamily(agent, -400);
        QCOMPARE(book(agent, credit), QStringList{"payment|400|-400|today|"});
        // The card number 77 is what the query below finds the family by; those made by addFamily
        // all carry 1.
        const QJsonObject args{{"p_new", QJsonArray{QJsonObject{{"user_id", agent.id},
                                                                {"headOfHouseholdName", "مستورد"},
                                                                {"rationCardNumber", "77"},
                                                                {"debt_amount", 12000}}}},
                               {"p_updates", QJsonArray{}}};
        QCOMPARE(as(agent, "POST", "/rest/v1/rpc/import_families",
                    QJsonDocument(args).toJson(QJsonDocument::Compact))
                     .status,
                 200);
        const QJsonArray imported =
            as(agent, "GET", "/rest/v1/subscribers?select=id&rationCardNumber=eq.77").json().toArray();
        QCOMPARE(book(agent, imported.at(0).toObject().value("id").toString()),
                 QStringList{"opening|12000|12000|today|"});
    }

    // What the book's entries say of who wrote them, and that they are in
    // the change record beside the family's own change; a family deleted
    // takes its book with it.
    void entriesNameTheirWriterAndGoWithTheirFamily()
    {
        const QString family = addFamily(agent, 100);
        QVERIFY(pay(agent, family, "payment", 40).status == 200);
        const QJsonArray entries =
            as(agent, "GET", "/rest/v1/debt_entries?select=*&order=created_at.asc").json().toArray();
        // The opening of 100 and the payment of 40. No family filter is needed, as this is the
        // only family in the backend.
        QCOMPARE(entries.size(), 2);
        for (const QJsonValue &v : entries) {
            QCOMPARE(v.toObject().value("actor_id").toString(), agent.id);
            QCOMPARE(v.toObject().value("installation_id").toString(), QString::fromLatin1(kInstallation));
            QCOMPARE(v.toObject().value("user_id").toString(), agent.id);
        }
        const QJsonArray recorded =
            as(agent, "GET", "/rest/v1/change_log?select=table_name,action,row_id&table_name=eq.debt_entries")
                .json()
                .toArray();
        QCOMPARE(recorded.size(), 2);
        for (const QJsonValue &v : recorded)
            QCOMPARE(v.toObject().value("action").toString(), QStringLiteral("insert"));
        // The other agent sees none of it.
        QCOMPARE(as(other, "GET", "/rest/v1/debt_entries?select=id").json().toArray().size(), 0);
        QCOMPARE(as(agent, "DELETE", "/rest/v1/subscribers?id=eq." + family.toUtf8()).status, 200);
        QCOMPARE(as(agent, "GET", "/rest/v1/debt_entries?select=id").json().toArray().size(), 0);
        // The change record must still pass its own check after the delete took the entries away
        // with the family.
        QCOMPARE(as(agent, "POST", "/rest/v1/rpc/check_change_log", "{}").json().toObject().value("ok"),
                 QJsonValue(true));
    }

    // Nobody adds, changes or removes an entry through the tables.
    void entriesAreNotWrittenThroughTheTables()
    {
        const QString family = addFamily(agent, 100);
        const QString entry = as(agent, "GET", "/rest/v1/debt_entries?select=id")
                                  .json()
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value("id")
                                  .toString();
        // If this were accepted it would settle the whole debt of 100, so the balance check at the
        // end would notice it.
        const QByteArray row =
            "{\"subscriber_id\":\"" + family.toUtf8() +
            "\",\"kind\":\"payment\",\"amount\":100,\"balance_after\":0,\"entry_date\":\"2027-01-02\"}";
        // The three ways a table can be written, each aimed at the family's real entry or at a new
        // one beside it.
        const struct
        {
            const char *method;
            QByteArray path;
            QByteArray body;
        } writes[] = {
            {"POST", "/rest/v1/debt_entries", row},
            {"PATCH", "/rest/v1/debt_entries?id=eq." + entry.toUtf8(), R"({"amount":1})"},
            {"DELETE", "/rest/v1/debt_entries?id=eq." + entry.toUtf8(), {}},
        };
        for (const auto &w : writes) {
            const Reply r = as(agent, w.method, w.path, w.body);
            // The status and the code are both checked: 42501 is PostgreSQL's code for
            // insufficient privilege, so a refusal for some other reason, such as a malformed row,
            // does not pass.
            QVERIFY2(r.status == 403, w.method);
            QCOMPARE(r.json().toObject().value("code").toString(), QStringLiteral("42501"));
        }
        QCOMPARE(book(agent, family), QStringList{"opening|100|100|today|"});
        QCOMPARE(number(debtOf(agent, family)), QStringLiteral("100"));
    }

    // A debt past what the book counts (10^12 dinars) is refused whole, the
    // family's row with it, as is such a payment or charge.
    void debtsPastWhatTheBookCounts()
    {
        const QString family = addFamily(agent, 100);
        // One figure far beyond the limit and one only twice it, so both an absurd number and a
        // plausible slip are covered. 22003 is PostgreSQL's code for a numeric value out of range.
        for (const QByteArray &body :
             {QByteArray(R"({"debt_amount":1e300})"), QByteArray(R"({"debt_amount":2e12})")}) {
            const Reply r = as(agent, "PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(), body);
            QCOMPARE(r.status, 400);
            QCOMPARE(r.json().toObject().value("code").toString(), QStringLiteral("22003"));
        }
        QCOMPARE(pay(agent, family, "charge", 5e12).json().toObject().value("code").toString(),
                 QStringLiteral("22003"));
        // None of the three refused requests may leave a trace: the debt is still 100 and the
        // opening is still the only entry.
        QCOMPARE(number(debtOf(agent, family)), QStringLiteral("100"));
        QCOMPARE(book(agent, family), QStringList{"opening|100|100|today|"});
    }

    // Two computers at once: payments made together all count, and debt
    // cards saved together each leave the entry of what they changed, so the
    // book still sums to whichever debt was saved last.
    void twoComputersAtOnce()
    {
        const QString family = addFamily(agent, 10000);
        constexpr int kWriters = 8;
        std::vector<std::thread> writers;
        // Sized before the threads start and never grown. Each thread writes only the slot of its
        // own index, which is why no lock is used.
        QList<int> statuses(2 * kWriters);
        // Eight payments and eight card saves, interleaved. The odd indexes save 20001, 20003 and
        // so on up to 20015, so no two cards save the same figure.
        for (int i = 0; i < 2 * kWriters; ++i)
            writers.emplace_back([&, i] {
                // Every thread opens a client of its own, so the requests reach the server side by
                // side instead of queuing on one connection.
                HttpClient http(b->url());
                const QList<QPair<QByteArray, QByteArray>> headers = {
                    {"apikey", b->anonKey()},
                    {"Authorization", "Bearer " + agent.accessToken.toUtf8()},
                    {"Content-Type", "application/json"}};
                // Even: a payment of 100; odd: the debt card saving a figure of its own.
                statuses[i] =
                    i % 2 == 0
                        ? http.request("POST", "/rest/v1/rpc/add_debt_entry", headers,
                                       "{\"p_subscriber_id\":\"" + family.toUtf8() +
                                           "\",\"p_kind\":\"payment\",\"p_amount\":100,\"p_date\":null,\"p_"
                                           "note\":null}")
                              .status
                        : http.request("PATCH", "/rest/v1/subscribers?id=eq." + family.toUtf8(), headers,
                                       "{\"debt_amount\":" + QByteArray::number(20000 + i) + "}")
                              .status;
            });
        // All threads are joined before the first check. A failing QVERIFY returns from the
        // function, and destroying a thread that is still joinable ends the program.
        for (std::thread &t : writers)
            t.join();
        for (int i = 0; i < statuses.size(); ++i)
            QVERIFY2(statuses[i] < 300, qPrintable(QString::number(i)));
        // Which request comes last is left to chance, so no fixed final debt can be expected, only
        // that the book agrees with it.
        QCOMPARE(unbalanced(agent, family), QString());
        const QStringList entries = book(agent, family);
        // Each payment is an entry of its own; a card's save moves the debt
        // by an amount no payment has.
        QCOMPARE(entries.filter(QRegularExpression(QStringLiteral("^payment\\|100\\|"))).size(), kWriters);
        // The opening, the eight payments and at least one entry from a card make ten.
        QVERIFY(entries.size() >= kWriters + 2);

        // Payments alone: every one counts.
        const QString paying = addFamily(agent, 5000);
        writers.clear();
        for (int i = 0; i < kWriters; ++i)
            writers.emplace_back([&] {
                // Statuses are not kept here: a refused payment would show in the final debt and
                // in the number of entries.
                HttpClient http(b->url());
                http.request(
                    "POST", "/rest/v1/rpc/add_debt_entry",
                    {{"apikey", b->anonKey()},
                     {"Authorization", "Bearer " + agent.accessToken.toUtf8()},
                     {"Content-Type", "application/json"}},
                    "{\"p_subscriber_id\":\"" + paying.toUtf8() +
                        "\",\"p_kind\":\"payment\",\"p_amount\":250,\"p_date\":null,\"p_note\":null}");
            });
        for (std::thread &t : writers)
            t.join();
        // 5000 less eight times 250 is 3000. Two payments working from the same old balance would
        // lose one and leave the debt higher.
        QCOMPARE(number(debtOf(agent, paying)), QString::number(5000 - kWriters * 250));
        QCOMPARE(book(agent, paying).size(), kWriters + 1);
        QCOMPARE(unbalanced(agent, paying), QString());
    }

    // The import of an export file (the server's --import): the families'
    // debts as the file has them open or move their books.
    void theImportOfAnExportKeepsTheBook()
    {
        // One family is already in the database with a debt of 300, and the other exists only in
        // the file, so both ways an import can meet a family are covered.
        const QString kept = addFamily(agent, 300);
        const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("export.json"));
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write("{\"format\":\"sunbulon-export\",\"version\":1,\"created_at\":\"2027-01-01T10:00:00Z\","
                  "\"user_id\":\"x\",\"tables\":{\n\"subscribers\":[\n");
        out.write("{\"id\":\"" + kept.toUtf8() +
                  "\",\"headOfHouseholdName\":\"عائلة\",\"debt_amount\":1000,"
                  "\"createdAt\":\"2026-12-01T00:00:00Z\"},\n");
        out.write("{\"id\":\"" + fresh.toUtf8() +
                  "\",\"headOfHouseholdName\":\"جديدة\",\"debt_amount\":450.5,"
                  "\"createdAt\":\"2026-12-01T00:00:00Z\"}\n");
        out.write("]}}\n");
        // Closed before the import so that buffered text is on disk when the server opens the file
        // by name.
        out.close();
        QString error;
        QVERIFY2(b->server().importExport(file, agent.id, &error), qPrintable(error));
        // The known family gets a charge of 700 for the step from 300 to 1000, not a second
        // opening, while the new one opens at 450.5. Both are dated today, not by the createdAt in
        // the file.
        QCOMPARE(book(agent, kept), (QStringList{"opening|300|300|today|", "charge|700|1000|today|"}));
        QCOMPARE(book(agent, fresh), QStringList{"opening|450.5|450.5|today|"});
        QCOMPARE(as(agent, "POST", "/rest/v1/rpc/check_change_log", "{}").json().toObject().value("ok"),
                 QJsonValue(true));
    }
};

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is declared
// in this source file and not in a header.
QTEST_MAIN(ServerDebt)
#include "tst_server_debt.moc"
