/*
 * Gives tests a signed-in client whose traffic can be inspected, along with helpers that seed and
 * read rows. Fixture::get() builds the relay, the client and the services once and shares them, so
 * signed-in state, stored rows and the request list carry over from one test to the next. A test
 * usually calls newAgent(), seeds its rows, clears the relay, acts, and then looks at
 * tableRequests(). Seeding and reading helpers use the same client, so their own requests are
 * listed too unless the list is cleared after them.
 */
#pragma once

// The tests' one local backend (support::Backend), reached by a client of
// this fixture through a relay on loopback that writes down every HTTP
// request passing through it (method and target): the contractors' tests
// count what the application sends without replacing anything of the client
// or the server. The relay passes every byte on unchanged; a realtime socket
// is passed through once its upgrade request has been written down.

#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"
#include "support/Backend.h"
#include "support/Seed.h"

#include <LocalBackend.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QHostAddress>
#include <QPointer>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUuid>
#include <memory>

namespace contractors {

// Parsing only watches the bytes: note() works on a copy, and forwarding does not depend on what
// it finds.
class RequestRelay : public QObject
{
public:
    explicit RequestRelay(quint16 targetPort) : m_targetPort(targetPort)
    {
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *in = m_server.nextPendingConnection())
                relay(in);
        });
        // Port 0 lets the system choose a free port, so parallel runs don't collide; port() tells
        // which one it was.
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("relay did not listen");
    }

    quint16 port() const { return m_server.serverPort(); }
    // "METHOD /path?query" of every request so far, in arrival order.
    QStringList requests() const { return m_requests; }
    // Empties the list only. Connections stay open and keep their parsing state, so a kept-alive
    // connection goes on being read correctly.
    void clear() { m_requests.clear(); }

private:
    // Where the parser stands in one client connection, kept between reads because TCP may split
    // or join requests at any byte.
    struct Stream
    {
        // Bytes of a request head whose closing blank line has not arrived yet.
        QByteArray head;
        // Body bytes of the current request still to be skipped before the next head begins.
        qint64 bodyLeft = 0;
        bool passThrough = false;
    };

    void relay(QTcpSocket *in)
    {
        // out is a child of in, and the handlers use in as their context, so deleting in ends the
        // whole pair. The shared stream and pending live as long as the handlers that capture
        // them.
        auto *out = new QTcpSocket(in);
        auto stream = std::make_shared<Stream>();
        // Holds what the client sends before the outgoing connection is up; it is written first on
        // connecting, which keeps the bytes in order.
        auto pending = std::make_shared<QByteArray>();
        connect(out, &QTcpSocket::connected, in, [out, pending] {
            out->write(*pending);
            pending->clear();
        });
        connect(in, &QTcpSocket::readyRead, in, [this, in, out, stream, pending] {
            const QByteArray bytes = in->readAll();
            // Noted before being forwarded, so once the client has an answer its request is
            // already in the list.
            note(*stream, bytes);
            if (out->state() == QAbstractSocket::ConnectedState)
                out->write(bytes);
            else
                pending->append(bytes);
        });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::disconnected, in, [in] { in->disconnectFromHost(); });
        // Closing either side closes the other; in is freed through deleteLater because this runs
        // inside its own signal.
        connect(in, &QTcpSocket::disconnected, in, [in, out] {
            out->disconnectFromHost();
            in->deleteLater();
        });
        out->connectToHost(QHostAddress::LocalHost, m_targetPort);
    }

    // Follows the requests of one connection: each head is written down and
    // its body skipped by its declared length.
    void note(Stream &s, QByteArray bytes)
    {
        // One read may hold several requests or part of one, so the loop goes on until the bytes
        // are used up or the connection stops being HTTP.
        while (!bytes.isEmpty() && !s.passThrough) {
            if (s.bodyLeft > 0) {
                // With a declared length of 10 and 4 body bytes in this read, 4 are dropped and
                // bodyLeft is 6; the next read drops 6 and treats the rest as a new head.
                const qint64 skip = std::min<qint64>(s.bodyLeft, bytes.size());
                s.bodyLeft -= skip;
                bytes.remove(0, skip);
                continue;
            }
            // Added to what came earlier before searching, since the blank line itself may be
            // split between two reads.
            s.head += bytes;
            bytes.clear();
            const qsizetype end = s.head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = s.head.left(end);
            // What follows the blank line goes round again, as body or as the next request; 4 is
            // the length of the separator.
            bytes = s.head.mid(end + 4);
            s.head.clear();
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            // "GET /a?b=1 HTTP/1.1" is listed as "GET /a?b=1". value() gives an empty part instead
            // of failing when the line is short.
            m_requests.append(QString::fromUtf8(first.value(0) + ' ' + first.value(1)));
            for (const QByteArray &line : lines) {
                const QByteArray l = line.trimmed().toLower();
                // The line is lower-cased first because header names ignore case; 15 is the length
                // of "content-length:". Without this header bodyLeft stays 0 and the next byte
                // starts a new head.
                if (l.startsWith("content-length:"))
                    s.bodyLeft = l.mid(15).trimmed().toLongLong();
                // After an upgrade the bytes are no longer HTTP heads, so parsing stops for this
                // connection while forwarding continues.
                if (l.startsWith("upgrade:"))
                    s.passThrough = true;
            }
        }
    }

    QTcpServer m_server;
    quint16 m_targetPort;
    QStringList m_requests;
};

