/*
 * Compares rendered text with a reference file, or rewrites that file when the environment asks
 * for it. Both ways go through compareToGolden(), which keeps the .fail file in step: removed on a
 * match or a rewrite, written on a mismatch or when the reference is absent. The diff reads both
 * files from disk, so the .fail file must be written first.
 */
#include "Golden.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtGlobal>

namespace support {

namespace {

bool writeFile(const QString &path, const QString &text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    // Compares bytes, not characters: one Arabic letter takes two bytes in UTF-8.
    return f.write(bytes) == bytes.size();
}

// diff's own output, or a plain note when diff is missing.
QString unifiedDiff(const QString &golden, const QString &fail)
{
    QProcess diff;
    diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), golden, fail});
    // Also false when diff cannot be started or runs past 30 seconds. Its exit code is not
    // examined, since 1 merely means the files differ.
    if (!diff.waitForFinished(30000))
        return QStringLiteral("(diff did not run; compare %1 with %2)").arg(golden, fail);
    return QString::fromUtf8(diff.readAllStandardOutput() + diff.readAllStandardError());
}

} // namespace

bool compareToGolden(const QString &actual, const QString &goldenPath)
{
    const QString failPath = goldenPath + QStringLiteral(".fail");
    // Unset or non-numeric values read as 0, so "true" does not turn rewriting on.
    if (qEnvironmentVariableIntValue("SUNBULON_UPDATE_GOLDEN") == 1) {
        QDir().mkpath(QFileInfo(goldenPath).absolutePath());
        QFile::remove(failPath);
        if (!writeFile(goldenPath, actual)) {
            qWarning("could not write the golden file %s", qPrintable(goldenPath));
            return false;
        }
        qInfo("golden file rewritten: %s", qPrintable(goldenPath));
        return true;
    }

    QFile golden(goldenPath);
    const bool exists = golden.open(QIODevice::ReadOnly);
    const QString expected = exists ? QString::fromUtf8(golden.readAll()) : QString();
    // Without the `exists` test, empty output would match an absent reference.
    if (exists && expected == actual) {
        QFile::remove(failPath);
        return true;
    }
    if (!writeFile(failPath, actual)) {
        qWarning("could not write %s", qPrintable(failPath));
        return false;
    }
    if (!exists) {
        qWarning("no golden file %s; the output is in %s (SUNBULON_UPDATE_GOLDEN=1 makes it the reference)",
                 qPrintable(goldenPath), qPrintable(failPath));
        return false;
    }
    qWarning("%s",
             qPrintable(QStringLiteral("output differs from the golden file; "
                                       "SUNBULON_UPDATE_GOLDEN=1 rewrites it if the change is meant:\n") +
                        unifiedDiff(goldenPath, failPath)));
    return false;
}

} // namespace support
