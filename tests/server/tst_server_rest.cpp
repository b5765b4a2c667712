// REST, RPC and function scenarios against the real backend: status, body,
// and the change events each agent's realtime connection receives. Refused
// requests come first; each must change nothing and fire no event.

#include "ServerFixture.h"

#include <QTest>

// Sends requests to one shared backend and compares the answers, and the events on two standing
// realtime connections, with a table of expectations. The fixture makes the same set of rows for
// both agents and keeps their ids under tags, which fill() puts into paths, bodies and expected
// fragments. Scenarios run in the order listed against the same database, so later rows build on
// what earlier ones stored or left alone. A test that writes as A or B must also take the events
// it caused, or they would count against the next test.
class ServerRest : public QObject
{
    Q_OBJECT

    std::unique_ptr<Backend> b;
    Agent A, B;
    // Maps a tag such as A or A.item to the id the backend gave. It is filled in initTestCase and
    // not changed afterwards.
    QMap<QString, QString> ids;
    // Both stay joined for the whole run, so events pile up here until a test takes them.
    std::unique_ptr<RealtimeClient> rtA, rtB;

    // Puts ids in place of tags: {A.item} becomes that item's id. The closing brace is part of the
    // match, so {A} does not touch {A.item}, and JSON braces are left alone because they enclose
    // no known tag. A misspelt tag stays in the text as it is.
    QByteArray fill(QString s) const
    {
        for (auto it = ids.begin(); it != ids.end(); ++it)
            s.replace('{' + it.key() + '}', it.value());
        return s.toUtf8();
    }

private Q_SLOTS:
    void initTestCase()
    {
        b = std::make_unique<Backend>();
        A = b->signUp(QStringLiteral("agent.a@example.com"));
        B = b->signUp(QStringLiteral("agent.b@example.com"));
        QVERIFY(!A.id.isEmpty() && !B.id.isEmpty());
        ids["A"] = A.id;
        ids["B"] = B.id;
        // Both agents get the same rows, so a request that crosses from one to the other has a
        // real target. The order follows the references: the contractor before the family that
        // names it, then the ration, then the delivery that needs both family and ration.
        for (auto [tag, agent] : {std::pair{QStringLiteral("A"), &A}, std::pair{QStringLiteral("B"), &B}}) {
            const QString uid = agent->id;
            ids[tag + ".item"] = b->insert(
                *agent, "items",
                {{"user_id", uid}, {"name", "طحين"}, {"adultQuota", 9}, {"childQuota", 9}, {"unit", "كيلو"}});
            ids[tag + ".contractor"] =
                b->insert(*agent, "contractors", {{"user_id", uid}, {"name", "مقاول"}});
            ids[tag + ".family"] = b->insert(*agent, "subscribers",
                                             {{"user_id", uid},
                                              {"headOfHouseholdName", "علي " + tag},
                                              {"familyMembers", QJsonArray{"فرد 1"}},
                                              {"status", "active"},
                                              {"contractor_id", ids[tag + ".contractor"]}});
            ids[tag + ".ration"] = b->insert(
                *agent, "rations",
                {{"user_id", uid},
                 {"rationNumber", "1"},
                 {"yearMonth", "2026-12"},
                 {"rationDate", "2026-12-01T00:00:00.000"},
                 {"items_snapshot", QJsonObject{{ids[tag + ".item"], QJsonObject{{"name", "طحين"}}}}}});
            ids[tag + ".delivery"] = b->insert(*agent, "monthly_deliveries",
                                               {{"subscriber_id", ids[tag + ".family"]},
                                                {"ration_id", ids[tag + ".ration"]},
                                                {"yearMonth", "2026-12"},
                                                {"deliveredItems", QJsonObject{}}});
        }
        // An empty id would turn a filter such as id=eq.{A.item} into one that matches nothing,
        // and many refusals would then seem to hold. The run stops here instead.
        for (const QString &v : std::as_const(ids))
            QVERIFY2(!v.isEmpty(), "fixture row missing");

        // One unfiltered binding for each table, the same for both agents: what each connection
        // receives is then decided by its token, and a row shown to the wrong agent appears in
        // that agent's count.
        QJsonArray everything;
        for (const char *t : {"subscribers", "items", "rations", "monthly_deliveries", "contractors",
                              "profiles", "notifications"})
            everything.append(QJsonObject{{"event", "*"}, {"schema", "public"}, {"table", t}});
        // The connections are opened after the fixture rows are stored, so those inserts are not
        // counted in the first scenario.
        rtA = std::make_unique<RealtimeClient>(b->url(), b->anonKey());
        rtB = std::make_unique<RealtimeClient>(b->url(), b->anonKey());
        QCOMPARE(rtA->join("realtime:a", everything, A.accessToken.toUtf8()).value("status").toString(),
                 "ok");
        QCOMPARE(rtB->join("realtime:b", everything, B.accessToken.toUtf8()).value("status").toString(),
                 "ok");
    }

