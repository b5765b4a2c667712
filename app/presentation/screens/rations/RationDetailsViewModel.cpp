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
    : QObject(parent),
      m_rations(AppObjects::services()->rations()),
      m_deliveries(AppObjects::services()->deliveries()),
      m_familyList(new FamilyListModel(this))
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
        auto snapshotsTask = rations->snapshots(rationId);
        auto recordsTask = deliveries->deliveredKeysOfRation(rationId);
        std::optional<RationSnapshots> snapshots;
        std::exception_ptr snapshotsError;
        try {
            snapshots = co_await snapshotsTask;
        } catch (...) {
            snapshotsError = std::current_exception();
        }
        std::optional<QList<DeliveredKeys>> records;
        std::exception_ptr recordsError;
        try {
            records = co_await recordsTask;
        } catch (...) {
            recordsError = std::current_exception();
        }
        if (!guard || !shown() || generation != m_generation)
            co_return;
        if (snapshotsError)
            std::rethrow_exception(snapshotsError);
        QList<Item> items;
        for (auto it = snapshots->items.begin(); it != snapshots->items.end(); ++it)
            items.append(Item::fromSnapshot(QString::fromStdString(it.key()), snapshots->items, userId));
        m_rationItems = items;
        if (recordsError)
            std::rethrow_exception(recordsError);

        // Walks every family and record (10,000 of each on a large ration):
        // off the user-interface thread.
        auto compute = offThread([families = snapshots->families, keys = *records, itemsSnapshot = snapshots->items] {
            return rationfigures::distribute(families, keys, itemsSnapshot);
        });
        rationfigures::Distribution d = co_await compute;
        if (!guard || !shown() || generation != m_generation)
            co_return;
        m_families = snapshots->families;
        m_delivered = std::move(d.delivered);
        m_pending = std::move(d.pending);
        m_distributedOrder = std::move(d.itemOrder);
        m_distributed = std::move(d.distributed);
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

bool RationDetailsViewModel::openFamilies(int group)
{
    QString title;
    QList<int> indexes;
    switch (group) {
    case DeliveredFamilies:
        title = QStringLiteral("المشتركون المستلمون");
        indexes = m_delivered;
        break;
    case PendingFamilies:
        title = QStringLiteral("المشتركون غير المستلمين");
        indexes = m_pending;
        break;
    default:
        title = QStringLiteral("إجمالي المشتركين");
        break;
    }
    QList<Subscriber> families;
    if (group == DeliveredFamilies || group == PendingFamilies) {
        families.reserve(indexes.size());
        for (int i : std::as_const(indexes))
            families.append(m_families.at(i));
    } else {
        families = m_families;
    }
    if (families.isEmpty()) {
        AppObjects::messageBar()->notice(QStringLiteral("لا يوجد مشتركين لعرضهم في قائمة \"") + title
                                         + QLatin1Char('"'));
        return false;
    }
    m_familyListTitle = title;
    Q_EMIT familyListTitleChanged();
    m_familyList->setFamilies(std::move(families));
    return true;
}

QVariantList RationDetailsViewModel::correctionFields() const
{
    QVariantList fields;
    for (const Item &item : m_rationItems) {
        const auto found = m_received.find(item.id.toStdString());
        const QString text = found == m_received.end() ? QStringLiteral("0") : rationfigures::storedText(*found);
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
