/*
 * Keeps each agent's place in the guide in the local preferences file, in a group named after the
 * user id. The skipped steps are stored as one comma-separated string, which read() takes apart
 * and checks value by value. Failures are treated differently: read() falls back to a fresh
 * progress, while write() throws.
 */
#include "services/GuideProgress.h"

#include "data/BackendError.h"
#include "services/NotificationService.h"

#include <QSettings>
#include <QStringList>

namespace {

// One group per agent: two agents of one computer each have their own place.
QString groupOf(const QString &userId)
{
    return QStringLiteral("guide-") + userId;
}

} // namespace

GuideProgress GuideProgress::read(const QString &userId)
{
    GuideProgress p;
    QSettings prefs(NotificationService::preferencesFile(), QSettings::IniFormat);
    if (userId.isEmpty() || prefs.status() != QSettings::NoError)
        return p;
    prefs.beginGroup(groupOf(userId));
    // A stored 7 becomes 3, and text that is no number becomes 0.
    p.step = std::clamp(prefs.value(QStringLiteral("step"), 0).toInt(), 0, 3);
    const QStringList skipped =
        prefs.value(QStringLiteral("skipped")).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
    // "1,x,7,1" gives just step 1: what is no number, lies outside 0 to 3 or is repeated is
    // dropped.
    for (const QString &s : skipped) {
        bool ok = false;
        const int step = s.toInt(&ok);
        if (ok && step >= 0 && step <= 3 && !p.skipped.contains(step))
            p.skipped.append(step);
    }
    p.finished = prefs.value(QStringLiteral("finished"), false).toBool();
    return p;
}

void GuideProgress::write(const QString &userId, const GuideProgress &progress)
{
    if (userId.isEmpty())
        return;
    QSettings prefs(NotificationService::preferencesFile(), QSettings::IniFormat);
    prefs.beginGroup(groupOf(userId));
    prefs.setValue(QStringLiteral("step"), progress.step);
    QStringList skipped;
    for (int s : progress.skipped)
        skipped << QString::number(s);
    prefs.setValue(QStringLiteral("skipped"), skipped.join(QLatin1Char(',')));
    prefs.setValue(QStringLiteral("finished"), progress.finished);
    prefs.endGroup();
    // QSettings may delay its writing; without sync() the status below could not yet show a failed
    // write.
    prefs.sync();
    if (prefs.status() != QSettings::NoError)
        throw sb::BackendError(0, QStringLiteral("the local preferences cannot be written"));
}
