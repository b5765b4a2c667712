#include "providers/DashboardProvider.h"

#include "data/OffThread.h"
#include "data/QuantityText.h"
#include "data/QuotaText.h"
#include "data/StockFigures.h"
#include "services/AdjustmentService.h"
#include "services/DeliveryService.h"
#include "services/LiveFeed.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

#include <QCoroFuture>
#include <QTimer>
#include <algorithm>
#include <tuple>
#include <utility>

namespace {
// The set went away under a load (the run ends): the load ends as a failure.
struct ServicesGone : std::exception
{
};
} // namespace

DashboardProvider::DashboardProvider(Services *services, QObject *parent) : QObject(parent)
{
    // The figures belong to whoever is signed in, which only the client's auth
    // state says: following it loads once for the agent signed in now (the
    // stored session, or nobody) and again on every sign-in and sign-out, so
    // an agent never sees the previous agent's figures for long.
    setServices(services);
}

DashboardProvider::~DashboardProvider() = default;

void DashboardProvider::setServices(Services *services)
{
    QObject::disconnect(m_authConnection);
    m_services = services;
    m_followedUser.reset();
    follow(QString());
    if (!services || !services->client()) {
        // Nobody can sign in: one load, to end the loading state.
        refresh();
        return;
    }
    m_authConnection =
        services->client()->auth()->onAuthStateChange(this, [this](const sb::AuthState &state) {
            const QString userId = state.session ? state.session->userId() : QString();
            // A token refresh or a change of the user's data is the same agent.
            if (m_followedUser && *m_followedUser == userId)
                return;
            m_followedUser = userId;
            follow(userId);
            refresh();
        });
}

void DashboardProvider::refresh()
{
    loadDashboardStats();
}

bool DashboardProvider::isReloading() const
{
    return m_shownLoads > 0 || m_liveRunning || m_liveAgain || (m_liveTimer && m_liveTimer->isActive());
}

bool DashboardProvider::isFollowing() const
{
    if (!m_feeds)
        return false;
    const auto feeds = m_feeds->findChildren<ChangeFeed *>(Qt::FindDirectChildrenOnly);
    if (feeds.isEmpty())
        return false;
    for (const ChangeFeed *feed : feeds)
        if (!feed->isJoined())
            return false;
    // The records of the latest ration are followed once a load found it.
    return m_latestRation ? bool(m_rationFeed) && m_followedRation == m_latestRation->id : true;
}

void DashboardProvider::follow(const QString &userId)
{
    delete m_feeds;
    m_followedRation.clear();
    m_liveAgain = false;
    if (m_liveTimer)
        m_liveTimer->stop();
    if (userId.isEmpty() || !m_services)
        return;
    if (!m_liveTimer) {
        m_liveTimer = new QTimer(this);
        m_liveTimer->setSingleShot(true);
        connect(m_liveTimer, &QTimer::timeout, this, [this] { liveReload(); });
    }
    m_feeds = new QObject(this);
    for (ChangeFeed *feed : {m_services->subscribers()->watchOwnChanges(m_feeds),
                             m_services->rations()->watchOwnChanges(m_feeds)})
        if (feed)
            connect(feed, &ChangeFeed::changed, this, &DashboardProvider::changeSeen);
}

void DashboardProvider::followRation(const QString &rationId)
{
    if (!m_feeds || !m_services || (rationId == m_followedRation && (m_rationFeed || rationId.isEmpty())))
        return;
    delete m_rationFeed;
    m_followedRation = rationId;
    if (rationId.isEmpty())
        return;
    m_rationFeed = m_services->deliveries()->watchChangesOfRation(rationId, m_feeds);
    connect(m_rationFeed, &ChangeFeed::changed, this, &DashboardProvider::changeSeen);
}

void DashboardProvider::changeSeen()
{
    // A burst of changes (a contractor's pass writes thirty records in one
    // request) is one reload, and a stream of them reloads every
    // liveInterval at most: the first change of a quiet spell shows at once.
    if (m_liveTimer->isActive())
        return;
    if (m_liveRunning) {
        m_liveAgain = true;
        return;
    }
    const qint64 since = m_sinceLive.isValid() ? m_sinceLive.elapsed() : qint64(liveInterval);
    m_liveTimer->start(int(std::max<qint64>(0, liveInterval - since)));
}

QCoro::Task<> DashboardProvider::liveReload()
{
    QPointer<DashboardProvider> self(this);
    m_liveRunning = true;
    m_sinceLive.start();
    co_await load(true);
    if (!self)
        co_return;
    m_liveRunning = false;
    Q_EMIT followed();
    if (self && m_liveAgain) {
        m_liveAgain = false;
        changeSeen();
    }
}

QString DashboardProvider::receivedText(double value) const
{
    return quota::format(value);
}

QString DashboardProvider::tenthsText(double value) const
{
    return quantity::tenths(value);
}

QCoro::Task<> DashboardProvider::loadDashboardStats()
{
    co_await load(false);
}

