#include "ItemsViewModel.h"

#include "data/QuotaText.h"

ItemsViewModel::ItemsViewModel(QObject *parent) : ScreenViewModel(parent) {}

void ItemsViewModel::start()
{
    // Another client's materials are not these: nothing of the old list stays.
    m_hasList = false;
    m_rows.clear();
    subscribe();
}

bool ItemsViewModel::loading() const
{
    return !m_hasList && m_error.isEmpty();
}

QString ItemsViewModel::error() const
{
    return m_error;
}

QString ItemsViewModel::subtitle(const Item &item)
{
    const QString adult =
        QStringLiteral("حصة البالغ: ") + quota::format(item.adultQuota) + QLatin1Char(' ') + item.unit;
    // The form sets no child quota and nothing reckons with it: a 0 beside
    // the quota the agent did set only raises the question where to set it.
    // One that was set elsewhere (an older copy of the data) is still shown.
    if (item.childQuota == 0)
        return adult;
    return adult + QStringLiteral(" | حصة الطفل: ") + quota::format(item.childQuota) + QLatin1Char(' ') +
           item.unit;
}

void ItemsViewModel::subscribe()
{
    delete m_feed;
    m_error.clear();
    m_feed = services()->items()->getItems(this);
    connect(m_feed, &LiveFeedBase::changed, this, &ItemsViewModel::take);
    take();
}

void ItemsViewModel::take()
{
    if (!m_feed)
        return;
    if (!m_feed->error().isEmpty()) {
        // The rows are left alone, so an error after a first list does not empty it.
        m_error = m_feed->error();
    } else if (m_feed->isReady()) {
        m_error.clear();
        m_hasList = true;
        QVariantList rows;
        rows.reserve(m_feed->records().size());
        for (const Item &item : m_feed->records()) {
            rows.append(QVariantMap{
                {QStringLiteral("id"), item.id},
                {QStringLiteral("name"), item.name},
                {QStringLiteral("subtitle"), subtitle(item)},
                {QStringLiteral("item"), QVariant::fromValue(item)},
            });
        }
        m_rows = std::move(rows);
    }
    Q_EMIT changed();
}

void ItemsViewModel::deleteItem(const QString &id)
{
    runDelete(id);
}

QCoro::Task<> ItemsViewModel::runDelete(QString id)
{
    const auto done = co_await step(services()->items()->deleteItem(id));
    if (done.gone())
        co_return; // the list was closed meanwhile: no message
    if (done.failed()) {
        messageBar()->failure(QStringLiteral("حدث خطأ أثناء الحذف: ") + done.error());
        co_return;
    }
    messageBar()->success(QStringLiteral("تم حذف المادة بنجاح"));
    subscribe();
}
