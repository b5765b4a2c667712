/*
 * Shows what one family is still owed, ration by ration, and delivers all of it in one step after
 * a confirmation. requestDeliverAll() just asks for the confirmation; confirmDeliverAll() starts
 * deliverAll(), which reads the owed rations anew and writes merges built from that answer. The
 * list on the page is therefore for display and does not decide what is written.
 */
#include "FamilyOwedViewModel.h"

#include "data/QuantityText.h"
#include "providers/MessageBar.h"
#include "services/Services.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

FamilyOwedViewModel::FamilyOwedViewModel(QObject *parent) : ScreenViewModel(parent) {}

void FamilyOwedViewModel::setSubscriberId(const QString &id)
{
    if (m_subscriberId == id)
        return;
    m_subscriberId = id;
    Q_EMIT subscriberIdChanged();
    // An id set before start() is just kept; start() then does the first read with it.
    if (m_started)
        reload();
}

void FamilyOwedViewModel::start()
{
    m_started = true;
    reload();
}

QVariantList FamilyOwedViewModel::rations() const
{
    QVariantList out;
    for (const OwedRation &r : m_owed) {
        QVariantList lines;
        for (const OwedMaterial &m : r.items) {
            const QString unit = m.unit();
            lines.append(QVariantMap{
                {QStringLiteral("name"), m.name()},
                {QStringLiteral("amount"), quantity::wholeOrTenths(m.owed) + QLatin1Char(' ') + unit}});
        }
        // The date is cut to ten characters, which leaves the day of an ISO time: 2027-01-15T08:30
        // becomes 2027-01-15.
        out.append(QVariantMap{{QStringLiteral("id"), r.rationId},
                               {QStringLiteral("number"), r.number},
                               {QStringLiteral("month"), r.yearMonth},
                               {QStringLiteral("date"), r.date.left(10)},
                               {QStringLiteral("persons"), r.persons},
                               {QStringLiteral("lines"), lines}});
    }
    return out;
}

void FamilyOwedViewModel::reload()
{
    load();
}

QCoro::Task<> FamilyOwedViewModel::load()
{
    if (isGone() || !services() || m_subscriberId.isEmpty())
        co_return;
    // Numbers the read, so that when the family changes during the wait, the older answer cannot
    // replace the newer one.
    const int generation = ++m_generation;
    auto read = services()->deliveries()->owedToFamily(m_subscriberId);
    auto owed = co_await step(std::move(read));
    if (owed.gone() || generation != m_generation)
        co_return;
    if (owed.failed()) {
        // The page's own cards still say what is due; its load reports.
        co_return;
    }
    m_owed = *owed;
    Q_EMIT owedChanged();
}

void FamilyOwedViewModel::requestDeliverAll()
{
    if (m_suspended || m_owed.isEmpty() || busy())
        return;
    Q_EMIT confirmRequested();
}

void FamilyOwedViewModel::confirmDeliverAll()
{
    deliverAll();
}

QCoro::Task<> FamilyOwedViewModel::deliverAll()
{
    // The conditions are tested again because the page may have changed while the confirmation was
    // open. An empty m_owed is no reason to stop here, as the list is read anew below.
    if (isGone() || m_suspended || !services() || busy() || m_subscriberId.isEmpty())
        co_return;
    const QPointer<DeliveryService> deliveries = services()->deliveries();
    // A copy, so the read and the merges stay with the same family even if the page moves to
    // another during the wait.
    const QString familyId = m_subscriberId;
    setBusy(true);
    // Read again at the confirmation: what is owed now is what is written.
    auto read = deliveries->owedToFamily(familyId);
    auto owed = co_await step(std::move(read));
    if (owed.gone())
        co_return;
    if (owed.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + owed.error());
        setBusy(false);
        co_return;
    }
    if (owed->isEmpty()) {
        setBusy(false);
        messageBar()->warning(QStringLiteral("لا توجد مواد مستحقة لهذه العائلة."), 4000);
        // The page still listed something although nothing is owed any more, so the stale rows are
        // dropped.
        m_owed.clear();
        Q_EMIT owedChanged();
        co_return;
    }
    const QList<DeliveryMerge> rows = DeliveryService::mergesFor(familyId, *owed);
    // Stays a null JSON value when no collector was chosen. A choice goes through compact text,
    // because Qt's JSON types and sb::Json do not convert into each other directly.
    sb::Json collectedBy;
    if (!m_collectedBy.isEmpty())
        collectedBy = sb::Json::parse(QJsonDocument(QJsonObject::fromVariantMap(m_collectedBy))
                                          .toJson(QJsonDocument::Compact)
                                          .toStdString());
    auto write = deliveries->mergeHandOver(rows, collectedBy);
    auto written = co_await step(std::move(write));
    if (written.gone())
        co_return;
    setBusy(false);
    if (written.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ: ") + written.error());
        co_return;
    }
    QStringList ids;
    // The ids come from the fresh read that was written, not from m_owed, which may have differed.
    for (const OwedRation &r : *owed)
        ids << r.rationId;
    messageBar()->success(QStringLiteral("تم تسليم كل المستحق بنجاح."), 4000);
    m_owed.clear();
    Q_EMIT owedChanged();
    Q_EMIT deliveredAll(ids);
}
