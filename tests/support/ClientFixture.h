#pragma once

// Transitional, for the tests not yet on support::Backend: a built-in backend
// of the test's own in a temporary folder (its database is
// dir/backend.sqlite) and started clients bound to it. Outcome and run()
// live in Outcome.h. A new test uses support::Backend (Backend::Own for a
// server of its own).

#include "Backend.h"
#include "Outcome.h"

#include <LocalBackend.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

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
        return support::Backend::startClient(*server, storageKey, credentialStore);
    }
};
