/*
 * Builds the text of one notice to a family, opens it as a chat address through the desktop, then
 * stores a record of it. send() filters the input and run() does the work as a coroutine, which
 * stops without a word whenever a step reports the screen gone. Along the way run() gathers named
 * values for the template: the debt alone for a reminder, otherwise the latest ration and a list
 * of its materials. The record is kept only once the address has opened, and sent() follows only
 * once it is kept.
 */
#include "presentation/FamilyNoticeSender.h"

#include "data/MoneyText.h"
#include "data/models/Item.h"
#include "printing/PageFrame.h"
#include "services/DeliveryService.h"
#include "services/FamilyNotices.h"
#include "services/NoticeService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QDesktopServices>
#include <QLocale>

FamilyNoticeSender::FamilyNoticeSender(QObject *parent) : ScreenViewModel(parent) {}

void FamilyNoticeSender::setSettings(AppSettings *settings)
{
    if (m_settings == settings)
        return;
    m_settings = settings;
    Q_EMIT settingsChanged();
}

void FamilyNoticeSender::send(const QVariant &subscriber, int kind)
{
    if (!subscriber.canConvert<Subscriber>() || busy())
        return;
    // An out-of-range kind is pulled to the nearest valid one: 7 becomes 2 (DebtReminder), -1
    // becomes 0 (RationArrived). The cast to FamilyNotice::Kind in run() carries this number over
    // unchanged, so both enums must keep the same order.
    run(subscriber.value<Subscriber>(), qBound(0, kind, 2));
}

QCoro::Task<> FamilyNoticeSender::run(Subscriber family, int kind)
{
    if (!services())
        co_return;
    const QString number = notices::internationalPhone(family.phone);
    if (number.isEmpty()) {
        messageBar()->warning(QStringLiteral("لا يوجد رقم هاتف صالح لهذه العائلة."));
        co_return;
    }
    // From here on, every return that finds the screen still open must clear busy first, or send()
    // would ignore all later calls.
    setBusy(true);
    const QString failure = QStringLiteral("تعذّر إعداد الرسالة: ");
    QHash<QString, QString> values{{QStringLiteral("الاسم"), family.headOfHouseholdName}};
    QString rationId;
    if (kind == DebtReminder) {
        values.insert(QStringLiteral("المبلغ"), money::text(family.debtAmount));
    } else {
        const auto latest = co_await step(services()->rations()->latestRation());
        if (latest.gone())
            co_return;
        // The step can succeed and still hold no ration, hence two messages; below, the first star
        // unwraps the step and the second the optional.
        if (latest.failed() || !*latest) {
            setBusy(false);
            messageBar()->failure(latest.failed() ? failure + latest.error()
                                                  : QStringLiteral("لا توجد حصص معرفة في حسابك."));
            co_return;
        }
        const Ration ration = **latest;
        rationId = ration.id;
        values.insert(QStringLiteral("رقم_الحصة"), ration.rationNumber);
        auto itemsTask = services()->rations()->itemsSnapshot(ration.id);
        auto recordTask = services()->deliveries()->deliveryOf(ration.id, family.id);
        const auto both = co_await step(bothOf(std::move(itemsTask), std::move(recordTask)));
        if (both.gone())
            co_return;
        if (both.failed()) {
            setBusy(false);
            messageBar()->failure(failure + both.error());
            co_return;
        }
        const sb::Json &items = both->first;
        const auto &record = both->second;
        QStringList parts;
        for (auto it = items.begin(); it != items.end(); ++it) {
            const QString id = QString::fromStdString(it.key());
            // With no delivery record nothing counts as received, so an arrival lists every
            // material and a summary lists none.
            const bool received =
                record && record->deliveredItems.is_object() && record->deliveredItems.contains(it.key());
            // The summary names what it received; the arrival, what it is still due.
            if (received != (kind == DeliverySummary))
                continue;
            const Item item = Item::fromSnapshot(id, items, services()->rations()->currentUserId());
            // The quantity is the quota times the family size: a quota of 3 for a size of 5 gives
            // 15, followed by the unit if there is one.
            parts.append(item.name + QLatin1Char(' ') +
                         printing::quantityText(item.adultQuota * family.familySize()) +
                         (item.unit.isEmpty() ? QString() : QLatin1Char(' ') + item.unit));
        }
        values.insert(QStringLiteral("المواد"), parts.join(QStringLiteral("، ")));
    }
    const FamilyNotice::Kind noticeKind = FamilyNotice::Kind(kind);
    const QString message = notices::Templates::fill(notices::Templates().text(noticeKind), values);
    FamilyNotice::Channel channel = FamilyNotice::Channel::WhatsApp;
    const QUrl address = notices::addressFor(
        number, message, m_settings ? m_settings->whatsappUrl() : QStringLiteral("https://wa.me/"), &channel);
    // An empty address is caught before openUrl() is tried, and either failure leaves without
    // storing a notice.
    if (address.isEmpty() || !QDesktopServices::openUrl(address)) {
        setBusy(false);
        messageBar()->failure(QStringLiteral("لا يوجد على هذا الجهاز تطبيق يفتح واتساب أو الرسائل النصية."));
        co_return;
    }
    FamilyNotice notice;
    notice.subscriberId = family.id;
    notice.rationId = kind == DebtReminder ? QString() : rationId;
    notice.kind = noticeKind;
    notice.channel = channel;
    notice.message = message;
    const auto kept = co_await step(services()->notices()->keep(notice));
    if (kept.gone())
        co_return;
    setBusy(false);
    if (kept.failed()) {
        messageBar()->failure(QStringLiteral("تعذّر حفظ الإشعار: ") + kept.error());
        co_return;
    }
    Q_EMIT sent();
}
