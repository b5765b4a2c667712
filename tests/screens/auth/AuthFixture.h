#pragma once

// A built-in backend of its own started in this process on a temporary
// folder, with or without e-mail confirmation (the tests' shared backend,
// support::Backend, confirms at once and keeps an agent signed in), and
// clients pointed at it, each with a session of its own.

#include "services/backend/SupabaseClient.h"
#include "support/Backend.h"

#include <LocalBackend.h>
#include <QCoroTask>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

namespace authtest {

class Backend
{
public:
    explicit Backend(bool requireEmailConfirmation)
    {
        sbserver::ServerOptions o;
        o.databasePath = m_dir.filePath(QStringLiteral("backend.sqlite"));
        o.dataDir = m_dir.path();
        o.requireEmailConfirmation = requireEmailConfirmation;
        m_server = std::make_unique<sbserver::LocalBackend>(o);
        QString error;
        if (!m_server->start(&error))
            qFatal("the local backend did not start: %s", qPrintable(error));
    }

    // A client of its own, its session kept apart from every other client's
    // (also from those of earlier runs); not started.
    std::unique_ptr<sb::SupabaseClient> client(const QUrl &url = {}) const
    {
        sb::SupabaseClient::Options o = support::Backend::optionsFor(*m_server);
        if (!url.isEmpty())
            o.url = url;
        return std::make_unique<sb::SupabaseClient>(o);
    }

    // Opens the confirmation link the backend "sent" to `email`, as the agent would.
    bool confirm(const QString &email) const
    {
        QFile outbox(m_server->outboxPath());
        if (!outbox.open(QIODevice::ReadOnly))
            return false;
        QByteArray link;
        for (const QByteArray &line : outbox.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split('\t');
            if (parts.size() == 2 && QString::fromUtf8(parts[0]) == email)
                link = parts[1];
        }
        if (link.isEmpty())
            return false;
        QNetworkAccessManager net;
        std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(QString::fromUtf8(link)))));
        QSignalSpy done(reply.get(), &QNetworkReply::finished);
        return done.wait(10000) && reply->error() == QNetworkReply::NoError;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<sbserver::LocalBackend> m_server;
};

// The failure of `task` (status and message), or none when it succeeds.
// QCoro::waitFor never returns from a task that throws: wait for this instead.
template <typename T> QCoro::Task<std::optional<sb::BackendError>> failureOf(QCoro::Task<T> task)
{
    try {
        co_await std::move(task);
    } catch (const sb::BackendError &e) {
        co_return e;
    }
    co_return std::nullopt;
}

// A loopback port that nothing listens on any more.
inline quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

} // namespace authtest
