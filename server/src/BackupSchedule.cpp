// The daily snapshots: their names in the backups folder, which of them are
// kept, and the scheduler that takes the day's one off the serving thread.

#include "Backup.h"
#include "BackupIo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <set>

namespace sbserver {

using namespace backupio;

namespace {

// A name the agent's system shows him, the date in Western digits as in the
// rest of the file names.
const QString kPrefix = QStringLiteral("سنبلون-");
const QString kSuffix = QStringLiteral(".sunbulon-backup");
const QString kKeptInfix = QStringLiteral("-قبل-الاسترجاع-");

} // namespace

QString backupio::keptBeforeRestorePath(const QString &keepDir, const QDateTime &at)
{
    return QDir(keepDir).filePath(kPrefix + at.toString(QStringLiteral("yyyy-MM-dd")) + kKeptInfix +
                                  at.toString(QStringLiteral("HHmmss")) + kSuffix);
}

QString backupsFolder(const QString &databasePath)
{
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backups"));
}

QString backupFileName(const QDate &date)
{
    return kPrefix + date.toString(QStringLiteral("yyyy-MM-dd")) + kSuffix;
}

QDate backupFileDate(const QString &fileName)
{
    if (!fileName.startsWith(kPrefix) || !fileName.endsWith(kSuffix))
        return {};
    const QString middle = fileName.mid(kPrefix.size(), fileName.size() - kPrefix.size() - kSuffix.size());
    if (middle.size() != 10)
        return {};
    return QDate::fromString(middle, QStringLiteral("yyyy-MM-dd"));
}

QList<QDate> backupDaysToKeep(QList<QDate> days)
{
    std::sort(days.begin(), days.end(), std::greater<>());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    QList<QDate> keep = days.mid(0, 7);
    // A week is known by its Monday; weeks that hold daily copies are
    // covered already.
    auto monday = [](const QDate &d) { return d.addDays(1 - d.dayOfWeek()); };
    std::set<QDate> weeks;
    for (const QDate &d : std::as_const(keep))
        weeks.insert(monday(d));
    int weekly = 0;
    for (const QDate &d : days.mid(7)) {
        if (!weeks.insert(monday(d)).second)
            continue;
        if (weekly++ == 4)
            break;
        keep.append(d); // newest first: the first seen of a week is its newest
    }
    return keep;
}

void rotateBackups(const QString &folder)
{
    QDir dir(folder);
    QList<QDate> days;
    const QStringList names = dir.entryList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QString &n : names)
        if (QDate d = backupFileDate(n); d.isValid())
            days.append(d);
    const QList<QDate> keep = backupDaysToKeep(days);
    for (const QString &n : names) {
        const QDate d = backupFileDate(n);
        if (d.isValid() && !keep.contains(d))
            dir.remove(n);
    }
    // Copies kept before a restore: the four newest.
    QStringList keptBefore;
    for (const QString &n : names)
        if (n.contains(kKeptInfix))
            keptBefore.append(n);
    std::sort(keptBefore.begin(), keptBefore.end(), std::greater<>());
    for (const QString &n : keptBefore.mid(4))
        dir.remove(n);
    syncFolder(folder);
}

SnapshotFile newestSnapshot(const QString &folder)
{
    SnapshotFile best;
    const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*") + kSuffix}, QDir::Files);
    for (const QFileInfo &f : files)
        if (best.path.isEmpty() || f.lastModified() > best.time)
            best = {f.absoluteFilePath(), f.lastModified(), f.size()};
    return best;
}

// ---- the day's snapshot -------------------------------------------------------

BackupScheduler::BackupScheduler(QString databasePath, std::function<QDateTime()> clock, int firstDelayMs)
    : m_databasePath(std::move(databasePath)),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentDateTime(); }),
      m_firstDelayMs(firstDelayMs)
{
}

BackupScheduler::~BackupScheduler() = default;

void BackupScheduler::begin()
{
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        runOnce();
        m_timer->start(60 * 60 * 1000);
    });
    m_timer->start(std::max(0, m_firstDelayMs));
}

void BackupScheduler::end()
{
    delete m_timer;
    m_timer = nullptr;
}

QString BackupScheduler::runOnce()
{
    const QDateTime now = m_clock();
    const QString folder = backupsFolder(m_databasePath);
    // Copies of a run that was killed while making one.
    const QDir databaseDir = QFileInfo(m_databasePath).absoluteDir();
    const QFileInfoList pieces =
        databaseDir.entryInfoList({QStringLiteral(".sunbulon-copy-*")}, QDir::Files | QDir::Hidden);
    for (const QFileInfo &f : pieces)
        if (f.lastModified() < QDateTime::currentDateTime().addSecs(-3600))
            QFile::remove(f.absoluteFilePath());
    const QString path = QDir(folder).filePath(backupFileName(now.date()));
    if (QFileInfo::exists(path))
        return {};
    QString error;
    if (!writeBackup(m_databasePath, path, nullptr, &error, {}, now)) {
        Q_EMIT snapshotFailed(error);
        return {};
    }
    rotateBackups(folder);
    Q_EMIT snapshotTaken(path);
    return path;
}

} // namespace sbserver
