// The backend client against the real built-in backend: accounts and the
// stored session, the table operations the screens use, failures with the
// backend's own words, live lists (one change at a time, and across a backend
// restart) and the typed feeds and list model that follow them.

#include "Backend.h"
#include "Outcome.h"
#include "data/models/RecordReading.h"
#include "data/models/Subscriber.h"
#include "presentation/screens/subscribers/SubscriberListModel.h"
#include "services/LiveFeed.h"
#include "services/backend/SessionStore.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

using sb::Json;

namespace {

// Drives the backend client against a running backend and checks what the screens rely on:
// sessions, table calls, error texts, live lists, and the typed feed and list model on top of
// them. One server serves the whole run; a test usually signs up a new agent, writes rows for that
// agent, and compares the outcome with fixed lists or a fresh read. Calls are carried to their end
// by run(), whose result holds a value or an error, while live changes arrive through the event
// loop and are awaited with the QTRY macros. The helpers here turn rows, changes and records into
// short text, so a failed comparison shows names and positions.
QString s(const Json &v)
{
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString::fromStdString(v.dump());
}

// A missing column and a null both become "<null>" and are not skipped, so each name keeps the
// position of its row.
QStringList names(const Json &rows, const char *column = "name")
{
    QStringList out;
    for (const auto &r : rows)
        out.append(r.contains(column) && !r[column].is_null() ? s(r[column]) : QStringLiteral("<null>"));
    return out;
}

// Positions are part of the text: "updated 3 0" is a row that left index 3 and is now at index 0.
// An insert has only a new position, a removal only an old one.
QString describe(const sb::RowChange &c)
{
    switch (c.kind) {
    case sb::RowChange::Inserted:
        return QStringLiteral("inserted %1").arg(c.to);
    case sb::RowChange::Removed:
        return QStringLiteral("removed %1").arg(c.from);
    case sb::RowChange::Updated:
        return QStringLiteral("updated %1 %2").arg(c.from).arg(c.to);
    }
    return {};
}

// A signed-in agent's families, written the way the screens write them.
struct Families
{
    // Borrowed, not owned: the client has to outlive this helper.
    sb::SupabaseClient *c;
    std::string me;

    // The name is a Json and not a string so that a test can pass nullptr and store a family whose
    // name is null. The returned id is the handle for set() and drop().
    std::string add(const Json &name, const char *status = "active")
    {
        const auto r =
            run(c->from("subscribers")
                    .insert(Json{{"user_id", me}, {"headOfHouseholdName", name}, {"status", status}}, "id"));
        // QVERIFY returns without a value and so cannot be used in a function that returns one; a
        // failed preparation ends the whole run instead.
        if (r.error)
            qFatal("insert failed: %s", qPrintable(r.errorText()));
        // An insert answers with an array of rows, even for one row, and "id" was the column asked
        // for.
        return (*r.value)[0]["id"].get<std::string>();
    }
    void set(const std::string &id, const Json &values)
    {
        const auto r = run(c->from("subscribers").eq("id", id).update(values));
        if (r.error)
            qFatal("update failed: %s", qPrintable(r.errorText()));
    }
    void drop(const std::string &id)
    {
        const auto r = run(c->from("subscribers").eq("id", id).remove());
        if (r.error)
            qFatal("delete failed: %s", qPrintable(r.errorText()));
    }
    // A fresh full read in the backend's order.
    Json read()
    {
        // Same owner and same ascending name order as stream(), so the result can be compared with
        // a live list row by row. Changing the order in one place without the other would break
        // those comparisons.
        const auto r =
            run(c->from("subscribers").select().eq("user_id", me).order("headOfHouseholdName", true).get());
        if (r.error)
            qFatal("read failed: %s", qPrintable(r.errorText()));
        return *r.value;
    }
    // Describes to the live list the same rows that read() fetches: this agent's families, by
    // name.
    sb::LiveList *stream(QObject *owner)
    {
        sb::StreamSpec spec;
        spec.table = QStringLiteral("subscribers");
        spec.filterValue = QString::fromStdString(me);
        spec.orderColumn = QStringLiteral("headOfHouseholdName");
        return c->stream(spec, owner);
    }
};

QStringList familyNames(const QList<Subscriber> &list)
{
    QStringList out;
    for (const Subscriber &f : list)
        out << f.headOfHouseholdName;
    return out;
}

} // namespace

// Qt Test runs the slots in the order they are declared, all against the one server, and accounts
// made by one slot are still there for the next. A slot that stops the server therefore starts it
// again before it ends, and each one works with its own agent and its own storage key.
class TestClient : public QObject
{
    Q_OBJECT

    // Its own server: some tests stop and restart it.
    std::unique_ptr<support::Backend> backend;
    int accounts = 0;

    // A fresh agent, signed in on a fresh client.
    std::unique_ptr<sb::SupabaseClient> signedIn(QString *email = nullptr, const QString &key = {})
    {
        const QString mail = QStringLiteral("agent%1@example.com").arg(++accounts);
        // Without a key given, the client gets one from the same counter, such as "test-1", and
        // shares its stored session with nobody. A test that reopens a session passes a fixed key
        // and uses it again later.
        auto c = backend->newClient(key.isEmpty() ? QStringLiteral("test-%1").arg(accounts) : key, true);
        const auto up = run(c->auth()->signUp(mail, QStringLiteral("secret-pass-1")));
        if (up.error)
            qFatal("sign-up failed: %s", qPrintable(up.errorText()));
        // Sign-up may succeed without opening a session; the password sign-in covers that, so the
        // caller gets a signed-in client in either case.
        if (!c->auth()->currentSession()) {
            const auto in = run(c->auth()->signInWithPassword(mail, QStringLiteral("secret-pass-1")));
            if (in.error)
                qFatal("sign-in failed: %s", qPrintable(in.errorText()));
        }
        if (email)
            *email = mail;
        return c;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Moves the standard locations to test folders, so the user's own application data stays
        // untouched. It has to come before the first path is asked for.
        QStandardPaths::setTestModeEnabled(true);
        // A folder of this run's own: runs side by side keep their sessions apart.
        QCoreApplication::setApplicationName(
            QStringLiteral("sunbulon-client-test-%1").arg(QCoreApplication::applicationPid()));
        // The folder's path contains the application name, so the name must be set first. Emptying
        // it drops sessions left by an earlier run that had the same process id.
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
        backend = std::make_unique<support::Backend>(support::Backend::Own);
    }

