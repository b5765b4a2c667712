/*
 * Reads the notifications table as plain JSON rows and keeps one id in an INI file on this
 * computer. The two static preference methods share nothing but that file and open it afresh on
 * each call.
 */
#include "services/NotificationService.h"

#include <QSettings>
#include <QStandardPaths>

namespace {
const QString notificationsTable = QStringLiteral("notifications");
const QString lastOpenedKey = QStringLiteral("last_opened_notification_id");
} // namespace

NotificationService::NotificationService(sb::SupabaseClient *client, QObject *parent)
    : TableService(client, notificationsTable, parent)
{
}

QCoro::Task<sb::Json> NotificationService::notifications() const
{
    sb::Query q = query();
    // The second false puts rows without created_at last; PostgreSQL would put them first in a
    // descending order.
    q.select().order(QStringLiteral("created_at"), false, false);
    sb::Json rows = co_await q.get();
    co_return rows;
}

QString NotificationService::preferencesFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/preferences.ini");
}

QString NotificationService::lastOpenedId()
{
    QSettings prefs(preferencesFile(), QSettings::IniFormat);
    // A file that does not exist yet is no error to QSettings: a first run gets an empty id.
    if (prefs.status() != QSettings::NoError)
        throw sb::BackendError(0, QStringLiteral("the local preferences cannot be read"));
    return prefs.value(lastOpenedKey).toString();
}

void NotificationService::setLastOpenedId(const QString &id)
{
    QSettings prefs(preferencesFile(), QSettings::IniFormat);
    prefs.setValue(lastOpenedKey, id);
    // setValue changes memory only. sync writes the file, so a failed write shows in status() only
    // after it.
    prefs.sync();
    if (prefs.status() != QSettings::NoError)
        throw sb::BackendError(0, QStringLiteral("the local preferences cannot be written"));
}
