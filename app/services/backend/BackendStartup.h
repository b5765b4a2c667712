#pragma once

#include <QCoroTask>
#include <QString>

namespace sb {

// Initialises the one backend client before the first screen. With an empty
// `url` it starts the built-in backend in-process on 127.0.0.1, its SQLite file
// under `dataDir` (the user's data folder when empty), kept alive for the run.
QCoro::Task<> startBackend(const QString &url, const QString &anonKey, const QString &dataDir = {});

} // namespace sb
