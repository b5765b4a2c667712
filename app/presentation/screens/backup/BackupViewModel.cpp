/*
 * Asks for a file, runs one operation of the backup service on it and reports the result. Each ask
 * method opens the dialog in askFile(), whose choice goes to a method such as saveCopy(), and that
 * starts a coroutine. The coroutines share one course: working() sets the busy state, the service
 * runs, finish() clears it and shows a failure. A restore takes two rounds: runInspect() stores
 * the file as pending, and confirmRestore() starts the real one. The busy flag keeps operations
 * from overlapping.
 */
#include "BackupViewModel.h"

#include "printing/DialogLook.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <QWindow>

namespace {

// The C locale keeps the digits 0-9 whatever the system language, and `hh` without an AM/PM mark
// counts to 23: 14:07, not 02:07.
QString dateTimeText(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    return QLocale::c().toString(local.date(), QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" الساعة ") +
           QLocale::c().toString(local.time(), QStringLiteral("hh:mm"));
}

} // namespace

BackupViewModel::BackupViewModel(QObject *parent) : ScreenViewModel(parent) {}

BackupViewModel::~BackupViewModel()
{
    // The dialog has no parent, so nothing else deletes it if the screen goes while it is open.
    delete m_fileDialog;
}

void BackupViewModel::setDashboard(DashboardProvider *dashboard)
{
    if (m_dashboard == dashboard)
        return;
    m_dashboard = dashboard;
    Q_EMIT dashboardChanged();
}

void BackupViewModel::start()
{
    refresh();
}

BackupService *BackupViewModel::backups() const
{
    return services() ? services()->backups() : nullptr;
}

bool BackupViewModel::builtIn() const
{
    BackupService *service = backups();
    return service && service->builtIn();
}

QString BackupViewModel::lastSnapshotTime() const
{
    // An empty path stands for no snapshot, and then no date is shown.
    return m_snapshot.path.isEmpty() ? QString() : dateTimeText(m_snapshot.time);
}

QString BackupViewModel::lastSnapshotSize() const
{
    return m_snapshot.path.isEmpty() ? QString() : sizeText(m_snapshot.size);
}

