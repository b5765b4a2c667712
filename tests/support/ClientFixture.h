#pragma once

// A real built-in backend in a temporary folder, clients bound to it, and a way
// to wait for a client call from a test.

#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::optional<sb::BackendError> error;
    QString errorText() const { return error ? error->message() : QString(); }
};

template <> struct Outcome<void>
{
    bool done = false;
    std::optional<sb::BackendError> error;
    QString errorText() const { return error ? error->message() : QString(); }
};

namespace detail {
template <typename T> QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task)
{
    Outcome<T> o;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            o.done = true;
        } else {
            o.value = co_await std::move(task);
        }
    } catch (const sb::BackendError &e) {
        o.error = e;
    }
    co_return o;
}
} // namespace detail

// Runs a client call to its end; failures come back in the outcome.
template <typename T> Outcome<T> run(QCoro::Task<T> &&task)
{
    return QCoro::waitFor(detail::capture<T>(std::move(task)));
}

struct Backend
{
    QTemporaryDir dir;
    std::unique_ptr<sbserver::LocalBackend> server;

    Backend()
    {
        sbserver::ServerOptions o;
        o.databasePath = dir.filePath(QStringLiteral("backend.sqlite"));
        o.dataDir = dir.filePath(QStringLiteral("data"));
        server = std::make_unique<sbserver::LocalBackend>(o);
        QString error;
        if (!server->start(&error))
            qFatal("the built-in backend did not start: %s", qPrintable(error));
    }

    std::unique_ptr<sb::SupabaseClient> client(const QString &storageKey, bool credentialStore = true)
    {
        sb::SupabaseClient::Options o;
        o.url = server->baseUrl();
        o.anonKey = server->anonKey();
        o.storageKey = storageKey;
        o.useCredentialStore = credentialStore;
        auto c = std::make_unique<sb::SupabaseClient>(o);
        QCoro::waitFor(c->start());
        return c;
    }
};
