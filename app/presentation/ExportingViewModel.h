#pragma once

#include "presentation/ScreenViewModel.h"
#include "sheets/SheetWriter.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// A screen whose data the agent can take away as a spreadsheet: the file is
// written off the window's thread, and how that ended is told on the
// message bar and by exportFinished().
class ExportingViewModel : public ScreenViewModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the screens that export a spreadsheet")

public:
    explicit ExportingViewModel(QObject *parent = nullptr) : ScreenViewModel(parent) {}

Q_SIGNALS:
    // An export was written (ok, with the file) or failed.
    void exportFinished(bool ok, const QString &file);

protected:
    // Writes `table` to `path` (its suffix chooses .xlsx or .csv) and says
    // where it went, or why nothing was written.
    QCoro::Task<> writeSheet(sheets::Table table, QString path);
};
