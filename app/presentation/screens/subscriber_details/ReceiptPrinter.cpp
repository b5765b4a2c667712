/*
 * Gathers what one delivery receipt needs and then prints it, saves it or asks where to save it.
 * The public requests differ mainly in the Then value they hand to run(), which waits for gather()
 * and branches on that value. When a file must be chosen first, the receipt waits in m_pending
 * from saveRequested until savePdf() takes it. Waits may outlast the page, so the coroutines check
 * that the object is still there before they touch it again.
 */
#include "presentation/screens/subscriber_details/ReceiptPrinter.h"

#include "data/OffThread.h"
#include "data/models/DeliveryRecord.h"
#include "data/models/Profile.h"
#include "data/models/Ration.h"
#include "data/models/Subscriber.h"
#include "presentation/SaveFileDialog.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/HandoverService.h"
#include "services/ProfileService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QCoroFuture>
#include <QDir>
#include <QPointer>
#include <memory>

using printing::ReceiptData;

ReceiptPrinter::ReceiptPrinter(QObject *parent) : ScreenViewModel(parent) {}

ReceiptPrinter::~ReceiptPrinter() = default;

QString ReceiptPrinter::chosenPrinter() const
{
    // Without settings the name is empty, which callers read as no printer chosen.
    return m_settings ? m_settings->receiptPrinter() : QString();
}

void ReceiptPrinter::print(const QString &subscriberId, const QString &rationId)
{
    // A chosen printer gets the receipt directly, and the bar then offers the dialog as well;
    // otherwise the dialog itself opens.
    if (!busy())
        run(subscriberId, rationId, chosenPrinter().isEmpty() ? Then::Print : Then::PrintDirectAsked, {});
}

void ReceiptPrinter::printWithDialog(const QString &subscriberId, const QString &rationId)
{
    if (!busy())
        run(subscriberId, rationId, Then::Print, {});
}

void ReceiptPrinter::printAfterDelivery(const QString &subscriberId, const QString &rationId)
{
    if (busy())
        return;
    // A chosen printer's name can only come from m_settings, so the second branch may use that
    // pointer without a test. With a printer chosen and automatic printing off, neither branch
    // runs and nothing is gathered.
    if (chosenPrinter().isEmpty())
        run(subscriberId, rationId, Then::Print, {});
    else if (m_settings->printAfterDelivery())
        run(subscriberId, rationId, Then::PrintDirect, {});
}

void ReceiptPrinter::offerDialog(const QString &subscriberId, const QString &rationId, const QString &printer)
{
    MessageBar *bar = messageBar();
    if (!bar)
        return;
    // The serial names this one message on the shared bar; the handler compares it so that a
    // button pressed on another message does not open this receipt's dialog.
    const int serial = bar->successWithAction(QStringLiteral("تم إرسال الوصل إلى الطابعة: ") + printer,
                                              QStringLiteral("نافذة الطباعة"), MessageBar::DefaultDuration);
    // The handler has to cut its own connection, which exists only after connect() returns, so
    // both sides share it through this pointer.
    auto pressed = std::make_shared<QMetaObject::Connection>();
    *pressed = connect(bar, &MessageBar::actionTriggered, this,
                       [this, pressed, serial, subscriberId, rationId](int which) {
                           if (which != serial)
                               return;
                           // Cut before the dialog is asked for, so one offer opens it once.
                           QObject::disconnect(*pressed);
                           printWithDialog(subscriberId, rationId);
                       });
}

void ReceiptPrinter::requestSave(const QString &subscriberId, const QString &rationId)
{
    if (!busy())
        run(subscriberId, rationId, Then::AskForFile, {});
}

void ReceiptPrinter::saveToFile(const QString &subscriberId, const QString &rationId, const QString &path)
{
    if (!busy())
        run(subscriberId, rationId, Then::Save, path);
}

