#include "RationDetailsViewModel.h"

#include "AppObjects.h"
#include "RationFigures.h"
#include "data/OffThread.h"
#include "presentation/ScreenGuard.h"
#include "providers/DashboardProvider.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QCoroFuture>
#include <exception>
#include <optional>

namespace {
QString messageOf(const std::exception &e)
{
    if (const auto *backend = dynamic_cast<const sb::BackendError *>(&e))
        return backend->message();
    return QString::fromUtf8(e.what());
}

QVariantMap line(const QString &name, const QString &number, const QString &unit)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("amount"), number + QLatin1Char(' ') + unit}};
}
} // namespace

RationDetailsViewModel::RationDetailsViewModel(QObject *parent)
    : QObject(parent), m_rations(AppObjects::services()->rations()),
      m_deliveries(AppObjects::services()->deliveries()), m_familyList(new FamilyListModel(this))
{
}

void RationDetailsViewModel::setServices(Services *services)
{
    m_rations = services->rations();
    m_deliveries = services->deliveries();
}

void RationDetailsViewModel::setRation(const QVariant &ration)
{
    if (ration.canConvert<Ration>())
        setRation(ration.value<Ration>());
}

void RationDetailsViewModel::setRation(const Ration &ration)
{
    if (ration.id != m_ration.id)
        m_families.reset();
    m_ration = ration;
    m_received = ration.itemQuantities.is_object() ? ration.itemQuantities : sb::Json::object();
    Q_EMIT rationChanged();
    Q_EMIT figuresChanged();
}

void RationDetailsViewModel::setLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    Q_EMIT isLoadingChanged();
}

QString RationDetailsViewModel::nameOf(const QString &itemId) const
{
    for (const Item &item : m_rationItems)
        if (item.id == itemId)
            return item.name;
    return QStringLiteral("مادة محذوفة");
}

QString RationDetailsViewModel::unitOf(const QString &itemId) const
{
    for (const Item &item : m_rationItems)
        if (item.id == itemId)
            return item.unit;
    return QString();
}

QVariantList RationDetailsViewModel::receivedLines() const
{
    QVariantList lines;
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        lines.append(line(nameOf(id), rationfigures::storedText(*it), unitOf(id)));
    }
    return lines;
}

QVariantList RationDetailsViewModel::distributedLines() const
{
    QVariantList lines;
    for (const QString &id : m_distributedOrder)
        lines.append(line(nameOf(id), rationfigures::tenthsText(m_distributed.value(id)), unitOf(id)));
    return lines;
}

QVariantList RationDetailsViewModel::remainingLines() const
{
    QVariantList lines;
    for (auto it = m_received.begin(); it != m_received.end(); ++it) {
        const QString id = QString::fromStdString(it.key());
        const double left = records::toDouble(*it, 0) - m_distributed.value(id, 0.0);
        lines.append(line(nameOf(id), rationfigures::tenthsText(left), unitOf(id)));
    }
    return lines;
}

void RationDetailsViewModel::load()
{
    runLoad();
}

