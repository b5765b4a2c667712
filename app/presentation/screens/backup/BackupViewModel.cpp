#include "BackupViewModel.h"

#include "AppObjects.h"
#include "presentation/ScreenGuard.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"

#include <QApplication>
#include <QDate>
#include <QFileDialog>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <exception>
#include <optional>

namespace {

QString dateTimeText(const QDateTime &t)
{
    const QDateTime local = t.toLocalTime();
    return QLocale::c().toString(local.date(), QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" الساعة ") +
           QLocale::c().toString(local.time(), QStringLiteral("hh:mm"));
}

} // namespace

BackupViewModel::BackupViewModel(QObject *parent) : QObject(parent), m_service(AppObjects::backups())
{
    refresh();
}

BackupViewModel::~BackupViewModel()
{
    delete m_fileDialog;
}

void BackupViewModel::setService(BackupService *service)
{
    m_service = service;
    refresh();
}

bool BackupViewModel::builtIn() const
{
    return m_service && m_service->builtIn();
}

QString BackupViewModel::lastSnapshotTime() const
{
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
    if (bytes < 1024 * 1024)
        return QString::number(std::max<qint64>(1, (bytes + 1023) / 1024)) + QStringLiteral(" كيلوبايت");
    if (bytes < qint64(1024) * 1024 * 1024)
        return QString::number(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" ميغابايت");
    return QString::number(double(bytes) / (1024.0 * 1024 * 1024), 'f', 2) + QStringLiteral(" غيغابايت");
}

QString BackupViewModel::contentsText(const sbserver::BackupInfo &info)
{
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
    m_snapshot = m_service ? m_service->lastSnapshot() : sbserver::SnapshotFile{};
    Q_EMIT snapshotChanged();
}

void BackupViewModel::setBusy(bool busy, const QString &text)
{
    m_busy = busy;
    m_busyText = busy ? text : QString();
    if (busy)
        setProgress(0);
    Q_EMIT busyChanged();
}

void BackupViewModel::setProgress(double v)
{
    if (qFuzzyCompare(m_progress + 1, v + 1))
        return;
    m_progress = v;
    Q_EMIT progressChanged();
}

BackupService::Progress BackupViewModel::progressSink()
{
    QPointer<BackupViewModel> self(this);
    return [self](double v) {
        if (self)
            self->setProgress(v);
    };
}

QString BackupViewModel::localPath(const QUrl &file)
{
    return file.isLocalFile() ? file.toLocalFile() : file.toString();
}

