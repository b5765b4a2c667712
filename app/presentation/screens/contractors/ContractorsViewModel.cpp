/*
 * Keeps the contractors list current and carries a delivery from the request to the written
 * records. Each feed emission passes through take() to readFamilies(), which builds the
 * contractors and their display rows together. Rations load separately, with their own serial, so
 * neither read can cancel the other. requestDelivery() checks that a delivery is possible and
 * signals the view; the dialog's result comes back through processGranularDelivery(), is written
 * in one request and is remembered for the hand-over sheet.
 */
#include "presentation/screens/contractors/ContractorsViewModel.h"

#include "presentation/screens/contractors/ContractorDeliveryViewModel.h"
#include "providers/MessageBar.h"
#include "services/ContractorService.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

ContractorsViewModel::ContractorsViewModel(QObject *parent) : ScreenViewModel(parent) {}

ContractorsViewModel::~ContractorsViewModel() = default;

void ContractorsViewModel::start()
{
    subscribe();
    fetchAgentRations();
}

// ---- the contractors -----------------------------------------------------

void ContractorsViewModel::subscribe()
{
    // m_feed is a QPointer, so it turns null with the deletion and is never left dangling before
    // the new feed is assigned.
    delete m_feed;
    ++m_serial; // an emission of the old feed still being read is dropped
    m_feed = services()->contractors()->watchContractors(this);
    connect(m_feed, &LiveFeedBase::changed, this, &ContractorsViewModel::take);
    // Called once by hand in case the feed already has an error or records by the time the signal
    // is connected; if it has neither, take() returns without effect.
    take();
}

void ContractorsViewModel::take()
{
    if (!m_feed)
        return;
    if (!m_feed->error().isEmpty()) {
        // Overtakes a family read still running, whose success would otherwise clear the error
        // just set. The contractors already shown are kept.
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
    auto task = services()->contractors()->withFamilies(std::move(contractors));
    auto read = co_await step(std::move(task));
    // Overtaken reads end here without touching the list, so an older emission cannot replace a
    // newer one.
    if (read.gone() || serial != m_serial)
        co_return;
    // The previous list and rows remain; the error text is set beside them and is cleared by the
    // next successful read.
    if (read.failed()) {
        m_error = read.error();
        Q_EMIT listChanged();
        co_return;
    }
    m_error.clear();
    m_hasList = true;
    m_contractors = std::move(*read);
    // Rows follow the order of m_contractors exactly, because the row numbers that contractorAt()
    // and requestDelivery() receive are used as indexes into it.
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

// The id is taken by value, as the caller's string may be gone by the time the answer arrives.
QCoro::Task<> ContractorsViewModel::runDelete(QString id)
{
    // The backend unlinks the contractor's families by itself.
    const auto deleted = co_await step(services()->contractors()->deleteContractor(id));
    if (deleted.gone())
        co_return;
    if (deleted.failed()) {
        messageBar()->failure(QStringLiteral("خطأ في الحذف: ") + deleted.error());
        Q_EMIT deleteFinished(false);
        co_return;
    }
    messageBar()->success(QStringLiteral("تم الحذف بنجاح"));
    // The list is read afresh before deleteFinished is emitted, but the deleted contractor's row
    // stays until that read has answered.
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
    // When two loads overlap, the later one alone stores its rations and ends the loading state.
    const quint64 serial = ++m_rationsSerial;
    m_rationsLoading = true;
    Q_EMIT rationsChanged();
    auto read = co_await step(services()->rations()->rationsByDateNewestFirst());
    if (read.gone() || serial != m_rationsSerial)
        co_return;
    // A failed load keeps the rations read earlier, so a delivery can still be started with them.
    if (read.done())
        m_rations = std::move(*read);
    else
        messageBar()->failure(QStringLiteral("خطأ في جلب الحصص: ") + read.error());
    m_rationsLoading = false;
    Q_EMIT rationsChanged();
}

void ContractorsViewModel::requestDelivery(int row)
{
    if (row < 0 || row >= m_contractors.size())
        return;
    MessageBar *bar = messageBar();
    // Tested before the empty list, since the list is also empty during the first load and would
    // give the wrong notice. m_rationsLoading starts true, which covers the time before that load
    // begins.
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

QCoro::Task<> ContractorsViewModel::runDelivery(QVariant result)
{
    // An invalid value, as result() gives while confirming is not allowed, ends here without a
    // message or a signal.
    if (!result.canConvert<GranularDelivery>())
        co_return;
    const GranularDelivery delivery = result.value<GranularDelivery>();
    QList<DeliveryMerge> rows = ContractorDeliveryViewModel::rowsToWrite(delivery);
    if (rows.isEmpty()) {
        messageBar()->warning(QStringLiteral("لم يتم تحديد أي مواد جديدة للتسليم."));
        Q_EMIT deliveryFinished(false);
        co_return;
    }
    // Counted before the rows are moved into the request below, after which the list may be empty.
    const int families = int(rows.size());
    setBusy(true);
    // One request for every family; each family's new entries join what its
    // record holds at the moment of writing, so a delivery made meanwhile
    // elsewhere stays.
    auto task = services()->deliveries()->mergeDeliveries(std::move(rows));
    const auto written = co_await step(std::move(task));
    if (written.gone())
        co_return;
    setBusy(false);
    if (written.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحفظ: ") + written.error());
        Q_EMIT deliveryFinished(false);
        co_return;
    }
    // The last pass is replaced only after a successful write, so a failed one leaves the former
    // hand-over data intact.
    m_lastPassRation = delivery.rationId;
    m_lastPassReceived.clear();
    for (const QString &id : delivery.familyIds) {
        QStringList taken;
        // Takes what was ticked but not received before: a and b ticked with a delivered leaves b.
        // Families that took nothing get no entry.
        for (const QString &item : delivery.selections.value(id))
            if (!delivery.delivered.value(id).contains(item))
                taken.append(item);
        if (!taken.isEmpty())
            m_lastPassReceived.insert(id, taken);
    }
    messageBar()->success(QStringLiteral("تم تحديث التسليم لـ ") + QString::number(families) +
                          QStringLiteral(" عائلة بنجاح."));
    Q_EMIT deliveryFinished(true);
}

QVariant ContractorsViewModel::lastPassRation() const
{
    // Looked up by id in the rations held now, so the answer is null before the first pass and
    // also if a reload no longer brings that ration.
    for (const Ration &r : m_rations)
        if (r.id == m_lastPassRation)
            return QVariant::fromValue(r);
    return {};
}