QCoro::Task<> RationDetailsViewModel::runLoad()
{
    ScreenGuard guard(this);
    if (!shown())
        co_return;
    const int generation = ++m_generation;
    setLoading(true);
    QPointer<RationService> rations = m_rations;
    QPointer<DeliveryService> deliveries = m_deliveries;
    if (!rations || !deliveries || rations->currentUserId().isEmpty()) {
        setLoading(false); // the counts stay as they are
        co_return;
    }
    const QString rationId = m_ration.id;
    const QString userId = rations->currentUserId();
    std::optional<QString> failure;
    try {
        // Both reads start at once (tasks run until their first wait); both
        // are awaited before anything else, so neither is left running.
        auto itemsTask = rations->itemsSnapshot(rationId);
        auto figuresTask = deliveries->distributionOfRation(rationId);
        std::optional<sb::Json> itemsSnapshot;
        std::exception_ptr itemsError;
        try {
            itemsSnapshot = co_await itemsTask;
        } catch (...) {
            itemsError = std::current_exception();
        }
        std::optional<RationDistribution> figures;
        std::exception_ptr figuresError;
        try {
            figures = co_await figuresTask;
        } catch (...) {
            figuresError = std::current_exception();
        }
        if (!guard || !shown() || generation != m_generation)
            co_return;
        if (itemsError)
            std::rethrow_exception(itemsError);
        QList<Item> items;
        for (auto it = itemsSnapshot->begin(); it != itemsSnapshot->end(); ++it)
            items.append(Item::fromSnapshot(QString::fromStdString(it.key()), *itemsSnapshot, userId));
        m_rationItems = items;
        if (figuresError)
            std::rethrow_exception(figuresError);

        m_familyCount = figures->families;
        m_delivered = std::move(figures->delivered);
        m_distributedOrder.clear();
        m_distributed.clear();
        for (const auto &[itemId, total] : std::as_const(figures->distributed)) {
            if (!m_distributed.contains(itemId))
                m_distributedOrder.append(itemId);
            m_distributed[itemId] += total;
        }
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || !shown() || generation != m_generation)
        co_return;
    setLoading(false);
    Q_EMIT figuresChanged();
    if (failure)
        AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ في عرض التفاصيل: ") + *failure);
}

void RationDetailsViewModel::setFamilyListLoading(bool loading)
{
    if (m_familyListLoading == loading)
        return;
    m_familyListLoading = loading;
    Q_EMIT familyListLoadingChanged();
}

bool RationDetailsViewModel::openFamilies(int group)
{
    QString title;
    int count = 0;
    switch (group) {
    case DeliveredFamilies:
        title = QStringLiteral("المشتركون المستلمون");
        count = deliveredCount();
        break;
    case PendingFamilies:
        title = QStringLiteral("المشتركون غير المستلمين");
        count = pendingCount();
        break;
    default:
        title = QStringLiteral("إجمالي المشتركين");
        count = totalCount();
        break;
    }
    if (count <= 0) {
        AppObjects::messageBar()->notice(QStringLiteral("لا يوجد مشتركين لعرضهم في قائمة \"") + title +
                                         QLatin1Char('"'));
        return false;
    }
    m_familyListTitle = title;
    Q_EMIT familyListTitleChanged();
    const int request = ++m_familyRequest;
    if (m_families) {
        fillFamilyList(group);
        setFamilyListLoading(false);
    } else {
        m_familyList->setFamilies({});
        setFamilyListLoading(true);
        runReadFamilies(group, request);
    }
    return true;
}

void RationDetailsViewModel::fillFamilyList(int group)
{
    const QList<Subscriber> &all = *m_families;
    QList<Subscriber> families;
    if (group == DeliveredFamilies) {
        families.reserve(m_delivered.size());
        for (int i : std::as_const(m_delivered))
            if (i < all.size())
                families.append(all.at(i));
    } else if (group == PendingFamilies) {
        // The positions not served: the complement of the ascending list.
        families.reserve(qMax<qsizetype>(0, all.size() - m_delivered.size()));
        qsizetype next = 0;
        for (int i = 0; i < all.size(); ++i) {
            while (next < m_delivered.size() && m_delivered.at(next) < i)
                ++next;
            if (next < m_delivered.size() && m_delivered.at(next) == i)
                continue;
            families.append(all.at(i));
        }
    } else {
        families = all;
    }
    m_familyList->setFamilies(std::move(families));
}

