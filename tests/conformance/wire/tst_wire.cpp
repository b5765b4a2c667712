// Side by side: the application's client and the official Supabase JS client
// make the same backend calls against one recording server; for every call the
// requests must agree in method, path, decoded query parameters, the headers
// that carry protocol meaning, and body.

#include "services/backend/ClientPrivate.h"
#include "services/backend/SupabaseClient.h"

#include <QCoroSignal>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>
#include <QtTest>

using sb::Json;

namespace {

const char *U = "6f1d2c3b-4a5e-4f60-8a7b-9c0d1e2f3a4b";
const char *A = "0a1b2c3d-0000-4000-8000-00000000000a";
const char *B = "0a1b2c3d-0000-4000-8000-00000000000b";
const char *R = "0a1b2c3d-0000-4000-8000-0000000000aa";
const char *C = "0a1b2c3d-0000-4000-8000-0000000000cc";
const QString kAnonKey = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJyb2xlIjoiYW5vbiJ9.wire-test-key");

struct Recorded
{
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> query; // decoded, in order
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

QString formDecode(const QByteArray &part)
{
    QByteArray b = part;
    b.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(b));
}

// A small HTTP/1.1 server that records every request and answers with what
// both clients accept, so that each goes on to its next call.
class Recorder : public QObject
{
public:
    QTcpServer server;
    QWebSocketServer realtime{QStringLiteral("recorder"), QWebSocketServer::NonSecureMode};
    QString currentCase;
    QMap<QString, QList<Recorded>> byCase;
    // Realtime: the address each socket was opened with, and the frames sent
    // by the client with refs and topics replaced by placeholders.
    QMap<QString, QStringList> framesByCase;

