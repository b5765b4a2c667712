/*
 * Prints the cards of the given families, or saves them as a PDF where no print dialog can be
 * shown. printCards filters the list and starts run(), a coroutine that first fetches the profile,
 * whose full name goes into the document; failures of the fetch or of printing are told on the
 * message bar.
 */
#include "presentation/FamilyCardPrinter.h"

#include "data/models/Subscriber.h"
#include "printing/FamilyCardsDocument.h"
#include "services/ProfileService.h"

#include <QDir>
#include <QStandardPaths>

FamilyCardPrinter::FamilyCardPrinter(QObject *parent) : ScreenViewModel(parent) {}

void FamilyCardPrinter::printCards(const QVariantList &families)
{
    QList<Subscriber> list;
    list.reserve(families.size());
    for (const QVariant &v : families) {
        // Entries that do not convert to a Subscriber are skipped without notice.
        if (v.canConvert<Subscriber>())
            list.append(v.value<Subscriber>());
    }
    if (list.isEmpty()) {
        messageBar()->warning(QStringLiteral("لا يوجد مشتركين في القائمة الحالية لطباعتهم."), 4000);
        return;
    }
    // A second request while the profile is being fetched is dropped; run() sets busy before its
    // first wait.
    if (busy())
        return;
    run(std::move(list));
}

// Takes the list by value so that it lives in the coroutine frame across the wait.
QCoro::Task<> FamilyCardPrinter::run(QList<Subscriber> families)
{
    setBusy(true);
    const auto profile = co_await step(services()->profiles()->getProfile());
    if (profile.gone())
        co_return;
    // Cleared ahead of the failure check, so that a failed fetch does not leave printing blocked.
    setBusy(false);
    if (profile.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + profile.error());
        co_return;
    }
    try {
        const printing::FamilyCardsDocument document(std::move(families), profile->fullName);
        if (printing::canShowPrintDialog()) {
            printing::printWithDialog(document);
            co_return;
        }
        // The first non-empty folder wins: m_saveFolder, then Documents, then home.
        QString folder = m_saveFolder;
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        if (folder.isEmpty())
            folder = QDir::homePath();
        QDir().mkpath(folder);
        const QString path = QDir(folder).filePath(document.jobName());
        printing::savePdf(document, path);
        messageBar()->success(QStringLiteral("تم حفظ البطاقات في الملف: ") + QDir::toNativeSeparators(path));
        Q_EMIT saved(path);
    } catch (const printing::PrintError &e) {
        messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + e.message());
    } catch (const std::exception &e) {
        messageBar()->failure(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + sb::errorText(e));
    }
}