class Fixture
{
public:
    static Fixture &get()
    {
        // The static is set only when start() has returned, so start() must not call get() itself.
        static Fixture *f = [] {
            auto *fx = new Fixture;
            fx->start();
            return fx;
        }();
        return *f;
    }

    sb::SupabaseClient *client() const { return m_client.get(); }
    Services *services() const { return m_services.get(); }
    sbserver::LocalBackend &server() { return support::Backend::get().server(); }
    RequestRelay &relay() { return *m_relay; }

    // The table requests (REST and procedures) seen since the last clear(),
    // "METHOD /rest/v1/table?query" with the query percent-decoded.
    QStringList tableRequests() const
    {
        QStringList out;
        // The filter runs on the raw target and its leading space ties the path to the start;
        // decoding afterwards makes filters readable in comparisons.
        for (const QString &r : m_relay->requests())
            if (r.contains(QLatin1String(" /rest/v1/")))
                out << QUrl::fromPercentEncoding(r.toUtf8());
        return out;
    }
    // Those whose method and table start with `prefix`, e.g. "PATCH /rest/v1/subscribers".
    QStringList tableRequests(const QString &prefix) const
    {
        QStringList out;
        for (const QString &r : tableRequests())
            if (r.startsWith(prefix))
                out << r;
        return out;
    }

    // Leaves a fresh account signed in, which the other helpers then write for. The random part of
    // the address keeps sign-ups from clashing on the shared backend. Its sign-out and sign-up
    // also pass through the relay.
    QString newAgent()
    {
        QCoro::waitFor(client()->auth()->signOut());
        const QString email =
            QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QCoro::waitFor(client()->auth()->signUp(email, QStringLiteral("secret-pass-1")));
        return client()->auth()->currentUserId();
    }
    QString agent() const { return client()->auth()->currentUserId(); }

    // Needs a signed-in agent, whose id becomes the owner. The row is built by SubscriberService,
    // so it has the shape the application writes; contractor_id is added only when given.
    QString addFamily(const QString &name, const QString &card,
                      const QString &status = QStringLiteral("active"), const QString &contractorId = {},
                      int persons = 1)
    {
        SubscriberService::Fields fields;
        fields.persons = persons;
        fields.userId = agent();
        fields.name = name;
        fields.phone = QStringLiteral("07700000000");
        fields.cardNumber = card;
        fields.status = status;
        sb::Json row = SubscriberService::row(fields);
        if (!contractorId.isEmpty())
            row["contractor_id"] = contractorId.toStdString();
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("subscribers")).insert(row, QStringLiteral("id")));
        // The inserted row may come back as a list or as a single object; either way its id is
        // taken, and at() throws if there is none.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    QString addContractor(const QString &name)
    {
        sb::Json row = {{"user_id", agent().toStdString()}, {"name", name.toStdString()}};
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("contractors")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // A ration with the given materials snapshot; returns its id.
    QString addRation(const QString &number, const QString &date, const sb::Json &items)
    {
        sb::Json row = sb::Json::object();
        row["user_id"] = agent().toStdString();
        row["rationNumber"] = number.toStdString();
        // date must be in the form "2026-12-01": it becomes "2026-12-01T00:00:00.000" here, and
        // its first 7 characters give the month "2026-12".
        row["rationDate"] = (date + QStringLiteral("T00:00:00.000")).toStdString();
        row["yearMonth"] = date.left(7).toStdString();
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = items;
        row["subscribers_snapshot"] = sb::Json::array();
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    void deliver(const QString &familyId, const QString &rationId, const sb::Json &delivered)
    {
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        // The month is fixed and does not follow the ration's own date.
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    // The stored deliveredItems of one family for one ration; null when it has no record.
    sb::Json deliveredItems(const QString &familyId, const QString &rationId)
    {
        sb::Query q = client()->from(QStringLiteral("monthly_deliveries"));
        q.select(QStringLiteral("deliveredItems"))
            .eq(QStringLiteral("subscriber_id"), familyId.toStdString())
            .eq(QStringLiteral("ration_id"), rationId.toStdString());
        // maybeSingle() gives an empty optional when no row matches, which becomes a null Json
        // below.
        const std::optional<sb::Json> row = QCoro::waitFor(q.maybeSingle());
        return row ? row->at("deliveredItems") : sb::Json();
    }

    sb::Json family(const QString &id) { return support::familyRow(*client(), id); }

    sb::Json contractorsOfAgent()
    {
        sb::Query q = client()->from(QStringLiteral("contractors"));
        q.select().eq(QStringLiteral("user_id"), agent().toStdString());
        return QCoro::waitFor(q.get());
    }

private:
    void start()
    {
        // The relay comes first because its port is known only once it listens; the client needs
        // that port, and the services need the client.
        m_relay = std::make_unique<RequestRelay>(server().port());
        sb::SupabaseClient::Options client = support::Backend::optionsFor(server());
        // Only the address is replaced; the other options stay those of the real backend.
        client.url = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_relay->port()));
        m_client = std::make_unique<sb::SupabaseClient>(client);
        QCoro::waitFor(m_client->start());
        m_services = std::make_unique<Services>(m_client.get());
    }

    // Never destroyed, like the backend it reaches.
    std::unique_ptr<RequestRelay> m_relay;
    std::unique_ptr<sb::SupabaseClient> m_client;
    // Built on a bare pointer to m_client, which must therefore exist first and stay in place.
    std::unique_ptr<Services> m_services;
};

} // namespace contractors
