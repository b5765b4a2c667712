#include "ExportFile.h"

#include "data/OffThread.h"

#include <QApplication>
#include <QCoroFuture>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>

namespace sheets {

namespace {

const QString xlsxFilter = QStringLiteral("جدول إكسل (*.xlsx)");
const QString csvFilter = QStringLiteral("نص مفصول بفواصل (*.csv)");

Format formatOfFilter(const QString &filter)
{
    return filter == csvFilter ? Format::Csv : Format::Xlsx;
}

} // namespace

bool askSavePath(QObject *context, const QString &title, const QString &baseName,
                 std::function<void(const QString &path)> chosen)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    // One dialog at a time: a second tap while it is open changes nothing.
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows)
        if (w->objectName() == QLatin1String(saveDialogName) && w->isVisible())
            return true;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // A fresh account may have no documents folder yet: the dialog opens in it all the same.
    QDir().mkpath(folder);

    // The toolkit's own dialog, the same on every desktop and in Arabic; it
    // belongs to no window, so `context` only keeps track of it.
    auto *dialog = new QFileDialog(nullptr, title, folder);
    dialog->setObjectName(QString::fromLatin1(saveDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setLayoutDirection(Qt::RightToLeft);
    // Names only: the detail columns write dates and sizes in English.
    dialog->setViewMode(QFileDialog::List);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters({xlsxFilter, csvFilter});
    dialog->selectNameFilter(xlsxFilter);
    dialog->setDefaultSuffix(suffixOf(Format::Xlsx));
    dialog->selectFile(suggestedFileName(baseName, Format::Xlsx));
    // Choosing the other type changes the offered name's suffix with it.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString &filter) {
        const Format format = formatOfFilter(filter);
        dialog->setDefaultSuffix(suffixOf(format));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        if (!name)
            return;
        const QString text = name->text();
        if (formatOf(text)) {
            const QFileInfo info(text);
            name->setText(info.completeBaseName() + QLatin1Char('.') + suffixOf(format));
        }
    });
    QPointer<QObject> owner(context);
    QObject::connect(
        dialog, &QFileDialog::fileSelected, context, [dialog, owner, chosen](const QString &file) {
            if (!owner || file.isEmpty())
                return;
            QString path = file;
            if (!formatOf(path))
                path += QLatin1Char('.') + suffixOf(formatOfFilter(dialog->selectedNameFilter()));
            chosen(path);
        });
    // Gone with the screen that asked: a closed screen leaves no dialog open.
    QObject::connect(context, &QObject::destroyed, dialog, &QWidget::close);
    dialog->open();
    return true;
}

QString withKnownSuffix(const QString &path)
{
    return formatOf(path) ? path : path + QStringLiteral(".xlsx");
}

QCoro::Task<QString> save(Table table, QString path)
{
    const QString file = withKnownSuffix(path);
    const Format format = *formatOf(file);
    // A value, not void: the future's result is what carries a failure back.
    auto work = offThread([table = std::move(table), file, format] {
        write(table, file, format);
        return true;
    });
    co_await work;
    co_return file;
}

} // namespace sheets