void ReceiptPrinter::savePdf(const QString &path)
{
    if (!m_pending)
        return;
    // The receipt is taken out before it is written, so a second call finds nothing to save. This
    // also holds when the write fails: a new request must then gather the receipt again.
    const ReceiptData data = *m_pending;
    m_pending.reset();
    write(data, path);
    Q_EMIT finished();
}

QString ReceiptPrinter::fileNameFor(const ReceiptData &data)
{
    QString name = printing::ReceiptDocument::jobNameOf(data);
    // Control characters and the characters listed below each become one "-", so the length stays
    // the same: "a/b:c" gives "a-b-c".
    for (QChar &c : name) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u == '/' || u == '\\' || u == ':' || u == '*' || u == '?' || u == '"' || u == '<' ||
            u == '>' || u == '|')
            c = QLatin1Char('-');
    }
    return name;
}

void ReceiptPrinter::write(const ReceiptData &data, const QString &path)
{
    // An empty result means there is no file to write, and the method ends without a message.
    const QString file = sbui::chosenPdf(path);
    if (file.isEmpty())
        return;
    // Building the document and writing it may both throw; either way the failure ends here as a
    // message, so callers go on to emit finished().
    try {
        const printing::ReceiptDocument document(data);
        printing::savePdf(document, file);
        messageBar()->success(QStringLiteral("تم حفظ الوصل في الملف: ") + QDir::toNativeSeparators(file));
        Q_EMIT saved(file);
    } catch (const std::exception &e) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الملف: ") + sb::errorText(e));
    }
}

