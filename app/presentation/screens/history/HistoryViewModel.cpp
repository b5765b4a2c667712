#include "presentation/screens/history/HistoryViewModel.h"

#include "AppObjects.h"
#include "data/OffThread.h"
#include "presentation/ScreenGuard.h"
#include "providers/MessageBar.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"

#include <QCoroFuture>
#include <QDate>
#include <algorithm>
#include <exception>
#include <optional>

namespace {
QString messageOf(const std::exception &e)
{
    if (const auto *backend = dynamic_cast<const sb::BackendError *>(&e))
        return backend->message();
    return QString::fromUtf8(e.what());
}
} // namespace

HistoryViewModel::HistoryViewModel(QObject *parent)
    : QObject(parent), m_rationService(AppObjects::services()->rations()),
      m_deliveryService(AppObjects::services()->deliveries()), m_results(new HistoryResultModel(this))
{
    connect(m_results, &HistoryResultModel::countChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::loadingChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::monthChanged, this, &HistoryViewModel::areaChanged);
    connect(this, &HistoryViewModel::rationsChanged, this, &HistoryViewModel::areaChanged);
}

void HistoryViewModel::setServices(Services *services)
{
    m_rationService = services->rations();
    m_deliveryService = services->deliveries();
}

int HistoryViewModel::lastYear()
{
    return QDate::currentDate().year();
}

int HistoryViewModel::lastMonth()
{
    return QDate::currentDate().month();
}

QString HistoryViewModel::monthText() const
{
    return monthChosen() ? history::monthTitle(m_year, m_month) : QStringLiteral("1. اختر الشهر والسنة");
}

QStringList HistoryViewModel::rationLabels() const
{
    QStringList labels;
    labels.reserve(m_rations.size());
    for (const Ration &r : m_rations)
        labels.append(history::rationLabel(r));
    return labels;
}

QString HistoryViewModel::emptyText() const
{
    if (m_loading)
        return {};
    if (!monthChosen())
        return QStringLiteral("الرجاء اختيار شهر وسنة للبدء.");
    if (m_rations.isEmpty())
        return QStringLiteral("لا توجد حصص مسجلة في هذا الشهر.");
    if (m_rationIndex < 0)
        return QStringLiteral("الرجاء اختيار رقم الحصة لعرض التقرير.");
    if (m_results->count() == 0)
        return QStringLiteral("لا توجد نتائج بحث مطابقة.");
    return {};
}

void HistoryViewModel::setLoading(bool loading)
{
    if (m_loading == loading)
        return;
    m_loading = loading;
    Q_EMIT loadingChanged();
}

void HistoryViewModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    m_results->setQuery(text.trimmed());
    Q_EMIT searchTextChanged();
}

void HistoryViewModel::chooseMonth(int year, int month)
{
    const int chosen = year * 12 + month;
    if (month < 1 || month > 12 || chosen < firstYear() * 12 + firstMonth() ||
        chosen > lastYear() * 12 + lastMonth())
        return;
    m_year = year;
    m_month = month;
    const quint64 request = ++m_request;
    setLoading(true);
    m_rations.clear();
    m_rationIndex = -1;
    m_items = sb::Json::object();
    m_results->setResults({});
    Q_EMIT monthChanged();
    Q_EMIT rationsChanged();
    fetchRationsForMonth(year, month, request);
}

QCoro::Task<> HistoryViewModel::fetchRationsForMonth(int year, int month, quint64 request)
{
    ScreenGuard guard(this);
    QPointer<RationService> service = m_rationService;
    // Nobody signed in: the month simply has no rations to show.
    if (!service || service->currentUserId().isEmpty()) {
        setLoading(false);
        co_return;
    }
    const history::MonthRange range = history::monthRange(year, month);
    std::optional<QList<Ration>> rations;
    std::optional<QString> failure;
    try {
        auto task = service->rationsDatedBetween(range.from, range.until);
        rations = co_await std::move(task);
    } catch (const std::exception &e) {
        failure = messageOf(e);
    }
    if (!guard || request != m_request)
        co_return;
    if (rations) {
        // The service gives them oldest first.
        std::reverse(rations->begin(), rations->end());
        m_rations = std::move(*rations);
        Q_EMIT rationsChanged();
    } else {
        AppObjects::messageBar()->notice(QStringLiteral("خطأ في جلب الحصص: ") + *failure);
    }
    setLoading(false);
}