    void cleanupTestCase()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void sessionSurvivesRestart()
    {
        QString email;
        QString userId;
        {
            // The client lives only in this block. Once it is destroyed, the stored session is the
            // only thing that can carry the sign-in over to the next client.
            auto c = signedIn(&email, QStringLiteral("restart"));
            userId = c->auth()->currentUserId();
            QVERIFY(!userId.isEmpty());
        }
        // Kept where only the user can read it (or in the credential store).
        const QString file = sb::SessionStore(QStringLiteral("restart"), true).filePath();
        // There is no such file when the session went to the credential store, and then there are
        // no permissions to check.
        if (QFile::exists(file)) {
            // Reading and writing by the owner are masked out, and nothing may remain: no access
            // for group or others, and no execute bit for anyone.
            QCOMPARE(QFile::permissions(file) &
                         ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner | QFile::WriteOwner),
                     QFileDevice::Permissions());
            // And so is the folder it is in.
            QCOMPARE(QFile::permissions(QFileInfo(file).absolutePath()) &
                         (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                          QFile::WriteOther | QFile::ExeOther),
                     QFileDevice::Permissions());
        }
        auto again = backend->newClient(QStringLiteral("restart"), true);
        // Restored before start() returned, announced to a new listener at once.
        QCOMPARE(again->auth()->currentUserId(), userId);
        // Keeps the first state only. No event loop runs between registering and the check, so the
        // listener must have been called during the registration itself.
        std::optional<sb::AuthState> first;
        QObject context;
        again->auth()->onAuthStateChange(&context, [&](const sb::AuthState &st) {
            if (!first)
                first = st;
        });
        QVERIFY(first && first->session && first->session->userId() == userId);
        // The user id could come from the stored text alone; a request shows that the server still
        // accepts the restored token. A new agent has no items, so an empty array is the right
        // answer.
        const auto rows = run(again->from("items").select().eq("user_id", userId.toStdString()).get());
        QVERIFY2(!rows.error, qPrintable(rows.errorText()));
        QVERIFY(rows.value->is_array());
    }

    void expiredTokenIsRefreshedBeforeTheRequest()
    {
        QString userId;
        {
            auto c = signedIn(nullptr, QStringLiteral("expired"));
            userId = c->auth()->currentUserId();
            // Gives the later read one row to find, so that its success can be told from an empty
            // answer.
            QVERIFY(run(c->from("items").insert(Json{{"user_id", userId.toStdString()},
                                                     {"name", "طحين"},
                                                     {"adultQuota", 9},
                                                     {"childQuota", 0},
                                                     {"unit", "كيلو"}}))
                        .error == std::nullopt);
        }
        // The stored access token is spoilt and marked as expired: only a
        // refresh can make the next request succeed.
        sb::SessionStore store(QStringLiteral("expired"), true);
        // The client with this key was destroyed with the block above, so it cannot write its
        // session over the edited one.
        Json stored = Json::parse(QCoro::waitFor(store.load()).toStdString());
        stored["access_token"] = "spoilt";
        stored["expires_at"] = QDateTime::currentSecsSinceEpoch() - 10;
        QCoro::waitFor(store.save(QByteArray::fromStdString(stored.dump())));

        auto c = backend->newClient(QStringLiteral("expired"), true);
        // An expired access token does not sign the agent out: the id is known from the stored
        // session, before any request.
        QCOMPARE(c->auth()->currentUserId(), userId);
        const auto rows = run(c->from("items").select("name").eq("user_id", userId.toStdString()).get());
        QVERIFY2(!rows.error, qPrintable(rows.errorText()));
        QCOMPARE(names(*rows.value), QStringList{QStringLiteral("طحين")});
        QVERIFY(c->auth()->currentSession()->accessToken != QLatin1String("spoilt"));
        // The stored expiry was 10 seconds in the past. Only a newly issued token can reach more
        // than 90 seconds ahead.
        QVERIFY(c->auth()->currentSession()->expiresAt > QDateTime::currentSecsSinceEpoch() + 90);
        QCOMPARE(c->auth()->latestState().event, sb::AuthEvent::TokenRefreshed);
    }

    void signOutWithTheBackendUnreachable()
    {
        auto c = signedIn(nullptr, QStringLiteral("signout"));
        // Stopped before signing out, so the call that tells the server cannot succeed.
        backend->server().stop();
        std::vector<sb::AuthEvent> events;
        connect(c->auth(), &sb::AuthClient::authStateChanged, this,
                [&](const sb::AuthState &st) { events.push_back(st.event); });
        // A QCoro task starts running when it is called and not when it is awaited, so the local
        // part of signing out is finished by the next line. Keeping the task lets the test look at
        // that state before waiting for the rest.
        auto task = c->auth()->signOut();
        // Signed out at once, before the server was even tried.
        QCOMPARE(events, std::vector<sb::AuthEvent>{sb::AuthEvent::SignedOut});
        QVERIFY(!c->auth()->currentSession());
        // The task can only be moved. It must end without an error, since failing to reach the
        // server does not undo the sign-out.
        const auto done = run(std::move(task));
        QVERIFY2(!done.error, qPrintable(done.errorText()));
        QVERIFY(backend->server().start());
        // A new client on the same key shows that the stored session is gone too, and not only the
        // copy in memory.
        auto again = backend->newClient(QStringLiteral("signout"), true);
        QVERIFY(!again->auth()->currentSession());
    }

    void failuresCarryTheBackendsWords()
    {
        QString email;
        auto c = signedIn(&email);
        const QString me = c->auth()->currentUserId();
        // A second client with its own key, never signed in, takes the failing sign-ins, so they
        // cannot disturb the session of the first.
        auto fresh = backend->newClient(QStringLiteral("fresh"), true);

        const auto wrongPassword =
            run(fresh->auth()->signInWithPassword(email, QStringLiteral("wrong-password")));
        QVERIFY(wrongPassword.error);
        QCOMPARE(wrongPassword.error->status(), 400);
        QCOMPARE(wrongPassword.error->code(), QStringLiteral("invalid_credentials"));
        QCOMPARE(wrongPassword.errorText(), QStringLiteral("Invalid login credentials"));

        const auto taken = run(fresh->auth()->signUp(email, QStringLiteral("secret-pass-1")));
        QVERIFY(taken.error);
        QCOMPARE(taken.error->code(), QStringLiteral("user_already_exists"));

        // single() requires a row, so no match is an error with status 406. Compare maybeSingle()
        // in the table test, where an empty result is a success.
        const auto none = run(c->from("items").select().eq("id", "no-such-id").single());
        QVERIFY(none.error);
        QCOMPARE(none.error->status(), 406);
        QCOMPARE(none.error->code(), QStringLiteral("PGRST116"));
        QVERIFY(!none.errorText().isEmpty());

        // "all" is not an option the function knows. The sentence it raises has to reach the
        // caller word for word, because it is the text an agent would see.
        const auto badFilter = run(c->rpc(
            "get_filtered_subscribers",
            Json{{"filter_option", "all"}, {"current_user_id", me.toStdString()}, {"p_ration_id", "x"}}));
        QVERIFY(badFilter.error);
        QCOMPARE(badFilter.errorText(),
                 QStringLiteral("filter_option must be 'delivered' or 'not_delivered'"));

        // Only an error status and some text are required here; the exact code is left open.
        const auto unknownTable = run(c->from("no_such_table").select().get());
        QVERIFY(unknownTable.error);
        QVERIFY(unknownTable.error->status() >= 400);
        QVERIFY(!unknownTable.errorText().isEmpty());

        // Unreachable backend: status 0 and the transport's words.
        sb::SupabaseClient::Options o;
        // Nothing is expected to listen on this loopback port, so the connection fails before any
        // HTTP answer and there is no status to report.
        o.url = QUrl(QStringLiteral("http://127.0.0.1:9"));
        o.anonKey = backend->server().anonKey();
        o.storageKey = QStringLiteral("closed-port");
        sb::SupabaseClient closed(o);
        const auto refused = run(closed.auth()->signInWithPassword(email, QStringLiteral("secret-pass-1")));
        QVERIFY(refused.error);
        QCOMPARE(refused.error->status(), 0);
        QVERIFY(!refused.errorText().isEmpty());
    }

    void tableOperationsAsTheScreensUseThem()
    {
        auto c = signedIn();
        const std::string me = c->auth()->currentUserId().toStdString();
        // Adds one family and returns its id. The name also serves as the card number, so the
        // three families differ in both.
        auto family = [&](const char *name, const char *status) {
            const auto r = run(c->from("subscribers")
                                   .insert(Json{{"user_id", me},
                                                {"headOfHouseholdName", name},
                                                {"phone", "07"},
                                                {"rationCardNumber", name},
                                                {"familyMembers", Json::array({"فرد 1"})},
                                                {"status", status},
                                                {"notes", ""}},
                                           "id"));
            if (r.error)
                qFatal("insert failed: %s", qPrintable(r.errorText()));
            return (*r.value)[0]["id"].get<std::string>();
        };
        // One family for each status, so every filter below has something to keep and something to
        // leave out.
        const std::string a = family("أحمد", "active"), b = family("باسم", "suspended"),
                          z = family("زيد", "inactive");

        const auto listed = run(c->from("subscribers")
                                    .select()
                                    .eq("user_id", me)
                                    .in("status", Json::array({"active", "suspended"}))
                                    .order("headOfHouseholdName", true)
                                    .get());
        QVERIFY2(!listed.error, qPrintable(listed.errorText()));
        // The inactive family falls out and two remain. The first is the one named أحمد, which
        // sorts before باسم.
        QCOMPARE(listed.value->size(), size_t(2));
        QCOMPARE(s((*listed.value)[0]["id"]), QString::fromStdString(a));

        const auto contractor =
            run(c->from("contractors").insert(Json{{"user_id", me}, {"name", "المتعهد"}}, "id"));
        QVERIFY2(!contractor.error, qPrintable(contractor.errorText()));
        const std::string cid = (*contractor.value)[0]["id"].get<std::string>();
        // From here on the first family has a contractor and the other two have none, which the
        // next two queries depend on.
        QVERIFY(!run(c->from("subscribers").eq("id", a).update(Json{{"contractor_id", cid}})).error);
        // Conditions are combined with and: the first family drops out for its contractor, the
        // third for being inactive, and only the suspended one is left.
        const auto free = run(c->from("subscribers")
                                  .select("id")
                                  .eq("user_id", me)
                                  .isNull("contractor_id")
                                  .neq("status", "inactive")
                                  .get());
        QCOMPARE(free.value->size(), size_t(1));
        QCOMPARE(s((*free.value)[0]["id"]), QString::fromStdString(b));
        // The or group is one condition among the others. The first family matches through its
        // second half, having this contractor; the other two also match the group, through null,
        // but are not active.
        const auto orList =
            run(c->from("subscribers")
                    .select("id")
                    .eq("user_id", me)
                    .eq("status", "active")
                    .or_(QString::fromStdString("contractor_id.is.null,contractor_id.eq." + cid))
                    .order("headOfHouseholdName", true, false)
                    .get());
        QCOMPARE(orList.value->size(), size_t(1));

        // The latest ration, none at first; then one with its snapshot.
        const auto noRation = run(c->from("rations")
                                      .select()
                                      .eq("user_id", me)
                                      .order("created_at", false, false)
                                      .limit(1)
                                      .maybeSingle());
        // No row is not an error for maybeSingle(): the result has a value, and that value is an
        // empty optional. This is why a found row is reached further down with two dereferences.
        QVERIFY2(!noRation.error, qPrintable(noRation.errorText()));
        QVERIFY(!noRation.value->has_value());
        // The 2.0 beside the whole number 100 matters for the dump below: a store that normalised
        // numbers would give back 2.
        const Json ration = {
            {"user_id", me},
            {"rationNumber", "7"},
            {"rationDate", "2024-05-01T00:00:00.000"},
            {"yearMonth", "2024-05"},
            {"itemQuantities", {{"i1", 100}, {"i2", 2.0}}},
            {"items_snapshot",
             {{"i1", {{"name", "طحين"}, {"adultQuota", 9}, {"childQuota", 0}, {"unit", "كيلو"}}},
              {"i2", {{"name", "زيت"}, {"adultQuota", 1.0}, {"childQuota", 0}, {"unit", "لتر"}}}}},
            {"subscribers_snapshot", Json::array()}};
        const auto inserted = run(c->from("rations").insert(ration, "id"));
        QVERIFY2(!inserted.error, qPrintable(inserted.errorText()));
        const std::string rid = (*inserted.value)[0]["id"].get<std::string>();
        const auto latest = run(c->from("rations")
                                    .select()
                                    .eq("user_id", me)
                                    .order("created_at", false, false)
                                    .limit(1)
                                    .maybeSingle());
        QVERIFY(latest.value && latest.value->has_value());
        // JSON columns come back with their key order and number forms.
        QCOMPARE(s((**latest.value)["itemQuantities"].dump()), QStringLiteral(R"({"i1":100,"i2":2.0})"));
        // The ration is dated exactly at the lower bound, so it is found only if gte includes the
        // bound itself.
        const auto month = run(c->from("rations")
                                   .select("id")
                                   .eq("user_id", me)
                                   .gte("rationDate", "2024-05-01T00:00:00.000")
                                   .lte("rationDate", "2024-05-31T23:59:59.000")
                                   .order("rationDate", false)
                                   .get());
        QCOMPARE(month.value->size(), size_t(1));

        // Deliveries: an upsert of many rows, then one row merged into its pair.
        const Json rows = Json::array({{{"subscriber_id", a},
                                        {"ration_id", rid},
                                        {"yearMonth", "2024-05"},
                                        {"deliveredItems", {{"i1", true}}}},
                                       {{"subscriber_id", b},
                                        {"ration_id", rid},
                                        {"yearMonth", "2024-05"},
                                        {"deliveredItems", {{"i1", true}}}}});
        // The two columns that identify a delivery are written with a space after the comma here
        // and without one in the next upsert; both spellings must name the same pair.
        QVERIFY2(!run(c->from("monthly_deliveries").upsert(rows, "subscriber_id, ration_id")).error,
                 "upsert of many rows");
        // The same family and ration as the first row above, with fuller items. It has to replace
        // that row and not add one, which the count of two further down confirms.
        const Json whole = {{"subscriber_id", a},
                            {"ration_id", rid},
                            {"yearMonth", "2024-05"},
                            {"deliveredItems",
                             {{"i1", {{"name", "طحين"}, {"quotaUsed", 9}, {"unit", "كيلو"}}},
                              {"i2", {{"name", "زيت"}, {"quotaUsed", 1.0}, {"unit", "لتر"}}}}}};
        QVERIFY(!run(c->from("monthly_deliveries").upsert(whole, "subscriber_id,ration_id")).error);
        // Three ids are asked for, but the third family has no delivery, so two rows come back.
        const auto got = run(c->from("monthly_deliveries")
                                 .select("subscriber_id, deliveredItems")
                                 .eq("ration_id", rid)
                                 .in("subscriber_id", Json::array({a, b, z}))
                                 .get());
        QCOMPARE(got.value->size(), size_t(2));
        // Both families have a delivery row, yet only the first is returned: its row now has
        // entries for both items, while the second family's has i1 alone.
        const auto delivered =
            run(c->rpc("get_filtered_subscribers",
                       Json{{"filter_option", "delivered"}, {"current_user_id", me}, {"p_ration_id", rid}}));
        QVERIFY2(!delivered.error, qPrintable(delivered.errorText()));
        QCOMPARE(delivered.value->size(), size_t(1));
        QCOMPARE(s((*delivered.value)[0]["id"]), QString::fromStdString(a));

        // Removes one delivery by its pair; with only one of the two filters it would take more
        // rows than meant. The next call removes what is left for the ration.
        QVERIFY(
            !run(c->from("monthly_deliveries").eq("ration_id", rid).eq("subscriber_id", b).remove()).error);
        QVERIFY(!run(c->from("monthly_deliveries").eq("ration_id", rid).remove()).error);
        QVERIFY(!run(c->from("rations").eq("id", rid).remove()).error);
        QCOMPARE(run(c->from("monthly_deliveries").select().eq("ration_id", rid).get()).value->size(),
                 size_t(0));

        // The server function: the account goes, and with it the sign-in.
        const auto removed = run(c->invoke("delete-user"));
        // This has to stay the last step: the client's account no longer exists after it.
        QVERIFY2(!removed.error, qPrintable(removed.errorText()));
        QVERIFY(removed.value->status >= 200 && removed.value->status < 300);
    }

    // Each change lands where a fresh read would put it, announced with the
    // positions it left and took.
    void liveListPutsEachChangeInPlace()
    {
        auto c = signedIn();
        Families f{c.get(), c->auth()->currentUserId().toStdString()};
        // The three names leave gaps in the alphabet, so a later insert or rename can land between
        // them.
        const std::string b = f.add("ب");
        const std::string d = f.add("د");
        const std::string w = f.add("و");

        QObject screen;
        sb::LiveList *list = f.stream(&screen);
        // The spies are attached before the event loop runs again, so the first reset cannot be
        // missed; the count of one below relies on that.
        QSignalSpy resets(list, &sb::LiveList::rowsReset);
        QSignalSpy changes(list, &sb::LiveList::rowChanged);
        QSignalSpy any(list, &sb::LiveList::rowsChanged);
        QTRY_VERIFY(list->isReady());
        QCOMPARE(resets.count(), 1);
        QCOMPARE(names(list->rows(), "headOfHouseholdName"), (QStringList{"ب", "د", "و"}));

        // Filled in by the steps that add the rows and read by later ones through the captured
        // references. The steps therefore depend on their order and cannot be run singly.
        std::string j, none;
        // Each step has a write, the change expected from it and the names afterwards. The second
        // position counts in the finished list: when ب at index 1 is renamed to ه in a list of
        // four, it ends at index 3, so the text is "updated 1 3".
        const struct
        {
            const char *what;
            std::function<void()> write;
            const char *change;
            QStringList after;
        } steps[] = {
            {"insert between", [&] { j = f.add("ج"); }, "inserted 1", {"ب", "ج", "د", "و"}},
            {"rename to first",
             [&] {
                 f.set(w, {{"headOfHouseholdName", "أ"}});
             },
             "updated 3 0",
             {"أ", "ب", "ج", "د"}},
            {"other column",
             [&] {
                 f.set(j, {{"phone", "0770"}});
             },
             "updated 2 2",
             {"أ", "ب", "ج", "د"}},
            {"rename down",
             [&] {
                 f.set(b, {{"headOfHouseholdName", "ه"}});
             },
             "updated 1 3",
             {"أ", "ج", "د", "ه"}},
            {"rename within its place",
             [&] {
                 f.set(j, {{"headOfHouseholdName", "جج"}});
             },
             "updated 1 1",
             {"أ", "جج", "د", "ه"}},
            {"insert without name",
             [&] { none = f.add(nullptr); },
             "inserted 4",
             {"أ", "جج", "د", "ه", "<null>"}},
            {"name the nameless",
             [&] {
                 f.set(none, {{"headOfHouseholdName", "ا"}});
             },
             "updated 4 1",
             {"أ", "ا", "جج", "د", "ه"}},
            {"delete middle", [&] { f.drop(d); }, "removed 3", {"أ", "ا", "جج", "ه"}},
            {"last loses its name",
             [&] {
                 f.set(b, {{"headOfHouseholdName", nullptr}});
             },
             "updated 3 3",
             {"أ", "ا", "جج", "<null>"}},
            {"delete first", [&] { f.drop(w); }, "removed 0", {"ا", "جج", "<null>"}},
        };
        for (const auto &step : steps) {
            const qsizetype before = changes.count();
            step.write();
            // One write must give one signal. The count is taken before the write, so a signal
            // that arrives while the write is still running is counted too.
            QTRY_COMPARE(changes.count(), before + 1);
            QVERIFY2(describe(changes.last().at(0).value<sb::RowChange>()) == QLatin1String(step.change),
                     qPrintable(QStringLiteral("%1: %2").arg(
                         QLatin1String(step.what), describe(changes.last().at(0).value<sb::RowChange>()))));
            // The names are compared with the fixed list and with a fresh read, so a mistake in
            // the expected order and a mistake in the live list both show up.
            QCOMPARE(names(list->rows(), "headOfHouseholdName"), step.after);
            QCOMPARE(names(list->rows(), "headOfHouseholdName"), names(f.read(), "headOfHouseholdName"));
            // Compares whole rows. The step that changes only the phone leaves every name as it
            // was, so a stale row would go unnoticed without this.
            QCOMPARE(list->rows(), f.read());
        }
        // Still the first reset alone: each step was applied as a single change and not by reading
        // the list again.
        QCOMPARE(resets.count(), 1);
        // rowsChanged accompanies resets and single changes alike, once each: 1 reset and 10 steps
        // make 11.
        QCOMPARE(any.count(), resets.count() + changes.count());
    }

    // Text is ordered by code point, as the families screen orders names,
    // both in the first list and for every change after it.
    void liveListOrdersTextAsTheFamiliesScreen()
    {
        auto c = signedIn();
        Families f{c.get(), c->auth()->currentUserId().toStdString()};
        // U+1F600 sorts after U+FEFB by code point, before it by UTF-16 unit.
        const QStringList first{QStringLiteral("محمد"), QStringLiteral("Zaid"),
                                QString::fromUtf8("\U0001F600"), QStringLiteral("علي حسن"),
                                QString::fromUtf8("\uE001")};
        const QStringList later{QString::fromUtf8("\uFEFB"), QStringLiteral("adam"),
                                QStringLiteral("علي"),       QString::fromUtf8("\U0001D400"),
                                QStringLiteral("Ω"),         QString::fromUtf8("\uFFFD")};
        for (const QString &n : first)
            f.add(n.toStdString());
        QObject screen;
        // The list is opened with five rows already stored, so this first order comes from reading
        // them; the rows added later test where single inserts are put.
        sb::LiveList *list = f.stream(&screen);
        QSignalSpy changes(list, &sb::LiveList::rowChanged);
        QTRY_VERIFY(list->isReady());
        QStringList expected = first;
        // The expected order comes from the comparison the families screen uses, so the test fails
        // if the backend or the live list sorts by another rule.
        std::stable_sort(expected.begin(), expected.end(), subscriberNameLess);
        QCOMPARE(names(list->rows(), "headOfHouseholdName"), expected);
        for (const QString &n : later) {
            const qsizetype before = changes.count();
            f.add(n.toStdString());
            QTRY_COMPARE(changes.count(), before + 1);
            // Appending and sorting again gives the position the new row must take, without the
            // test working it out by hand.
            expected.append(n);
            std::stable_sort(expected.begin(), expected.end(), subscriberNameLess);
            QCOMPARE(names(list->rows(), "headOfHouseholdName"), expected);
        }
        // U+1F600 begins with the UTF-16 unit D83D, which is below FEFB, so comparing units would
        // turn this pair around. The check guards the expected list itself, which was sorted by
        // the comparison under test.
        QVERIFY(expected.indexOf(QString::fromUtf8("\uFEFB")) <
                expected.indexOf(QString::fromUtf8("\U0001F600")));
    }

    // The typed feed over the families, without the inactive ones, driving the
    // families list model as the screen wires it.
    void liveFeedFollowsKeptFamilies()
    {
        auto c = signedIn();
        Families f{c.get(), c->auth()->currentUserId().toStdString()};
        // Stored order is ب, د, ز, و. The inactive د is hidden, so the feed's positions differ
        // from the list's: ز is at 2 in the list but at 1 in the feed.
        const std::string b = f.add("ب");
        const std::string d = f.add("د", "inactive");
        const std::string z = f.add("ز", "suspended");
        const std::string w = f.add("و");

        QObject screen;
        sb::LiveList *list = f.stream(&screen);
        // Watches the underlying list and not the feed. Changes to hidden families are announced
        // there too, so the loop below can tell that a write has arrived even when the feed must
        // stay silent.
        QSignalSpy changes(list, &sb::LiveList::rowChanged);
        // The decoder refuses one name, as it would a row without its owner.
        const QString refusedName = QStringLiteral("مرفوض");
        // The feed takes rows from the list, turns each into a record with the first function and
        // keeps those the second accepts. The positions it announces count kept records only.
        LiveFeed<Subscriber> feed(
            list,
            [&](const Json &row) {
                Subscriber s = Subscriber::fromSupabase(row);
                if (s.headOfHouseholdName == refusedName)
                    throw RecordError(QStringLiteral("صف مرفوض"));
                return s;
            },
            [](const Subscriber &s) { return s.status != QLatin1String("inactive"); }, &screen);
        QVERIFY(feed.isLive());
        QStringList log;
        SubscriberListModel model;
        // Checks the model's own signals and row counts at every change and reports a breach as a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The handlers note each signal and repeat it on the model. They read feed.records() at
        // the announced position, so the feed must have updated its records before it emits.
        connect(&feed, &LiveFeedBase::reset, &model, [&] {
            log << QStringLiteral("reset");
            model.setSource(feed.records());
        });
        connect(&feed, &LiveFeedBase::inserted, &model, [&](int row) {
            log << QStringLiteral("inserted %1").arg(row);
            model.insertSource(row, feed.records().at(row));
        });
        // The record has already left the feed, so the position is all the model can be given.
        connect(&feed, &LiveFeedBase::removed, &model, [&](int row) {
            log << QStringLiteral("removed %1").arg(row);
            model.removeSource(row);
        });
        // The target position counts in the list after the move, which is why the record is read
        // from there.
        connect(&feed, &LiveFeedBase::moved, &model, [&](int from, int to) {
            log << QStringLiteral("moved %1 %2").arg(from).arg(to);
            model.moveSource(from, to, feed.records().at(to));
        });
        connect(&feed, &LiveFeedBase::updated, &model, [&](int row) {
            log << QStringLiteral("updated %1").arg(row);
            model.updateSource(row, feed.records().at(row));
        });
        // Only noted: the model keeps what it shows when the feed fails.
        connect(&feed, &LiveFeedBase::failed, &model,
                [&](const QString &) { log << QStringLiteral("failed"); });

        // What the screen would show after a fresh read.
        auto keptNow = [&] {
            // Goes around the feed: a fresh read is decoded and filtered here, which gives an
            // independent list to compare with.
            QStringList out;
            for (const Subscriber &s : Subscriber::listFromSupabase(f.read()))
                if (s.status != QLatin1String("inactive"))
                    out << s.headOfHouseholdName;
            return out;
        };
        QTRY_VERIFY(feed.isReady());
        // The first load is one reset, not one insert per family.
        QCOMPARE(log, QStringList{"reset"});
        QCOMPARE(familyNames(feed.records()), (QStringList{"ب", "ز", "و"}));
        QCOMPARE(familyNames(model.shown()), familyNames(feed.records()));

        std::string alif, j, refused;
        // An empty list of signals means that the feed must say nothing, as when an inactive
        // family is added or deleted. As above, later steps use ids set by earlier ones.
        const struct
        {
            const char *what;
            std::function<void()> write;
            QStringList signalsSeen;
            QStringList after;
        } steps[] = {
            {"insert kept", [&] { j = f.add("ج"); }, {"inserted 1"}, {"ب", "ج", "ز", "و"}},
            {"insert inactive", [&] { alif = f.add("أ", "inactive"); }, {}, {"ب", "ج", "ز", "و"}},
            {"make inactive",
             [&] {
                 // ز leaves the feed though its row stays in the table: for the kept list,
                 // becoming inactive is a removal from index 2.
                 f.set(z, {{"status", "inactive"}});
             },
             {"removed 2"},
             {"ب", "ج", "و"}},
            {"reactivate",
             [&] {
                 // The reverse case: an update of a hidden row appears as an insert, between ج and
                 // و.
                 f.set(d, {{"status", "active"}});
             },
             {"inserted 2"},
             {"ب", "ج", "د", "و"}},
            {"rename to last",
             [&] {
                 f.set(b, {{"headOfHouseholdName", "ي"}});
             },
             {"moved 0 3"},
             {"ج", "د", "و", "ي"}},
            // Past an inactive family only: the same row among the kept ones.
            {"rename past a hidden one",
             [&] {
                 // In the full list the row goes from 1 to 0, past the inactive أ. Among the kept
                 // rows it was at 0 and stays there, so an update is announced and not a move.
                 f.set(j, {{"headOfHouseholdName", "آ"}});
             },
             {"updated 0"},
             {"آ", "د", "و", "ي"}},
            {"suspend",
             [&] {
                 // Suspended families are kept, so this is an ordinary update in place.
                 f.set(b, {{"status", "suspended"}});
             },
             {"updated 3"},
             {"آ", "د", "و", "ي"}},
            {"delete inactive", [&] { f.drop(alif); }, {}, {"آ", "د", "و", "ي"}},
            {"delete kept", [&] { f.drop(d); }, {"removed 1"}, {"آ", "و", "ي"}},
            // A refused row keeps the last good list; the next change reads
            // everything again, and a list that reads cleanly replaces it.
            {"refused row", [&] { refused = f.add(refusedName.toStdString()); }, {"failed"}, {"آ", "و", "ي"}},
            {"change while refused", [&] { f.add("ك"); }, {"failed"}, {"آ", "و", "ي"}},
            {"refused row mended",
             [&] {
                 // The reset also brings in ك, which was added while the feed was refusing and had
                 // not been shown until now.
                 f.set(refused, {{"headOfHouseholdName", "م"}});
             },
             {"reset"},
             {"آ", "ك", "م", "و", "ي"}},
            {"after mending", [&] { f.drop(w); }, {"removed 3"}, {"آ", "ك", "م", "ي"}},
        };
        for (const auto &step : steps) {
            log.clear();
            const qsizetype before = changes.count();
            step.write();
            // Waits on the list's signal, which comes for every write, shown or hidden. The feed's
            // log is read only after that.
            QTRY_COMPARE(changes.count(), before + 1);
            QVERIFY2(log == step.signalsSeen, qPrintable(QLatin1String(step.what) + u' ' + log.join(u',')));
            QCOMPARE(familyNames(feed.records()), step.after);
            QCOMPARE(familyNames(model.shown()), step.after);
            // The error text must be there after a failed step and gone once a list has been read
            // cleanly again.
            const bool refusing = log == QStringList{"failed"};
            QCOMPARE(feed.error().isEmpty(), !refusing);
            // While a row is refused the feed keeps its last good list, which lacks ك and so
            // differs from a fresh read on purpose.
            if (!refusing)
                QCOMPARE(familyNames(feed.records()), keptNow());
        }
        // The family first named ب was renamed to the end and suspended. Its id at index 3 shows
        // that moving carried the record along, and not just its name.
        QCOMPARE(model.shown().at(3).id, QString::fromStdString(b));
    }

    // Nobody signed in: an empty list at once, announced once listeners can hear.
    void liveFeedWithoutAFeed()
    {
        QObject screen;
        // A null list and no filter function: there is nothing to follow, yet the feed must behave
        // as one that has loaded.
        LiveFeed<Subscriber> feed(nullptr, &Subscriber::fromSupabase, {}, &screen);
        QSignalSpy resets(&feed, &LiveFeedBase::reset);
        QVERIFY(feed.isReady());
        QVERIFY(!feed.isLive());
        QVERIFY(feed.records().isEmpty());
        // The reset has to come from the event loop. Had it been emitted in the constructor, the
        // spy would have missed it and this wait would time out.
        QVERIFY(resets.wait());
        QVERIFY(feed.error().isEmpty());
    }

    void liveListFollowsChangesAndARestart()
    {
        auto c = signedIn();
        const QString me = c->auth()->currentUserId();
        // Adds an item for the signed-in agent and returns its id. The first letter of each name
        // decides where it lands in the list.
        auto item = [&](const char *name) {
            const auto r = run(c->from("items").insert(Json{{"user_id", me.toStdString()},
                                                            {"name", name},
                                                            {"adultQuota", 1},
                                                            {"childQuota", 0},
                                                            {"unit", "كيلو"}},
                                                       "id"));
            if (r.error)
                qFatal("insert failed: %s", qPrintable(r.errorText()));
            return (*r.value)[0]["id"].get<std::string>();
        };
        const std::string first = item("ب-رز");

        QObject screen;
        sb::StreamSpec spec;
        spec.table = QStringLiteral("items");
        spec.filterValue = me;
        spec.orderColumn = QStringLiteral("name");
        sb::LiveList *list = c->stream(spec, &screen);
        QSignalSpy resets(list, &sb::LiveList::rowsReset);
        QTRY_VERIFY(list->isReady());
        QCOMPARE(names(list->rows()), QStringList{QStringLiteral("ب-رز")});

        // Another agent's rows never show.
        auto other = signedIn();
        // This name would sort before all the others, so if it leaked into the list, the exact
        // comparisons below would fail.
        run(other->from("items").insert(Json{{"user_id", other->auth()->currentUserId().toStdString()},
                                             {"name", "أ-غريب"},
                                             {"adultQuota", 1},
                                             {"childQuota", 0},
                                             {"unit", "x"}}));

        const std::string second = item("ج-سكر");
        QTRY_COMPARE(names(list->rows()), (QStringList{QStringLiteral("ب-رز"), QStringLiteral("ج-سكر")}));
        // Changing the leading ج to أ takes the row from last to first, so the list must move it
        // and not only change its text.
        QVERIFY(!run(c->from("items").eq("id", second).update(Json{{"name", "أ-سكر"}})).error);
        QTRY_COMPARE(names(list->rows()), (QStringList{QStringLiteral("أ-سكر"), QStringLiteral("ب-رز")}));
        QVERIFY(!run(c->from("items").eq("id", first).remove()).error);
        QTRY_COMPARE(names(list->rows()), QStringList{QStringLiteral("أ-سكر")});

        // The backend goes away and comes back on the same address; a change
        // made while the list was cut off shows once it is back.
        backend->server().stop();
        // The event loop keeps running during this wait, so the client can notice the broken
        // connection before the server is back.
        QTest::qWait(300);
        QVERIFY(backend->server().start());
        item("د-زيت");
        // The longer limit leaves room for the client to connect again. Only this name is checked,
        // because the aim is to learn that the list has caught up.
        QTRY_VERIFY_WITH_TIMEOUT(names(list->rows()).contains(QStringLiteral("د-زيت")), 30000);
        // The item before this one may have come with the full read after reconnecting. This one
        // is written when the list is known to be back, so it shows that changes are being
        // followed again.
        item("ه-عدس");
        QTRY_COMPARE_WITH_TIMEOUT(
            names(list->rows()),
            (QStringList{QStringLiteral("أ-سكر"), QStringLiteral("د-زيت"), QStringLiteral("ه-عدس")}), 15000);
        // The list read again after the restart is announced as a whole.
        QTRY_VERIFY(resets.count() >= 2);
    }

    // A feed without rows tells each change and keeps nothing, a change with
    // a large record (a ration of two thousand families) included, while a list
    // that reads the rows on the same socket still gets that record whole.
    void changesOnlyFeed()
    {
        auto c = signedIn();
        const std::string me = c->auth()->currentUserId().toStdString();
        QObject screen;
        sb::StreamSpec spec;
        spec.table = QStringLiteral("rations");
        spec.filterValue = QString::fromStdString(me);
        // The one difference between the two lists: same table, same agent, but the first is
        // opened without reading rows and the second with them.
        spec.readRows = false;
        sb::LiveList *changes = c->stream(spec, &screen);
        QSignalSpy told(changes, &sb::LiveList::rowsChanged);
        QSignalSpy joined(changes, &sb::LiveList::rowsReset);
        spec.readRows = true;
        sb::LiveList *rows = c->stream(spec, &screen);
        QTRY_VERIFY(joined.count() == 1 && rows->isReady());
        QVERIFY(changes->isReady());
        QCOMPARE(told.count(), 1); // the join: changes made before it may have been missed

        Json families = Json::array();
        // The record has to pass 131,072 bytes, which is about 66 bytes for each of the 2000
        // entries; the Arabic text and the keys take each one well beyond that.
        for (int i = 0; i < 2000; ++i)
            families.push_back({{"id", "family-" + std::to_string(i)},
                                {"headOfHouseholdName", "رب الأسرة " + std::to_string(i)},
                                {"familyMembers", Json::array({"فرد"})}});
        const auto added = run(c->from("rations").insert(Json{{"user_id", me},
                                                              {"rationNumber", "1"},
                                                              {"rationDate", "2026-12-01T00:00:00"},
                                                              {"yearMonth", "2026-12"},
                                                              {"itemQuantities", Json::object()},
                                                              {"items_snapshot", Json::object()},
                                                              {"subscribers_snapshot", families}},
                                                         "id"));
        QVERIFY(!added.error);
        QVERIFY(families.dump().size() > 2 * 65536); // past what the socket reads whole for such a feed
        // One signal for the join and one for the insert. The count rises by one with each of the
        // next two writes, to 3 and 4.
        QTRY_COMPARE(told.count(), 2);
        QTRY_COMPARE(rows->rows().size(), size_t(1));
        // All 2000 entries must be there: the limit that applies to the feed without rows may not
        // cut the record for the list beside it.
        QCOMPARE(rows->rows()[0]["subscribers_snapshot"].size(), size_t(2000));
        QVERIFY(changes->rows().empty());

        const std::string id = (*added.value)[0]["id"].get<std::string>();
        QVERIFY(!run(c->from("rations").eq("id", id).update(Json{{"rationNumber", "2"}})).error);
        QTRY_COMPARE(told.count(), 3);
        QVERIFY(!run(c->from("rations").eq("id", id).remove()).error);
        QTRY_COMPARE(told.count(), 4);
        QTRY_VERIFY(rows->rows().empty());
        // A second reset would mean that the feed had joined again. It stays at one, so the large
        // record did not cost it its subscription.
        QCOMPARE(joined.count(), 1);
    }
};

// Runs on a QCoreApplication: the test needs an event loop and the list model but no display.
QTEST_GUILESS_MAIN(TestClient)
#include "tst_client.moc"
