#include "providers/DashboardProvider.h"

#include "data/QuantityText.h"
#include "data/QuotaText.h"
#include "services/DeliveryService.h"
#include "services/RationService.h"
#include "services/Services.h"
#include "services/SubscriberService.h"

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
            refresh();
        });
}

void DashboardProvider::refresh()
{
    loadDashboardStats();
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
    QPointer<DashboardProvider> self(this);
    QPointer<Services> services = m_services;
    m_isLoading = true;
    Q_EMIT changed();

    const QString userId = services ? services->subscribers()->currentUserId() : QString();
    if (!userId.isEmpty()) {
        try {
            const auto check = [&] {
                if (!services)
                    throw ServicesGone();
            };
            const QList<Subscriber> families = co_await services->subscribers()->servedFamilies();
            if (!self)
                co_return;
            check();
            int persons = 0;
            for (const Subscriber &s : families)
                persons += s.familySize();
            m_totalFamilies = int(families.size());
            m_totalPersons = persons;

            // created_at is never null (both backends), so the service's
            // newest-first order is also "rows without a time last".
            std::optional<Ration> latest = co_await services->rations()->latestRation();
            if (!self)
                co_return;
            check();
            if (!latest) {
                m_latestRation.reset();
                m_latestRecorded.clear();
                m_itemStats.clear();
            } else {
                // A light read, then the ration with its materials snapshot (a
                // few dozen entries) and what was handed out, summed by the
                // backend: the ration's families snapshot and its 10,000
                // delivery records never travel for a few dozen numbers. Both
                // requests run at once; the ration is set once its materials
                // are read, as one read of the whole row would set it.
                const QString rationId = latest->id;
                auto rationTask = services->rations()->rationWithItems(rationId);
                auto totalsTask = services->deliveries()->deliveredTotalsOfRation(rationId);
                latest = co_await rationTask;
                if (!self)
                    co_return;
                check();
                m_latestRation = *latest;
                const QHash<QString, double> handedOut = co_await totalsTask;
                if (!self)
                    co_return;
                check();
                // A number recorded twice this month: which one is shown.
                const QString number = latest->rationNumber;
                const QString month = latest->yearMonth;
                const QList<Ration> sameNumber = co_await services->rations()->rationsNumbered(number, month);
                m_latestRecorded =
                    sameNumber.size() > 1
                        ? QStringLiteral("سُجّلت في \u2066") +
                              latest->createdAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm")) +
                              QStringLiteral("\u2069، ولهذا الرقم حصة أخرى هذا الشهر")
                        : QString();
                if (!self)
                    co_return;
                // What is due is reckoned on this load's persons, not on a
                // field another load may have set meanwhile.
                m_itemStats = ItemStat::forRation(*latest, handedOut, persons, userId);
            }
        } catch (...) {
            // Nothing is shown: the home screen says the table is missing.
            if (!self)
                co_return;
            m_itemStats.clear();
        }
    }
    m_isLoading = false;
    Q_EMIT changed();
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
