/*
 * Gives tests a live server and writes rows through the client the application uses. get() starts
 * both on first use, newAgent() opens the session, and the row writers take the owner's id from
 * that session, so newAgent() comes before them. The ids that addFamily() and addRation() return
 * are what deliver() links together. Calls block in QCoro::waitFor, which runs an event loop, so
 * the application object must exist first.
 */
#pragma once

// The real local backend started in this test process, the application's
// backend client pointed at it, and small helpers that write families,
// rations and deliveries through that client. Each test signs up a fresh
// agent, so tests share the server but never each other's rows.

#include <QCoreApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <LocalBackend.h>

#include <QCoroTask>

#include <memory>

#include "data/models/Subscriber.h"
#include "services/backend/SupabaseClient.h"

namespace families {

class Fixture
{
public:
    // Starts the backend and the client once per process.
    static Fixture &get()
    {
        // The static initialiser runs start() once, on the first call; later calls return the same
        // object, which is kept until the process ends.
        static Fixture *f = [] {
            auto *fx = new Fixture;
            fx->start();
            return fx;
        }();
        return *f;
    }

    sb::SupabaseClient *client() const { return sb::SupabaseClient::instance(); }
    sbserver::LocalBackend &server() { return *m_server; }

    // Signs out whoever was signed in and signs up a new agent; returns its id.
    QString newAgent()
    {
        // The client is one shared instance, so the previous test's session has to end before
        // another agent signs up.
        QCoro::waitFor(client()->auth()->signOut());
        // Id128 gives 32 hex digits without braces or dashes; the first 12 keep addresses apart
        // between agents.
        const QString email = QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QCoro::waitFor(client()->auth()->signUp(email, QStringLiteral("secret-pass-1")));
        return client()->auth()->currentUserId();
    }

    // A test sets only what it cares about; the defaults make an active household of one without
    // debt.
    struct Family {
        QString name;
        QString card;
        int persons = 1;
        QString status = QStringLiteral("active");
        double debt = 0;
        QString phone = QStringLiteral("07700000000");
    };

    // Writes the family under the signed-in agent and returns the new row's id.
    QString addFamily(const Family &f)
    {
        sb::Json row = sb::Json::object();
        row["user_id"] = client()->auth()->currentUserId().toStdString();
        row["headOfHouseholdName"] = f.name.toStdString();
        row["phone"] = f.phone.toStdString();
        row["rationCardNumber"] = f.card.toStdString();
        sb::Json members = sb::Json::array();
        // The row stores a list of members, not a count, so the size is turned into one through
        // the application's own Subscriber.
        for (const QString &m : Subscriber::membersForSize(f.persons))
            members.push_back(m.toStdString());
        row["familyMembers"] = members;
        row["status"] = f.status.toStdString();
        row["notes"] = "";
        row["debt_amount"] = f.debt;
        const sb::Json out = QCoro::waitFor(client()->from(QStringLiteral("subscribers")).insert(row, QStringLiteral("id")));
        // The inserted row may come back as an array of one or as a bare object; both are
        // accepted. at() throws if the id is missing.
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // A ration whose materials snapshot has the given item keys.
    QString addRation(const QStringList &itemKeys)
    {
        // Items are an object keyed by item key: for the key "a" it holds "a" with its name, an
        // adultQuota of 2 and a unit.
        sb::Json items = sb::Json::object();
        for (const QString &k : itemKeys)
            items[k.toStdString()] = {{"name", "مادة " + k.toStdString()}, {"adultQuota", 2}, {"unit", "كغم"}};
        sb::Json row = sb::Json::object();
        row["user_id"] = client()->auth()->currentUserId().toStdString();
        row["rationNumber"] = "1";
        row["rationDate"] = "2026-12-01T10:00:00";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = items;
        row["subscribers_snapshot"] = sb::Json::array();
        const sb::Json out = QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // Records a delivery of the given items. Both ids must come from rows already written, and the
    // keys should be among those given to addRation().
    void deliver(const QString &familyId, const QString &rationId, const QStringList &itemKeys)
    {
        sb::Json delivered = sb::Json::object();
        for (const QString &k : itemKeys)
            delivered[k.toStdString()] = {{"name", "مادة " + k.toStdString()}, {"quotaUsed", 2}, {"unit", "كغم"}};
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        // The same month that addRation() writes; change the two together.
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    sb::Json family(const QString &id)
    {
        sb::Query q = client()->from(QStringLiteral("subscribers"));
        // The chain's result is dropped, so the filter relies on select() and eq() changing q
        // itself.
        q.select().eq(QStringLiteral("id"), id.toStdString());
        return QCoro::waitFor(q.single());
    }

    sb::Json familiesOfAgent()
    {
        sb::Query q = client()->from(QStringLiteral("subscribers"));
        q.select().eq(QStringLiteral("user_id"), client()->auth()->currentUserId().toStdString());
        return QCoro::waitFor(q.get());
    }

private:
    void start()
    {
        // Set before the server and the client start, so that standard paths they ask for point to
        // Qt's test locations, not the user's own.
        QStandardPaths::setTestModeEnabled(true);
        sbserver::ServerOptions options;
        options.databasePath = m_dir.path() + QStringLiteral("/db.sqlite");
        options.dataDir = m_dir.path();
        m_server = std::make_unique<sbserver::LocalBackend>(options);
        QString error;
        // Without a server no test can run, so a failed start ends the process with the reason.
        if (!m_server->start(&error))
            qFatal("backend did not start: %s", qPrintable(error));
        sb::SupabaseClient::Options client;
        // Address and key are read after the server has started and before the client is
        // initialised with them.
        client.url = m_server->baseUrl();
        client.anonKey = m_server->anonKey();
        // A fresh key per process, with the credential store off, keeps sessions of other runs
        // out.
        client.storageKey = QStringLiteral("families-test-") + QUuid::createUuid().toString(QUuid::Id128);
        client.useCredentialStore = false;
        QCoro::waitFor(sb::SupabaseClient::initialize(client));
    }

    // Holds the database and the server's data. Declared before m_server, so by reverse order of
    // destruction the server would go before its directory.
    QTemporaryDir m_dir;
    std::unique_ptr<sbserver::LocalBackend> m_server;
};

} // namespace families
