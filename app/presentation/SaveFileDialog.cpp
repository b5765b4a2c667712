/*
 * Handles the choice of a file to save: a first suggestion in the documents folder, a dialog that
 * asks, and the clean-up of the answer into a PDF path. The dialog works asynchronously, so
 * askSaveFile() returns while it is still open and the answer arrives through the callback.
 */
#include "presentation/SaveFileDialog.h"

#include "printing/DialogLook.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QWindow>

namespace sbui {

QString documentsPath(const QString &fileName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + fileName);
}

QString chosenPdf(const QString &pathOrUrl)
{
    const QUrl asUrl(pathOrUrl);
    // Only a file URL is converted; other text is taken as typed, without the blanks around it.
    QString file = asUrl.isLocalFile() ? asUrl.toLocalFile() : pathOrUrl.trimmed();
    // " /tmp/a " ends as "/tmp/a.pdf" and "/tmp/A.PDF" stays as it is; empty input must stay
    // empty, since callers read that as nothing chosen.
    if (!file.isEmpty() && !file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    return file;
}

bool askSaveFile(QObject *context, const QString &title, const QString &suggestedPath,
                 std::function<void(const QString &)> chosen)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QFileInfo suggested(suggestedPath);
    QDir().mkpath(suggested.absolutePath());
    auto *dialog = new QFileDialog(nullptr, title, suggested.absolutePath());
    dialog->setObjectName(QStringLiteral("saveFileDialog"));
    // The dialog has no parent to delete it, so closing it must.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    // Names only: the detail columns write dates and sizes in English.
    dialog->setViewMode(QFileDialog::List);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog->setDefaultSuffix(suggested.suffix());
    dialog->selectFile(suggested.fileName());
    printing::applyDialogLook(dialog);
    // A widget dialog that closes leaves no window active: the keyboard
    // (Escape, Tab, Enter) would reach nothing until a click.
    const QPointer<QWindow> previous = QGuiApplication::focusWindow();
    QObject::connect(dialog, &QDialog::finished, dialog, [previous] {
        if (previous)
            previous->requestActivate();
    });
    QPointer<QObject> owner(context);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [owner, chosen](const QString &file) {
        // The callback may use the asking object, so it is skipped once that object is gone.
        if (owner && chosen)
            chosen(file);
    });
    // The dialog goes with the screen that asked.
    if (context)
        QObject::connect(context, &QObject::destroyed, dialog, &QFileDialog::reject);
    dialog->open();
    return true;
}

} // namespace sbui