QCoro::Task<> RationDetailsViewModel::runReadFamilies(int group, int request)
{
    ScreenGuard guard(this);
    QPointer<RationService> rations = m_rations;
    const QString rationId = m_ration.id;
    std::optional<QString> failure;
    std::optional<QList<Subscriber>> families;
    try {
        if (!rations)
            throw sb::BackendError(0, QStringLiteral("no backend client"));
        // Read and decoded off the user-interface thread, and kept by the
        // service for the next opening of this ration.
        auto task = rations->snapshots(rationId);
        RationSnapshots snapshots = co_await task;
        families = std::move(snapshots.families);
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || !shown() || rationId != m_ration.id)
        co_return;
    if (families && !m_families)
        m_families = std::move(families);
    if (request != m_familyRequest)
        co_return; // another line was opened since
    setFamilyListLoading(false);
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ في عرض التفاصيل: ") + *failure);
        Q_EMIT familiesFailed();
        co_return;
    }
    fillFamilyList(group);
}

QVariantList RationDetailsViewModel::correctionFields() const
{
    QVariantList fields;
    for (const Item &item : m_rationItems) {
        const auto found = m_received.find(item.id.toStdString());
        const QString text =
            found == m_received.end() ? QStringLiteral("0") : rationfigures::storedText(*found);
        fields.append(QVariantMap{{QStringLiteral("id"), item.id},
                                  {QStringLiteral("name"), item.name},
                                  {QStringLiteral("unit"), item.unit},
                                  {QStringLiteral("text"), text}});
    }
    return fields;
}

void RationDetailsViewModel::saveCorrection(const QStringList &texts)
{
    QList<rationfigures::CorrectionField> fields;
    for (qsizetype i = 0; i < m_rationItems.size(); ++i)
        fields.append({m_rationItems.at(i).id, i < texts.size() ? texts.at(i) : QString()});
    rationfigures::Correction c = rationfigures::readCorrection(fields);
    m_correctionErrors = c.errors;
    Q_EMIT correctionErrorsChanged();
    if (!c.ok)
        return;
    runSave(std::move(c.quantities));
}

QCoro::Task<> RationDetailsViewModel::runSave(sb::Json quantities)
{
    ScreenGuard guard(this);
    if (!shown())
        co_return;
    QPointer<RationService> rations = m_rations;
    if (!rations || rations->currentUserId().isEmpty())
        co_return;
    MessageBar *bar = AppObjects::messageBar();
    bar->notice(QStringLiteral("جاري حفظ التعديلات..."));
    std::optional<QString> failure;
    try {
        auto task = rations->updateQuantities(m_ration.id, quantities);
        co_await task;
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || !shown())
        co_return;
    bar->hide();
    if (failure) {
        bar->failure(QStringLiteral("فشل تحديث الكميات: ") + *failure);
        co_return;
    }
    bar->success(QStringLiteral("تم تحديث الكميات بنجاح."));
    m_received = std::move(quantities);
    Q_EMIT figuresChanged();
    Q_EMIT correctionSaved();
    if (DashboardProvider *dashboard = AppObjects::dashboard())
        dashboard->refresh();
}

void RationDetailsViewModel::deleteRation()
{
    if (m_isLoading || !shown())
        return;
    runDelete();
}

QCoro::Task<> RationDetailsViewModel::runDelete()
{
    ScreenGuard guard(this);
    setLoading(true);
    // One request: the backend removes the ration's delivery records with it,
    // in the same transaction, so a failure leaves both the ration and every
    // record in place.
    QPointer<RationService> rations = m_rations;
    MessageBar *bar = AppObjects::messageBar();
    DashboardProvider *dashboard = AppObjects::dashboard();
    const QString rationId = m_ration.id;
    std::optional<QString> failure;
    try {
        if (!rations)
            throw sb::BackendError(0, QStringLiteral("no backend client"));
        auto task = rations->deleteRation(rationId);
        co_await task;
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (failure) {
        bar->failure(QStringLiteral("فشل الحذف: ") + *failure);
        if (guard && shown())
            setLoading(false);
        co_return;
    }
    bar->success(QStringLiteral("تم حذف الحصة بنجاح."));
    if (dashboard) {
        auto reload = dashboard->loadDashboardStats();
        co_await reload;
    }
    if (guard && shown())
        Q_EMIT deleted();
}
