#pragma once

// The real local backend started in this test process, the application's
// backend client pointed at it, and small helpers that write families,
// rations and deliveries through that client. Each test signs up a fresh
// agent, so tests share the server but never each other's rows.

#include "../../ProcessTempDir.h"
#include "AppObjects.h"
#include "data/models/Subscriber.h"
#include "services/Services.h"
#include "services/SubscriberService.h"
#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCoreApplication>
#include <QCoroTask>
#include <QStandardPaths>
#include <QTest>
#include <QUuid>
#include <memory>

namespace families {

class Fixture
{
public:
    // Starts the backend and the client once per process.
    static Fixture &get()
    {
        static Fixture *f = [] {
            auto *fx = new Fixture;
            fx->start();
            return fx;
        }();
        return *f;
    }

    sb::SupabaseClient *client() const { return m_client.get(); }
    Services *services() const { return m_services.get(); }
    sbserver::LocalBackend &server() { return *m_server; }

    // Signs out whoever was signed in and signs up a new agent; returns its id.
    QString newAgent()
    {
        QCoro::waitFor(client()->auth()->signOut());
        const QString email =
            QStringLiteral("agent-%1@example.org").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
        QCoro::waitFor(client()->auth()->signUp(email, QStringLiteral("secret-pass-1")));
        return client()->auth()->currentUserId();
    }

    struct Family
    {
        QString name;
        QString card;
        int persons = 1;
        QString status = QStringLiteral("active");
        double debt = 0;
        QString phone = QStringLiteral("07700000000");
    };

    QString addFamily(const Family &f)
    {
        SubscriberService::Fields fields;
        fields.userId = client()->auth()->currentUserId();
        fields.name = f.name;
        fields.phone = f.phone;
        fields.cardNumber = f.card;
        fields.persons = f.persons;
        fields.status = f.status;
        fields.debt = f.debt;
        const sb::Json row = SubscriberService::row(fields);
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("subscribers")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    // A ration whose materials snapshot has the given item keys.
    QString addRation(const QStringList &itemKeys)
    {
        sb::Json items = sb::Json::object();
        for (const QString &k : itemKeys)
            items[k.toStdString()] = {
                {"name", "مادة " + k.toStdString()}, {"adultQuota", 2}, {"unit", "كغم"}};
        sb::Json row = sb::Json::object();
        row["user_id"] = client()->auth()->currentUserId().toStdString();
        row["rationNumber"] = "1";
        row["rationDate"] = "2026-12-01T10:00:00";
        row["yearMonth"] = "2026-12";
        row["itemQuantities"] = sb::Json::object();
        row["items_snapshot"] = items;
        row["subscribers_snapshot"] = sb::Json::array();
        const sb::Json out =
            QCoro::waitFor(client()->from(QStringLiteral("rations")).insert(row, QStringLiteral("id")));
        return QString::fromStdString((out.is_array() ? out.at(0) : out).at("id").get<std::string>());
    }

    void deliver(const QString &familyId, const QString &rationId, const QStringList &itemKeys)
    {
        sb::Json delivered = sb::Json::object();
        for (const QString &k : itemKeys)
            delivered[k.toStdString()] = {
                {"name", "مادة " + k.toStdString()}, {"quotaUsed", 2}, {"unit", "كغم"}};
        sb::Json row = sb::Json::object();
        row["subscriber_id"] = familyId.toStdString();
        row["ration_id"] = rationId.toStdString();
        row["yearMonth"] = "2026-12";
        row["deliveredItems"] = delivered;
        QCoro::waitFor(client()->from(QStringLiteral("monthly_deliveries")).insert(row));
    }

    sb::Json family(const QString &id)
    {
        sb::Query q = client()->from(QStringLiteral("subscribers"));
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
        QStandardPaths::setTestModeEnabled(true);
        sbserver::ServerOptions options;
        options.databasePath = m_dir.path() + QStringLiteral("/db.sqlite");
        options.dataDir = m_dir.path();
        m_server = std::make_unique<sbserver::LocalBackend>(options);
        QString error;
        if (!m_server->start(&error))
            qFatal("backend did not start: %s", qPrintable(error));
        sb::SupabaseClient::Options client;
        client.url = m_server->baseUrl();
        client.anonKey = m_server->anonKey();
        client.storageKey = QStringLiteral("families-test-") + QUuid::createUuid().toString(QUuid::Id128);
        client.useCredentialStore = false;
        m_client = std::make_unique<sb::SupabaseClient>(client);
        QCoro::waitFor(m_client->start());
        m_services = std::make_unique<Services>(m_client.get());
        AppObjects::install(m_services.get());
    }

    ProcessTempDir m_dir; // this object is never destroyed
    std::unique_ptr<sbserver::LocalBackend> m_server;
    std::unique_ptr<sb::SupabaseClient> m_client;
    std::unique_ptr<Services> m_services;
};

} // namespace families