QCoro::Task<std::optional<ReceiptData>> ReceiptPrinter::gather(QString subscriberId, QString rationId)
{
    // The ids are taken by value because the coroutine outlives the call that started it, and this
    // pointer tells after each wait whether the object still exists.
    QPointer<ReceiptPrinter> self(this);
    Services *services = this->services();

    // Read alone and first: without a delivery record there is no receipt, and the other reads are
    // not started.
    auto recordRead = services->deliveries()->deliveryOf(rationId, subscriberId);
    const std::optional<DeliveryRecord> record = co_await recordRead;
    if (!self || isGone())
        co_return std::nullopt;
    if (!record) {
        messageBar()->notice(QStringLiteral("لم يتم العثور على تفاصيل تاريخ التسليم لهذه الحصة."), 4000);
        co_return std::nullopt;
    }

    // The four reads go out together (tasks run until their first wait), and
    // all four are awaited before a failure is passed on, so none is left
    // running behind a failed one.
    auto rationRead = services->rations()->rationWithItems(rationId);
    auto entryRead = services->rations()->familyEntry(rationId, subscriberId);
    auto familyRead = services->subscribers()->familyById(subscriberId);
    auto profileRead = services->profiles()->getProfile();
    // The handover read goes out with the others and is awaited in the same way.
    auto handoverRead = services->handovers()->lastHandover(rationId, subscriberId);
    // Keeps the first failure in the order of awaiting. If the entry and the profile reads both
    // fail, the entry's failure is the one passed on.
    std::exception_ptr failure;
    std::optional<Ration> ration;
    try {
        ration = co_await rationRead;
    } catch (...) {
        failure = std::current_exception();
    }
    std::optional<Subscriber> entry;
    try {
        entry = co_await entryRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    std::optional<Subscriber> family;
    try {
        family = co_await familyRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    std::optional<Profile> profile;
    try {
        profile = co_await profileRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    std::optional<Handover> handover;
    try {
        handover = co_await handoverRead;
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    // Tested only after the last await, so a closed page ends quietly even when a read has failed.
    if (!self)
        co_return std::nullopt;
    // Passed on to run(), where it becomes one message for the whole gathering.
    if (failure)
        std::rethrow_exception(failure);

    ReceiptData data;
    data.agentName = ReceiptData::agentNameOr(profile->fullName);
    data.agentPhone = profile->phoneNumber;
    data.agentAddress = profile->address;
    data.rationNumber = ration->rationNumber;
    data.familyName = family->headOfHouseholdName;
    data.cardNumber = family->rationCardNumber;
    // The persons counted when the ration was recorded; a family that joined
    // later is counted as it is now.
    data.persons = entry ? entry->familySize() : family->familySize();
    data.debtAmount = family->debtAmount;
    data.debtNotes = family->debtNotes;
    data.recordedAt = record->createdAt;
    // A collector is named only when the handover was to someone other than the head of household;
    // with no handover found the field keeps its default.
    if (handover && handover->kind != CollectedBy::Kind::Head)
        data.collectedBy = handover->collectedName;
    // The record says what was handed over, and the ration's snapshot is given along with it.
    data.materials = ReceiptData::materialsOf(record->deliveredItems, ration->itemsSnapshot);
    co_return data;
}

QCoro::Task<> ReceiptPrinter::run(QString subscriberId, QString rationId, Then then, QString path)
{
    // Used after the waits and calls that do not go through step(), where nothing else tells that
    // the page has closed.
    const QPointer<ReceiptPrinter> self(this);
    setBusy(true);
    auto reading = gather(subscriberId, rationId);
    auto gathered = co_await step(std::move(reading));
    // Nothing of this object may be touched from here on, so not even finished() is emitted.
    if (gathered.gone())
        co_return;
    // Busy covers the gathering alone: a new request is accepted while this receipt is still being
    // printed or saved.
    setBusy(false);
    if (gathered.failed()) {
        messageBar()->notice(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + gathered.error());
        Q_EMIT finished();
        co_return;
    }
    const std::optional<ReceiptData> data = std::move(*gathered);
    // No record (already told), or a record that lists nothing: no receipt.
    if (!data || data->materials.isEmpty()) {
        Q_EMIT finished();
        co_return;
    }

    if (then == Then::PrintDirect || then == Then::PrintDirectAsked) {
        // Read again after the gathering, so a printer changed in the meantime is the one used.
        const QString printer = chosenPrinter();
        // The job gets its own copies of the receipt and the printer name and never uses this
        // object, so it can run to its end after the page closes.
        const ReceiptData receipt = *data;
        QString failure;
        try {
            // Painted and handed to the print system on the thread pool: the
            // counter's page stays drawn meanwhile. The fonts are loaded here
            // first, once, on the thread that owns the font database.
            printing::loadCairoFonts();
            auto job = offThread([receipt, printer] {
                const printing::ReceiptDocument document(receipt);
                printing::printTo(document, printer);
            });
            co_await job;
        } catch (const std::exception &e) {
            failure = sb::errorText(e);
        }
        // The page may have closed while the job ran; its outcome is then not reported.
        if (!self)
            co_return;
        if (failure.isEmpty()) {
            Q_EMIT printed(printer);
            // The print dialog, for another printer or more copies, one click away.
            if (then == Then::PrintDirectAsked)
                offerDialog(subscriberId, rationId, printer);
        } else
            messageBar()->notice(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + failure);
        Q_EMIT finished();
        co_return;
    }
    // When no dialog can be shown, a Print request skips this block and the Save block and ends at
    // the file question below.
    if (then == Then::Print && printing::canShowPrintDialog()) {
        try {
            const printing::ReceiptDocument document(*data);
            printing::printWithDialog(document);
        } catch (const std::exception &e) {
            if (self)
                messageBar()->notice(QStringLiteral("خطأ في جلب بيانات الطباعة: ") + sb::errorText(e));
        }
        // The object may have been destroyed by the time the dialog returns, hence the test before
        // the signal.
        if (self)
            Q_EMIT finished();
        co_return;
    }
    if (then == Then::Save) {
        write(*data, path);
        Q_EMIT finished();
        co_return;
    }
    // No print dialog in this run, or the agent asked for a file: the receipt
    // is kept until he has chosen where to put it.
    m_pending = data;
    Q_EMIT saveRequested(sbui::documentsPath(fileNameFor(*data)));
}