QCoro::Task<DashboardProvider::Figures> DashboardProvider::compute(QPointer<Services> services,
                                                                   QString userId)
{
    Figures f;
    try {
        const auto check = [&] {
            if (!services)
                throw ServicesGone();
        };
        QList<Subscriber> families = co_await services->subscribers()->servedFamilies();
        check();
        // Counted and freed on the thread pool: freeing 100,000 records
        // here alone kept the window from drawing for more than a frame.
        auto counting = offThread([families = std::move(families)]() mutable {
            std::pair<int, qint64> counts{int(families.size()), 0};
            for (const Subscriber &s : std::as_const(families))
                counts.second += s.familySize();
            families = {};
            return counts;
        });
        const std::pair<int, qint64> counts = co_await counting;
        check();
        f.families = counts.first;
        f.persons = int(counts.second);
        f.counted = true;

        // created_at is never null (both backends), so the service's
        // newest-first order is also "rows without a time last".
        std::optional<Ration> latest = co_await services->rations()->latestRation();
        check();
        if (!latest) {
            f.rationRead = true;
            co_return f;
        }
        // A light read, then the ration with its materials snapshot (a few
        // dozen entries), what was handed out, summed by the backend, and
        // which families of its snapshot have a record: the ration's families
        // snapshot and its 10,000 delivery records never travel for a few
        // dozen numbers. The three requests run at once; the ration is set
        // once its materials are read, as one read of the whole row would set it.
        const QString rationId = latest->id;
        auto rationTask = services->rations()->rationWithItems(rationId);
        auto totalsTask = services->deliveries()->deliveredTotalsOfRation(rationId);
        auto servedTask = services->deliveries()->distributionOfRation(rationId);
        latest = co_await rationTask;
        check();
        f.latest = *latest;
        f.rationRead = true;
        const QHash<QString, double> handedOut = co_await totalsTask;
        check();
        // What is due is reckoned on this load's persons, not on a field
        // another load may have set meanwhile.
        f.stats = ItemStat::forRation(*latest, handedOut, f.persons, userId);
        try {
            // What was lost or found since: it enters what is left in store.
            const QList<stock::Adjustment> adjustments =
                co_await services->adjustments()->adjustmentsOfRation(rationId);
            check();
            for (ItemStat &stat : f.stats) {
                stock::Figures figures;
                stock::addAdjustments(figures, stat.item.id, adjustments);
                stat.lostQuantity = figures.losses;
                stat.foundQuantity = figures.found;
            }
        } catch (const ServicesGone &) {
            throw;
        } catch (...) {
            // Without the adjustments the table stands on what came and went.
        }
        try {
            // A number recorded twice this month: which one is shown.
            const QString number = latest->rationNumber;
            const QString month = latest->yearMonth;
            const QList<Ration> sameNumber = co_await services->rations()->rationsNumbered(number, month);
            if (sameNumber.size() > 1)
                f.recorded = QStringLiteral("سُجّلت في \u2066") +
                             latest->createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                             QStringLiteral("\u2069، ولهذا الرقم حصة أخرى هذا الشهر");
        } catch (...) {
            // Without the note the figures stand.
        }
        try {
            const RationDistribution served = co_await servedTask;
            f.rationFamilies = served.families;
            f.familiesToServe = served.families - int(served.delivered.size());
        } catch (...) {
            // The count alone is unknown; the table stands.
        }
    } catch (...) {
        // Nothing is shown: the home screen says the table is missing.
        f.stats.clear();
    }
    co_return f;
}

bool DashboardProvider::take(const Figures &f)
{
    const QVariant rationBefore = latestRationForQml();
    const QVariantList statsBefore = itemStatsForQml();
    const auto countsBefore =
        std::make_tuple(m_totalFamilies, m_totalPersons, m_rationFamilies, m_familiesToServe);
    if (f.counted) {
        m_totalFamilies = f.families;
        m_totalPersons = f.persons;
    }
    if (f.rationRead)
        m_latestRation = f.latest;
    m_itemStats = f.stats;
    m_rationFamilies = f.rationFamilies;
    m_familiesToServe = f.familiesToServe;
    const bool noteChanged = m_latestRecorded != f.recorded;
    m_latestRecorded = f.recorded;
    return noteChanged ||
           countsBefore !=
               std::make_tuple(m_totalFamilies, m_totalPersons, m_rationFamilies, m_familiesToServe) ||
           rationBefore != latestRationForQml() || statsBefore != itemStatsForQml();
}

QCoro::Task<> DashboardProvider::load(bool quiet)
{
    QPointer<DashboardProvider> self(this);
    QPointer<Services> services = m_services;
    if (!quiet) {
        ++m_shownLoads;
        m_isLoading = true;
        Q_EMIT changed();
    }

    const QString userId = services ? services->subscribers()->currentUserId() : QString();
    bool differs = false;
    if (!userId.isEmpty()) {
        const Figures f = co_await compute(services, userId);
        if (!self)
            co_return;
        differs = take(f);
        if (m_followedUser && *m_followedUser == userId)
            followRation(m_latestRation ? m_latestRation->id : QString());
    }
    if (!quiet) {
        --m_shownLoads;
        m_isLoading = false;
        Q_EMIT changed();
    } else if (differs && m_shownLoads == 0) {
        // A load that announced its start announces its end with these
        // figures or later ones; a quiet one speaks only of a change.
        Q_EMIT changed();
    }
}

QVariant DashboardProvider::latestRationForQml() const
{
    return m_latestRation ? QVariant(m_latestRation->toVariantMap()) : QVariant();
}

QVariantList DashboardProvider::itemStatsForQml() const
{
    QVariantList out;
    out.reserve(m_itemStats.size());
    for (const ItemStat &stat : m_itemStats)
        out.append(stat.toVariantMap());
    return out;
}
