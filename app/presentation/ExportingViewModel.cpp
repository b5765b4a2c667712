/*
 * Saves a table in a coroutine, then reports the outcome on the message bar first and by
 * exportFinished second; when the awaited step is gone, it returns without touching either.
 */
#include "presentation/ExportingViewModel.h"

#include "providers/MessageBar.h"
#include "sheets/ExportFile.h"

#include <QDir>

QCoro::Task<> ExportingViewModel::writeSheet(sheets::Table table, QString path)
{
    auto task = sheets::save(std::move(table), path);
    const auto written = co_await step(std::move(task));
    if (written.gone())
        co_return;
    if (written.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + written.error());
        Q_EMIT exportFinished(false, QString());
        co_return;
    }
    messageBar()->success(QStringLiteral("تم حفظ الملف: ") + QDir::toNativeSeparators(*written));
    Q_EMIT exportFinished(true, *written);
}