void BackupViewModel::askFile(const QString &title, bool saving, const QString &fileName,
                              const QString &filter, void (BackupViewModel::*then)(const QUrl &))
{
    // One dialog at a time; a closed one may wait a moment for its deletion.
    if (m_busy || (m_fileDialog && m_fileDialog->isVisible()))
        return;
    // The toolkit's own dialog (the same on every desktop, in Arabic with the
    // application's catalogues); it needs a widgets application.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        AppObjects::messageBar()->failure(QStringLiteral("تعذّر فتح نافذة اختيار الملف."), 8000);
        return;
    }
    auto *dialog = new QFileDialog(
        nullptr, title, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), filter);
    dialog->setObjectName(QStringLiteral("backupFileDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Names only: the detail columns write dates and sizes in English.
    dialog->setViewMode(QFileDialog::List);
    dialog->setAcceptMode(saving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog->setFileMode(saving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (saving) {
        dialog->setDefaultSuffix(QFileInfo(fileName).suffix());
        dialog->selectFile(fileName);
    }
    connect(dialog, &QFileDialog::fileSelected, this,
            [this, then](const QString &file) { (this->*then)(QUrl::fromLocalFile(file)); });
    m_fileDialog = dialog;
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
    if (!m_busy && !file.isEmpty())
        runSave(localPath(file));
}

void BackupViewModel::chooseRestore(const QUrl &file)
{
    if (!m_busy && !file.isEmpty())
        runInspect(localPath(file));
}

void BackupViewModel::confirmRestore()
{
    if (m_busy || m_pendingFile.isEmpty())
        return;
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
    if (!m_busy && !file.isEmpty())
        runExport(localPath(file));
}

void BackupViewModel::importData(const QUrl &file)
{
    if (!m_busy && !file.isEmpty())
        runImport(localPath(file));
}

QCoro::Task<> BackupViewModel::runSave(QString file)
{
    ScreenGuard guard(this);
    setBusy(true, QStringLiteral("جاري حفظ النسخة…"));
    std::optional<QString> failure;
    sbserver::BackupInfo info;
    try {
        auto task = m_service->saveCopy(file, progressSink());
        info = co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    setBusy(false);
    if (failure)
        AppObjects::messageBar()->failure(*failure, 8000);
    else
        AppObjects::messageBar()->success(QStringLiteral("تم حفظ النسخة (%1).").arg(sizeText(info.fileSize)));
    Q_EMIT finished(!failure);
}

QCoro::Task<> BackupViewModel::runInspect(QString file)
{
    ScreenGuard guard(this);
    setBusy(true, QStringLiteral("جاري فحص النسخة…"));
    std::optional<QString> failure;
    sbserver::BackupInfo info;
    try {
        auto task = m_service->inspect(file, progressSink());
        info = co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    setBusy(false);
    if (failure) {
        AppObjects::messageBar()->failure(*failure, 8000);
        Q_EMIT finished(false);
        co_return;
    }
    m_pendingFile = file;
    m_pendingText =
        QStringLiteral("نسخة يوم %1.\n%2.\n\nستحل محل بياناتك الحالية، وتُحفظ بياناتك الحالية نسخةً قبل ذلك.")
            .arg(dateTimeText(info.createdAt), contentsText(info));
    Q_EMIT pendingRestoreChanged();
    Q_EMIT restoreReady();
}

QCoro::Task<> BackupViewModel::runRestore(QString file)
{
    ScreenGuard guard(this);
    setBusy(true, QStringLiteral("جاري الاسترجاع وإعادة تشغيل الخادم المدمج…"));
    std::optional<QString> failure;
    try {
        auto task = m_service->restore(file, progressSink());
        co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    setBusy(false);
    refresh();
    if (failure) {
        AppObjects::messageBar()->failure(*failure, 8000);
    } else {
        AppObjects::dashboard()->refresh();
        AppObjects::messageBar()->success(
            QStringLiteral("تم الاسترجاع، وحُفظت بياناتك السابقة نسخةً في مجلد النسخ."), 6000);
    }
    Q_EMIT finished(!failure);
}

QCoro::Task<> BackupViewModel::runExport(QString file)
{
    ScreenGuard guard(this);
    setBusy(true, QStringLiteral("جاري تصدير بياناتك…"));
    std::optional<QString> failure;
    qint64 rows = 0;
    try {
        auto task = m_service->exportData(file, progressSink());
        rows = co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    setBusy(false);
    if (failure)
        AppObjects::messageBar()->failure(*failure, 8000);
    else
        AppObjects::messageBar()->success(QStringLiteral("تم تصدير %1 سجلاً.").arg(rows));
    Q_EMIT finished(!failure);
}

QCoro::Task<> BackupViewModel::runImport(QString file)
{
    ScreenGuard guard(this);
    setBusy(true, QStringLiteral("جاري استيراد البيانات…"));
    std::optional<QString> failure;
    try {
        auto task = m_service->importData(file);
        co_await task;
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!guard)
        co_return;
    setBusy(false);
    if (failure) {
        AppObjects::messageBar()->failure(*failure, 8000);
    } else {
        AppObjects::dashboard()->refresh();
        AppObjects::messageBar()->success(QStringLiteral("تم استيراد البيانات."));
    }
    Q_EMIT finished(!failure);
}
