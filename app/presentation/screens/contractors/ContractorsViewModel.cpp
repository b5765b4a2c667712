#include "presentation/screens/contractors/ContractorsViewModel.h"

#include "AppObjects.h"
#include "presentation/ScreenGuard.h"
#include "presentation/screens/contractors/ContractorDeliveryViewModel.h"
#include "providers/MessageBar.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <optional>

namespace {

QString describe(const std::exception &e)
{
    if (const auto *b = dynamic_cast<const sb::BackendError *>(&e))
        return b->message();
    return QString::fromUtf8(e.what());
}

} // namespace

ContractorsViewModel::ContractorsViewModel(QObject *parent)
    : QObject(parent), m_services(AppObjects::services())
{
}

ContractorsViewModel::~ContractorsViewModel() = default;

void ContractorsViewModel::setServices(Services *services)
{
    m_services = services;
}

void ContractorsViewModel::start()
{
    if (m_started)
        return;
    m_started = true;
    subscribe();
    fetchAgentRations();
}

// ---- the contractors -----------------------------------------------------

void ContractorsViewModel::subscribe()
{
    delete m_feed;
    ++m_serial; // an emission of the old feed still being read is dropped
    m_feed = m_services->contractors()->watchContractors(this);
    connect(m_feed, &LiveFeedBase::changed, this, &ContractorsViewModel::take);
    take();
}

void ContractorsViewModel::take()
{
    if (!m_feed)
        return;
    if (!m_feed->error().isEmpty()) {
        ++m_serial;
        m_error = m_feed->error();
        Q_EMIT listChanged();
        return;
    }
    if (!m_feed->isReady())
        return;
    // Each emission reads the families of all its contractors at once; an
    // emission that comes while that read runs overtakes it.
    readFamilies(m_feed->records(), ++m_serial);
}

QCoro::Task<> ContractorsViewModel::readFamilies(QList<Contractor> contractors, quint64 serial)
{
    ScreenGuard guard(this);
    std::optional<QList<Contractor>> read;
    QString failure;
    try {
        auto task = m_services->contractors()->withFamilies(std::move(contractors));
        read = co_await task;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!guard || serial != m_serial)
        co_return;
    if (!read) {
        m_error = failure;
        Q_EMIT listChanged();
        co_return;
    }
    m_error.clear();
    m_hasList = true;
    m_contractors = std::move(*read);
    QVariantList rows;
    rows.reserve(m_contractors.size());
    for (const Contractor &c : std::as_const(m_contractors))
        rows.append(QVariantMap{
            {QStringLiteral("id"), c.id},
            {QStringLiteral("name"), c.name},
            {QStringLiteral("familyCount"), int(c.subscribers.size())},
        });
    m_rows = std::move(rows);
    Q_EMIT listChanged();
}

QVariant ContractorsViewModel::contractorAt(int row) const
{
    if (row < 0 || row >= m_contractors.size())
        return {};
    return QVariant::fromValue(m_contractors.at(row));
}

QString ContractorsViewModel::deleteQuestion(const QString &name)
{
    return QStringLiteral("هل أنت متأكد من حذف المتعهد \"") + name +
           QStringLiteral("\"؟ سيتم فك ارتباط العوائل به.");
}

void ContractorsViewModel::deleteContractor(const QString &id)
{
    runDelete(id);
}

QCoro::Task<> ContractorsViewModel::runDelete(QString id)
{
    ScreenGuard guard(this);
    std::optional<QString> failure;
    try {
        // The backend unlinks the contractor's families by itself.
        co_await m_services->contractors()->deleteContractor(id);
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!guard)
        co_return;
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("خطأ في الحذف: ") + *failure);
        Q_EMIT deleteFinished(false);
        co_return;
    }
    AppObjects::messageBar()->success(QStringLiteral("تم الحذف بنجاح"));
    subscribe();
    Q_EMIT deleteFinished(true);
}

// ---- the rations and the delivery ----------------------------------------

QVariantList ContractorsViewModel::rationValues() const
{
    QVariantList out;
    out.reserve(m_rations.size());
    for (const Ration &r : m_rations)
        out.append(QVariant::fromValue(r));
    return out;
}

void ContractorsViewModel::fetchAgentRations()
{
    loadRations();
}

QCoro::Task<> ContractorsViewModel::loadRations()
{
    ScreenGuard guard(this);
    const quint64 serial = ++m_rationsSerial;
    m_rationsLoading = true;
    Q_EMIT rationsChanged();
    std::optional<QList<Ration>> read;
    QString failure;
    try {
        auto task = m_services->rations()->rationsByDateNewestFirst();
        read = co_await task;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!guard || serial != m_rationsSerial)
        co_return;
    if (read)
        m_rations = std::move(*read);
    else
        AppObjects::messageBar()->failure(QStringLiteral("خطأ في جلب الحصص: ") + failure);
    m_rationsLoading = false;
    Q_EMIT rationsChanged();
}

void ContractorsViewModel::requestDelivery(int row)
{
    if (row < 0 || row >= m_contractors.size())
        return;
    MessageBar *bar = AppObjects::messageBar();
    if (m_rationsLoading) {
        bar->notice(QStringLiteral("جاري تحميل قائمة الحصص، يرجى الانتظار..."));
        return;
    }
    if (m_rations.isEmpty()) {
        bar->notice(QStringLiteral("لا توجد حصص معرفة في حسابك لتسليمها."));
        return;
    }
    if (m_contractors.at(row).subscribers.isEmpty()) {
        bar->notice(QStringLiteral("هذا المتعهد لا يرتبط بأي عائلة."));
        return;
    }
    Q_EMIT deliveryRequested(QVariant::fromValue(m_contractors.at(row)));
}

void ContractorsViewModel::processGranularDelivery(const QVariant &result)
{
    runDelivery(result);
}

void ContractorsViewModel::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

QCoro::Task<> ContractorsViewModel::runDelivery(QVariant result)
{
    if (!result.canConvert<GranularDelivery>())
        co_return;
    const GranularDelivery delivery = result.value<GranularDelivery>();
    QList<DeliveryMerge> rows = ContractorDeliveryViewModel::rowsToWrite(delivery);
    if (rows.isEmpty()) {
        AppObjects::messageBar()->warning(QStringLiteral("لم يتم تحديد أي مواد جديدة للتسليم."));
        Q_EMIT deliveryFinished(false);
        co_return;
    }
    const int families = int(rows.size());
    ScreenGuard guard(this);
    setSaving(true);
    std::optional<QString> failure;
    try {
        // One request for every family; each family's new entries join what
        // its record holds at the moment of writing, so a delivery made
        // meanwhile elsewhere stays.
        auto task = m_services->deliveries()->mergeDeliveries(std::move(rows));
        co_await task;
    } catch (const std::exception &e) {
        failure = describe(e);
    }
    if (!guard)
        co_return;
    setSaving(false);
    if (failure) {
        AppObjects::messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحفظ: ") + *failure);
        Q_EMIT deliveryFinished(false);
        co_return;
    }
    AppObjects::messageBar()->success(QStringLiteral("تم تحديث التسليم لـ ") + QString::number(families) +
                                      QStringLiteral(" عائلة بنجاح."));
    Q_EMIT deliveryFinished(true);
}
