#pragma once

// Where an export goes and its writing: the toolkit's save dialog, opened in
// the documents folder on the suggested name, with the choice between .xlsx
// and .csv in its type filter; and the write itself, off the window's thread.
//
//     if (!sheets::askSavePath(this, title, QStringLiteral("عوائل"), [this](const QString &path) { ... }))
//         messageBar()->failure(...);
//
//     co_await step(sheets::save(std::move(table), path));   // the path written

#include "SheetWriter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace sheets {

// The object name of the dialog (tests find it by it).
inline constexpr char saveDialogName[] = "sheetSaveDialog";

// Opens the save dialog (one at a time per `context`: while one is open the
// call does nothing and returns true) offering "<baseName>-<today>.xlsx";
// `chosen` gets the chosen file with the suffix of its type. False when no
// dialog can be shown in this run (no widgets application).
bool askSavePath(QObject *context, const QString &title, const QString &baseName,
                 std::function<void(const QString &path)> chosen);

// `path` with a suffix this writer knows: its own when it has one, else ".xlsx".
QString withKnownSuffix(const QString &path);

// Writes `table` to `path` (see withKnownSuffix) on the thread pool; gives
// the file written. Throws SheetError.
QCoro::Task<QString> save(Table table, QString path);

} // namespace sheets