QUrl BackupViewModel::documentsFolder()
{
    return QUrl::fromLocalFile(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString BackupViewModel::backupFileName() const
{
    return BackupService::fileNameFor(QDate::currentDate());
}

QString BackupViewModel::exportFileName() const
{
    return BackupService::exportNameFor(QDate::currentDate());
}

QString BackupViewModel::sizeText(qint64 bytes)
{
    // Kilobytes are rounded up and never below 1: 0 bytes give 1, 1025 bytes give 2048 / 1024 = 2.
    // Larger sizes are rounded to one or two decimals, so 1572864 bytes give 1.5.
    if (bytes < 1024 * 1024)
        return QString::number(std::max<qint64>(1, (bytes + 1023) / 1024)) + QStringLiteral(" كيلوبايت");
    if (bytes < qint64(1024) * 1024 * 1024)
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" ميغابايت");
    return QString::number(double(bytes) / (1024.0 * 1024 * 1024), 'f', 2) + QStringLiteral(" غيغابايت");
}

QString BackupViewModel::contentsText(const sbserver::BackupInfo &info)
{
    // The list fixes which tables are shown and in what order; a negative row count shows as 0.
    const QList<QPair<const char *, QString>> names = {
        {"subscribers", QStringLiteral("العوائل")},          {"rations", QStringLiteral("الحصص")},
        {"monthly_deliveries", QStringLiteral("التسليمات")}, {"items", QStringLiteral("المواد")},
        {"contractors", QStringLiteral("المتعهدون")},        {"users", QStringLiteral("الحسابات")},
    };
    QStringList parts;
    for (const auto &[table, label] : names)
        parts << label + QStringLiteral(": ") +
                     QString::number(std::max<qint64>(0, info.rows(QString::fromLatin1(table))));
    return parts.join(QStringLiteral("، "));
}

void BackupViewModel::refresh()
{
    BackupService *service = backups();
    m_snapshot = service ? service->lastSnapshot() : sbserver::SnapshotFile{};
    Q_EMIT snapshotChanged();
}

void BackupViewModel::working(const QString &text)
{
    const bool already = busy();
    // Set before setBusy(), so whoever reacts to the busy change already reads the new text.
    m_busyText = text;
    setProgress(0);
    setBusy(true);
    if (already)
        Q_EMIT busyChanged(); // for the text
}

template <typename T> QCoro::Task<Step<T>> BackupViewModel::finish(QCoro::Task<T> task)
{
    // Waits, then ends what working() began. On gone() it returns before touching a member, and
    // callers test gone() again because they too would go on using the object. The busy state is
    // cleared before the caller continues, so a handler of its signals can start the next
    // operation.
    auto done = co_await step(std::move(task));
    if (done.gone())
        co_return done;
    m_busyText.clear();
    setBusy(false);
    if (done.failed())
        messageBar()->failure(done.error(), 8000);
    co_return done;
}

void BackupViewModel::setProgress(double v)
{
    // qFuzzyCompare() is relative and finds nothing near 0 equal to 0; with 1 added, 0 and 1e-13
    // compare as 1 and 1 + 1e-13 and count as equal.
    if (qFuzzyCompare(m_progress + 1, v + 1))
        return;
    m_progress = v;
    Q_EMIT progressChanged();
}

BackupService::Progress BackupViewModel::progressSink()
{
    // A report that arrives after the view model is destroyed finds a null pointer and is dropped.
    QPointer<BackupViewModel> self(this);
    return [self](double v) {
        if (self)
            self->setProgress(v);
    };
}

QString BackupViewModel::localPath(const QUrl &file)
{
    // An address that is no local file goes to the service whole, scheme included.
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

void BackupViewModel::askFile(const QString &title, bool saving, const QString &fileName,
                              const QString &filter, void (BackupViewModel::*then)(const QUrl &))
{
    // One dialog at a time; a closed one may wait a moment for its deletion.
    if (busy() || (m_fileDialog && m_fileDialog->isVisible()))
        return;
    // The toolkit's own dialog (the same on every desktop, in Arabic with the
    // application's catalogues); it needs a widgets application.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
        return;
    }
    auto *dialog = new QFileDialog(
        nullptr, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
    dialog->setObjectName(QStringLiteral("backupFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Qt expects this option before the dialog's other properties are changed or it is shown.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Names only: the detail columns write dates and sizes in English.
    dialog->setViewMode(QFileDialog::List);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving) {
        // Added to a name typed without one: with a proposed name ending in `.json`, typing `data`
        // gives `data.json`.
        dialog->setDefaultSuffix(QFileInfo(fileName).suffix());
        dialog->selectFile(fileName);
    }
    // A widget dialog that closes leaves no window active: the keyboard would
    // reach nothing until a click.
    const QPointer<QWindow> previous = QGuiApplication::focusWindow();
    connect(dialog, &QDialog::finished, dialog, [previous] {
        if (previous)
            previous->requestActivate();
    });
    printing::applyDialogLook(dialog);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, then](const QString &file) { (this->*then)(QUrl::fromLocalFile(file)); });
    m_fileDialog = dialog;
    // Returns at once; the choice comes later through fileSelected, and a cancelled dialog starts
    // nothing.
    dialog->open();
}

void BackupViewModel::askSaveCopy()
{
    askFile(QStringLiteral("حفظ نسخة في ملف"), true, backupFileName(),
            QStringLiteral("نسخ سنبلون (*.sunbulon-backup)"), &BackupViewModel::saveCopy);
}

void BackupViewModel::askRestore()
{
    askFile(QStringLiteral("استرجاع من نسخة"), false, {}, QStringLiteral("نسخ سنبلون (*.sunbulon-backup)"),
            &BackupViewModel::chooseRestore);
}

void BackupViewModel::askExport()
{
    askFile(QStringLiteral("تصدير بياناتي"), true, exportFileName(), QStringLiteral("ملفات التصدير (*.json)"),
            &BackupViewModel::exportData);
}

void BackupViewModel::askImport()
{
    askFile(QStringLiteral("استيراد بيانات مُصدَّرة"), false, {}, QStringLiteral("ملفات التصدير (*.json)"),
            &BackupViewModel::importData);
}

void BackupViewModel::saveCopy(const QUrl &file)
{
    // Asked again here because time has passed since askFile() checked, and another operation may
    // have begun meanwhile.
    if (!busy() && !file.isEmpty())
        runSave(localPath(file));
}

void BackupViewModel::chooseRestore(const QUrl &file)
{
    if (!busy() && !file.isEmpty())
        runInspect(localPath(file));
}

void BackupViewModel::confirmRestore()
{
    if (busy() || m_pendingFile.isEmpty())
        return;
    // Copied first, because cancelRestore() empties m_pendingFile before the restore starts.
    const QString file = m_pendingFile;
    cancelRestore();
    runRestore(file);
}

void BackupViewModel::cancelRestore()
{
    m_pendingFile.clear();
    m_pendingText.clear();
    Q_EMIT pendingRestoreChanged();
}

void BackupViewModel::exportData(const QUrl &file)
{
    if (!busy() && !file.isEmpty())
        runExport(localPath(file));
}

void BackupViewModel::importData(const QUrl &file)
{
    if (!busy() && !file.isEmpty())
        runImport(localPath(file));
}

QCoro::Task<> BackupViewModel::runSave(QString file)
{
    working(QStringLiteral("جاري حفظ النسخة…"));
    auto task = backups()->saveCopy(file, progressSink());
    auto saved = co_await finish(std::move(task));
    if (saved.gone())
        co_return;
    if (saved.done())
        messageBar()->success(QStringLiteral("تم حفظ النسخة (%1).").arg(sizeText(saved->fileSize)));
    Q_EMIT finished(saved.done());
}

// `file` is taken by value: the coroutine is suspended during the check and still needs the name
// afterwards.
QCoro::Task<> BackupViewModel::runInspect(QString file)
{
    working(QStringLiteral("جاري فحص النسخة…"));
    auto task = backups()->inspect(file, progressSink());
    auto inspected = co_await finish(std::move(task));
    if (inspected.gone())
        co_return;
    if (inspected.failed()) {
        Q_EMIT finished(false);
        co_return;
    }
    m_pendingFile = file;
    m_pendingText =
        QStringLiteral("نسخة يوم %1.\n%2.\n\nستحل محل بياناتك الحالية، وتُحفظ بياناتك الحالية نسخةً قبل ذلك.")
            .arg(dateTimeText(inspected->createdAt), contentsText(*inspected));
    Q_EMIT pendingRestoreChanged();
    // By now finish() has cleared the busy state, so a handler that calls confirmRestore() gets
    // past its test.
    Q_EMIT restoreReady();
}

QCoro::Task<> BackupViewModel::runRestore(QString file)
{
    working(QStringLiteral("جاري الاسترجاع وإعادة تشغيل الخادم المدمج…"));
    auto task = backups()->restore(file, progressSink());
    const auto restored = co_await finish(std::move(task));
    if (restored.gone())
        co_return;
    // Done after a failure too, since a failed restore may still have left a new snapshot.
    refresh();
    if (restored.done()) {
        // The dashboard is optional; when set, it has to read again now that the data was
        // replaced.
        if (m_dashboard)
            m_dashboard->refresh();
        messageBar()->success(QStringLiteral("تم الاسترجاع، وحُفظت بياناتك السابقة نسخةً في مجلد النسخ."),
                              6000);
    }
    Q_EMIT finished(restored.done());
}

QCoro::Task<> BackupViewModel::runExport(QString file)
{
    working(QStringLiteral("جاري تصدير بياناتك…"));
    auto task = backups()->exportData(file, progressSink());
    auto exported = co_await finish(std::move(task));
    if (exported.gone())
        co_return;
    if (exported.done())
        messageBar()->success(QStringLiteral("تم تصدير %1 سجلاً.").arg(*exported));
    Q_EMIT finished(exported.done());
}

QCoro::Task<> BackupViewModel::runImport(QString file)
{
    working(QStringLiteral("جاري استيراد البيانات…"));
    // No progress function goes in here, so the progress stays at the 0 set by working().
    auto task = backups()->importData(file);
    const auto imported = co_await finish(std::move(task));
    if (imported.gone())
        co_return;
    if (imported.done()) {
        if (m_dashboard)
            m_dashboard->refresh();
        messageBar()->success(QStringLiteral("تم استيراد البيانات."));
    }
    Q_EMIT finished(imported.done());
}
