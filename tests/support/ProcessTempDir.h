#pragma once

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

// A temporary folder for an object that lives as long as the process and is
// never destroyed, such as a backend shared by every test of a run: the
// folder is removed when the process exits. Without this, every run left its
// database behind in the temporary folder: hundreds of megabytes for each run
// of a benchmark.
class ProcessTempDir
{
public:
    ProcessTempDir()
    {
        m_dir.setAutoRemove(false);
        static const bool registered = (std::atexit(&removeAll) == 0);
        (void)registered;
        folders().append(m_dir.path());
    }
    QString path() const { return m_dir.path(); }

private:
    // Never destroyed: the exit handler that reads it may run after the
    // static objects made before it are gone.
    static QStringList &folders()
    {
        static QStringList *list = new QStringList;
        return *list;
    }
    static void removeAll()
    {
        for (const QString &folder : std::as_const(folders()))
            QDir(folder).removeRecursively();
    }

    QTemporaryDir m_dir;
};
