#pragma once

#include <QList>
#include <QString>

// Where an agent stopped in the guide for his first day, kept on this
// computer beside the other local preferences: the step he was on, the steps
// he skipped, and whether he went through to the end.
struct GuideProgress
{
    int step = 0;
    QList<int> skipped;
    bool finished = false;

    // The agent `userId`'s progress; a fresh one when none was kept or the
    // preferences cannot be read (the guide then starts at the beginning).
    static GuideProgress read(const QString &userId);
    // Throws sb::BackendError (status 0) when the preferences cannot be written.
    static void write(const QString &userId, const GuideProgress &progress);
};