void HistoryViewModel::chooseRation(int index)
{
    if (index < 0 || index >= m_rations.size())
        return;
    m_rationIndex = index;
    const quint64 request = ++m_request;
    Q_EMIT rationsChanged();
    fetchHistoryForRation(m_rations.at(index), request);
}

QCoro::Task<> HistoryViewModel::fetchHistoryForRation(Ration ration, quint64 request)
{
    ScreenGuard guard(this);
    QPointer<RationService> rations = m_rationService;
    QPointer<DeliveryService> deliveries = m_deliveryService;
    setLoading(true);
    m_items = sb::Json::object();
    m_results->setResults({});
    std::optional<QString> failure;
    if (!rations || !deliveries)
        failure = QStringLiteral("لا يوجد اتصال بالخادم");
    std::optional<RationSnapshots> snapshots;
    std::optional<QHash<QString, QDateTime>> times;
    if (!failure) {
        // Both requests are under way before either answer is awaited.
        auto snapshotsTask = rations->snapshots(ration.id);
        auto timesTask = deliveries->deliveryTimesOfRation(ration.id);
        try {
            snapshots = co_await std::move(snapshotsTask);
        } catch (const std::exception &e) {
            failure = messageOf(e);
        }
        try {
            times = co_await std::move(timesTask);
        } catch (const std::exception &e) {
            if (!failure)
                failure = messageOf(e);
        }
    }
    if (!guard || request != m_request)
        co_return;
    if (failure) {
        AppObjects::messageBar()->notice(QStringLiteral("حدث خطأ: ") + *failure);
        setLoading(false);
        co_return;
    }
    // 10,000 families sorted by name: the report is built off the UI thread.
    struct Built
    {
        QList<history::HistoryResult> results;
        QList<QString> lowerNames;
    };
    auto build = offThread([families = snapshots->families, times = std::move(*times)]() {
        Built b;
        b.results = history::buildResults(families, times);
        b.lowerNames.reserve(b.results.size());
        for (const history::HistoryResult &r : std::as_const(b.results))
            b.lowerNames.append(r.family.headOfHouseholdName.toLower());
        return b;
    });
    Built built = co_await build;
    if (!guard || request != m_request)
        co_return;
    m_items = snapshots->items;
    m_results->setResults(std::move(built.results), std::move(built.lowerNames));
    setLoading(false);
}

void HistoryViewModel::showDetails(int row)
{
    if (m_rationIndex < 0 || m_rationIndex >= m_rations.size())
        return;
    try {
        if (row < 0 || row >= m_results->count())
            throw std::out_of_range("no such row");
        const history::HistoryResult &r = m_results->at(row);
        const QString status = r.delivered()
                                   ? QStringLiteral("تاريخ الاستلام: ") + history::deliveryDate(r.deliveredAt)
                                   : QStringLiteral("الحالة: لم يستلم");
        Q_EMIT detailsRequested(QVariantMap{
            {QStringLiteral("title"), QStringLiteral("تفاصيل: ") + r.family.headOfHouseholdName},
            {QStringLiteral("rationLine"),
             QStringLiteral("الحصة: رقم ") + m_rations.at(m_rationIndex).rationNumber},
            {QStringLiteral("delivered"), r.delivered()},
            {QStringLiteral("statusLine"), status},
            {QStringLiteral("itemLines"), history::entitlementLines(m_items, r.family.familySize())},
        });
    } catch (const std::exception &e) {
        AppObjects::messageBar()->notice(QStringLiteral("خطأ في عرض التفاصيل: ") + messageOf(e));
    }
}