    void scenarios_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("who");     // A, B, anon, none, badkey, forged, algnone, expired
        QTest::addColumn<QString>("headers"); // "Name: value|Name: value"
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // Searched for inside the body, not compared with it. Refusals give the error code, while
        // reads often give the full array with its brackets, which also pins the number and order
        // of rows.
        QTest::addColumn<QString>("fragment");
        QTest::addColumn<int>("eventsA");
        QTest::addColumn<int>("eventsB");

        const QString rep = QStringLiteral("Prefer: return=representation");
        const QString single = QStringLiteral("Accept: application/vnd.pgrst.object+json");
        const QString merge = QStringLiteral("Prefer: resolution=merge-duplicates");
        // The event counts default to 0 and are still checked, so a refused row that leaves them
        // out asserts that neither agent heard of a change.
        auto row = [](const char *name, QByteArray m, QString path, QString who, QString headers,
                      QString body, int status, QString fragment, int ea = 0, int eb = 0) {
            QTest::newRow(name) << m << path << who << headers << body << status << fragment << ea << eb;
        };

        // Refused: bad keys and tokens.
        row("no apikey", "GET", "/rest/v1/items?select=*", "none", {}, {}, 401, "No API key found");
        // The bearer in this row is the genuine public key, so the refusal has to come from the
        // check on the apikey header.
        row("apikey from another install", "GET", "/rest/v1/items?select=*", "badkey", {}, {}, 401,
            "Invalid API key");
        row("bearer signed with another secret", "GET", "/rest/v1/items?select=*", "forged", {}, {}, 401,
            "PGRST301");
        row("bearer with alg none", "GET", "/rest/v1/items?select=*", "algnone", {}, {}, 401, "PGRST301");
        // Here the signature is good and the time has run out, which has a code of its own, apart
        // from the one for a token that fails verification.
        row("expired bearer", "GET", "/rest/v1/items?select=*", "expired", {}, {}, 401, "PGRST303");
        row("forged bearer cannot write", "POST", "/rest/v1/items", "forged", {}, "{\"name\":\"x\"}", 401,
            "PGRST301");
        // Refused: requests the schema does not allow.
        row("unknown table", "GET", "/rest/v1/secrets?select=*", "A", {}, {}, 404, "PGRST205");
        row("unknown filter column", "GET", "/rest/v1/items?nope=eq.1", "A", {}, {}, 400, "42703");
        row("unknown select column", "GET", "/rest/v1/items?select=id,nope", "A", {}, {}, 400, "42703");
        row("unknown operator", "GET", "/rest/v1/items?name=xx.1", "A", {}, {}, 400, "PGRST100");
        row("embedded resource", "GET", "/rest/v1/items?select=*,rations(*)", "A", {}, {}, 400, "PGRST100");
        row("unbalanced or", "GET", "/rest/v1/items?or=(name.eq.a", "A", {}, {}, 400, "PGRST100");
        // The list alone is 80,000 characters, 40,000 times two, so the request is turned away for
        // the size of its head before the filter matters.
        row("request head too large", "GET", "/rest/v1/items?id=in.(" + QString("x,").repeated(40000) + "y)",
            "A", {}, {}, 431, "");
        row("number filter on text", "GET", "/rest/v1/items?adultQuota=gt.abc", "A", {}, {}, 400, "22P02");
        row("malformed json", "POST", "/rest/v1/items", "A", {}, "{\"name\":", 400, "PGRST102");
        row("string for a number", "POST", "/rest/v1/items", "A", {},
            "{\"name\":\"x\",\"adultQuota\":\"abc\"}", 400, "22P02");
        row("object for a text", "POST", "/rest/v1/items", "A", {}, "{\"name\":{\"a\":1}}", 400, "22P02");
        row("unknown body column", "POST", "/rest/v1/items", "A", {}, "{\"nam\":\"x\"}", 400, "PGRST204");
        row("array of non-objects", "POST", "/rest/v1/items", "A", {}, "[1,2]", 400, "PGRST102");
        // A PATCH or DELETE with no filter would reach every row the agent owns, so both are
        // refused outright.
        row("update without filter", "PATCH", "/rest/v1/items", "A", {}, "{\"name\":\"x\"}", 400, "21000");
        row("delete without filter", "DELETE", "/rest/v1/items", "A", {}, {}, 400, "21000");
        // The id is taken and no merge is asked for, so this is a conflict. The same id sent with
        // merge-duplicates goes down the upsert path, tried further down by B.
        row("duplicate id", "POST", "/rest/v1/items", "A", {}, "{\"id\":\"{A.item}\",\"name\":\"x\"}", 409,
            "23505");
        // Names may repeat, so there is no unique key on name for the upsert to match against.
        row("upsert on an unknown key", "POST", "/rest/v1/items?on_conflict=name", "A", merge,
            "{\"name\":\"x\"}", 400, "42P10");
        // The object form of the answer needs exactly one row, so an empty result is an error here
        // where a plain read would answer with an empty list.
        row("single with no row", "GET", "/rest/v1/items?id=eq.none", "A", single, {}, 406, "PGRST116");
        // The first element is valid and the second is not. The batch must fail as one: no event
        // for the first, and no item named ok left behind, which the limit and offset row below
        // would notice.
        row("second insert in a batch fails", "POST", "/rest/v1/items", "A", {},
            "[{\"name\":\"ok\"},{\"name\":\"bad\",\"childQuota\":\"x\"}]", 400, "22P02");
        // Refused: another agent's rows, by every path.
        row("B inserts a row for A", "POST", "/rest/v1/items", "B", {},
            "{\"user_id\":\"{A}\",\"name\":\"x\"}", 403, "42501");
        // The row is B's before the change and would be A's after it, so the new values have to be
        // checked as well as the old owner.
        row("B moves his row to A", "PATCH", "/rest/v1/items?id=eq.{B.item}", "B", {},
            "{\"user_id\":\"{A}\"}", 403, "42501");
        // A row B may not see is treated as absent, so the update succeeds on nothing instead of
        // being forbidden. The representation is asked for so that the empty list can be checked.
        row("B updates A's row", "PATCH", "/rest/v1/items?id=eq.{A.item}", "B", rep, "{\"name\":\"x\"}", 200,
            "[]");
        row("B deletes A's row", "DELETE", "/rest/v1/items?id=eq.{A.item}", "B", rep, {}, 200, "[]");
        row("B reads A's rows", "GET", "/rest/v1/items?user_id=eq.{A}", "B", {}, {}, 200, "[]");
        row("B reads A's profile", "GET", "/rest/v1/profiles?id=eq.{A}", "B", {}, {}, 200, "[]");
        row("B reads A's deliveries", "GET", "/rest/v1/monthly_deliveries?ration_id=eq.{A.ration}", "B", {},
            {}, 200, "[]");
        row("B updates A's profile", "PATCH", "/rest/v1/profiles?id=eq.{A}", "B", rep,
            "{\"full_name\":\"x\"}", 200, "[]");
        // The ration is B's own and the family is A's, so checking the ration alone would let this
        // through.
        row("B delivers to A's family", "POST", "/rest/v1/monthly_deliveries", "B", {},
            "{\"subscriber_id\":\"{A.family}\",\"ration_id\":\"{B.ration}\",\"yearMonth\":\"2026-12\","
            "\"deliveredItems\":{}}",
            403, "42501");
        // A's fixture delivery already holds this pair, so the request would take the update side
        // of the upsert and overwrite it.
        row("B upserts over A's delivery", "POST",
            "/rest/v1/monthly_deliveries?on_conflict=subscriber_id,ration_id", "B", merge,
            "{\"subscriber_id\":\"{A.family}\",\"ration_id\":\"{A.ration}\",\"yearMonth\":\"2026-12\","
            "\"deliveredItems\":{}}",
            403, "42501");
        // The body names B as owner and would pass as a new row. What must stop it is the stored
        // row with that id, which is A's.
        row("B upserts over A's item id", "POST", "/rest/v1/items?on_conflict=id", "B", merge,
            "{\"id\":\"{A.item}\",\"user_id\":\"{B}\",\"name\":\"x\"}", 403, "42501");
        // A contractor of another agent is answered like one that does not exist, with the foreign
        // key error.
        row("B links a family to A's contractor", "PATCH", "/rest/v1/subscribers?id=eq.{B.family}", "B", {},
            "{\"contractor_id\":\"{A.contractor}\"}", 409, "23503");
        row("B names A's ration in a notice to his own family", "POST", "/rest/v1/family_notices", "B", {},
            "{\"subscriber_id\":\"{B.family}\",\"ration_id\":\"{A.ration}\",\"kind\":\"ration_arrived\","
            "\"channel\":\"whatsapp\",\"message\":\"x\"}",
            403, "42501");
        // The status is the same as for a delete that worked. That nothing was deleted shows in
        // the absence of an event and in the later read of A's contractors.
        row("B deletes A's contractor", "DELETE", "/rest/v1/contractors?id=eq.{A.contractor}", "B", {}, {},
            204, "");
        // The user id in the arguments must be that of the token, so naming another agent is
        // refused before the ration is looked at.
        row("B calls the procedure as A", "POST", "/rest/v1/rpc/get_filtered_subscribers", "B", {},
            "{\"filter_option\":\"delivered\",\"current_user_id\":\"{A}\",\"p_ration_id\":\"{A.ration}\"}",
            403, "42501");
        // Here B gives his own id and passes that check. His own family has no delivery for A's
        // ration, yet it is not listed as undelivered: a ration that is not his yields nothing.
        row("B asks about A's ration", "POST", "/rest/v1/rpc/get_filtered_subscribers", "B", {},
            "{\"filter_option\":\"not_delivered\",\"current_user_id\":\"{B}\",\"p_ration_id\":\"{A.ration}"
            "\"}",
            200, "[]");
        row("procedure with a bad option", "POST", "/rest/v1/rpc/get_filtered_subscribers", "A", {},
            "{\"filter_option\":\"all\",\"current_user_id\":\"{A}\",\"p_ration_id\":\"{A.ration}\"}", 400,
            "22023");
        // A procedure is looked up by its name together with its arguments, so a missing one is
        // answered as a procedure not found, not as a bad value.
        row("procedure missing an argument", "POST", "/rest/v1/rpc/get_filtered_subscribers", "A", {},
            "{\"filter_option\":\"delivered\",\"current_user_id\":\"{A}\"}", 404, "PGRST202");
        row("unknown procedure", "POST", "/rest/v1/rpc/drop_everything", "A", {}, "{}", 404, "PGRST202");
        // The public key is a valid token without rights to the table. It gets 401 where a
        // signed-in agent lacking a right gets 403, with the same code in the body.
        row("public key reads nothing", "GET", "/rest/v1/subscribers?select=*", "anon", {}, {}, 401, "42501");
        row("public key reads no notification", "GET", "/rest/v1/notifications?select=*", "anon", {}, {}, 401,
            "42501");
        row("public key changes nothing", "PATCH", "/rest/v1/items?id=eq.{A.item}", "anon", {},
            "{\"name\":\"x\"}", 401, "42501");
        row("public key cannot insert", "POST", "/rest/v1/items", "anon", {}, "{\"name\":\"x\"}", 401,
            "42501");
        row("public key cannot call the procedure", "POST", "/rest/v1/rpc/get_filtered_subscribers", "anon",
            {},
            "{\"filter_option\":\"delivered\",\"current_user_id\":\"{A}\",\"p_ration_id\":\"{A.ration}\"}",
            401, "42501");
        row("public key cannot read a snapshot entry", "POST", "/rest/v1/rpc/get_ration_subscriber_entry",
            "anon", {}, "{\"p_ration_id\":\"{A.ration}\",\"p_subscriber_id\":\"{A.family}\"}", 401, "42501");
        row("snapshot entry without the family argument", "POST", "/rest/v1/rpc/get_ration_subscriber_entry",
            "A", {}, "{\"p_ration_id\":\"{A.ration}\"}", 404, "PGRST202");
        // One argument too many fails the lookup just as one too few does in the row above.
        row("snapshot entry with an unknown argument", "POST", "/rest/v1/rpc/get_ration_subscriber_entry",
            "A", {},
            "{\"p_ration_id\":\"{A.ration}\",\"p_subscriber_id\":\"{A.family}\",\"p_user_id\":\"{A}\"}", 404,
            "PGRST202");
        row("snapshot entry asked with GET", "GET", "/rest/v1/rpc/get_ration_subscriber_entry", "A", {}, {},
            405, "PGRST101");
        // The procedure that writes is found like the others, whatever the method.
        row("merging asked with GET", "GET", "/rest/v1/rpc/merge_delivered_items", "A", {}, {}, 405,
            "PGRST101");
        // The argument is right, so the method is the one thing left to refuse.
        row("distribution asked with PUT", "PUT", "/rest/v1/rpc/get_ration_distribution", "A", {},
            "{\"p_ration_id\":\"{A.ration}\"}", 405, "PGRST101");
        row("merging without its rows", "POST", "/rest/v1/rpc/merge_delivered_items", "A", {}, "{}", 404,
            "PGRST202");
        row("public key cannot merge", "POST", "/rest/v1/rpc/merge_delivered_items", "anon", {},
            "{\"p_rows\":[]}", 401, "42501");
        row("public key cannot close a ration", "POST", "/rest/v1/rpc/close_ration", "anon", {},
            "{\"p_ration_id\":\"{A.ration}\"}", 401, "42501");
        row("public key cannot reopen a ration", "POST", "/rest/v1/rpc/reopen_ration", "anon", {},
            "{\"p_ration_id\":\"{A.ration}\",\"p_reason\":\"x\"}", 401, "42501");
        row("reopening without its reason", "POST", "/rest/v1/rpc/reopen_ration", "A", {},
            "{\"p_ration_id\":\"{A.ration}\"}", 404, "PGRST202");
        row("agents cannot write notifications", "POST", "/rest/v1/notifications", "A", {},
            "{\"title\":\"x\"}", 403, "42501");
        // The filter id=neq.x is there to get past the rule against unfiltered changes; without it
        // the answer would be 400 and prove nothing about rights. The delete below uses the same
        // one.
        row("agents cannot change notifications", "PATCH", "/rest/v1/notifications?id=neq.x", "A", {},
            "{\"title\":\"x\"}", 403, "42501");
        row("agents cannot delete notifications", "DELETE", "/rest/v1/notifications?id=neq.x", "A", {}, {},
            403, "42501");
        row("agents cannot delete their profile", "DELETE", "/rest/v1/profiles?id=eq.{A}", "A", {}, {}, 403,
            "42501");
        row("family status outside the three", "POST", "/rest/v1/subscribers", "A", {},
            "{\"status\":\"gone\"}", 400, "23514");
        row("ration date that is no date", "POST", "/rest/v1/rations", "A", {},
            "{\"yearMonth\":\"2026-12\",\"rationDate\":\"soon\"}", 400, "22007");
        // The name is sent as an explicit null, so a default cannot stand in for it.
        row("contractor without a name", "POST", "/rest/v1/contractors", "A", {}, "{\"name\":null}", 400,
            "23502");
        row("delete-user needs a session", "POST", "/functions/v1/delete-user", "anon", {}, {}, 401, "error");
        // Read after B and the public key have tried to rename, take over and delete this item;
        // the fixture's name must still be there. It has to come before the row where A renames
        // it.
        row("A's rows are untouched", "GET", "/rest/v1/items?id=eq.{A.item}&select=name", "A", {}, {}, 200,
            "[{\"name\":\"طحين\"}]");
        row("A's contractor is still there", "GET", "/rest/v1/contractors?select=id", "A", {}, {}, 200,
            "{A.contractor}");