    Recorder()
    {
        server.listen(QHostAddress::LocalHost, 0);
        connect(&server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { serve(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        connect(&realtime, &QWebSocketServer::newConnection, this, [this] {
            while (QWebSocket *ws = realtime.nextPendingConnection()) {
                const QUrl u = ws->requestUrl();
                framesByCase[currentCase].append(
                    QStringLiteral("open %1?%2").arg(u.path(), QUrlQuery(u).toString(QUrl::FullyDecoded)));
                connect(ws, &QWebSocket::textMessageReceived, this,
                        [this, ws](const QString &text) { frame(ws, text); });
                connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

private:
    QHash<QTcpSocket *, QByteArray> buffers;
    QHash<QString, QString> caseOfTopic;

    void frame(QWebSocket *ws, const QString &text)
    {
        Json f = Json::parse(text.toStdString(), nullptr, false);
        if (!f.is_array() || f.size() != 5)
            return;
        const Json joinRef = f[0], ref = f[1], topic = f[2];
        const std::string event = f[3].get<std::string>();
        if (event == "heartbeat")
            return; // timing-dependent; answered below
        // A channel's frames belong to the case that joined it, whenever they arrive.
        const QString topicName =
            QString::fromStdString(topic.is_string() ? topic.get<std::string>() : std::string());
        if (event == "phx_join" && !caseOfTopic.contains(topicName))
            caseOfTopic.insert(topicName, currentCase);
        const QString frameCase = caseOfTopic.value(topicName, currentCase);
        Json shown = f;
        shown[0] = joinRef.is_null() ? Json() : Json("<ref>");
        shown[1] = ref.is_null() ? Json() : Json("<ref>");
        shown[2] = "<topic>";
        framesByCase[frameCase].append(QString::fromStdString(normalisedFrame(shown).dump()));
        Json reply =
            Json::array({joinRef, ref, topic, "phx_reply", {{"status", "ok"}, {"response", Json::object()}}});
        if (event == "phx_join") {
            Json bindings = Json::array();
            for (Json b : f[4]["config"].value("postgres_changes", Json::array())) {
                b["id"] = 38452921;
                bindings.push_back(b);
            }
            reply[4]["response"] = {{"postgres_changes", bindings}};
        }
        ws->sendTextMessage(QString::fromStdString(reply.dump()));
    }

    static Json normalisedFrame(Json f)
    {
        // The token field is compared; supabase-js adds its own version after a token change.
        if (f[4].is_object())
            f[4].erase("version");
        return f;
    }

    void serve(QTcpSocket *s)
    {
        QByteArray &buf = buffers[s];
        if (buf.isEmpty() && s->peek(4096).toLower().contains("upgrade: websocket")) {
            // The realtime socket: handed over with its handshake unread.
            s->disconnect(this);
            buffers.remove(s);
            realtime.handleConnection(s);
            return;
        }
        buf += s->readAll();
        for (;;) {
            const int end = buf.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QList<QByteArray> lines = buf.left(end).split('\n');
            Recorded r;
            const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
            r.method = start.value(0);
            const QByteArray target = start.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0)
                    r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const int length = r.headers.value("content-length", "0").toInt();
            if (buf.size() < end + 4 + length)
                return;
            r.body = buf.mid(end + 4, length);
            buf.remove(0, end + 4 + length);
            const int qm = target.indexOf('?');
            r.path = QString::fromUtf8(QByteArray::fromPercentEncoding(qm < 0 ? target : target.left(qm)));
            if (qm >= 0) {
                for (const QByteArray &p : target.mid(qm + 1).split('&')) {
                    const int eq = p.indexOf('=');
                    r.query.append({formDecode(eq < 0 ? p : p.left(eq)),
                                    eq < 0 ? QString() : formDecode(p.mid(eq + 1))});
                }
            }
            answer(s, r);
        }
    }

    void answer(QTcpSocket *s, const Recorded &r)
    {
        int status = 200;
        QByteArray body, type = "application/json";
        if (r.path.startsWith(QLatin1String("/__case/"))) {
            currentCase = r.path.mid(8);
            body = "ok";
            type = "text/plain";
        } else {
            byCase[currentCase].append(r);
            if (r.path == QLatin1String("/auth/v1/signup") || r.path == QLatin1String("/auth/v1/token")) {
                const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600;
                body = QByteArray::fromStdString(Json{{"access_token", "access-token-1"},
                                                      {"token_type", "bearer"},
                                                      {"expires_in", 3600},
                                                      {"expires_at", exp},
                                                      {"refresh_token", "refresh-token-1"},
                                                      {"user",
                                                       {{"id", U},
                                                        {"aud", "authenticated"},
                                                        {"role", "authenticated"},
                                                        {"email", "agent@example.com"}}}}
                                                     .dump());
            } else if (r.path == QLatin1String("/auth/v1/logout")) {
                status = 204;
            } else if (r.path.startsWith(QLatin1String("/rest/v1/rpc/"))) {
                body = "[]";
            } else if (r.path.startsWith(QLatin1String("/functions/v1/"))) {
                body = R"({"ok":true})";
            } else if (r.method == "GET") {
                body = r.headers.value("accept").contains("vnd.pgrst.object") ? QByteArray(R"({"id":"x"})")
                                                                              : QByteArray(R"([{"id":"x"}])");
            } else if (r.headers.value("prefer").contains("return=representation")) {
                status = 201;
                body = R"([{"id":"x"}])";
            } else {
                status = r.method == "POST" ? 201 : 204;
            }
        }
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(status) + (status < 300 ? " OK" : " Other") + "\r\n";
        if (!body.isEmpty())
            out += "Content-Type: " + type + "\r\n";
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" +
               body;
        s->write(out);
    }
};

// JSON bodies compared as values: JavaScript writes 9.0 as 9, and the PKCE
// challenge is random on both sides.
Json normalised(const QByteArray &body)
{
    if (body.isEmpty())
        return Json();
    Json j = Json::parse(body.toStdString(), nullptr, false);
    if (j.is_discarded())
        return Json(body.toStdString());
    std::function<void(Json &)> walk = [&](Json &v) {
        if (v.is_number())
            v = v.get<double>();
        else if (v.is_structured())
            for (auto &c : v)
                walk(c);
    };
    walk(j);
    if (j.is_object() && j.contains("code_challenge") && j["code_challenge"].is_string()) {
        const std::string c = j["code_challenge"].get<std::string>();
        j["code_challenge"] = c.size() == 43 ? "<43 characters>" : "<bad challenge: " + c + ">";
    }
    return j;
}

const QList<QByteArray> kComparedHeaders = {
    "accept",          "prefer",        "content-type", "accept-profile",
    "content-profile", "authorization", "apikey",       "x-supabase-api-version"};

using Call = std::function<QCoro::Task<>(sb::SupabaseClient *)>;

template <typename T> QCoro::Task<> ignore(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const sb::BackendError &) {
    }
}

Json family()
{
    return Json{{"user_id", U},
                {"headOfHouseholdName", "علي حسن"},
                {"phone", "07701234567"},
                {"rationCardNumber", "1234"},
                {"familyMembers", {"فرد 1", "فرد 2"}},
                {"status", "active"},
                {"notes", ""}};
}

Json delivery(const char *subscriber)
{
    return Json{{"subscriber_id", subscriber},
                {"ration_id", R},
                {"yearMonth", "2024-05"},
                {"deliveredItems", {{A, {{"name", "طحين"}, {"quotaUsed", 9}, {"unit", "كيلو"}}}}}};
}

// A list as a screen holds it: shown once its rows have come, dropped with the screen.
QCoro::Task<> liveList(sb::SupabaseClient *c)
{
    auto *screen = new QObject;
    sb::StreamSpec spec;
    spec.table = QStringLiteral("items");
    spec.filterValue = QString::fromLatin1(U);
    spec.orderColumn = QStringLiteral("name");
    sb::LiveList *list = c->stream(spec, screen);
    if (!list->isReady())
        co_await qCoro(list, &sb::LiveList::rowsChanged);
    delete screen;
}

// The same calls as official-client.mjs, in the same order.
QList<QPair<QString, Call>> calls()
{
    auto from = [](sb::SupabaseClient *c, const char *t) { return c->from(QString::fromLatin1(t)); };
    Json snapshotEntry = family();
    snapshotEntry["id"] = A;
    snapshotEntry["createdAt"] = "2024-05-01T08:00:00.000Z";
    const Json ration = {
        {"user_id", U},
        {"rationNumber", "12"},
        {"rationDate", "2024-05-01T00:00:00.000"},
        {"yearMonth", "2024-05"},
        {"itemQuantities", {{A, 100}}},
        {"items_snapshot",
         {{A, {{"name", "طحين"}, {"adultQuota", 9}, {"childQuota", 4.5}, {"unit", "كيلو"}}}}},
        {"subscribers_snapshot", Json::array({snapshotEntry})}};
    return {
        {"sign_up", [](auto *c) { return ignore(c->auth()->signUp("agent@example.com", "secret-pass-1")); }},
        {"sign_in",
         [](auto *c) { return ignore(c->auth()->signInWithPassword("agent@example.com", "secret-pass-1")); }},
        {"families_listed",
         [=](auto *c) {
             return ignore(from(c, "subscribers")
                               .select("*")
                               .eq("user_id", U)
                               .in("status", Json::array({"active", "suspended"}))
                               .get());
         }},
        {"families_all_ordered",
         [=](auto *c) {
             return ignore(from(c, "subscribers")
                               .select("*")
                               .eq("user_id", U)
                               .order("headOfHouseholdName", true)
                               .get());
         }},
        {"latest_ration",
         [=](auto *c) {
             return ignore(from(c, "rations")
                               .select("*")
                               .eq("user_id", U)
                               .order("created_at", false, false)
                               .limit(1)
                               .maybeSingle());
         }},
        {"latest_ration_id",
         [=](auto *c) {
             return ignore(from(c, "rations")
                               .select("id")
                               .eq("user_id", U)
                               .order("created_at", false)
                               .limit(1)
                               .maybeSingle());
         }},
        {"ration_by_id",
         [=](auto *c) { return ignore(from(c, "rations").select("*").eq("id", R).single()); }},
        {"profile", [=](auto *c) { return ignore(from(c, "profiles").select("*").eq("id", U).single()); }},
        {"deliveries_of_families",
         [=](auto *c) {
             return ignore(from(c, "monthly_deliveries")
                               .select("subscriber_id, deliveredItems")
                               .eq("ration_id", R)
                               .in("subscriber_id", Json::array({A, B}))
                               .get());
         }},
        {"contractor_candidates",
         [=](auto *c) {
             return ignore(
                 from(c, "subscribers")
                     .select("*")
                     .eq("user_id", U)
                     .eq("status", "active")
                     .or_(QStringLiteral("contractor_id.is.null,contractor_id.eq.") + QLatin1String(C))
                     .order("headOfHouseholdName", true, false)
                     .get());
         }},
        {"contractor_families",
         [=](auto *c) {
             return ignore(
                 from(c, "subscribers").select("*").eq("contractor_id", C).neq("status", "inactive").get());
         }},
        {"unlinked_families",
         [=](auto *c) {
             return ignore(from(c, "subscribers").select("*").eq("user_id", U).isNull("contractor_id").get());
         }},
        {"month_rations",
         [=](auto *c) {
             return ignore(from(c, "rations")
                               .select("*")
                               .eq("user_id", U)
                               .gte("rationDate", "2024-05-01T00:00:00.000")
                               .lte("rationDate", "2024-05-31T23:59:59.999")
                               .order("rationDate", false)
                               .get());
         }},
        {"contractors_newest_first",
         [=](auto *c) {
             return ignore(
                 from(c, "contractors").select("*").eq("user_id", U).order("created_at", false).get());
         }},
        {"notifications",
         [=](auto *c) {
             return ignore(from(c, "notifications").select("*").order("created_at", false).get());
         }},
        {"insert_family", [=](auto *c) { return ignore(from(c, "subscribers").insert(family())); }},
        {"insert_ration_returning_id",
         [=](auto *c) { return ignore(from(c, "rations").insert(ration, "id")); }},
        {"insert_many_returning_id",
         [=](auto *c) {
             return ignore(from(c, "items")
                               .insert(Json::array({{{"user_id", U},
                                                     {"name", "رز"},
                                                     {"adultQuota", 3},
                                                     {"childQuota", 1},
                                                     {"unit", "كيلو"}},
                                                    {{"user_id", U},
                                                     {"name", "زيت"},
                                                     {"adultQuota", 1.5},
                                                     {"childQuota", 0},
                                                     {"unit", "لتر"},
                                                     {"note", nullptr}}}),
                                       "id"));
         }},
        {"update_family",
         [=](auto *c) {
             return ignore(from(c, "subscribers").eq("id", A).update(Json{{"status", "inactive"}}));
         }},
        {"update_debt",
         [=](auto *c) {
             return ignore(from(c, "subscribers")
                               .eq("id", A)
                               .eq("user_id", U)
                               .update(Json{{"debt_amount", 2500.5}, {"debt_notes", "دين قديم"}}));
         }},
        {"link_families",
         [=](auto *c) {
             return ignore(
                 from(c, "subscribers").in("id", Json::array({A, B})).update(Json{{"contractor_id", C}}));
         }},
        {"unlink_families",
         [=](auto *c) {
             return ignore(
                 from(c, "subscribers").eq("contractor_id", C).update(Json{{"contractor_id", nullptr}}));
         }},
        {"correct_quantities",
         [=](auto *c) {
             return ignore(from(c, "rations").eq("id", R).update(Json{{"itemQuantities", {{A, 99.5}}}}));
         }},
        {"profile_update",
         [=](auto *c) {
             return ignore(from(c, "profiles")
                               .eq("id", U)
                               .update(Json{{"full_name", "أحمد"},
                                            {"phone_number", "0780"},
                                            {"agency_number", "7"},
                                            {"address", "بغداد"}}));
         }},
        {"setup_dialog_seen",
         [=](auto *c) {
             return ignore(from(c, "profiles").eq("id", U).update(Json{{"has_seen_setup_dialog", true}}));
         }},
        {"cancel_delivery",
         [=](auto *c) {
             return ignore(from(c, "monthly_deliveries").eq("ration_id", R).eq("subscriber_id", A).remove());
         }},
        {"delete_ration_deliveries",
         [=](auto *c) { return ignore(from(c, "monthly_deliveries").eq("ration_id", R).remove()); }},
        {"delete_contractor", [=](auto *c) { return ignore(from(c, "contractors").eq("id", C).remove()); }},
        {"deliver_through_contractor",
         [=](auto *c) {
             return ignore(from(c, "monthly_deliveries")
                               .upsert(Json::array({delivery(A), delivery(B)}), "subscriber_id, ration_id"));
         }},
        {"deliver_to_family",
         [=](auto *c) {
             return ignore(from(c, "monthly_deliveries").upsert(delivery(A), "subscriber_id,ration_id"));
         }},
        {"filtered_families",
         [](auto *c) {
             return ignore(c->rpc(
                 "get_filtered_subscribers",
                 Json{{"filter_option", "not_delivered"}, {"current_user_id", U}, {"p_ration_id", R}}));
         }},
        {"live_list", [](auto *c) { return liveList(c); }},
        {"delete_account", [](auto *c) { return ignore(c->invoke("delete-user")); }},
        {"refresh",
         [](auto *c) { return ignore(static_cast<sb::AuthClientImpl *>(c->auth())->refreshSession()); }},
        {"sign_out", [](auto *c) { return ignore(c->auth()->signOut()); }},
    };
}

QString describe(const Recorded &r)
{
    QStringList q;
    for (const auto &p : r.query)
        q.append(p.first + QLatin1Char('=') + p.second);
    QStringList h;
    for (const QByteArray &name : kComparedHeaders)
        if (r.headers.contains(name))
            h.append(QString::fromLatin1(name + ": " + r.headers.value(name)));
    return QStringLiteral("%1 %2 [%3] {%4} %5")
        .arg(QString::fromLatin1(r.method), r.path, q.join(QLatin1String(" & ")), h.join(QLatin1String("; ")),
             QString::fromStdString(normalised(r.body).dump()));
}

} // namespace

class TestWire : public QObject
{
    Q_OBJECT

    Recorder ours, official;

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        // A folder of this run's own: runs side by side keep their sessions apart.
        QCoreApplication::setApplicationName(
            QStringLiteral("sunbulon-wire-test-%1").arg(QCoreApplication::applicationPid()));

        sb::SupabaseClient::Options o;
        o.url = QUrl(ours.url());
        o.anonKey = kAnonKey;
        o.storageKey = QStringLiteral("wire");
        o.useCredentialStore = false;
        sb::SupabaseClient client(o);
        QCoro::waitFor(client.start());
        QNetworkAccessManager nam;
        for (const auto &[name, call] : calls()) {
            ours.currentCase = name;
            QCoro::waitFor(call(&client));
            if (name == QLatin1String("live_list")) {
                // The leave must reach the recorder before the next case starts.
                QTRY_VERIFY(!ours.framesByCase.value(name).isEmpty() &&
                            ours.framesByCase.value(name).constLast().contains(QLatin1String("phx_leave")));
                ours.currentCase = QStringLiteral("live_list_done");
            }
        }

        QProcess node;
        node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        node.start(QStringLiteral(NODE_EXECUTABLE),
                   {QStringLiteral(OFFICIAL_CLIENT_SCRIPT), official.url(), kAnonKey});
        QVERIFY(node.waitForStarted());
        QSignalSpy finished(&node, &QProcess::finished);
        QVERIFY(finished.wait(60000));
        QCOMPARE(node.exitCode(), 0);
    }

    void cleanupTestCase()
    {
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).removeRecursively();
    }

    void sameRealtimeFrames_data()
    {
        QTest::addColumn<QString>("call");
        QTest::newRow("live_list") << QStringLiteral("live_list");
    }

    void sameRealtimeFrames()
    {
        QFETCH(QString, call);
        const QStringList mine = ours.framesByCase.value(call), theirs = official.framesByCase.value(call);
        QVERIFY2(!theirs.isEmpty(), "the official client sent nothing");
        if (qEnvironmentVariableIsSet("SUNBULON_WIRE_DUMP") || mine != theirs)
            qInfo().noquote() << "ours:\n"
                              << mine.join(QLatin1Char('\n')) << "\nofficial:\n"
                              << theirs.join(QLatin1Char('\n'));
        QCOMPARE(mine.join(QLatin1Char('\n')), theirs.join(QLatin1Char('\n')));
    }

    void sameRequest_data()
    {
        QTest::addColumn<QString>("call");
        for (const auto &c : calls())
            QTest::newRow(qPrintable(c.first)) << c.first;
    }

    void sameRequest()
    {
        QFETCH(QString, call);
        const QList<Recorded> mine = ours.byCase.value(call), theirs = official.byCase.value(call);
        QVERIFY2(!theirs.isEmpty(), "the official client sent nothing");
        QStringList a, b;
        for (const Recorded &r : mine)
            a.append(describe(r));
        for (const Recorded &r : theirs)
            b.append(describe(r));
        if (qEnvironmentVariableIsSet("SUNBULON_WIRE_DUMP"))
            qInfo().noquote() << a.join(QLatin1Char('\n'));
        QCOMPARE(a.join(QLatin1Char('\n')), b.join(QLatin1Char('\n')));
        for (int i = 0; i < mine.size(); ++i) {
            // The body bytes too where no number form is involved.
            if (normalised(mine[i].body) == normalised(theirs[i].body))
                continue;
            QFAIL(qPrintable(QStringLiteral("bodies differ: %1 / %2")
                                 .arg(QString::fromUtf8(mine[i].body), QString::fromUtf8(theirs[i].body))));
        }
    }
};

QTEST_GUILESS_MAIN(TestWire)
#include "tst_wire.moc"
