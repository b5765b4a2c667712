/*
 * Saves, checks and restores backups of the built-in backend's database, and exports or imports
 * the agent's rows as one JSON file. Backup, restore and import work goes through offThread(): a
 * lambda holding copies of its arguments runs on its own thread, and a failure comes back as text
 * that is thrown again to the caller. The export starts no thread; it awaits one page at a time
 * and writes it before asking for the next. A restore or an import ends with dataReplaced, emitted
 * only if the service still exists after the wait.
 */
#include "services/BackupService.h"

#include "services/backend/SupabaseClient.h"

#include <LocalBackend.h>
#include <QCoroThread>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>

namespace {

[[noreturn]] void refuse(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

// Progress reported from a worker thread, delivered on the asking one.
BackupService::Progress relayed(QObject *context, BackupService::Progress progress)
{
    // An empty callback stays empty; wrapped, it would look callable and throw when the queued
    // call reached it.
    if (!progress)
        return {};
    QPointer<QObject> guard(context);
    // The worker only posts the value and does not wait. The callback runs later in the event loop
    // of the context's thread, so that loop must be running for progress to show.
    return [guard, progress](double v) {
        if (guard)
            QMetaObject::invokeMethod(
                guard,
                [guard, progress, v] {
                    if (guard)
                        progress(v);
                },
                Qt::QueuedConnection);
    };
}

// Runs `work` on a thread of its own and waits for it without blocking the
// caller's thread. An exception of the work is thrown here.
template <typename R> QCoro::Task<R> offThread(std::function<R()> work)
{
    // Shared between this coroutine and the worker, and read here only after the thread has ended,
    // so no lock is needed. The optional lets R be a type without a default constructor.
    auto result = std::make_shared<std::optional<R>>();
    auto error = std::make_shared<QString>();
    std::unique_ptr<QThread> thread(QThread::create([work, result, error] {
        try {
            result->emplace(work());
        } catch (const std::exception &e) {
            *error = QString::fromUtf8(e.what());
        }
    }));
    thread->start();
    auto finished = qCoro(thread.get()).waitForFinished();
    co_await finished;
    // The finished signal is sent shortly before the thread has really ended. Waiting out that gap
    // matters because destroying a QThread that still runs aborts the program.
    thread->wait();
    // Only the text crosses over, so whatever type the work threw, the caller catches a
    // std::runtime_error.
    if (!error->isEmpty())
        refuse(*error);
    R value = **result;
    co_return value;
}

// The agent's tables in the order an import writes them (what a row refers
// to comes before it), each read in pages of this many rows; a ration's
// snapshots weigh megabytes, so its pages are small.
struct ExportTable
{
    // Serves both as the table asked for and as the key of its array in the export file.
    const char *name;
    // Also decides where a table ends: an answer with fewer rows than this is taken as its last
    // page.
    int page;
};
const ExportTable kExportTables[] = {
    {"contractors", 1000},
    {"subscribers", 1000},
    {"items", 1000},
    {"rations", 4},
    {"monthly_deliveries", 2000},
    {"profiles", 10},
    {"stock_adjustments", 2000},
};

// The rows of a JSON array as they were sent, one by one; blanks between
// tokens (line breaks included: none can sit raw inside a string) become
// spaces, so each row is one line of the file.
QList<QByteArray> rowsOf(const QByteArray &array)
{
    QList<QByteArray> rows;
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    qsizetype start = -1;
    // Splits by nesting depth without parsing values. In [{"a":[1]},{"b":2}] the first brace is
    // met at depth 1 and sets start to 1; the inner bracket raises the depth to 3; the closing
    // brace brings it back to 1 and cuts out {"a":[1]}. Elements that are not objects or arrays
    // give no row.
    for (qsizetype i = 0; i < array.size(); ++i) {
        const char c = array.at(i);
        if (inString) {
            // Brackets inside a string are text and must not move the depth. A backslash shields
            // just the next character, so an escaped quote does not end the string, while a quote
            // after an escaped backslash does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (depth == 1 && start < 0)
                start = i;
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
            if (depth == 1 && start >= 0) {
                QByteArray row = array.mid(start, i - start + 1);
                row.replace('\n', ' ').replace('\r', ' ');
                rows << row;
                start = -1;
            }
        }
    }
    // An answer cut off midway leaves the depth above 0 or a string open. Without this test its
    // few rows would pass for a table's last page.
    if (depth != 0 || inString)
        refuse(QStringLiteral("وصل من الخادم رد غير مكتمل؛ لم يُحفظ الملف."));
    return rows;
}

QByteArray jsonString(const QString &s)
{
    // QJsonDocument takes an array or an object, not a bare string, so the text is wrapped and the
    // brackets are cut off again: ["ab"] becomes "ab", with quotes and escapes in place.
    return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

} // namespace

BackupService::BackupService(sb::SupabaseClient *client, sbserver::LocalBackend *local, QObject *parent)
    : QObject(parent), m_client(client), m_local(local)
{
}

BackupService::~BackupService() = default;

QString BackupService::fileNameFor(const QDate &date)
{
    return sbserver::backupFileName(date);
}

QString BackupService::exportNameFor(const QDate &date)
{
    return QStringLiteral("سنبلون-") + date.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(".json");
}

sbserver::SnapshotFile BackupService::lastSnapshot() const
{
    if (!m_local)
        return {};
    return sbserver::newestSnapshot(m_local->backupsFolder());
}

QString BackupService::requireUserId() const
{
    // A missing client and a session without a user id end in the same refusal, so callers get an
    // id that is never empty.
    const QString id = m_client ? m_client->auth()->currentUserId() : QString();
    if (id.isEmpty())
        refuse(QStringLiteral("سجّل الدخول أولاً."));
    return id;
}

QCoro::Task<sbserver::BackupInfo> BackupService::saveCopy(QString file, Progress progress)
{
    if (!m_local)
        refuse(QStringLiteral("النسخ الاحتياطي للملف متاح مع الخادم المدمج فقط."));
    // The worker gets the path by value, and nothing after the wait touches this object, so the
    // copy does not depend on the service staying alive.
    const QString database = m_local->databasePath();
    const Progress report = relayed(this, progress);
    auto task = offThread<sbserver::BackupInfo>([database, file, report] {
        sbserver::BackupInfo info;
        QString error;
        if (!sbserver::writeBackup(database, file, &info, &error, report))
            refuse(error);
        return info;
    });
    sbserver::BackupInfo info = co_await task;
    co_return info;
}

QCoro::Task<sbserver::BackupInfo> BackupService::inspect(QString file, Progress progress)
{
    // Only the file is read, so this works without the built-in backend and does not test m_local.
    const Progress report = relayed(this, progress);
    auto task = offThread<sbserver::BackupInfo>([file, report] {
        sbserver::BackupInfo info;
        QString error;
        if (!sbserver::readBackup(file, &info, &error, {}, report))
            refuse(error);
        return info;
    });
    sbserver::BackupInfo info = co_await task;
    co_return info;
}

QCoro::Task<QString> BackupService::restore(QString file, Progress progress)
{
    if (!m_local)
        refuse(QStringLiteral("الاسترجاع من نسخة متاح مع الخادم المدمج فقط."));
    // A plain pointer goes to the worker, so the backend must outlive the restore. The service
    // itself may be destroyed meanwhile, hence the guarded pointer tested before the signal.
    sbserver::LocalBackend *local = m_local;
    const Progress report = relayed(this, progress);
    QPointer<BackupService> self(this);
    auto task = offThread<QString>([local, file, report] {
        QString kept, error;
        if (!local->restore(file, &kept, &error, report))
            refuse(error);
        return kept;
    });
    QString kept = co_await task;
    if (self)
        Q_EMIT self->dataReplaced();
    co_return kept;
}

QCoro::Task<qint64> BackupService::exportData(QString file, Progress progress)
{
    if (!m_client)
        refuse(QStringLiteral("لا يوجد اتصال بالخادم."));
    const QString userId = requireUserId();
    QPointer<BackupService> self(this);
    // QSaveFile writes to a temporary file and puts it in place at commit(). Every refusal below
    // leaves by exception before that, so a file already at this path stays as it was.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        refuse(QStringLiteral("تعذّرت الكتابة في %1.").arg(QFileInfo(file).absolutePath()));
    // Every row of the agent, as in his backups: readable by him alone.
    ::fchmod(out.handle(), 0600);
    auto write = [&out](const QByteArray &bytes) {
        if (out.write(bytes) != bytes.size())
            refuse(QStringLiteral("تعذّرت كتابة الملف (هل امتلأ القرص؟)."));
    };
    // The header's keys in a fixed order, "format" first, so that a reader
    // knows the file from its first line.
    write("{\"format\":\"sunbulon-export\",\"version\":1,\"created_at\":" +
          jsonString(QDateTime::currentDateTimeUtc().toString(Qt::ISODate)) +
          ",\"user_id\":" + jsonString(userId) + ",\"tables\":{\n");
    qint64 rows = 0;
    const int tableCount = int(std::size(kExportTables));
    for (int t = 0; t < tableCount; ++t) {
        const QString table = QString::fromLatin1(kExportTables[t].name);
        write("\"" + table.toUtf8() + "\":[\n");
        QString last;
        // Kept across the pages of a table: the comma goes before a row, so the first row of the
        // second page still gets one, and the last row has none after it.
        bool firstRow = true;
        while (true) {
            // The service or the client may have been destroyed while the previous page was
            // awaited. `self` is tested first because m_client belongs to it.
            if (!self || !m_client)
                refuse(QStringLiteral("توقف التصدير."));
            sb::Query q = m_client->from(table);
            // Pages continue from the last id instead of an offset, so a row deleted during the
            // export does not shift later ones past the reader. This needs the ascending order by
            // id.
            q.select(QStringLiteral("*")).order(QStringLiteral("id"), true).limit(kExportTables[t].page);
            if (!last.isEmpty())
                q.gt(QStringLiteral("id"), sb::Json(last.toStdString()));
            QByteArray page;
            try {
                auto pending = q.getRaw();
                page = co_await pending;
            } catch (const std::exception &e) {
                refuse(QStringLiteral("تعذّر قراءة البيانات من الخادم؛ لم يُحفظ الملف. ") +
                       QString::fromUtf8(e.what()));
            }
            const QList<QByteArray> got = rowsOf(page);
            for (const QByteArray &row : got) {
                write((firstRow ? QByteArray() : QByteArray(",\n")) + row);
                firstRow = false;
            }
            rows += got.size();
            // With pages of 4, nine rations come as 4, 4 and 1 and stop there; eight come as 4, 4
            // and an empty third page, which ends the loop.
            if (got.size() < kExportTables[t].page)
                break;
            // Just the last row of a full page is parsed, for its id. Without one the next query
            // would have no lower bound and would fetch the first page again, without end.
            last = QJsonDocument::fromJson(got.last()).object().value(QStringLiteral("id")).toString();
            if (last.isEmpty())
                refuse(QStringLiteral("وصل من الخادم صف بلا معرّف؛ لم يُحفظ الملف."));
        }
        write(t + 1 < tableCount ? "\n],\n" : "\n]}}\n");
        // Counts tables, not rows: after the second of the seven it reports 2/7, however large
        // they are. It is called directly, as no worker thread is involved.
        if (progress)
            progress(double(t + 1) / tableCount);
    }
    if (!out.commit())
        refuse(QStringLiteral("تعذّرت كتابة الملف %1.").arg(file));
    co_return rows;
}

QCoro::Task<> BackupService::importData(QString file)
{
    if (!m_local)
        refuse(QStringLiteral("الاستيراد متاح مع الخادم المدمج فقط."));
    const QString userId = requireUserId();
    sbserver::LocalBackend *local = m_local;
    QPointer<BackupService> self(this);
    // offThread() has to store a value, so work without a result returns true. As in restore(),
    // the backend must live until it is done.
    auto task = offThread<bool>([local, file, userId] {
        QString error;
        if (!local->importExport(file, userId, &error))
            refuse(error);
        return true;
    });
    co_await task;
    if (self)
        Q_EMIT self->dataReplaced();
}