        // Accepted.
        row("A inserts and gets the row back", "POST", "/rest/v1/items?select=name,unit", "A", rep,
            "{\"user_id\":\"{A}\",\"name\":\"سكر\",\"adultQuota\":2,\"childQuota\":1.5,\"unit\":\"كيلو\"}",
            201, "[{\"name\":\"سكر\",\"unit\":\"كيلو\"}]", 1, 0);
        row("A inserts without return", "POST", "/rest/v1/contractors", "A", {},
            "{\"user_id\":\"{A}\",\"name\":\"ب\"}", 201, "", 1, 0);
        // The columns parameter carries quoted names, with %22 for the quote. Events are counted
        // by row, so one request with two items gives two, and the answer keeps the order sent.
        row("A inserts two rows", "POST", "/rest/v1/items?columns=%22user_id%22,%22name%22&select=name", "A",
            rep, "[{\"user_id\":\"{A}\",\"name\":\"رز\"},{\"user_id\":\"{A}\",\"name\":\"زيت\"}]", 201,
            "[{\"name\":\"رز\"},{\"name\":\"زيت\"}]", 2, 0);
        // The brackets and commas arrive percent-encoded and must be decoded before the filter is
        // parsed. The last %29 of the status list is split over two literals, which the compiler
        // joins.
        row("A filters with in, or and order", "GET",
            "/rest/v1/"
            "subscribers?select=id,%22headOfHouseholdName%22&user_id=eq.{A}&status=in.%28active%2Csuspended%"
            "29"
            "&or=%28contractor_id.is.null%2Ccontractor_id.eq.{A.contractor}%29&order=headOfHouseholdName.asc."
            "nullslast",
            "A", {}, {}, 200, "{A.family}");
        // A null unit is neither equal nor unequal to anything, as in SQL.
        row("not and neq filters", "GET",
            "/rest/v1/items?select=name&name=not.in.(طحين,رز)&unit=neq.لتر&order=name.desc", "A", {}, {}, 200,
            "[{\"name\":\"سكر\"}]");
        // Two conditions on one column must both hold: the fixture item's 9 fails lt.9, while the
        // 2 of the item inserted above passes both.
        row("numeric comparison", "GET", "/rest/v1/items?select=name&adultQuota=gte.2&adultQuota=lt.9", "A",
            {}, {}, 200, "[{\"name\":\"سكر\"}]");
        // A has four items by now, the fixture's and three inserted above, and the second by name
        // is expected. An ok left from the failed batch would sort first and shift the answer by
        // one.
        row("limit and offset", "GET", "/rest/v1/items?select=name&order=name.asc&limit=1&offset=1", "A", {},
            {}, 200, "[{\"name\":\"زيت\"}]");
        row("single object", "GET", "/rest/v1/profiles?select=id&id=eq.{A}", "A", single, {}, 200,
            "{\"id\":\"{A}\"}");
        row("A updates a row", "PATCH", "/rest/v1/items?id=eq.{A.item}", "A", {}, "{\"name\":\"طحين صفر\"}",
            204, "", 1, 0);
        // The pair exists from the fixture, so this updates it, still with 201 and a single event.
        // The conflict columns are joined by %2C+, a comma and a space, so the names must be
        // trimmed. The bar between the two Prefer values makes two headers.
        row("A upserts his delivery", "POST",
            "/rest/v1/monthly_deliveries?on_conflict=subscriber_id%2C+ration_id&select=deliveredItems", "A",
            merge + "|" + rep,
            "{\"subscriber_id\":\"{A.family}\",\"ration_id\":\"{A.ration}\",\"yearMonth\":\"2026-12\","
            "\"deliveredItems\":{\"{A.item}\":true}}",
            201, "[{\"deliveredItems\":{\"{A.item}\":true}}]", 1, 0);
        // The keys are out of alphabetical order and the numbers end in zeros. Reading and
        // rewriting the object could sort the keys or turn 2.50 into 2.5, and the fragment is
        // matched byte for byte.
        row("JSON columns keep their bytes", "POST", "/rest/v1/rations?select=itemQuantities", "A", rep,
            "{\"user_id\":\"{A}\",\"yearMonth\":\"2026-11\",\"rationDate\":\"2026-11-01T00:00:00.000\","
            "\"itemQuantities\":{\"z\":1,\"a\":2.50,\"m\":10.0}}",
            201, "[{\"itemQuantities\":{\"z\":1,\"a\":2.50,\"m\":10.0}}]", 1, 0);
        // Compared as text, 2026-11-01T00:00:00 would sort before the same time written with .000
        // and fail gte. The upper bound is a bare date, meaning midnight, which leaves out the
        // fixture's ration of exactly that moment.
        row("ration dates compare as times", "GET",
            "/rest/v1/"
            "rations?select=rationDate&rationDate=gte.2026-11-01T00:00:00.000&rationDate=lt.2026-12-01",
            "A", {}, {}, 200, "[{\"rationDate\":\"2026-11-01T00:00:00\"}]");
        // Placed after the upsert, which gave A's delivery for this ration its first item; the
        // fixture had left it empty.
        row("A's procedure call", "POST", "/rest/v1/rpc/get_filtered_subscribers", "A", {},
            "{\"filter_option\":\"delivered\",\"current_user_id\":\"{A}\",\"p_ration_id\":\"{A.ration}\"}",
            200, "{A.family}");
        // Two events: the contractor's delete and the update of the one family linked to it, whose
        // contractor_id becomes null. The next row reads that null back.
        row("deleting a contractor unlinks its families", "DELETE",
            "/rest/v1/contractors?id=eq.{A.contractor}", "A", {}, {}, 204, "", 2, 0);
        row("the family has no contractor", "GET",
            "/rest/v1/subscribers?select=contractor_id&id=eq.{A.family}", "A", {}, {}, 200,
            "[{\"contractor_id\":null}]");
    }

    void scenarios()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, who);
        QFETCH(QString, headers);
        QFETCH(QString, body);
        QFETCH(int, status);
        QFETCH(QString, fragment);
        QFETCH(int, eventsA);
        QFETCH(int, eventsB);

        const QByteArray secret = b->secret();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The claims name A, so a server that skipped the signature or the expiry would serve A's
        // rows and the scenario would fail on its status.
        QJsonObject claims{{"sub", A.id}, {"role", "authenticated"}, {"exp", now + 600}};
        QByteArray apikey = b->anonKey(), token;
        if (who == "A")
            token = A.accessToken.toUtf8();
        else if (who == "B")
            token = B.accessToken.toUtf8();
        else if (who == "anon" || who == "none")
            token = b->anonKey();
        else if (who == "badkey") {
            token = b->anonKey();
            // Well formed and unexpired, with a role the server knows; the signing key is what
            // makes it foreign.
            apikey = makeToken(QByteArray(32, 'k'), {{"role", "anon"}, {"exp", now + 600}});
        } else if (who == "forged")
            token = makeToken(QByteArray(32, 'x'), claims);
        else if (who == "algnone")
            token = makeToken({}, claims, "none");
        else if (who == "expired") {
            claims["exp"] = now - 10;
            token = makeToken(secret, claims);
        }

        QList<QPair<QByteArray, QByteArray>> h;
        // The none case still sends the public key as its bearer, so the missing apikey header is
        // what gets refused.
        if (who != "none")
            h.append(qMakePair(QByteArray("apikey"), apikey));
        h.append(qMakePair(QByteArray("Authorization"), "Bearer " + token));
        if (!body.isEmpty())
            h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        for (const QString &line : headers.split('|', Qt::SkipEmptyParts)) {
            // The split is at the first colon, so a header value may contain more of them.
            qsizetype c = line.indexOf(':');
            h.append({line.left(c).toUtf8(), line.mid(c + 1).trimmed().toUtf8()});
        }
        // A new client for each scenario, so a connection the server drops after a refusal cannot
        // affect the next.
        HttpClient http(b->url());
        Reply r = http.request(method, fill(path), h, fill(body));
        QVERIFY2(r.status == status, r.body.constData());
        // The fragment goes through fill() too, since expected bodies hold tags such as
        // {A.family}.
        QVERIFY2(r.body.contains(fill(fragment)), r.body.constData());

        // Both connections are synced and emptied even when no event is expected. A check that
        // fails above returns before this point, and its events then count in the next scenario,
        // so the first failure is the one to read.
        rtA->sync();
        rtB->sync();
        QCOMPARE(rtA->take("postgres_changes").size(), eventsA);
        QCOMPARE(rtB->take("postgres_changes").size(), eventsB);
    }

    void oversizeBodyIsRefused()
    {
        // One client serves both requests of this test; a new one for the second would say nothing
        // about the connection after the refusal.
        HttpClient http(b->url());
        QByteArray big = "{\"name\":\"" + QByteArray(33 * 1024 * 1024, 'a') + "\"}";
        Reply r = http.request(
            "POST", "/rest/v1/items",
            {{"apikey", b->anonKey()}, {"Authorization", "Bearer " + A.accessToken.toUtf8()}}, big);
        QCOMPARE(r.status, 413);
        // The connection stays usable after the refused body.
        r = http.request("GET", "/rest/v1/items?select=id&limit=1",
                         {{"apikey", b->anonKey()}, {"Authorization", "Bearer " + A.accessToken.toUtf8()}});
        QCOMPARE(r.status, 200);
        rtA->sync();
        QCOMPARE(rtA->take("postgres_changes").size(), 0);
    }

    // A list of more than a megabyte goes out in pieces as it is read, from
    // the second time the same statement runs: the same rows, in the same
    // order, with the same range and total as when it was sent whole.
    void longListStreamedAsRead_data()
    {
        QTest::addColumn<QByteArray>("query");
        QTest::addColumn<QByteArray>("range");
        QTest::newRow("every row") << QByteArray("select=*&order=name.asc") << QByteArray("0-2999/3000");
        // The range is counted from zero and includes its end. Offset 1500 with limit 2000 would
        // reach 3499 but stops at the last row, 2999. Those 1500 rows, each with 900 bytes of
        // padding, still exceed a megabyte.
        QTest::newRow("a page, counted")
            << QByteArray("select=id,name&order=name.desc&limit=2000&offset=1500")
            << QByteArray("1500-2999/3000");
    }

    void longListStreamedAsRead()
    {
        QFETCH(QByteArray, query);
        QFETCH(QByteArray, range);
        // A static runs once for both data rows; a second run would sign up the same address again
        // and add another 3000 rows to the expected total. The agent is separate so that its
        // inserts do not reach the connections of A and B.
        static const Agent c = [this] {
            Agent agent = b->signUp(QStringLiteral("agent.long@example.com"));
            QJsonArray rows;
            // 7919 shares no factor with 3000, so each number from 0 to 2999 occurs once, out of
            // order: 0000, 1919, 0838 and so on. The sort then has real work to do, and four
            // digits make text order agree with number order.
            for (int i = 0; i < 3000; ++i)
                rows.append(QJsonObject{
                    {"name", QStringLiteral("متعهد %1 ").arg((i * 7919) % 3000, 4, 10, QLatin1Char('0')) +
                                 QString(450, QChar(0x0628))}});
            const Reply r = b->call("POST", "/rest/v1/contractors", agent.accessToken.toUtf8(),
                                    QJsonDocument(rows).toJson(QJsonDocument::Compact));
            // QVERIFY returns without a value and cannot be used in a lambda that returns an
            // Agent, so a failed insert ends the run.
            if (r.status != 201)
                qFatal("contractors not inserted: %d", r.status);
            return agent;
        }();
        const QByteArray path = "/rest/v1/contractors?" + query;
        const QList<QPair<QByteArray, QByteArray>> counted = {{"Prefer", "count=exact"}};
        // The order of these two calls is the test: the first run of a statement is sent whole,
        // the second in pieces. Each data row has a query of its own, so each starts with a whole
        // answer.
        const Reply whole = b->call("GET", path, c.accessToken.toUtf8(), {}, counted);
        const Reply streamed = b->call("GET", path, c.accessToken.toUtf8(), {}, counted);
        QCOMPARE(whole.status, 200);
        QCOMPARE(streamed.status, 200);
        // Guards the test itself: a shorter list would not be streamed, and the comparison below
        // would be between two whole answers.
        QVERIFY(whole.body.size() > 1024 * 1024);
        QVERIFY(!whole.headers.contains("transfer-encoding"));
        QCOMPARE(streamed.headers.value("transfer-encoding"), QByteArray("chunked"));
        QCOMPARE(whole.headers.value("content-range"), range);
        QCOMPARE(streamed.headers.value("content-range"), range);
        QCOMPARE(streamed.body, whole.body);
        // The connection goes on serving after a streamed answer.
        QCOMPARE(b->call("GET", "/rest/v1/contractors?select=id&limit=1", c.accessToken.toUtf8()).status,
                 200);
    }

    // Upserts over B's fixture delivery with a body that leaves created_at out. Had the row been
    // replaced instead of updated, the column would have been filled anew.
    void upsertKeepsFirstCreatedAt()
    {
        const QByteArray path =
            fill("/rest/v1/"
                 "monthly_deliveries?select=created_at&subscriber_id=eq.{B.family}&ration_id=eq.{B.ration}");
        QString before = b->call("GET", path, B.accessToken.toUtf8())
                             .json()
                             .toArray()
                             .at(0)
                             .toObject()
                             .value("created_at")
                             .toString();
        QVERIFY(before.endsWith("+00:00"));
        Reply r = b->call("POST", "/rest/v1/monthly_deliveries?on_conflict=subscriber_id,ration_id",
                          B.accessToken.toUtf8(),
                          fill("[{\"subscriber_id\":\"{B.family}\",\"ration_id\":\"{B.ration}\","
                               "\"yearMonth\":\"2026-12\",\"deliveredItems\":{\"x\":true}}]"),
                          {{"Prefer", "resolution=merge-duplicates"}});
        QCOMPARE(r.status, 201);
        QCOMPARE(b->call("GET", path, B.accessToken.toUtf8())
                     .json()
                     .toArray()
                     .at(0)
                     .toObject()
                     .value("created_at")
                     .toString(),
                 before);
        // Takes the event of the upsert, one update for one row, so that it is not left waiting on
        // B's connection.
        rtB->sync();
        QCOMPARE(rtB->take("postgres_changes").size(), 1);
    }

    // Uses an agent made for this test, since A and B must outlive it: the last check reads A's
    // items to show that the deletion stopped at one account.
    void deleteUserRemovesEverything()
    {
        Agent c = b->signUp(QStringLiteral("agent.c@example.com"));
        QString family = b->insert(c, "subscribers", {{"user_id", c.id}, {"headOfHouseholdName", "س"}});
        QVERIFY(!family.isEmpty());
        // The request has no body; the bearer token alone says which account is to go.
        Reply r = b->call("POST", "/functions/v1/delete-user", c.accessToken.toUtf8());
        QCOMPARE(r.status, 200);
        // The deleted account's still unexpired token stores nothing more:
        // its session went with the account.
        Reply late = b->call("POST", "/rest/v1/subscribers", c.accessToken.toUtf8(),
                             "{\"user_id\":\"" + c.id.toUtf8() + "\",\"headOfHouseholdName\":\"x\"}");
        QCOMPARE(late.status, 401);
        // An error body is not an array and converts to an empty one, so this holds whether the
        // read is refused or finds no rows.
        QVERIFY(b->call("GET", "/rest/v1/subscribers?select=id", c.accessToken.toUtf8())
                    .json()
                    .toArray()
                    .isEmpty());
        Reply login = b->call("POST", "/auth/v1/token?grant_type=password", {},
                              "{\"email\":\"agent.c@example.com\",\"password\":\"secret123\"}");
        QCOMPARE(login.status, 400);
        // The other agents keep their rows.
        QVERIFY(b->call("GET", "/rest/v1/items?select=id", A.accessToken.toUtf8()).json().toArray().size() >
                0);
    }
};

// The runner takes the slots in the order declared, with initTestCase first, and calls a slot
// ending in _data to fill the table for the test it is named after.
QTEST_MAIN(ServerRest)
#include "tst_server_rest.moc"
