#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace sbui {

// Asks the agent where to save a file, in the toolkit's own file dialog (the
// same on every desktop, in Arabic, in the application's palette), starting
// at `suggestedPath`, whose folder is made first (a fresh account may have no
// documents folder yet). `chosen` gets the path picked; cancelling calls
// nothing. False, with no dialog, when the run has no widgets application
// (the caller then offers its own field).
bool askSaveFile(QObject *context, const QString &title, const QString &suggestedPath,
                 std::function<void(const QString &)> chosen);

// Where a file called `fileName` is first offered: the agent's documents
// folder (his home without one), in the system's own separators.
QString documentsPath(const QString &fileName);

// The PDF file the agent chose, from the dialog's path or the screen's
// field (a file URL or a path typed with blanks around it), ".pdf" added
// when he left it out; empty when he chose nothing.
QString chosenPdf(const QString &pathOrUrl);

} // namespace sbui
