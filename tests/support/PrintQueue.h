#pragma once

// The print queue of a test run through tests/printing/with-cups-queue.sh: a
// private CUPS scheduler whose one queue writes every job as a PDF file. The
// jobs are read back from those files.

#include "ReceiptPdf.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace printqueue {

// The queue's name; empty when the test runs without one.
inline QString printer()
{
    return qEnvironmentVariable("SUNBULON_TEST_PRINTER");
}

// The PDF files the queue has written so far.
inline QStringList jobFiles()
{
    const QString out = qEnvironmentVariable("SUNBULON_TEST_PRINT_OUT");
    if (out.isEmpty())
        return {};
    QStringList files;
    const auto entries = QDir(out).entryInfoList({QStringLiteral("*.pdf")}, QDir::Files);
    for (const QFileInfo &f : entries)
        files << f.absoluteFilePath();
    return files;
}

// Tells the next job's file apart by its time: cups-pdf names a file after
// its job's title, so a job may take the name of a file left by an earlier
// run (a failed test keeps its files), and a name seen before proves nothing.
class Watch
{
public:
    Watch() : m_since(QDateTime::currentDateTime().addSecs(-1)) {}

    // The file of a job written since, whose text holds `marker` (flattened
    // as receipttest::flat does); empty while none is there. Read once whole:
    // cups-pdf writes the file under a temporary name and renames it.
    QString jobWith(const QString &marker)
    {
        const QStringList now = jobFiles();
        for (const QString &f : now) {
            if (QFileInfo(f).lastModified() < m_since)
                continue;
            if (receipttest::flat(receipttest::textOf(f)).contains(receipttest::flat(marker))) {
                m_found << f;
                return f;
            }
        }
        return {};
    }

    // The jobs found are the test's own: removed.
    ~Watch()
    {
        for (const QString &f : std::as_const(m_found))
            QFile::remove(f);
    }

private:
    QDateTime m_since;
    QStringList m_found;
};

} // namespace printqueue
