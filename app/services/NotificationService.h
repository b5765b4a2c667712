#pragma once

#include "services/TableService.h"

#include <QCoroTask>
#include <QString>

// The only code that reads table `notifications` (messages from the service to
// every agent; agents only read them), and the one local preference that goes
// with it: the id of the newest notification when the agent last opened the
// notifications menu on this computer.
class NotificationService : public TableService
{
    Q_OBJECT

public:
    explicit NotificationService(sb::SupabaseClient *client, QObject *parent = nullptr);

    // Every notification, all columns, newest first (rows without a date last).
    QCoro::Task<sb::Json> notifications() const;

    // The stored id, empty when none was ever stored. Throws BackendError
    // (status 0) when the preferences cannot be read.
    static QString lastOpenedId();
    // Stores `id`; returns once it is on disk. Throws BackendError (status 0)
    // when it cannot be written.
    static void setLastOpenedId(const QString &id);
    // Where the local preferences live (the application's data folder).
    static QString preferencesFile();
};
